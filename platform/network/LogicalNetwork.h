#pragma once

#include "platform/network/NetworkCodes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::network
{

namespace detail
{
struct SearchScratch;
class ScratchLease;
class OwnerIndex;
} // namespace detail

/// A named attribute of the elements of a network, used by traces to filter and to cost paths.
struct NetworkWeight {
    std::string name;
    std::int32_t index = 0; ///< position in the network's weight list, 0 up
    std::int32_t type = 0;  ///< the stored type code, kept as given
};

/// The topology of a geometric network: junction and edge elements, their owners, which
/// junctions each edge connects, edge flow directions and element weights.
///
/// Element ids are handed out 1 up per kind and never reused, so the ids of the remaining
/// elements stay valid when others are removed. Searches (TraceFlowSolver) may run on several
/// threads at once; a change needs the network to itself. Every accessor taking an id throws
/// platform::Error (kNotFound) for an id that names no element of that kind.
class LogicalNetwork
{
  public:
    explicit LogicalNetwork(std::string networkName = {});
    ~LogicalNetwork();
    LogicalNetwork(const LogicalNetwork&) = delete;
    LogicalNetwork& operator=(const LogicalNetwork&) = delete;

    const std::string& NetworkName() const { return m_networkName; }

    /// Exchanges the whole content with another logical network, so that a network read again
    /// from storage takes the place of this one under the same object. Not while a search runs
    /// on either.
    void Swap(LogicalNetwork& other) noexcept;

    /// Makes room for that many elements, to spare rehashing while a large network loads.
    void Reserve(std::size_t junctions, std::size_t edges);
    /// Adds a junction owned by the given feature; throws kInvalidArgument when that owner
    /// already has a junction.
    Eid AddJunction(const ElementOwner& owner, Point position,
                    AncillaryRole role = AncillaryRole::None);
    /// Adds an edge between two existing junctions (the same one for a closed edge), with
    /// "from" at the start of its digitised direction; throws as AddJunction.
    Eid AddEdge(const ElementOwner& owner, Eid fromJunction, Eid toJunction,
                FlowDirection flow = FlowDirection::Uninitialized);
    /// Adds an element under a given id, for reading a stored network; the id must be unused.
    void RestoreJunction(Eid eid, const ElementOwner& owner, Point position, AncillaryRole role);
    void RestoreEdge(Eid eid, const ElementOwner& owner, Eid fromJunction, Eid toJunction,
                     FlowDirection flow);
    /// Removes a junction; throws kInvalidArgument while edges still meet it.
    void RemoveJunction(Eid junction);
    void RemoveEdge(Eid edge);

    bool HasElement(ElementType type, Eid eid) const;
    std::int32_t ElementCount(ElementType type) const;
    /// The largest id handed out so far for that kind (0 when none).
    Eid MaxEid(ElementType type) const;
    /// All element ids of a kind, ascending.
    std::vector<Eid> Elements(ElementType type) const;

    ElementOwner Owner(ElementType type, Eid eid) const;
    /// The element owned by (class, object, sub id), or 0 when there is none.
    Eid ElementOf(ElementType type, const ElementOwner& owner) const;
    /// The elements of one feature, by ascending sub id.
    std::vector<Eid> ElementsOfFeature(ElementType type, std::int32_t classId,
                                       std::int32_t objectId) const;

    Eid FromJunction(Eid edge) const;
    Eid ToJunction(Eid edge) const;
    /// The edges that meet a junction, by ascending edge id; a closed edge appears once.
    std::span<const Eid> AdjacentEdges(Eid junction) const;
    std::int32_t AdjacentEdgeCount(Eid junction) const
    {
        return std::int32_t(AdjacentEdges(junction).size());
    }
    /// "Connected": at least one edge meets the junction.
    bool IsConnected(Eid junction) const { return !AdjacentEdges(junction).empty(); }

    /// Hands a junction, with its edges, to another owner; throws as AddJunction.
    void SetJunctionOwner(Eid junction, const ElementOwner& owner);
    Point JunctionPosition(Eid junction) const;
    void SetJunctionPosition(Eid junction, Point position);
    AncillaryRole JunctionRole(Eid junction) const;
    void SetJunctionRole(Eid junction, AncillaryRole role);

    FlowDirection GetFlowDirection(Eid edge) const;
    /// Throws kInvalidArgument for a code outside 0..3.
    void SetFlowDirection(Eid edge, FlowDirection flow);
    /// Orients every edge from the ancillary roles: edges point along a shortest path (in
    /// edges) to the nearest sink, or away from the nearest source when the network has no
    /// sink. An edge whose two ends are equally far is indeterminate; an edge that reaches no
    /// sink (source) is uninitialised. Returns the number of edges given a direction 1 or 2.
    std::int32_t EstablishFlowDirection();

    /// Adds a weight; throws kInvalidArgument when the name is taken (names compare without
    /// regard to case).
    const NetworkWeight& AddWeight(const std::string& name, std::int32_t type = 0);
    /// The weight of that name (without regard to case), or nullptr.
    const NetworkWeight* WeightByName(const std::string& name) const;
    const std::vector<NetworkWeight>& Weights() const { return m_weights; }
    /// An element's value of a weight; 0 until set.
    double WeightValue(std::int32_t weight, ElementType type, Eid eid) const;
    void SetWeightValue(std::int32_t weight, ElementType type, Eid eid, double value);

  private:
    struct Junction {
        ElementOwner owner;
        Point position;
        AncillaryRole role = AncillaryRole::None;
        bool alive = false;
        std::vector<Eid> edges;
    };
    struct Edge {
        ElementOwner owner;
        Eid from = 0;
        Eid to = 0;
        FlowDirection flow = FlowDirection::Uninitialized;
        bool alive = false;
    };

    const Junction& JunctionAt(Eid eid) const;
    Junction& JunctionAt(Eid eid);
    const Edge& EdgeAt(Eid eid) const;
    Edge& EdgeAt(Eid eid);
    void CheckOwnerFree(ElementType type, const ElementOwner& owner) const;
    void Attach(Eid junction, Eid edge);
    void Detach(Eid junction, Eid edge);
    std::vector<double>& Values(std::int32_t weight, ElementType type);

    std::string m_networkName;
    std::vector<Junction> m_junctions{1}; // index 0 is never an element
    std::vector<Edge> m_edges{1};
    std::int32_t m_junctionCount = 0;
    std::int32_t m_edgeCount = 0;
    std::unique_ptr<detail::OwnerIndex> m_junctionOwners;
    std::unique_ptr<detail::OwnerIndex> m_edgeOwners;
    std::vector<NetworkWeight> m_weights;
    std::vector<std::vector<double>> m_junctionValues; // per weight, by junction id
    std::vector<std::vector<double>> m_edgeValues;     // per weight, by edge id

    // Working memory of searches, reused while no other search holds it.
    friend class detail::ScratchLease;
    mutable std::unique_ptr<detail::SearchScratch> m_scratch;
    mutable std::atomic_flag m_scratchBusy; // clear from construction (C++20)
};

} // namespace platform::network
