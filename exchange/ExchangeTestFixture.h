// Test support of the Shuttleway9 tests: a host started with the framework, the editor, the
// identifier manager with its generator and the exchange library; source data made in a
// GeoPackage; exchange functions written into the configuration; and a dump of a workspace that
// two states of it are compared by.
#pragma once

#include "exchange/Register.h"
#include "exchange/Shuttleway9Context.h"
#include "exchange/modConst.h"
#include "framework/Corelane9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/Register.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/HelpService.h"
#include "platform/host/HostRegistration.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"
#include "platform/xml/XmlDocument.h"
#include "uniqueid/Register.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace exchange::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using platform::com::Variant;

/// One source row of the test data: identifier, references, name and shape.
struct SourceFeature {
    std::int32_t nerinId;
    std::int32_t drainId;
    std::string name;
    std::string wkt;
};

class ExchangeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Shuttleway9Context::Instance().Reset();
        framework::Corelane9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        sys.temporaryRoot = m_folder.Path() / "osTemp";
        sys.configHome = m_folder.Path() / "config";
        sys.stateHome = m_folder.Path() / "state";
        sys.headless = true;
        std::filesystem::create_directories(m_folder.Path() / "osTemp");
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_driver->SetAcceptDefaults(true);
        m_previous = platform::ui::SetActiveDriver(m_driver);
        auto& registry = platform::com::ComponentRegistry::Instance();
        registry.Clear();
        auto& categories = platform::host::ComponentCategories::Instance();
        categories.Clear();
        platform::host::RegisterEditor(registry, categories);
        platform::outside::RegisterComponents(registry, categories);
        uniqueid::RegisterComponents(registry);
        if (WithFramework()) {
            framework::RegisterComponents(registry);
            if (!registry.Find("Corelane9.QvProgWorkMgr"))
                platform::host::AddExtension<framework::QvProgWorkMgr>(registry, "Corelane9",
                                                                       "QvProgWorkMgr");
        }
        RegisterShuttleway9(registry);
        m_app = platform::host::Application::Create();
        // As the host sets them: help comes from the deliverables' own folder.
        m_app->Help().SetHelpFolders({modConst::LibraryFolder()});
        m_app->Start();
    }
    void TearDown() override
    {
        m_app->Shutdown();
        m_app.reset();
        platform::ui::SetActiveDriver(m_previous);
        platform::com::ComponentRegistry::Instance().Clear();
        platform::host::ComponentCategories::Instance().Clear();
        Shuttleway9Context::Instance().Reset();
        framework::Corelane9Context::Instance().Reset();
        platform::sys::SysContext::Instance().Reset();
    }

    virtual bool WithFramework() const { return true; }

    platform::host::Application& app() { return *m_app; }
    platform::ui::HeadlessDriver& ui() { return *m_driver; }
    std::filesystem::path Folder() const { return m_folder.Path(); }
    std::shared_ptr<framework::QvProgWorkMgr> Manager() const
    {
        return std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            m_app->FindExtensionByName("Corelane9.QvProgWorkMgr"));
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_driver->MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    /// Binds the library as a first click does.
    void Bind()
    {
        auto& context = Shuttleway9Context::Instance();
        if (!context.m_bLoaded)
            context.m_bLoaded = modConst::initApp(m_app, modConst::kConfigFileName);
        ASSERT_TRUE(context.m_bLoaded);
    }

    /// Replaces (or adds) a function of the library's configuration by the element's text.
    void SetFunction(const std::string& name, const std::string& xmlText)
    {
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml(xmlText)) << xmlText;
        ASSERT_TRUE(Manager()->SetFunctionNode(Shuttleway9Context::Instance().m_sConfigName, name,
                                               document->DocumentElement(), ""));
    }

    /// A path of each kind ("" for PostGIS without a test server).
    std::string PathOf(gdb::WorkspaceKind kind, const std::string& name)
    {
        return m_workspaces.Path(kind, name);
    }

    /// The source classes: catchments (polygons), drainage lines and points, each with NERINID,
    /// DRAINID, NEXTDOWNID, JUNCTIONID and a name, and a plain table of gages.
    void MakeSource(const std::string& path, const std::vector<SourceFeature>& catchments)
    {
        auto workspace = gdb::Workspace::Create(path);
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromEpsg(26915));
        const auto make = [&](const std::string& name, geometry::GeometryType type) {
            gdb::Fields fields;
            fields.Add(gdb::Field::MakeOid());
            fields.Add(gdb::Field::MakeShape(type, false, false, sr));
            fields.Add(gdb::Field::Make("NERINID", gdb::FieldType::Integer));
            fields.Add(gdb::Field::Make("DRAINID", gdb::FieldType::Integer));
            fields.Add(gdb::Field::Make("NEXTDOWNID", gdb::FieldType::Integer));
            fields.Add(gdb::Field::Make("JUNCTIONID", gdb::FieldType::Integer));
            fields.Add(gdb::Field::Make("NAME", gdb::FieldType::String, 40));
            fields.Add(gdb::Field::Make("AREA", gdb::FieldType::Double));
            return workspace->CreateFeatureClass(name, fields);
        };
        auto polygons = make("Catchment", geometry::GeometryType::Polygon);
        for (const auto& feature : catchments) {
            auto row = polygons->CreateFeature();
            row->SetValue("NERINID", Variant(feature.nerinId));
            row->SetValue("DRAINID", Variant(feature.drainId));
            row->SetValue("NAME", Variant(feature.name));
            row->SetValue("AREA", Variant(feature.nerinId * 1.25));
            row->SetShape(geometry::Geometry::FromWkt(feature.wkt));
            row->Store();
        }
        auto lines = make("DrainageLine", geometry::GeometryType::Polyline);
        auto points = make("DrainagePoint", geometry::GeometryType::Point);
        for (std::size_t i = 0; i < catchments.size(); ++i) {
            const auto& feature = catchments[i];
            auto line = lines->CreateFeature();
            line->SetValue("NERINID", Variant(100 + feature.nerinId));
            line->SetValue("DRAINID", Variant(feature.nerinId));
            // The next line down is the one of the following catchment; the last has none.
            if (i + 1 < catchments.size())
                line->SetValue("NEXTDOWNID", Variant(100 + catchments[i + 1].nerinId));
            line->SetValue("NAME", Variant("line " + feature.name));
            const double x = 10.0 * static_cast<double>(i);
            line->SetShape(geometry::Geometry::FromWkt("LINESTRING (" + std::to_string(x) + " 0, " +
                                                       std::to_string(x + 5) + " 3)"));
            line->Store();
            auto point = points->CreateFeature();
            point->SetValue("NERINID", Variant(200 + feature.nerinId));
            point->SetValue("DRAINID", Variant(feature.nerinId));
            point->SetValue("JUNCTIONID", Variant(100 + feature.nerinId));
            point->SetShape(geometry::Geometry::FromWkt("POINT (" + std::to_string(x + 5) + " 3)"));
            point->Store();
        }
        gdb::Fields tableFields;
        tableFields.Add(gdb::Field::MakeOid());
        tableFields.Add(gdb::Field::Make("GAGE", gdb::FieldType::String, 20));
        tableFields.Add(gdb::Field::Make("FLOW", gdb::FieldType::Double));
        auto gages = workspace->CreateTable("Gages", tableFields);
        for (int i = 1; i <= 3; ++i) {
            auto row = gages->CreateRow();
            row->SetValue("GAGE", Variant("G" + std::to_string(i)));
            row->SetValue("FLOW", Variant(i * 0.5));
            row->Store();
        }
    }

    /// Every dataset of the workspace with its fields and rows as text, in a stable order: the
    /// state two moments of a workspace are compared by.
    static std::string Dump(const std::string& path)
    {
        auto workspace = gdb::Workspace::Open(path);
        std::string text;
        auto datasets = workspace->Datasets(gdb::DatasetType::Any, "*");
        std::vector<std::string> names;
        for (const auto& dataset : datasets)
            names.push_back(std::to_string(static_cast<int>(dataset.type)) + ":" + dataset.name);
        std::sort(names.begin(), names.end());
        for (const auto& entry : names) {
            text += entry + "\n";
            const std::string name = entry.substr(entry.find(':') + 1);
            if (entry.rfind("4:", 0) == 0)
                continue;
            auto table = workspace->OpenTable(name);
            std::string header;
            for (const auto& field : table->GetFields())
                header += field.name + ",";
            text += "  " + header + "\n";
            std::vector<std::string> rows;
            auto cursor = table->Search();
            while (auto row = cursor->NextRow()) {
                std::string line;
                for (int i = 0; i < row->GetFields().Count(); ++i) {
                    if (row->GetFields()[i].type == gdb::FieldType::Geometry)
                        line += row->Shape().ToWkt() + "|";
                    else
                        line += row->ValueText(i) + "|";
                }
                rows.push_back(line);
            }
            std::sort(rows.begin(), rows.end());
            for (const auto& row : rows)
                text += "  " + row + "\n";
        }
        return text;
    }

    /// The rows of a class by a field's value (as text), each row's values by field name.
    using RowValues = std::map<std::string, std::string>;
    static std::map<std::string, RowValues>
    RowsBy(const std::string& path, const std::string& dataset, const std::string& keyField)
    {
        auto workspace = gdb::Workspace::Open(path);
        auto table = workspace->OpenTable(dataset);
        std::map<std::string, RowValues> rows;
        auto cursor = table->Search();
        while (auto row = cursor->NextRow()) {
            RowValues values;
            for (int i = 0; i < row->GetFields().Count(); ++i) {
                const auto& field = row->GetFields()[i];
                values[modConst::UCase(field.name)] = field.type == gdb::FieldType::Geometry
                                                          ? row->Shape().ToWkt()
                                                          : row->ValueText(i);
            }
            rows[values[modConst::UCase(keyField)]] = values;
        }
        return rows;
    }

    static std::vector<SourceFeature> ThreeCatchments()
    {
        return {{11, 101, "North", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))"},
                {12, 102, "O'Brien", "POLYGON ((10 0, 20 0, 20 10, 10 10, 10 0))"},
                {13, 103, "South", "POLYGON ((20 0, 30 0, 30 10, 20 10, 20 0))"}};
    }

  private:
    platform::testkit::TempFolder m_folder{"exchange"};
    gdb::testing_support::TestWorkspaces m_workspaces{};
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
    std::shared_ptr<platform::host::Application> m_app;
};

} // namespace exchange::testing_support
