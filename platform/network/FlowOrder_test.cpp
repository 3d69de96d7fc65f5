/*
 * Compares FlowOrder with reachability found by a plain walk over random graphs, then checks it on
 * a small network read through a TraceFlowSolver. The random test looks at node pairs and
 * relations between parts, not at fixed part numbers, so another valid order would pass as well.
 * The second test shows how flow directions, a cycle and a junction barrier shape the graph.
 */
#include "platform/network/FlowOrder.h"
#include "platform/network/LogicalNetwork.h"
#include "platform/network/TraceFlowSolver.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace platform::network
{
namespace
{

/// Every node each node reaches, by plain depth-first walks.
std::vector<std::set<std::int32_t>> Reach(const std::vector<std::vector<std::int32_t>>& down)
{
    std::vector<std::set<std::int32_t>> reach(down.size());
    for (std::size_t start = 0; start < down.size(); ++start) {
        // The start is not put into its own set here, so it appears there only if a cycle or
        // self-loop leads back to it.
        std::vector<std::int32_t> stack{std::int32_t(start)};
        while (!stack.empty()) {
            const std::int32_t n = stack.back();
            stack.pop_back();
            for (std::int32_t m : down[std::size_t(n)])
                if (reach[start].insert(m).second)
                    stack.push_back(m);
        }
    }
    return reach;
}

TEST(FlowOrder, PartsAreTheCyclesAndComeAfterEverythingThatFlowsIntoThem)
{
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // A fixed seed makes a failing graph repeatable, and the raw mt19937 output is the same
        // with every standard library.
        std::mt19937 random(seed);
        const int size = 30;
        std::vector<std::vector<std::int32_t>> down(size);
        for (int i = 0; i < size; ++i)
            for (int k = 0, n = int(random() % 3); k < n; ++k)
                down[std::size_t(i)].push_back(std::int32_t(random() % size));
        const FlowOrder order(down);
        const auto reach = Reach(down);
        for (int a = 0; a < size; ++a) {
            for (int b = 0; b < size; ++b) {
                const bool together = reach[a].count(b) && reach[b].count(a);
                // A node on no cycle does not reach itself, so a == b needs its own term.
                EXPECT_EQ(order.PartOf(a) == order.PartOf(b), a == b || together) << a << " " << b;
                if (reach[a].count(b) && !together) {
                    EXPECT_LT(order.PartOf(a), order.PartOf(b)) << a << " " << b;
                }
            }
            std::set<std::int32_t> parts;
            for (std::int32_t m : down[std::size_t(a)])
                if (order.PartOf(m) != order.PartOf(a))
                    parts.insert(order.PartOf(m));
            // A part is a split when all its nodes together flow into more than one part.
            if (parts.size() > 1) {
                // The check runs one way: one node with two target parts proves a split, but a
                // part may also split through several nodes together.
                EXPECT_TRUE(order.IsSplit(order.PartOf(a)));
            }
        }
    }
}

TEST(FlowOrder, FromASolverFollowsTheDownstreamMoves)
{
    // 1 -> 2 -> 3 (sink), 2 -> 4, and 4 -> 5 -> 4 by two edges; 6 is stopped by a barrier.
    LogicalNetwork net("Moves");
    std::vector<Eid> j;
    for (int i = 1; i <= 6; ++i)
        j.push_back(net.AddJunction({1, i, 0}, {}));
    net.AddEdge({2, 1, 0}, j[0], j[1], FlowDirection::WithDigitized);
    // Digitized from j[2] to j[1] but flowing against that, so the flow runs from j[1] to j[2].
    net.AddEdge({2, 2, 0}, j[2], j[1], FlowDirection::AgainstDigitized);
    net.AddEdge({2, 3, 0}, j[1], j[3], FlowDirection::WithDigitized);
    net.AddEdge({2, 4, 0}, j[3], j[4], FlowDirection::WithDigitized);
    net.AddEdge({2, 5, 0}, j[4], j[3], FlowDirection::WithDigitized);
    net.AddEdge({2, 6, 0}, j[5], j[0], FlowDirection::WithDigitized);
    TraceFlowSolver solver(net);
    solver.PutElementBarriers(ElementType::Junction, {j[5]});
    const FlowOrder order(solver);
    // Six junctions less the stopped one leave five, and the cycle of j[3] and j[4] counts once:
    // four parts.
    EXPECT_EQ(order.PartCount(), 4);
    EXPECT_EQ(order.PartOf(j[5]), -1);
    EXPECT_EQ(order.PartOf(j[3]), order.PartOf(j[4]));
    EXPECT_EQ(order.Nodes(order.PartOf(j[4])), (std::vector<std::int32_t>{j[3], j[4]}));
    EXPECT_TRUE(order.IsSplit(order.PartOf(j[1])));
    EXPECT_FALSE(order.IsSplit(order.PartOf(j[0])));
    EXPECT_LT(order.PartOf(j[0]), order.PartOf(j[1]));
    EXPECT_LT(order.PartOf(j[1]), order.PartOf(j[2]));
    EXPECT_EQ(order.Upstream(order.PartOf(j[3])), std::vector<std::int32_t>{order.PartOf(j[1])});
}

} // namespace
} // namespace platform::network
