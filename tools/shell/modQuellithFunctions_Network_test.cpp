/*
 * Exercises the network helpers against a real two-line network that the shared fixture stores in
 * a temporary GeoPackage before each test. Lookups are checked by return value, while traces are
 * checked through the analysis extension: the helper runs the trace and the test then reads the
 * results from the extension held by the application. One test builds a second network with its
 * own feature dataset, puts layers on the map and watches which of them reach a list box. A
 * derived fixture leaves the network components unregistered, so that the same trace call has to
 * report the missing extension.
 */
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"

namespace tools::shell
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace net = platform::network;
namespace functions = modQuellithFunctions;

// Two drainage lines in a feature dataset of a GeoPackage made by the test, built into a
// geometric network.
class NetworkTraces : public testing_support::QuellithHostTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        // The trace tests find their extension through these registrations. A fixture that returns
        // false gets the same workspace and network but no extension.
        if (WithNetworkExtension())
            net::RegisterComponents(registry, platform::host::ComponentCategories::Instance());
    }
    virtual bool WithNetworkExtension() const { return true; }
    void SetUp() override
    {
        // The base set-up has to run first, since the lines below already use Folder().
        QuellithHostTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "net.gpkg").string());
        const auto sr = geo::SpatialReference::FromEpsg(32611);
        workspace->CreateFeatureDataset("Hydro", sr);
        auto lines = workspace->CreateFeatureClass(
            "Lines",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false,
                                               std::make_shared<const geo::SpatialReference>(sr))}),
            gdb::FeatureType::SimpleEdge, "Hydro");
        // The lines run from (0,0) to (10,0) and from (10,0) to (20,0). They share the end at x =
        // 10, so the network has two edges and three junctions, the counts the trace test expects.
        for (double x : {0.0, 10.0}) {
            auto feature = lines->CreateFeature();
            feature->SetShape(geo::Geometry::MakePolyline({{{x, 0}, {x + 10, 0}}}));
            feature->Store();
        }
        // The network is built only after both features are stored, because its edges come from
        // the rows of "Lines".
        net::NetworkWorkspace networks(workspace);
        network = networks.CreateNetwork("Hydro", "Streams", 0.01,
                                         {{"Lines", net::FeatureType::SimpleEdge}});
    }
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<net::GeometricNetwork> network;
};

TEST_F(NetworkTraces, NetworksAndRelationshipClassesByName)
{
    // The network was created as "Streams", so finding it as "STREAMS" shows that letter case does
    // not matter. The name returned is the stored one.
    const auto found = functions::FindGeometricNetwork(workspace, "STREAMS");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), "Streams");
    // An unknown name gives null for networks and relationship classes alike, not an exception.
    EXPECT_EQ(functions::FindGeometricNetwork(workspace, "Rivers"), nullptr);
    EXPECT_EQ(functions::FindRelationshipClass(workspace, "LinesToPoints"), nullptr);
    const auto* lines = network->ClassByName("Lines");
    ASSERT_NE(lines, nullptr);
    // Feature 1 is a simple edge and yields exactly one element. Only two lines were stored, so
    // feature 9 yields an empty list.
    EXPECT_EQ(functions::GetNetworkElementIDs(*network, lines->classId, 1, 2).size(), 1u);
    EXPECT_TRUE(functions::GetNetworkElementIDs(*network, lines->classId, 9, 2).empty());
}

TEST_F(NetworkTraces, ATraceRunsOnTheGivenNetworkAndRestoresTheCurrentOne)
{
    // The helper returns only a status, so the test keeps the extension to read the edges and
    // junctions found.
    auto extension = std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(
        app().FindExtensionByName(net::UtilityNetworkAnalysisExt::kProgId));
    ASSERT_NE(extension, nullptr);
    // Starting at (0,0), the trace should cover the whole network: both edges and the junctions at
    // x = 0, 10 and 20.
    ASSERT_EQ(functions::TraceNetworkFromFeature(app(), network, {0, 0}, 2, 2), 0);
    EXPECT_EQ(extension->Analysis().Results().edges.size(), 2u);
    EXPECT_EQ(extension->Analysis().Results().junctions.size(), 3u);

    // From a point near the middle of the second line: its edge is the origin.
    ASSERT_EQ(functions::TraceNetworkFromPoint(app(), network, {15, 0.5}, 2, 1, 1.0), 0);
    // The point (15, 0.5) is 0.5 from the second line, inside the tolerance of 1.0, and the trace
    // again reaches both edges.
    EXPECT_EQ(extension->Analysis().Results().edges.size(), 2u);
    // Nothing within the tolerance: no origin, nothing found.
    ASSERT_EQ(functions::TraceNetworkFromPoint(app(), network, {15, 50}, 2, 2, 1.0), 0);
    // The point (15, 50) is 50 away from the line. The call still returns 0, so finding no origin
    // is not a failure, and the two edges of the previous trace must be gone from the results.
    EXPECT_TRUE(extension->Analysis().Results().edges.empty());

    // Another network current before the trace is current again after it.
    auto other = std::make_shared<net::GeometricNetwork>("Other", "Hydro", 0.01, 99);
    extension->Analysis().AddNetwork(other);
    extension->Analysis().SetCurrentNetwork(other);
    ASSERT_EQ(functions::TraceNetworkFromFeature(app(), network, {0, 0}, 2, 2), 0);
    // This compares pointers: the very object that was current before must be current again, even
    // though the trace ran on another network.
    EXPECT_EQ(extension->Analysis().CurrentNetwork(), other);
}

