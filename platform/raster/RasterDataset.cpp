#include "platform/raster/RasterDataset.h"

#include "platform/com/Error.h"
#include "platform/raster/GdalHandles.h"
#include "platform/raster/GeoTiffOptions.h"
#include "platform/raster/SideFiles.h"
#include "platform/sys/SiblingFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <system_error>
#include <unordered_map>

namespace platform::raster
{
namespace
{

constexpr const char* kSource = "platform::raster";

// The first failure GDAL tells while a grid is written: the later ones (a directory that cannot
// be rewritten after a full disk) tell what followed from it, not why.
class FirstWriteFailure
{
  public:
    FirstWriteFailure() { CPLPushErrorHandlerEx(&Note, this); }
    ~FirstWriteFailure() { CPLPopErrorHandler(); }
    FirstWriteFailure(const FirstWriteFailure&) = delete;
    FirstWriteFailure& operator=(const FirstWriteFailure&) = delete;
    /// The first failure's message, else GDAL's last one.
    std::string Message() const
    {
        return m_message.empty() ? detail::LastGdalMessage() : m_message;
    }

  private:
    static void CPL_STDCALL Note(CPLErr type, CPLErrorNum, const char* message)
    {
        auto* self = static_cast<FirstWriteFailure*>(CPLGetErrorHandlerUserData());
        if (self && type >= CE_Failure && self->m_message.empty() && message && *message)
            self->m_message = message;
    }
    std::string m_message;
};

[[noreturn]] void Fail(std::int32_t number, const std::filesystem::path& path,
                       const std::string& reason)
{
    throw Error(number, kSource, "Raster " + path.string() + ": " + reason);
}

GDALDataType GdalTypeOf(CellType type)
{
    switch (type) {
    case CellType::UInt8:
        return GDT_Byte;
    case CellType::Int16:
        return GDT_Int16;
    case CellType::Int32:
        return GDT_Int32;
    case CellType::Float32:
        return GDT_Float32;
    case CellType::Float64:
        return GDT_Float64;
    }
    return GDT_Unknown;
}

std::optional<CellType> CellTypeOfGdal(GDALDataType type)
{
    switch (type) {
    case GDT_Byte:
        return CellType::UInt8;
    case GDT_Int16:
        return CellType::Int16;
    case GDT_UInt16:
    case GDT_Int32:
        return CellType::Int32;
    case GDT_Float32:
        return CellType::Float32;
    case GDT_UInt32:
    case GDT_Float64:
        return CellType::Float64;
    default:
        return std::nullopt;
    }
}

// Opens the raster's data where they are for this process: a grid the open run wrote is read
// from the file made for it until the run puts it in place. `cells` is the most cells a request
// of the handle reads at once, which sets the threads that decode them.
detail::DatasetHandle OpenHandle(const std::filesystem::path& path, GDALAccess access,
                                 std::int64_t cells)
{
    detail::EnsureGdal();
    if (!sys::OutputExists(path))
        Fail(errors::kNotFound, path, "the file does not exist.");
    const auto location = sys::OutputLocation(path);
    char** options = nullptr;
    for (const std::string& option : GeoTiffOpenOptions(cells))
        options = CSLAddString(options, option.c_str());
    const unsigned flags = GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR |
                           (access == GA_Update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
    CPLErrorReset(); // the reason below is this open's
    detail::DatasetHandle handle(GDALOpenEx(location.c_str(), flags, nullptr, options, nullptr));
    CSLDestroy(options);
    if (!handle)
        Fail(errors::kIo, path, "does not open as a raster (" + detail::LastGdalMessage() + ").");
    if (GDALGetRasterCount(handle.get()) < 1)
        Fail(errors::kInvalidArgument, path, "has no band.");
    return handle;
}

// NaN and the infinities count as NoData, as in a Grid.
bool IsNoData(double v, const std::optional<double>& noData)
{
    return !std::isfinite(v) || (noData && v == *noData);
}

// Calls f with an empty grid of the cell type, whose value_type f takes as its type.
template <class F> decltype(auto) WithCellType(CellType type, F&& f)
{
    switch (type) {
    case CellType::UInt8:
        return f(Grid<std::uint8_t>{});
    case CellType::Int16:
        return f(Grid<std::int16_t>{});
    case CellType::Int32:
        return f(Grid<std::int32_t>{});
    case CellType::Float32:
        return f(Grid<float>{});
    case CellType::Float64:
        break;
    }
    return f(Grid<double>{});
}

// The rows of a band read at once where a whole band is not wanted in memory: whole rows of
// tiles, of about 4 M cells, so that every tile is decoded once and a band's worth of them on all
// cores.
std::int64_t BandRows(GDALRasterBandH band, std::int64_t cols)
{
    int blockCols = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockCols, &blockRows);
    const std::int64_t tileRows = std::max(1, blockRows);
    const std::int64_t tiles = std::max<std::int64_t>(
        1, (std::int64_t(1) << 22) / std::max<std::int64_t>(cols, 1) / tileRows);
    return tiles * tileRows;
}

// The NoData value of the band as a value of T, when T can hold it.
template <class T> std::optional<T> NoDataAs(const std::optional<double>& noData)
{
    if (!noData)
        return std::nullopt;
    const double v = *noData;
    if constexpr (std::is_floating_point_v<T>)
        return T(v);
    if (v >= double(std::numeric_limits<T>::lowest()) &&
        v <= double(std::numeric_limits<T>::max()) && v == std::trunc(v))
        return T(v);
    return std::nullopt;
}

// Reads the window of the band at file column col and row row, cols x rows cells, block by
// block: each block is decoded into one buffer and its part of the window copied into cells, whose
// rows lie lineSpace bytes apart (negative: upwards in memory).
bool ReadBlocks(GDALRasterBandH band, std::int64_t col, std::int64_t row, std::int64_t cols,
                std::int64_t rows, void* cells, GDALDataType type, std::ptrdiff_t lineSpace)
{
    int blockCols = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockCols, &blockRows);
    const std::int64_t width = std::max(1, blockCols), height = std::max(1, blockRows);
    const GDALDataType stored = GDALGetRasterDataType(band);
    const int storedSize = GDALGetDataTypeSizeBytes(stored), size = GDALGetDataTypeSizeBytes(type);
    std::vector<std::uint8_t> block(std::size_t(width * height * storedSize));
    auto* const first = static_cast<std::uint8_t*>(cells);
    for (std::int64_t top = row / height * height; top < row + rows; top += height)
        for (std::int64_t left = col / width * width; left < col + cols; left += width) {
            if (GDALReadBlock(band, int(left / width), int(top / height), block.data()) != CE_None)
                return false;
            const std::int64_t x0 = std::max(col, left), x1 = std::min(col + cols, left + width);
            const std::int64_t y0 = std::max(row, top), y1 = std::min(row + rows, top + height);
            for (std::int64_t y = y0; y < y1; ++y)
                GDALCopyWords64(block.data() + ((y - top) * width + x0 - left) * storedSize, stored,
                                storedSize,
                                first + std::ptrdiff_t(y - row) * lineSpace + (x0 - col) * size,
                                type, size, x1 - x0);
        }
    return true;
}

// Reads the window of the band at file column col and row row, cols x rows cells, into cells,
// whose rows lie lineSpace bytes apart (0: packed). GDAL decodes a GeoTIFF request on several
// threads straight into cells (see GeoTiffOpenOptions), but on one it goes through its block
// cache: a second copy of the grid, up to the cache's size (a twentieth of the memory by default),
// made under a lock per block. With GDAL_NUM_THREADS=1 at 100 M cells the fill's peak was 824 MiB
// instead of 473 and the direction's 824 instead of 545, each a third slower. A request on one
// thread is read block by block instead.
void ReadCells(GDALRasterBandH band, const std::filesystem::path& path, std::int64_t col,
               std::int64_t row, std::int64_t cols, std::int64_t rows, void* cells,
               GDALDataType type, std::ptrdiff_t lineSpace = 0)
{
    if (lineSpace == 0)
        lineSpace = std::ptrdiff_t(cols) * GDALGetDataTypeSizeBytes(type);
    GDALDriverH driver = GDALGetDatasetDriver(GDALGetBandDataset(band));
    const bool blocks = GeoTiffReadThreads(cols * rows) == 1 && driver &&
                        EQUAL(GDALGetDriverShortName(driver), "GTiff");
    const bool read =
        blocks ? ReadBlocks(band, col, row, cols, rows, cells, type, lineSpace)
               : GDALRasterIOEx(band, GF_Read, int(col), int(row), int(cols), int(rows), cells,
                                int(cols), int(rows), type, 0, lineSpace, nullptr) == CE_None;
    if (!read)
        Fail(errors::kIo, path, "cannot be read (" + detail::LastGdalMessage() + ").");
}

// Calls visit(cells, count, fileRow) for consecutive bands of rows from file row fileRow on, the
// cells in the band's own type, so that the statistics or a conversion of a large raster need no
// full copy of it.
template <class Visit> void ForEachRowBlock(const RasterDataset& dataset, Visit&& visit)
{
    const std::int64_t cols = dataset.Cols(), rows = dataset.Rows();
    auto handle =
        OpenHandle(dataset.Path(), GA_ReadOnly, std::min(rows * cols, std::int64_t(1) << 22));
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    const std::int64_t bandRows = std::min(rows, BandRows(band, cols));
    auto each = [&](auto typed) {
        using T = typename decltype(typed)::value_type;
        std::vector<T> buffer(std::size_t(bandRows * cols));
        for (std::int64_t row = 0; row < rows; row += bandRows) {
            const std::int64_t n = std::min(bandRows, rows - row);
            ReadCells(band, dataset.Path(), 0, row, cols, n, buffer.data(),
                      GdalTypeOf(CellTypeOf<T>()));
            visit(buffer.data(), n * cols, row);
        }
    };
    WithCellType(dataset.Type(), each);
}

// The row in memory of a file row: row 0 in memory is the northern row, which a south-up file
// stores last.
std::int64_t MemoryRow(const GridGeometry& geometry, std::int64_t fileRow)
{
    return geometry.southUp ? geometry.rows - 1 - fileRow : fileRow;
}

// Writes the band tile by tile: each tile is copied into one buffer and handed to the GeoTIFF
// driver, which compresses it on its worker threads (NUM_THREADS) while the next tile is copied.
// A write of the whole band at once goes through GDAL's block cache instead: a second copy of the
// grid, allocated and filled on one thread (100 M float cells: 0.6 s against 1.0 to 1.3 s on a
// busy machine, and 460 MB of peak memory against 870). Tiles past the grid's edge are padded with
// NoData, as GDAL pads them.
template <class T> bool WriteTiles(GDALRasterBandH band, const Grid<T>& grid)
{
    int blockCols = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockCols, &blockRows);
    const std::int64_t tileCols = std::max(1, blockCols), tileRows = std::max(1, blockRows);
    std::vector<T> tile(std::size_t(tileCols * tileRows));
    const T padding = grid.NoData() ? *grid.NoData() : T{};
    for (std::int64_t row = 0; row < grid.Rows(); row += tileRows) {
        const std::int64_t height = std::min(tileRows, grid.Rows() - row);
        for (std::int64_t col = 0; col < grid.Cols(); col += tileCols) {
            const std::int64_t width = std::min(tileCols, grid.Cols() - col);
            if (width < tileCols || height < tileRows)
                std::fill(tile.begin(), tile.end(), padding);
            for (std::int64_t y = 0; y < height; ++y)
                std::copy_n(grid.RowData(MemoryRow(grid.Geometry(), row + y)) + col, width,
                            tile.data() + y * tileCols);
            if (GDALWriteBlock(band, int(col / tileCols), int(row / tileRows), tile.data()) !=
                CE_None)
                return false;
        }
    }
    return true;
}

