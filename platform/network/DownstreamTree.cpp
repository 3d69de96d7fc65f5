/*
 * Picks the targets of a network and runs one Dijkstra search against the flow from all of them
 * together. The constructor does all the work: it groups junctions into connected parts, chooses
 * the targets of each part, then settles junctions by rising cost into m_steps and m_order. The
 * accessors only look up m_steps through Step, which checks the id first. The solver is read
 * during construction alone, while the network is held by reference and must outlive the tree.
 */
#include "platform/network/DownstreamTree.h"

#include "platform/com/Error.h"
#include "platform/network/LogicalNetwork.h"
#include "platform/network/TraceFlowSolver.h"

#include <numeric>
#include <queue>
#include <tuple>

namespace platform::network
{

namespace
{

/// Connected parts of the network, whatever the flow, barriers and disabled classes: a barrier
/// makes no new targets, it cuts junctions off theirs.
class Parts
{
  public:
    explicit Parts(std::size_t size) : m_parent(size)
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }
    // Points each visited element at its grandparent while climbing, so later look-ups get
    // shorter. With parents 3 -> 2 -> 1 -> 1, Find(3) sets the parent of 3 to 1 and returns 1.
    std::size_t Find(std::size_t x)
    {
        while (m_parent[x] != x)
            x = m_parent[x] = m_parent[m_parent[x]];
        return x;
    }
    void Join(std::size_t a, std::size_t b) { m_parent[Find(a)] = Find(b); }

  private:
    std::vector<std::size_t> m_parent;
};

} // namespace

DownstreamTree::DownstreamTree(const TraceFlowSolver& solver) : m_network(solver.SourceNetwork())
{
    const LogicalNetwork& n = m_network;
    // Junction ids index the vectors directly, hence one slot more than the highest id; slot 0
    // stays empty, as id 0 means none.
    const std::size_t size = std::size_t(n.MaxEid(ElementType::Junction)) + 1;
    m_steps.assign(size, Entry{});
    const std::vector<Eid> junctions = n.Elements(ElementType::Junction);

    // Targets: the sinks of each connected part, else the part's flow ends.
    Parts parts(size);
    for (Eid e : n.Elements(ElementType::Edge))
        parts.Join(std::size_t(n.FromJunction(e)), std::size_t(n.ToJunction(e)));
    std::vector<char> partHasSink(size, 0);
    // A stopped sink does not count, so a part whose sinks are all stopped falls back to its flow
    // ends.
    for (Eid j : junctions)
        if (!solver.JunctionStopped(j) && n.JunctionRole(j) == AncillaryRole::Sink)
            partHasSink[parts.Find(std::size_t(j))] = 1;
    auto isFlowEnd = [&](Eid j) {
        // No move to another junction; a single way out that also led in (an edge traced both
        // ways) is no way out either, as a trace arriving by it ends there.
        int leaving = 0;
        bool twoWay = false;
        for (Eid e : n.AdjacentEdges(j)) {
            if (!solver.MoveAllowed(e, j, FlowMethod::Downstream))
                continue;
            const Eid other = n.FromJunction(e) == j ? n.ToJunction(e) : n.FromJunction(e);
            if (other == j || solver.JunctionStopped(other))
                continue;
            ++leaving;
            // Overwritten by each way out, which does no harm: it is read only when there was
            // exactly one.
            twoWay = solver.MoveAllowed(e, other, FlowMethod::Downstream);
        }
        return leaving == 0 || (leaving == 1 && twoWay);
    };

    using Key = std::tuple<double, std::int32_t, Eid>; // cost, edges, junction
    std::priority_queue<Key, std::vector<Key>, std::greater<>> queue;
    for (Eid j : junctions) {
        if (solver.JunctionStopped(j))
            continue;
        const bool target = partHasSink[parts.Find(std::size_t(j))]
                                ? n.JunctionRole(j) == AncillaryRole::Sink
                                : isFlowEnd(j);
        if (!target)
            continue;
        const double own = solver.JunctionCost(j);
        // No later offer replaces a target's entry: its cost would include this same junction
        // cost, and at equal cost its one or more edges lose to 0.
        m_steps[std::size_t(j)] = Entry{j, own, 0, 0, 0};
        queue.push({own, 0, j});
    }
    std::vector<char> settled(size, 0);
    m_order.reserve(junctions.size());
    while (!queue.empty()) {
        const auto [c, edges, j] = queue.top();
        queue.pop();
        // An improved junction is pushed again rather than updated in the queue, so its outdated
        // entries surface later and are dropped here.
        if (settled[std::size_t(j)])
            continue;
        settled[std::size_t(j)] = 1;
        m_order.push_back(j);
        const Entry& here = m_steps[std::size_t(j)];
        for (Eid e : n.AdjacentEdges(j)) {
            const Eid from = n.FromJunction(e);
            const Eid v = from == j ? n.ToJunction(e) : from;
            // The search goes from j back to v, but the flow goes from v to j, so the move and the
            // edge cost are asked for from v's side.
            if (v == j || settled[std::size_t(v)] || solver.JunctionStopped(v) ||
                !solver.MoveAllowed(e, v, FlowMethod::Downstream))
                continue;
            const double vc = c + solver.EdgeCost(e, from == v) + solver.JunctionCost(v);
            Entry& there = m_steps[std::size_t(v)];
            // With cost 4 over 3 edges stored, an offer of 4 over 2 edges wins, and one of 4 over
            // 3 edges wins only by a lower edge id. An offer has one edge more than the junction
            // it comes from and no lower cost, so settled entries are final even where weights are
            // 0.
            const bool better =
                there.target == 0 || vc < there.cost ||
                (vc == there.cost &&
                 (edges + 1 < there.edges || (edges + 1 == there.edges && e < there.nextEdge)));
            if (!better)
                continue;
            there = Entry{here.target, vc, edges + 1, e, j};
            queue.push({vc, edges + 1, v});
        }
    }
}

const DownstreamTree::Entry& DownstreamTree::Step(Eid junction) const
{
    if (junction <= 0 || std::size_t(junction) >= m_steps.size() ||
        !m_network.HasElement(ElementType::Junction, junction))
        throw Error(errors::kNotFound, "DownstreamTree",
                    "Junction element " + std::to_string(junction) + " is not in " +
                        m_network.NetworkName() + ".");
    return m_steps[std::size_t(junction)];
}

std::vector<Eid> DownstreamTree::PathEdges(Eid junction) const
{
    std::vector<Eid> edges;
    // Ends at a target, whose nextEdge is 0; a junction that reaches none has 0 at once and gives
    // an empty list.
    for (Eid j = junction; Step(j).nextEdge != 0; j = Step(j).nextJunction)
        edges.push_back(Step(j).nextEdge);
    return edges;
}

} // namespace platform::network
