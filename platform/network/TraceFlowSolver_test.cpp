/*
 * Checks the solver in two ways: against reference searches on generated drainage networks, and
 * against hand-worked answers on a small fixed chain of six junctions. In the generated cases a
 * seed gives a Drainage, LoadDrainage turns it into a logical network, and EstablishFlowDirection
 * sets the edge directions. The edge copies for the reference are taken after that, so both sides
 * see the same directions. Solvers hold the network by reference and name their origins by owner
 * ids, while results are element ids, so the tests translate through Owner. Random choices come
 * from a generator seeded with the loop's seed, so the seed in a failure message is enough to
 * repeat the case.
 */
#include "platform/com/Error.h"
#include "platform/network/TestNetworks.h"
#include "platform/network/TraceFlowSolver.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace platform::network
{
namespace
{

using namespace platform::network::testing;

// The two shapes of generated network. The flags go straight to MakeDrainage and also select what
// may be expected: with a loop the flow of a line is no longer fixed by the way it was digitised.
struct Variant {
    const char* name;
    bool loop, isolated;
};
constexpr Variant kVariants[] = {{"dendritic", false, false},
                                 {"loop and isolated part", true, true}};

// Several edge elements can give the same answer, because a junction lying on a line splits it
// into elements that share the owning object id. The class id is dropped, so what is looked up by
// this value is keyed by object id alone.
std::int32_t LineOf(const LogicalNetwork& net, Eid edge)
{
    return net.Owner(ElementType::Edge, edge).objectId;
}

TEST(DrainageNetwork, SnapsEndsAndOrientsFlowTowardsTheSink)
{
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << v.name);
            const Drainage d = MakeDrainage(seed, 7, 5, v.loop, v.isolated);
            NetworkCatalog catalog;
            auto network = LoadDrainage(catalog, d);
            LogicalNetwork& net = network->Logical();
            // Grid nodes stand at multiples of 10, so a point counts as lying on a line when its x
            // is more than 0.5 away from the nearest multiple. For example, x = 23.7 leaves 3.7
            // and counts, while 20.2 and 29.8 leave 0.2 and 9.8 and are taken to snap to a node.
            std::size_t onLines = 0;
            for (const JunctionFeatureData& j : d.junctions.points)
                onLines += std::fmod(j.point.x, 10.0) > 0.5 && std::fmod(j.point.x, 10.0) < 9.5;
            // One junction per grid node, one per junction on a line, four in the isolated part.
            EXPECT_EQ(std::size_t(net.ElementCount(ElementType::Junction)),
                      7 * 5 + onLines + (v.isolated ? 4 : 0));
            // A junction on a line cuts one edge element into two, so it adds exactly one edge as
            // well as one junction. Ten lines with three such junctions would give 13 edges.
            EXPECT_EQ(std::size_t(net.ElementCount(ElementType::Edge)),
                      d.simpleLines.edges.size() + d.complexLines.edges.size() + onLines);

            net.EstablishFlowDirection();
            for (Eid e : net.Elements(ElementType::Edge)) {
                const std::int32_t line = LineOf(net, e);
                const FlowDirection flow = net.GetFlowDirection(e);
                // The isolated lines are tested first because their flow stays uninitialised in
                // both shapes; the branches below would fail on them.
                if (d.isolatedLines.count(line)) {
                    EXPECT_EQ(flow, FlowDirection::Uninitialized);
                } else if (!v.loop) {
                    // Without a loop there is one way to the sink, so the flow is known exactly:
                    // with the digitised direction if the line was drawn downstream, against it
                    // otherwise. The at() throws for a line missing from the map, so a wrong owner
                    // id cannot pass unnoticed.
                    EXPECT_EQ(flow, d.digitisedDownstream.at(line)
                                        ? FlowDirection::WithDigitized
                                        : FlowDirection::AgainstDigitized)
                        << "line " << line;
                } else {
                    // Round a loop the direction is not predicted. With, against and indeterminate
                    // are all accepted, as long as some direction was set.
                    EXPECT_NE(flow, FlowDirection::Uninitialized);
                }
            }
        }
    }
}

