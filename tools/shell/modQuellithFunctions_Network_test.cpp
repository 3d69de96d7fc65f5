#include "platform/gdb/Workspace.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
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
        if (WithNetworkExtension())
            net::RegisterComponents(registry, platform::host::ComponentCategories::Instance());
    }
    virtual bool WithNetworkExtension() const { return true; }
    void SetUp() override
    {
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
        for (double x : {0.0, 10.0}) {
            auto feature = lines->CreateFeature();
            feature->SetShape(geo::Geometry::MakePolyline({{{x, 0}, {x + 10, 0}}}));
            feature->Store();
        }
        net::NetworkWorkspace networks(workspace);
        network = networks.CreateNetwork("Hydro", "Streams", 0.01,
                                         {{"Lines", net::FeatureType::SimpleEdge}});
    }
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<net::GeometricNetwork> network;
};

TEST_F(NetworkTraces, NetworksAndRelationshipClassesByName)
{
    const auto found = functions::FindGeometricNetwork(workspace, "STREAMS");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), "Streams");
    EXPECT_EQ(functions::FindGeometricNetwork(workspace, "Rivers"), nullptr);
    EXPECT_EQ(functions::FindRelationshipClass(workspace, "LinesToPoints"), nullptr);
    const auto* lines = network->ClassByName("Lines");
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(functions::GetNetworkElementIDs(*network, lines->classId, 1, 2).size(), 1u);
    EXPECT_TRUE(functions::GetNetworkElementIDs(*network, lines->classId, 9, 2).empty());
}

TEST_F(NetworkTraces, ATraceRunsOnTheGivenNetworkAndRestoresTheCurrentOne)
{
    auto extension = std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(
        app().FindExtensionByName(net::UtilityNetworkAnalysisExt::kProgId));
    ASSERT_NE(extension, nullptr);
    ASSERT_EQ(functions::TraceNetworkFromFeature(app(), network, {0, 0}, 2, 2), 0);
    EXPECT_EQ(extension->Analysis().Results().edges.size(), 2u);
    EXPECT_EQ(extension->Analysis().Results().junctions.size(), 3u);

    // From a point near the middle of the second line: its edge is the origin.
    ASSERT_EQ(functions::TraceNetworkFromPoint(app(), network, {15, 0.5}, 2, 1, 1.0), 0);
    EXPECT_EQ(extension->Analysis().Results().edges.size(), 2u);
    // Nothing within the tolerance: no origin, nothing found.
    ASSERT_EQ(functions::TraceNetworkFromPoint(app(), network, {15, 50}, 2, 2, 1.0), 0);
    EXPECT_TRUE(extension->Analysis().Results().edges.empty());

    // Another network current before the trace is current again after it.
    auto other = std::make_shared<net::GeometricNetwork>("Other", "Hydro", 0.01, 99);
    extension->Analysis().AddNetwork(other);
    extension->Analysis().SetCurrentNetwork(other);
    ASSERT_EQ(functions::TraceNetworkFromFeature(app(), network, {0, 0}, 2, 2), 0);
    EXPECT_EQ(extension->Analysis().CurrentNetwork(), other);
}

class TracesWithoutAnalysis : public NetworkTraces
{
  protected:
    bool WithNetworkExtension() const override { return false; }
};

TEST_F(TracesWithoutAnalysis, AMissingExtensionIsSaid)
{
    EXPECT_EQ(functions::TraceNetworkFromFeature(app(), network, {0, 0}, 2, 2), 20003);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Could not find UtilityNetworkAnalysisExt!"});
}

} // namespace
} // namespace tools::shell
