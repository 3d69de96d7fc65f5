#pragma once

#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::host
{
class Layer;
class Map;
} // namespace platform::host
namespace framework::common
{
class dCollection;
}

namespace framework
{

class QvFields;
class QvLayers;
class QvXmlMgr;

/// The kind of layer a definition asks for.
enum QvLayerType : std::int16_t {
    FeatureLayer = 0,
    RasterLayer = 1,
    RasterCatalogLayer = 2,
    CoverageAnnotationLayer = 3,
    TinLayer = 4,
    GraphicsLayer = 5,
    GroupLayer = 6,
    NimbrelMapLayer = 7,
    CadFeatureLayer = 8,
    CadLayer = 9,
    TableLayer = 10,
    FeatureLayerOrTable = 11,
    RasterLayerOrTable = 12,
    AnyLayer = 13,
};

/// Whether a created feature class has Z or M values.
enum QvHas : std::int32_t {
    E_HasNot = 0,
    E_Has = 1,
};

/// What a layer request may do with an output's dataset.
enum QvLayerCreation : std::int16_t {
    E_CanNotCreate = 0,
    E_CreatedByBIF = 1,
    E_CanCreateOrAppend = 2,
    E_CanCreateAndClear = 3,
    E_CannotExist = 4,
    E_CanCreateOrAppendSilent = 5,
    E_CanCreateAndClearSilent = 6,
    E_CanCreateOrAppendVerbose = 7,
    E_CanCreateAndClearVerbose = 8,
    E_CanCreateOrAppendVerboseNC = 9,
    E_CanCreateAndClearVerboseNC = 10,
};

/// One layer or table definition a tool reads or writes, addressed by its role name TagName;
/// once a layer request resolved it, also the map layer, table and workspace it stands for.
/// No property fills itself; only pWorkSpace derives a value.
class QvLayer : public platform::com::Object
{
  public:
    QvLayer();

    /// Reads a layer element (attributes in document order, then the children "QvFields",
    /// "QvLayers" and "AdditionalParams") and binds it. Throws a QvError when a numeric attribute
    /// ("FeatureType", "LayerType", "ShapeType", "HasZ", "HasM") holds another text. keyedBy
    /// keys the nested definitions. Nothing for Nothing, a text or a comment.
    static std::shared_ptr<QvLayer> FromXml(const platform::xml::XmlNode& pNodeLayer,
                                            std::string_view keyedBy = "TagName");

