#pragma once

#include "platform/com/Object.h"
#include "platform/host/DisplayTransformation.h"
#include "platform/host/GraphicsContainer.h"
#include "platform/host/Layer.h"
#include "platform/host/ScreenDisplay.h"
#include "platform/host/StandaloneTable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::host
{

class IActiveViewEvents;

/// One refresh asked of a map's view: the phases and, for a partial one, the envelope.
struct RefreshRecord {
    int phases = 0;
    bool partial = false;
    Extent envelope;
};

/// A map (data frame): layers in drawing order (index 0 on top), stand-alone tables, a spatial
/// reference, the extent shown, a graphics container and the display transformation of its
/// view. A headless refresh draws nothing; it raises the after-draw events of each phase.
class Map : public virtual com::Object
{
  public:
    explicit Map(std::string name);
    Map(const Map&) = delete; // its screen display refers to its own transformation
    Map& operator=(const Map&) = delete;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    /// The spatial reference as WKT ("" when unknown) and the geometry module's own object. A
    /// map without one takes that of the first layer added whose data has one (the document's
    /// spatial reference reader tells it), as the first data added to an empty map gives it its
    /// coordinate system.
    const std::string& SpatialReferenceWkt() const { return m_wkt; }
    const com::ObjectPtr& SpatialReference() const { return m_spatialReference; }
    void SetSpatialReference(std::string wkt, com::ObjectPtr handle = {});

    /// The extent shown (the display transformation's bounds).
    const Extent& GetExtent() const { return m_display.Bounds(); }
    void SetExtent(const Extent& extent) { m_display.SetBounds(extent); }
    /// The union of every layer's area of interest, groups descended.
    Extent FullExtent() const;
    /// The scale shown (1 : MapScale) for map units of metres on a 96 dpi display; 0 when
    /// nothing is shown. SetMapScale keeps the centre.
    double MapScale() const;
    void SetMapScale(double scale);
    DisplayTransformation& Display() { return m_display; }
    const DisplayTransformation& Display() const { return m_display; }

    int LayerCount() const { return static_cast<int>(m_layers.size()); }
    /// The top-level layer at index; throws platform::Error when out of range.
    std::shared_ptr<Layer> GetLayer(int index) const;
    const std::vector<std::shared_ptr<Layer>>& Layers() const { return m_layers; }
    /// Every layer, each group followed by its members depth first, in map order.
    std::vector<std::shared_ptr<Layer>> AllLayers() const;
    /// The first layer (groups descended) of that name, or nullptr.
    std::shared_ptr<Layer> FindLayer(const std::string& name) const;
    /// Adds a layer on top (index 0), as the map's placement rule puts new layers; a map without
    /// a spatial reference takes the layer's.
    void AddLayer(std::shared_ptr<Layer> layer);
    /// Removes a layer from the map or from the group holding it; false when absent.
    bool DeleteLayer(const std::shared_ptr<Layer>& layer);
    /// Moves a top-level layer to a position (clamped to the layer count).
    void MoveLayer(const std::shared_ptr<Layer>& layer, int toIndex);
    void ClearLayers();

    int TableCount() const { return static_cast<int>(m_tables.size()); }
    std::shared_ptr<StandaloneTable> GetTable(int index) const;
    const std::vector<std::shared_ptr<StandaloneTable>>& Tables() const { return m_tables; }
    void AddTable(std::shared_ptr<StandaloneTable> table);
    bool RemoveTable(const std::shared_ptr<StandaloneTable>& table);

    /// Clears the selection of every layer and raises SelectionChanged.
    void ClearSelection();
    /// Tells the listeners that a layer's selection changed.
    void SelectionChanged();
    /// The number of selected features over all layers.
    std::size_t SelectionCount() const;

    /// The view's screen display, for drawing that the map does not keep.
    ScreenDisplay& Screen() { return m_screen; }

    GraphicsContainer& Graphics() { return m_graphics; }
    const GraphicsContainer& Graphics() const { return m_graphics; }

    /// Tells the listeners that what the view shows changed (a command calls it after changing
    /// the map's contents).
    void ContentsChanged();
    /// Redraws every phase.
    void Refresh();
    /// Redraws the given phases, inside the envelope when it is not empty.
    void PartialRefresh(int phases, const Extent& envelope = {});
    const std::vector<RefreshRecord>& Refreshes() const { return m_refreshes; }
    /// A view that has drawn the map's layers in a phase tells the listeners, in verbose mode,
    /// that each was drawn (AfterItemDraw): what they draw then lies over that drawing.
    void ItemsDrawn(int phase);
    /// In verbose mode AfterItemDraw is raised for every layer too.
    bool VerboseEvents() const { return m_verbose; }
    void SetVerboseEvents(bool verbose) { m_verbose = verbose; }

    void Connect(std::shared_ptr<IActiveViewEvents> listener);
    void Disconnect(const std::shared_ptr<IActiveViewEvents>& listener);

    /// Used by the document: the services every layer of the map asks.
    void SetServices(std::shared_ptr<const LayerServices> services);

  private:
    void Notify(const std::function<void(IActiveViewEvents&)>& event);

    std::string m_name;
    std::string m_wkt;
    com::ObjectPtr m_spatialReference;
    DisplayTransformation m_display;
    ScreenDisplay m_screen{m_display};
    std::vector<std::shared_ptr<Layer>> m_layers;
    std::vector<std::shared_ptr<StandaloneTable>> m_tables;
    GraphicsContainer m_graphics;
    std::vector<RefreshRecord> m_refreshes;
    bool m_verbose = false;
    std::vector<std::weak_ptr<IActiveViewEvents>> m_listeners;
    std::shared_ptr<const LayerServices> m_services;
};

} // namespace platform::host
