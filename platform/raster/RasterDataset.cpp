#include "platform/raster/RasterDataset.h"

#include "platform/com/Error.h"
#include "platform/raster/GdalHandles.h"
#include "platform/raster/GeoTiffOptions.h"

#include <algorithm>
#include <cmath>
#include <cpl_string.h>
#include <gdal.h>
#include <map>
#include <random>
#include <system_error>

namespace platform::raster
{
namespace
{

constexpr const char* kSource = "platform::raster";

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

detail::DatasetHandle OpenHandle(const std::filesystem::path& path, GDALAccess access)
{
    detail::EnsureGdal();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        Fail(errors::kNotFound, path, "the file does not exist.");
    detail::DatasetHandle handle(GDALOpen(path.c_str(), access));
    if (!handle)
        Fail(errors::kIo, path, "does not open as a raster (" + detail::LastGdalMessage() + ").");
    if (GDALGetRasterCount(handle.get()) < 1)
        Fail(errors::kInvalidArgument, path, "has no band.");
    return handle;
}

bool IsNoData(double v, const std::optional<double>& noData)
{
    return std::isnan(v) || (noData && v == *noData);
}

// Calls visit(values, count) for consecutive row blocks of the band read as double, so that the
// exact statistics of a large raster need no full copy of it.
template <class Visit> void ForEachRowBlock(const RasterDataset& dataset, Visit&& visit)
{
    auto handle = OpenHandle(dataset.Path(), GA_ReadOnly);
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    const std::int64_t cols = dataset.Cols(), rows = dataset.Rows();
    const std::int64_t blockRows =
        std::max<std::int64_t>(1, (1 << 20) / std::max<std::int64_t>(cols, 1));
    std::vector<double> buffer(std::size_t(blockRows * cols));
    for (std::int64_t row = 0; row < rows; row += blockRows) {
        const std::int64_t n = std::min(blockRows, rows - row);
        if (GDALRasterIO(band, GF_Read, 0, int(row), int(cols), int(n), buffer.data(), int(cols),
                         int(n), GDT_Float64, 0, 0) != CE_None)
            Fail(errors::kIo, dataset.Path(),
                 "cannot be read (" + detail::LastGdalMessage() + ").");
        visit(buffer.data(), n * cols);
    }
}

std::filesystem::path TemporarySibling(const std::filesystem::path& path)
{
    std::random_device device;
    const auto tag = std::to_string(device()) + std::to_string(device());
    return path.parent_path() / ("." + path.stem().string() + ".part" + tag + ".tif");
}

} // namespace

RasterDataset RasterDataset::Open(const std::filesystem::path& path)
{
    auto handle = OpenHandle(path, GA_ReadOnly);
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
    double transform[6] = {0, 1, 0, 0, 0, -1};
    if (GDALGetGeoTransform(handle.get(), transform) != CE_None)
        transform[3] = double(rows); // no georeference: unit cells with the origin at 0, rows
    if (transform[2] != 0.0 || transform[4] != 0.0)
        Fail(errors::kNotSupported, path, "is rotated, which is not supported.");
    ds.m_cellSizeX = transform[1];
    ds.m_cellSizeY = std::abs(transform[5]);
    ds.m_geometry = GridGeometry{transform[0], transform[3], transform[1], cols, rows};
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    if (hasNoData)
        ds.m_noData = noData;
    const char* wkt = GDALGetProjectionRef(handle.get());
    if (wkt && *wkt)
        ds.m_spatialReference = SpatialReference::FromWkt(wkt);
    return ds;
}

RasterDataset RasterDataset::Create(const std::filesystem::path& path, const AnyGrid& grid,
                                    const std::string& wkt)
{
    detail::EnsureGdal();
    const GridGeometry& g = GeometryOf(grid);
    if (g.CellCount() == 0)
        Fail(errors::kInvalidArgument, path, "cannot be written: the grid has no cells.");
    std::error_code ec;
    if (!std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path(), ec))
        Fail(errors::kNotFound, path, "cannot be written: the folder does not exist.");
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    const auto temporary = TemporarySibling(path);
    const CellType type = CellTypeOf(grid);
    char** options = nullptr;
    for (const std::string& option : GeoTiffCreationOptions(type))
        options = CSLAddString(options, option.c_str());
    detail::DatasetHandle handle(GDALCreate(driver, temporary.c_str(), int(g.cols), int(g.rows), 1,
                                            GdalTypeOf(type), options));
    CSLDestroy(options);
    if (!handle)
        Fail(errors::kIo, path, "cannot be created (" + detail::LastGdalMessage() + ").");
    bool ok = true;
    double transform[6] = {g.originX, g.cellSize, 0.0, g.originY, 0.0, -g.cellSize};
    ok = ok && GDALSetGeoTransform(handle.get(), transform) == CE_None;
    if (!wkt.empty())
        ok = ok && GDALSetProjection(handle.get(), wkt.c_str()) == CE_None;
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    std::visit(
        [&](const auto& typed) {
            using T = typename std::decay_t<decltype(typed)>::value_type;
            if (typed.NoData())
                ok = ok && GDALSetRasterNoDataValue(band, double(*typed.NoData())) == CE_None;
            ok = ok && GDALRasterIO(band, GF_Write, 0, 0, int(g.cols), int(g.rows),
                                    const_cast<T*>(typed.Data()), int(g.cols), int(g.rows),
                                    GdalTypeOf(CellTypeOf<T>()), 0, 0) == CE_None;
        },
        grid);
    const std::string message = ok ? std::string() : detail::LastGdalMessage();
    handle.reset(); // flushes; errors while flushing show up as a missing or short file
    if (!ok) {
        std::filesystem::remove(temporary, ec);
        Fail(errors::kIo, path, "cannot be written (" + message + ").");
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        Fail(errors::kIo, path, "cannot be put in place (" + ec.message() + ").");
    }
    return Open(path);
}

