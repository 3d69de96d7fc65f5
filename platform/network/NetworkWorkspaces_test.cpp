#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace platform::network
{
namespace
{

/// Two lines meeting at (10, 0) in the feature dataset "Hydro" of a new GeoPackage, built into
/// the network "Streams".
std::string WriteStreams(const testkit::TempFolder& folder)
{
    const std::string path = (folder / "streams.gpkg").string();
    auto workspace = gdb::Workspace::Create(path);
    const auto sr = geometry::SpatialReference::FromEpsg(32611);
    workspace->CreateFeatureDataset("Hydro", sr);
    auto lines = workspace->CreateFeatureClass(
        "Lines",
        gdb::Fields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geometry::GeometryType::Polyline, false, false,
                                   std::make_shared<const geometry::SpatialReference>(sr))}),
        gdb::FeatureType::Simple, "Hydro");
    for (double x : {0.0, 10.0}) {
        auto feature = lines->CreateFeature();
        feature->SetShape(geometry::Geometry::MakePolyline({{{x, 0}, {x + 10, 0}}}));
        feature->Store();
    }
    NetworkWorkspace(workspace).CreateNetwork("Hydro", "Streams", 0.01,
                                              {{"Lines", FeatureType::SimpleEdge}});
    return path;
}

class NetworkRegistry : public ::testing::Test
{
  protected:
    void SetUp() override { NetworkWorkspaces::Instance().Reset(); }
    void TearDown() override { NetworkWorkspaces::Instance().Reset(); }
    testkit::TempFolder folder{"qvnet"};
};

TEST_F(NetworkRegistry, OneNetworkWorkspacePerDatabaseWhateverObjectAsks)
{
    const std::string path = WriteStreams(folder);
    auto& registry = NetworkWorkspaces::Instance();
    auto first = gdb::Workspace::Open(path);
    auto second = gdb::Workspace::Open(folder.Path().string() + "/./streams.gpkg");
    EXPECT_EQ(registry.Find(*first), nullptr);
    const auto networks = registry.Of(first);
    EXPECT_EQ(registry.Of(second), networks);
    EXPECT_EQ(registry.Find(*second), networks);
    const auto streams = networks->Catalog().FindNetwork("Streams");
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(registry.Holding(*streams), networks);
    // The object handed in last is observed (in a run everyone gets the run's object).
    EXPECT_EQ(networks->Workspace(), second);

    // An object being edited takes over and keeps the networks while its session lasts: its
    // session's writes reach the network.
    second->StartEditing();
    EXPECT_EQ(registry.Of(second), networks);
    EXPECT_EQ(registry.Of(first), networks);
    EXPECT_EQ(networks->Workspace(), second);
    auto feature = second->OpenFeatureClass("Lines")->CreateFeature();
    feature->SetShape(geometry::Geometry::MakePolyline({{{20, 0}, {30, 0}}}));
    feature->Store();
    EXPECT_EQ(streams->Logical().ElementCount(ElementType::Edge), 3);
    second->StopEditing(false);
    EXPECT_EQ(streams->Logical().ElementCount(ElementType::Edge), 2);
}

// The host with its editor and the analysis extension, on a document whose map shows a class of
// a stored network.
TEST_F(NetworkRegistry, TheExtensionFindsTheMapsNetworksAndTheEditorsWritesReachThem)
{
    const std::string path = WriteStreams(folder);
    com::ComponentRegistry components;
    host::ComponentCategories categories;
    host::RegisterEditor(components, categories);
    RegisterComponents(components, categories);
    auto app = host::Application::Create(components, categories);
    app->Start();
    auto extension = std::dynamic_pointer_cast<UtilityNetworkAnalysisExt>(
        app->FindExtensionByName(UtilityNetworkAnalysisExt::kProgId));
    ASSERT_NE(extension, nullptr);
    NetworkAnalysisExt& analysis = extension->Analysis();

    auto map = app->Document()->FocusMap();
    map->AddLayer(std::make_shared<host::Layer>(host::LayerKind::Feature, "Streams",
                                                host::DataSource{path, "Lines", "GeoPackage"}));
    map->AddLayer(std::make_shared<host::Layer>(
        host::LayerKind::Feature, "Elsewhere",
        host::DataSource{(folder / "none.gpkg").string(), "Lines", "GeoPackage"}));
    extension->SyncLayers();
    ASSERT_EQ(analysis.NetworkCount(), 1);
    const auto streams = analysis.Network(0);
    EXPECT_EQ(streams->Name(), "Streams");
    analysis.SetCurrentNetwork(streams);
    app->SaveDocument(folder / "map.qmd");

    // Opened again, the document brings its network back, current by its name.
    app->NewDocument();
    EXPECT_EQ(analysis.NetworkCount(), 0);
    app->OpenDocument(folder / "map.qmd");
    ASSERT_EQ(analysis.NetworkCount(), 1);
    EXPECT_EQ(analysis.CurrentNetwork(), streams); // one object per network in the process
    EXPECT_EQ(analysis.NetworkLayerCount(), 1);
    EXPECT_EQ(extension->HostLayer(0)->Name(), "Streams");

    // What the user edits with the editor reaches the network, within the session.
    const auto editor = host::FindEditor(*app);
    auto edited = gdb::Workspace::Open(path);
    editor->StartEditing(edited);
    auto feature = edited->OpenFeatureClass("Lines")->CreateFeature();
    feature->SetShape(geometry::Geometry::MakePolyline({{{20, 0}, {30, 0}}}));
    feature->Store();
    EXPECT_EQ(streams->Logical().ElementCount(ElementType::Edge), 3);
    editor->StopEditing(true);
    app->Shutdown();

    NetworkWorkspace reopened(gdb::Workspace::Open(path));
    EXPECT_EQ(reopened.Catalog().FindNetwork("Streams")->Logical().ElementCount(ElementType::Edge),
              3);
}

} // namespace
} // namespace platform::network
