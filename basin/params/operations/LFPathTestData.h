// Test support of the longest-flow-path operations: a small hand-made elevation grid, its map
// layers, the two output classes "LongestFlowPath3D" and "Slp1085Point" with their layer
// definitions, and a running host with the channel surface of the flow-path tests.
#pragma once

#include "basin/params/FlowPathTestData.h"
#include "basin/params/IWshParamOp.h"
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/Register.h"
#include "framework/common/dCollection.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace basin::params::testing_support
{

namespace host = platform::host;
using platform::com::Variant;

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

/// A host application whose unique-identifier manager hands out 501, 502, ...
class CountingIds
{
  public:
    CountingIds()
    {
        platform::outside::RegisterComponents(m_registry, m_categories);
        app = host::Application::Create(m_registry, m_categories);
        app->Start();
        platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(std::make_shared<Counter>());
    }
    ~CountingIds() { app->Shutdown(); }
    std::shared_ptr<host::Application> app;

  private:
    class Counter final : public platform::outside::IUniqueIdGen
    {
      public:
        std::int32_t GetUniqueIds(const std::string&, std::shared_ptr<gdb::Table>&, std::int32_t,
                                  std::vector<double>&, const platform::com::ObjectPtr&) override
        {
            return 0;
        }
        std::int32_t GetUniqueId(const std::string&, std::shared_ptr<gdb::Table>) override
        {
            return ++last;
        }
        std::int32_t last = 500;
    };
    platform::com::ComponentRegistry m_registry;
    host::ComponentCategories m_categories;
};

/// A small metric grid (30 m cells, Z in metres) written cell by cell from a function of row
/// and column (NaN for NoData), with its raster layer.
struct SmallGrid {
    static constexpr float kNoData = -9999.0f;

    SmallGrid(const std::filesystem::path& folder, const std::string& name, int rows, int cols,
              const std::function<double(int, int)>& value, double cell = 30.0)
        : sr(std::make_shared<const geometry::SpatialReference>(
              geometry::SpatialReference::FromWkt(MetricSystem().code))),
          lattice{x0, y0, cell, cols, rows}, grid(lattice, 0.0f, kNoData)
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const double v = value(r, c);
                grid(r, c) = std::isnan(v) ? kNoData : float(v);
            }
        dataset = platform::testkit::WriteGeoTiff(folder / (name + ".tif"), grid, sr->Wkt());
        layer = std::make_shared<host::Layer>(host::LayerKind::Raster, name,
                                              host::DataSource{folder.string(), name, "GeoTIFF"});
    }

    /// A map point at a position given in cells from the north-west corner.
    geometry::Point At(double col, double row) const
    {
        return {x0 + col * lattice.cellSize, y0 - row * lattice.cellSize};
    }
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
    raster::Grid<float> grid;
    std::optional<raster::RasterDataset> dataset;
    std::shared_ptr<host::Layer> layer;
};

