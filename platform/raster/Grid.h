#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <type_traits>

namespace platform::raster
{

/// The ellipsoid of a geographic grid, whose x and y are longitude and latitude on it.
struct Ellipsoid {
    double semiMajorAxis = 6378137.0;             ///< in metres
    double inverseFlattening = 298.257223563;     ///< 0 for a sphere
    double radiansPerUnit = 0.017453292519943295; ///< the angular unit of x and y (a degree)
    bool operator==(const Ellipsoid&) const = default;
};

/// A cell of a grid by its row in memory (0 the northern row) and its column (0 the western one).
struct GridCell {
    std::int64_t row = 0;
    std::int64_t col = 0;
    bool operator==(const GridCell&) const = default;
};

/// Where a grid lies: GDAL's geotransform of a grid that is not rotated. Cells are cellWidth wide
/// (along x, east) and cellHeight high (along y), both positive; in memory row 0 is always the
/// northern row. A grid stored south-up (its file's first row the southern one, a positive row
/// step in its geotransform) keeps that origin and is written back the same way, so that its
/// file's geotransform round-trips exactly.
struct GridGeometry {
    double originX = 0.0;    ///< x of the west edge
    double originY = 0.0;    ///< y of the north edge; of the south edge when southUp
    double cellWidth = 1.0;  ///< along x
    double cellHeight = 1.0; ///< along y
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    bool southUp = false;
    /// Set on a geographic grid: x and y are longitude and latitude on this ellipsoid, and the
    /// operators measure lengths and areas on it.
    std::optional<Ellipsoid> ellipsoid;

    GridGeometry() = default;
    /// Square cells, north-up, west edge westX and north edge northY.
    GridGeometry(double westX, double northY, double cellSize, std::int64_t colCount,
                 std::int64_t rowCount)
        : GridGeometry(westX, northY, cellSize, cellSize, colCount, rowCount)
    {
    }
    /// Cells of a width and a height, north-up.
    GridGeometry(double westX, double northY, double width, double height, std::int64_t colCount,
                 std::int64_t rowCount)
        : originX(westX), originY(northY), cellWidth(width), cellHeight(height), cols(colCount),
          rows(rowCount)
    {
    }

    /// The geometry of a GDAL geotransform (x0, dx, rx, y0, ry, dy) that GeoTransformProblem
    /// accepts.
    static GridGeometry FromGeoTransform(const std::array<double, 6>& transform,
                                         std::int64_t colCount, std::int64_t rowCount)
    {
        GridGeometry g(transform[0], transform[3], transform[1], std::abs(transform[5]), colCount,
                       rowCount);
        g.southUp = transform[5] > 0.0;
        return g;
    }
    /// Why a geotransform places no grid of ours, phrased to follow the raster's name; empty when
    /// it does.
    static std::string GeoTransformProblem(const std::array<double, 6>& transform)
    {
        if (transform[2] != 0.0 || transform[4] != 0.0)
            return "is rotated, which is not supported";
        if (transform[1] < 0.0)
            return "has its columns from east to west, which is not supported";
        return FromGeoTransform(transform, 1, 1).Problem();
    }
    /// The GDAL geotransform: the same six numbers FromGeoTransform took.
    std::array<double, 6> GeoTransform() const
    {
        return {originX, cellWidth, 0.0, originY, 0.0, southUp ? cellHeight : -cellHeight};
    }
    /// Why the geometry cannot place a grid ("has a cell width of 0"...), phrased to follow the
    /// raster's name; empty when it can.
    std::string Problem() const
    {
        auto number = [](double v) {
            std::ostringstream text;
            text.precision(17);
            text << v;
            return text.str();
        };
        if (!(cellWidth > 0.0) || !std::isfinite(cellWidth))
            return "has a cell width of " + number(cellWidth) + ", which is not a positive number";
        if (!(cellHeight > 0.0) || !std::isfinite(cellHeight))
            return "has a cell height of " + number(cellHeight) +
                   ", which is not a positive number";
        if (!std::isfinite(originX) || !std::isfinite(originY))
            return "has an origin that is not a finite number";
        return {};
    }

