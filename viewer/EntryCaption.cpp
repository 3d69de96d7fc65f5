#include "viewer/EntryCaption.h"

namespace leafscope
{

using platform::xml::XmlNodeType;

std::string EntryCaption(const platform::xml::XmlNode& node)
{
    // Looked up by name: listing the attributes would make a node of each, for every entry of
    // a large document.
    std::string tag, name;
    if (node.NodeType() == XmlNodeType::Element) {
        tag = node.GetAttribute("TagName").value_or(std::string());
        name = node.GetAttribute("Name").value_or(std::string());
    }
    if (tag.empty())
        return name.empty() ? node.NodeName() : node.NodeName() + "(" + name + ")";
    if (name.empty() || name == tag)
        return node.NodeName() + " (" + tag + ")";
    return node.NodeName() + " (" + tag + "," + name + ")";
}

} // namespace leafscope
