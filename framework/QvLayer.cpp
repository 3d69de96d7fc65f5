/*
 * Holds the definition of one layer or table, moves it between XML, text and memory, and matches
 * it with what a map contains. FromXml fills the members and keeps the source node; UpdateNode
 * writes members back to the held node, and AsXmlNode builds one when none is held.
 * FindCandidateLayersInMap gathers the map's layers and tables that fit the definition's type and
 * holds on to the first whose name and location agree, while FindpLayerInMap goes by name alone.
 * Both leave their result in the held layer or table, and IsDataOf later compares that held layer
 * with another definition.
 */
#include "framework/QvLayer.h"

#include "framework/NamingAttributes.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/xml/XmlAttributes.h"
#include "platform/xml/XmlDocument.h"

#include <limits>

namespace framework
{

namespace
{

using common::KeyName;
using platform::com::Variant;
using platform::xml::XmlNode;
using platform::xml::XmlNodeType;

constexpr std::string_view kLineEnd = "\r\n";

// Layer type and CanCreate arrive as 32-bit numbers but are stored in 16 bits. Both ends of the
// range are included: -32768 and 32767 fit, 32768 does not.
bool Fits16(std::int32_t value)
{
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

// A conversion error keeps its number but is thrown again as a QvError that names the attribute
// and quotes its text, so the bad spot in a definition can be found.
std::int32_t NumberOf(const std::string& value, std::string_view attribute)
{
    try {
        return Variant(value).ToLong();
    } catch (const platform::Error& e) {
        throw common::QvError(e.Number(), "GetQvLayer",
                              "The layer attribute " + std::string(attribute) + " holds '" + value +
                                  "', which is not a number.");
    }
}

} // namespace

// The three collections start empty rather than null, so a new definition can take fields,
// candidates and nested layers at once.
QvLayer::QvLayer()
    : m_fields(std::make_shared<QvFields>()), m_candidates(std::make_shared<framework::QvLayers>()),
      m_layers(std::make_shared<framework::QvLayers>())
{
}

// Returns null for a missing, text or comment node. An element without attributes gives a default
// definition straight away: its children are not read and it holds no node. Text that NumberOf
// cannot convert ends the whole read with an exception.
std::shared_ptr<QvLayer> QvLayer::FromXml(const XmlNode& pNodeLayer, std::string_view keyedBy)
{
    if (!pNodeLayer)
        return nullptr;
    const auto type = pNodeLayer.NodeType();
    if (type == XmlNodeType::Text || type == XmlNodeType::Comment)
        return nullptr;
    auto layer = std::make_shared<QvLayer>();
    const auto attributes = pNodeLayer.Attributes();
    if (attributes.Length() == 0)
        return layer;
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        const XmlNode attribute = attributes.Item(i);
        const std::string name = attribute.NodeName();
        const std::string value = attribute.NodeValue();
        // A true result ends the work on this attribute, so the chain below is for those the
        // helper leaves. A name that matches nothing there is passed over without an error.
        if (ReadNamingAttribute(*layer, name, value))
            continue;
        if (name == KeyName(common::E_FeatureType))
            layer->SetFeatureType(NumberOf(value, name));
        else if (name == KeyName(common::E_LayerType))
            layer->SetLayerType(NumberOf(value, name));
        else if (name == KeyName(common::E_ShapeType))
            layer->SetShapeType(NumberOf(value, name));
        else if (name == KeyName(common::E_HasZ))
            layer->SethasZ(NumberOf(value, name));
        else if (name == KeyName(common::E_HasM))
            layer->SethasM(NumberOf(value, name));
        else if (name == KeyName(common::E_TargetLocation))
            layer->SetTargetLocation(value);
        else if (name == KeyName(common::E_TargetDatasets))
            layer->SetTargetDatasets(value);
        else if (name == KeyName(common::E_SubtypeName))
            layer->SetSubTypeName(value);
        else if (name == KeyName(common::E_ADDITONALPARAMS))
            layer->SetAdditionalParams(value);
        else if (name == KeyName(common::E_ForInput)) {
            // Holds the upper-cased text despite its name, so "false", "False" and "0" all switch
            // the flag off. Other text switches it on, an empty value included.
            const std::string lower = modUtils::UCase(value);
            layer->SetForInput(!(value == "0" || lower == "FALSE"));
        } else if (name == KeyName(common::E_CanCreate)) {
            // Unlike the numbers above, text that is not numeric counts as 0 here and does not
            // throw.
            layer->SetCanCreate(platform::com::IsNumericText(value) ? Variant(value).ToLong() : 0);
        }
    }
    // Gives the first child element with the wanted name, or an empty node that tests false in the
    // conditions below.
    auto child = [&](common::QvKeyConstants key) -> XmlNode {
        for (const XmlNode& node : pNodeLayer.ChildNodes())
            if (node.NodeType() == XmlNodeType::Element && node.NodeName() == KeyName(key))
                return node;
        return {};
    };
    if (const XmlNode fields = child(common::E_Fields))
        layer->SetFields(QvFields::FromXml(fields));
    if (const XmlNode nested = child(common::E_LayersNode))
        layer->SetQvLayers(framework::QvLayers::FromXml(nested, keyedBy));
    // Read after the attributes, so when both an attribute and a child element carry the
    // parameters, the element's text wins.
    if (const XmlNode params = child(common::E_ADDITONALPARAMS))
        layer->SetAdditionalParams(params.Text());
    // From here XMLNode returns the node that was read and does not build one; values set on the
    // definition later reach it through UpdateNode.
    layer->SetXMLNode(pNodeLayer);
    return layer;
}

std::int16_t QvLayer::Save2XML(QvXmlMgr&) { return 0; }

// A value outside 16 bits is dropped silently and the old one stays: with 2 held, 70000 leaves 2,
// where a bare cast would store 4464.
void QvLayer::SetLayerType(std::int32_t v) noexcept
{
    if (Fits16(v))
        m_layerType = static_cast<std::int16_t>(v);
}

void QvLayer::SetCanCreate(std::int32_t v) noexcept
{
    if (Fits16(v))
        m_canCreate = static_cast<std::int16_t>(v);
}

// Null is ignored and the collection held so far stays, so the member does not become null through
// this call.
void QvLayer::SetFields(std::shared_ptr<QvFields> fields)
{
    if (fields)
        m_fields = std::move(fields);
}

// The definition's own part ends without a line end after the parameters, which is why the fields
// and nested layers each put one first. They receive the lead plus two spaces, so deeper levels
// are indented further.
std::string QvLayer::toString(std::string_view LeadingSpaces) const
{
    const std::string lead(LeadingSpaces);
    auto line = [&](const std::string& label, const std::string& value) {
        return lead + label + value + std::string(kLineEnd);
    };
    auto key = [](common::QvKeyConstants id) { return KeyName(id) + "="; };
    std::string text;
    text += line(key(common::E_TagName), m_tagName);
    text += line(key(common::E_TargetLocation), m_targetLocation);
    text += line(key(common::E_TargetDatasets), m_targetDatasets);
    text += line(key(common::E_Name), m_name);
    text += line(key(common::E_Alias), m_alias);
    text += line(key(common::E_Desc), m_desc);
    text += line(key(common::E_LayerType), std::to_string(m_layerType));
    text += line(key(common::E_ShapeType), std::to_string(m_shapeType));
    text += line(key(common::E_FeatureType), std::to_string(m_featureType));
    text += line(key(common::E_CanCreate), std::to_string(m_canCreate));
    text += line("ForInput=", FlagText(m_forInput));
    text += line(key(common::E_SubtypeName), m_subTypeName);
    text += line(key(common::E_HasZ), std::to_string(m_hasZ));
    text += line(key(common::E_HasM), std::to_string(m_hasM));
    text += line("AllowNullWhenExist=", FlagText(m_allowNullWhenExist));
    text += lead + "AdditionalParams=" + m_additionalParams;
    if (m_fields && m_fields->Count() > 0) {
        std::int32_t k = 0;
        for (const auto& field : *m_fields) {
            // Counted before the null test, so the number is the entry's place in the collection:
            // with a null second entry, the third is still Field3.
            ++k;
            text += std::string(kLineEnd) + "  Field" + std::to_string(k) + "=" +
                    (field ? field->TagName() : std::string()) + std::string(kLineEnd);
            if (field)
                text += field->toString(lead + "  ");
        }
    }
    if (m_layers && m_layers->Count() > 0)
        text += std::string(kLineEnd) + m_layers->toString(lead + "  ");
    return text;
}

XmlNode QvLayer::XMLNode() { return m_node ? m_node : AsXmlNode(); }

void QvLayer::SetXMLNode(XmlNode node) { m_node = std::move(node); }

XmlNode QvLayer::AsXmlNode()
{
    // A held node is returned as it is, without the current member values being written to it;
    // UpdateNode does that.
    if (m_node)
        return m_node;
    try {
        auto document = platform::xml::XmlDocument::Create();
        m_node = document->CreateElement(KeyName(common::E_LayerNode));
        // The node has to be stored first, because UpdateNode writes to m_node and does nothing
        // while it is empty.
        UpdateNode();
        if (!m_fields)
            return m_node;
        if (m_fields->Count() > 0) {
            XmlNode fields = m_node.AppendChild(document->CreateElement(KeyName(common::E_Fields)));
            // The field is handed the node that AppendChild returns, so it refers to the element
            // inside this tree rather than the one it gave.
            for (const auto& field : *m_fields)
                if (field)
                    if (XmlNode element = field->XMLNode())
                        field->SetXMLNode(fields.AppendChild(element));
        }
        if (m_layers && m_layers->Count() > 0) {
            XmlNode layers =
                m_node.AppendChild(document->CreateElement(KeyName(common::E_LayersNode)));
            // Nested layers build their own subtree through this same method, so deeper levels are
            // handled by recursion.
            for (const auto& nested : *m_layers)
                if (nested)
                    if (XmlNode element = nested->AsXmlNode())
                        nested->SetXMLNode(layers.AppendChild(element));
        }
        // Parameters made of spaces alone count as none and get no element; a tab or a line end
        // would count as content.
        if (m_additionalParams.find_first_not_of(' ') != std::string::npos) {
            XmlNode params =
                m_node.AppendChild(document->CreateElement(KeyName(common::E_ADDITONALPARAMS)));
            params.SetText(m_additionalParams);
        }
        return m_node;
    } catch (const std::exception&) {
        return {};
    }
}

// Refreshes the attributes of an existing node, then goes down through the fields and nested
// layers. It appends no child elements itself; those are made in AsXmlNode.
XmlNode QvLayer::UpdateNode()
{
    if (!m_node)
        return {};
    WriteNamingAttributes(m_node, m_name, m_tagName, m_alias, m_desc);
    WriteAttribute(m_node, KeyName(common::E_FeatureType), std::to_string(m_featureType));
    WriteAttribute(m_node, KeyName(common::E_ShapeType), std::to_string(m_shapeType));
    WriteAttribute(m_node, KeyName(common::E_CanCreate), std::to_string(m_canCreate));
    WriteAttribute(m_node, KeyName(common::E_LayerType), std::to_string(m_layerType));
    WriteAttribute(m_node, KeyName(common::E_TargetLocation), m_targetLocation);
    WriteAttribute(m_node, KeyName(common::E_TargetDatasets), m_targetDatasets);
    WriteAttribute(m_node, KeyName(common::E_SubtypeName), m_subTypeName);
    WriteAttribute(m_node, KeyName(common::E_HasM), std::to_string(m_hasM));
    WriteAttribute(m_node, KeyName(common::E_HasZ), std::to_string(m_hasZ));
    if (m_fields && m_fields->Count() > 0)
        for (const auto& field : *m_fields)
            if (field)
                field->UpdateNode();
    if (m_layers && m_layers->Count() > 0)
        for (const auto& nested : *m_layers)
            if (nested)
                nested->UpdateNode();
    return m_node;
}

// Changes the attribute in the node but not the member behind it, so for a key that UpdateNode
// also writes, the next UpdateNode puts the member's value back.
bool QvLayer::SetTagValue(std::string_view sKey, std::string_view sValue)
{
    if (m_node) {
        try {
            m_node.SetAttribute(sKey, sValue);
        } catch (const platform::Error& e) {
            throw common::QvError::FromPlatform(e);
        }
    }
    return true;
}

// An empty string stands for no node, no such attribute, a failed read or an attribute that is
// empty; the result does not tell them apart.
std::string QvLayer::GetTagValue(std::string_view sKey) const
{
    if (!m_node)
        return {};
    try {
        return m_node.GetAttribute(sKey).value_or(std::string());
    } catch (const std::exception&) {
        return {};
    }
}

std::shared_ptr<common::dCollection> QvLayer::GetAdditionalParams(std::string* sParams,
                                                                  std::string_view ParameterSep,
                                                                  std::string_view KeyValueSep,
                                                                  bool bRecalculate)
{
    return CachedAdditionalParams(m_params, m_additionalParams, sParams, ParameterSep, KeyValueSep,
                                  bRecalculate);
}

// Translates the host's kind into the code that m_layerType is compared with. A kind outside the
// four listed, such as a group, gives -1.
std::int16_t QvLayer::GetLayerTypeOf(const platform::host::Layer& layer)
{
    switch (layer.Kind()) {
    case platform::host::LayerKind::Raster:
        return RasterLayer;
    case platform::host::LayerKind::Feature:
        return FeatureLayer;
    case platform::host::LayerKind::RasterCatalog:
        return RasterCatalogLayer;
    case platform::host::LayerKind::Tin:
        return TinLayer;
    default:
        return -1;
    }
}

} // namespace framework

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// A location as the comparisons see it: "/" between folders, no trailing separator, and a
// personal geodatabase named by the ".gpkg" file that stands for it.
std::string LocationKey(std::string_view location)
{
    // Two empty locations get the same empty key and so count as equal in SameLocation.
    if (location.empty())
        return {};
    return modUtils::UCase(gdb::PersonalGeodatabaseFile(gdb::NormalisePath(location)));
}

