/*
 * Implements the parts of a layer that need more than a plain getter or setter: kind names,
 * validity, identify, the selection and group members. Questions about the data go to the shared
 * LayerServices, which a group passes down to its members. The selection is kept sorted and free
 * of repeats, and both methods that add to it rely on or restore that order.
 */
#include "platform/host/Layer.h"

#include "platform/com/Error.h"

#include <algorithm>

namespace platform::host
{

namespace
{

struct KindName {
    LayerKind kind;
    const char* name;
};

// Read in both directions, so a new LayerKind needs a row here: without one it would be written as
// "feature" and its own name would be refused.
constexpr KindName kKindNames[] = {{LayerKind::Feature, "feature"},
                                   {LayerKind::Raster, "raster"},
                                   {LayerKind::RasterCatalog, "rastercatalog"},
                                   {LayerKind::Tin, "tin"},
                                   {LayerKind::Group, "group"},
                                   {LayerKind::Graphics, "graphics"}};

} // namespace

std::string LayerKindName(LayerKind kind)
{
    for (const auto& entry : kKindNames) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "feature";
}

// The match is exact, case included: "raster" is known, "Raster" throws.
LayerKind LayerKindFromName(const std::string& name)
{
    for (const auto& entry : kKindNames) {
        if (name == entry.name) {
            return entry.kind;
        }
    }
    throw Error(errors::kInvalidArgument, "platform::host::Layer",
                "Unknown layer kind \"" + name + "\".");
}

Layer::Layer(LayerKind kind, std::string name, DataSource source)
    : m_kind(kind), m_name(std::move(name)), m_source(std::move(source))
{
}

// Groups and graphics count as valid without asking. For other kinds the resolver's answer
// overrides the stored flag, which counts only while no resolver is set.
bool Layer::Valid() const
{
    if (m_kind == LayerKind::Group || m_kind == LayerKind::Graphics) {
        return true;
    }
    if (m_services && m_services->valid) {
        return m_services->valid(*this);
    }
    return m_valid;
}

// Calls itself through nested groups, so the whole tree below this layer shares one set of
// services. A null pointer disconnects them all.
void Layer::SetServices(std::shared_ptr<const LayerServices> services)
{
    m_services = services;
    for (const auto& member : m_members) {
        member->SetServices(services);
    }
}

std::vector<IdentifyResult> Layer::Identify(const MapPoint& point) const
{
    if (!m_services || !m_services->identify) {
        throw Error(errors::kNotSupported, "platform::host::Layer",
                    "Layer \"" + m_name +
                        "\" cannot be identified: no identify service is connected.");
    }
    return m_services->identify(*this, point);
}

void Layer::SetSelection(std::vector<std::int64_t> objectIds)
{
    // std::unique drops only neighbouring repeats, so the sort must come first: {7, 3, 7} becomes
    // {3, 7, 7}, then {3, 7}.
    std::sort(objectIds.begin(), objectIds.end());
    objectIds.erase(std::unique(objectIds.begin(), objectIds.end()), objectIds.end());
    m_selection = std::move(objectIds);
}

void Layer::AddToSelection(std::int64_t objectId)
{
    // Needs the ascending order: adding 5 to {3, 7} finds the place before 7, while adding 7 finds
    // it present and changes nothing.
    auto pos = std::lower_bound(m_selection.begin(), m_selection.end(), objectId);
    if (pos == m_selection.end() || *pos != objectId) {
        m_selection.insert(pos, objectId);
    }
}

std::shared_ptr<Layer> Layer::GetLayer(int index) const
{
    if (index < 0 || index >= Count()) {
        throw Error(errors::kInvalidArgument, "platform::host::Layer",
                    "Group layer \"" + m_name + "\" has no member " + std::to_string(index) + " (" +
                        std::to_string(Count()) + " members).");
    }
    return m_members[index];
}

void Layer::Add(std::shared_ptr<Layer> member)
{
    if (m_kind != LayerKind::Group) {
        throw Error(errors::kInvalidArgument, "platform::host::Layer",
                    "Layer \"" + m_name + "\" is not a group layer and holds no members.");
    }
    // Gives a layer added later the services its group already has. It must precede the move,
    // which leaves member empty; member must not be null.
    member->SetServices(m_services);
    m_members.push_back(std::move(member));
}

// Compares pointers, not names or contents; a layer that is not a member is ignored.
void Layer::Remove(const std::shared_ptr<Layer>& member) { std::erase(m_members, member); }

} // namespace platform::host