// A geographic reference's ellipsoid; nothing for any other reference.
std::optional<Ellipsoid> EllipsoidOf(OGRSpatialReferenceH srs)
{
    if (!srs || !OSRIsGeographic(srs))
        return std::nullopt;
    OGRErr error = OGRERR_NONE;
    Ellipsoid e;
    e.semiMajorAxis = OSRGetSemiMajor(srs, &error);
    if (error == OGRERR_NONE)
        e.inverseFlattening = OSRGetInvFlattening(srs, &error);
    if (error != OGRERR_NONE || !(e.semiMajorAxis > 0.0))
        return std::nullopt;
    e.radiansPerUnit = OSRGetAngularUnits(srs, nullptr);
    return e;
}

// Where the cells of the file's first row lie in memory, and the step in bytes to its next row:
// the rows of a grid stored south-up are read and written from the last row in memory back.
template <class T> std::pair<const T*, int> FileRowOrder(const Grid<T>& grid)
{
    const auto line = int(grid.Cols() * std::int64_t(sizeof(T)));
    if (!grid.Geometry().southUp)
        return {grid.Data(), line};
    return {grid.RowData(grid.Rows() - 1), -line};
}

// A written GeoTIFF is complete when its header opens, every block it lists lies inside the
// file, and its last block decodes: a write cut short (a full disk) fails one of these, also
// when GDAL did not report it.
void VerifyComplete(const std::filesystem::path& written, const std::filesystem::path& target,
                    const GridGeometry& geometry)
{
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(written, ec);
    CPLErrorReset();
    detail::DatasetHandle handle(GDALOpen(written.c_str(), GA_ReadOnly));
    if (!handle || GDALGetRasterCount(handle.get()) < 1)
        Fail(errors::kIo, target,
             "is incomplete: the written file does not open (" + detail::LastGdalMessage() + ").");
    if (GDALGetRasterXSize(handle.get()) != geometry.cols ||
        GDALGetRasterYSize(handle.get()) != geometry.rows)
        Fail(errors::kIo, target, "is incomplete: the written file has another size.");
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    int blockCols = 0, blockRows = 0;
    GDALGetBlockSize(band, &blockCols, &blockRows);
    const std::int64_t across = (geometry.cols + blockCols - 1) / std::max(blockCols, 1);
    const std::int64_t down = (geometry.rows + blockRows - 1) / std::max(blockRows, 1);
    std::uint64_t needed = 0;
    for (std::int64_t y = 0; y < down; ++y)
        for (std::int64_t x = 0; x < across; ++x) {
            const std::string suffix = std::to_string(x) + "_" + std::to_string(y);
            const char* offset =
                GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + suffix).c_str(), "TIFF");
            const char* size = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + suffix).c_str(), "TIFF");
            if (!offset || !size)
                Fail(errors::kIo, target,
                     "is incomplete: the block at column " + std::to_string(x) + ", row " +
                         std::to_string(y) + " of blocks was never written.");
            needed = std::max<std::uint64_t>(needed, std::strtoull(offset, nullptr, 10) +
                                                         std::strtoull(size, nullptr, 10));
        }
    if (needed > fileSize)
        Fail(errors::kIo, target,
             "is incomplete: its blocks need " + std::to_string(needed) +
                 " bytes, the file holds " + std::to_string(fileSize) + ".");
    const GDALDataType type = GDALGetRasterDataType(band);
    std::vector<std::uint8_t> block(std::size_t(blockCols) * std::size_t(blockRows) *
                                    std::size_t(GDALGetDataTypeSizeBytes(type)));
    if (GDALReadBlock(band, int(across - 1), int(down - 1), block.data()) != CE_None)
        Fail(errors::kIo, target,
             "is incomplete: its last block cannot be read (" + detail::LastGdalMessage() + ").");
}

} // namespace

