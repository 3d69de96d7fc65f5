// Test support of the time-series tests: a private folder with the headless UI answering every
// message box, a GeoPackage with From and To areas, the pieces of their GEOS intersection and a
// series table, and plain reference computations.
#pragma once

#include "framework/ILayerRequestDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/Register.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/Register.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace timeseries::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using platform::com::Variant;

/// A private folder, the platform's temporary folder in it, the headless driver recording and
/// answering message boxes with OK.
class ChronelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Chronel9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        sys.temporaryRoot = Folder() / "osTemp";
        sys.configHome = Folder() / "config";
        sys.stateHome = Folder() / "state";
        sys.headless = true;
        std::filesystem::create_directories(Folder() / "osTemp");
        driver->SetAcceptDefaults(true);
        m_previous = platform::ui::SetActiveDriver(driver);
    }
    void TearDown() override
    {
        platform::ui::SetActiveDriver(m_previous);
        platform::sys::SysContext::Instance().Reset();
        Chronel9Context::Instance().Reset();
    }
    std::filesystem::path Folder() const { return m_folder.Path(); }
    /// The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::shared_ptr<platform::ui::HeadlessDriver> driver =
        std::make_shared<platform::ui::HeadlessDriver>();

  private:
    platform::testkit::TempFolder m_folder{"chronel"};
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

/// The stores the tests that take one run on: a GeoPackage, and PostGIS when the tests have a
/// server; and the name each instance shows.
inline auto StoreKinds()
{
    return ::testing::Values(gdb::WorkspaceKind::PersonalGeodatabase,
                             gdb::WorkspaceKind::MultiUserDatabase);
}
inline std::string StoreKindName(const ::testing::TestParamInfo<gdb::WorkspaceKind>& info)
{
    return info.param == gdb::WorkspaceKind::PersonalGeodatabase ? "GeoPackage" : "PostGIS";
}

/// The user's side of "Select Layers" in these tests: each input is the map layer or stand-alone
/// table of the map named like its tag; each output table is opened or made in the workspace
/// under the name given for its tag (the tag when none). Cancels when asked to.
class NamedLayers final : public framework::ILayerRequestDialog
{
  public:
    NamedLayers(platform::host::Map& map, std::string outputs)
        : m_map(map), m_outputs(std::move(outputs))
    {
    }
    bool cancel = false;
    std::map<std::string, std::string> outputNames;

    bool ShowLayerForm(framework::QvProgWorkMgr& manager, framework::QvLayers& resolved,
                       framework::common::dCollection&, const platform::com::ObjectPtr&,
                       std::string& errorText) override
    {
        errorText.clear();
        if (cancel)
            return false;
        for (const auto& layer : resolved) {
            if (!layer)
                continue;
            if (layer->ForInput()) {
                for (const auto& candidate : m_map.AllLayers())
                    if (candidate->Name() == layer->TagName())
                        layer->SetpLayer(candidate);
                for (const auto& table : m_map.Tables())
                    if (table->Name() == layer->TagName())
                        layer->SetpTable(table);
                // As the framework's dialog does on OK: the fields the request adds.
                std::string message;
                if (layer->Fields() && (layer->pLayer() || layer->pTable()))
                    manager.pUtils()->AllFieldsOk(nullptr, *layer, *layer->Fields(), nullptr,
                                                  message);
                continue;
            }
            if (const auto name = outputNames.find(layer->TagName()); name != outputNames.end())
                layer->SetName(name->second);
            layer->SetTargetLocation(m_outputs);
            std::shared_ptr<gdb::Workspace> workspace = gdb::Workspace::Open(m_outputs);
            if (manager.pUtils()->CreateFeatureLayerFromQvLayer(layer.get(), workspace) != 0) {
                errorText = "The output " + layer->TagName() + " could not be prepared.";
                return false;
            }
        }
        return true;
    }
    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<gdb::Workspace>&,
                                     const std::shared_ptr<gdb::Workspace>&, std::string&) override
    {
        return 0;
    }

  private:
    platform::host::Map& m_map;
    std::string m_outputs;
};

