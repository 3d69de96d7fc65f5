/*
 * Groups the nodes of a directed graph into strongly connected parts and numbers them so that flow
 * between parts runs from lower to higher numbers. One constructor takes the downstream lists as
 * they are, the other derives them from a solver's allowed moves; both hand over to Build. Build
 * finds the parts, stores their nodes in one flat list with start offsets, and then links the
 * parts with each other. Nodes that lie on a common cycle share a part, so the links between parts
 * contain no cycle.
 */
#include "platform/network/FlowOrder.h"

#include "platform/network/LogicalNetwork.h"
#include "platform/network/TraceFlowSolver.h"

#include <algorithm>

namespace platform::network
{

FlowOrder::FlowOrder(const std::vector<std::vector<std::int32_t>>& downstream)
{
    // Every index counts as a node here, even one without links. The listed numbers are used as
    // indices unchecked, so they must lie below the size of the outer vector.
    Build(downstream, std::vector<char>(downstream.size(), 1));
}

FlowOrder::FlowOrder(const TraceFlowSolver& solver)
{
    const LogicalNetwork& n = solver.SourceNetwork();
    const std::size_t size = std::size_t(n.MaxEid(ElementType::Junction)) + 1;
    std::vector<std::vector<std::int32_t>> downstream(size);
    // Unused ids and stopped junctions stay 0, and Build then leaves them at part -1 instead of
    // giving them a part of their own.
    std::vector<char> present(size, 0);
    for (Eid j : n.Elements(ElementType::Junction)) {
        if (solver.JunctionStopped(j))
            continue;
        present[std::size_t(j)] = 1;
        for (Eid e : n.AdjacentEdges(j)) {
            const Eid from = n.FromJunction(e);
            const Eid other = from == j ? n.ToJunction(e) : from;
            if (other != j && !solver.JunctionStopped(other) &&
                solver.MoveAllowed(e, j, FlowMethod::Downstream))
                downstream[std::size_t(j)].push_back(other);
        }
    }
    Build(downstream, present);
}

void FlowOrder::Build(const std::vector<std::vector<std::int32_t>>& downstream,
                      const std::vector<char>& present)
{
    // Strongly connected parts by Tarjan's algorithm (Tarjan 1972), without recursion. It finds
    // a part only after every part it flows into, so the parts come downstream first.
    const std::size_t size = downstream.size();
    // index is the visiting order, -1 until visited; low is the smallest index known to be
    // reachable among nodes still on the stack.
    std::vector<std::int32_t> index(size, -1), low(size, 0);
    std::vector<char> onStack(size, 0);
    std::vector<std::int32_t> stack;
    std::vector<std::vector<std::int32_t>> parts;
    std::int32_t counter = 0;
    struct Frame {
        std::int32_t node;
        std::size_t next;
    };
    std::vector<Frame> frames;
    for (std::size_t root = 0; root < size; ++root) {
        if (!present[root] || index[root] >= 0)
            continue;
        frames.push_back({std::int32_t(root), 0});
        index[root] = low[root] = counter++;
        stack.push_back(std::int32_t(root));
        onStack[root] = 1;
        while (!frames.empty()) {
            Frame& f = frames.back();
            const auto& out = downstream[std::size_t(f.node)];
            if (f.next < out.size()) {
                const std::int32_t m = out[f.next++];
                if (!present[std::size_t(m)])
                    continue;
                if (index[std::size_t(m)] < 0) {
                    index[std::size_t(m)] = low[std::size_t(m)] = counter++;
                    stack.push_back(m);
                    onStack[std::size_t(m)] = 1;
                    // This may move the frames in memory and leave f dangling, so f is not touched
                    // again before the next round.
                    frames.push_back({m, 0});
                } else if (onStack[std::size_t(m)]) {
                    // Only nodes still on the stack count. One that has left it belongs to a
                    // finished part, and its lower index would wrongly keep this part open.
                    low[std::size_t(f.node)] =
                        std::min(low[std::size_t(f.node)], index[std::size_t(m)]);
                }
                continue;
            }
            const std::int32_t node = f.node;
            frames.pop_back();
            // Hands the finished node's low value to the node it was entered from, as a return
            // from recursion would.
            if (!frames.empty())
                low[std::size_t(frames.back().node)] =
                    std::min(low[std::size_t(frames.back().node)], low[std::size_t(node)]);
            // Nothing below this node on the stack can be reached from it, so it and all above it
            // form one part.
            if (low[std::size_t(node)] == index[std::size_t(node)]) {
                std::vector<std::int32_t> part;
                std::int32_t m;
                do {
                    m = stack.back();
                    stack.pop_back();
                    onStack[std::size_t(m)] = 0;
                    part.push_back(m);
                } while (m != node);
                std::sort(part.begin(), part.end());
                parts.push_back(std::move(part));
            }
        }
    }
    // Turns the order into upstream first. For 0 -> 1 -> 2 -> 1 and 2 -> 3 the parts are found as
    // {3}, {1, 2}, {0} and end as {0}, {1, 2}, {3}.
    std::reverse(parts.begin(), parts.end());

    m_partOf.assign(size, -1);
    // Part p holds the nodes from m_partStart[p] up to, but not including, m_partStart[p + 1]. The
    // example above gives the starts 0, 1, 3, 4.
    m_partStart.assign(1, 0);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        for (std::int32_t node : parts[p]) {
            m_partOf[std::size_t(node)] = std::int32_t(p);
            m_nodes.push_back(node);
        }
        m_partStart.push_back(std::int32_t(m_nodes.size()));
    }
    m_upstream.assign(parts.size(), {});
    m_downstream.assign(parts.size(), {});
    for (std::size_t node = 0; node < size; ++node) {
        const std::int32_t from = m_partOf[node];
        if (from < 0)
            continue;
        for (std::int32_t m : downstream[node]) {
            const std::int32_t to = m_partOf[std::size_t(m)];
            // Links inside a part are dropped, self-loops among them, as are links to nodes that
            // are not present.
            if (to >= 0 && to != from)
                m_downstream[std::size_t(from)].push_back(to);
        }
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        auto& out = m_downstream[p];
        // Several edges may join the same two parts; sorting first lets unique leave one link. As
        // p rises, the upstream lists come out sorted and free of duplicates too.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        for (std::int32_t to : out)
            m_upstream[std::size_t(to)].push_back(std::int32_t(p));
    }
}

} // namespace platform::network