void detail::RemoveSideFiles(const std::filesystem::path& path)
{
    for (const char* suffix : {".aux.xml", ".ovr", ".msk"}) {
        auto side = path;
        side += suffix;
        if (sys::OutputExists(side))
            sys::RemoveOutput(side, "Raster " + path.string() + ": its side file " +
                                        side.filename().string());
    }
}

RasterDataset RasterDataset::Open(const std::filesystem::path& path)
{
    auto handle = OpenHandle(path, GA_ReadOnly, 0);
    RasterDataset ds;
    ds.m_path = path;
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    const auto type = CellTypeOfGdal(GDALGetRasterDataType(band));
    if (!type)
        Fail(errors::kNotSupported, path,
             std::string("has the cell type ") + GDALGetDataTypeName(GDALGetRasterDataType(band)) +
                 ", which is not supported.");
    ds.m_type = *type;
    const std::int64_t cols = GDALGetRasterXSize(handle.get());
    const std::int64_t rows = GDALGetRasterYSize(handle.get());
    if (cols <= 0 || rows <= 0)
        Fail(errors::kInvalidArgument, path, "has no cells.");
    std::array<double, 6> transform = {0, 1, 0, 0, 0, -1};
    if (GDALGetGeoTransform(handle.get(), transform.data()) != CE_None)
        transform[3] = double(rows); // no georeference: unit cells with the origin at 0, rows
    if (const std::string problem = GridGeometry::GeoTransformProblem(transform); !problem.empty())
        Fail(errors::kNotSupported, path, problem + ".");
    ds.m_geometry = GridGeometry::FromGeoTransform(transform, cols, rows);
    ds.m_geometry.ellipsoid = EllipsoidOf(GDALGetSpatialRef(handle.get()));
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    if (hasNoData)
        ds.m_noData = noData;
    const char* wkt = GDALGetProjectionRef(handle.get());
    if (wkt && *wkt)
        ds.m_spatialReference = SpatialReference::FromWkt(wkt);
    if (const char* unit = GDALGetRasterUnitType(band))
        ds.m_unitType = unit;
    return ds;
}