// Every junction as the origin, every method, against the breadth-first reference.
TEST(TraceFlowSolver, TracesEqualTheReference)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        for (const Variant& v : kVariants) {
            for (bool indeterminate : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << v.name
                                                  << ", indeterminate " << indeterminate);
                const Drainage d = MakeDrainage(seed, 6, 5, v.loop, v.isolated);
                NetworkCatalog catalog;
                auto network = LoadDrainage(catalog, d);
                LogicalNetwork& net = network->Logical();
                net.EstablishFlowDirection();
                // About one edge in ten is made indeterminate, after the flow has been
                // established, so that the setting of indeterminate tracing has edges to act on.
                // The standard fixes the output of mt19937, so a seed picks the same draws on
                // every platform.
                std::mt19937 random(seed);
                for (Eid e : net.Elements(ElementType::Edge))
                    if (random() % 10 == 0)
                        net.SetFlowDirection(e, FlowDirection::Indeterminate);
                // Taken after the last direction change. Reference gets no network, just these
                // copies, so taking them earlier would compare traces over two different sets of
                // directions.
                const std::vector<PlainEdge> edges = PlainEdges(net);

                for (Eid origin : net.Elements(ElementType::Junction)) {
                    TraceFlowSolver solver(net);
                    // A flag names a feature, not an element, so the element id is turned back
                    // into its class, object and sub id. The solver then has to resolve the flag
                    // to the same element, which puts that lookup under test too.
                    const ElementOwner owner = net.Owner(ElementType::Junction, origin);
                    solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
                    solver.SetTraceIndeterminateFlow(indeterminate);
                    for (FlowMethod method :
                         {FlowMethod::Upstream, FlowMethod::Downstream, FlowMethod::Connected}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "origin " << origin << ", method " << int(method));
                        const ReferenceTrace expected =
                            Reference(edges, origin, method, indeterminate);
                        const TraceResult found =
                            solver.FindFlowElements(method, FlowElements::JunctionsAndEdges);
                        ASSERT_EQ(found.junctions, expected.junctions);
                        ASSERT_EQ(found.edges, expected.edges);
                        // Leaving edges out of the request must empty that list, not just shorten
                        // it, although the trace had to walk edges to find the junctions.
                        EXPECT_EQ(solver.FindFlowElements(method, FlowElements::Junctions).edges,
                                  std::vector<Eid>{});
                        // With indeterminate edges walked both ways, being an end can depend on
                        // which edge arrived first. A junction with one incoming edge and one
                        // indeterminate edge is an end if entered by the indeterminate one, but
                        // can still be left if entered by the other. Ends are compared here just
                        // for directed traces that do not use such edges.
                        if (method != FlowMethod::Connected && !indeterminate) {
                            const TraceResult ends =
                                solver.FindFlowEndElements(method, FlowElements::Junctions);
                            ASSERT_EQ(ends.junctions, expected.endJunctions);
                        }
                    }
                }
            }
        }
    }
}

