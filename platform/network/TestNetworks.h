// Private to platform/network's tests: drainage networks made up from a seed, and the plain
// breadth-first reference the traces are checked against.
#pragma once

#include "platform/network/LogicalNetwork.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/TraceFlowSolver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace platform::network::testing
{

inline constexpr std::int32_t kJunctionClass = 1;
inline constexpr std::int32_t kSimpleEdgeClass = 2;
inline constexpr std::int32_t kComplexEdgeClass = 3;
inline constexpr double kTolerance = 0.01;

/// Drainage lines over the nodes of a grid, each running from a node to its downstream
/// neighbour (or digitised the other way), a sink junction at the outlet (0, 0), junction
/// features at some confluences, and optionally one cross link (a loop) and a separate small
/// tree with no sink.
struct Drainage {
    FeatureClassData junctions{kJunctionClass, "DrainagePoint", false, {}, {}};
    FeatureClassData simpleLines{kSimpleEdgeClass, "DrainageLine", true, {}, {}};
    FeatureClassData complexLines{kComplexEdgeClass, "NerinEdge", true, {}, {}};
    std::map<std::int32_t, bool> digitisedDownstream; ///< by line object id (both classes)
    std::set<std::int32_t> loopLines;                 ///< lines that close a loop
    std::set<std::int32_t> isolatedLines;             ///< lines of the part without a sink
};

inline Drainage MakeDrainage(std::uint32_t seed, int width, int height, bool loop, bool isolated)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-kTolerance / 3.0, kTolerance / 3.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Drainage d;
    std::int32_t nextLine = 1, nextPoint = 1;
    d.junctions.points.push_back({nextPoint++, {0.0, 0.0}, AncillaryRole::Sink});
    auto node = [&](double x, double y) {
        return Point{x * 10.0 + jitter(random), y * 10.0 + jitter(random)};
    };
    auto addLine = [&](Point downstreamFrom, Point to, bool forceSimple) {
        const Point middle{(downstreamFrom.x + to.x) / 2.0 + 1.0, (downstreamFrom.y + to.y) / 2.0};
        const bool downstream = unit(random) < 0.8;
        Polyline line = downstream ? Polyline{downstreamFrom, middle, to}
                                   : Polyline{to, middle, downstreamFrom};
        const std::int32_t id = nextLine++;
        d.digitisedDownstream[id] = downstream;
        if (!forceSimple && unit(random) < 0.4) {
            d.complexLines.edges.push_back({id, line});
            if (unit(random) < 0.3) // a junction on the line splits it
                d.junctions.points.push_back({nextPoint++, middle, AncillaryRole::None});
        } else {
            d.simpleLines.edges.push_back({id, line});
        }
        return id;
    };
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (x == 0 && y == 0)
                continue;
            const bool west = x > 0 && (y == 0 || unit(random) < 0.5);
            addLine(node(x, y), west ? node(x - 1, y) : node(x, y - 1), false);
            if (unit(random) < 0.2)
                d.junctions.points.push_back({nextPoint++, node(x, y), AncillaryRole::None});
        }
    }
    if (loop && width > 2 && height > 2)
        d.loopLines.insert(addLine(node(width - 1, height - 1), node(width - 2, height - 2), true));
    if (isolated) {
        const double ox = width + 100.0;
        d.isolatedLines.insert(addLine(node(ox + 1, 0), node(ox, 0), true));
        d.isolatedLines.insert(addLine(node(ox + 2, 0), node(ox + 1, 0), true));
        d.isolatedLines.insert(addLine(node(ox + 1, 1), node(ox + 1, 0), true));
    }
    return d;
}

inline std::shared_ptr<GeometricNetwork> LoadDrainage(NetworkCatalog& catalog, const Drainage& d,
                                                      const std::string& name = "Drainage")
{
    NetworkLoader loader(catalog);
    loader.SetNetworkType(1);
    loader.SetFeatureDatasetName("Hydrography");
    loader.SetNetworkName(name);
    loader.SetSnapTolerance(kTolerance);
    loader.SetXYTolerance(0.0001);
    loader.AddFeatureClass(d.simpleLines, FeatureType::SimpleEdge);
    loader.AddFeatureClass(d.complexLines, FeatureType::ComplexEdge);
    loader.AddFeatureClass(d.junctions, FeatureType::SimpleJunction);
    return loader.LoadNetwork();
}