RasterDataset RasterDataset::Create(const std::filesystem::path& path, const AnyGrid& grid,
                                    const std::string& wkt, const std::string& unitType)
{
    detail::EnsureGdal();
    const GridGeometry& g = GeometryOf(grid);
    if (g.CellCount() == 0)
        Fail(errors::kInvalidArgument, path, "cannot be written: the grid has no cells.");
    if (const std::string problem = g.Problem(); !problem.empty())
        Fail(errors::kInvalidArgument, path, "cannot be written: the grid " + problem + ".");
    std::error_code ec;
    if (!std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path(), ec))
        Fail(errors::kNotFound, path, "cannot be written: the folder does not exist.");
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    // The grid is written beside its target and replaces it only once complete.
    sys::SiblingFile file(path, "Raster " + path.string() + ":");
    const CellType type = CellTypeOf(grid);
    char** options = nullptr;
    for (const std::string& option : GeoTiffCreationOptions(type, g.CellCount()))
        options = CSLAddString(options, option.c_str());
    detail::DatasetHandle handle(GDALCreate(driver, file.Path().c_str(), int(g.cols), int(g.rows),
                                            1, GdalTypeOf(type), options));
    CSLDestroy(options);
    if (!handle)
        Fail(errors::kIo, path, "cannot be created (" + detail::LastGdalMessage() + ").");
    bool ok = true;
    std::array<double, 6> transform = g.GeoTransform();
    ok = ok && GDALSetGeoTransform(handle.get(), transform.data()) == CE_None;
    if (!wkt.empty())
        ok = ok && GDALSetProjection(handle.get(), wkt.c_str()) == CE_None;
    const FirstWriteFailure firstFailure;
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    if (!unitType.empty())
        ok = ok && GDALSetRasterUnitType(band, unitType.c_str()) == CE_None;
    std::visit(
        [&](const auto& typed) {
            if (typed.NoData())
                ok = ok && GDALSetRasterNoDataValue(band, double(*typed.NoData())) == CE_None;
            ok = ok && WriteTiles(band, typed);
        },
        grid);
    std::string message = ok ? std::string() : firstFailure.Message();
    // Closing writes the blocks still cached: a full disk is often reported only here, and
    // GDAL's message leaves out the system's reason, which errno still holds.
    CPLErrorReset();
    errno = 0;
    handle.reset();
    const int closeErrno = errno;
    if (ok && CPLGetLastErrorType() >= CE_Failure) {
        ok = false;
        message = firstFailure.Message();
        const std::string reason = std::system_category().message(closeErrno);
        if (closeErrno != 0 && message.find(reason) == std::string::npos)
            message += ": " + reason;
    }
    if (!ok)
        Fail(errors::kIo, path, "cannot be written (" + message + ").");
    file.Commit([&](const std::filesystem::path& written) { VerifyComplete(written, path, g); });
    // The side files of the raster it replaces were that raster's (GDAL's own create removes
    // them too).
    detail::RemoveSideFiles(path);
    return Open(path);
}

