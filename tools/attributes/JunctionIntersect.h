#pragma once

#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
class Row;
} // namespace platform::gdb
namespace platform::network
{
class DownstreamTree;
class GeometricNetwork;
class TraceFlowSolver;
} // namespace platform::network

namespace tools::attributes
{

/// The junction-intersect outlet search of Store Area Outlets: among the junctions of a class
/// on or near an area's outline, the one with the most length of the area's edges upstream of
/// it against downstream. Made once per run: the traces follow the current network's settings
/// and, where the flow forms a forest, whether an edge lies up- or downstream of a candidate is
/// told in O(1) from interval labels of the upstream tree instead of a trace per candidate.
class JunctionIntersect
{
  public:
    struct Requirements {
        bool up = true;      ///< "UpLength > DownLength"
        bool lengths = true; ///< "Lengths Found in Area"
        bool downInArea = false;
    };

    /// junctions: the junction class (its NerinID at nerinIndex); edgeClasses: the network's
    /// edge classes the map shows, whose features make the in-area edge set.
    JunctionIntersect(std::shared_ptr<platform::network::GeometricNetwork> network,
                      std::shared_ptr<platform::gdb::FeatureClass> junctions, int nerinIndex,
                      std::vector<std::shared_ptr<platform::gdb::FeatureClass>> edgeClasses,
                      double tolerance, Requirements requirements);
    ~JunctionIntersect();

    /// 1 with the outlet's NerinID; -1 no outlet; -2 the outlet's NerinID is Null (its object
    /// id in nullJunction). A candidate with no connected junction (nor one at its place) is
    /// passed over. Failures are raised with the stage's marker ("obi <n>: ...").
    std::int32_t Find(const platform::gdb::Row& area, std::int32_t& outlet,
                      std::int32_t& nullJunction);

  private:
    struct Candidate {
        std::int32_t objectId;
        platform::network::Eid junction;
        double up, down;
    };
    /// The upstream (or downstream) edges of the area's set that a trace from the junction
    /// reaches.
    std::vector<platform::network::Eid> Reached(platform::network::Eid junction, bool upstream,
                                                const std::vector<platform::network::Eid>& inArea);
    double DownstreamCost(platform::network::Eid junction);
    platform::network::Eid ConnectedJunction(platform::network::Eid junction);

    std::shared_ptr<platform::network::GeometricNetwork> m_network;
    std::shared_ptr<platform::gdb::FeatureClass> m_junctions;
    int m_nerinIndex;
    std::vector<std::shared_ptr<platform::gdb::FeatureClass>> m_edgeClasses;
    double m_tolerance;
    Requirements m_requirements;
    std::unique_ptr<platform::network::TraceFlowSolver> m_solver;
    std::unique_ptr<platform::network::DownstreamTree> m_tree; // made when a tie needs it
    // Forest flow: entry and exit times of each junction in the upstream tree; empty when the
    // flow is no forest.
    std::vector<std::int32_t> m_in, m_out;
};

} // namespace tools::attributes
