#include "viewer/EntryCaption.h"

#include "platform/xml/XmlAttributes.h"

namespace leafscope
{

using platform::xml::XmlNodeType;

std::string EntryCaption(const platform::xml::XmlNode& node)
{
    std::string tag, name;
    if (node.NodeType() == XmlNodeType::Element) {
        const auto attributes = node.Attributes();
        for (std::int32_t i = 0; i < attributes.Length(); ++i) {
            const auto attribute = attributes.Item(i);
            if (attribute.NodeName() == "TagName")
                tag = attribute.NodeValue();
            else if (attribute.NodeName() == "Name")
                name = attribute.NodeValue();
            if (!tag.empty() && !name.empty())
                break;
        }
    }
    if (tag.empty())
        return name.empty() ? node.NodeName() : node.NodeName() + "(" + name + ")";
    if (name.empty() || name == tag)
        return node.NodeName() + " (" + tag + ")";
    return node.NodeName() + " (" + tag + "," + name + ")";
}

} // namespace leafscope
