#include "platform/ui/TreeView.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <functional>

namespace platform::ui
{

namespace
{

std::uint64_t HashOf(std::string_view key) noexcept
{
    return static_cast<std::uint64_t>(std::hash<std::string_view>{}(key));
}

constexpr std::uint64_t kPositionBits = 0xffffffffu;

// Puts position under hash into a table with a free slot.
void Place(std::vector<std::uint64_t>& index, std::uint64_t hash, std::size_t position) noexcept
{
    const std::size_t mask = index.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    while (index[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    index[slot] = (hash & ~kPositionBits) | (static_cast<std::uint64_t>(position) + 1);
}

// Slots for count keys, at most half of them used.
std::size_t SlotsFor(std::size_t count)
{
    std::size_t slots = 64;
    while (slots < 2 * count) {
        slots *= 2;
    }
    return slots;
}

} // namespace

std::size_t TreeView::Position(std::string_view key) const
{
    if (key.empty() || m_index.empty()) {
        return kNone;
    }
    const std::uint64_t hash = HashOf(key);
    const std::uint64_t tag = hash & ~kPositionBits;
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_index[slot];
        if (entry == 0) {
            return kNone;
        }
        if ((entry & ~kPositionBits) == tag) {
            const std::size_t position = static_cast<std::size_t>(entry & kPositionBits) - 1;
            if (m_nodes[position].key == key) {
                return position;
            }
        }
    }
}

void TreeView::IndexNode(std::size_t position)
{
    if (position >= kPositionBits) {
        throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                    "Too many nodes in " + DisplayName() + ".");
    }
    if (2 * (m_indexed + 1) > m_index.size()) {
        std::vector<std::uint64_t> grown(SlotsFor(m_indexed + 1), 0);
        for (std::uint64_t entry : m_index) {
            if (entry != 0) {
                const std::size_t at = static_cast<std::size_t>(entry & kPositionBits) - 1;
                Place(grown, HashOf(m_nodes[at].key), at);
            }
        }
        m_index = std::move(grown);
    }
    Place(m_index, HashOf(m_nodes[position].key), position);
    ++m_indexed;
}

void TreeView::RebuildIndex()
{
    std::size_t keyed = 0;
    for (const TreeNode& node : m_nodes) {
        keyed += node.key.empty() ? 0 : 1;
    }
    m_index.assign(keyed == 0 ? 0 : SlotsFor(keyed), 0);
    m_indexed = keyed;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (!m_nodes[i].key.empty()) {
            Place(m_index, HashOf(m_nodes[i].key), i);
        }
    }
}

TreeNode& TreeView::AddNode(std::string parentKey, std::string key, std::string text, bool first)
{
    if (!key.empty() && Position(key) != kNone) {
        throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                    "Key is not unique in collection: \"" + key + "\" in " + DisplayName() + ".");
    }
    if (!parentKey.empty() && Position(parentKey) == kNone) {
        throw Error(errors::kNotFound, "platform::ui::TreeView",
                    "Element not found: parent \"" + parentKey + "\" in " + DisplayName() + ".");
    }
    ++m_revision;
    TreeNode node{std::move(key), std::move(text), std::move(parentKey), false, false, {}};
    if (first) {
        // Siblings keep their order in the list: before the first one is first.
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
            if (it->parentKey == node.parentKey) {
                TreeNode& inserted = *m_nodes.insert(it, std::move(node));
                RebuildIndex();
                return inserted;
            }
        }
    }
    m_nodes.push_back(std::move(node));
    if (!m_nodes.back().key.empty()) {
        try {
            IndexNode(m_nodes.size() - 1);
        } catch (...) {
            m_nodes.pop_back();
            throw;
        }
    }
    return m_nodes.back();
}

TreeNode* TreeView::FindNode(std::string_view key)
{
    const std::size_t position = Position(key);
    return position == kNone ? nullptr : &m_nodes[position];
}

const TreeNode* TreeView::FindNode(std::string_view key) const
{
    const std::size_t position = Position(key);
    return position == kNone ? nullptr : &m_nodes[position];
}

void TreeView::ClearNodes()
{
    ++m_revision;
    m_nodes.clear();
    m_index.clear();
    m_indexed = 0;
    m_selectedKey.clear();
    m_dropHighlightKey.clear();
}

std::vector<std::size_t> TreeView::Subtree(std::string_view key) const
{
    // A parent comes before its children in the list, so one pass down from the node finds
    // every descendant: a node is in when its parent is.
    std::vector<std::size_t> found;
    const std::size_t top = Position(key);
    if (top == kNone) {
        return found;
    }
    std::vector<bool> inside(m_nodes.size(), false);
    inside[top] = true;
    found.push_back(top);
    for (std::size_t i = top + 1; i < m_nodes.size(); ++i) {
        const std::size_t parent = Position(m_nodes[i].parentKey);
        if (parent != kNone && inside[parent]) {
            inside[i] = true;
            found.push_back(i);
        }
    }
    return found;
}

void TreeView::RemoveNode(std::string_view key)
{
    const std::vector<std::size_t> positions = Subtree(key);
    if (positions.empty()) {
        return;
    }
    std::vector<bool> removed(m_nodes.size(), false);
    for (std::size_t position : positions) {
        removed[position] = true;
        const std::string& gone = m_nodes[position].key;
        if (gone == m_selectedKey) {
            m_selectedKey.clear();
        }
        if (gone == m_dropHighlightKey) {
            m_dropHighlightKey.clear();
        }
    }
    // One pass closes the gaps: erasing node by node would move the rest once per node.
    std::size_t kept = positions.front();
    for (std::size_t i = positions.front(); i < m_nodes.size(); ++i) {
        if (!removed[i]) {
            if (kept != i) {
                m_nodes[kept] = std::move(m_nodes[i]);
            }
            ++kept;
        }
    }
    m_nodes.erase(m_nodes.begin() + static_cast<std::ptrdiff_t>(kept), m_nodes.end());
    RebuildIndex();
    ++m_revision;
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
    moved.reserve(positions.size());
    std::vector<bool> taken(m_nodes.size(), false);
    for (std::size_t position : positions) {
        moved.push_back(std::move(m_nodes[position]));
        taken[position] = true;
    }
    std::size_t kept = positions.front();
    for (std::size_t i = positions.front(); i < m_nodes.size(); ++i) {
        if (!taken[i]) {
            if (kept != i) {
                m_nodes[kept] = std::move(m_nodes[i]);
            }
            ++kept;
        }
    }
    m_nodes.erase(m_nodes.begin() + static_cast<std::ptrdiff_t>(kept), m_nodes.end());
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
    RebuildIndex();
    ++m_revision;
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
