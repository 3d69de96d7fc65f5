/*
 * Builds the path text by appending to a single string. Step and attribute names are checked
 * before anything is added, so a rejected name leaves the path unchanged, while values are not
 * restricted but quoted. Text passed to FromText is taken as it is, without a check.
 */
#include "platform/xml/XmlPath.h"

#include "platform/com/Error.h"
#include "platform/xml/NodeData.h"

namespace platform::xml
{
namespace
{

void CheckStep(std::string_view name)
{
    if (name != "*" && name != "." && name != ".." && !detail::IsXmlName(name)) {
        throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                              "'" + std::string(name) + "' is not a valid name for a path step.");
    }
}

} // namespace

XmlPath XmlPath::FromText(std::string_view trustedPath)
{
    XmlPath path;
    path.m_text = std::string(trustedPath);
    return path;
}

XmlPath& XmlPath::Child(std::string_view name)
{
    CheckStep(name);
    // No second slash is added after one already there, so "//" followed by Debug gives "//Debug".
    if (!m_text.empty() && !m_text.ends_with('/')) {
        m_text += '/';
    }
    m_text += name;
    return *this;
}

XmlPath& XmlPath::Descendant(std::string_view name)
{
    CheckStep(name);
    // Fills up to exactly two slashes: "a" gets two, "a/" gets one and "a//" gets none.
    if (!m_text.ends_with("//")) {
        m_text += m_text.ends_with('/') ? "/" : "//";
    }
    m_text += name;
    return *this;
}

XmlPath& XmlPath::WhereAttribute(std::string_view attribute, std::string_view value)
{
    if (!detail::IsXmlName(attribute)) {
        throw platform::Error(platform::errors::kInvalidArgument, "platform::xml",
                              "'" + std::string(attribute) +
                                  "' is not a valid attribute name for a path test.");
    }
    m_text += "[@" + std::string(attribute) + "=" + Quote(value) + "]";
    return *this;
}

std::string XmlPath::Quote(std::string_view value)
{
    std::string quoted = "'";
    for (char c : value) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    quoted += '\'';
    return quoted;
}

} // namespace platform::xml