/// A started host with the framework and this library registered, as a user starts it: the
/// framework extension found by its class id; the focus map shows 0..100 x 0..100 on an
/// 800 x 600 view.
class ChronelHostTest : public ChronelTest
{
  protected:
    void SetUp() override
    {
        ChronelTest::SetUp();
        if (const std::string configuration = LibraryConfiguration(); !configuration.empty()) {
            // The library binds when the host builds its toolbar at start.
            const auto library = Folder() / "lib";
            std::filesystem::create_directories(library);
            std::ofstream(library / "QuellithTools.xml") << configuration;
            Chronel9Context::Instance().LibraryFolder = library.string() + "/";
        }
        platform::host::ComponentCategories::Instance().Clear();
        framework::RegisterComponents(m_registry);
        RegisterComponents(m_registry);
        app = platform::host::Application::Create(m_registry,
                                                  platform::host::ComponentCategories::Instance());
        app->Start();
        manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(app->FindExtensionByCLSID(
            platform::com::ClassId::FromProgId("Corelane9.QvProgWorkMgr")));
        ASSERT_TRUE(manager);
        std::filesystem::create_directories(Folder() / "work");
        app->SaveDocument(Folder() / "work" / "Series.qmd");
        map = app->Document()->FocusMap();
        ASSERT_TRUE(map);
        map->Display().SetDeviceFrame(800, 600);
        map->SetExtent({0, 0, 100, 75});
    }
    void TearDown() override
    {
        manager.reset();
        map.reset();
        if (app)
            app->Shutdown();
        app.reset();
        platform::host::ComponentCategories::Instance().Clear();
        ChronelTest::TearDown();
    }

    /// The library's "QuellithTools.xml" in a folder of the test's own ("": the shipped one).
    virtual std::string LibraryConfiguration() const { return {}; }

    std::shared_ptr<platform::host::Application> app;
    std::shared_ptr<framework::QvProgWorkMgr> manager;
    std::shared_ptr<platform::host::Map> map;

  private:
    platform::com::ComponentRegistry m_registry;
};

inline std::shared_ptr<const geometry::SpatialReference> Utm()
{
    return std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromWkt("EPSG:32611"));
}

inline geometry::Geometry Rectangle(double x0, double y0, double x1, double y1)
{
    auto polygon = geometry::Geometry::MakePolygon(
        std::vector<geometry::Path>{{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
    polygon.SetSpatialReference(Utm());
    return polygon;
}

inline std::shared_ptr<gdb::FeatureClass>
AreaClass(gdb::Workspace& workspace, const std::string& name, const std::string& keyField,
          const std::vector<std::pair<geometry::Geometry, std::int32_t>>& areas,
          std::vector<gdb::Field> more = {})
{
    std::vector<gdb::Field> fields{
        gdb::Field::MakeOid(),
        gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, Utm()),
        gdb::Field::Make(keyField, gdb::FieldType::Integer)};
    for (auto& field : more)
        fields.push_back(std::move(field));
    auto fc = workspace.CreateFeatureClass(name, gdb::Fields(std::move(fields)));
    for (const auto& [shape, key] : areas) {
        auto feature = fc->CreateFeature();
        feature->SetShape(shape);
        feature->SetValue(keyField, Variant(key));
        feature->Store();
    }
    return fc;
}

/// One series row: feature, type, step, value (Null when absent).
struct SeriesRow {
    std::int32_t feature;
    std::int32_t type;
    std::string step;
    std::optional<double> value;
};

inline std::shared_ptr<gdb::Table> SeriesTable(gdb::Workspace& workspace, const std::string& name,
                                               const std::vector<SeriesRow>& rows)
{
    auto table = workspace.CreateTable(
        name,
        gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("FEATUREID", gdb::FieldType::Integer),
                     gdb::Field::Make("TSTYPEID", gdb::FieldType::Integer),
                     gdb::Field::Make("TSDATETIME", gdb::FieldType::String),
                     gdb::Field::Make("TSVALUE", gdb::FieldType::Double)}));
    for (const auto& row : rows) {
        auto stored = table->CreateRow();
        stored->SetValue("FEATUREID", Variant(row.feature));
        stored->SetValue("TSTYPEID", Variant(row.type));
        stored->SetValue("TSDATETIME", Variant(row.step));
        stored->SetValue("TSVALUE", row.value ? Variant(*row.value) : Variant::Null());
        stored->Store();
    }
    return table;
}

/// The series type table "TSTYPEINFO" with those identifiers and names.
inline void TypeTable(gdb::Workspace& workspace,
                      const std::vector<std::pair<int, std::string>>& types)
{
    auto table = workspace.CreateTable(
        "TSTYPEINFO",
        gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("TSTYPEID", gdb::FieldType::Integer),
                     gdb::Field::Make("VARIABLE", gdb::FieldType::String)}));
    for (const auto& [id, name] : types) {
        auto row = table->CreateRow();
        row->SetValue("TSTYPEID", Variant(id));
        row->SetValue("VARIABLE", Variant(name));
        row->Store();
    }
}

