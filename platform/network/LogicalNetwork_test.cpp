/*
 * Builds small logical networks by hand and checks the ids, owners, adjacency, flow directions and
 * weights that LogicalNetwork reports for them. Junctions and edges are numbered separately, from
 * 1 in the order they are added, so the expected ids and messages depend on the order of the Add
 * calls. The river fixture serves the tests of refusals, ownership and simple flow, while the loop
 * and weight tests build networks of their own. Flow is established from the junctions' ancillary
 * roles first and then read back edge by edge.
 */
#include "platform/com/Error.h"
#include "platform/network/LogicalNetwork.h"

#include <functional>
#include <gtest/gtest.h>

namespace platform::network
{
namespace
{

// A small river: junctions 1 (sink) <- 2 <- 3, and 4 joining at 2; edges digitised upstream
// for edge 2 only.
class SmallRiver : public ::testing::Test
{
  protected:
    // Gives the junctions ids 1 to 4 and the edges ids 1 to 3, which the literal numbers in the
    // expected messages and in the id test rely on. Edges come last because AddEdge refuses a
    // junction that does not exist yet.
    void SetUp() override
    {
        j1 = net.AddJunction({5, 1, 0}, {0, 0}, AncillaryRole::Sink);
        j2 = net.AddJunction({5, 2, 0}, {10, 0});
        j3 = net.AddJunction({5, 3, 0}, {20, 0});
        j4 = net.AddJunction({5, 4, 0}, {10, 10});
        e1 = net.AddEdge({6, 1, 0}, j2, j1);
        e2 = net.AddEdge({6, 2, 0}, j2, j3); // digitised against the flow
        e3 = net.AddEdge({6, 3, 0}, j4, j2);
    }

    LogicalNetwork net{"River"};
    Eid j1 = 0, j2 = 0, j3 = 0, j4 = 0, e1 = 0, e2 = 0, e3 = 0;
};

// Runs a table of calls that must throw, and checks both the error number and the full text, so
// rewording a message in LogicalNetwork breaks this test.
TEST_F(SmallRiver, BadIdsAndOwnersAreRefusedByName)
{
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t number;
        std::string message;
    };
    // The lambdas capture by reference and run one after another on the same network, so a refused
    // call that still changed something could upset the cases after it.
    const std::vector<Case> cases{
        {"junction 99", [&] { net.JunctionPosition(99); }, errors::kNotFound,
         "Junction element 99 does not exist in the logical network of River."},
        {"edge 0", [&] { net.FromJunction(0); }, errors::kNotFound,
         "Edge element 0 does not exist in the logical network of River."},
        {"owner twice",
         [&] {
             net.AddJunction({5, 1, 0}, {1, 1});
         },
         errors::kInvalidArgument,
         "The feature (class 5, object 1, sub id 0) already owns a junction element in the "
         "logical network of River."},
        {"edge to nowhere",
         [&] {
             net.AddEdge({6, 9, 0}, j1, 42);
         },
         errors::kNotFound, "Junction element 42 does not exist in the logical network of River."},
        {"junction with edges", [&] { net.RemoveJunction(j2); }, errors::kInvalidArgument,
         "Junction element 2 of River cannot be removed while 3 edges meet it."},
        {"flow code 7", [&] { net.SetFlowDirection(e1, FlowDirection(7)); },
         errors::kInvalidArgument, "Flow direction 7 of edge element 1 is not one of 0 to 3."},
        {"weight twice",
         [&] {
             // The first call succeeds and the second differs only in case, which shows that
             // weight names are compared without regard to case. The message quotes the name as it
             // was given.
             net.AddWeight("length");
             net.AddWeight("LENGTH");
         },
         errors::kInvalidArgument, "The weight name \"LENGTH\" is empty or already used in River."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call did not throw. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.message);
        }
    }
    // The refused additions and the refused removal must leave no trace: still 4 junctions and 3
    // edges.
    EXPECT_EQ(net.ElementCount(ElementType::Junction), 4);
    EXPECT_EQ(net.ElementCount(ElementType::Edge), 3);
}

