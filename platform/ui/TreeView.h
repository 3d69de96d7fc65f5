#pragma once

#include "platform/ui/Control.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::ui
{

/// One node of a tree view; parentKey is "" for a root.
struct TreeNode {
    std::string key;
    std::string text;
    std::string parentKey;
    bool expanded = false;
    bool checked = false;
};

/// A tree view: nodes by key, each under a parent.
class TreeView : public Control
{
  public:
    TreeView(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::TreeView, std::move(name), rect, index)
    {
    }

    /// Adds a node; throws platform::Error when the key is taken or the parent is unknown.
    TreeNode& AddNode(std::string parentKey, std::string key, std::string text);
    const std::deque<TreeNode>& Nodes() const { return m_nodes; }
    const TreeNode* FindNode(std::string_view key) const;
    /// The keys of the direct children of a node ("" for the roots), in insertion order.
    std::vector<std::string> Children(std::string_view parentKey) const;
    void ClearNodes() { m_nodes.clear(); }

    std::function<void(const std::string& key)> NodeClick;

  private:
    std::deque<TreeNode> m_nodes;
};

} // namespace platform::ui