bool SameLocation(std::string_view a, std::string_view b)
{
    return LocationKey(a) == LocationKey(b);
}

// The feature class behind a feature layer; nothing when its data cannot be reached.
std::shared_ptr<gdb::FeatureClass> FeatureClassOf(const host::Layer& layer)
{
    // An invalid layer, an empty dataset name and an exception all end in null, so one broken
    // layer does not stop a search through the map. The workspace is opened again on each call
    // that gets this far.
    try {
        if (!layer.Valid() || layer.Source().dataset.empty())
            return nullptr;
        auto workspace = gdb::Workspace::Open(layer.Source().workspace);
        return workspace ? workspace->OpenFeatureClass(layer.Source().dataset) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string AliasOf(const gdb::Table& table)
{
    const std::string alias = table.AliasName();
    return alias.empty() ? table.Name() : alias;
}

// The full path of a raster layer's dataset: its folder and its name (rasters are named
// without the file's extension).
std::string RasterPathOf(const host::Layer& layer)
{
    std::string name = layer.Source().dataset;
    // The test runs on an upper-cased copy while the cut is made in the original, so the spelling
    // is kept: "Hill.tif" becomes "Hill". The size check leaves a name that is nothing but the
    // extension as it is.
    const std::string upper = modUtils::UCase(name);
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".TIF") == 0)
        name.erase(name.size() - 4);
    return modUtils::GetPathNameWithBackSlash(gdb::NormalisePath(layer.Source().workspace)) + name;
}

