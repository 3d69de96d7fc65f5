#pragma once

#include "platform/com/Object.h"
#include "platform/host/DataSource.h"
#include "platform/host/DisplayTransformation.h"
#include "platform/host/Extent.h"
#include "platform/host/Renderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::host
{

enum class LayerKind { Feature, Raster, RasterCatalog, Tin, Group, Graphics };

/// The text of a kind as the document stores it ("feature", "raster", ...).
std::string LayerKindName(LayerKind kind);
/// The kind of such a text; throws platform::Error for another text.
LayerKind LayerKindFromName(const std::string& name);

class Layer;
/// Answers whether a layer's data can be reached; set by the layers that open data.
using ValidityResolver = std::function<bool(const Layer&)>;

/// One answer of an identify: a field or band name and the value as text ("NoData" for a cell
/// without data).
struct IdentifyResult {
    std::string name;
    std::string value;
    bool operator==(const IdentifyResult&) const = default;
};
/// Answers an identify at a map point: nothing outside the data.
using IdentifyFunction = std::function<std::vector<IdentifyResult>(const Layer&, const MapPoint&)>;

/// The spatial reference of a layer's data as WKT: "" when it has none or cannot be read.
using SpatialReferenceReader = std::function<std::string(const Layer&)>;

/// What the modules that open data offer every layer of a document.
struct LayerServices {
    ValidityResolver valid;
    IdentifyFunction identify;
    SpatialReferenceReader spatialReference;
};

/// A relate or join of a layer to a table: the table's data source and the key fields.
struct LayerJoin {
    DataSource table;
    std::string fromField;
    std::string toField;
    bool leftOuter = true;
    bool operator==(const LayerJoin&) const = default;
};

/// A layer of a map: its kind, name, data source, display flags, selection (object ids),
/// definition query, renderer and join; a group layer holds member layers. Valid says whether
/// the data can be reached: the resolver of the document decides when one is set, else the
/// stored flag.
class Layer : public virtual com::Object
{
  public:
    Layer(LayerKind kind, std::string name, DataSource source = {});

    LayerKind Kind() const noexcept { return m_kind; }
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const DataSource& Source() const { return m_source; }
    void SetSource(DataSource source) { m_source = std::move(source); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool Selectable() const { return m_selectable; }
    void SetSelectable(bool selectable) { m_selectable = selectable; }
    bool Valid() const;
    void SetValid(bool valid) { m_valid = valid; }
    /// Used by the map: the document's services reach every layer added to it.
    void SetServices(std::shared_ptr<const LayerServices> services);
    /// What the data shows at a map point (nothing outside it). Throws platform::Error naming
    /// the layer when no identify service is connected.
    std::vector<IdentifyResult> Identify(const MapPoint& point) const;
    const std::string& DisplayField() const { return m_displayField; }
    void SetDisplayField(std::string field) { m_displayField = std::move(field); }
    const std::string& DefinitionQuery() const { return m_definitionQuery; }
    void SetDefinitionQuery(std::string where) { m_definitionQuery = std::move(where); }
    const Extent& AreaOfInterest() const { return m_extent; }
    void SetAreaOfInterest(Extent extent) { m_extent = extent; }

    /// The selected object ids, ascending and without repeats.
    const std::vector<std::int64_t>& Selection() const { return m_selection; }
    void SetSelection(std::vector<std::int64_t> objectIds);
    void AddToSelection(std::int64_t objectId);
    void ClearSelection() { m_selection.clear(); }

    const std::shared_ptr<Renderer>& GetRenderer() const { return m_renderer; }
    void SetRenderer(std::shared_ptr<Renderer> renderer) { m_renderer = std::move(renderer); }
    const std::vector<LayerJoin>& Joins() const { return m_joins; }
    void AddJoin(LayerJoin join) { m_joins.push_back(std::move(join)); }
    void RemoveJoins() { m_joins.clear(); }

    /// What the module that opens the layer's data keeps with it while the layer lives (a TIN
    /// layer its TIN, loaded once); never stored with the document.
    const com::ObjectPtr& Data() const { return m_data; }
    void SetData(com::ObjectPtr data) const { m_data = std::move(data); }

    // Group layers.
    int Count() const { return static_cast<int>(m_members.size()); }
    /// The member at index; throws platform::Error when out of range.
    std::shared_ptr<Layer> GetLayer(int index) const;
    const std::vector<std::shared_ptr<Layer>>& Members() const { return m_members; }
    void Add(std::shared_ptr<Layer> member);
    void Remove(const std::shared_ptr<Layer>& member);

  private:
    LayerKind m_kind;
    std::string m_name;
    DataSource m_source;
    bool m_visible = true;
    bool m_selectable = true;
    bool m_valid = true;
    std::shared_ptr<const LayerServices> m_services;
    std::string m_displayField;
    std::string m_definitionQuery;
    Extent m_extent;
    std::vector<std::int64_t> m_selection;
    std::shared_ptr<Renderer> m_renderer;
    std::vector<LayerJoin> m_joins;
    std::vector<std::shared_ptr<Layer>> m_members;
    mutable com::ObjectPtr m_data;
};

} // namespace platform::host
