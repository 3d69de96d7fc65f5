// Test support of the framework manager's tests only: a host with the framework registered and
// started, a saved map document in a private folder, the headless UI, and tool configuration
// files written as the tool libraries ship them.
#pragma once

#include "framework/Corelane9Context.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayers.h"
#include "framework/Register.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/TestCommand.h"
#include "platform/raster/Grid.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace framework::testing_support
{

namespace fs = std::filesystem;

/// A tool configuration like the one a tool library ships as "QuellithTools.xml".
inline std::string ToolConfiguration(const std::string& root = "QuellithTools",
                                     const std::string& debug = "0",
                                     const std::string& helpTopic = "Flow Direction")
{
    return "<?xml version=\"1.0\"?>\n<" + root +
           ">\n"
           "  <ProgParams>\n"
           "    <VectorLocation>DefaultLocation</VectorLocation>\n"
           "    <RasterLocation></RasterLocation>\n"
           "    <TimeSeriesLocation></TimeSeriesLocation>\n"
           "    <SchemaDatabaseLocation></SchemaDatabaseLocation>\n"
           "    <HelpFileName>QuellithTools.pdf</HelpFileName>\n"
           "    <Debug>" +
           debug +
           "</Debug>\n"
           "    <Reload>1</Reload>\n"
           "    <Merge>2</Merge>\n"
           "    <QvFunctions>\n"
           "      <QvFunction TagName=\"clsFlowDirection\" Name=\"clsFlowDirection\">\n"
           "        <HelpTopic>" +
           helpTopic +
           "</HelpTopic>\n"
           "      </QvFunction>\n"
           "      <QvFunction TagName=\"O'Brien\" Name=\"O'Brien\"><HelpTopic>quote</HelpTopic>"
           "</QvFunction>\n"
           "    </QvFunctions>\n"
           "  </ProgParams>\n"
           "  <TemplateView TagName=\"TemplateView\">\n"
           "    <QvLayers TagName=\"QvLayers\">\n"
           "      <QvLayer Name=\"dem\" TagName=\"NerinDEM\" Alias=\"DEM\" Desc=\"Raw DEM\" "
           "LayerType=\"1\" ShapeType=\"7\" FeatureType=\"0\" CanCreate=\"0\"/>\n"
           "      <QvLayer Name=\"ExtWallPoly\" TagName=\"ExtWallPoly\" Alias=\"Walls\" "
           "Desc=\"Wall polygons\" LayerType=\"0\" ShapeType=\"4\" FeatureType=\"1\" "
           "CanCreate=\"0\"/>\n"
           "      <QvLayer Name=\"fdr\" TagName=\"FlowDirGrid\" Alias=\"Flow Direction Grid\" "
           "Desc=\"Flow direction grid\" LayerType=\"1\" ShapeType=\"7\" FeatureType=\"0\" "
           "CanCreate=\"1\"/>\n"
           "    </QvLayers>\n"
           "  </TemplateView>\n"
           "  <LayerKeys>\n"
           "    <LayerKey Name=\"CATCH\" Value=\"1000\"/>\n"
           "    <LayerKey Name=\"DRAIN\" Value=\"2000\"/>\n"
           "    <LayerKey Name=\"BAD\" Value=\"many\"/>\n"
           "    <LayerKey Name=\"\" Value=\"5\"/>\n"
           "  </LayerKeys>\n"
           "</" +
           root + ">\n";
}

/// A command whose click is a test's (ManagerHostTest::RunAsCommand).
class ScriptedCommand final : public platform::host::test::TestCommand
{
  public:
    ScriptedCommand() : TestCommand("Scripted", "Scripted") {}
    void OnClick() override { click(); }
    static inline std::function<void()> click;
};

/// The host as a user starts it: the framework's classes registered, the application started
/// (which creates the extension), the document saved as Basin.qmd in a private folder.
class ManagerHostTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Corelane9Context::Instance().Reset();
        auto& sys = platform::sys::SysContext::Instance();
        sys.Reset();
        sys.temporaryRoot = Folder() / "osTemp";
        sys.stateHome = Folder() / "state";
        sys.configHome = Folder() / "config";
        sys.headless = true;
        fs::create_directories(Folder() / "osTemp");
        fs::create_directories(Folder() / "work");
        m_previous = platform::ui::SetActiveDriver(m_driver);
        platform::host::ComponentCategories::Instance().Clear();
        RegisterComponents(m_registry);
        // The host's editor, as the real host starts it: the user may have edits pending.
        platform::host::RegisterEditor(m_registry, platform::host::ComponentCategories::Instance());
        StartHost();
        app->SaveDocument(DocumentPath());
    }
    void TearDown() override
    {
        if (app)
            app->Shutdown();
        app.reset();
        manager.reset();
        platform::host::ComponentCategories::Instance().Clear();
        platform::ui::SetActiveDriver(m_previous);
        platform::sys::SysContext::Instance().Reset();
        Corelane9Context::Instance().Reset();
    }

    /// A new host run (the previous one shut down first), with the extension found by its
    /// class id as the tool libraries find it.
    void StartHost()
    {
        if (app)
            app->Shutdown();
        app = platform::host::Application::Create(m_registry,
                                                  platform::host::ComponentCategories::Instance());
        app->Start();
        manager = std::dynamic_pointer_cast<QvProgWorkMgr>(app->FindExtensionByCLSID(
            platform::com::ClassId::FromProgId("Corelane9.QvProgWorkMgr")));
        ASSERT_TRUE(manager);
        // These tests drive the manager on its own: each plugs in the dialogs it needs.
        manager->SetLayerDialog(nullptr);
    }

    /// Runs work as the click of a command, in a run of the host as a tool's click is.
    void RunAsCommand(std::function<void()> work)
    {
        if (!m_registry.Find("QvManagerTest.Scripted"))
            m_registry.Add<ScriptedCommand>("QvManagerTest", "Scripted");
        ScriptedCommand::click = std::move(work);
        app->ExecuteCommand("QvManagerTest.Scripted");
    }

    fs::path Folder() const { return m_folder.Path(); }
    fs::path DocumentPath() const { return Folder() / "work" / "Basin.qmd"; }
    std::string WorkFolder() const { return (Folder() / "work").string() + "/"; }

    /// Writes a tool configuration file into a library folder of its own and returns its path.
    std::string WriteConfiguration(const std::string& library, const std::string& text)
    {
        const fs::path folder = Folder() / library;
        fs::create_directories(folder);
        const fs::path file = folder / "QuellithTools.xml";
        std::ofstream(file) << text;
        return file.string();
    }

    /// The master configuration's XML text.
    std::string MasterXml() const { return manager->MasterDocument()->Xml(); }

    /// The element at a path of names from the master's root, walked by names.
    platform::xml::XmlNode Element(const std::vector<std::string>& names) const
    {
        platform::xml::XmlNode node = manager->MasterDocument()->DocumentElement();
        for (const std::string& name : names) {
            platform::xml::XmlNode next;
            for (const auto& child : node.ChildNodes())
                if (child.NodeType() == platform::xml::XmlNodeType::Element &&
                    child.NodeName() == name) {
                    next = child;
                    break;
                }
            node = next;
            if (!node)
                return {};
        }
        return node;
    }

    std::vector<std::string> ChildNames(const platform::xml::XmlNode& node) const
    {
        std::vector<std::string> names;
        if (node)
            for (const auto& child : node.ChildNodes())
                if (child.NodeType() == platform::xml::XmlNodeType::Element)
                    names.push_back(child.NodeName());
        return names;
    }

    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    platform::ui::HeadlessDriver& ui() const { return *m_driver; }

    std::shared_ptr<platform::host::Application> app;
    std::shared_ptr<QvProgWorkMgr> manager;

  private:
    platform::testkit::TempFolder m_folder{"qvmanager"};
    platform::com::ComponentRegistry m_registry;
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver =
        std::make_shared<platform::ui::HeadlessDriver>();
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

