// Test support of the parameter engine's tests: a private temporary folder per test, a real
// elevation grid and its slope grid written as GeoTIFFs, and watershed polygons in a GeoPackage,
// on a metric or on a foot-based coordinate system; feature classes and features, hosts with the
// framework and a counting identifier manager; and the plain reference computations the results
// are compared with.
#pragma once

#include "basin/params/Basinkit9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/Register.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/Layer.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace basin::params::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;
namespace raster = platform::raster;

/// Feet per metre as the engine's unit conversion has it (single precision).
constexpr double kFoot = 3.2809998989105225;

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

/// The cells of a test grid on the map: its lattice with the north-west corner at (x0, y0) of
/// its system, and shapes given in cells from that corner.
struct CellFrame {
    CellFrame(const std::string& systemCode, double cellSize, int cols, int rows)
        : sr(std::make_shared<const geometry::SpatialReference>(
              geometry::SpatialReference::FromWkt(systemCode))),
          lattice{x0, y0, cellSize, cols, rows}
    {
    }

    /// A map point at a position given in cells from the grid's north-west corner.
    geometry::Point At(double col, double row) const
    {
        return {x0 + col * lattice.cellWidth, y0 - row * lattice.cellHeight};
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
    geometry::Geometry Rectangle(double col0, double row0, double col1, double row1) const
    {
        return Polygon({{{col0, row0}, {col1, row0}, {col1, row1}, {col0, row1}}});
    }
    /// A polyline through vertices given in cells.
    geometry::Geometry Line(const std::vector<std::pair<double, double>>& cells) const
    {
        geometry::Path path;
        for (const auto& [col, row] : cells)
            path.push_back(At(col, row));
        auto line = geometry::Geometry::MakePolyline({path});
        line.SetSpatialReference(sr);
        return line;
    }

    double x0 = 500000.0, y0 = 4200000.0;
    std::shared_ptr<const geometry::SpatialReference> sr;
    raster::GridGeometry lattice;
};

/// The fields of a feature class: the object id, the shape of that type (Z-aware when asked) in
/// that system, then the fields given.
inline gdb::Fields ClassFields(geometry::GeometryType type,
                               std::shared_ptr<const geometry::SpatialReference> sr,
                               std::vector<gdb::Field> more = {}, bool hasZ = false)
{
    std::vector<gdb::Field> fields{gdb::Field::MakeOid(),
                                   gdb::Field::MakeShape(type, hasZ, false, std::move(sr))};
    for (auto& field : more)
        fields.push_back(std::move(field));
    return gdb::Fields(std::move(fields));
}

/// Fields of those names, all of one type.
inline std::vector<gdb::Field> FieldsOf(gdb::FieldType type, const std::vector<std::string>& names)
{
    std::vector<gdb::Field> fields;
    for (const auto& name : names)
        fields.push_back(gdb::Field::Make(name, type));
    return fields;
}

/// A new feature of that shape and those values, stored and read back.
inline std::shared_ptr<gdb::Row>
AddFeature(gdb::FeatureClass& features, const geometry::Geometry& shape,
           const std::vector<std::pair<std::string, platform::com::Variant>>& values = {})
{
    auto feature = features.CreateFeature();
    feature->SetShape(shape);
    for (const auto& [name, value] : values)
        feature->SetValue(name, value);
    feature->Store();
    return features.GetFeature(feature->OID());
}

/// A map layer of a GeoTIFF dataset of the folder.
inline std::shared_ptr<host::Layer> RasterLayer(const std::string& name,
                                                const std::filesystem::path& folder,
                                                const std::string& dataset)
{
    return std::make_shared<host::Layer>(host::LayerKind::Raster, name,
                                         host::DataSource{folder.string(), dataset, "GeoTIFF"});
}

/// A map layer of a feature class of a GeoPackage.
inline std::shared_ptr<host::Layer> FeatureLayer(const std::string& name, const std::string& gpkg,
                                                 const std::string& dataset)
{
    return std::make_shared<host::Layer>(host::LayerKind::Feature, name,
                                         host::DataSource{gpkg, dataset, "GeoPackage"});
}

/// A nested layer definition resolved to a map layer, with field definitions for the tags
/// (field names equal to the tags).
inline std::shared_ptr<framework::QvLayer>
LayerDefinition(const std::string& tag, int layerType, std::shared_ptr<host::Layer> layer,
                const std::vector<std::string>& tags = {})
{
    auto definition = framework::QvLayers::Create(tag, true, layerType);
    definition->SetpLayer(std::move(layer));
    if (!tags.empty()) {
        auto fields = std::make_shared<framework::QvFields>();
        for (const auto& t : tags)
            fields->Add(framework::QvFields::Create(t, framework::E_Check, 3), t);
        definition->SetFields(fields);
    }
    return definition;
}

/// A 40 x 40 elevation grid of a valley sloping south-east, with a few NoData cells, its
/// origin at (x0, y0) of the system; elevations in the system's Z unit.
struct TestSurface : CellFrame {
    static constexpr int kSide = 40;
    static constexpr float kNoData = -9999.0f;

