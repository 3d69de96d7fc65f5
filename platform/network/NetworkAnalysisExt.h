#pragma once

#include "platform/network/GeometricNetwork.h"
#include "platform/network/TraceFlowSolver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::network
{

/// A feature layer of the map whose class may take part in a network.
struct NetworkLayer {
    std::string name;
    std::int32_t classId = 0;
    bool disabled = false;
    std::vector<std::int32_t> selection; ///< selected object ids, ascending
};

/// A weight filter as the user set it: weight names, filter type, "not" flag and ranges.
struct FilterSetting {
    std::string weightName;       ///< junction weight, or the from-to edge weight
    std::string toFromWeightName; ///< edges only
    std::int32_t type = 0;
    bool notFlag = false;
    std::vector<std::pair<double, double>> ranges;
};

/// The network analysis of one map: its networks and the current one, its network layers,
/// flags and barriers, filters and weights, the indeterminate-flow setting, and the trace
/// results, shown as the selections of the network layers.
class NetworkAnalysisExt
{
  public:
    /// Adds a network of the map (once; adding it again does nothing).
    void AddNetwork(std::shared_ptr<GeometricNetwork> network);
    /// Removes a network; when it was current there is no current network afterwards.
    void RemoveNetwork(const GeometricNetwork& network);
    std::int32_t NetworkCount() const { return std::int32_t(m_networks.size()); }
    /// The network at index 0 up; throws kNotFound outside 0..count-1.
    std::shared_ptr<GeometricNetwork> Network(std::int32_t index) const;
    /// The current network, or nullptr.
    std::shared_ptr<GeometricNetwork> CurrentNetwork() const { return m_current; }
    /// Throws kNotFound when the network is not one of the map's networks; flags, barriers
    /// and results of the previous network are dropped.
    void SetCurrentNetwork(const std::shared_ptr<GeometricNetwork>& network);

    /// The map's feature layers, as the host adds them.
    void AddLayer(NetworkLayer layer);
    /// Every layer added, network layers or not, in map order.
    const std::vector<NetworkLayer>& Layers() const { return m_layers; }
    /// Forgets the layers (the host adds the map's layers again after a change).
    void ClearLayers() { m_layers.clear(); }
    /// The layers whose class takes part in the current network, in map order.
    std::int32_t NetworkLayerCount() const;
    /// Throws kNotFound outside 0..count-1.
    NetworkLayer& NetworkLayerAt(std::int32_t index);
    const NetworkLayer& NetworkLayerAt(std::int32_t index) const;
    bool IsLayerDisabled(std::int32_t index) const { return NetworkLayerAt(index).disabled; }
    void SetLayerDisabled(std::int32_t index, bool disabled)
    {
        NetworkLayerAt(index).disabled = disabled;
    }

    void AddJunctionFlag(JunctionFlag flag) { m_junctionFlags.push_back(std::move(flag)); }
    void AddEdgeFlag(EdgeFlag flag) { m_edgeFlags.push_back(std::move(flag)); }
    const std::vector<JunctionFlag>& JunctionFlags() const { return m_junctionFlags; }
    const std::vector<EdgeFlag>& EdgeFlags() const { return m_edgeFlags; }
    void ClearFlags();
    void AddJunctionBarrier(JunctionFlag barrier)
    {
        m_junctionBarriers.push_back(std::move(barrier));
    }
    void AddEdgeBarrier(EdgeFlag barrier) { m_edgeBarriers.push_back(std::move(barrier)); }
    void ClearBarriers();

    FilterSetting junctionFilter;
    FilterSetting edgeFilter;
    std::string junctionWeightName;
    std::string fromToEdgeWeightName;
    std::string toFromEdgeWeightName;
    bool traceIndeterminateFlow = false;

    /// A solver on the current network set up as the map's own traces are: the flags as
    /// origins, the barriers, the classes of disabled layers, the filters and weights (names
    /// looked up in the network) and the indeterminate-flow setting. Throws kNotFound with no
    /// current network, or for a weight name the network does not have.
    TraceFlowSolver CreateSolver() const;

    /// Selects, in each network layer, the features that own the elements of the result.
    void ShowResults(const TraceResult& result);
    const TraceResult& Results() const { return m_results; }
    void ClearNetworkLayerSelections();

    /// The nearest junction of an enabled network layer within tolerance of the point, else
    /// the nearest such edge; nothing when neither lies that near or there is no current
    /// network.
    std::optional<ElementLocation> FindNearestElement(Point point, double tolerance) const;

  private:
    std::vector<std::int32_t> NetworkLayerIndexes() const;
    std::vector<std::int32_t> EnabledClassIds() const;

    std::vector<std::shared_ptr<GeometricNetwork>> m_networks;
    std::shared_ptr<GeometricNetwork> m_current;
    std::vector<NetworkLayer> m_layers;
    std::vector<JunctionFlag> m_junctionFlags;
    std::vector<EdgeFlag> m_edgeFlags;
    std::vector<JunctionFlag> m_junctionBarriers;
    std::vector<EdgeFlag> m_edgeBarriers;
    TraceResult m_results;
};

} // namespace platform::network