/// The rows of a query as texts ("NULL" for Null, numbers as the database gives them).
inline std::vector<std::vector<Variant>> QueryRows(platform::db::Connection& connection,
                                                   const std::string& sql)
{
    std::vector<std::vector<Variant>> rows;
    auto records = connection.Query(sql);
    for (; !records->IsEOF(); records->MoveNext()) {
        std::vector<Variant> row;
        for (int i = 0; i < records->FieldCount(); ++i)
            row.push_back(records->Value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

/// What the identifier transfer must give a piece: its areas' keys and its GEOS area shares.
struct ExpectedPiece {
    std::int32_t keyFrom, keyTo;
    double pctFrom, pctTo;
};

/// The transfers' data in one GeoPackage: From areas (NERINID 1, 2), To areas (NERINID 10, 20 and
/// 30 overlapping nothing), the pieces of their GEOS intersection and a stray piece holding the
/// keys of an earlier run, and the series of types 3 and 5 (a Null value, a step missing).
struct TransferStore {
    explicit TransferStore(const std::filesystem::path& folder)
        : TransferStore((folder / "basin.gpkg").string(), 0)
    {
    }
    /// In a workspace of that path (a GeoPackage or a connection file).
    TransferStore(std::string workspacePath, int)
    {
        path = std::move(workspacePath);
        workspace = gdb::Workspace::Create(path);
        const std::vector<std::pair<geometry::Geometry, std::int32_t>> froms = {
            {Rectangle(0, 0, 100, 100), 1}, {Rectangle(100, 0, 200, 100), 2}};
        const std::vector<std::pair<geometry::Geometry, std::int32_t>> tos = {
            {Rectangle(0, 0, 150, 50), 10},
            {Rectangle(50, 50, 200, 100), 20},
            {Rectangle(300, 0, 400, 100), 30}};
        AreaClass(*workspace, "FromAreas", "NERINID", froms);
        AreaClass(*workspace, "ToAreas", "NERINID", tos);
        auto pieces = AreaClass(*workspace, "Pieces", "PIECE", {},
                                {gdb::Field::Make("KEYFROM", gdb::FieldType::Integer),
                                 gdb::Field::Make("KEYTO", gdb::FieldType::Integer),
                                 gdb::Field::Make("PCTFROM", gdb::FieldType::Double),
                                 gdb::Field::Make("PCTTO", gdb::FieldType::Double)});
        for (const auto& [fromShape, fromKey] : froms)
            for (const auto& [toShape, toKey] : tos) {
                auto piece = fromShape.Intersection(toShape, geometry::Dimension::Areas);
                if (piece.IsEmpty() || piece.Area() <= 0)
                    continue;
                auto feature = pieces->CreateFeature();
                feature->SetShape(piece);
                feature->Store();
                expected.push_back(ExpectedPiece{fromKey, toKey, piece.Area() / fromShape.Area(),
                                                 piece.Area() / toShape.Area()});
            }
        // A piece outside every area, holding the keys of an earlier run.
        auto stray = pieces->CreateFeature();
        stray->SetShape(Rectangle(500, 0, 510, 10));
        stray->SetValue("KEYFROM", Variant(99));
        stray->SetValue("KEYTO", Variant(99));
        stray->Store();
        SeriesTable(*workspace, "TIMESERIES",
                    {{1, 3, "2020-01-01", 10.0},
                     {1, 3, "2020-01-02", std::nullopt},
                     {1, 3, "2020-01-03", 30.0},
                     {2, 3, "2020-01-01", 20.0},
                     {2, 3, "2020-01-02", 40.0},
                     {1, 5, "2020-01-01", 1000.0}});
        TypeTable(*workspace, {{3, "Rain"}, {5, "Flow"}});
    }

    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    std::vector<ExpectedPiece> expected;
};

/// The display's data in one GeoPackage: the layer "Catchment" (NERINID 1 to 4 and a feature
/// without a key), the series of types 3 and 5 (steps out of order, a Null value, a duplicate
/// step, a feature the layer lacks) and the type names.
struct DisplayStore {
    explicit DisplayStore(const std::filesystem::path& folder)
        : DisplayStore((folder / "display.gpkg").string(), 0)
    {
    }
    /// In a workspace of that path (a GeoPackage or a connection file).
    DisplayStore(std::string workspacePath, int)
    {
        path = std::move(workspacePath);
        workspace = gdb::Workspace::Create(path);
        AreaClass(*workspace, "Catchment", "NERINID",
                  {{Rectangle(0, 0, 10, 10), 1},
                   {Rectangle(10, 0, 20, 10), 2},
                   {Rectangle(20, 0, 30, 10), 3},
                   {Rectangle(30, 0, 40, 10), 4}});
        // A feature without a key gets no pivot row.
        auto fc = workspace->OpenFeatureClass("Catchment");
        auto keyless = fc->CreateFeature();
        keyless->SetShape(Rectangle(40, 0, 50, 10));
        keyless->Store();
        SeriesTable(*workspace, "TIMESERIES",
                    {{1, 3, "2020-03-01", 30.0},
                     {1, 3, "2020-01-01", 10.0},
                     {1, 3, "2020-02-01", 20.0},
                     {1, 3, "2020-02-01", 25.0}, // a duplicate step: the first row counts
                     {2, 3, "2020-01-01", std::nullopt},
                     {2, 3, "2020-03-01", 12.5},
                     {4, 3, "2020-02-01", 14.0},
                     {9, 3, "2020-02-01", 99.0}, // a feature the layer lacks
                     {1, 5, "2019-12-31", 7.0}});
        TypeTable(*workspace, {{3, "Rain"}, {5, "Flow"}, {3, "Precipitation"}});
        layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, "Catchment",
            platform::host::DataSource{path, "Catchment",
                                       gdb::FormatName(gdb::WorkspaceKindOfPath(path))});
    }

    std::int16_t Init(TSProcessor& engine,
                      const std::shared_ptr<framework::QvProgWorkMgr>& manager = nullptr,
                      const std::string& valueField = "TSVALUE")
    {
        framework::common::dCollection params;
        auto definition = framework::QvLayers::Create("TSDISPLAY", true);
        definition->SetpLayer(layer);
        auto link = std::make_shared<TSLinkField>();
        link->FromField = "NERINID";
        link->ToField = "FEATUREID";
        link->ToTable = "TIMESERIES";
        params.Add(Variant(path), "STRADOCON");
        params.Add(Variant(definition), "QvLayer");
        params.Add(Variant(link), "LinkField");
        params.Add(Variant("TSTYPEINFO"), "TSTypeTABLE");
        params.Add(Variant("TSTYPEID"), "TSTypeIDField");
        params.Add(Variant("VARIABLE"), "TSTypeNameField");
        params.Add(Variant("TSDATETIME"), "TSDateTimeField");
        params.Add(Variant(valueField), "TSValueField");
        return engine.Init(manager, params, true);
    }

    std::string path;
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<platform::host::Layer> layer;
};

/// A started host whose focus map holds the display store's areas as the layer "TSDISPLAY" and
/// its series table as the stand-alone table "TSTABLE", the configuration's display store
/// being that GeoPackage: Display Time Series finds both.
class DisplayHostTest : public ChronelHostTest
{
  protected:
    void SetUp() override
    {
        ChronelHostTest::SetUp();
        data.emplace(Folder());
        layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, "TSDISPLAY",
            platform::host::DataSource{data->path, "Catchment", "GeoPackage"});
        map->AddLayer(layer);
        map->AddTable(std::make_shared<platform::host::StandaloneTable>(
            "TSTABLE", platform::host::DataSource{data->path, "TIMESERIES", "GeoPackage"}));
        if (AnswersTheLayerRequest())
            manager->SetLayerDialog(std::make_shared<NamedLayers>(*map, data->path));
    }
    /// Whether the layers are chosen by their names; the framework's own dialog with its
    /// defaults otherwise, as a user answers it.
    virtual bool AnswersTheLayerRequest() const { return true; }
    std::string LibraryConfiguration() const override
    {
        return "<?xml version=\"1.0\"?>\n<QuellithTools><ProgParams>"
               "<HelpFileName>QuellithHelp.html</HelpFileName><QvFunctions>"
               "<QvFunction TagName=\"TimeSeriesDisplay\" Name=\"TimeSeriesDisplay\">"
               "<STRADOCON>" +
               (Folder() / "display.gpkg").string() +
               "</STRADOCON>"
               "</QvFunction></QvFunctions></ProgParams></QuellithTools>\n";
    }

    std::optional<DisplayStore> data;
    std::shared_ptr<platform::host::Layer> layer;
};

} // namespace timeseries::testing_support
