/*
 * Keeps a map's layers, tables and refresh records and tells the connected listeners of changes.
 * Layers form a tree of groups: the index methods work on the top level, while searches, extents
 * and selections walk the flat list made by AllLayers. Changes to the layers end in Notify, which
 * calls the listeners still alive one after another. A layer takes the map's shared services when
 * it is added and again whenever the set changes.
 */
#include "platform/host/Map.h"

#include "platform/com/Error.h"
#include "platform/host/IActiveViewEvents.h"

#include <algorithm>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::Map";

void Collect(const std::vector<std::shared_ptr<Layer>>& layers,
             std::vector<std::shared_ptr<Layer>>& out)
{
    // Appends each layer before its members: a group of two followed by a raster comes out as
    // group, member, member, raster.
    for (const auto& layer : layers) {
        out.push_back(layer);
        if (layer->Kind() == LayerKind::Group) {
            Collect(layer->Members(), out);
        }
    }
}

bool RemoveFrom(std::vector<std::shared_ptr<Layer>>& layers, const std::shared_ptr<Layer>& layer)
{
    if (std::erase(layers, layer) != 0) {
        return true;
    }
    for (const auto& candidate : layers) {
        if (candidate->Kind() == LayerKind::Group) {
            // This is a copy of the member list. Erasing from it would leave the group unchanged,
            // so the removal goes through the group's own Remove.
            auto members = candidate->Members();
            if (std::find(members.begin(), members.end(), layer) != members.end()) {
                candidate->Remove(layer);
                return true;
            }
            // The layer is not directly in this copy, so the call can only find it in a deeper
            // group.
            if (RemoveFrom(members, layer)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

Map::Map(std::string name) : m_name(std::move(name)) {}

void Map::SetSpatialReference(std::string wkt, com::ObjectPtr handle)
{
    // A caller that gives only the WKT also clears the object, so one of the previous system does
    // not stay behind.
    m_wkt = std::move(wkt);
    m_spatialReference = std::move(handle);
}

Extent Map::FullExtent() const
{
    Extent full;
    for (const auto& layer : AllLayers()) {
        full = full.Union(layer->AreaOfInterest());
    }
    return full;
}

namespace
{
// Metres covered by one pixel at 96 per inch; a scale of 1:24000 thus means 6.35 map units per
// pixel.
constexpr double kMetresPerPixel = 0.0254 / 96;
}

double Map::MapScale() const { return m_display.UnitsPerPixel() / kMetresPerPixel; }

void Map::SetMapScale(double scale)
{
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negative scales.
    if (!(scale > 0)) {
        throw Error(errors::kInvalidArgument, kSource,
                    "A map scale of " + std::to_string(scale) + " is not possible for map \"" +
                        m_name + "\".");
    }
    const Extent visible = m_display.VisibleBounds();
    const double cx = visible.IsEmpty() ? 0 : (visible.xMin + visible.xMax) / 2;
    const double cy = visible.IsEmpty() ? 0 : (visible.yMin + visible.yMax) / 2;
    const double units = scale * kMetresPerPixel;
    // At 1:24000 a view 400 pixels wide gets 6.35 * 400 / 2 = 1270 units on each side of the
    // centre.
    const double halfWidth = units * m_display.DeviceWidth() / 2;
    const double halfHeight = units * m_display.DeviceHeight() / 2;
    m_display.SetBounds({cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight});
}

std::shared_ptr<Layer> Map::GetLayer(int index) const
{
    if (index < 0 || index >= LayerCount()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Map \"" + m_name + "\" has no layer " + std::to_string(index) + " (" +
                        std::to_string(LayerCount()) + " layers).");
    }
    return m_layers[index];
}

std::vector<std::shared_ptr<Layer>> Map::AllLayers() const
{
    std::vector<std::shared_ptr<Layer>> all;
    Collect(m_layers, all);
    return all;
}

std::shared_ptr<Layer> Map::FindLayer(const std::string& name) const
{
    // A member of an upper group is met before a top-level layer further down and wins when both
    // have the name.
    for (const auto& layer : AllLayers()) {
        if (layer->Name() == name) {
            return layer;
        }
    }
    return nullptr;
}

void Map::AddLayer(std::shared_ptr<Layer> layer)
{
    if (!layer) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Cannot add Nothing as a layer of map \"" + m_name + "\".");
    }
    layer->SetServices(m_services);
    // Each added layer is asked until one yields a WKT that is not empty; after that the map keeps
    // its own.
    if (m_wkt.empty() && m_services && m_services->spatialReference) {
        m_wkt = m_services->spatialReference(*layer);
        // The reader gives only text, so an older object is dropped rather than paired with the
        // new WKT.
        m_spatialReference.reset();
    }
    m_layers.insert(m_layers.begin(), std::move(layer));
    Notify([](IActiveViewEvents& events) { events.ItemAdded(); });
}

bool Map::DeleteLayer(const std::shared_ptr<Layer>& layer)
{
    if (!RemoveFrom(m_layers, layer)) {
        return false;
    }
    Notify([](IActiveViewEvents& events) { events.ItemDeleted(); });
    return true;
}

void Map::MoveLayer(const std::shared_ptr<Layer>& layer, int toIndex)
{
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (it == m_layers.end()) {
        throw Error(errors::kNotFound, kSource,
                    "Layer \"" + (layer ? layer->Name() : std::string("Nothing")) +
                        "\" is not a top-level layer of map \"" + m_name + "\".");
    }
    // Holds the layer through the erase, since the argument may refer to the very element that is
    // erased.
    auto held = *it;
    m_layers.erase(it);
    // Counted after the erase: with three layers the last position is 2, so 5 puts the layer at
    // the bottom.
    toIndex = std::clamp(toIndex, 0, LayerCount());
    m_layers.insert(m_layers.begin() + toIndex, std::move(held));
    Notify([](IActiveViewEvents& events) { events.ContentsChanged(); });
}

void Map::ClearLayers()
{
    m_layers.clear();
    // One event stands for the whole removal, also when the map had no layers.
    Notify([](IActiveViewEvents& events) { events.ItemDeleted(); });
}

std::shared_ptr<StandaloneTable> Map::GetTable(int index) const
{
    if (index < 0 || index >= TableCount()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Map \"" + m_name + "\" has no table " + std::to_string(index) + " (" +
                        std::to_string(TableCount()) + " tables).");
    }
    return m_tables[index];
}