TEST(TraceFlowSolver, BarriersAndDisabledClassesStopTracesAsInTheReference)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        const Drainage d = MakeDrainage(seed, 6, 6, true, true);
        NetworkCatalog catalog;
        auto network = LoadDrainage(catalog, d);
        LogicalNetwork& net = network->Logical();
        net.EstablishFlowDirection();
        const std::vector<PlainEdge> edges = PlainEdges(net);
        std::mt19937 random(seed);
        std::vector<Eid> junctionBarriers, edgeBarriers;
        // Junction and edge barriers draw from one generator in turn, so swapping the two loops or
        // adding a draw between them changes which elements are stopped for a seed.
        for (Eid j : net.Elements(ElementType::Junction))
            if (random() % 8 == 0)
                junctionBarriers.push_back(j);
        for (Eid e : net.Elements(ElementType::Edge))
            if (random() % 8 == 0)
                edgeBarriers.push_back(e);
        std::set<Eid> stoppedJunctions(junctionBarriers.begin(), junctionBarriers.end());
        std::set<Eid> stoppedEdges(edgeBarriers.begin(), edgeBarriers.end());
        // The reference has no notion of a disabled class. Adding the edges of that class to its
        // stopped set states the rule being tested: disabling a class acts like a barrier on each
        // of its edges.
        for (const PlainEdge& e : edges)
            if (e.classId == kComplexEdgeClass)
                stoppedEdges.insert(e.eid);

        // Barrier junctions are used as origins as well, which covers a trace that is stopped
        // before its first move.
        for (Eid origin : net.Elements(ElementType::Junction)) {
            const ElementOwner owner = net.Owner(ElementType::Junction, origin);
            TraceFlowSolver solver(net);
            solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
            solver.PutElementBarriers(ElementType::Junction, junctionBarriers);
            solver.PutElementBarriers(ElementType::Edge, edgeBarriers);
            solver.SetDisabledClasses({kComplexEdgeClass});
            for (FlowMethod method :
                 {FlowMethod::Upstream, FlowMethod::Downstream, FlowMethod::Connected}) {
                SCOPED_TRACE(::testing::Message()
                             << "origin " << origin << ", method " << int(method));
                const ReferenceTrace expected =
                    Reference(edges, origin, method, false, stoppedJunctions, stoppedEdges);
                const TraceResult found =
                    solver.FindFlowElements(method, FlowElements::JunctionsAndEdges);
                ASSERT_EQ(found.junctions, expected.junctions);
                ASSERT_EQ(found.edges, expected.edges);
                if (method != FlowMethod::Connected) {
                    // Edges are requested here too, because barriers create the second kind of
                    // end: an edge that leads to a stopped junction. Such an edge is in the trace
                    // while the junction behind it is not.
                    const TraceResult ends =
                        solver.FindFlowEndElements(method, FlowElements::JunctionsAndEdges);
                    ASSERT_EQ(ends.junctions, expected.endJunctions);
                    ASSERT_EQ(ends.edges, expected.endEdges);
                }
            }
        }
    }
}

// Traces on one network from several threads at once: each gets working memory of its own
// while the network's is taken, and the same answers as one thread alone.
TEST(TraceFlowSolver, ConcurrentTracesOnOneNetworkAgree)
{
    const Drainage d = MakeDrainage(9, 12, 10, true, true);
    NetworkCatalog catalog;
    auto network = LoadDrainage(catalog, d);
    LogicalNetwork& net = network->Logical();
    net.EstablishFlowDirection();
    const std::vector<Eid> junctions = net.Elements(ElementType::Junction);
    // Builds a new solver per call, so threads share the network but no origins or settings.
    // Nothing in it changes the network, whose flow directions are set before the first call.
    auto trace = [&](Eid origin, FlowMethod method) {
        const ElementOwner owner = net.Owner(ElementType::Junction, origin);
        TraceFlowSolver solver(net);
        solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});
        return solver.FindFlowElements(method, FlowElements::JunctionsAndEdges).edges;
    };
    // The single-threaded answers, in the order of junctions, are complete before a thread starts
    // and are just read from then on.
    std::vector<std::vector<Eid>> alone;
    for (Eid j : junctions)
        alone.push_back(trace(j, FlowMethod::Upstream));
    // One counter per thread, sized up front: a thread writes to its own slot and the vector does
    // not grow, so no lock is needed. The slots add up mismatches over all 20 rounds.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes t while earlier threads are
    // already running. The other captures are references to locals, which stay alive since the
    // threads are joined before the test returns.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < junctions.size(); ++i)
                    mismatches[std::size_t(t)] +=
                        trace(junctions[i], FlowMethod::Upstream) != alone[i];
        });
    // Joining must come before the counters are read; it makes the writes of the threads visible
    // here.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Checks that a path is a walk from `from` through its edges, and answers what it costs.