std::shared_ptr<gdb::Workspace> OpenWorkspace(const std::string& path)
{
    try {
        return path.empty() ? nullptr : gdb::Workspace::Open(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The name a map layer's dataset goes by: the class's alias name, the raster's file name, or
// the dataset's name.
std::string DatasetNameOf(const host::Layer& layer)
{
    // A feature layer whose class cannot be opened falls through to the plain dataset name at the
    // end.
    if (layer.Kind() == host::LayerKind::Feature)
        if (auto featureClass = FeatureClassOf(layer))
            return AliasOf(*featureClass);
    if (layer.Kind() == host::LayerKind::Raster)
        return modUtils::GetFileName(RasterPathOf(layer));
    return layer.Source().dataset;
}

} // namespace

platform::com::ObjectPtr QvLayer::pWorkSpace()
{
    // The workspace is opened on first request and then kept. A failed attempt is not remembered,
    // so the next call tries again.
    if (m_workspace)
        return m_workspace;
    try {
        if (m_layer && m_layer->Valid())
            if (auto workspace = OpenWorkspace(m_layer->Source().workspace))
                m_workspace = workspace;
    } catch (const std::exception&) {
        return nullptr;
    }
    return m_workspace;
}

namespace
{

// A candidate for a stand-alone table of the map (or a table the definition holds).
std::shared_ptr<QvLayer> TableCandidate(const QvLayer& definition,
                                        const platform::com::ObjectPtr& table)
{
    auto candidate = std::make_shared<QvLayer>();
    candidate->SetTagName(definition.TagName());
    std::string name, location;
    // A stand-alone table goes by its dataset name, with its own name as the fallback. A null
    // pointer fails both casts and reaches the last branch, so it yields no candidate.
    if (auto standalone = std::dynamic_pointer_cast<host::StandaloneTable>(table)) {
        name = standalone->Source().dataset.empty() ? standalone->Name()
                                                    : standalone->Source().dataset;
        location = gdb::NormalisePath(standalone->Source().workspace);
        candidate->SetpWorkSpace(OpenWorkspace(standalone->Source().workspace));
    } else if (auto opened = std::dynamic_pointer_cast<gdb::Table>(table)) {
        name = opened->Name();
        if (auto workspace = opened->GetWorkspace()) {
            location = workspace->PathName();
            candidate->SetpWorkSpace(workspace);
        }
    } else {
        return nullptr; // not a dataset
    }
    candidate->SetAlias(name);
    candidate->SetName(name);
    candidate->SetTargetLocation(location);
    candidate->SetpTable(table);
    return candidate;
}

} // namespace

void QvLayer::EvaluateCandidate(const std::shared_ptr<host::Layer>& mapLayer)
{
    if (!mapLayer)
        return;
    const std::int16_t kind = GetLayerTypeOf(*mapLayer);
    // The combined types widen the match for feature and raster layers alone. FeatureLayerOrTable
    // accepts a feature layer but not a raster, and even AnyLayer does not let a TIN through,
    // which needs the exact type.
    const bool qualifies =
        kind == m_layerType ||
        (kind == FeatureLayer && (m_layerType == FeatureLayerOrTable || m_layerType == AnyLayer)) ||
        (kind == RasterLayer && (m_layerType == RasterLayerOrTable || m_layerType == AnyLayer));
    if (!qualifies)
        return;

    if (kind == FeatureLayer) {
        auto featureClass = FeatureClassOf(*mapLayer);
        if (!featureClass)
            return;
        // The shape is compared when the definition asks for plain feature layers and its shape
        // type is not 7; the combined types take every shape.
        const bool anyShape =
            m_shapeType == 7 || m_layerType == FeatureLayerOrTable || m_layerType == AnyLayer;
        if (!anyShape && static_cast<std::int32_t>(featureClass->ShapeType()) != m_shapeType)
            return;
        auto candidate = std::make_shared<QvLayer>();
        candidate->SetTagName(m_tagName);
        const std::string alias = AliasOf(*featureClass);
        // Alias carries the name shown in the map, or the class's own when that is empty. Name
        // carries the class's alias name, which the match below compares with m_name.
        candidate->SetAlias(mapLayer->Name().empty() ? alias : mapLayer->Name());
        candidate->SetName(alias);
        auto workspace = featureClass->GetWorkspace();
        candidate->SetTargetLocation(workspace ? workspace->PathName() : std::string());
        candidate->SetTargetDatasets(featureClass->FeatureDatasetName());
        candidate->SetpLayer(mapLayer);
        candidate->SetpWorkSpace(workspace);
        // These tests come before the candidate is added, so a class lacking a required M or Z is
        // neither listed nor matched. The demand is one-way: a class that has Z passes when Z is
        // not asked for. Without a shape field in the list, nothing is tested.
        if (m_hasZ == E_Has || m_hasM == E_Has) {
            if (featureClass->GetFields().FindField(featureClass->ShapeFieldName()) >= 0) {
                if (m_hasM == E_Has && !featureClass->HasM())
                    return;
                if (m_hasZ == E_Has && !featureClass->HasZ())
                    return;
            }
        }
        // Listed whether or not it matches; the match below decides just which layer the
        // definition holds.
        m_candidates->Add(candidate, candidate->Alias());
        bool match;
        // With a feature dataset, location and dataset are compared separately. Without one, the
        // definition's two parts are joined as they stand and taken as the workspace path, so
        // "C:/data/" and "town.gdb" are compared as "C:/data/town.gdb". The location must
        // therefore bring its own separator.
        if (!candidate->TargetDatasets().empty())
            match = SameLocation(candidate->TargetLocation(), m_targetLocation) &&
                    modUtils::HasSameBaseName(candidate->TargetDatasets(), m_targetDatasets) &&
                    modUtils::HasSameBaseName(alias, m_name);
        else
            match = modUtils::HasSameBaseName(alias, m_name) &&
                    SameLocation(candidate->TargetLocation(), m_targetLocation + m_targetDatasets);
        // The first match wins: a layer already held, whether set earlier or found in this search,
        // is not replaced.
        if (match && !m_layer) {
            m_layer = mapLayer;
            m_workspace = workspace;
        }
    } else if (kind == RasterLayer) {
        const std::string path = RasterPathOf(*mapLayer);
        const std::string folder = modUtils::ReturnPath(path);
        auto candidate = std::make_shared<QvLayer>();
        candidate->SetTagName(m_tagName);
        candidate->SetAlias(mapLayer->Name());
        candidate->SetName(modUtils::GetFileName(path));
        candidate->SetTargetDatasets(modUtils::GetFileName(folder));
        candidate->SetTargetLocation(
            modUtils::GetPathNameWithBackSlash(modUtils::ReturnPath(folder)));
        candidate->SetpLayer(mapLayer);
        m_candidates->Add(candidate, candidate->Alias());
        // The definition's parts are put together as a full path, for example "C:\data\", "dem"
        // and "hill" as "C:\data\dem\hill". Both sides go through LocationKey, so letter case does
        // not matter.
        const std::string wanted =
            modUtils::GetPathNameWithBackSlash(m_targetLocation + m_targetDatasets) + m_name;
        if (!m_layer && LocationKey(path) == LocationKey(wanted))
            m_layer = mapLayer;
    } else if (kind == TinLayer) {
        auto candidate = std::make_shared<QvLayer>();
        candidate->SetTagName(m_tagName);
        candidate->SetAlias(mapLayer->Name());
        candidate->SetpLayer(mapLayer);
        const auto& source = mapLayer->Source();
        // A TIN without a dataset name is still listed as a candidate below, but it cannot become
        // the held layer.
        if (!source.dataset.empty()) {
            candidate->SetName(source.dataset);
            candidate->SetTargetLocation(
                modUtils::GetPathNameWithBackSlash(gdb::NormalisePath(source.workspace)));
            const std::string mine = modUtils::GetPathNameWithBackSlash(m_targetLocation) + m_name;
            if (!m_layer &&
                LocationKey(mine) == LocationKey(candidate->TargetLocation() + candidate->Name()))
                m_layer = mapLayer;
        }
        m_candidates->Add(candidate, candidate->Alias());
    }
}

std::shared_ptr<framework::QvLayers> QvLayer::FindCandidateLayersInMap(const host::Map& pMap)
{
    try {
        // This error is caught at the end of the same method, so the caller receives null and not
        // an exception.
        if (!m_candidates)
            throw common::QvError(91, "FindCandidateLayersInMap",
                                  "The definition " + m_tagName + " holds no candidate list.");
        // What the definition already holds is listed ahead of the map's content. A held layer
        // still has to pass the checks in EvaluateCandidate.
        if (m_table)
            if (auto candidate = TableCandidate(*this, m_table))
                m_candidates->Add(candidate, candidate->Alias());
        if (m_layer)
            EvaluateCandidate(m_layer);
        if (m_layerType == TableLayer || m_layerType == FeatureLayerOrTable ||
            m_layerType == RasterLayerOrTable || m_layerType == AnyLayer) {
            for (const auto& table : pMap.Tables()) {
                auto candidate = TableCandidate(*this, table);
                if (!candidate)
                    continue;
                m_candidates->Add(candidate, candidate->Alias());
                // Every table of the map is listed, but the held one must agree in base name and
                // location, and the first such table stays.
                if (modUtils::HasSameBaseName(candidate->Name(), m_name) &&
                    SameLocation(candidate->TargetLocation(), m_targetLocation) && !m_table)
                    m_table = table;
            }
        }
        if (m_layerType != TableLayer && pMap.LayerCount() > 0) {
            for (const auto& mapLayer : pMap.AllLayers()) {
                // A group is not a candidate itself; its direct members are evaluated in its
                // place.
                if (mapLayer->Kind() == host::LayerKind::Group) {
                    for (const auto& member : mapLayer->Members())
                        EvaluateCandidate(member);
                } else {
                    EvaluateCandidate(mapLayer);
                }
            }
        }
        // This has to come after both scans, because it asks whether they found anything. With
        // m_allowNull set, the null entry is added when no layer or table is held, or regardless
        // of that when m_allowNullWhenExist is set too. Without m_allowNull it is not added.
        if (m_allowNull && (m_allowNullWhenExist || (!m_layer && !m_table))) {
            auto none = std::make_shared<QvLayer>();
            const std::string null = KeyName(common::E_Null);
            none->SetTagName(null);
            none->SetAlias(null);
            none->SetName(null);
            m_candidates->Add(none, null);
        }
        return m_candidates;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool QvLayer::IsDataOf(const QvLayer& output) const
{
    // Without a held layer or an output name there is nothing to compare. An empty name is ruled
    // out early so that a bare folder path does not take part in the raster comparison.
    if (!m_layer || output.Name().empty())
        return false;
    switch (GetLayerTypeOf(*m_layer)) {
    case RasterLayer:
        return LocationKey(RasterPathOf(*m_layer)) ==
               LocationKey(modUtils::GetPathNameWithBackSlash(output.TargetLocation() +
                                                              output.TargetDatasets()) +
                           output.Name());
    case FeatureLayer:
        // Workspace and dataset name come straight from the layer's source, so no feature class is
        // opened here.
        return SameLocation(m_layer->Source().workspace, output.TargetLocation()) &&
               modUtils::HasSameBaseName(m_layer->Source().dataset, output.Name());
    default:
        return false;
    }
}

void QvLayer::ReleaseHeld()
{
    // Taken first: a release that fails is not tried again.
    const auto release = std::move(m_heldRelease);
    // Cleared explicitly, since a move alone does not promise an empty source. The callback runs
    // last, so a call back into this method from within it finds nothing left to release.
    m_heldRelease = nullptr;
    if (release)
        release();
}

bool QvLayer::FindpLayerInMap(const host::Map& pMap, std::string_view, bool bTable)
{
    if (bTable) {
        // The old table is dropped before the search, so a failed search leaves none held. A table
        // matches by its full name or by its base name, without regard to letter case or location.
        m_table = nullptr;
        for (const auto& table : pMap.Tables()) {
            const std::string name = table->Name();
            if (modUtils::UCase(name) == modUtils::UCase(m_name) ||
                modUtils::UCase(modUtils::GetDatasetBaseName(name)) == modUtils::UCase(m_name)) {
                m_table = table;
                break;
            }
        }
        return m_table != nullptr;
    }
    // Layers fall back on the alias when the definition has no name; the table search above has no
    // such fallback.
    const std::string wanted =
        modUtils::UCase(modUtils::GetDatasetBaseName(m_name.empty() ? m_alias : m_name));
    m_layer = nullptr;
    // The test for a layer already found comes first, so the first match stays and DatasetNameOf,
    // which may open a workspace, is not called for the rest.
    auto consider = [&](const std::shared_ptr<host::Layer>& layer) {
        if (!m_layer && layer && layer->Valid() &&
            modUtils::UCase(modUtils::GetDatasetBaseName(DatasetNameOf(*layer))) == wanted)
            m_layer = layer;
    };
    for (const auto& layer : pMap.Layers()) {
        if (layer->Kind() == host::LayerKind::Group)
            for (const auto& member : layer->Members())
                consider(member);
        else
            consider(layer);
    }
    return m_layer != nullptr;
}

} // namespace framework
