/*
 * Loads a small network of three lines and two points, puts it on a map with four layers and
 * drives the whole path from settings to solver to selections. Each test gets a fresh map with two
 * networks but no current one, so it must call SetCurrentNetwork before it can trace. The tests
 * make a new solver after changing a setting, because settings are read when the solver is
 * created.
 */
#include "platform/com/Error.h"
#include "platform/network/NetworkAnalysisExt.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"

#include <gtest/gtest.h>

namespace platform::network
{
namespace
{

constexpr std::int32_t kLines = 2, kPoints = 1;

// Three lines into an outlet sink at (0, 0): 1 from (10, 0), 2 from (20, 0) to (10, 0), and
// 3 from (10, 10) to (10, 0).
class MapWithNetwork : public ::testing::Test
{
  protected:
    // Loads the network first, because the fourth layer needs the class id that loading gives to
    // the orphan junctions.
    void SetUp() override
    {
        NetworkLoader loader(catalog);
        loader.SetFeatureDatasetName("Hydro");
        loader.SetNetworkName("Quellith");
        loader.SetSnapTolerance(0.01);
        loader.AddFeatureClass(
            {kLines,
             "NerinEdge",
             true,
             {},
             {{1, {{10, 0}, {0, 0}}}, {2, {{20, 0}, {10, 0}}}, {3, {{10, 10}, {10, 0}}}}},
            FeatureType::ComplexEdge);
        // There are points only at (0, 0) and (20, 0). No feature lies at (10, 0), where the lines
        // meet, so the junction there belongs to the orphan class.
        loader.AddFeatureClass(
            {kPoints,
             "NerinJunction",
             false,
             {{1, {0, 0}, AncillaryRole::Sink}, {2, {20, 0}, AncillaryRole::None}},
             {}},
            FeatureType::SimpleJunction);
        network = loader.LoadNetwork();
        // All three lines are digitised towards the outlet, so this direction makes everything
        // flow to (0, 0).
        for (Eid e : network->Logical().Elements(ElementType::Edge))
            network->Logical().SetFlowDirection(e, FlowDirection::WithDigitized);
        other = std::make_shared<GeometricNetwork>("Other", "Hydro", 0.01, 50);

        // Class 40 is in neither network. Placed first, it makes map positions and network layer
        // indexes differ by one.
        ext.AddLayer({"Catchment", 40, false, {}});
        ext.AddLayer({"NerinEdge", kLines, false, {}});
        ext.AddLayer({"NerinJunction", kPoints, false, {}});
        ext.AddLayer({"Quellith_Junctions", network->OrphanJunctionClassId(), false, {}});
        ext.AddNetwork(network);
        ext.AddNetwork(other);
    }

    NetworkCatalog catalog;
    std::shared_ptr<GeometricNetwork> network, other;
    NetworkAnalysisExt ext;
};

TEST_F(MapWithNetwork, CurrentNetworkAndItsLayers)
{
    EXPECT_EQ(ext.NetworkCount(), 2);
    EXPECT_EQ(ext.CurrentNetwork(), nullptr);
    // Four layers were added, but without a current network none counts as a network layer.
    EXPECT_EQ(ext.NetworkLayerCount(), 0);
    // Never added to the map, so it cannot be made current.
    auto stranger = std::make_shared<GeometricNetwork>("Stranger", "Hydro", 0.01, 60);
    try {
        ext.SetCurrentNetwork(stranger);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errors::kNotFound);
        EXPECT_EQ(e.Description(), "The network Stranger is not a network of the map.");
    }
    ext.SetCurrentNetwork(network);
    ASSERT_EQ(ext.NetworkLayerCount(), 3);
    // Index 0 is the second layer added, because Catchment is passed over.
    EXPECT_EQ(ext.NetworkLayerAt(0).name, "NerinEdge");
    EXPECT_EQ(ext.NetworkLayerAt(2).name, "Quellith_Junctions");
    EXPECT_THROW(ext.NetworkLayerAt(3), Error);