double WalkCost(const LogicalNetwork& net, const PathResult& path, std::int32_t edgeWeight,
                std::int32_t junctionWeight)
{
    // Adds up the weights from the elements themselves instead of using the path's own segment
    // costs, so a right total on a wrong path is caught. Junction weights include both ends.
    double cost = 0.0;
    for (Eid j : path.junctions)
        cost += net.WeightValue(junctionWeight, ElementType::Junction, j);
    // A walk has one junction more than it has edges, so an empty path fails here; callers check
    // found first. This is an EXPECT because the fatal ASSERT form cannot be used in a function
    // that returns a value, and so the loop below needs its second bound to stay inside a junction
    // list that is too short.
    EXPECT_EQ(path.edges.size() + 1, path.junctions.size());
    for (std::size_t i = 0; i < path.edges.size() && i + 1 < path.junctions.size(); ++i) {
        const Eid e = path.edges[i];
        const Eid a = path.junctions[i], b = path.junctions[i + 1];
        // Either orientation passes: this proves that the elements join up, not that the flow
        // permits the step.
        EXPECT_TRUE((net.FromJunction(e) == a && net.ToJunction(e) == b) ||
                    (net.FromJunction(e) == b && net.ToJunction(e) == a))
            << "edge " << e << " does not join " << a << " and " << b;
        cost += net.WeightValue(edgeWeight, ElementType::Edge, e);
    }
    return cost;
}

TEST(TraceFlowSolver, PathsCostWhatTheReferenceFinds)
{
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        for (const Variant& v : kVariants) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << v.name);
            const Drainage d = MakeDrainage(seed, 6, 5, v.loop, v.isolated);
            NetworkCatalog catalog;
            auto network = LoadDrainage(catalog, d);
            LogicalNetwork& net = network->Logical();
            net.EstablishFlowDirection();
            const std::int32_t length = net.AddWeight("Length").index;
            const std::int32_t toll = net.AddWeight("Toll").index;
            std::mt19937 random(seed);
            // Edges cost their length and junctions a whole toll from 0 to 3, so a cheapest path
            // may make a detour round an expensive junction.
            for (Eid e : net.Elements(ElementType::Edge))
                net.SetWeightValue(length, ElementType::Edge, e, network->EdgeElementLength(e));
            for (Eid j : net.Elements(ElementType::Junction))
                net.SetWeightValue(toll, ElementType::Junction, j, double(random() % 4));

            std::vector<Eid> sinks;
            for (Eid j : net.Elements(ElementType::Junction))
                if (net.JunctionRole(j) == AncillaryRole::Sink)
                    sinks.push_back(j);
            const std::vector<Eid> junctions = net.Elements(ElementType::Junction);
            for (Eid origin : junctions) {
                SCOPED_TRACE(::testing::Message() << "origin " << origin);
                const ElementOwner owner = net.Owner(ElementType::Junction, origin);
                TraceFlowSolver solver(net);
                // With just the from-to weight set, it stands for both directions, which is why
                // WalkCost can read one weight whichever way an edge is used.
                solver.SetFromToEdgeWeight(length);
                solver.SetJunctionWeight(toll);
                solver.PutJunctionOrigins({{owner.classId, owner.objectId, owner.subId}});

                const std::vector<double> down =
                    ReferenceCosts(net, origin, FlowMethod::Downstream, false, length, toll);
                // Stays infinite when no sink can be reached, as from the isolated part. The
                // search must then report not found: ending at some other flow end is reserved for
                // networks without a sink.
                double best = std::numeric_limits<double>::infinity();
                for (Eid sink : sinks)
                    best = std::min(best, down[sink]);
                const PathResult toSink =
                    solver.FindPath(FlowMethod::Downstream, PathObjective::MinimumSum);
                ASSERT_EQ(toSink.found, best < std::numeric_limits<double>::infinity());
                if (toSink.found) {
                    ASSERT_EQ(toSink.segmentCosts.size(), 1u);
                    // Costs are compared, not the lists of elements, because different paths may
                    // tie. The tolerance absorbs rounding when the same lengths are added in
                    // another order.
                    EXPECT_NEAR(toSink.Cost(), best, 1e-9);
                    EXPECT_NEAR(WalkCost(net, toSink, length, toll), best, 1e-9);
                    EXPECT_EQ(toSink.junctions.front(), origin);
                    EXPECT_EQ(net.JunctionRole(toSink.junctions.back()), AncillaryRole::Sink);
                }

                // Between two junctions without regard to flow.
                const std::vector<double> any =
                    ReferenceCosts(net, origin, FlowMethod::Connected, false, length, toll);
                // The draw can hit the origin itself, so a pair of equal origins is among the
                // cases.
                const Eid other = junctions[random() % junctions.size()];
                const ElementOwner otherOwner = net.Owner(ElementType::Junction, other);
                // Replaces the earlier single origin. Having two origins turns the search from one
                // towards a sink into one between the given junctions.
                solver.PutJunctionOrigins(
                    {{owner.classId, owner.objectId, owner.subId},
                     {otherOwner.classId, otherOwner.objectId, otherOwner.subId}});
                const PathResult between =
                    solver.FindPath(FlowMethod::Connected, PathObjective::MinimumSum);
                ASSERT_EQ(between.found, any[other] < std::numeric_limits<double>::infinity());
                if (between.found) {
                    EXPECT_NEAR(between.Cost(), any[other], 1e-9);
                    EXPECT_NEAR(WalkCost(net, between, length, toll), any[other], 1e-9);
                    EXPECT_EQ(between.junctions.back(), other);
                }
            }
        }
    }
}

