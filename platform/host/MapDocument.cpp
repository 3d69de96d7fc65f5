/*
 * Holds a document's maps, page layout, focus, view and streams, and moves them to and from a file
 * through QmdFile. Adding or removing a map brings the layout's frames and the focus into step
 * before MapsChanged is raised. One constant set of layer services is shared by the maps; setting
 * a service swaps in a new set for each of them, and maps taken from elsewhere are given this
 * document's set.
 */
#include "platform/host/MapDocument.h"

#include "platform/com/Error.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/QmdFile.h"
#include "platform/host/UnnamedLeftovers.h"

#include <algorithm>
#include <functional>

namespace platform::host
{

namespace
{

constexpr const char* kSource = "platform::host::MapDocument";

// The services are shared by every layer: a change makes a new set that every map takes.
void ChangeServices(std::shared_ptr<const LayerServices>& shared,
                    const std::vector<std::shared_ptr<Map>>& maps,
                    const std::function<void(LayerServices&)>& change)
{
    // The shared set is const, so the change is made on a copy: the other services keep their
    // values, and a null set starts from defaults.
    LayerServices services = shared ? *shared : LayerServices{};
    change(services);
    shared = std::make_shared<const LayerServices>(std::move(services));
    for (const auto& map : maps) {
        map->SetServices(shared);
    }
}

} // namespace

MapDocument::MapDocument() { AddMap("Layers"); }

std::shared_ptr<Map> MapDocument::GetMap(int index) const
{
    if (index < 0 || index >= MapCount()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The document has no map " + std::to_string(index) + " (" +
                        std::to_string(MapCount()) + " maps).");
    }
    return m_maps[index];
}

std::shared_ptr<Map> MapDocument::FindMap(const std::string& name) const
{
    for (const auto& map : m_maps) {
        if (map->Name() == name) {
            return map;
        }
    }
    return nullptr;
}

std::shared_ptr<Map> MapDocument::AddMap(std::string name, std::string elementName)
{
    auto map = std::make_shared<Map>(std::move(name));
    map->SetServices(m_services);
    m_maps.push_back(map);
    m_layout.AddFrame(*map, std::move(elementName));
    // The first map takes the focus without an ActiveViewChanged event.
    if (!m_focusMap) {
        m_focusMap = map;
    }
    m_dirty = true;
    Notify(&IDocumentEvents::MapsChanged);
    return map;
}

void MapDocument::RemoveMap(const std::shared_ptr<Map>& map)
{
    auto it = std::find(m_maps.begin(), m_maps.end(), map);
    if (it == m_maps.end()) {
        throw Error(errors::kNotFound, kSource,
                    "Map \"" + (map ? map->Name() : std::string("Nothing")) +
                        "\" is not a map of this document.");
    }
    // Refused before anything is touched, which also guarantees a map for front() below.
    if (m_maps.size() == 1) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Map \"" + map->Name() +
                        "\" is the document's only map and cannot be removed.");
    }
    m_layout.RemoveFrame(*map);
    m_maps.erase(it);
    // Runs after the erase, so front() is a map that stays. With the first of two maps in focus
    // the second takes over, and in the map view ActiveViewChanged then comes before MapsChanged.
    if (m_focusMap == map) {
        SetFocusMap(m_maps.front());
    }
    m_dirty = true;
    Notify(&IDocumentEvents::MapsChanged);
}

void MapDocument::SetFocusMap(const std::shared_ptr<Map>& map)
{
    if (std::find(m_maps.begin(), m_maps.end(), map) == m_maps.end()) {
        throw Error(errors::kNotFound, kSource,
                    "Map \"" + (map ? map->Name() : std::string("Nothing")) +
                        "\" is not a map of this document.");
    }
    if (map == m_focusMap) {
        return;
    }
    m_focusMap = map;
    // While the page layout is active, a new focus map does not change which view is shown.
    if (m_activeView == ViewKind::Map) {
        Notify(&IDocumentEvents::ActiveViewChanged);
    }
}

std::shared_ptr<Map> MapDocument::FindMapByElementName(const std::string& elementName) const
{
    for (const auto& map : m_maps) {
        if (m_layout.ElementName(*map) == elementName) {
            return map;
        }
    }
    return nullptr;
}

double MapDocument::SearchTolerance() const
{
    // At 0.5 map units per pixel the default 3 pixels give 1.5 units.
    return m_focusMap ? m_searchPixels * m_focusMap->Display().UnitsPerPixel() : 0;
}