    TestSurface(const std::filesystem::path& folder, const DataSystem& system)
        : CellFrame(system.code, system.cellSize, kSide, kSide), dem(lattice, 0.0f, kNoData)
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
        auto fields = FieldsOf(gdb::FieldType::Integer, {"NERINID", "DRAINID"});
        for (auto& field : FieldsOf(gdb::FieldType::Double, doubleFields))
            fields.push_back(std::move(field));
        auto fc = workspace->CreateFeatureClass(
            className, ClassFields(geometry::GeometryType::Polygon, sr, std::move(fields)));
        std::int32_t id = 101;
        for (const auto& polygon : Watersheds()) {
            const platform::com::Variant value(id++);
            AddFeature(*fc, polygon, {{"NERINID", value}, {"DRAINID", value}});
        }
        return fc;
    }

    raster::Grid<float> dem;
    std::optional<raster::RasterDataset> demDataset;
    std::shared_ptr<gdb::Workspace> workspace;
};

/// A unique-identifier generator that hands out 501, 502, ..., standing in for the outside one.
class CountingIdServer final : public platform::outside::IUniqueIdGen
{
  public:
    double GetUniqueId(const std::string&, const std::shared_ptr<gdb::Table>&, std::int32_t nRecs,
                       const platform::com::ObjectPtr&) override
    {
        last += nRecs;
        return last;
    }
    double GetUniqueIds(const std::string&, const std::shared_ptr<gdb::Table>&, std::int32_t nRecs,
                        std::vector<double>& ids, const platform::com::ObjectPtr&) override
    {
        ids.clear();
        for (std::int32_t i = 0; i < nRecs; ++i)
            ids.push_back(++last);
        return last;
    }
    std::string UniqueIdFieldName() override { return "NERINID"; }
    bool CanUpdate(const std::string&) override { return true; }
    std::string UniqueIdTableName() override { return "NERINIDTABLE"; }
    std::string LayerKeyTableName() override { return "LAYERKEYTABLE"; }
    double last = 500;
};

/// A started host application of its own whose unique-identifier manager hands out 501, 502,
/// ...
class CountingIds
{
  public:
    CountingIds()
    {
        platform::outside::RegisterComponents(m_registry, m_categories);
        app = host::Application::Create(m_registry, m_categories);
        app->Start();
        platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(
            std::make_shared<CountingIdServer>());
    }
    ~CountingIds() { app->Shutdown(); }
    CountingIds(const CountingIds&) = delete;
    CountingIds& operator=(const CountingIds&) = delete;
    std::shared_ptr<host::Application> app;

  private:
    platform::com::ComponentRegistry m_registry;
    host::ComponentCategories m_categories;
};

/// A host application of its own with nothing registered, not started, and a framework manager
/// on it at a debug level.
struct DebugHost {
    explicit DebugHost(std::int16_t level)
        : app(host::Application::Create(registry, categories)),
          manager(std::make_shared<framework::QvProgWorkMgr>())
    {
        manager->SetpApp(app);
        manager->SetiProgDebug(level);
    }
    platform::com::ComponentRegistry registry;
    host::ComponentCategories categories;
    std::shared_ptr<host::Application> app;
    std::shared_ptr<framework::QvProgWorkMgr> manager;
};

/// ParamsTest with the headless user interface and the shared component registry holding the
/// identifier manager, the components RegisterBefore adds and the framework (its manager as the
/// host extension "Corelane9.QvProgWorkMgr"); StartHost starts a host on them. Everything is
/// cleared again at the end.
class HostTest : public ParamsTest
{
  protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_previous = platform::ui::SetActiveDriver(m_driver);
        auto& registry = platform::com::ComponentRegistry::Instance();
        registry.Clear();
        host::ComponentCategories::Instance().Clear();
        // The editor, when a test adds it, starts before the identifier manager, which follows
        // its sessions from its own start.
        RegisterBefore(registry);
        platform::outside::RegisterComponents(registry, host::ComponentCategories::Instance());
        framework::RegisterComponents(registry);
        if (!registry.Find("Corelane9.QvProgWorkMgr"))
            host::AddExtension<framework::QvProgWorkMgr>(registry, "Corelane9", "QvProgWorkMgr");
    }
    void TearDown() override
    {
        if (app)
            app->Shutdown();
        app.reset();
        platform::ui::SetActiveDriver(m_previous);
        platform::com::ComponentRegistry::Instance().Clear();
        host::ComponentCategories::Instance().Clear();
        ParamsTest::TearDown();
    }

    /// Components registered before the framework's.
    virtual void RegisterBefore(platform::com::ComponentRegistry&) {}

    /// Starts the host and finds the framework's manager on it.
    void StartHost()
    {
        // A test that starts a second host shuts the first down, as a user's session ends: its
        // extensions and the application hold each other until then.
        if (app)
            app->Shutdown();
        app = host::Application::Create();
        app->Start();
        manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            app->FindExtensionByName("Corelane9.QvProgWorkMgr"));
        ASSERT_TRUE(manager);
    }

    platform::ui::HeadlessDriver& ui() const { return *m_driver; }

    std::shared_ptr<host::Application> app;
    std::shared_ptr<framework::QvProgWorkMgr> manager;

  private:
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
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
