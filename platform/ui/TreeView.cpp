#include "platform/ui/TreeView.h"

#include "platform/com/Error.h"

namespace platform::ui
{

TreeNode& TreeView::AddNode(std::string parentKey, std::string key, std::string text)
{
    if (!key.empty() && FindNode(key) != nullptr) {
        throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                    "Key is not unique in collection: \"" + key + "\" in " + DisplayName() + ".");
    }
    if (!parentKey.empty() && FindNode(parentKey) == nullptr) {
        throw Error(errors::kNotFound, "platform::ui::TreeView",
                    "Element not found: parent \"" + parentKey + "\" in " + DisplayName() + ".");
    }
    m_nodes.push_back(
        TreeNode{std::move(key), std::move(text), std::move(parentKey), false, false});
    return m_nodes.back();
}

const TreeNode* TreeView::FindNode(std::string_view key) const
{
    for (const TreeNode& node : m_nodes) {
        if (node.key == key) {
            return &node;
        }
    }
    return nullptr;
}

std::vector<std::string> TreeView::Children(std::string_view parentKey) const
{
    std::vector<std::string> keys;
    for (const TreeNode& node : m_nodes) {
        if (node.parentKey == parentKey) {
            keys.push_back(node.key);
        }
    }
    return keys;
}

} // namespace platform::ui