Extent RasterDataset::GetExtent() const
{
    return Extent{m_geometry.MinX(), m_geometry.MinY(), m_geometry.MaxX(), m_geometry.MaxY()};
}

BandStatistics RasterDataset::Statistics() const
{
    BandStatistics s;
    long double sum = 0.0L;
    std::int64_t count = 0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    ForEachRowBlock(*this, [&](const auto* values, std::int64_t n, std::int64_t) {
        for (std::int64_t i = 0; i < n; ++i) {
            const double v = double(values[i]);
            if (IsNoData(v, m_noData))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
            ++count;
        }
    });
    if (count > 0) {
        s.valid = true;
        s.minimum = lo;
        s.maximum = hi;
        s.mean = double(sum / static_cast<long double>(count));
    }
    return s;
}

std::vector<AttributeRow> RasterDataset::AttributeTable() const
{
    if (!IsInteger())
        Fail(errors::kNotSupported, m_path,
             "has floating-point cells (" + std::string(CellTypeName(m_type)) +
                 ") and so no attribute table.");
    // Codes of up to 16 bits are counted in a table of every value, wider ones in a hash map
    // that a run of equal cells (a catchment's, a link's) passes by without a look-up.
    std::vector<std::int64_t> dense(m_type == CellType::Int32 ? 0 : 65536, 0);
    std::unordered_map<std::int64_t, std::int64_t> sparse;
    constexpr std::int64_t kDenseOffset = 32768;
    ForEachRowBlock(*this, [&](const auto* values, std::int64_t n, std::int64_t) {
        using T = std::decay_t<decltype(*values)>;
        if constexpr (std::is_floating_point_v<T>) {
            return; // not reached: floating-point rasters were refused above
        } else if constexpr (sizeof(T) <= 2) {
            for (std::int64_t i = 0; i < n; ++i)
                if (!IsNoData(double(values[i]), m_noData))
                    ++dense[std::size_t(std::int64_t(values[i]) + kDenseOffset)];
        } else {
            std::int64_t run = 0;
            T last{};
            for (std::int64_t i = 0; i < n; ++i) {
                const T v = values[i];
                if (IsNoData(double(v), m_noData))
                    continue;
                if (run > 0 && v == last) {
                    ++run;
                    continue;
                }
                if (run > 0)
                    sparse[last] += run;
                last = v;
                run = 1;
            }
            if (run > 0)
                sparse[last] += run;
        }
    });
    std::vector<AttributeRow> rows;
    for (std::size_t i = 0; i < dense.size(); ++i)
        if (dense[i] > 0)
            rows.push_back(AttributeRow{std::int64_t(i) - kDenseOffset, dense[i]});
    for (const auto& [value, count] : sparse)
        rows.push_back(AttributeRow{value, count});
    std::sort(rows.begin(), rows.end(),
              [](const AttributeRow& a, const AttributeRow& b) { return a.value < b.value; });
    return rows;
}