void MapDocument::SetActiveView(ViewKind view)
{
    if (view == m_activeView) {
        return;
    }
    m_activeView = view;
    Notify(&IDocumentEvents::ActiveViewChanged);
}

std::string MapDocument::Title() const
{
    if (m_fullName.empty()) {
        return "Untitled";
    }
    return std::filesystem::path(m_fullName).filename().string();
}

std::optional<std::vector<com::Variant>> MapDocument::Stream(const std::string& persistenceId) const
{
    auto it = m_streams.find(persistenceId);
    if (it == m_streams.end()) {
        return std::nullopt;
    }
    return it->second;
}

void MapDocument::SetStream(const std::string& persistenceId, std::vector<com::Variant> values)
{
    m_streams[persistenceId] = std::move(values);
}

void MapDocument::Save(const std::filesystem::path& path)
{
    // Raised before the write, so values that listeners put into the streams now still reach the
    // file.
    Notify(&IDocumentEvents::BeforeSaveDocument);
    QmdFile::Write(*this, path);
    // Reached only when the write did not throw: a failed save keeps the old name and dirty flag
    // and raises no SaveDocument. The absolute path stays right when the working directory
    // changes; maps/../model.qmd in /data becomes /data/model.qmd.
    m_fullName = std::filesystem::absolute(path).lexically_normal().string();
    m_dirty = false;
    Notify(&IDocumentEvents::SaveDocument);
}

std::shared_ptr<MapDocument> MapDocument::Open(const std::filesystem::path& path)
{
    auto document = QmdFile::Read(path);
    document->m_fullName = std::filesystem::absolute(path).lexically_normal().string();
    // Constructing a document adds a map, which sets the flag, so it is cleared once reading is
    // done.
    document->m_dirty = false;
    RemoveUnnamedLeftovers(*document, path);
    return document;
}

void MapDocument::Connect(std::shared_ptr<IDocumentEvents> listener)
{
    m_listeners.push_back(listener);
}

void MapDocument::Disconnect(const std::shared_ptr<IDocumentEvents>& listener)
{
    std::erase_if(m_listeners, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == listener;
    });
}

void MapDocument::Notify(void (IDocumentEvents::*event)())
{
    // A copy, because a listener may connect or disconnect during the call and so change
    // m_listeners.
    const auto listeners = m_listeners;
    for (const auto& weak : listeners) {
        if (auto listener = weak.lock()) {
            ((*listener).*event)();
        }
    }
}

void MapDocument::SetResolver(ValidityResolver resolver)
{
    ChangeServices(m_services, m_maps,
                   [&](LayerServices& services) { services.valid = std::move(resolver); });
}

void MapDocument::SetIdentifier(IdentifyFunction identify)
{
    ChangeServices(m_services, m_maps,
                   [&](LayerServices& services) { services.identify = std::move(identify); });
}

void MapDocument::SetSpatialReferenceReader(SpatialReferenceReader reader)
{
    ChangeServices(m_services, m_maps,
                   [&](LayerServices& services) { services.spatialReference = std::move(reader); });
}

void MapDocument::TakeContent(MapDocument& other)
{
    // No event is raised here, and the search tolerance and the count of contents updates stay
    // this document's own.
    m_maps = std::move(other.m_maps);
    m_focusMap = std::move(other.m_focusMap);
    m_layout = std::move(other.m_layout);
    m_activeView = other.m_activeView;
    m_fullName = std::move(other.m_fullName);
    m_dirty = other.m_dirty;
    m_streams = std::move(other.m_streams);
    // The maps arrive with the services of the other document and must ask this one's from now on.
    for (const auto& map : m_maps) {
        map->SetServices(m_services);
    }
    // The other document ends without maps or focus and no longer works as a document.
    other.m_maps.clear();
    other.m_focusMap.reset();
}

void MapDocument::ReplaceMaps(std::vector<std::shared_ptr<Map>> maps, int focusIndex)
{
    m_maps = std::move(maps);
    for (const auto& map : m_maps) {
        map->SetServices(m_services);
    }
    // The empty case is split off because clamp needs an upper bound not below the lower one. With
    // two maps, index 7 picks the second and -1 the first.
    m_focusMap = m_maps.empty() ? nullptr : m_maps[std::clamp(focusIndex, 0, MapCount() - 1)];
}

} // namespace platform::host
