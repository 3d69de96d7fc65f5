/*
 * Checks the tree against two independent answers and against hand-made cuts. The first test
 * compares it, junction by junction, with a slow reference search on generated networks full of
 * ties and cycles. The second compares it with the solver's own path search on a tree-shaped
 * network, where ties cannot arise. The last covers barriers, disabled classes and the error for a
 * negative weight. The random generators have fixed seeds, so a failure can be repeated from the
 * seed in its trace.
 */
#include "platform/com/Error.h"
#include "platform/network/DownstreamTree.h"
#include "platform/network/LogicalNetwork.h"
#include "platform/network/TraceFlowSolver.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <tuple>

namespace platform::network
{
namespace
{

/// A made-up network: braided flow towards one or two sinks, a flow cycle with a way out, and a
/// part of its own without a sink; edges digitised either way, with an integer weight "Cost" of
/// 1 to 3 (so that many ways tie).
struct Braided {
    LogicalNetwork net{"Braided"};
    std::int32_t weight = 0;

    Braided(std::uint32_t seed, int size, bool twoSinks)
    {
        std::mt19937 random(seed);
        weight = net.AddWeight("Cost").index;
        std::vector<Eid> j;
        for (int i = 0; i < size; ++i)
            j.push_back(net.AddJunction({1, i + 1, 0}, {double(i), 0.0},
                                        i == 0 || (twoSinks && i == 1) ? AncillaryRole::Sink
                                                                       : AncillaryRole::None));
        // Adds an edge that flows from up to down, but is digitised that way only about half the
        // time; in the other half the ends are swapped and the flow is set against the digitised
        // direction. Both branches thus mean the same flow, and the tree must not depend on which
        // was drawn. The highest edge id plus one serves as a fresh object id.
        auto flowEdge = [&](Eid up, Eid down) {
            const bool along = random() % 2 == 0;
            const Eid e = along ? net.AddEdge({2, int(net.MaxEid(ElementType::Edge)) + 1, 0}, up,
                                              down, FlowDirection::WithDigitized)
                                : net.AddEdge({2, int(net.MaxEid(ElementType::Edge)) + 1, 0}, down,
                                              up, FlowDirection::AgainstDigitized);
            net.SetWeightValue(weight, ElementType::Edge, e, double(1 + random() % 3));
        };
        // Flow here runs only to a lower index, so this stretch has no cycles. Both ways of a
        // junction may pick the same neighbour, which gives parallel edges and tests the tie on
        // edge id. With one sink, junction 1 is a dead end without a role: where it shares a part
        // with the sink, it must come out as reaching no target.
        for (int i = 2; i < size; ++i) {
            const int ways = 1 + int(random() % 2);
            for (int w = 0; w < ways; ++w)
                flowEdge(j[i], j[random() % i]);
            if (random() % 7 == 0) // an edge of no flow
                net.AddEdge({2, int(net.MaxEid(ElementType::Edge)) + 1, 0}, j[i], j[random() % i],
                            FlowDirection::Uninitialized);
        }
        // A cycle a -> b -> c -> a, left by c -> sink.
        const Eid a = net.AddJunction({1, 1001, 0}, {}), b = net.AddJunction({1, 1002, 0}, {}),
                  c = net.AddJunction({1, 1003, 0}, {});
        flowEdge(a, b);
        flowEdge(b, c);
        flowEdge(c, a);
        // This way out also joins the cycle to the first sink's part, so that a, b and c must
        // drain to a sink instead of counting as a part without one.
        flowEdge(c, j[0]);
        // A part without a sink: p -> q -> r, s -> q; t is on it by an edge of no flow.
        const Eid p = net.AddJunction({1, 2001, 0}, {}), q = net.AddJunction({1, 2002, 0}, {}),
                  r = net.AddJunction({1, 2003, 0}, {}), s = net.AddJunction({1, 2004, 0}, {}),
                  t = net.AddJunction({1, 2005, 0}, {});
        flowEdge(p, q);
        flowEdge(q, r);
        flowEdge(s, q);
        // Joins t to the part without giving it a way out, so t is a flow end beside r and a
        // target of its own at cost 0.
        net.AddEdge({2, int(net.MaxEid(ElementType::Edge)) + 1, 0}, t, p,
                    FlowDirection::Indeterminate);
    }
};

/// The plain reference: Bellman-Ford over (cost, edges, next edge), relaxed until nothing
/// changes, from targets found by looking at each junction's flow alone.
std::map<Eid, std::tuple<double, std::int32_t, Eid>> Reference(const LogicalNetwork& n,
                                                               std::int32_t weight)
{
    // Gives the junction that flow along e leads to from at, or 0 when the edge flows towards at
    // or has no set direction.
    auto downstreamEnd = [&](Eid e, Eid at) -> Eid {
        const FlowDirection f = n.GetFlowDirection(e);
        if (f == FlowDirection::WithDigitized && n.FromJunction(e) == at)
            return n.ToJunction(e);
        if (f == FlowDirection::AgainstDigitized && n.ToJunction(e) == at)
            return n.FromJunction(e);
        return 0;
    };
    // Parts by repeated relabelling.
    std::map<Eid, Eid> part;
    for (Eid j : n.Elements(ElementType::Junction))
        part[j] = j;
    // Each pass gives both ends of an edge the lower of their labels. It stops when a whole pass
    // changes nothing, and each part then carries its lowest junction id.
    for (bool changed = true; changed;) {
        changed = false;
        for (Eid e : n.Elements(ElementType::Edge)) {
            Eid& a = part[n.FromJunction(e)];
            Eid& b = part[n.ToJunction(e)];
            if (a != b) {
                a = b = std::min(a, b);
                changed = true;
            }
        }
    }
    std::map<Eid, bool> sinkIn;
    // A part not seen before starts as false, and one sink is enough to keep it true for the
    // junctions that follow.
    for (Eid j : n.Elements(ElementType::Junction))
        sinkIn[part[j]] = sinkIn[part[j]] || n.JunctionRole(j) == AncillaryRole::Sink;
    std::map<Eid, std::tuple<double, std::int32_t, Eid>> best;
    for (Eid j : n.Elements(ElementType::Junction)) {
        bool leaves = false;
        for (Eid e : n.AdjacentEdges(j))
            leaves = leaves || downstreamEnd(e, j) != 0;
        // The start value of a target is the smallest possible tuple: an offer has at least one
        // edge, so it can never replace it.
        if (sinkIn[part[j]] ? n.JunctionRole(j) == AncillaryRole::Sink : !leaves)
            best[j] = {0.0, 0, 0};
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (Eid v : n.Elements(ElementType::Junction))
            for (Eid e : n.AdjacentEdges(v)) {
                const Eid u = downstreamEnd(e, v);
                if (u == 0 || !best.count(u))
                    continue;
                const auto& [c, k, ignored] = best.at(u);
                // Tuples compare cost first, then edge count, then edge id, which is the tie rule
                // of the tree. For example {4, 2, 9} beats {4, 3, 1}, as the edge id matters only
                // when the first two are equal.
                const std::tuple<double, std::int32_t, Eid> offer{
                    c + n.WeightValue(weight, ElementType::Edge, e), k + 1, e};
                if (!best.count(v) || offer < best.at(v)) {
                    best[v] = offer;
                    changed = true;
                }
            }
    }
    return best;
}

TEST(DownstreamTree, EveryJunctionTakesTheCheapestWayToItsTargetAsAPlainBellmanFordDoes)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        for (bool twoSinks : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", two sinks " << twoSinks);
            Braided b(seed, 40, twoSinks);
            TraceFlowSolver solver(b.net);
            solver.SetFromToEdgeWeight(b.weight);
            const DownstreamTree tree(solver);
            const auto expected = Reference(b.net, b.weight);
            // Where each junction stands in Order(), used below to check that a next junction
            // comes before those that drain through it.
            std::map<Eid, std::size_t> position;
            for (std::size_t i = 0; i < tree.Order().size(); ++i)
                position[tree.Order()[i]] = i;
            // Together with the look-ups below, this rules out both missing junctions and extra
            // ones that the reference does not reach.
            EXPECT_EQ(position.size(), expected.size());
            for (Eid j : b.net.Elements(ElementType::Junction)) {
                SCOPED_TRACE(::testing::Message() << "junction " << j);
                if (!expected.count(j)) {
                    EXPECT_FALSE(tree.Reaches(j));
                    EXPECT_EQ(tree.NextEdge(j), 0);
                    continue;
                }
                ASSERT_TRUE(tree.Reaches(j));
                const auto& [cost, edges, next] = expected.at(j);
                // Exact comparison works because the weights are small whole numbers, whose sums a
                // double holds without rounding.
                EXPECT_EQ(tree.Cost(j), cost);
                EXPECT_EQ(tree.EdgeCount(j), edges);
                EXPECT_EQ(tree.NextEdge(j), next);
                if (next == 0)
                    continue;
                const Eid down = tree.NextJunction(j);
                EXPECT_EQ(tree.Target(j), tree.Target(down));
                EXPECT_LT(position.at(down), position.at(j));
                EXPECT_EQ(tree.PathEdges(j).size(), std::size_t(edges));
            }
        }
    }
}

