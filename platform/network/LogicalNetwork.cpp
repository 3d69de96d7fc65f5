/*
 * Keeps the junctions and edges of a network in two vectors indexed directly by element id, with
 * slot 0 unused so that 0 can mean "no element". The Add methods choose the next id and pass it to
 * the Restore methods, which do the checks, claim the owner in an index and fill the slot. Removal
 * resets a slot to a dead one instead of shrinking the vector, so other ids keep their place.
 * Junctions must exist before the edges that join them, and edges must go before their junctions.
 * Flow directions are computed on request from junction roles, and weight values sit in separate
 * arrays that use the same ids.
 */
#include "platform/network/LogicalNetwork.h"

#include "platform/com/Error.h"
#include "platform/network/OwnerIndex.h"
#include "platform/network/SearchScratch.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <limits>
#include <utility>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "LogicalNetwork";

// The lambda takes an unsigned char because std::tolower has undefined behaviour for negative
// values other than EOF, which a plain char above 127 can become.
std::string Lower(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

const char* KindName(ElementType type)
{
    return type == ElementType::Junction ? "junction" : "edge";
}

std::string OwnerText(const ElementOwner& owner)
{
    return "class " + std::to_string(owner.classId) + ", object " + std::to_string(owner.objectId) +
           ", sub id " + std::to_string(owner.subId);
}

} // namespace

// Both owner indexes are created here because the other methods dereference them without a null
// test.
LogicalNetwork::LogicalNetwork(std::string networkName)
    : m_networkName(std::move(networkName)),
      m_junctionOwners(std::make_unique<detail::OwnerIndex>()),
      m_edgeOwners(std::make_unique<detail::OwnerIndex>())
{
}

// Defined here and not in the header, because unique_ptr needs the complete detail types to
// destroy them and the header only forward-declares those.
LogicalNetwork::~LogicalNetwork() = default;

// Elements, counts, owner indexes and weight values refer to one another by id, so they must move
// together; a new member that holds network content has to be added to this list.
void LogicalNetwork::Swap(LogicalNetwork& other) noexcept
{
    using std::swap;
    swap(m_networkName, other.m_networkName);
    swap(m_junctions, other.m_junctions);
    swap(m_edges, other.m_edges);
    swap(m_junctionCount, other.m_junctionCount);
    swap(m_edgeCount, other.m_edgeCount);
    swap(m_junctionOwners, other.m_junctionOwners);
    swap(m_edgeOwners, other.m_edgeOwners);
    swap(m_weights, other.m_weights);
    swap(m_junctionValues, other.m_junctionValues);
    swap(m_edgeValues, other.m_edgeValues);
    // The working memory of searches stays with each object: it only ever grows to fit.
}

const LogicalNetwork::Junction& LogicalNetwork::JunctionAt(Eid eid) const
{
    // The sign test comes first, since a negative id cast to size_t would turn into a huge number.
    // The alive test rejects removed elements and gaps left by restored ids.
    if (eid <= 0 || std::size_t(eid) >= m_junctions.size() || !m_junctions[eid].alive)
        throw Error(errors::kNotFound, kSource,
                    "Junction element " + std::to_string(eid) +
                        " does not exist in the logical network of " + m_networkName + ".");
    return m_junctions[eid];
}

LogicalNetwork::Junction& LogicalNetwork::JunctionAt(Eid eid)
{
    // as_const picks the const overload; without it this would call itself forever. Casting const
    // away is valid because this object is not const here.
    return const_cast<Junction&>(std::as_const(*this).JunctionAt(eid));
}

const LogicalNetwork::Edge& LogicalNetwork::EdgeAt(Eid eid) const
{
    if (eid <= 0 || std::size_t(eid) >= m_edges.size() || !m_edges[eid].alive)
        throw Error(errors::kNotFound, kSource,
                    "Edge element " + std::to_string(eid) +
                        " does not exist in the logical network of " + m_networkName + ".");
    return m_edges[eid];
}

LogicalNetwork::Edge& LogicalNetwork::EdgeAt(Eid eid)
{
    return const_cast<Edge&>(std::as_const(*this).EdgeAt(eid));
}

// Find gives 0 for an unknown owner, which cannot be mistaken for an element because id 0 is never
// assigned.
void LogicalNetwork::CheckOwnerFree(ElementType type, const ElementOwner& owner) const
{
    const auto& owners = type == ElementType::Junction ? *m_junctionOwners : *m_edgeOwners;
    if (owners.Find(owner) != 0)
        throw Error(errors::kInvalidArgument, kSource,
                    std::string("The feature (") + OwnerText(owner) + ") already owns a " +
                        KindName(type) + " element in the logical network of " + m_networkName +
                        ".");
}