/// The edges of a logical network as a plain list, read once through its public interface.
struct PlainEdge {
    Eid eid, from, to;
    FlowDirection flow;
    std::int32_t classId;
};

inline std::vector<PlainEdge> PlainEdges(const LogicalNetwork& network)
{
    std::vector<PlainEdge> edges;
    for (Eid e : network.Elements(ElementType::Edge))
        edges.push_back({e, network.FromJunction(e), network.ToJunction(e),
                         network.GetFlowDirection(e), network.Owner(ElementType::Edge, e).classId});
    return edges;
}

/// Whether the reference may walk an edge from `at`, by the rules the solver promises.
inline bool ReferenceMayWalk(const PlainEdge& e, Eid at, FlowMethod method, bool indeterminate)
{
    if (method == FlowMethod::Connected)
        return true;
    if (e.flow == FlowDirection::Uninitialized || e.flow == FlowDirection::Indeterminate)
        return indeterminate;
    const bool along = e.from == at;
    const bool downstream = (e.flow == FlowDirection::WithDigitized) == along;
    return downstream == (method == FlowMethod::Downstream);
}

struct ReferenceTrace {
    std::vector<Eid> junctions, edges, endJunctions, endEdges;
};

/// Breadth-first search, scanning the whole edge list at every junction.
inline ReferenceTrace Reference(const std::vector<PlainEdge>& edges, Eid start, FlowMethod method,
                                bool indeterminate, const std::set<Eid>& stoppedJunctions = {},
                                const std::set<Eid>& stoppedEdges = {})
{
    std::set<Eid> junctions, edgeSet, endJunctions, endEdges;
    if (stoppedJunctions.count(start))
        return {};
    std::vector<Eid> queue{start};
    junctions.insert(start);
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const Eid at = queue[head];
        bool leaves = false;
        for (const PlainEdge& e : edges) {
            if ((e.from != at && e.to != at) || stoppedEdges.count(e.eid) ||
                !ReferenceMayWalk(e, at, method, indeterminate))
                continue;
            const Eid other = e.from == at ? e.to : e.from;
            edgeSet.insert(e.eid);
            if (stoppedJunctions.count(other)) {
                endEdges.insert(e.eid);
                continue;
            }
            leaves = true;
            if (junctions.insert(other).second)
                queue.push_back(other);
        }
        if (!leaves)
            endJunctions.insert(at);
    }
    return {{junctions.begin(), junctions.end()},
            {edgeSet.begin(), edgeSet.end()},
            {endJunctions.begin(), endJunctions.end()},
            {endEdges.begin(), endEdges.end()}};
}

/// The cheapest cost from start to each junction, by relaxing every move until nothing
/// changes (Bellman-Ford); junction costs are paid on entering, the start's included.
inline std::vector<double> ReferenceCosts(const LogicalNetwork& network, Eid start,
                                          FlowMethod method, bool indeterminate,
                                          std::int32_t edgeWeight, std::int32_t junctionWeight)
{
    const std::vector<PlainEdge> edges = PlainEdges(network);
    auto junctionCost = [&](Eid j) {
        return junctionWeight < 0 ? 0.0
                                  : network.WeightValue(junctionWeight, ElementType::Junction, j);
    };
    std::vector<double> cost(std::size_t(network.MaxEid(ElementType::Junction)) + 1,
                             std::numeric_limits<double>::infinity());
    cost[start] = junctionCost(start);
    for (bool changed = true; changed;) {
        changed = false;
        for (const PlainEdge& e : edges) {
            const double edgeCost =
                edgeWeight < 0 ? 1.0 : network.WeightValue(edgeWeight, ElementType::Edge, e.eid);
            for (const auto& [at, other] : {std::pair{e.from, e.to}, std::pair{e.to, e.from}}) {
                if (!ReferenceMayWalk(e, at, method, indeterminate))
                    continue;
                const double c = cost[at] + edgeCost + junctionCost(other);
                if (c < cost[other]) {
                    cost[other] = c;
                    changed = true;
                }
            }
        }
    }
    return cost;
}

} // namespace platform::network::testing
