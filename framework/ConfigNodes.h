// Private to the framework manager's files (ProgWorkMgr*.cpp): walking the configuration by
// element names compared in code, so that no name ever becomes part of a path expression.
#pragma once

#include "framework/modUtils.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::ConfigNodes
{

using platform::xml::XmlNode;

inline bool IsElement(const XmlNode& node)
{
    return node && node.NodeType() == platform::xml::XmlNodeType::Element;
}

/// The first element child of parent named exactly name; nothing when none.
inline XmlNode Child(const XmlNode& parent, std::string_view name)
{
    if (!parent)
        return {};
    for (const auto& child : parent.ChildNodes())
        if (IsElement(child) && child.NodeName() == name)
            return child;
    return {};
}

/// Every element child of parent named exactly name, in document order.
inline std::vector<XmlNode> Children(const XmlNode& parent, std::string_view name)
{
    std::vector<XmlNode> found;
    if (!parent)
        return found;
    for (const auto& child : parent.ChildNodes())
        if (IsElement(child) && child.NodeName() == name)
            found.push_back(child);
    return found;
}

/// The text of an element; "" for nothing.
inline std::string TextOf(const XmlNode& node) { return node ? node.Text() : std::string(); }

/// An attribute's text; "" when the node or the attribute is missing.
inline std::string AttributeOf(const XmlNode& node, std::string_view name)
{
    if (!IsElement(node))
        return {};
    return node.GetAttribute(name).value_or(std::string());
}

/// Whether two names are equal once trimmed, ignoring case (as tags and functions match).
inline bool SameName(std::string_view a, std::string_view b)
{
    return modUtils::UCase(modUtils::Trim(a)) == modUtils::UCase(modUtils::Trim(b));
}

/// The first element child named name whose attribute equals value (trimmed, ignoring case).
inline XmlNode ChildWithAttribute(const XmlNode& parent, std::string_view name,
                                  std::string_view attribute, std::string_view value)
{
    for (const auto& child : Children(parent, name))
        if (child.GetAttribute(attribute) && SameName(AttributeOf(child, attribute), value))
            return child;
    return {};
}

/// The child named name, made (with TagName, Name and Alias equal to its name) when missing.
inline XmlNode EnsureChild(XmlNode parent, std::string_view name)
{
    if (XmlNode found = Child(parent, name))
        return found;
    auto document = parent.OwnerDocument();
    XmlNode made = document->CreateElement(name);
    for (const char* attribute : {"TagName", "Name", "Alias"})
        made.SetAttribute(attribute, name);
    return parent.AppendChild(made);
}

/// Visits every element below node (not node itself) in document order.
inline void ForEachDescendant(const XmlNode& node, const std::function<bool(const XmlNode&)>& visit)
{
    if (!node)
        return;
    std::vector<XmlNode> stack;
    const auto pushChildren = [&stack](const XmlNode& parent) {
        std::vector<XmlNode> children;
        for (const auto& child : parent.ChildNodes())
            if (IsElement(child))
                children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    };
    pushChildren(node);
    while (!stack.empty()) {
        XmlNode current = stack.back();
        stack.pop_back();
        if (!visit(current))
            return;
        pushChildren(current);
    }
}

/// Splits a "/"-separated element path into its steps (empty steps dropped).
inline std::vector<std::string> Steps(std::string_view path)
{
    std::vector<std::string> steps;
    std::string step;
    for (char c : path) {
        if (c == '/') {
            if (!step.empty())
                steps.push_back(step);
            step.clear();
        } else {
            step += c;
        }
    }
    if (!step.empty())
        steps.push_back(step);
    return steps;
}

/// The elements that end the path of steps, starting from the children of node, in document
/// order.
inline std::vector<XmlNode> AtSteps(const XmlNode& node, const std::vector<std::string>& steps,
                                    std::size_t from = 0)
{
    std::vector<XmlNode> found;
    if (from >= steps.size())
        return found;
    for (const auto& child : Children(node, steps[from])) {
        if (from + 1 == steps.size()) {
            found.push_back(child);
        } else {
            auto deeper = AtSteps(child, steps, from + 1);
            found.insert(found.end(), deeper.begin(), deeper.end());
        }
    }
    return found;
}

} // namespace framework::ConfigNodes