    std::int64_t CellCount() const { return cols * rows; }
    /// x of the west edge of column `col` (cols: the grid's east edge).
    double EdgeX(std::int64_t col) const { return originX + double(col) * cellWidth; }
    /// y of the north edge of row `row` in memory (rows: the grid's south edge).
    double EdgeY(std::int64_t row) const
    {
        return southUp ? originY + double(rows - row) * cellHeight
                       : originY - double(row) * cellHeight;
    }
    double MinX() const { return originX; }
    double MaxX() const { return EdgeX(cols); }
    double MaxY() const { return EdgeY(0); }
    double MinY() const { return EdgeY(rows); }
    double CellCenterX(std::int64_t col) const { return originX + (double(col) + 0.5) * cellWidth; }
    /// The centre of row `row` of the grid in memory (0 the northern row).
    double CellCenterY(std::int64_t row) const
    {
        return southUp ? originY + (double(rows - row) - 0.5) * cellHeight
                       : originY - (double(row) + 0.5) * cellHeight;
    }
    /// The column holding x, as a whole number that may lie outside 0..cols-1.
    double ColumnAt(double x) const { return std::floor((x - originX) / cellWidth); }
    /// The row in memory holding y, as a whole number that may lie outside 0..rows-1; a y on the
    /// line between two rows belongs to the southern one.
    double RowAt(double y) const
    {
        return southUp ? double(rows) - std::ceil((y - originY) / cellHeight)
                       : std::floor((originY - y) / cellHeight);
    }
    /// Coordinates within this fraction of a cell of a grid line count as on it: an edge computed
    /// as origin + n x cell and the same edge carried through a shape's own arithmetic differ by a
    /// few rounding steps, which at UTM coordinates is around 1e-9 m, against 1e-6 of a 1 m cell.
    static constexpr double kSnapTolerance = 1e-6;
    /// The cell holding the point, where ColumnAt and RowAt place it; a point on the grid's east
    /// or south edge, or outside any edge by no more than kSnapTolerance of a cell (or than
    /// `reach` map units, for a caller that knows its points were moved by as much), takes the
    /// cell on that edge. Nothing for a point farther outside.
    std::optional<GridCell> CellAt(double x, double y, double reach = 0.0) const
    {
        const auto within = [reach](double index, std::int64_t count, double position, double low,
                                    double high, double size) -> std::optional<std::int64_t> {
            if (index >= 0.0 && index < double(count))
                return std::int64_t(index);
            const double margin = std::max(kSnapTolerance * size, reach);
            if (count == 0 || !(position >= low - margin) || !(position <= high + margin))
                return std::nullopt;
            return index < 0.0 ? 0 : count - 1;
        };
        const auto col = within(ColumnAt(x), cols, x, MinX(), MaxX(), cellWidth);
        const auto row = within(RowAt(y), rows, y, MinY(), MaxY(), cellHeight);
        if (!col || !row)
            return std::nullopt;
        return GridCell{*row, *col};
    }
    /// The area of a cell in square map units (of a projected grid; see platform::analysis for
    /// the areas of a geographic one).
    double CellArea() const { return cellWidth * cellHeight; }
    bool IsSquare() const { return cellWidth == cellHeight; }
    bool IsGeographic() const { return ellipsoid.has_value(); }
    /// True when both lie on the same cells (size, cell width and height, west and north edges),
    /// however their files store the rows.
    bool SameCells(const GridGeometry& other) const
    {
        return cols == other.cols && rows == other.rows && cellWidth == other.cellWidth &&
               cellHeight == other.cellHeight && MinX() == other.MinX() && MaxY() == other.MaxY();
    }
    bool operator==(const GridGeometry&) const = default;
};

/// A grid's cells do not fit in memory. A std::bad_alloc, so that code falling back on less
/// memory still catches it; what() says "not enough memory for a grid of R x C cells of T
/// (N GB)", rows first.
class GridMemoryError : public std::bad_alloc
{
  public:
    GridMemoryError(std::int64_t rows, std::int64_t cols, std::string_view cellType, double bytes)
    {
        char gigabytes[32];
        std::snprintf(gigabytes, sizeof gigabytes, "%.1f", bytes / 1e9);
        m_message = "not enough memory for a grid of " + std::to_string(rows) + " x " +
                    std::to_string(cols) + " cells of " + std::string(cellType) + " (" + gigabytes +
                    " GB)";
    }
    const char* what() const noexcept override { return m_message.c_str(); }