TEST_F(SmallRiver, OwnersBothWaysAndAdjacencyInIdOrder)
{
    EXPECT_EQ(net.Owner(ElementType::Edge, e2), (ElementOwner{6, 2, 0}));
    EXPECT_EQ(net.ElementOf(ElementType::Junction, {5, 3, 0}), j3);
    // Feature (6, 3, 0) owns an edge, so asking for its junction finds nothing. ElementOf answers
    // that with 0, which no element has as its id.
    EXPECT_EQ(net.ElementOf(ElementType::Junction, {6, 3, 0}), 0);
    EXPECT_EQ(net.ElementOf(ElementType::Edge, {6, 3, 0}), e3);

    const auto adjacent = net.AdjacentEdges(j2);
    // An edge counts as adjacent whichever end touches the junction: e2 starts at j2, while e1
    // starts there and e3 ends there.
    EXPECT_EQ(std::vector<Eid>(adjacent.begin(), adjacent.end()), (std::vector<Eid>{e1, e2, e3}));
    EXPECT_EQ(net.FromJunction(e2), j2);
    EXPECT_EQ(net.ToJunction(e2), j3);

    // Ids stay with their elements when others go, and are not handed out again.
    net.RemoveEdge(e2);
    // Works only after e2 is gone, because a junction that edges still meet cannot be removed.
    net.RemoveJunction(j3);
    EXPECT_FALSE(net.HasElement(ElementType::Junction, j3));
    EXPECT_EQ(net.Elements(ElementType::Edge), (std::vector<Eid>{e1, e3}));
    const Eid again = net.AddJunction({5, 3, 0}, {20, 0});
    // The same owner returns under id 5, not under the freed id 3.
    EXPECT_EQ(again, 5);
    EXPECT_EQ(net.MaxEid(ElementType::Junction), 5);
    const auto left = net.AdjacentEdges(j2);
    EXPECT_EQ(std::vector<Eid>(left.begin(), left.end()), (std::vector<Eid>{e1, e3}));
}

TEST_F(SmallRiver, ElementsOfAFeatureBySubId)
{
    const Eid a = net.AddJunction({5, 10, 0}, {30, 0});
    const Eid b = net.AddJunction({5, 11, 0}, {40, 0});
    // The piece with sub id 1 is added first and so has the lower element id, 4 against 5. The
    // expected order, piece0 before piece1, therefore proves sorting by sub id and not by element
    // id.
    const Eid piece1 = net.AddEdge({7, 1, 1}, a, b);
    const Eid piece0 = net.AddEdge({7, 1, 0}, j3, a);
    EXPECT_EQ(net.ElementsOfFeature(ElementType::Edge, 7, 1), (std::vector<Eid>{piece0, piece1}));
    EXPECT_TRUE(net.ElementsOfFeature(ElementType::Edge, 7, 2).empty());
}

TEST_F(SmallRiver, FlowFromTheSinkFollowsTheRiver)
{
    // The result counts the edges that received a definite direction, here all three.
    EXPECT_EQ(net.EstablishFlowDirection(), 3);
    EXPECT_EQ(net.GetFlowDirection(e1), FlowDirection::WithDigitized);
    // This edge runs from j2 to j3, but j2 is nearer the sink, so water moves from its to end to
    // its from end.
    EXPECT_EQ(net.GetFlowDirection(e2), FlowDirection::AgainstDigitized);
    EXPECT_EQ(net.GetFlowDirection(e3), FlowDirection::WithDigitized);
}

