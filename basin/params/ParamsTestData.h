// Test support of the parameter engine's tests: a private temporary folder per test, a real
// elevation grid and its slope grid written as GeoTIFFs, and watershed polygons in a GeoPackage,
// on a metric or on a foot-based coordinate system; and the plain reference computations the
// results are compared with.
#pragma once

#include "basin/params/Basinkit9Context.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace basin::params::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace raster = platform::raster;

/// The coordinate systems the tests run on: horizontal and vertical units together.
struct DataSystem {
    std::string name;
    std::string code;       ///< for SpatialReference::FromWkt
    double cellSize = 30.0; ///< in map units
    double metresPerUnit = 1.0;
    std::optional<double> zMetresPerUnit;
};

inline DataSystem MetricSystem() { return {"metric", "EPSG:32611+5703", 30.0, 1.0, 1.0}; }
/// US survey feet horizontally and vertically.
inline DataSystem FeetSystem()
{
    return {"feet", "EPSG:2227+6360", 100.0, 1200.0 / 3937.0, 1200.0 / 3937.0};
}
/// Feet horizontally, metres vertically.
inline DataSystem FeetOverMetresSystem()
{
    return {"feet/metres", "EPSG:2227+5703", 100.0, 1200.0 / 3937.0, 1.0};
}

/// A temporary folder of its own and the platform's temporary folder inside it.
class ParamsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Basinkit9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        sys.temporaryRoot = m_folder.Path() / "osTemp";
        sys.configHome = m_folder.Path() / "config";
        sys.stateHome = m_folder.Path() / "state";
        sys.headless = true;
        std::filesystem::create_directories(m_folder.Path() / "osTemp");
        platform::analysis::AnalysisContext::Instance().Reset();
    }
    void TearDown() override
    {
        platform::analysis::AnalysisContext::Instance().Reset();
        platform::sys::SysContext::Instance().Reset();
        Basinkit9Context::Instance().Reset();
    }
    std::filesystem::path Folder() const { return m_folder.Path(); }

  private:
    platform::testkit::TempFolder m_folder{"basinparams"};
};

/// A 40 x 40 elevation grid of a valley sloping south-east, with a few NoData cells, its
/// origin at (x0, y0) of the system; elevations in the system's Z unit.
struct TestSurface {
    static constexpr int kSide = 40;
    static constexpr float kNoData = -9999.0f;

    TestSurface(const std::filesystem::path& folder, const DataSystem& system)
        : sr(std::make_shared<const geometry::SpatialReference>(
              geometry::SpatialReference::FromWkt(system.code))),
          lattice{x0, y0, system.cellSize, kSide, kSide}, dem(lattice, 0.0f, kNoData)
    {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                dem(r, c) = float(100.0 + 2.5 * c + 1.5 * r + 150.0 * std::abs(std::sin(c * 0.3)) +
                                  0.25 * ((r * 7 + c * 3) % 5));
        dem(5, 5) = kNoData;
        dem(20, 21) = kNoData;
        demDataset = platform::testkit::WriteGeoTiff(folder / "dem.tif", dem, sr->Wkt());
        workspace = gdb::Workspace::Create((folder / "basin.gpkg").string());
    }

    /// A map point at a position given in cells from the grid's north-west corner.
    geometry::Point At(double col, double row) const
    {
        return {x0 + col * lattice.cellSize, y0 - row * lattice.cellSize};
    }
    /// A polygon from corners given in cells.
    geometry::Geometry Polygon(std::vector<std::vector<std::pair<double, double>>> rings) const
    {
        std::vector<geometry::Path> paths;
        for (const auto& ring : rings) {
            geometry::Path path;
            for (const auto& [col, row] : ring)
                path.push_back(At(col, row));
            paths.push_back(path);
        }
        auto polygon = geometry::Geometry::MakePolygon(paths);
        polygon.SetSpatialReference(sr);
        return polygon;
    }

    /// Watershed polygons of several shapes: a rectangle, a concave L with edges off the cell
    /// lines, a square with a hole, a sliver that holds no cell centre.
    std::vector<geometry::Geometry> Watersheds() const
    {
        return {Polygon({{{2.3, 2.4}, {14.6, 2.4}, {14.6, 12.7}, {2.3, 12.7}}}),
                Polygon({{{16.2, 3.1},
                          {35.7, 3.4},
                          {35.2, 10.6},
                          {24.4, 11.2},
                          {23.9, 30.3},
                          {16.6, 29.8}}}),
                Polygon({{{3.2, 18.3}, {14.9, 18.3}, {14.9, 31.6}, {3.2, 31.6}},
                         {{6.1, 22.2}, {10.7, 22.2}, {10.7, 26.4}, {6.1, 26.4}}}),
                Polygon({{{30.1, 35.1}, {30.4, 35.1}, {30.4, 35.4}, {30.1, 35.4}}})};
    }

    /// The watershed class (of that name) with the given fields besides NERINID and DRAINID.
    std::shared_ptr<gdb::FeatureClass>
    WatershedClass(const std::vector<std::string>& doubleFields,
                   const std::string& className = "Watersheds") const
    {
        std::vector<gdb::Field> fields{
            gdb::Field::MakeOid(),
            gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, sr),
            gdb::Field::Make("NERINID", gdb::FieldType::Integer),
            gdb::Field::Make("DRAINID", gdb::FieldType::Integer)};
        for (const auto& name : doubleFields)
            fields.push_back(gdb::Field::Make(name, gdb::FieldType::Double));
        auto fc = workspace->CreateFeatureClass(className, gdb::Fields(fields));
        int id = 1;
        for (const auto& polygon : Watersheds()) {
            auto feature = fc->CreateFeature();
            feature->SetShape(polygon);
            feature->SetValue("NERINID", platform::com::Variant(std::int32_t(100 + id)));
            feature->SetValue("DRAINID", platform::com::Variant(std::int32_t(100 + id)));
            feature->Store();
            ++id;
        }
        return fc;
    }

    double x0 = 500000.0, y0 = 4200000.0;
    std::shared_ptr<const geometry::SpatialReference> sr;
    raster::GridGeometry lattice;
    raster::Grid<float> dem;
    std::optional<raster::RasterDataset> demDataset;
    std::shared_ptr<gdb::Workspace> workspace;
};

/// Plain statistics of the data cells of a grid whose centres lie inside a polygon (holes
/// excluded), computed cell by cell with GEOS point-in-polygon tests.
struct CellStatistics {
    std::int64_t count = 0;
    double sum = 0, minimum = 0, maximum = 0;
    double Mean() const { return sum / double(count); }
};

template <class T>
CellStatistics StatisticsInside(const raster::Grid<T>& grid, const geometry::Geometry& polygon)
{
    CellStatistics stats;
    const auto& g = grid.Geometry();
    for (std::int64_t r = 0; r < grid.Rows(); ++r)
        for (std::int64_t c = 0; c < grid.Cols(); ++c) {
            if (grid.IsNoData(r, c))
                continue;
            const auto centre = geometry::Geometry::MakePoint({g.CellCenterX(c), g.CellCenterY(r)});
            if (!polygon.Intersects(centre))
                continue;
            const double v = double(grid(r, c));
            if (stats.count == 0 || v < stats.minimum)
                stats.minimum = v;
            if (stats.count == 0 || v > stats.maximum)
                stats.maximum = v;
            stats.sum += v;
            ++stats.count;
        }
    return stats;
}

} // namespace basin::params::testing_support