// 1 (sink) <-a- 2 <-b- 3 <-c- 4, and d from 5 into 3; e digitised against the flow from 2 to 6.
class Chain : public ::testing::Test
{
  protected:
    // The list j counts from 0 while object ids count from 1, so j[2] is junction 3. Edge ids run
    // from 1 in the order added, which makes the costs a 10, b 20, c 30, d 40 and e 50. The second
    // weight is 1 throughout, so a total shows in which direction an edge was charged. Edge e is
    // drawn from 2 to 6 but flows from 6 to 2.
    void SetUp() override
    {
        for (std::int32_t i = 1; i <= 6; ++i)
            j.push_back(net.AddJunction({1, i, 0}, {double(i), 0},
                                        i == 1 ? AncillaryRole::Sink : AncillaryRole::None));
        a = net.AddEdge({2, 1, 0}, j[1], j[0], FlowDirection::WithDigitized);
        b = net.AddEdge({2, 2, 0}, j[2], j[1], FlowDirection::WithDigitized);
        c = net.AddEdge({2, 3, 0}, j[3], j[2], FlowDirection::WithDigitized);
        d = net.AddEdge({3, 4, 0}, j[4], j[2], FlowDirection::WithDigitized);
        e = net.AddEdge({2, 5, 0}, j[1], j[5], FlowDirection::AgainstDigitized);
        cost = net.AddWeight("Cost").index;
        back = net.AddWeight("Back").index;
        for (Eid edge : net.Elements(ElementType::Edge)) {
            net.SetWeightValue(cost, ElementType::Edge, edge, 10.0 * edge);
            net.SetWeightValue(back, ElementType::Edge, edge, 1.0);
        }
    }

    // The test framework builds a new fixture for each test, so a test may add weights or spoil
    // values without affecting the others.
    LogicalNetwork net{"Chain"};
    std::vector<Eid> j;
    Eid a = 0, b = 0, c = 0, d = 0, e = 0;
    std::int32_t cost = -1, back = -1;
};