// Keeps the list sorted and free of duplicates: adding 5 to {2, 7} gives {2, 5, 7}. A closed edge
// is attached twice to the same junction, and the second call changes nothing. The junction id is
// not checked here, so callers must have validated it.
void LogicalNetwork::Attach(Eid junction, Eid edge)
{
    auto& edges = m_junctions[junction].edges;
    auto at = std::lower_bound(edges.begin(), edges.end(), edge);
    if (at == edges.end() || *at != edge)
        edges.insert(at, edge);
}

// An edge that is not in the list is ignored, which lets RemoveEdge call this for both ends of a
// closed edge.
void LogicalNetwork::Detach(Eid junction, Eid edge)
{
    auto& edges = m_junctions[junction].edges;
    auto at = std::lower_bound(edges.begin(), edges.end(), edge);
    if (at != edges.end() && *at == edge)
        edges.erase(at);
}

void LogicalNetwork::Reserve(std::size_t junctions, std::size_t edges)
{
    // One more than asked for, to cover the unused slot 0.
    m_junctions.reserve(junctions + 1);
    m_edges.reserve(edges + 1);
    detail::AdviseHugePages(m_junctions);
    detail::AdviseHugePages(m_edges);
    m_junctionOwners->Reserve(junctions);
    m_edgeOwners->Reserve(edges);
}

Eid LogicalNetwork::AddJunction(const ElementOwner& owner, Point position, AncillaryRole role)
{
    // The vector's size is the next id: with only slot 0 present the first junction gets 1. As the
    // vector never shrinks, the id of a removed junction is not handed out again here.
    const Eid eid = Eid(m_junctions.size());
    RestoreJunction(eid, owner, position, role);
    return eid;
}

Eid LogicalNetwork::AddEdge(const ElementOwner& owner, Eid fromJunction, Eid toJunction,
                            FlowDirection flow)
{
    const Eid eid = Eid(m_edges.size());
    RestoreEdge(eid, owner, fromJunction, toJunction, flow);
    return eid;
}

void LogicalNetwork::RestoreJunction(Eid eid, const ElementOwner& owner, Point position,
                                     AncillaryRole role)
{
    if (eid <= 0 || (std::size_t(eid) < m_junctions.size() && m_junctions[eid].alive))
        throw Error(errors::kInvalidArgument, kSource,
                    "Junction element " + std::to_string(eid) + " cannot be added to " +
                        m_networkName + ": the id is not free.");
    // One look-up both checks and claims the owner; nothing else has changed if it fails.
    if (!m_junctionOwners->Insert(owner, eid))
        CheckOwnerFree(ElementType::Junction, owner);
    // Ids may arrive with gaps. Restoring 5 into an empty network makes six slots, of which 1 to 4
    // stay dead, and the next AddJunction then gives 6.
    if (std::size_t(eid) >= m_junctions.size())
        m_junctions.resize(std::size_t(eid) + 1);
    // The reference is taken only after the resize, which may move the whole vector.
    Junction& junction = m_junctions[eid];
    junction = Junction{owner, position, role, true, {}};
    ++m_junctionCount;
}

void LogicalNetwork::RestoreEdge(Eid eid, const ElementOwner& owner, Eid fromJunction,
                                 Eid toJunction, FlowDirection flow)
{
    if (eid <= 0 || (std::size_t(eid) < m_edges.size() && m_edges[eid].alive))
        throw Error(errors::kInvalidArgument, kSource,
                    "Edge element " + std::to_string(eid) + " cannot be added to " + m_networkName +
                        ": the id is not free.");
    // Called only for their exceptions: both ends must exist before the owner is claimed and
    // before Attach indexes the junctions unchecked.
    JunctionAt(fromJunction);
    JunctionAt(toJunction);
    if (std::int32_t(flow) < 0 || std::int32_t(flow) > 3)
        throw Error(errors::kInvalidArgument, kSource,
                    "Flow direction " + std::to_string(std::int32_t(flow)) +
                        " is not one of 0 to 3.");
    // Claiming the owner comes after the other checks, so a rejected edge leaves no entry in the
    // index.
    if (!m_edgeOwners->Insert(owner, eid))
        CheckOwnerFree(ElementType::Edge, owner);
    if (std::size_t(eid) >= m_edges.size())
        m_edges.resize(std::size_t(eid) + 1);
    m_edges[eid] = Edge{owner, fromJunction, toJunction, flow, true};
    Attach(fromJunction, eid);
    Attach(toJunction, eid);
    ++m_edgeCount;
}

void LogicalNetwork::RemoveJunction(Eid junction)
{
    Junction& j = JunctionAt(junction);
    if (!j.edges.empty())
        throw Error(errors::kInvalidArgument, kSource,
                    "Junction element " + std::to_string(junction) + " of " + m_networkName +
                        " cannot be removed while " + std::to_string(j.edges.size()) +
                        " edges meet it.");
    // The index entry is erased while the slot still holds the owner, as the next line wipes it.
    m_junctionOwners->Erase(j.owner);
    j = Junction{};
    --m_junctionCount;
}

