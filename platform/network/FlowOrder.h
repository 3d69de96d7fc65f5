#pragma once

#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <vector>

namespace platform::network
{

class TraceFlowSolver;

/// The nodes of a flow graph in upstream-to-downstream order: nodes that flow into each other
/// in a cycle are condensed into one part, every part comes after all parts that flow into it,
/// and a part whose flow goes on into more than one part is marked as a split (what lies
/// upstream of it reaches further parts by more than one way).
///
/// A graph is given by its nodes 0 to n - 1 and, for each, the nodes it flows into; from a
/// solver, the nodes are the junction ids and a junction flows into the junctions its downstream
/// moves reach (the solver's barriers, disabled classes and indeterminate-flow setting apply).
class FlowOrder
{
  public:
    /// downstream[i]: the nodes node i flows into.
    explicit FlowOrder(const std::vector<std::vector<std::int32_t>>& downstream);
    explicit FlowOrder(const TraceFlowSolver& solver);

    /// The parts, upstream first; each its nodes, ascending.
    std::int32_t PartCount() const { return std::int32_t(m_partStart.size()) - 1; }
    std::vector<std::int32_t> Nodes(std::int32_t part) const
    {
        return {m_nodes.begin() + m_partStart[std::size_t(part)],
                m_nodes.begin() + m_partStart[std::size_t(part) + 1]};
    }
    /// The part of a node (its position in the order); -1 for a node of no part (a junction id
    /// that names no junction, one the solver stops, or one beyond the graph).
    std::int32_t PartOf(std::int32_t node) const
    {
        return node >= 0 && std::size_t(node) < m_partOf.size() ? m_partOf[std::size_t(node)] : -1;
    }
    /// The distinct parts that flow into a part, and that a part flows into.
    const std::vector<std::int32_t>& Upstream(std::int32_t part) const
    {
        return m_upstream[std::size_t(part)];
    }
    const std::vector<std::int32_t>& Downstream(std::int32_t part) const
    {
        return m_downstream[std::size_t(part)];
    }
    bool IsSplit(std::int32_t part) const { return m_downstream[std::size_t(part)].size() > 1; }

  private:
    void Build(const std::vector<std::vector<std::int32_t>>& downstream,
               const std::vector<char>& present);

    std::vector<std::int32_t> m_nodes;     // by part, then ascending
    std::vector<std::int32_t> m_partStart; // into m_nodes, one more than the parts
    std::vector<std::int32_t> m_partOf;    // by node
    std::vector<std::vector<std::int32_t>> m_upstream, m_downstream; // by part
};

} // namespace platform::network
