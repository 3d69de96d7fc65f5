#include "platform/ui/TreeView.h"

#include "platform/com/Error.h"

namespace platform::ui
{

TreeNode& TreeView::AddNode(std::string parentKey, std::string key, std::string text, bool first)
{
    if (!key.empty() && m_keys.count(key) != 0) {
        throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                    "Key is not unique in collection: \"" + key + "\" in " + DisplayName() + ".");
    }
    if (!parentKey.empty() && m_keys.count(parentKey) == 0) {
        throw Error(errors::kNotFound, "platform::ui::TreeView",
                    "Element not found: parent \"" + parentKey + "\" in " + DisplayName() + ".");
    }
    ++m_revision;
    if (!key.empty()) {
        m_keys.insert(key);
    }
    TreeNode node{std::move(key), std::move(text), std::move(parentKey), false, false, {}};
    if (first) {
        // Siblings keep their order in the list: before the first one is first.
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
            if (it->parentKey == node.parentKey) {
                return *m_nodes.insert(it, std::move(node));
            }
        }
    }
    m_nodes.push_back(std::move(node));
    return m_nodes.back();
}

TreeNode* TreeView::FindNode(std::string_view key)
{
    for (TreeNode& node : m_nodes) {
        if (node.key == key) {
            return &node;
        }
    }
    return nullptr;
}

void TreeView::ClearNodes()
{
    ++m_revision;
    m_nodes.clear();
    m_keys.clear();
    m_selectedKey.clear();
    m_dropHighlightKey.clear();
}

std::vector<std::size_t> TreeView::Subtree(std::string_view key) const
{
    // Positions of the node and its descendants, parents before children.
    std::vector<std::size_t> found;
    std::vector<std::string> keys{std::string(key)};
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].key == key) {
            found.push_back(i);
        }
    }
    if (found.empty()) {
        return found;
    }
    for (std::size_t i = found.front() + 1; i < m_nodes.size(); ++i) {
        for (const std::string& parent : keys) {
            if (m_nodes[i].parentKey == parent) {
                found.push_back(i);
                keys.push_back(m_nodes[i].key);
                break;
            }
        }
    }
    return found;
}

void TreeView::RemoveNode(std::string_view key)
{
    const std::vector<std::size_t> positions = Subtree(key);
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        const std::string& removed = m_nodes[*it].key;
        if (removed == m_selectedKey) {
            m_selectedKey.clear();
        }
        if (removed == m_dropHighlightKey) {
            m_dropHighlightKey.clear();
        }
        m_keys.erase(removed);
        m_nodes.erase(m_nodes.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    if (!positions.empty()) {
        ++m_revision;
    }
}

void TreeView::MoveNode(std::string_view key, std::string newParentKey, bool first)
{
    const std::vector<std::size_t> positions = Subtree(key);
    if (positions.empty()) {
        throw Error(errors::kNotFound, "platform::ui::TreeView",
                    "Element not found: \"" + std::string(key) + "\" in " + DisplayName() + ".");
    }
    if (!newParentKey.empty() && FindNode(newParentKey) == nullptr) {
        throw Error(errors::kNotFound, "platform::ui::TreeView",
                    "Element not found: parent \"" + newParentKey + "\" in " + DisplayName() + ".");
    }
    for (std::size_t position : positions) {
        if (m_nodes[position].key == newParentKey) {
            throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                        "A node cannot be moved under itself: \"" + std::string(key) + "\" in " +
                            DisplayName() + ".");
        }
    }
    std::vector<TreeNode> moved;
    for (std::size_t position : positions) {
        moved.push_back(std::move(m_nodes[position]));
    }
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        m_nodes.erase(m_nodes.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    moved.front().parentKey = std::move(newParentKey);
    auto at = m_nodes.end();
    if (first) {
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
            if (it->parentKey == moved.front().parentKey) {
                at = it;
                break;
            }
        }
    }
    m_nodes.insert(at, std::make_move_iterator(moved.begin()),
                   std::make_move_iterator(moved.end()));
    ++m_revision;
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