std::optional<double> RasterDataset::ReadPixel(std::int64_t row, std::int64_t col) const
{
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
        Fail(errors::kInvalidArgument, m_path,
             "has no cell at row " + std::to_string(row) + ", column " + std::to_string(col) + ".");
    auto handle = OpenHandle(m_path, GA_ReadOnly, 1);
    double v = 0.0;
    if (GDALRasterIO(GDALGetRasterBand(handle.get(), 1), GF_Read, int(col), int(FileRow(row)), 1, 1,
                     &v, 1, 1, GDT_Float64, 0, 0) != CE_None)
        Fail(errors::kIo, m_path, "cannot be read (" + detail::LastGdalMessage() + ").");
    if (IsNoData(v, m_noData))
        return std::nullopt;
    return v;
}

void RasterDataset::WritePixel(std::int64_t row, std::int64_t col, double value) const
{
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
        Fail(errors::kInvalidArgument, m_path,
             "has no cell at row " + std::to_string(row) + ", column " + std::to_string(col) + ".");
    auto handle = OpenHandle(m_path, GA_Update, 1);
    if (GDALRasterIO(GDALGetRasterBand(handle.get(), 1), GF_Write, int(col), int(FileRow(row)), 1,
                     1, &value, 1, 1, GDT_Float64, 0, 0) != CE_None)
        Fail(errors::kIo, m_path, "cannot be written (" + detail::LastGdalMessage() + ").");
}