Extent RasterDataset::GetExtent() const
{
    return Extent{m_geometry.originX, m_geometry.originY - double(Rows()) * m_cellSizeY,
                  m_geometry.originX + double(Cols()) * m_cellSizeX, m_geometry.originY};
}

BandStatistics RasterDataset::Statistics() const
{
    BandStatistics s;
    long double sum = 0.0L;
    std::int64_t count = 0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    ForEachRowBlock(*this, [&](const double* values, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) {
            const double v = values[i];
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
    std::map<std::int64_t, std::int64_t> counts;
    ForEachRowBlock(*this, [&](const double* values, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            if (!IsNoData(values[i], m_noData))
                ++counts[std::int64_t(values[i])];
    });
    std::vector<AttributeRow> rows;
    rows.reserve(counts.size());
    for (const auto& [value, count] : counts)
        rows.push_back(AttributeRow{value, count});
    return rows;
}

std::optional<double> RasterDataset::ReadPixel(std::int64_t row, std::int64_t col) const
{
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
        Fail(errors::kInvalidArgument, m_path,
             "has no cell at row " + std::to_string(row) + ", column " + std::to_string(col) + ".");
    auto handle = OpenHandle(m_path, GA_ReadOnly);
    double v = 0.0;
    if (GDALRasterIO(GDALGetRasterBand(handle.get(), 1), GF_Read, int(col), int(row), 1, 1, &v, 1,
                     1, GDT_Float64, 0, 0) != CE_None)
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
    auto handle = OpenHandle(m_path, GA_Update);
    if (GDALRasterIO(GDALGetRasterBand(handle.get(), 1), GF_Write, int(col), int(row), 1, 1, &value,
                     1, 1, GDT_Float64, 0, 0) != CE_None)
        Fail(errors::kIo, m_path, "cannot be written (" + detail::LastGdalMessage() + ").");
}

AnyGrid RasterDataset::Read() const
{
    auto handle = OpenHandle(m_path, GA_ReadOnly);
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    auto read = [&](auto typed) -> AnyGrid {
        using T = typename decltype(typed)::value_type;
        std::optional<T> noData;
        if (m_noData) {
            const double v = *m_noData;
            if constexpr (std::is_floating_point_v<T>)
                noData = T(v);
            else if (v >= double(std::numeric_limits<T>::lowest()) &&
                     v <= double(std::numeric_limits<T>::max()) && v == std::trunc(v))
                noData = T(v);
        }
        Grid<T> grid(m_geometry, T{}, noData);
        if (GDALRasterIO(band, GF_Read, 0, 0, int(Cols()), int(Rows()), grid.Data(), int(Cols()),
                         int(Rows()), GdalTypeOf(CellTypeOf<T>()), 0, 0) != CE_None)
            Fail(errors::kIo, m_path, "cannot be read (" + detail::LastGdalMessage() + ").");
        return grid;
    };
    switch (m_type) {
    case CellType::UInt8:
        return read(Grid<std::uint8_t>{});
    case CellType::Int16:
        return read(Grid<std::int16_t>{});
    case CellType::Int32:
        return read(Grid<std::int32_t>{});
    case CellType::Float32:
        return read(Grid<float>{});
    case CellType::Float64:
        break;
    }
    return read(Grid<double>{});
}

} // namespace platform::raster