  private:
    std::string m_message;
};

namespace detail
{

/// The name of a cell type in messages: "uint8", "int16", "float32" and so on.
template <class T> constexpr std::string_view CellTypeWord()
{
    if constexpr (std::is_floating_point_v<T>)
        return sizeof(T) == 4 ? "float32" : "float64";
    else if constexpr (std::is_signed_v<T>)
        return sizeof(T) == 1   ? "int8"
               : sizeof(T) == 2 ? "int16"
               : sizeof(T) == 4 ? "int32"
                                : "int64";
    else
        return sizeof(T) == 1   ? "uint8"
               : sizeof(T) == 2 ? "uint16"
               : sizeof(T) == 4 ? "uint32"
                                : "uint64";
}

/// Cell storage for large grids: 2 MiB aligned and advised for transparent huge pages, which
/// matters for the random access of the hydrology operators on grids of 10^8 cells.
template <class T> class CellBuffer
{
  public:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    /// True when a buffer of `count` cells is backed by huge pages where the kernel has them.
    /// From seven eighths of a huge page on, the page rounded up to is worth its waste: a buffer
    /// of a little less, in 4 KiB pages, costs a page fault each (at a million 16-bit cells, 950
    /// faults took 0.8 ms of a 2.5 ms flow direction).
    static constexpr bool OnHugePages(std::size_t count)
    {
        return count * sizeof(T) >= kHugePage / 8 * 7;
    }

    CellBuffer() = default;
    explicit CellBuffer(std::size_t count) : m_count(count)
    {
        if (count == 0)
            return;
        if (count > (std::numeric_limits<std::size_t>::max() - kHugePage) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        const std::size_t alignment = OnHugePages(count) ? kHugePage : alignof(std::max_align_t);
        const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
        void* p = std::aligned_alloc(alignment, rounded);
        if (!p)
            throw std::bad_alloc();
        if (alignment == kHugePage)
            madvise(p, rounded, MADV_HUGEPAGE);
        m_data.reset(static_cast<T*>(p));
    }
    CellBuffer(const CellBuffer& other) : CellBuffer(other.m_count)
    {
        if (m_count)
            std::memcpy(m_data.get(), other.m_data.get(), m_count * sizeof(T));
    }
    CellBuffer& operator=(const CellBuffer& other)
    {
        if (this != &other) {
            CellBuffer copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CellBuffer(CellBuffer&&) noexcept = default;
    CellBuffer& operator=(CellBuffer&&) noexcept = default;

    T* data() noexcept { return m_data.get(); }
    const T* data() const noexcept { return m_data.get(); }
    std::size_t size() const noexcept { return m_count; }

  private:
    struct Free {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<T, Free> m_data;
    std::size_t m_count = 0;
};

} // namespace detail

/// A dense row-major grid of one cell type with an optional NoData value. The unit every raster
/// operator works on; datasets are read into and written from it.
template <class T> class Grid
{
    static_assert(std::is_arithmetic_v<T>);

  public:
    using value_type = T;

    Grid() = default;
    Grid(std::int64_t cols, std::int64_t rows, T fill = T{}, std::optional<T> noData = {})
        : Grid(GridGeometry{0.0, double(rows), 1.0, cols, rows}, fill, noData)
    {
    }
    /// Throws GridMemoryError when the cells do not fit in memory.
    Grid(const GridGeometry& geometry, T fill = T{}, std::optional<T> noData = {})
        : m_geometry(geometry), m_noData(noData), m_cells(Cells(geometry))
    {
        std::fill_n(m_cells.data(), m_cells.size(), fill);
    }

    /// A grid whose cells are not set: for operators that write every cell themselves, in
    /// parallel, so that each page is first touched by the thread that works on it.
    static Grid Uninitialized(const GridGeometry& geometry, std::optional<T> noData = {})
    {
        return Grid(geometry, noData, NoFill{});
    }

    /// A grid written as rows in a test or a small fixture; row 0 is the northern row.
    static Grid FromRows(std::initializer_list<std::initializer_list<T>> rows,
                         std::optional<T> noData = {})
    {
        const std::int64_t rowCount = std::int64_t(rows.size());
        const std::int64_t colCount = rowCount ? std::int64_t(rows.begin()->size()) : 0;
        Grid grid(colCount, rowCount, T{}, noData);
        std::int64_t r = 0;
        for (const auto& row : rows) {
            if (std::int64_t(row.size()) != colCount)
                throw std::invalid_argument("Grid::FromRows: rows of unequal length");
            std::copy(row.begin(), row.end(), grid.RowData(r++));
        }
        return grid;
    }

    std::int64_t Cols() const noexcept { return m_geometry.cols; }
    std::int64_t Rows() const noexcept { return m_geometry.rows; }
    std::int64_t CellCount() const noexcept { return m_geometry.CellCount(); }
    const GridGeometry& Geometry() const noexcept { return m_geometry; }
    void SetGeometry(const GridGeometry& g)
    {
        if (g.cols != m_geometry.cols || g.rows != m_geometry.rows)
            throw std::invalid_argument("Grid::SetGeometry: size differs");
        m_geometry = g;
    }

    const std::optional<T>& NoData() const noexcept { return m_noData; }
    void SetNoData(std::optional<T> noData) { m_noData = noData; }
    /// True when v is this grid's NoData value. In float grids NaN and the infinities count as
    /// NoData too: no operator takes them for data, and none writes them.
    bool IsNoDataValue(T v) const noexcept
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(v))
                return true;
        }
        return m_noData && v == *m_noData;
    }
    bool IsNoData(std::int64_t index) const noexcept
    {
        return IsNoDataValue(m_cells.data()[index]);
    }
    bool IsNoData(std::int64_t row, std::int64_t col) const noexcept
    {
        return IsNoData(row * Cols() + col);
    }

    bool Contains(std::int64_t row, std::int64_t col) const noexcept
    {
        return row >= 0 && col >= 0 && row < Rows() && col < Cols();
    }

    T& operator()(std::int64_t row, std::int64_t col) noexcept
    {
        return m_cells.data()[row * Cols() + col];
    }
    const T& operator()(std::int64_t row, std::int64_t col) const noexcept
    {
        return m_cells.data()[row * Cols() + col];
    }
    T& operator[](std::int64_t index) noexcept { return m_cells.data()[index]; }
    const T& operator[](std::int64_t index) const noexcept { return m_cells.data()[index]; }

    T* Data() noexcept { return m_cells.data(); }
    const T* Data() const noexcept { return m_cells.data(); }
    T* RowData(std::int64_t row) noexcept { return m_cells.data() + row * Cols(); }
    const T* RowData(std::int64_t row) const noexcept { return m_cells.data() + row * Cols(); }
    T* begin() noexcept { return Data(); }
    T* end() noexcept { return Data() + CellCount(); }
    const T* begin() const noexcept { return Data(); }
    const T* end() const noexcept { return Data() + CellCount(); }

    /// Same size, geometry and NoData value, and equal cells (two NoData cells are equal).
    bool operator==(const Grid& other) const noexcept
    {
        if (!(m_geometry == other.m_geometry) || !SameNoData(m_noData, other.m_noData))
            return false;
        for (std::int64_t i = 0; i < CellCount(); ++i) {
            const bool a = IsNoData(i), b = other.IsNoData(i);
            if (a != b || (!a && (*this)[i] != other[i]))
                return false;
        }
        return true;
    }

  private:
    struct NoFill {
    };
    Grid(const GridGeometry& geometry, std::optional<T> noData, NoFill)
        : m_geometry(geometry), m_noData(noData), m_cells(Cells(geometry))
    {
    }

    static detail::CellBuffer<T> Cells(const GridGeometry& geometry)
    {
        if (geometry.cols < 0 || geometry.rows < 0)
            throw std::invalid_argument("Grid: a negative size");
        // The product of the sides is taken in floating point, where it cannot wrap around.
        const double cells = double(geometry.cols) * double(geometry.rows);
        try {
            if (cells > double(std::numeric_limits<std::int64_t>::max()))
                throw std::bad_alloc();
            return detail::CellBuffer<T>(std::size_t(geometry.CellCount()));
        } catch (const std::bad_alloc&) {
            throw GridMemoryError(geometry.rows, geometry.cols, detail::CellTypeWord<T>(),
                                  cells * double(sizeof(T)));
        }
    }

    // Two NaN NoData values are the same NoData value.
    static bool SameNoData(const std::optional<T>& a, const std::optional<T>& b) noexcept
    {
        if (a && b && *a != *a && *b != *b)
            return true;
        return a == b;
    }

    GridGeometry m_geometry;
    std::optional<T> m_noData;
    detail::CellBuffer<T> m_cells;
};

} // namespace platform::raster
