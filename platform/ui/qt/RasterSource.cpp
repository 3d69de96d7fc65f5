/*
 * Reads the cells of a georeferenced raster through GDAL and turns the part in view into a
 * coloured image with its place on the display. Opening checks that the grid is axis-aligned and
 * notes its row order and NoData value, which the later steps rely on. A render clips the view to
 * the grid, picks an overview level, samples the cells into a buffer of doubles with north at the
 * top, then colours that buffer by the renderer. The dataset handle, the value range and the count
 * of cells read are shared between renders, so a render holds the mutex from start to end.
 */
#include "platform/ui/qt/RasterSource.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/ui/qt/SymbolStyle.h"

#include <algorithm>
#include <cmath>
#include <gdal.h>
#include <map>
#include <vector>

namespace platform::ui::qt
{

namespace
{

constexpr const char* kSource = "platform::ui::qt::RasterSource";

// This text is the key for looking up a unique value's symbol, so whole numbers carry no decimals:
// 3.0 gives "3", while 2.5 goes to FormatDouble. The limit of 9.0e15 lies just under 2^53, so the
// cast to long long is exact and cannot overflow.
std::string ValueText(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return com::FormatDouble(value);
}

// A missing symbol gives 0, a fully transparent pixel.
QRgb Opaque(const std::shared_ptr<host::Symbol>& symbol)
{
    return symbol ? ToQColor(symbol->color).rgba() : 0u;
}

} // namespace

RasterSource::RasterSource(const std::filesystem::path& path) : m_path(path)
{
    // GDAL finds no driver for a file until the drivers are registered; once per process is
    // enough, whichever thread comes first.
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    GDALDatasetH dataset = GDALOpen(path.string().c_str(), GA_ReadOnly);
    if (dataset == nullptr) {
        throw Error(errors::kIo, kSource, "\"" + path.string() + "\" does not open as a raster.");
    }
    m_dataset = dataset;
    m_cols = GDALGetRasterXSize(dataset);
    m_rows = GDALGetRasterYSize(dataset);
    // The order matters: the last test also fills m_transform, which the checks below read.
    if (GDALGetRasterCount(dataset) < 1 || m_cols < 1 || m_rows < 1 ||
        GDALGetGeoTransform(dataset, m_transform) != CE_None) {
        throw Error(errors::kInvalidArgument, kSource,
                    "\"" + path.string() + "\" has no cells placed on the map.");
    }
    // Terms 2 and 4 are the rotation terms. With both zero, x depends on the column alone and y on
    // the row alone, as all the window arithmetic in Render assumes. A zero cell height would
    // later be a divisor.
    if (m_transform[2] != 0 || m_transform[4] != 0 || m_transform[1] <= 0 || m_transform[5] == 0) {
        throw Error(errors::kNotSupported, kSource, "\"" + path.string() + "\" is rotated.");
    }
    // A grid stored south-up has its first row in the south: its rows are read from the end.
    m_southUp = m_transform[5] > 0;
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    // GDAL returns some number even when the band declares no NoData value, so only this flag
    // tells whether to compare cells with it.
    int hasNoData = 0;
    m_noData = GDALGetRasterNoDataValue(band, &hasNoData);
    m_hasNoData = hasNoData != 0;
}

RasterSource::~RasterSource()
{
    if (m_dataset != nullptr) {
        GDALClose(static_cast<GDALDatasetH>(m_dataset));
    }
}

// Taking the minimum and maximum serves both row orders: with an origin at y 100 and 10 rows, a
// step of -5 gives 50 to 100 and a step of 5 gives 100 to 150.
host::Extent RasterSource::Bounds() const
{
    const double y0 = m_transform[3], y1 = m_transform[3] + m_rows * m_transform[5];
    return {m_transform[0], std::min(y0, y1), m_transform[0] + m_cols * m_transform[1],
            std::max(y0, y1)};
}

// Returns an empty result when the view misses the grid or the scale is not positive. Throws when
// the cells cannot be read.
RasterImage RasterSource::Render(const host::Extent& visible, double unitsPerPixel,
                                 const host::Renderer* renderer)
{
    const std::lock_guard lock(m_mutex);
    RasterImage result;
    const host::Extent bounds = Bounds();
    const double x0 = std::max(visible.xMin, bounds.xMin);
    const double x1 = std::min(visible.xMax, bounds.xMax);
    const double y0 = std::max(visible.yMin, bounds.yMin);
    const double y1 = std::min(visible.yMax, bounds.yMax);
    if (visible.IsEmpty() || unitsPerPixel <= 0 || x0 >= x1 || y0 >= y1) {
        return result;
    }
    const double cellX = m_transform[1];
    const double cellY = std::fabs(m_transform[5]);
    // The window is widened to whole cells, with rows counted from the north whatever the file's
    // order. With cells 10 wide and the grid starting at 0, a view from 25 to 61 takes columns 2
    // up to but not including 7.
    const auto col0 = static_cast<std::int64_t>(std::floor((x0 - bounds.xMin) / cellX));
    const auto col1 = std::min<std::int64_t>(
        m_cols, static_cast<std::int64_t>(std::ceil((x1 - bounds.xMin) / cellX)));
    const auto row0 = static_cast<std::int64_t>(std::floor((bounds.yMax - y1) / cellY));
    const auto row1 = std::min<std::int64_t>(
        m_rows, static_cast<std::int64_t>(std::ceil((bounds.yMax - y0) / cellY)));
    const std::int64_t width = col1 - col0;
    const std::int64_t height = row1 - row0;
    // Past this point both sizes are at least 1, which the clamps below need for their upper
    // bound.
    if (width <= 0 || height <= 0) {
        return result;
    }
    // As many cells as the pixels the grid covers on the display, never more than the window.
    const int bufferWidth = static_cast<int>(
        std::clamp<std::int64_t>(std::llround((x1 - x0) / unitsPerPixel), 1, width));
    const int bufferHeight = static_cast<int>(
        std::clamp<std::int64_t>(std::llround((y1 - y0) / unitsPerPixel), 1, height));

    // The coarsest overview whose cells are still no larger than a pixel, else the grid itself.
    GDALRasterBandH source = GDALGetRasterBand(static_cast<GDALDatasetH>(m_dataset), 1);
    double factorX = 1, factorY = 1;
    const int overviews = GDALGetOverviewCount(source);
    // Overviews are indexed on the full grid's band, so it is kept apart from source, which the
    // loop reassigns.
    GDALRasterBandH base = source;
    for (int i = 0; i < overviews; ++i) {
        GDALRasterBandH overview = GDALGetOverview(base, i);
        const double fx = double(m_cols) / GDALGetRasterBandXSize(overview);
        const double fy = double(m_rows) / GDALGetRasterBandYSize(overview);
        // With 4000 cells across 800 pixels, a factor of 4 leaves 1000 cells and is taken, while a
        // factor of 8 leaves 500 and is refused. Comparing with the best factor so far makes the
        // order of the overviews irrelevant.
        if (fx > factorX && width / fx >= bufferWidth && height / fy >= bufferHeight) {
            source = overview;
            factorX = fx;
            factorY = fy;
        }
    }
    const std::int64_t levelCols = GDALGetRasterBandXSize(source);
    const std::int64_t levelRows = GDALGetRasterBandYSize(source);
    // The window in the chosen level's cells, again rounded outward: at a factor of 4, columns 10
    // to 21 become 2 to 6.
    const auto c0 = static_cast<std::int64_t>(std::floor(col0 / factorX));
    const auto c1 =
        std::min<std::int64_t>(levelCols, static_cast<std::int64_t>(std::ceil(col1 / factorX)));
    const auto r0 = static_cast<std::int64_t>(std::floor(row0 / factorY));
    const auto r1 =
        std::min<std::int64_t>(levelRows, static_cast<std::int64_t>(std::ceil(row1 / factorY)));
    const int levelWidth = static_cast<int>(std::max<std::int64_t>(1, c1 - c0));
    const int levelHeight = static_cast<int>(std::max<std::int64_t>(1, r1 - r0));
    // The target is computed from the widened window, not from the clipped view, so it may start
    // at a negative pixel; otherwise the cells would shift against the map.
    const double levelCellX = cellX * factorX, levelCellY = cellY * factorY;
    // The window's place on the display.
    result.target =
        QRectF((bounds.xMin + c0 * levelCellX - visible.xMin) / unitsPerPixel,
               (visible.yMax - (bounds.yMax - r0 * levelCellY)) / unitsPerPixel,
               levelWidth * levelCellX / unitsPerPixel, levelHeight * levelCellY / unitsPerPixel);
    std::vector<double> values(static_cast<std::size_t>(bufferWidth) * bufferHeight);
    // Built only when called, so that GDAL's last message is the one of the read that failed.
    auto failed = [this] {
        return Error(errors::kIo, kSource,
                     "The cells of \"" + m_path.string() +
                         "\" cannot be read: " + CPLGetLastErrorMsg());
    };
    if (levelWidth <= 2 * bufferWidth && levelHeight <= 2 * bufferHeight) {
        // Up to two cells a pixel: the rows shown are read whole (GDAL's fast path) and their
        // cells sampled here, nearest to each pixel's centre.
        std::vector<int> columns(static_cast<std::size_t>(bufferWidth));
        for (int x = 0; x < bufferWidth; ++x) {
            // Six cells over four pixels give the positions 0.75, 2.25, 3.75 and 5.25, hence
            // columns 0, 2, 3 and 5.
            columns[static_cast<std::size_t>(x)] =
                std::min(levelWidth - 1, static_cast<int>((x + 0.5) * levelWidth / bufferWidth));
        }
        std::vector<double> row(static_cast<std::size_t>(levelWidth));
        // No row matches -1, so the first pass always reads.
        int rowRead = -1;
        for (int y = 0; y < bufferHeight; ++y) {
            const int wanted =
                std::min(levelHeight - 1, static_cast<int>((y + 0.5) * levelHeight / bufferHeight));
            if (wanted != rowRead) {
                // r0 + wanted counts from the north, but a south-up file has its northern row
                // last: with 100 rows, row 10 from the north is file row 89.
                const int fileRow = m_southUp ? static_cast<int>(levelRows - 1 - (r0 + wanted))
                                              : static_cast<int>(r0) + wanted;
                if (GDALRasterIO(source, GF_Read, static_cast<int>(c0), fileRow, levelWidth, 1,
                                 row.data(), levelWidth, 1, GDT_Float64, 0, 0) != CE_None) {
                    throw failed();
                }
                rowRead = wanted;
                m_cellsRead += levelWidth;
            }
            double* out = values.data() + static_cast<std::size_t>(y) * bufferWidth;
            for (int x = 0; x < bufferWidth; ++x) {
                out[x] = row[static_cast<std::size_t>(columns[static_cast<std::size_t>(x)])];
            }
        }
    } else {
        // Many cells a pixel and no overview: GDAL decimates the window itself.
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = GRIORA_NearestNeighbour;
        // The window's lowest file row: of 100 south-up rows, the 20 starting at row 10 from the
        // north are file rows 70 to 89.
        const int fileRow0 =
            m_southUp ? static_cast<int>(levelRows - r0 - levelHeight) : static_cast<int>(r0);
        if (GDALRasterIOEx(source, GF_Read, static_cast<int>(c0), fileRow0, levelWidth, levelHeight,
                           values.data(), bufferWidth, bufferHeight, GDT_Float64, 0, 0,
                           &extra) != CE_None) {
            throw failed();
        }
        // GDAL filled the buffer in file order, south first, so the rows are swapped end for end;
        // a middle row stays put.
        if (m_southUp) {
            for (int y = 0; y < bufferHeight / 2; ++y) {
                std::swap_ranges(values.begin() + std::ptrdiff_t(y) * bufferWidth,
                                 values.begin() + std::ptrdiff_t(y + 1) * bufferWidth,
                                 values.begin() +
                                     std::ptrdiff_t(bufferHeight - 1 - y) * bufferWidth);
            }
        }
        m_cellsRead += static_cast<std::int64_t>(values.size());
    }
    // Opaque colours and a transparent 0 are the same premultiplied: no conversion to draw it.
    result.image = QImage(bufferWidth, bufferHeight, QImage::Format_ARGB32_Premultiplied);
    Colour(values, result.image, renderer);
    return result;
}

// Runs under Render's lock, since it fills the cached range. Any renderer that is neither unique
// value nor class breaks, or none at all, gets the colour stretch.
void RasterSource::Colour(const std::vector<double>& values, QImage& image,
                          const host::Renderer* renderer)
{
    const bool unique = renderer && renderer->kind == host::RendererKind::UniqueValue;
    const bool classes = renderer && renderer->kind == host::RendererKind::ClassBreaks;
    std::vector<QRgb> ramp;
    double low = 0, scale = 0;
    if (!unique && !classes) {
        if (!m_haveRange) {
            // From the overviews or a sample: the stretch needs the range, not every cell.
            double range[2] = {0, 0};
            // TRUE accepts an approximate range, so a cell may lie outside it; the clamp below
            // gives such a cell an end colour.
            GDALComputeRasterMinMax(GDALGetRasterBand(static_cast<GDALDatasetH>(m_dataset), 1),
                                    TRUE, range);
            m_min = range[0];
            m_max = range[1];
            m_haveRange = true;
        }
        for (const QColor& color : StretchColors(renderer ? renderer->colorScheme : "")) {
            ramp.push_back(color.rgba());
        }
        low = m_min;
        // A grid of one single value gets scale 0, and so the first colour, instead of a division
        // by zero.
        scale = m_max > m_min ? (ramp.size() - 1) / (m_max - m_min) : 0;
    }
    std::map<double, QRgb> known; // grids of classes repeat few values
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double* row = values.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const double value = row[x];
            // NaN has to be caught here: it equals nothing, has no order as a map key and cannot
            // be cast to an index.
            if (std::isnan(value) || (m_hasNoData && value == m_noData)) {
                line[x] = 0; // NoData shows what lies below
                continue;
            }
            if (!unique && !classes) {
                // With five colours over 0 to 200 the scale is 0.02, so 130 lands at 2.6 and
                // rounds to colour 3.
                const double position =
                    std::clamp((value - low) * scale, 0.0, static_cast<double>(ramp.size() - 1));
                line[x] = ramp[static_cast<std::size_t>(position + 0.5)];
                continue;
            }
            auto it = known.find(value);
            if (it == known.end()) {
                // Stays transparent when the value falls in no class; that outcome is remembered
                // too, so the lookup is not repeated.
                QRgb color = 0;
                if (unique) {
                    color = Opaque(renderer->SymbolOf(ValueText(value)));
                } else if (auto index = renderer->ClassOf(value)) {
                    color = Opaque(renderer->breaks[static_cast<std::size_t>(*index)].symbol);
                }
                it = known.emplace(value, color).first;
            }
            line[x] = it->second;
        }
    }
}

} // namespace platform::ui::qt
