/*
 * Keeps the analysis state of one map and turns it into a configured trace solver, then turns the
 * solver's result back into layer selections. Much of it hangs on the current network: it decides
 * which layers count as network layers, and flags, barriers and results are dropped when it
 * changes. Callers add networks and layers, choose a current network, place flags and barriers,
 * call CreateSolver, run the trace and pass the result to ShowResults. Flags and barriers are held
 * as feature ids, and barriers become element ids only when a solver is made.
 */
#include "platform/network/NetworkAnalysisExt.h"

#include "platform/com/Error.h"

#include <algorithm>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "NetworkAnalysisExt";

} // namespace

void NetworkAnalysisExt::AddNetwork(std::shared_ptr<GeometricNetwork> network)
{
    if (!network)
        throw Error(errors::kInvalidArgument, kSource, "No network was given to add to the map.");
    // Networks are compared by pointer, so two separate objects with the same name would both be
    // kept.
    if (std::find(m_networks.begin(), m_networks.end(), network) == m_networks.end())
        m_networks.push_back(std::move(network));
}

void NetworkAnalysisExt::RemoveNetwork(const GeometricNetwork& network)
{
    auto found = std::find_if(m_networks.begin(), m_networks.end(),
                              [&](const auto& n) { return n.get() == &network; });
    // Removing a network that is not in the list is silently ignored.
    if (found == m_networks.end())
        return;
    // Flags, barriers and results refer to the current network's features and elements, so they go
    // with it. Removing another network leaves them alone.
    if (m_current.get() == &network) {
        m_current.reset();
        ClearFlags();
        ClearBarriers();
        m_results = {};
    }
    // Comes last because the argument may refer to an object that only this list keeps alive;
    // after this line the reference must not be used.
    m_networks.erase(found);
}

std::shared_ptr<GeometricNetwork> NetworkAnalysisExt::Network(std::int32_t index) const
{
    // The sign is tested before the cast to size_t below, where a negative index would turn into a
    // huge one.
    if (index < 0 || index >= NetworkCount())
        throw Error(errors::kNotFound, kSource,
                    "The map has no network at index " + std::to_string(index) + ".");
    return m_networks[std::size_t(index)];
}

void NetworkAnalysisExt::SetCurrentNetwork(const std::shared_ptr<GeometricNetwork>& network)
{
    // Null is refused too, so this method cannot be used to leave the map without a current
    // network; RemoveNetwork does that.
    if (!network || std::find(m_networks.begin(), m_networks.end(), network) == m_networks.end())
        throw Error(errors::kNotFound, kSource,
                    "The network " + (network ? network->Name() : std::string("(none)")) +
                        " is not a network of the map.");
    // Setting the network that is already current keeps its flags, barriers and results.
    if (m_current != network) {
        ClearFlags();
        ClearBarriers();
        m_results = {};
    }
    m_current = network;
}

void NetworkAnalysisExt::AddLayer(NetworkLayer layer) { m_layers.push_back(std::move(layer)); }

// Gives the positions in m_layers of the layers whose class is in the current network, worked out
// afresh on each call. With four layers of which the first is in no network the result is {1, 2,
// 3}, so network layer 0 is m_layers[1]. The public layer indexes count along this list, and they
// shift when the current network or the layers change.
std::vector<std::int32_t> NetworkAnalysisExt::NetworkLayerIndexes() const
{
    std::vector<std::int32_t> indexes;
    if (!m_current)
        return indexes;
    for (std::size_t i = 0; i < m_layers.size(); ++i)
        if (m_current->ClassById(m_layers[i].classId))
            indexes.push_back(std::int32_t(i));
    return indexes;
}

std::int32_t NetworkAnalysisExt::NetworkLayerCount() const
{
    return std::int32_t(NetworkLayerIndexes().size());
}

NetworkLayer& NetworkAnalysisExt::NetworkLayerAt(std::int32_t index)
{
    // as_const picks the const overload; without it this method would call itself for ever.
    // Casting the const away is allowed because this overload runs on a non-const object.
    return const_cast<NetworkLayer&>(std::as_const(*this).NetworkLayerAt(index));
}

// The reference points into m_layers, so it must not be kept across AddLayer or ClearLayers.
const NetworkLayer& NetworkAnalysisExt::NetworkLayerAt(std::int32_t index) const
{
    const std::vector<std::int32_t> indexes = NetworkLayerIndexes();
    if (index < 0 || std::size_t(index) >= indexes.size())
        throw Error(errors::kNotFound, kSource,
                    "There is no network layer at index " + std::to_string(index) + ".");
    return m_layers[std::size_t(indexes[std::size_t(index)])];
}

void NetworkAnalysisExt::ClearFlags()
{
    m_junctionFlags.clear();
    m_edgeFlags.clear();
}

void NetworkAnalysisExt::ClearBarriers()
{
    m_junctionBarriers.clear();
    m_edgeBarriers.clear();
}