void Map::AddTable(std::shared_ptr<StandaloneTable> table)
{
    if (!table) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Cannot add Nothing as a table of map \"" + m_name + "\".");
    }
    m_tables.push_back(std::move(table));
}

bool Map::RemoveTable(const std::shared_ptr<StandaloneTable>& table)
{
    return std::erase(m_tables, table) != 0;
}

void Map::ClearSelection()
{
    for (const auto& layer : AllLayers()) {
        layer->ClearSelection();
    }
    SelectionChanged();
}

void Map::SelectionChanged()
{
    Notify([](IActiveViewEvents& events) { events.SelectionChanged(); });
}

std::size_t Map::SelectionCount() const
{
    std::size_t count = 0;
    for (const auto& layer : AllLayers()) {
        count += layer->Selection().size();
    }
    return count;
}

void Map::ContentsChanged()
{
    Notify([](IActiveViewEvents& events) { events.ContentsChanged(); });
}

void Map::Refresh()
{
    // Listeners may ask for refreshes of their own while the view draws: the full one is the
    // record made first.
    const std::size_t index = m_refreshes.size();
    PartialRefresh(kAllPhases);
    // Reached by index, because nested refreshes may have grown the vector and moved its records.
    m_refreshes[index].partial = false;
}

void Map::PartialRefresh(int phases, const Extent& envelope)
{
    m_refreshes.push_back(RefreshRecord{phases, true, envelope});
    // Phases are single bits, tested in rising order; a mask of 18 raises AfterDraw for 2 and then
    // for 16.
    for (int phase = kPhaseBackground; phase <= kPhaseForeground; phase <<= 1) {
        if ((phases & phase) == 0) {
            continue;
        }
        if (phase == kPhaseGeography) {
            ItemsDrawn(phase);
        }
        Notify([&](IActiveViewEvents& events) { events.AfterDraw(0, phase); });
    }
}

void Map::ItemsDrawn(int phase)
{
    if (!m_verbose) {
        return;
    }
    // Runs from the bottom top-level layer up to index 0; members of groups get no event of their
    // own.
    for (int i = LayerCount() - 1; i >= 0; --i) {
        Notify([&](IActiveViewEvents& events) { events.AfterItemDraw(i, 0, phase); });
    }
}

// Held weakly: the caller must keep the listener alive, and one connected twice is told twice.
void Map::Connect(std::shared_ptr<IActiveViewEvents> listener) { m_listeners.push_back(listener); }

void Map::Disconnect(const std::shared_ptr<IActiveViewEvents>& listener)
{
    std::erase_if(m_listeners, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
}

void Map::SetServices(std::shared_ptr<const LayerServices> services)
{
    m_services = services;
    for (const auto& layer : m_layers) {
        layer->SetServices(services);
    }
}

void Map::Notify(const std::function<void(IActiveViewEvents&)>& event)
{
    // A listener may disconnect itself while it is told.
    const auto listeners = m_listeners;
    // Walks the copy, so a listener connected during this round first hears the next event.
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) {
            event(*listener);
        }
    }
}

} // namespace platform::host
