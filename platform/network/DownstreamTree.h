#pragma once

#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <vector>

namespace platform::network
{

class LogicalNetwork;
class TraceFlowSolver;

/// Where every junction of a network goes downstream, from one search: the target it drains to,
/// the cost of the way there, and the first step of that way (the next edge and junction).
///
/// The moves, costs, barriers, filters and disabled classes are a solver's (its origins play no
/// part). Targets are the sinks, and in a connected part of the network (by all its edges) without
/// one its flow ends: junctions the downstream moves leave towards no other junction. Each junction
/// takes the cheapest way to any target, ties to the way of fewer edges, then to the lower next
/// edge id; so one Dijkstra over the reversed moves, started at all targets at once, answers every
/// junction. A junction that reaches no target has none. Throws platform::Error (kInvalidArgument)
/// for a negative weight, as the solver's path search does.
class DownstreamTree
{
  public:
    explicit DownstreamTree(const TraceFlowSolver& solver);

    const LogicalNetwork& SourceNetwork() const { return m_network; }

    /// Whether the junction reaches a target (a target reaches itself).
    bool Reaches(Eid junction) const { return Step(junction).target != 0; }
    /// The target it drains to; 0 for none.
    Eid Target(Eid junction) const { return Step(junction).target; }
    /// The cost of its way, both ends' junction weights included.
    double Cost(Eid junction) const { return Step(junction).cost; }
    /// The number of edges of its way.
    std::int32_t EdgeCount(Eid junction) const { return Step(junction).edges; }
    /// The first edge and junction of its way; 0 at a target and where none is reached.
    Eid NextEdge(Eid junction) const { return Step(junction).nextEdge; }
    Eid NextJunction(Eid junction) const { return Step(junction).nextJunction; }
    /// The edges of its way, in path order.
    std::vector<Eid> PathEdges(Eid junction) const;

    /// Every junction that reaches a target, each after its next junction (targets first, by
    /// increasing cost).
    const std::vector<Eid>& Order() const { return m_order; }

  private:
    struct Entry {
        Eid target = 0;
        double cost = 0.0;
        std::int32_t edges = 0;
        Eid nextEdge = 0;
        Eid nextJunction = 0;
    };
    const Entry& Step(Eid junction) const;

    const LogicalNetwork& m_network;
    std::vector<Entry> m_steps; // by junction id
    std::vector<Eid> m_order;
};

} // namespace platform::network