void LogicalNetwork::RemoveEdge(Eid edge)
{
    Edge& e = EdgeAt(edge);
    // The ends and the owner are read from the slot, so the detaching and erasing must come before
    // it is reset.
    Detach(e.from, edge);
    Detach(e.to, edge);
    m_edgeOwners->Erase(e.owner);
    e = Edge{};
    --m_edgeCount;
}

bool LogicalNetwork::HasElement(ElementType type, Eid eid) const
{
    if (eid <= 0)
        return false;
    if (type == ElementType::Junction)
        return std::size_t(eid) < m_junctions.size() && m_junctions[eid].alive;
    return std::size_t(eid) < m_edges.size() && m_edges[eid].alive;
}

std::int32_t LogicalNetwork::ElementCount(ElementType type) const
{
    return type == ElementType::Junction ? m_junctionCount : m_edgeCount;
}

Eid LogicalNetwork::MaxEid(ElementType type) const
{
    const std::size_t size = type == ElementType::Junction ? m_junctions.size() : m_edges.size();
    // Slot 0 is always present, so size - 1 cannot wrap around; for an empty network the loop does
    // not run and the result is 0.
    for (std::size_t eid = size - 1; eid > 0; --eid)
        if (HasElement(type, Eid(eid)))
            return Eid(eid);
    return 0;
}

std::vector<Eid> LogicalNetwork::Elements(ElementType type) const
{
    std::vector<Eid> eids;
    eids.reserve(std::size_t(ElementCount(type)));
    const std::size_t size = type == ElementType::Junction ? m_junctions.size() : m_edges.size();
    for (std::size_t eid = 1; eid < size; ++eid)
        if (HasElement(type, Eid(eid)))
            eids.push_back(Eid(eid));
    return eids;
}

ElementOwner LogicalNetwork::Owner(ElementType type, Eid eid) const
{
    return type == ElementType::Junction ? JunctionAt(eid).owner : EdgeAt(eid).owner;
}

Eid LogicalNetwork::ElementOf(ElementType type, const ElementOwner& owner) const
{
    return (type == ElementType::Junction ? *m_junctionOwners : *m_edgeOwners).Find(owner);
}

std::vector<Eid> LogicalNetwork::ElementsOfFeature(ElementType type, std::int32_t classId,
                                                   std::int32_t objectId) const
{
    // Sub ids of one feature are dense from 0, which the geometric network keeps so.
    std::vector<Eid> eids;
    // Stops at the first missing sub id: with 0, 1 and 3 present, only the elements of 0 and 1
    // would be returned.
    for (std::int32_t subId = 0;; ++subId) {
        const Eid eid = ElementOf(type, {classId, objectId, subId});
        if (eid == 0)
            break;
        eids.push_back(eid);
    }
    return eids;
}

Eid LogicalNetwork::FromJunction(Eid edge) const { return EdgeAt(edge).from; }

Eid LogicalNetwork::ToJunction(Eid edge) const { return EdgeAt(edge).to; }

// The span points into the junction's own list, so adding or removing edges or junctions can
// invalidate it. Copy the ids before removing edges in a loop over them.
std::span<const Eid> LogicalNetwork::AdjacentEdges(Eid junction) const
{
    return JunctionAt(junction).edges;
}

void LogicalNetwork::SetJunctionOwner(Eid junction, const ElementOwner& owner)
{
    Junction& j = JunctionAt(junction);
    // Without this early return, the check below would find the junction's own entry and throw.
    if (j.owner == owner)
        return;
    // Checked before the old entry is erased, so a taken owner leaves the junction as it was.
    CheckOwnerFree(ElementType::Junction, owner);
    m_junctionOwners->Erase(j.owner);
    j.owner = owner;
    m_junctionOwners->Insert(owner, junction);
}

Point LogicalNetwork::JunctionPosition(Eid junction) const { return JunctionAt(junction).position; }

void LogicalNetwork::SetJunctionPosition(Eid junction, Point position)
{
    JunctionAt(junction).position = position;
}

AncillaryRole LogicalNetwork::JunctionRole(Eid junction) const { return JunctionAt(junction).role; }

void LogicalNetwork::SetJunctionRole(Eid junction, AncillaryRole role)
{
    JunctionAt(junction).role = role;
}

FlowDirection LogicalNetwork::GetFlowDirection(Eid edge) const { return EdgeAt(edge).flow; }

void LogicalNetwork::SetFlowDirection(Eid edge, FlowDirection flow)
{
    Edge& e = EdgeAt(edge);
    if (std::int32_t(flow) < 0 || std::int32_t(flow) > 3)
        throw Error(errors::kInvalidArgument, kSource,
                    "Flow direction " + std::to_string(std::int32_t(flow)) + " of edge element " +
                        std::to_string(edge) + " is not one of 0 to 3.");
    e.flow = flow;
}