TEST_F(Chain, EdgeFlagsTraceFromThePointOnTheEdge)
{
    TraceFlowSolver solver(net);
    // The flagged edge belongs to the trace in both directions, but the trace leaves it by one
    // end: junction 3 going downstream, junction 4 going upstream. Edge d is therefore missing
    // from the upstream result, although it flows into 3.
    solver.PutEdgeOrigins({{2, 3, 0}}); // on c
    const TraceResult down =
        solver.FindFlowElements(FlowMethod::Downstream, FlowElements::JunctionsAndEdges);
    EXPECT_EQ(down.edges, (std::vector<Eid>{a, b, c}));
    EXPECT_EQ(down.junctions, (std::vector<Eid>{j[0], j[1], j[2]}));
    const TraceResult up =
        solver.FindFlowElements(FlowMethod::Upstream, FlowElements::JunctionsAndEdges);
    EXPECT_EQ(up.edges, (std::vector<Eid>{c}));
    EXPECT_EQ(up.junctions, (std::vector<Eid>{j[3]}));

    // Edge and junction origins are separate lists. Without this, the flag on c would remain an
    // origin beside the two junctions.
    solver.PutEdgeOrigins({});
    solver.PutJunctionOrigins({{1, 4, 0}, {1, 6, 0}}); // two flags: the union of their traces
    const TraceResult both = solver.FindFlowElements(FlowMethod::Downstream, FlowElements::Edges);
    EXPECT_EQ(both.edges, (std::vector<Eid>{a, b, c, e}));
    EXPECT_TRUE(both.junctions.empty());
    // Both traces run into junction 1, which is reported once.
    EXPECT_EQ(solver.FindFlowEndElements(FlowMethod::Downstream, FlowElements::Junctions).junctions,
              (std::vector<Eid>{j[0]}));
}

TEST_F(Chain, FiltersRefuseElementsByWeightRanges)
{
    TraceFlowSolver solver(net);
    solver.PutJunctionOrigins({{1, 1, 0}});
    // Edges costing 15 to 35 pass (b, c); with "not" the others do.
    solver.SetEdgeFilter({cost, -1, 0, false, {{15, 35}}});
    // The sole edge at junction 1 is a, and its cost of 10 is below the range, so the trace ends
    // before it takes an edge.
    EXPECT_TRUE(solver.FindFlowElements(FlowMethod::Upstream, FlowElements::Edges).edges.empty());
    solver.PutJunctionOrigins({{1, 2, 0}});
    EXPECT_EQ(solver.FindFlowElements(FlowMethod::Upstream, FlowElements::Edges).edges,
              (std::vector<Eid>{b, c}));
    // Inverted, the filter refuses b (20) and c (30). Edge d (40) would pass, but it can be
    // reached only through b, so it is absent.
    solver.SetEdgeFilter({cost, -1, 0, true, {{15, 35}}});
    EXPECT_EQ(solver.FindFlowElements(FlowMethod::Connected, FlowElements::Edges).edges,
              (std::vector<Eid>{a, e}));
    // The to-from weight decides for edges walked against their digitised direction.
    solver.SetEdgeFilter({cost, back, 0, false, {{0, 1}}});
    // Going up from 2, the edges b, c and d are walked against their drawing and read 1 from the
    // second weight, which is in range. Edge e is walked as drawn, so its cost of 50 is tested and
    // refused.
    EXPECT_EQ(solver.FindFlowElements(FlowMethod::Upstream, FlowElements::Edges).edges,
              (std::vector<Eid>{b, c, d}));

    // A default filter has no ranges and so lets everything through; this removes the edge filter
    // before the junction filter is tried.
    solver.SetEdgeFilter({});
    const std::int32_t height = net.AddWeight("Height").index;
    // Junction 3 alone gets a height, outside the range of -1 to 1. The junctions left without one
    // must still pass.
    net.SetWeightValue(height, ElementType::Junction, j[2], 5.0);
    solver.SetJunctionFilter({height, -1, 0, false, {{-1, 1}}});
    const TraceResult up =
        solver.FindFlowElements(FlowMethod::Upstream, FlowElements::JunctionsAndEdges);
    EXPECT_EQ(up.junctions, (std::vector<Eid>{j[1], j[5]}));
    EXPECT_EQ(up.edges, (std::vector<Eid>{b, e})); // b leads to the refused junction 3
}

