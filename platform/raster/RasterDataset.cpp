#include "platform/raster/RasterDataset.h"

#include "platform/com/Error.h"
#include "platform/raster/GdalHandles.h"
#include "platform/sys/SiblingFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cpl_string.h>
#include <gdal.h>
#include <map>
#include <ogr_srs_api.h>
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

// Opens the raster's data where they are for this process: a grid the open run wrote is read
// from the file made for it until the run puts it in place.
detail::DatasetHandle OpenHandle(const std::filesystem::path& path, GDALAccess access)
{
    detail::EnsureGdal();
    if (!sys::OutputExists(path))
        Fail(errors::kNotFound, path, "the file does not exist.");
    const auto location = sys::OutputLocation(path);
    detail::DatasetHandle handle(GDALOpen(location.c_str(), access));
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
    char** options = nullptr;
    options = CSLSetNameValue(options, "TILED", "YES");
    options = CSLSetNameValue(options, "COMPRESS", "LZW");
    options = CSLSetNameValue(options, "BIGTIFF", "IF_SAFER");
    const CellType type = CellTypeOf(grid);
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
    GDALRasterBandH band = GDALGetRasterBand(handle.get(), 1);
    if (!unitType.empty())
        ok = ok && GDALSetRasterUnitType(band, unitType.c_str()) == CE_None;
    std::visit(
        [&](const auto& typed) {
            using T = typename std::decay_t<decltype(typed)>::value_type;
            if (typed.NoData())
                ok = ok && GDALSetRasterNoDataValue(band, double(*typed.NoData())) == CE_None;
            const auto [first, lineSpace] = FileRowOrder(typed);
            ok = ok && GDALRasterIO(band, GF_Write, 0, 0, int(g.cols), int(g.rows),
                                    const_cast<T*>(first), int(g.cols), int(g.rows),
                                    GdalTypeOf(CellTypeOf<T>()), 0, lineSpace) == CE_None;
        },
        grid);
    std::string message = ok ? std::string() : detail::LastGdalMessage();
    // Closing writes the blocks still cached: a full disk is often reported only here, and
    // GDAL's message leaves out the system's reason, which errno still holds.
    CPLErrorReset();
    errno = 0;
    handle.reset();
    const int closeErrno = errno;
    if (ok && CPLGetLastErrorType() >= CE_Failure) {
        ok = false;
        message = detail::LastGdalMessage();
        if (closeErrno != 0)
            message += ": " + std::system_category().message(closeErrno);
    }
    if (!ok)
        Fail(errors::kIo, path, "cannot be written (" + message + ").");
    file.Commit([&](const std::filesystem::path& written) { VerifyComplete(written, path, g); });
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
    auto handle = OpenHandle(m_path, GA_Update);
    if (GDALRasterIO(GDALGetRasterBand(handle.get(), 1), GF_Write, int(col), int(FileRow(row)), 1,
                     1, &value, 1, 1, GDT_Float64, 0, 0) != CE_None)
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
        const auto [first, lineSpace] = FileRowOrder(grid);
        if (GDALRasterIO(band, GF_Read, 0, 0, int(Cols()), int(Rows()), const_cast<T*>(first),
                         int(Cols()), int(Rows()), GdalTypeOf(CellTypeOf<T>()), 0,
                         lineSpace) != CE_None)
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
