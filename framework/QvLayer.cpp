#include "framework/QvLayer.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/host/Layer.h"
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

bool Fits16(std::int32_t value)
{
    return value >= std::numeric_limits<std::int16_t>::min() &&
           value <= std::numeric_limits<std::int16_t>::max();
}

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

QvLayer::QvLayer()
    : m_fields(std::make_shared<QvFields>()), m_candidates(std::make_shared<framework::QvLayers>()),
      m_layers(std::make_shared<framework::QvLayers>())
{
}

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
        if (name == KeyName(common::E_Name))
            layer->SetName(value);
        else if (name == KeyName(common::E_Alias))
            layer->SetAlias(value);
        else if (name == KeyName(common::E_TagName))
            layer->SetTagName(value);
        else if (name == KeyName(common::E_Desc))
            layer->SetDesc(value);
        else if (name == KeyName(common::E_FeatureType))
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
            const std::string lower = modUtils::UCase(value);
            layer->SetForInput(!(value == "0" || lower == "FALSE"));
        } else if (name == KeyName(common::E_CanCreate)) {
            layer->SetCanCreate(platform::com::IsNumericText(value) ? Variant(value).ToLong() : 0);
        }
    }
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
    if (const XmlNode params = child(common::E_ADDITONALPARAMS))
        layer->SetAdditionalParams(params.Text());
    layer->SetXMLNode(pNodeLayer);
    return layer;
}

std::int16_t QvLayer::Save2XML(QvXmlMgr&) { return 0; }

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

void QvLayer::SetFields(std::shared_ptr<QvFields> fields)
{
    if (fields)
        m_fields = std::move(fields);
}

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
    if (m_node)
        return m_node;
    try {
        auto document = platform::xml::XmlDocument::Create();
        m_node = document->CreateElement(KeyName(common::E_LayerNode));
        UpdateNode();
        if (!m_fields)
            return m_node;
        if (m_fields->Count() > 0) {
            XmlNode fields = m_node.AppendChild(document->CreateElement(KeyName(common::E_Fields)));
            for (const auto& field : *m_fields)
                if (field)
                    if (XmlNode element = field->XMLNode())
                        fields.AppendChild(element);
        }
        if (m_layers && m_layers->Count() > 0) {
            XmlNode layers =
                m_node.AppendChild(document->CreateElement(KeyName(common::E_LayersNode)));
            for (const auto& nested : *m_layers)
                if (nested)
                    if (XmlNode element = nested->AsXmlNode())
                        layers.AppendChild(element);
        }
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

XmlNode QvLayer::UpdateNode()
{
    if (!m_node)
        return {};
    WriteAttribute(m_node, KeyName(common::E_Name), m_name);
    WriteAttribute(m_node, KeyName(common::E_TagName), m_tagName);
    WriteAttribute(m_node, KeyName(common::E_Alias), m_alias);
    WriteAttribute(m_node, KeyName(common::E_Desc), m_desc);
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
    if (m_params && !bRecalculate)
        return m_params;
    std::string local;
    std::string& text = sParams ? *sParams : local;
    if (text.empty())
        text = m_additionalParams;
    m_params = ParseAdditionalParams(text, ParameterSep, KeyValueSep);
    return m_params;
}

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

platform::com::ObjectPtr QvLayer::pWorkSpace() { return m_workspace; }

std::shared_ptr<QvLayers> QvLayer::FindCandidateLayersInMap(const platform::host::Map&)
{
    return m_candidates;
}

bool QvLayer::FindpLayerInMap(const platform::host::Map&, std::string_view, bool) { return false; }

} // namespace framework