/// The two output classes of the 10-85 operations in a GeoPackage, with their layers and layer
/// definitions.
struct FlowPathOutputs {
    FlowPathOutputs(const std::shared_ptr<gdb::Workspace>& workspace,
                    std::shared_ptr<const geometry::SpatialReference> sr)
    {
        std::vector<gdb::Field> pathFields{
            gdb::Field::MakeOid(),
            gdb::Field::MakeShape(geometry::GeometryType::Polyline, true, false, sr),
            gdb::Field::Make("NERINID", gdb::FieldType::Integer),
            gdb::Field::Make("DRAINID", gdb::FieldType::Integer)};
        for (const char* name : {"SLP1085", "SLP", "ELEVUP", "ELEVDS", "ELEV10", "ELEV85"})
            pathFields.push_back(gdb::Field::Make(name, gdb::FieldType::Double));
        paths = workspace->CreateFeatureClass("LongestFlowPath3D", gdb::Fields(pathFields));
        points = workspace->CreateFeatureClass(
            "Slp1085Point",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geometry::GeometryType::Point, true, false, sr),
                         gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                         gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                         gdb::Field::Make("NAME", gdb::FieldType::String, 10),
                         gdb::Field::Make("ELEV", gdb::FieldType::Double)}));
        const std::string gpkg = workspace->PathName();
        pathDefinition =
            LayerDefinition("LongestFlowPath3D", 0,
                            std::make_shared<host::Layer>(
                                host::LayerKind::Feature, "LongestFlowPath3D",
                                host::DataSource{gpkg, "LongestFlowPath3D", "GeoPackage"}),
                            {"DRAINID", "Slp1085", "Slp", "ElevUP", "ElevDS", "Elev10", "Elev85"});
        // Field names differ from the tags in case only: the class's names are found by name.
        for (const char* tag : {"Slp1085", "Slp", "ElevUP", "ElevDS", "Elev10", "Elev85"})
            pathDefinition->Fields()->GetQvFieldByTagName(tag)->SetName(Upper(tag));
        pointDefinition = LayerDefinition(
            "Slp1085Point", 0,
            std::make_shared<host::Layer>(host::LayerKind::Feature, "Slp1085Point",
                                          host::DataSource{gpkg, "Slp1085Point", "GeoPackage"}),
            {"Name", "DrainID", "Elev"});
    }

    std::vector<std::shared_ptr<gdb::Row>> PathsOf(std::int32_t id) const
    {
        return RowsOf(*paths, id);
    }
    std::vector<std::shared_ptr<gdb::Row>> PointsOf(std::int32_t id) const
    {
        return RowsOf(*points, id);
    }

    std::shared_ptr<gdb::FeatureClass> paths, points;
    std::shared_ptr<framework::QvLayer> pathDefinition, pointDefinition;

  private:
    static std::vector<std::shared_ptr<gdb::Row>> RowsOf(gdb::FeatureClass& features,
                                                         std::int32_t id)
    {
        const gdb::QueryFilter filter = gdb::QueryFilter::Where("DRAINID = " + std::to_string(id));
        auto cursor = features.Search(&filter, false);
        std::vector<std::shared_ptr<gdb::Row>> rows;
        while (auto row = cursor->NextRow())
            rows.push_back(row);
        return rows;
    }
};

/// The published 10-85 slope of a 3D line, walked vertex by vertex: the elevation difference
/// between the points 85 % and 10 % of the length from the outlet over 75 % of the length.
inline double PublishedSlope(const geometry::Geometry& line)
{
    const auto points = line.Points();
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i - 1].DistanceTo(points[i]);
    const auto zAt = [&](double fromOutlet) {
        double target = length - fromOutlet, walked = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double segment = points[i - 1].DistanceTo(points[i]);
            if (walked + segment >= target && segment > 0)
                return points[i - 1].z +
                       (points[i].z - points[i - 1].z) * (target - walked) / segment;
            walked += segment;
        }
        return points.back().z;
    };
    return (zAt(0.85 * length) - zAt(0.10 * length)) / (0.75 * length);
}

