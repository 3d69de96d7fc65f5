#include "viewer/EntryCaption.h"

namespace leafscope
{

using platform::xml::XmlNodeType;

std::string EntryCaption(const platform::xml::XmlNode& node)
{
    // Read in place and put together once: a large document has hundreds of thousands of
    // entries, and listing the attributes would make a node of each.
    std::string_view tag, name;
    if (node.NodeType() == XmlNodeType::Element) {
        tag = node.GetAttributeView("TagName").value_or(std::string_view());
        name = node.GetAttributeView("Name").value_or(std::string_view());
    }
    const std::string_view nodeName = node.NodeNameView();
    std::string caption;
    caption.reserve(nodeName.size() + tag.size() + name.size() + 4);
    caption += nodeName;
    if (tag.empty()) {
        if (!name.empty())
            caption.append("(").append(name).append(")");
    } else if (name.empty() || name == tag) {
        caption.append(" (").append(tag).append(")");
    } else {
        caption.append(" (").append(tag).append(",").append(name).append(")");
    }
    return caption;
}

} // namespace leafscope