AnyGrid RasterDataset::Read() const
{
    auto handle = OpenHandle(m_path, GA_ReadOnly, m_geometry.CellCount());
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    // One request for the whole band, decoded straight into the grid (see ReadCells); the grid's
    // cells are not set first, since every one is read.
    auto read = [&](auto typed) -> AnyGrid {
        using T = typename decltype(typed)::value_type;
        auto grid = Grid<T>::Uninitialized(m_geometry, NoDataAs<T>(m_noData));
        const auto [first, lineSpace] = FileRowOrder(grid);
        ReadCells(band, m_path, 0, 0, Cols(), Rows(), const_cast<T*>(first),
                  GdalTypeOf(CellTypeOf<T>()), lineSpace);
        return grid;
    };
    return WithCellType(m_type, read);
}

AnyGrid RasterDataset::ReadWindow(std::int64_t row, std::int64_t col, std::int64_t rows,
                                  std::int64_t cols) const
{
    if (rows <= 0 || cols <= 0 || row < 0 || col < 0 || row + rows > Rows() || col + cols > Cols())
        Fail(errors::kInvalidArgument, m_path,
             "has no window of " + std::to_string(rows) + " x " + std::to_string(cols) +
                 " cells at row " + std::to_string(row) + ", column " + std::to_string(col) +
                 ": it has " + std::to_string(Rows()) + " x " + std::to_string(Cols()) + " cells.");
    GridGeometry window = m_geometry;
    window.originX = m_geometry.originX + double(col) * m_geometry.cellWidth;
    // A south-up file keeps its south edge as origin: that of the window's southern row.
    window.originY = m_geometry.southUp
                         ? m_geometry.originY + double(Rows() - row - rows) * m_geometry.cellHeight
                         : m_geometry.originY - double(row) * m_geometry.cellHeight;
    window.rows = rows;
    window.cols = cols;
    auto handle = OpenHandle(m_path, GA_ReadOnly, rows * cols);
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    const std::int64_t fileRow = m_geometry.southUp ? Rows() - row - rows : row;
    auto read = [&](auto typed) -> AnyGrid {
        using T = typename decltype(typed)::value_type;
        auto grid = Grid<T>::Uninitialized(window, NoDataAs<T>(m_noData));
        const auto [first, lineSpace] = FileRowOrder(grid);
        ReadCells(band, m_path, col, fileRow, cols, rows, const_cast<T*>(first),
                  GdalTypeOf(CellTypeOf<T>()), lineSpace);
        return grid;
    };
    return WithCellType(m_type, read);
}

template <class T> Grid<T> RasterDataset::ReadAs() const
{
    if (CellTypeOf<T>() == m_type)
        return std::get<Grid<T>>(Read());
    // Another cell type is converted band by band as it is read, so that the grid is never held
    // in its own type as well.
    auto result = Grid<T>::Uninitialized(m_geometry, DefaultNoData<T>());
    ForEachRowBlock(*this, [&](const auto* values, std::int64_t n, std::int64_t fileRow) {
        using S = std::decay_t<decltype(*values)>;
        const auto noData = NoDataAs<S>(m_noData);
        const auto isNoData = [&](S v) {
            if constexpr (std::is_floating_point_v<S>) {
                if (v != v)
                    return true;
            }
            return noData && v == *noData;
        };
        for (std::int64_t k = 0; k < n / Cols(); ++k)
            ConvertCells(values + k * Cols(), Cols(), isNoData,
                         result.RowData(MemoryRow(m_geometry, fileRow + k)));
    });
    return result;
}

template Grid<std::uint8_t> RasterDataset::ReadAs() const;
template Grid<std::int16_t> RasterDataset::ReadAs() const;
template Grid<std::int32_t> RasterDataset::ReadAs() const;
template Grid<float> RasterDataset::ReadAs() const;
template Grid<double> RasterDataset::ReadAs() const;

} // namespace platform::raster