TEST(DownstreamTree, AgreesWithThePathSearchWhereTheWayIsUnique)
{
    // A tree towards one sink: every junction's way is its only one.
    LogicalNetwork net("Tree");
    const std::int32_t length = net.AddWeight("Length").index;
    const std::int32_t toll = net.AddWeight("Toll").index;
    std::mt19937 random(7);
    std::vector<Eid> j{net.AddJunction({1, 1, 0}, {}, AncillaryRole::Sink)};
    for (int i = 1; i < 60; ++i) {
        j.push_back(net.AddJunction({1, i + 1, 0}, {}));
        net.SetWeightValue(toll, ElementType::Junction, j.back(), double(random() % 5));
        // Each new junction gets a single edge, to one added earlier, so its way down to the sink
        // is the only one.
        const Eid e =
            net.AddEdge({2, i, 0}, j.back(), j[random() % i], FlowDirection::WithDigitized);
        net.SetWeightValue(length, ElementType::Edge, e, 0.5 + double(random() % 100));
    }
    TraceFlowSolver solver(net);
    solver.SetFromToEdgeWeight(length);
    solver.SetJunctionWeight(toll);
    const DownstreamTree tree(solver);
    for (Eid start : j) {
        // The path search answers for one origin, so it needs a fresh solver for each start, while
        // the tree above was built once for all.
        TraceFlowSolver single(net);
        single.SetFromToEdgeWeight(length);
        single.SetJunctionWeight(toll);
        single.PutJunctionOrigins({{1, net.Owner(ElementType::Junction, start).objectId, 0}});
        const PathResult path = single.FindPath(FlowMethod::Downstream, PathObjective::MinimumSum);
        ASSERT_TRUE(path.found);
        // The tolls of both ends are part of the cost on either side; at the sink itself the path
        // has no edges.
        EXPECT_DOUBLE_EQ(tree.Cost(start), path.Cost()) << start;
        EXPECT_EQ(tree.PathEdges(start), path.edges) << start;
    }
}