// Runs a breadth-first search from all seeds at once, then orients each edge by comparing the
// distances of its two ends. Existing flow directions of live edges are overwritten, including
// those set by hand.
std::int32_t LogicalNetwork::EstablishFlowDirection()
{
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
    bool anySink = false;
    for (const Junction& j : m_junctions)
        anySink = anySink || (j.alive && j.role == AncillaryRole::Sink);
    // A single live sink is enough to make sources irrelevant as seeds.
    const AncillaryRole seedRole = anySink ? AncillaryRole::Sink : AncillaryRole::Source;

    // Breadth-first distances (in edges) from the nearest seed, over all edges.
    std::vector<std::int32_t> distance(m_junctions.size(), kFar);
    std::deque<Eid> queue;
    for (std::size_t eid = 1; eid < m_junctions.size(); ++eid) {
        if (m_junctions[eid].alive && m_junctions[eid].role == seedRole) {
            distance[eid] = 0;
            queue.push_back(Eid(eid));
        }
    }
    while (!queue.empty()) {
        const Eid j = queue.front();
        queue.pop_front();
        for (Eid edge : m_junctions[j].edges) {
            const Edge& e = m_edges[edge];
            const Eid other = e.from == j ? e.to : e.from;
            // kFar also marks junctions not yet visited. The first visit gives the shortest
            // distance because the queue is in order of distance, so each junction is queued at
            // most once.
            if (distance[other] == kFar) {
                distance[other] = distance[j] + 1;
                queue.push_back(other);
            }
        }
    }

    std::int32_t oriented = 0;
    for (Edge& e : m_edges) {
        if (!e.alive)
            continue;
        const std::int32_t from = distance[e.from], to = distance[e.to];
        // An unreached end is tested first, since two unreached ends would otherwise compare equal
        // and count as indeterminate.
        if (from == kFar || to == kFar)
            e.flow = FlowDirection::Uninitialized;
        else if (from == to)
            e.flow = FlowDirection::Indeterminate;
        else if ((from > to) == anySink)
            e.flow = FlowDirection::WithDigitized;
        else
            e.flow = FlowDirection::AgainstDigitized;
        if (e.flow == FlowDirection::WithDigitized || e.flow == FlowDirection::AgainstDigitized)
            ++oriented;
    }
    return oriented;
}

const NetworkWeight& LogicalNetwork::AddWeight(const std::string& name, std::int32_t type)
{
    if (name.empty() || WeightByName(name))
        throw Error(errors::kInvalidArgument, kSource,
                    "The weight name \"" + name + "\" is empty or already used in " +
                        m_networkName + ".");
    // The index equals the position in m_weights and in both value lists, so the three must grow
    // together. The returned reference points into m_weights and may dangle after the next
    // AddWeight.
    m_weights.push_back({name, std::int32_t(m_weights.size()), type});
    m_junctionValues.emplace_back();
    m_edgeValues.emplace_back();
    return m_weights.back();
}

const NetworkWeight* LogicalNetwork::WeightByName(const std::string& name) const
{
    const std::string wanted = Lower(name);
    for (const NetworkWeight& weight : m_weights)
        if (Lower(weight.name) == wanted)
            return &weight;
    return nullptr;
}

std::vector<double>& LogicalNetwork::Values(std::int32_t weight, ElementType type)
{
    if (weight < 0 || std::size_t(weight) >= m_weights.size())
        throw Error(errors::kNotFound, kSource,
                    "Weight " + std::to_string(weight) + " does not exist in " + m_networkName +
                        ".");
    return type == ElementType::Junction ? m_junctionValues[weight] : m_edgeValues[weight];
}

double LogicalNetwork::WeightValue(std::int32_t weight, ElementType type, Eid eid) const
{
    // Values only looks up and changes nothing, so casting const away is harmless here. The array
    // reaches only as far as the highest id ever set, and ids beyond it read as 0.0.
    const auto& values = const_cast<LogicalNetwork*>(this)->Values(weight, type);
    return std::size_t(eid) < values.size() ? values[eid] : 0.0;
}

void LogicalNetwork::SetWeightValue(std::int32_t weight, ElementType type, Eid eid, double value)
{
    // Looked up first, so an unknown weight is reported before an unknown element.
    auto& values = Values(weight, type);
    if (!HasElement(type, eid))
        Owner(type, eid); // throws the element's own message
    // Arrays grow on demand: setting id 5 in an empty one makes six entries, with 0.0 for ids 0 to
    // 4.
    if (values.size() <= std::size_t(eid))
        values.resize(std::size_t(eid) + 1, 0.0);
    values[eid] = value;
}

} // namespace platform::network