// The Flow Direction tool's request in a saved document: a DEM in the map's folder and a wall
// polygon class in the map's feature dataset, both in the focus map, with the tool library's
// configuration loaded.
class FlowDirectionRequestTest : public ManagerHostTest
{
  protected:
    void SetUp() override
    {
        ManagerHostTest::SetUp();
        config = manager->LoadXml(WriteConfiguration("lib", ToolConfiguration()));
        const auto sr = std::make_shared<platform::geometry::SpatialReference>(
            platform::geometry::SpatialReference::FromEpsg(26915));
        geodatabase = WorkFolder() + "basin.gpkg";
        auto workspace = platform::gdb::Workspace::Create(geodatabase);
        workspace->CreateFeatureDataset("Layers", *sr);
        workspace->CreateFeatureClass(
            "ExtWallPoly",
            platform::gdb::Fields(
                {platform::gdb::Field::MakeOid(),
                 platform::gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon, false,
                                                 false, sr)}),
            platform::gdb::FeatureType::Simple, "Layers");
        fs::create_directories(Folder() / "work" / "Layers");
        platform::testkit::WriteGeoTiff(Folder() / "work" / "Layers" / "dem.tif",
                                        platform::raster::Grid<float>::FromRows({{1, 2}, {3, 4}}));
        auto map = app->Document()->FocusMap();
        dem = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, "DEM",
            platform::host::DataSource{(Folder() / "work" / "Layers").string(), "dem", "GeoTIFF"});
        walls = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, "Walls",
            platform::host::DataSource{geodatabase, "ExtWallPoly", "GeoPackage"});
        map->AddLayer(dem);
        map->AddLayer(walls);
    }

    static std::shared_ptr<QvLayers> LayersOf(const common::dCollection& result)
    {
        return std::dynamic_pointer_cast<QvLayers>(
            result.GetValue("0").IsObject() ? result.GetValue("0").ToObject() : nullptr);
    }
    static std::shared_ptr<common::QvError> ErrorOf(const common::dCollection& result)
    {
        return std::dynamic_pointer_cast<common::QvError>(
            result.GetValue("1").IsObject() ? result.GetValue("1").ToObject() : nullptr);
    }

    std::string config;
    std::string geodatabase;
    std::shared_ptr<platform::host::Layer> dem;
    std::shared_ptr<platform::host::Layer> walls;
};

} // namespace framework::testing_support
