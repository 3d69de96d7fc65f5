#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/PageLayout.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::host
{

class IDocumentEvents;

enum class ViewKind { Map, PageLayout };

/// The map document: its maps (each with a map frame on the page layout), the focus map, the
/// active view (the focus map or the page layout), the extensions' persistence streams (kept
/// by persistence id, and kept unchanged for extensions that are not loaded), and its file: a
/// ".qmd" (or template ".qmt") XML file of our own. Saving writes a temporary file beside the
/// target and renames it into place, so a failed save leaves the old file as it was.
class MapDocument : public virtual com::Object
{
  public:
    /// A new, unsaved document with one map "Layers" in focus and the map view active.
    MapDocument();

    int MapCount() const { return static_cast<int>(m_maps.size()); }
    const std::vector<std::shared_ptr<Map>>& Maps() const { return m_maps; }
    /// The map at index; throws platform::Error when out of range.
    std::shared_ptr<Map> GetMap(int index) const;
    /// The first map of that name, or nullptr.
    std::shared_ptr<Map> FindMap(const std::string& name) const;
    /// Adds a map with a frame on the page layout (element name: the map's name unless given).
    std::shared_ptr<Map> AddMap(std::string name, std::string elementName = {});
    /// Removes a map and its frame; the focus moves to the first map left. Throws
    /// platform::Error for the last map (a document always has one).
    void RemoveMap(const std::shared_ptr<Map>& map);
    std::shared_ptr<Map> FocusMap() const { return m_focusMap; }
    /// Makes a map of the document the focus map; raises ActiveViewChanged when the map view is
    /// active. Throws platform::Error for a map of another document.
    void SetFocusMap(const std::shared_ptr<Map>& map);
    /// The map of a frame's element name, or nullptr.
    std::shared_ptr<Map> FindMapByElementName(const std::string& elementName) const;

    /// How near a click must be, in pixels (3 unless set), and that distance in the focus map's
    /// units.
    int SearchTolerancePixels() const { return m_searchPixels; }
    void SetSearchTolerancePixels(int pixels) { m_searchPixels = pixels; }
    double SearchTolerance() const;

    PageLayout& Layout() { return m_layout; }
    const PageLayout& Layout() const { return m_layout; }
    ViewKind ActiveView() const { return m_activeView; }
    bool IsPageLayoutActive() const { return m_activeView == ViewKind::PageLayout; }
    void SetActiveView(ViewKind view);

    /// The file it was opened from or last saved to; "" for a document never saved.
    const std::string& FullName() const { return m_fullName; }
    /// The file name with its extension once saved, "Untitled" before.
    std::string Title() const;
    /// Whether something changed since it was opened or saved.
    bool IsDirty() const { return m_dirty; }
    void SetDirty(bool dirty = true) { m_dirty = dirty; }
    /// How often the table of contents was asked to update.
    int ContentsUpdates() const { return m_contentsUpdates; }
    void UpdateContents() { ++m_contentsUpdates; }

    /// The stream kept under a persistence id, or nothing.
    std::optional<std::vector<com::Variant>> Stream(const std::string& persistenceId) const;
    void SetStream(const std::string& persistenceId, std::vector<com::Variant> values);
    const std::map<std::string, std::vector<com::Variant>>& Streams() const { return m_streams; }

    /// Writes the document to path (".qmd" or ".qmt", any case). Raises BeforeSaveDocument and
    /// SaveDocument. Throws platform::Error naming the file when the name or the writing fails;
    /// the old file is then left as it was.
    void Save(const std::filesystem::path& path);
    /// Reads a document file. Throws platform::Error naming the file and the reason when it is
    /// missing or not a document of ours.
    static std::shared_ptr<MapDocument> Open(const std::filesystem::path& path);

    void Connect(std::shared_ptr<IDocumentEvents> listener);
    void Disconnect(const std::shared_ptr<IDocumentEvents>& listener);
    /// Raises an event on every listener (used by the application for open and new).
    void Notify(void (IDocumentEvents::*event)());

    /// The resolver every layer asks whether its data can be reached.
    void SetResolver(ValidityResolver resolver);
    /// The service every layer's Identify asks.
    void SetIdentifier(IdentifyFunction identify);
    /// The service a map without a spatial reference asks for that of a layer added to it.
    void SetSpatialReferenceReader(SpatialReferenceReader reader);
    std::shared_ptr<const LayerServices> Services() const { return m_services; }

    /// Takes over the maps, page layout, view, streams and file of another document (opening a
    /// file into the running document); the listeners and the layer services stay.
    void TakeContent(MapDocument& other);

    // Used by the document file reader.
    void ReplaceMaps(std::vector<std::shared_ptr<Map>> maps, int focusIndex);
    void SetFullName(std::string fullName) { m_fullName = std::move(fullName); }

  private:
    std::vector<std::shared_ptr<Map>> m_maps;
    std::shared_ptr<Map> m_focusMap;
    PageLayout m_layout;
    ViewKind m_activeView = ViewKind::Map;
    std::string m_fullName;
    bool m_dirty = false;
    int m_contentsUpdates = 0;
    int m_searchPixels = 3;
    std::map<std::string, std::vector<com::Variant>> m_streams;
    std::vector<std::weak_ptr<IDocumentEvents>> m_listeners;
    std::shared_ptr<const LayerServices> m_services;
};

} // namespace platform::host
