// Layer, field and field-mapping definitions read from configuration elements.
#include "framework/ConfigNodes.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/TrnField.h"
#include "framework/TrnFields.h"
#include "framework/common/QvKeyConstants.h"

namespace framework
{

namespace
{

using ConfigNodes::Child;
using platform::xml::XmlNode;

} // namespace

// Collects candidate layer elements in one of three ways, then returns the first whose attribute
// matches TagNameValue. An empty NodePathName searches the template layers of the whole document,
// a text containing the root element's name is walked as a path, and anything else is handed to
// ConfigNode. No match and an exception both give null, so a caller cannot tell them apart.
std::shared_ptr<QvLayer> QvProgWorkMgr::GetQvLayerByTagName(std::string_view TagNameValue,
                                                            std::string_view TagNameField,
                                                            std::string_view NodePathName)
{
    try {
        const std::string attribute =
            TagNameField.empty() ? common::KeyName(common::E_TagName) : std::string(TagNameField);
        const std::string rootName = common::KeyName(common::E_RootNodeName);
        const std::string layersName = common::KeyName(common::E_LayersNode);
        const std::string layerName = common::KeyName(common::E_LayerNode);
        const std::string templateName = common::KeyName(common::E_TemplateView);
        std::vector<XmlNode> candidates;
        XmlNode root = m_master ? m_master->DocumentElement() : XmlNode();
        if (NodePathName.empty()) {
            // The template layers of every configuration, in document order.
            ConfigNodes::ForEachDescendant(root, [&](const XmlNode& node) {
                if (node.NodeName() == layerName) {
                    // The name alone is not enough: the parent must be the layers element and the
                    // grandparent the template view, so a layer element under another parent is
                    // not offered as a template.
                    XmlNode layers = node.ParentNode();
                    if (layers.NodeName() == layersName &&
                        layers.ParentNode().NodeName() == templateName)
                        candidates.push_back(node);
                }
                // True keeps the walk going, because every template layer is wanted here, not just
                // the first.
                return true;
            });
        } else if (std::string_view(NodePathName).find(rootName) != std::string_view::npos) {
            // An element path from the root, walked by its steps.
            const std::vector<std::string> steps = ConfigNodes::Steps(NodePathName);
            // The first step names the root itself, so it is compared here and AtSteps starts at
            // index 1. A path that begins with another element leaves the candidates empty, and
            // the result is null.
            if (root && !steps.empty() && steps.front() == root.NodeName())
                candidates = ConfigNodes::AtSteps(root, steps, 1);
        } else {
            XmlNode config = ConfigNode(NodePathName);
            candidates =
                ConfigNodes::Children(Child(Child(config, templateName), layersName), layerName);
        }
        // The attribute must exist before its text is compared, so a layer without it does not
        // match even an empty TagNameValue. Among several matches the first candidate wins. The
        // layer is built keyed by the tag name attribute even when TagNameField selected it by
        // another one.
        for (const auto& candidate : candidates)
            if (candidate.GetAttribute(attribute) &&
                ConfigNodes::SameName(ConfigNodes::AttributeOf(candidate, attribute), TagNameValue))
                return GetQvLayer(candidate, common::KeyName(common::E_TagName));
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<QvLayers> QvProgWorkMgr::GetQvLayers(const XmlNode& pNodeLayers,
                                                     std::string_view KeyedBy)
{
    return QvLayers::FromXml(pNodeLayers, KeyedBy);
}

std::shared_ptr<QvLayers> QvProgWorkMgr::GetQvLayersViaPath(std::string_view XMLNodePath,
                                                            std::string_view KeyedBy)
{
    // The first element ending the path, at any depth; its steps are element names compared
    // in code, whatever characters they hold.
    const std::vector<std::string> steps = ConfigNodes::Steps(XMLNodePath);
    XmlNode root = m_master ? m_master->DocumentElement() : XmlNode();
    // A path without steps must stop here, since the search below reads steps.front().
    if (steps.empty() || !root)
        return nullptr;
    XmlNode found;
    // Returns true to go on and false to stop, as ForEachDescendant expects. An element is tried
    // only when its name equals the first step. For a path of one step that element is itself the
    // result; for a longer one the first element AtSteps reaches is taken. If the remaining steps
    // lead nowhere, found stays empty and the search moves on to the next element of that name.
    const auto search = [&](const XmlNode& start) {
        if (start.NodeName() != steps.front())
            return true;
        const auto ends = ConfigNodes::AtSteps(start, steps, 1);
        if (steps.size() == 1)
            found = start;
        else if (!ends.empty())
            found = ends.front();
        return !found;
    };
    // The root is tried on its own first; its descendants are walked only if it did not settle the
    // search.
    if (search(root))
        ConfigNodes::ForEachDescendant(root, search);
    if (!found)
        return nullptr;
    return GetQvLayers(found, KeyedBy);
}

std::shared_ptr<QvLayer> QvProgWorkMgr::GetQvLayer(const XmlNode& pNodeLayer,
                                                   std::string_view KeyedBy)
{
    return QvLayer::FromXml(pNodeLayer, KeyedBy);
}

// An empty node gives an empty collection, while null means that reading failed. Callers that
// merge the two cases would take a broken definition for one without fields.
std::shared_ptr<QvFields> QvProgWorkMgr::GetQvFields(const XmlNode& pNodeFields)
{
    try {
        if (!pNodeFields)
            return std::make_shared<QvFields>();
        return QvFields::FromXml(pNodeFields);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Exceptions from FromXml reach the caller here, whereas LoadTrnField turns them into null.
std::shared_ptr<QvField> QvProgWorkMgr::GetQvField(const XmlNode& pNodeField)
{
    return QvField::FromXml(pNodeField);
}

// Same contract as GetQvFields: an empty collection for an absent node, null for one that could
// not be read.
std::shared_ptr<TrnFields> QvProgWorkMgr::LoadTrnFields(const XmlNode& pNodeFields)
{
    try {
        if (!pNodeFields)
            return std::make_shared<TrnFields>();
        return TrnFields::FromXml(pNodeFields);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<TrnField> QvProgWorkMgr::LoadTrnField(const XmlNode& pNodeField)
{
    try {
        return TrnField::FromXml(pNodeField);
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace framework