// Reads the public settings at the time of the call, which is when a wrong weight name is noticed,
// not when it is assigned.
TraceFlowSolver NetworkAnalysisExt::CreateSolver() const
{
    if (!m_current)
        throw Error(errors::kNotFound, kSource, "There is no current network to trace.");
    const LogicalNetwork& logical = m_current->Logical();
    // Turns a weight name into its index: an empty name means no weight and gives -1, and an
    // unknown name throws.
    auto weightIndex = [&](const std::string& name) -> std::int32_t {
        if (name.empty())
            return -1;
        const NetworkWeight* weight = logical.WeightByName(name);
        if (!weight)
            throw Error(errors::kNotFound, kSource,
                        "The network " + m_current->Name() + " has no weight " + name + ".");
        return weight->index;
    };

    TraceFlowSolver solver(logical);
    std::vector<std::int32_t> disabled;
    // Here i counts network layers, not positions in m_layers. If two layers share a class,
    // disabling either one disables the class for the trace.
    for (std::int32_t i = 0; i < NetworkLayerCount(); ++i)
        if (IsLayerDisabled(i))
            disabled.push_back(NetworkLayerAt(i).classId);
    solver.SetDisabledClasses(std::move(disabled));
    // A filter without ranges is not set at all, and its weight names are not even looked up, so
    // an unknown name there does not throw.
    if (!junctionFilter.ranges.empty())
        solver.SetJunctionFilter({weightIndex(junctionFilter.weightName), -1, junctionFilter.type,
                                  junctionFilter.notFlag, junctionFilter.ranges});
    if (!edgeFilter.ranges.empty())
        solver.SetEdgeFilter({weightIndex(edgeFilter.weightName),
                              weightIndex(edgeFilter.toFromWeightName), edgeFilter.type,
                              edgeFilter.notFlag, edgeFilter.ranges});
    solver.SetJunctionWeight(weightIndex(junctionWeightName));
    solver.SetFromToEdgeWeight(weightIndex(fromToEdgeWeightName));
    solver.SetToFromEdgeWeight(weightIndex(toFromEdgeWeightName));

    // Barriers are looked up by class, object and sub id. ElementOf gives 0 when the feature owns
    // no such element, and such a barrier is skipped without an error.
    std::vector<Eid> junctionBarriers, edgeBarriers;
    for (const JunctionFlag& b : m_junctionBarriers)
        if (Eid eid = logical.ElementOf(ElementType::Junction, {b.classId, b.objectId, b.subId}))
            junctionBarriers.push_back(eid);
    for (const EdgeFlag& b : m_edgeBarriers)
        if (Eid eid = logical.ElementOf(ElementType::Edge, {b.classId, b.objectId, b.subId}))
            edgeBarriers.push_back(eid);
    solver.PutElementBarriers(ElementType::Junction, std::move(junctionBarriers));
    solver.PutElementBarriers(ElementType::Edge, std::move(edgeBarriers));
    // Unlike barriers, flags are handed over as feature ids, not as element ids.
    solver.PutJunctionOrigins(m_junctionFlags);
    solver.PutEdgeOrigins(m_edgeFlags);
    solver.SetTraceIndeterminateFlow(traceIndeterminateFlow);
    return solver;
}

// The element ids in the result are looked up in the current network, so the result must come from
// a trace of that network.
void NetworkAnalysisExt::ShowResults(const TraceResult& result)
{
    // The loops below append to the selections, so the earlier ones have to be emptied first.
    ClearNetworkLayerSelections();
    // The result is stored even with no current network; only the selections are then left out.
    m_results = result;
    if (!m_current)
        return;
    const LogicalNetwork& logical = m_current->Logical();
    for (std::int32_t index : NetworkLayerIndexes()) {
        NetworkLayer& layer = m_layers[std::size_t(index)];
        for (Eid j : result.junctions) {
            const ElementOwner owner = logical.Owner(ElementType::Junction, j);
            if (owner.classId == layer.classId)
                layer.selection.push_back(owner.objectId);
        }
        for (Eid e : result.edges) {
            const ElementOwner owner = logical.Owner(ElementType::Edge, e);
            if (owner.classId == layer.classId)
                layer.selection.push_back(owner.objectId);
        }
        // A feature can own several elements and so be added several times. Sorting brings equal
        // ids together, which unique needs: 2, 1, 2 becomes 1, 2, 2 and then 1, 2. It also gives
        // the ascending order promised for selections.
        std::sort(layer.selection.begin(), layer.selection.end());
        layer.selection.erase(std::unique(layer.selection.begin(), layer.selection.end()),
                              layer.selection.end());
    }
}

// Touches only the layers of the current network; with none, it clears nothing.
void NetworkAnalysisExt::ClearNetworkLayerSelections()
{
    for (std::int32_t index : NetworkLayerIndexes())
        m_layers[std::size_t(index)].selection.clear();
}

std::vector<std::int32_t> NetworkAnalysisExt::EnabledClassIds() const
{
    std::vector<std::int32_t> classIds;
    for (std::int32_t index : NetworkLayerIndexes())
        if (!m_layers[std::size_t(index)].disabled)
            classIds.push_back(m_layers[std::size_t(index)].classId);
    return classIds;
}

std::optional<ElementLocation> NetworkAnalysisExt::FindNearestElement(Point point,
                                                                      double tolerance) const
{
    if (!m_current)
        return std::nullopt;
    const std::vector<std::int32_t> classIds = EnabledClassIds();
    // An empty list would mean "every class" to the locators: no enabled layer finds nothing.
    if (classIds.empty())
        return std::nullopt;
    // A junction within tolerance wins even when an edge lies nearer to the point; edges are tried
    // only when no junction is found.
    if (auto junction = m_current->NearestJunction(point, tolerance, classIds))
        return junction;
    return m_current->NearestEdge(point, tolerance, classIds);
}

} // namespace platform::network