TEST(LogicalNetwork, FlowOfLoopsDisconnectedPartsAndSources)
{
    // 1 (sink) - 2 - 3 - 4 - 1 is a ring: flow runs both ways round to the sink and meets at
    // 3; a closed edge has both ends equally far and is indeterminate; 5 - 6 reaches no sink.
    LogicalNetwork net("Ring");
    std::vector<Eid> j;
    // Junction numbers run from 1 and the vector from 0, so j[0] is junction 1, the sink.
    for (std::int32_t i = 1; i <= 6; ++i)
        j.push_back(net.AddJunction({1, i, 0}, {double(i), 0},
                                    i == 1 ? AncillaryRole::Sink : AncillaryRole::None));
    const Eid a = net.AddEdge({2, 1, 0}, j[0], j[1]);
    const Eid b = net.AddEdge({2, 2, 0}, j[1], j[2]);
    const Eid c = net.AddEdge({2, 3, 0}, j[2], j[3]);
    const Eid d = net.AddEdge({2, 4, 0}, j[3], j[0]);
    const Eid e = net.AddEdge({2, 5, 0}, j[4], j[5]);
    const Eid f = net.AddEdge({2, 6, 0}, j[2], j[2]); // closed on itself
    // A direction set beforehand must not survive: this edge reaches no sink and is expected to be
    // uninitialized again afterwards.
    net.SetFlowDirection(e, FlowDirection::WithDigitized);
    // Four of the six edges count. The closed edge (indeterminate) and the disconnected one
    // (uninitialized) do not.
    EXPECT_EQ(net.EstablishFlowDirection(), 4);
    // Junctions 2 and 4 are one step from the sink and junction 3 is two. Edge a runs from
    // junction 1 to 2, away from the sink, so its flow is against the digitised direction; edge d
    // runs from 4 to 1, so its flow is with it.
    EXPECT_EQ(net.GetFlowDirection(a), FlowDirection::AgainstDigitized);
    EXPECT_EQ(net.GetFlowDirection(b), FlowDirection::AgainstDigitized);
    EXPECT_EQ(net.GetFlowDirection(c), FlowDirection::WithDigitized);
    EXPECT_EQ(net.GetFlowDirection(d), FlowDirection::WithDigitized);
    EXPECT_EQ(net.GetFlowDirection(e), FlowDirection::Uninitialized);
    EXPECT_EQ(net.GetFlowDirection(f), FlowDirection::Indeterminate);

    // With no sink, flow leaves the sources.
    LogicalNetwork line("Line");
    const Eid s = line.AddJunction({1, 1, 0}, {0, 0}, AncillaryRole::Source);
    const Eid m = line.AddJunction({1, 2, 0}, {1, 0});
    const Eid t = line.AddJunction({1, 3, 0}, {2, 0});
    const Eid first = line.AddEdge({2, 1, 0}, s, m);
    // Digitised from t to m, while flow leaves s and reaches m before t, hence the opposite
    // direction.
    const Eid second = line.AddEdge({2, 2, 0}, t, m);
    line.EstablishFlowDirection();
    EXPECT_EQ(line.GetFlowDirection(first), FlowDirection::WithDigitized);
    EXPECT_EQ(line.GetFlowDirection(second), FlowDirection::AgainstDigitized);
}

TEST(LogicalNetwork, WeightsByNameWithoutRegardToCase)
{
    LogicalNetwork net("W");
    const Eid a = net.AddJunction({1, 1, 0}, {0, 0});
    const Eid b = net.AddJunction({1, 2, 0}, {1, 0});
    const Eid e = net.AddEdge({2, 1, 0}, a, b);
    net.AddWeight("Length", 3);
    const NetworkWeight& slope = net.AddWeight("Slope");
    // WeightByName returns a pointer, so the test stops here on null before the lines below
    // dereference it.
    ASSERT_NE(net.WeightByName("LENGTH"), nullptr);
    EXPECT_EQ(net.WeightByName("length")->index, 0);
    EXPECT_EQ(net.WeightByName("length")->type, 3);
    EXPECT_EQ(net.WeightByName("Width"), nullptr);
    // A weight that was never set on an element reads as 0.0 and is not an error.
    EXPECT_EQ(net.WeightValue(slope.index, ElementType::Edge, e), 0.0);
    net.SetWeightValue(slope.index, ElementType::Edge, e, 2.5);
    EXPECT_EQ(net.WeightValue(slope.index, ElementType::Edge, e), 2.5);
    // Junction a and edge e both have id 1, so this shows that values are kept apart by element
    // type.
    EXPECT_EQ(net.WeightValue(slope.index, ElementType::Junction, a), 0.0);
    // Neither edge 9 nor weight index 5 exists; both must throw and not read or write out of
    // range.
    EXPECT_THROW(net.SetWeightValue(slope.index, ElementType::Edge, 9, 1.0), Error);
    EXPECT_THROW(net.WeightValue(5, ElementType::Edge, e), Error);
}

} // namespace
} // namespace platform::network
