#pragma once

#include "platform/raster/AnyGrid.h"
#include "platform/raster/SpatialReference.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::raster
{

/// Exact statistics of a band over its data cells; valid is false when no cell has data.
struct BandStatistics {
    bool valid = false;
    double minimum = 0.0;
    double maximum = 0.0;
    double mean = 0.0;
};

/// One row of a raster attribute table: a cell value and how many cells hold it.
struct AttributeRow {
    std::int64_t value = 0;
    std::int64_t count = 0;
    bool operator==(const AttributeRow&) const = default;
};

/// Map coordinates of a raster's outer cell edges.
struct Extent {
    double xMin = 0.0, yMin = 0.0, xMax = 0.0, yMax = 0.0;
    bool operator==(const Extent&) const = default;
};

/// A single-band raster dataset: a GeoTIFF file "<name>.tif". The object keeps the file's
/// description, not an open handle, so the file can be renamed or deleted while objects exist;
/// each read opens the file again (inside a run, the file the run wrote for it: see
/// platform::sys::OutputLocation). Every failure throws platform::Error naming the file.
class RasterDataset
{
  public:
    /// Opens an existing raster. Throws when the file does not open as a raster, has no cells, or
    /// its geotransform is rotated or has cell sizes that are not positive finite numbers.
    static RasterDataset Open(const std::filesystem::path& path);

    /// Writes grid as a tiled, compressed GeoTIFF at path, through a file beside it
    /// (platform::sys::SiblingFile) that replaces it only when complete: closed without a GDAL
    /// error, written to the disk, every block inside the file and the last block read back.
    /// Inside a run the replacement waits for the run's end. A failed write (a full disk) throws
    /// and leaves an old file as it was. NoData and the geotransform are taken from the grid (a
    /// grid read south-up is written south-up); wkt may be empty. Throws for a grid whose cell
    /// sizes are not positive finite numbers. unitType, when given, becomes the band's unit text
    /// (GDAL's unit type, e.g. "percent" or "metre"), which a copy of the file keeps.
    static RasterDataset Create(const std::filesystem::path& path, const AnyGrid& grid,
                                const std::string& wkt = {}, const std::string& unitType = {});

    const std::filesystem::path& Path() const noexcept { return m_path; }
    /// The file's base name without ".tif": the dataset name.
    std::string Name() const { return m_path.stem().string(); }

    std::int64_t Cols() const noexcept { return m_geometry.cols; }
    std::int64_t Rows() const noexcept { return m_geometry.rows; }
    CellType Type() const noexcept { return m_type; }
    bool IsInteger() const noexcept { return IsIntegerType(m_type); }
    const std::optional<double>& NoData() const noexcept { return m_noData; }
    /// The grid geometry: the file's geotransform, and its ellipsoid when it is geographic.
    const GridGeometry& Geometry() const noexcept { return m_geometry; }
    double CellSizeX() const noexcept { return m_geometry.cellWidth; }
    double CellSizeY() const noexcept { return m_geometry.cellHeight; }
    double MeanCellSize() const noexcept { return 0.5 * (CellSizeX() + CellSizeY()); }
    Extent GetExtent() const;
    const SpatialReference& GetSpatialReference() const noexcept { return m_spatialReference; }
    /// The unit of the band's values as the file names it (GDAL's unit type: "metre", "percent",
    /// "degree"...); empty when it names none.
    const std::string& UnitType() const noexcept { return m_unitType; }

    /// Exact minimum, maximum and mean over the data cells (read from the cells, not from
    /// stored or approximate statistics; NaN and infinite cells are NoData).
    BandStatistics Statistics() const;
    /// Value and count of every distinct data value, in ascending value order. Throws for
    /// floating-point rasters.
    std::vector<AttributeRow> AttributeTable() const;

    /// The cell's value, or nothing for NoData; rows count from the north, as in a Grid. Throws
    /// when the cell lies outside the raster.
    std::optional<double> ReadPixel(std::int64_t row, std::int64_t col) const;
    /// Overwrites one cell in the file (nothing writes NoData).
    void WritePixel(std::int64_t row, std::int64_t col, double value) const;

    /// The whole band in its own cell type.
    AnyGrid Read() const;
    /// The cells of a window of the band (rows counted from the north, as in a Grid), in its own
    /// cell type, with the window's geometry: its own origin on the raster's lattice, its cells,
    /// the raster's row direction. Only the window is read from the file. Throws platform::Error
    /// when the window is empty or does not lie inside the raster.
    AnyGrid ReadWindow(std::int64_t row, std::int64_t col, std::int64_t rows,
                       std::int64_t cols) const;
    /// The whole band converted to T (see ConvertGrid); read straight into the grid when the band
    /// is of type T.
    template <class T> Grid<T> ReadAs() const;

  private:
    /// The file's row of a row in memory (0 the northern row).
    std::int64_t FileRow(std::int64_t row) const
    {
        return m_geometry.southUp ? Rows() - 1 - row : row;
    }

    std::filesystem::path m_path;
    GridGeometry m_geometry;
    CellType m_type = CellType::Float32;
    std::optional<double> m_noData;
    SpatialReference m_spatialReference;
    std::string m_unitType;
};

} // namespace platform::raster