    ext.AddJunctionFlag({kPoints, 2, 0});
    ext.SetCurrentNetwork(other); // flags belong to the network they were set on
    EXPECT_TRUE(ext.JunctionFlags().empty());
    // Removes the network that is current at this point, which must leave none.
    ext.RemoveNetwork(*other);
    EXPECT_EQ(ext.CurrentNetwork(), nullptr);
    EXPECT_EQ(ext.NetworkCount(), 1);
}

TEST_F(MapWithNetwork, TraceResultsBecomeLayerSelections)
{
    ext.SetCurrentNetwork(network);
    ext.AddJunctionFlag({kPoints, 2, 0});
    TraceFlowSolver solver = ext.CreateSolver();
    ext.ShowResults(
        solver.FindFlowElements(FlowMethod::Downstream, FlowElements::JunctionsAndEdges));
    EXPECT_EQ(ext.NetworkLayerAt(0).selection, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(ext.NetworkLayerAt(1).selection, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(ext.NetworkLayerAt(2).selection.size(), 1u); // the orphan where the lines meet

    // A disabled layer's class stops the trace; a weight the network lacks is refused.
    ext.SetLayerDisabled(2, true);
    // A second solver is needed, since disabled classes are collected in CreateSolver.
    ext.ShowResults(ext.CreateSolver().FindFlowElements(FlowMethod::Downstream,
                                                        FlowElements::JunctionsAndEdges));
    EXPECT_EQ(ext.NetworkLayerAt(0).selection, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(ext.NetworkLayerAt(1).selection, (std::vector<std::int32_t>{2}));
    ext.ClearNetworkLayerSelections();
    EXPECT_TRUE(ext.NetworkLayerAt(0).selection.empty());
    // Assigning the name throws nothing; the error comes from CreateSolver when it looks the name
    // up.
    ext.junctionWeightName = "Elevation";
    try {
        ext.CreateSolver();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), "The network Quellith has no weight Elevation.");
    }
}

TEST_F(MapWithNetwork, WeightsFiltersAndIndeterminateFlowComeFromTheSettings)
{
    ext.SetCurrentNetwork(network);
    LogicalNetwork& net = network->Logical();
    const std::int32_t length = net.AddWeight("Length").index;
    // Stores each edge's length as its weight, so the cost of a path can be checked as a distance.
    for (Eid e : net.Elements(ElementType::Edge))
        net.SetWeightValue(length, ElementType::Edge, e, network->EdgeElementLength(e));
    // Written in lower case on purpose, as the weight is called Length and is found without regard
    // to case.
    ext.fromToEdgeWeightName = "length";
    ext.AddJunctionFlag({kPoints, 2, 0});
    const PathResult path =
        ext.CreateSolver().FindPath(FlowMethod::Downstream, PathObjective::MinimumSum);
    ASSERT_TRUE(path.found);
    EXPECT_DOUBLE_EQ(path.Cost(), 20.0);

    // Every edge is 10 long, so none falls within 0 to 5 and the trace finds no edge.
    ext.edgeFilter = {"Length", "", 0, false, {{0, 5}}};
    EXPECT_TRUE(ext.CreateSolver()
                    .FindFlowElements(FlowMethod::Downstream, FlowElements::Edges)
                    .edges.empty());
    // Without ranges no filter is set, so the checks below are not affected by it.
    ext.edgeFilter = {};

    net.SetFlowDirection(net.ElementOf(ElementType::Edge, {kLines, 1, 0}),
                         FlowDirection::Indeterminate);
    EXPECT_FALSE(
        ext.CreateSolver().FindPath(FlowMethod::Downstream, PathObjective::MinimumSum).found);
    ext.traceIndeterminateFlow = true;
    EXPECT_TRUE(
        ext.CreateSolver().FindPath(FlowMethod::Downstream, PathObjective::MinimumSum).found);
}

TEST_F(MapWithNetwork, NearestElementPrefersJunctionsOfEnabledLayers)
{
    EXPECT_FALSE(ext.FindNearestElement({20, 0.5}, 1.0)); // no current network
    ext.SetCurrentNetwork(network);
    auto found = ext.FindNearestElement({19.6, 0.5}, 1.0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, ElementType::Junction);
    EXPECT_EQ(network->Logical().Owner(ElementType::Junction, found->eid),
              (ElementOwner{kPoints, 2, 0}));
    ext.SetLayerDisabled(1, true);
    found = ext.FindNearestElement({19.6, 0.5}, 1.0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, ElementType::Edge);
    EXPECT_EQ(network->Logical().Owner(ElementType::Edge, found->eid),
              (ElementOwner{kLines, 2, 0}));
    EXPECT_NEAR(found->percentAlong, 4.0, 1e-9);
    // The nearest lines are 5 away, beyond the tolerance of 1.
    EXPECT_FALSE(ext.FindNearestElement({15, 5}, 1.0));
}

} // namespace
} // namespace platform::network
