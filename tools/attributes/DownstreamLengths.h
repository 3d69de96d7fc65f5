#pragma once

#include "platform/network/NetworkCodes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gdb
{
class Workspace;
}
namespace platform::network
{
class GeometricNetwork;
class TraceFlowSolver;
} // namespace platform::network

namespace tools::attributes
{

/// The downstream length of every junction of a network, from one downstream tree: the sum,
/// along the junction's way to its target, of a length field of the edge features, each edge
/// element counting by its share of its feature's length (a degenerate feature measures 0, a
/// Null value or a class without the field adds nothing). A junction that reaches no target has
/// none. Reads every edge feature once.
class DownstreamLengths
{
  public:
    /// The tree follows the solver's moves and costs; edgeValues holds each edge element's
    /// share of the field, by edge id (EdgeValues).
    DownstreamLengths(const platform::network::GeometricNetwork& network,
                      const platform::network::TraceFlowSolver& solver,
                      std::vector<double> edgeValues);
    /// Each edge element's share of the length field of its feature (read by name in each edge
    /// class of the network, from the workspace given), by edge id.
    static std::vector<double> EdgeValues(const platform::network::GeometricNetwork& network,
                                          platform::gdb::Workspace& workspace,
                                          const std::string& lengthField);

    std::optional<double> OfJunction(platform::network::Eid junction) const;
    /// The least of the end junctions' lengths of an edge feature's elements; 0 without
    /// elements, nothing when none of the ends reaches a target.
    std::optional<double> OfEdges(const std::vector<platform::network::Eid>& edges) const;
    /// The field's share of one edge element.
    double EdgeValue(platform::network::Eid edge) const { return m_edgeValues[std::size_t(edge)]; }

  private:
    const platform::network::GeometricNetwork& m_network;
    std::vector<double> m_edgeValues; // by edge id
    std::vector<double> m_lengths;    // by junction id
    std::vector<char> m_reached;      // by junction id
};

} // namespace tools::attributes
