/*
 * Runs the extension through a whole life in one test: the host creates it, a trace selects map
 * layers, the settings go through a saved document, and a second extension loads them from a bare
 * stream. The steps build on each other, so the network, layers and flags set early are what the
 * later checks expect. The network is built in memory and added by hand, which lets its layers
 * match by class name alone.
 */
#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/VariantStream.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace platform::network
{
namespace
{

TEST(UtilityNetworkAnalysisExt, TheHostStartsItAndTracesSelectTheMapsLayers)
{
    com::ComponentRegistry registry;
    host::ComponentCategories categories;
    RegisterComponents(registry, categories);
    auto app = host::Application::Create(registry, categories);
    app->Start();
    auto ext = std::dynamic_pointer_cast<UtilityNetworkAnalysisExt>(app->FindExtensionByCLSID(
        com::ClassId::FromProgId("korvaneEditorExt.UtilityNetworkAnalysisExt")));
    ASSERT_TRUE(ext);

    NetworkCatalog catalog;
    NetworkLoader loader(catalog);
    loader.SetFeatureDatasetName("Hydro");
    loader.SetNetworkName("Quellith");
    loader.SetSnapTolerance(0.01);
    // Edge 2 runs from (20, 0) to (10, 0) and edge 1 from there to (0, 0). With flow along the
    // digitized direction, everything drains from junction 7 at (20, 0) towards (0, 0).
    loader.AddFeatureClass(
        {2, "NerinEdge", true, {}, {{1, {{10, 0}, {0, 0}}}, {2, {{20, 0}, {10, 0}}}}},
        FeatureType::ComplexEdge);
    loader.AddFeatureClass({1, "NerinJunction", false, {{7, {20, 0}, AncillaryRole::None}}, {}},
                           FeatureType::SimpleJunction);
    auto network = loader.LoadNetwork();
    for (Eid e : network->Logical().Elements(ElementType::Edge))
        network->Logical().SetFlowDirection(e, FlowDirection::WithDigitized);

    auto map = app->Document()->FocusMap();
    // The dataset is spelled "nerinedge" while the class is "NerinEdge", so this layer is found
    // only if case is ignored.
    auto edges =
        std::make_shared<host::Layer>(host::LayerKind::Feature, "Edges",
                                      host::DataSource{"/data/h.gpkg", "nerinedge", "GeoPackage"});
    auto points = std::make_shared<host::Layer>(
        host::LayerKind::Feature, "Junctions",
        host::DataSource{"/data/h.gpkg", "NerinJunction", "GeoPackage"});
    auto other =
        std::make_shared<host::Layer>(host::LayerKind::Feature, "Catchment",
                                      host::DataSource{"/data/h.gpkg", "Catchment", "GeoPackage"});
    map->AddLayer(points); // each new layer goes on top: Edges, Catchment, Junctions
    map->AddLayer(other);
    map->AddLayer(edges);
    // Catchment names no class of the network; its selection is set beforehand to show that
    // neither a trace nor a clearing touches it.
    other->SetSelection({4});

    NetworkAnalysisExt& analysis = ext->Analysis();
    analysis.AddNetwork(network);
    analysis.SetCurrentNetwork(network);
    ext->SyncLayers();
    ASSERT_EQ(analysis.NetworkLayerCount(), 2);
    EXPECT_EQ(analysis.NetworkLayerAt(1).name, "Junctions");

    // The flag names class 1, feature 7, the upstream end. Downstream of it lie edges 2 and 1, so
    // both are expected in the selection along with the junction itself.
    analysis.AddJunctionFlag({1, 7, 0});
    ext->ShowResults(analysis.CreateSolver().FindFlowElements(FlowMethod::Downstream,
                                                              FlowElements::JunctionsAndEdges));
    EXPECT_EQ(edges->Selection(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(points->Selection(), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(other->Selection(), (std::vector<std::int64_t>{4})); // not a network layer

    // Disabled flags outlive a new reading of the map.
    analysis.SetLayerDisabled(0, true);
    // The layer list is rebuilt here, so the flag survives only because Sync carries it over by
    // the name "Edges".
    ext->SyncLayers();
    EXPECT_TRUE(analysis.IsLayerDisabled(0));
    ext->ClearNetworkLayerSelections();
    EXPECT_TRUE(edges->Selection().empty());
    EXPECT_EQ(other->Selection(), (std::vector<std::int64_t>{4}));

    // The document keeps the settings; the network becomes current again once it is known.
    analysis.fromToEdgeWeightName = "Length";
    analysis.edgeFilter = {"Length", "Back", 3, true, {{0, 5}, {10, 20}}};
    analysis.traceIndeterminateFlow = true;
    testkit::TempFolder folder("qvnet");
    app->SaveDocument(folder / "map.qmd");
    // Closing the first document between saving and opening makes sure the values below come from
    // the saved file.
    app->NewDocument();
    app->OpenDocument(folder / "map.qmd");
    EXPECT_TRUE(app->LoadErrors().empty());
    auto reopened = std::dynamic_pointer_cast<UtilityNetworkAnalysisExt>(
        app->FindExtensionByName("korvaneEditorExt.UtilityNetworkAnalysisExt"));
    NetworkAnalysisExt& again = reopened->Analysis();
    EXPECT_EQ(again.fromToEdgeWeightName, "Length");
    EXPECT_EQ(again.edgeFilter.toFromWeightName, "Back");
    EXPECT_EQ(again.edgeFilter.type, 3);
    EXPECT_TRUE(again.edgeFilter.notFlag);
    EXPECT_EQ(again.edgeFilter.ranges, (std::vector<std::pair<double, double>>{{0, 5}, {10, 20}}));
    EXPECT_TRUE(again.traceIndeterminateFlow);
    // The networks of the closed document went with it; this one lies in no database.
    EXPECT_EQ(again.NetworkCount(), 0);
    again.AddNetwork(network);
    // The names "Quellith" and "Edges" were left pending at the opening, when no network was there
    // to match them. This reading resolves both.
    reopened->SyncLayers();
    EXPECT_EQ(again.CurrentNetwork(), network);
    ASSERT_EQ(again.NetworkLayerCount(), 2); // the document's own layers, read again
    EXPECT_TRUE(again.IsLayerDisabled(0));
    EXPECT_FALSE(again.IsLayerDisabled(1));

    // A fresh extension makes the network current once the map has it.
    host::VariantStream stream("korvaneEditorExt.UtilityNetworkAnalysisExt");
    reopened->Save(stream);
    // Never started, so it has no application and no map. Sync still makes the network current,
    // because that step comes before the return for a missing map.
    UtilityNetworkAnalysisExt fresh;
    host::VariantStream copy("korvaneEditorExt.UtilityNetworkAnalysisExt", stream.Values());
    fresh.Load(copy);
    // Load has only the name so far; the network itself is added on the next line.
    EXPECT_EQ(fresh.Analysis().CurrentNetwork(), nullptr);
    fresh.Analysis().AddNetwork(network);
    fresh.SyncLayers();
    EXPECT_EQ(fresh.Analysis().CurrentNetwork(), network);
    EXPECT_EQ(fresh.Analysis().edgeFilter.ranges.size(), 2u);
    app->Shutdown();
}

} // namespace
} // namespace platform::network