TEST_F(Chain, PathsUseDirectionalWeightsAndTheirEdgeCountWithout)
{
    TraceFlowSolver solver(net);
    solver.PutJunctionOrigins({{1, 5, 0}});
    PathResult path = solver.FindPath(FlowMethod::Downstream, PathObjective::MinimumSum);
    ASSERT_TRUE(path.found);
    // Path lists keep the order of travel, unlike trace results, which are ascending.
    EXPECT_EQ(path.edges, (std::vector<Eid>{d, b, a}));
    EXPECT_EQ(path.junctions, (std::vector<Eid>{j[4], j[2], j[1], j[0]}));
    EXPECT_EQ(path.Cost(), 3.0); // no weights: one per edge

    solver.SetFromToEdgeWeight(cost);
    solver.SetToFromEdgeWeight(back);
    // Three origins make two segments, visited in the order given, with one cost for each.
    solver.PutJunctionOrigins({{1, 1, 0}, {1, 5, 0}, {1, 6, 0}});
    path = solver.FindPath(FlowMethod::Connected, PathObjective::MinimumSum);
    ASSERT_TRUE(path.found);
    // 1 -> 5 walks a, b and d against their digitised direction (1 each); 5 -> 6 walks d, b
    // along (40 + 20) and e along (50).
    EXPECT_EQ(path.segmentCosts, (std::vector<double>{3.0, 110.0}));
    EXPECT_EQ(path.edges, (std::vector<Eid>{a, b, d, b, e}));

    // Upstream from the sink with no sources ends at the cheapest flow end (4 costs 3 against
    // the flow, 6 costs 51); a flag on a barrier finds none.
    solver.PutJunctionOrigins({{1, 1, 0}});
    path = solver.FindPath(FlowMethod::Upstream, PathObjective::MinimumSum);
    ASSERT_TRUE(path.found);
    // Junction 5 also costs 3, by a, b and d, so this result rests on the rule that ties go to the
    // lower element id.
    EXPECT_EQ(path.junctions.back(), j[3]);
    EXPECT_EQ(path.Cost(), 3.0);
    solver.PutElementBarriers(ElementType::Junction, {j[0]});
    EXPECT_FALSE(solver.FindPath(FlowMethod::Upstream, PathObjective::MinimumSum).found);
    EXPECT_TRUE(solver.FindFlowElements(FlowMethod::Upstream, FlowElements::JunctionsAndEdges)
                    .junctions.empty());
}

TEST_F(Chain, RefusesFlagsOffTheNetworkAndNegativeWeights)
{
    // One refused call and the exact text it must give. The call receives a fresh solver, so
    // settings do not carry over between cases, but the network is shared by them.
    struct Case {
        const char* what;
        std::function<void(TraceFlowSolver&)> call;
        std::string message;
    };
    const std::vector<Case> cases{
        {"junction flag",
         [](TraceFlowSolver& s) {
             s.PutJunctionOrigins({{1, 99, 0}});
             s.FindFlowElements(FlowMethod::Downstream, FlowElements::Junctions);
         },
         "The junction flag (class 1, object 99, sub id 0) is on no junction of Chain."},
        {"edge flag",
         [](TraceFlowSolver& s) {
             // Object 1 of class 2 does exist, as edge a with sub id 0. The flag must still be
             // refused, because the sub id is part of the match.
             s.PutEdgeOrigins({{2, 1, 3}});
             s.FindFlowElements(FlowMethod::Downstream, FlowElements::Junctions);
         },
         "The edge flag (class 2, object 1, sub id 3) is on no edge of Chain."},
        {"one origin between",
         [](TraceFlowSolver& s) {
             // Without a flow direction there is no sink or source to aim for, so a connected
             // search cannot run from one origin.
             s.PutJunctionOrigins({{1, 2, 0}});
             s.FindPath(FlowMethod::Connected, PathObjective::MinimumSum);
         },
         "A path search on Chain needs two origins."},
        {"negative weight",
         [&](TraceFlowSolver& s) {
             // Changes the shared network, hence the capture by reference. The path from 4 goes
             // down c and then b, so the search does meet the negative value.
             net.SetWeightValue(cost, ElementType::Edge, b, -1.0);
             s.SetFromToEdgeWeight(cost);
             s.PutJunctionOrigins({{1, 4, 0}});
             s.FindPath(FlowMethod::Downstream, PathObjective::MinimumSum);
         },
         "Edge element 2 of Chain has the weight -1.000000; paths need weights of 0 or more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceFlowSolver solver(net);
        try {
            c.call(solver);
            // Reached when the call returns normally; without it, a case that raises no error
            // would pass.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
}

} // namespace
} // namespace platform::network