/// A running host with the framework, the identifier manager (501, 502, ...) and the network
/// analysis extension, and the channel surface with its watersheds and output classes.
class LFPathTest : public ParamsTest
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
        platform::outside::RegisterComponents(registry, host::ComponentCategories::Instance());
        if (WithNetworkAnalysis())
            platform::network::RegisterComponents(registry, host::ComponentCategories::Instance());
        framework::RegisterComponents(registry);
        if (!registry.Find("Corelane9.QvProgWorkMgr"))
            host::AddExtension<framework::QvProgWorkMgr>(registry, "Corelane9", "QvProgWorkMgr");
        app = host::Application::Create();
        app->Start();
        manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            app->FindExtensionByName("Corelane9.QvProgWorkMgr"));
        ASSERT_TRUE(manager);
        platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(std::make_shared<Counter>());

        surface.emplace(Folder());
        watersheds = surface->workspace->CreateFeatureClass(
            "Watersheds", gdb::Fields({gdb::Field::MakeOid(),
                                       gdb::Field::MakeShape(geometry::GeometryType::Polygon, false,
                                                             false, surface->sr),
                                       gdb::Field::Make("NERINID", gdb::FieldType::Integer)}));
        outputs.emplace(surface->workspace, surface->sr);
        data.SetValue(Variant(std::static_pointer_cast<platform::com::Object>(manager)), "PROGMGR");
    }
    void TearDown() override
    {
        outputs.reset();
        surface.reset();
        if (app)
            app->Shutdown();
        app.reset();
        platform::ui::SetActiveDriver(m_previous);
        platform::com::ComponentRegistry::Instance().Clear();
        host::ComponentCategories::Instance().Clear();
        ParamsTest::TearDown();
    }

    /// Whether the host runs the network-analysis extension.
    virtual bool WithNetworkAnalysis() const { return true; }

    std::shared_ptr<gdb::Row> AddWatershed(const geometry::Geometry& shape, std::int32_t id)
    {
        auto feature = watersheds->CreateFeature();
        feature->SetShape(shape);
        feature->SetValue("NERINID", Variant(id));
        feature->Store();
        return watersheds->GetFeature(feature->OID());
    }

    std::shared_ptr<host::Layer> Raster(const std::string& name, const std::string& dataset)
    {
        return std::make_shared<host::Layer>(
            host::LayerKind::Raster, name, host::DataSource{Folder().string(), dataset, "GeoTIFF"});
    }

    /// The parameter with the flow directions, the DEM and the two output layers.
    std::shared_ptr<framework::QvField> Parameter(const std::string& params,
                                                  const std::string& dem = "chdem")
    {
        auto field = framework::QvFields::Create("SLP1085", framework::E_Check, 3);
        field->SetAdditionalParams(params);
        auto nested = std::make_shared<framework::QvLayers>();
        nested->Add(LayerDefinition("FlowDirGrid", 1, Raster("Flow directions", "chdir")),
                    "FlowDirGrid");
        nested->Add(LayerDefinition("RawDEM", 1, Raster("DEM", dem)), "RawDEM");
        nested->Add(outputs->pathDefinition, "LongestFlowPath3D");
        nested->Add(outputs->pointDefinition, "Slp1085Point");
        field->SetQvLayers(nested);
        return field;
    }

    std::int16_t Evaluate(IWshParamOp& op, framework::QvField& field,
                          const std::shared_ptr<gdb::Row>& watershed)
    {
        data.SetValue(AsVariant(watershed), "LOCALFEATURE");
        data.SetValue(AsVariant(watershed), "MFEATURE");
        geometry::Geometry polygon = watershed->Shape();
        return op.Evaluate(field, nullptr, nullptr, polygon, data);
    }

    std::optional<geometry::Geometry> StoredPath() const
    {
        return GeometryOf(data.GetValue("LONGESTFLOWPATH"));
    }

    std::shared_ptr<host::Application> app;
    std::shared_ptr<framework::QvProgWorkMgr> manager;
    std::optional<ChannelSurface> surface;
    std::shared_ptr<gdb::FeatureClass> watersheds;
    std::optional<FlowPathOutputs> outputs;
    framework::common::dCollection data;

  private:
    class Counter final : public platform::outside::IUniqueIdGen
    {
      public:
        std::int32_t GetUniqueIds(const std::string&, std::shared_ptr<gdb::Table>&, std::int32_t,
                                  std::vector<double>&, const platform::com::ObjectPtr&) override
        {
            return 0;
        }
        std::int32_t GetUniqueId(const std::string&, std::shared_ptr<gdb::Table>) override
        {
            return ++last;
        }
        std::int32_t last = 500;
    };
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

} // namespace basin::params::testing_support