TEST(DownstreamTree, BarriersDisabledClassesAndBadWeights)
{
    // 4 -> 3 -> 2 -> 1 (sink), and 5 -> 2 by an edge of class 3.
    LogicalNetwork net("Line");
    const std::int32_t weight = net.AddWeight("Length").index;
    std::vector<Eid> j;
    for (int i = 1; i <= 5; ++i)
        j.push_back(
            net.AddJunction({1, i, 0}, {}, i == 1 ? AncillaryRole::Sink : AncillaryRole::None));
    net.AddEdge({2, 1, 0}, j[1], j[0], FlowDirection::WithDigitized);
    net.AddEdge({2, 2, 0}, j[2], j[1], FlowDirection::WithDigitized);
    net.AddEdge({2, 3, 0}, j[3], j[2], FlowDirection::WithDigitized);
    const Eid side = net.AddEdge({3, 1, 0}, j[4], j[1], FlowDirection::WithDigitized);

    TraceFlowSolver solver(net);
    // The barrier stops j[2] itself and cuts off j[3], whose only way leads through it. Disabling
    // class 3 takes away the only edge of j[4].
    solver.PutElementBarriers(ElementType::Junction, {j[2]});
    solver.SetDisabledClasses({3});
    const DownstreamTree tree(solver);
    EXPECT_EQ(tree.Order(), (std::vector<Eid>{j[0], j[1]}));
    EXPECT_EQ(tree.Cost(j[1]), 1.0); // one per edge without weights
    for (Eid cut : {j[2], j[3], j[4]})
        EXPECT_FALSE(tree.Reaches(cut)) << cut;

    net.SetWeightValue(weight, ElementType::Edge, side, -2.0);
    // A new solver without barriers or disabled classes, so that the search meets the side edge
    // and its negative weight.
    TraceFlowSolver weighted(net);
    weighted.SetFromToEdgeWeight(weight);
    try {
        // The braces matter: with parentheses this would declare a variable named weighted instead
        // of building a tree from the solver.
        DownstreamTree{weighted};
        FAIL() << "a negative weight was taken";
    } catch (const Error& e) {
        // The text must stand at the very start of the message. The side edge was the fourth one
        // added, hence element 4.
        EXPECT_EQ(std::string(e.what()).find("Edge element 4 of Line has the weight -2"), 0u)
            << e.what();
    }
}

} // namespace
} // namespace platform::network