TEST_F(NetworkTraces, TheListGetsTheMapLayersOfTheNetworksClassesOfOneFeatureType)
{
    namespace host = platform::host;
    const auto sr =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
    const auto fields = [&](geo::GeometryType type) {
        return gdb::Fields({gdb::Field::MakeOid(), gdb::Field::MakeShape(type, false, false, sr)});
    };
    workspace->CreateFeatureDataset("Basin", *sr);
    // The map finds classes by their aliases; two differ from the class names.
    workspace->CreateFeatureClass("Outlets", fields(geo::GeometryType::Point),
                                  gdb::FeatureType::SimpleJunction, "Basin", "Outlet Points");
    workspace->CreateFeatureClass("Gages", fields(geo::GeometryType::Point),
                                  gdb::FeatureType::SimpleJunction, "Basin");
    workspace->CreateFeatureClass("Rivers", fields(geo::GeometryType::Polyline),
                                  gdb::FeatureType::SimpleEdge, "Basin", "River Reaches");
    // Roads holds polylines like Rivers but is not given to the network below, so its layer must
    // not be listed.
    workspace->CreateFeatureClass("Roads", fields(geo::GeometryType::Polyline),
                                  gdb::FeatureType::Simple, "Basin");
    net::NetworkWorkspace networks(workspace);
    const auto basin = networks.CreateNetwork("Basin", "BasinNet", 0.01,
                                              {{"Outlets", net::FeatureType::SimpleJunction},
                                               {"Gages", net::FeatureType::SimpleJunction},
                                               {"Rivers", net::FeatureType::SimpleEdge}});

    const auto map = app().Document()->FocusMap();
    const auto add = [&](host::LayerKind kind, const std::string& name,
                         const std::string& dataset) {
        // Layer name, dataset name and alias can all differ: the layer "Pour points" shows the
        // dataset "Outlets", whose alias is "Outlet Points". The list is expected to show the
        // layer name.
        auto layer = std::make_shared<host::Layer>(
            kind, name, host::DataSource{workspace->PathName(), dataset, "GeoPackage"});
        map->AddLayer(layer);
        return layer;
    };
    // Map order, top first: Roads, a raster named as the rivers' alias, Reaches, Gauges, Pour
    // points; the network's own junction class has no layer.
    add(host::LayerKind::Feature, "Pour points", "Outlets");
    add(host::LayerKind::Feature, "Gauges", "Gages");
    add(host::LayerKind::Feature, "Reaches", "Rivers");
    add(host::LayerKind::Raster, "River Reaches", "Rivers");
    add(host::LayerKind::Feature, "Roads", "Roads");

    platform::ui::Form form("frmNetwork");
    platform::ui::ListBox list(form, "lstLayers");
    // An entry present beforehand shows that filling the list appends to it and does not clear it.
    list.AddItem("kept");
    const auto listed = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < list.ListCount(); ++i)
            names.push_back(list.List(i));
        return names;
    };
    // Type 7 brings in the layers of both junction classes. "Pour points" precedes "Gauges", as in
    // the class list passed to CreateNetwork and opposite to the map's top-first order.
    EXPECT_EQ(functions::FillNetworkLayerList(*basin, *map, 7, list), 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"kept", "Pour points", "Gauges"}));
    // Type 8 adds "Reaches" alone. The raster layer is left out although it bears the alias of the
    // rivers and points to their dataset.
    EXPECT_EQ(functions::FillNetworkLayerList(*basin, *map, 8, list), 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"kept", "Pour points", "Gauges", "Reaches"}));
    // No class of the network is simple or complex: nothing more.
    EXPECT_EQ(functions::FillNetworkLayerList(*basin, *map, 1, list), 0);
    EXPECT_EQ(functions::FillNetworkLayerList(*basin, *map, 10, list), 0);
    EXPECT_EQ(list.ListCount(), 4);
    EXPECT_TRUE(Messages().empty());
}

// Keeps the network of the base fixture but withholds the analysis extension, so a trace has valid
// data and nothing to run it.
class TracesWithoutAnalysis : public NetworkTraces
{
  protected:
    bool WithNetworkExtension() const override { return false; }
};

TEST_F(TracesWithoutAnalysis, AMissingExtensionIsSaid)
{
    // The absence is reported twice, by the return code 20003 and by a message to the user, and
    // not by an exception.
    EXPECT_EQ(functions::TraceNetworkFromFeature(app(), network, {0, 0}, 2, 2), 20003);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Could not find UtilityNetworkAnalysisExt!"});
}

} // namespace
} // namespace tools::shell