    /// Does nothing and returns 0.
    std::int16_t Save2XML(QvXmlMgr& oXMLMgr);
    const std::string& Name() const noexcept { return m_name; }
    void SetName(std::string v) { m_name = std::move(v); }
    const std::string& TargetLocation() const noexcept { return m_targetLocation; }
    void SetTargetLocation(std::string v) { m_targetLocation = std::move(v); }
    const std::string& TargetDatasets() const noexcept { return m_targetDatasets; }
    void SetTargetDatasets(std::string v) { m_targetDatasets = std::move(v); }
    const std::string& TagName() const noexcept { return m_tagName; }
    void SetTagName(std::string v) { m_tagName = std::move(v); }
    const std::string& Alias() const noexcept { return m_alias; }
    void SetAlias(std::string v) { m_alias = std::move(v); }
    const std::string& Desc() const noexcept { return m_desc; }
    void SetDesc(std::string v) { m_desc = std::move(v); }
    std::int16_t LayerType() const noexcept { return m_layerType; }
    /// A value beyond 16 bits leaves the type as it was.
    void SetLayerType(std::int32_t v) noexcept;
    std::int32_t ShapeType() const noexcept { return m_shapeType; }
    void SetShapeType(std::int32_t v) noexcept { m_shapeType = v; }
    std::int32_t FeatureType() const noexcept { return m_featureType; }
    void SetFeatureType(std::int32_t v) noexcept { m_featureType = v; }
    const std::shared_ptr<QvFields>& Fields() const noexcept { return m_fields; }
    /// Nothing leaves the fields as they were.
    void SetFields(std::shared_ptr<QvFields> fields);
    std::string toString(std::string_view LeadingSpaces = {}) const;
    /// The bound element; built by AsXmlNode when none is bound.
    platform::xml::XmlNode XMLNode();
    void SetXMLNode(platform::xml::XmlNode node);
    const std::shared_ptr<platform::host::Layer>& pLayer() const noexcept { return m_layer; }
    void SetpLayer(std::shared_ptr<platform::host::Layer> layer) { m_layer = std::move(layer); }
    const platform::com::ObjectPtr& pTable() const noexcept { return m_table; }
    void SetpTable(platform::com::ObjectPtr table) { m_table = std::move(table); }
    /// The workspace set, else (and then kept) the workspace of a valid pLayer's data.
    platform::com::ObjectPtr pWorkSpace();
    void SetpWorkSpace(platform::com::ObjectPtr workspace) { m_workspace = std::move(workspace); }
    bool ForInput() const noexcept { return m_forInput; }
    void SetForInput(bool v) noexcept { m_forInput = v; }
    std::int16_t CanCreate() const noexcept { return m_canCreate; }
    void SetCanCreate(std::int32_t v) noexcept;
    /// The layers and tables of the map that can stand for this definition (see the .cpp).
    std::shared_ptr<framework::QvLayers> FindCandidateLayersInMap(const platform::host::Map& pMap);
    const std::shared_ptr<framework::QvLayers>& CandidateLayers() const noexcept
    {
        return m_candidates;
    }
    void SetCandidateLayers(std::shared_ptr<framework::QvLayers> c) { m_candidates = std::move(c); }
    /// Whether this candidate's data are what the output definition writes: the raster at the
    /// output's place and name, or the class of the output's name in its workspace.
    bool IsDataOf(const QvLayer& output) const;
    /// What makes way for this output (its old dataset deleted or emptied, its layer taken out
    /// of the map) when the request left it to whoever writes the output
    /// (clsInputProcessor::bHoldOutputReleases).
    void HoldRelease(std::function<void()> release) { m_heldRelease = std::move(release); }
    bool HasHeldRelease() const noexcept { return static_cast<bool>(m_heldRelease); }
    /// Carries out the held release, once; nothing when none is held.
    void ReleaseHeld();
    /// Builds the configuration element (with QvFields, QvLayers and AdditionalParams children)
    /// in a document of its own; the bound element unchanged when there is one.
    platform::xml::XmlNode AsXmlNode();
    /// Writes Name, TagName, Alias, Desc, FeatureType, ShapeType, CanCreate, LayerType,
    /// TargetLocation, TargetDatasets, SubtypeName, HasM, HasZ into the bound element, then the
    /// fields' and nested definitions' elements. Nothing when unbound.
    platform::xml::XmlNode UpdateNode();
    bool AllowNull() const noexcept { return m_allowNull; }
    void SetAllowNull(bool v) noexcept { m_allowNull = v; }
    /// Sets an attribute of the bound element (nothing written when unbound); true.
    bool SetTagValue(std::string_view sKey, std::string_view sValue);
    /// The attribute of the bound element (exact name); "" when unbound or missing.
    std::string GetTagValue(std::string_view sKey) const;
    const std::string& SubTypeName() const noexcept { return m_subTypeName; }
    void SetSubTypeName(std::string v) { m_subTypeName = std::move(v); }
    std::int32_t hasZ() const noexcept { return m_hasZ; }
    void SethasZ(std::int32_t v) noexcept { m_hasZ = v; }
    std::int32_t hasM() const noexcept { return m_hasM; }
    void SethasM(std::int32_t v) noexcept { m_hasM = v; }
    const std::string& LayerKey() const noexcept { return m_layerKey; }
    void SetLayerKey(std::string v) { m_layerKey = std::move(v); }
    bool AllowNullWhenExist() const noexcept { return m_allowNullWhenExist; }
    void SetAllowNullWhenExist(bool v) noexcept { m_allowNullWhenExist = v; }
    const std::shared_ptr<framework::QvLayers>& QvLayers() const noexcept { return m_layers; }
    void SetQvLayers(std::shared_ptr<framework::QvLayers> layers) { m_layers = std::move(layers); }
    const std::string& AdditionalParams() const noexcept { return m_additionalParams; }
    void SetAdditionalParams(std::string v) { m_additionalParams = std::move(v); }
    const std::shared_ptr<QvLayer>& CurrentQvLayer() const noexcept { return m_current; }
    void SetCurrentQvLayer(std::shared_ptr<QvLayer> l) { m_current = std::move(l); }
    /// Binds pTable (bTable) to the map's stand-alone table named Name, or pLayer to the map
    /// layer whose dataset has the base name Name (Alias when Name is empty); true when found.
    bool FindpLayerInMap(const platform::host::Map& pMap, std::string_view ByName = "Name",
                         bool bTable = false);
    std::shared_ptr<common::dCollection> GetAdditionalParams(std::string* sParams = nullptr,
                                                             std::string_view ParameterSep = ";",
                                                             std::string_view KeyValueSep = "=",
                                                             bool bRecalculate = false);
    const std::string& ParamSep() const noexcept { return m_paramSep; }
    void SetParamSep(std::string v) { m_paramSep = std::move(v); }
    const std::string& KeyValueSep() const noexcept { return m_keyValueSep; }
    void SetKeyValueSep(std::string v) { m_keyValueSep = std::move(v); }

    /// The kind of a map layer: 1 raster, 0 feature, 2 raster catalog, 4 TIN, else -1.
    static std::int16_t GetLayerTypeOf(const platform::host::Layer& layer);

  private:
    /// Adds a candidate for one map layer when it can stand for this definition, and
    /// preselects it when it is the dataset the definition names.
    void EvaluateCandidate(const std::shared_ptr<platform::host::Layer>& mapLayer);

    std::shared_ptr<QvFields> m_fields;
    std::string m_name, m_tagName, m_alias, m_desc, m_subTypeName;
    std::string m_targetLocation, m_targetDatasets;
    std::int16_t m_layerType = FeatureLayer;
    std::int32_t m_shapeType = 7;
    std::int32_t m_featureType = 0;
    bool m_forInput = false;
    std::int16_t m_canCreate = E_CanNotCreate;
    bool m_allowNull = false;
    bool m_allowNullWhenExist = true;
    std::int32_t m_hasZ = E_HasNot;
    std::int32_t m_hasM = E_HasNot;
    std::string m_layerKey;
    platform::xml::XmlNode m_node;
    std::shared_ptr<platform::host::Layer> m_layer;
    platform::com::ObjectPtr m_table;
    platform::com::ObjectPtr m_workspace;
    std::shared_ptr<framework::QvLayers> m_candidates;
    std::shared_ptr<framework::QvLayers> m_layers;
    std::string m_additionalParams;
    std::shared_ptr<QvLayer> m_current;
    std::shared_ptr<common::dCollection> m_params;
    std::string m_paramSep = ";";
    std::string m_keyValueSep = "=";
    std::function<void()> m_heldRelease;
};

} // namespace framework
