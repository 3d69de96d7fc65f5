#pragma once

#include "platform/network/LogicalNetwork.h"
#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::network
{

/// Which way a trace follows the edge flow directions.
enum class FlowMethod : std::int32_t {
    Upstream = 0,
    Downstream = 1,
    Connected = 2, ///< without regard to flow direction
};

/// What a trace reports.
enum class FlowElements : std::int32_t { Junctions = 0, Edges = 1, JunctionsAndEdges = 2 };

/// What a path search minimises.
enum class PathObjective : std::int32_t { MinimumSum = 0 };

/// A trace origin or barrier on a junction feature.
struct JunctionFlag {
    std::int32_t classId = 0;
    std::int32_t objectId = 0;
    std::int32_t subId = 0;
    std::string label = "Junction";
};

/// A trace origin or barrier on an edge element, at a share of its length.
struct EdgeFlag {
    std::int32_t classId = 0;
    std::int32_t objectId = 0;
    std::int32_t subId = 0;
    double percentAlong = 50.0;
    std::string label = "Edge";
};

/// Elements whose weight value lies in none of the ranges (or, with notFlag, in one of them)
/// stop a trace. No ranges means no filter.
struct WeightFilter {
    std::int32_t weight = -1;       ///< junction weight, or the from-to edge weight
    std::int32_t toFromWeight = -1; ///< edges only; -1 uses the from-to weight both ways
    std::int32_t type = 0;          ///< the filter type code, kept as given
    bool notFlag = false;
    std::vector<std::pair<double, double>> ranges; ///< from and to values, inclusive
};

/// The elements a trace found, each list ascending.
struct TraceResult {
    std::vector<Eid> junctions;
    std::vector<Eid> edges;
};

/// A path: its junctions and edges in path order, and the cost of each segment (one segment
/// between each two consecutive origins, or one from the origin to its end).
struct PathResult {
    bool found = false;
    std::vector<Eid> junctions;
    std::vector<Eid> edges;
    std::vector<double> segmentCosts;
    double Cost() const;
};

/// Traces and path searches over a logical network.
///
/// A downstream trace leaves a junction by an edge whose flow direction points away from it
/// (1 from its from junction, 2 from its to junction); an upstream trace goes the other way;
/// a connected trace uses every edge. Edges of flow 0 or 3 are used both ways when tracing
/// indeterminate flow, and not at all otherwise, by up- and downstream traces. Barriers,
/// elements of disabled classes and elements that the filters refuse stop a trace: it keeps
/// the edge that leads to a stopped junction, but not the junction.
///
/// Path costs add the edge weight of each edge in the direction it is used (from-to or
/// to-from; one set weight stands for both; 1 per edge when neither is set) and the junction
/// weight of every junction on the path (0 when not set), origins included. Paths minimise
/// that sum by Dijkstra's algorithm (Dijkstra 1959); ties go to the lower element ids.
/// Throws platform::Error: kNotFound for a flag on no element, kInvalidArgument for a
/// negative weight value or a search that needs more origins.
class TraceFlowSolver
{
  public:
    explicit TraceFlowSolver(const LogicalNetwork& network);

    const LogicalNetwork& SourceNetwork() const { return m_network; }

    void PutJunctionOrigins(std::vector<JunctionFlag> flags);
    void PutEdgeOrigins(std::vector<EdgeFlag> flags);
    void PutElementBarriers(ElementType type, std::vector<Eid> barriers);
    void SetDisabledClasses(std::vector<std::int32_t> classIds);
    void SetJunctionFilter(WeightFilter filter) { m_junctionFilter = std::move(filter); }
    void SetEdgeFilter(WeightFilter filter) { m_edgeFilter = std::move(filter); }
    /// Weight indexes in the source network; -1 for none.
    void SetJunctionWeight(std::int32_t weight) { m_junctionWeight = weight; }
    void SetFromToEdgeWeight(std::int32_t weight) { m_fromToWeight = weight; }
    void SetToFromEdgeWeight(std::int32_t weight) { m_toFromWeight = weight; }
    void SetTraceIndeterminateFlow(bool trace) { m_traceIndeterminate = trace; }
    bool TraceIndeterminateFlow() const { return m_traceIndeterminate; }

    /// Everything reached from the origins.
    TraceResult FindFlowElements(FlowMethod method, FlowElements elements) const;
    /// The ends of the trace: junctions that it can leave by no edge other than the one it
    /// first reached them by, and edges that lead to a stopped junction.
    TraceResult FindFlowEndElements(FlowMethod method, FlowElements elements) const;
    /// With one origin: the cheapest path downstream to a sink (upstream to a source); when
    /// the network has no junction of that role, to a flow end. With more origins: the
    /// cheapest path through them in order, following the method. found is false when some
    /// segment has no path.
    PathResult FindPath(FlowMethod method, PathObjective objective) const;
    /// Whether a trace of the method may leave the junction by the edge: the edge's flow
    /// direction, the barriers, the disabled classes and the edge filter, as the traces apply
    /// them (whether the junction at its other end stops the trace is not asked).
    bool CanMove(Eid edge, Eid fromJunction, FlowMethod method) const
    {
        return MoveAllowed(edge, fromJunction, method);
    }

  private:
    // Whole-network searches under the same moves and costs.
    friend class DownstreamTree;
    friend class FlowOrder;

    struct Origin {
        ElementType type;
        Eid eid;
    };
    struct Move {
        Eid edge;
        Eid junction; // where the move arrives
    };

    std::vector<Origin> Origins() const;
    bool JunctionStopped(Eid junction) const;
    bool EdgeStopped(Eid edge) const;
    bool FlowAllows(Eid edge, bool alongDigitized, FlowMethod method) const;
    bool FilterAllows(const WeightFilter& filter, std::int32_t weight, ElementType type,
                      Eid eid) const;
    bool MoveAllowed(Eid edge, Eid fromJunction, FlowMethod method) const;
    double EdgeCost(Eid edge, bool alongDigitized) const;
    double JunctionCost(Eid junction) const;

    /// The trace and its ends.
    std::pair<TraceResult, TraceResult> Trace(FlowMethod method, FlowElements elements) const;
    template <class Visit> void ForEachMove(Eid junction, FlowMethod method, Visit&& visit) const;

    const LogicalNetwork& m_network;
    std::vector<JunctionFlag> m_junctionOrigins;
    std::vector<EdgeFlag> m_edgeOrigins;
    std::vector<Eid> m_junctionBarriers;
    std::vector<Eid> m_edgeBarriers;
    std::vector<std::int32_t> m_disabledClasses;
    WeightFilter m_junctionFilter;
    WeightFilter m_edgeFilter;
    std::int32_t m_junctionWeight = -1;
    std::int32_t m_fromToWeight = -1;
    std::int32_t m_toFromWeight = -1;
    bool m_traceIndeterminate = false;
};

} // namespace platform::network
