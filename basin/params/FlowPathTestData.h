// Test support of the longest-flow-path tests: a hand-made elevation grid whose D8 directions
// and longest flow path can be worked out on paper, the valley surface of the parameter tests,
// their flow directions from the platform's operator written as GeoTIFFs, and a plain search
// for the longest downstream trace inside a polygon that the traced paths are checked against.
#pragma once

#include "basin/params/ParamsTestData.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FlowDirection.h"

#include <cmath>
#include <set>
#include <utility>

namespace basin::params::testing_support
{

/// A 14 x 9 grid of 30 m cells (metric system): a channel along row 4 that falls 2 m per cell
/// to the west, and sides that rise 20 m per row away from it. Every cell north or south of the
/// channel flows straight to it (a drop of 20 against 22 / sqrt 2 diagonally), every channel
/// cell flows west. The watershed covers columns 2 to 11 and rows 2 to 6 (its edges lie 0.1
/// cell off the cell lines), so its longest flow path starts at the centre of cell (row 2,
/// column 11), runs south two cells, then west to the watershed's west edge at x = 1.9 cells:
/// 11.6 cells, 348 m.
struct ChannelSurface : CellFrame {
    static constexpr int kCols = 14, kRows = 9;
    static constexpr double kCell = 30.0;

    /// `cell`: the cell size in map units, `corner`: the grid's north-west corner (a geographic
    /// system wants a fraction of a degree and a corner on the globe).
    explicit ChannelSurface(const std::filesystem::path& folder,
                            const DataSystem& system = MetricSystem(), double cell = kCell,
                            std::optional<geometry::Point> corner = std::nullopt)
        : CellFrame(system.code, cell, kCols, kRows), dem(lattice, 0.0f, -9999.0f)
    {
        if (corner) {
            x0 = lattice.originX = corner->x;
            y0 = lattice.originY = corner->y;
            dem = raster::Grid<float>(lattice, 0.0f, -9999.0f);
        }
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                dem(r, c) = float(Elevation(r, c));
        demDataset = platform::testkit::WriteGeoTiff(folder / "chdem.tif", dem, sr->Wkt());
        directions = platform::analysis::FlowDirection(dem);
        dirDataset = platform::testkit::WriteGeoTiff(folder / "chdir.tif", directions, sr->Wkt());
        workspace = gdb::Workspace::Create((folder / "channel.gpkg").string());
    }

    static double Elevation(int r, int c) { return 100.0 + 2.0 * c + 20.0 * std::abs(r - 4); }

    geometry::Geometry Watershed() const { return Rectangle(1.9, 1.9, 11.9, 6.9); }

    /// The directions with NoData in the 4 x 4 cells of the north-west corner, as "holed.tif".
    raster::RasterDataset HoledDirections(const std::filesystem::path& folder) const
    {
        auto holed = directions;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                holed(r, c) = platform::analysis::d8::kNoData;
        return platform::testkit::WriteGeoTiff(folder / "holed.tif", holed, sr->Wkt());
    }
    /// Directions that lead nowhere: every cell a sink, as "sinks.tif".
    raster::RasterDataset SinkDirections(const std::filesystem::path& folder) const
    {
        return platform::testkit::WriteGeoTiff(
            folder / "sinks.tif", raster::Grid<std::uint8_t>(lattice, 0, 255), sr->Wkt());
    }

    raster::Grid<float> dem;
    raster::Grid<std::uint8_t> directions;
    std::optional<raster::RasterDataset> demDataset;
    std::optional<raster::RasterDataset> dirDataset;
    std::shared_ptr<gdb::Workspace> workspace;
};

/// The fields of the watershed class of the flow-path tests: NERINID and SLP1085.
inline gdb::Fields WatershedFields(std::shared_ptr<const geometry::SpatialReference> sr)
{
    return ClassFields(geometry::GeometryType::Polygon, std::move(sr),
                       {gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                        gdb::Field::Make("SLP1085", gdb::FieldType::Double)});
}

/// The fields of the regression program's slope-point class: DRAINID, NAME and ELEV of 3D
/// points.
inline gdb::Fields SlopePointFields(std::shared_ptr<const geometry::SpatialReference> sr)
{
    return ClassFields(geometry::GeometryType::Point, std::move(sr),
                       {gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                        gdb::Field::Make("NAME", gdb::FieldType::String, 10),
                        gdb::Field::Make("ELEV", gdb::FieldType::Double)},
                       true);
}

/// The flow directions of the valley surface of the parameter tests, as a GeoTIFF.
inline raster::RasterDataset ValleyDirections(const std::filesystem::path& folder,
                                              const TestSurface& surface)
{
    return platform::testkit::WriteGeoTiff(folder / "valleydir.tif",
                                           platform::analysis::FlowDirection(surface.dem),
                                           surface.sr->Wkt());
}

/// What the plain search finds: the greatest downstream length from a boundary cell, the
/// boundary cells that reach it, and the cells of the trace from each of them.
struct PlainLongest {
    double length = -1;
    std::set<std::pair<std::int64_t, std::int64_t>> inlets; ///< (row, col)
};

/// For every boundary cell of the polygon (a cell whose centre lies inside it and that has a
/// direction, with an 8-neighbour that is not such a cell), follows D8 downstream while the
/// next cell is such a cell and measures the steps between cell centres.
inline PlainLongest PlainLongestTrace(const raster::Grid<std::uint8_t>& dir,
                                      const geometry::Geometry& polygon)
{
    namespace d8 = platform::analysis::d8;
    const auto& g = dir.Geometry();
    auto inside = [&](std::int64_t r, std::int64_t c) {
        if (!dir.Contains(r, c) || dir(r, c) == d8::kNoData)
            return false;
        return polygon.Intersects(
            geometry::Geometry::MakePoint({g.CellCenterX(c), g.CellCenterY(r)}));
    };
    PlainLongest best;
    for (std::int64_t r = 0; r < dir.Rows(); ++r)
        for (std::int64_t c = 0; c < dir.Cols(); ++c) {
            if (!inside(r, c))
                continue;
            bool boundary = false;
            for (int k = 0; k < 8; ++k)
                boundary = boundary || !inside(r + d8::kRow[k], c + d8::kCol[k]);
            if (!boundary)
                continue;
            double length = 0;
            std::int64_t rr = r, cc = c;
            for (int steps = 0; steps < dir.CellCount(); ++steps) {
                const int k = d8::IndexOf(dir(rr, cc));
                if (k < 0 || !inside(rr + d8::kRow[k], cc + d8::kCol[k]))
                    break;
                rr += d8::kRow[k];
                cc += d8::kCol[k];
                length += d8::kLength[k] * g.cellWidth;
            }
            if (length > best.length + 1e-9) {
                best.length = length;
                best.inlets.clear();
            }
            if (std::abs(length - best.length) <= 1e-9)
                best.inlets.insert({r, c});
        }
    return best;
}

/// The cell (row, col) that holds a point.
inline std::pair<std::int64_t, std::int64_t> CellOf(const raster::GridGeometry& g,
                                                    const geometry::Point& p)
{
    return {std::int64_t(g.RowAt(p.y)), std::int64_t(g.ColumnAt(p.x))};
}

} // namespace basin::params::testing_support
