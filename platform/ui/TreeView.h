#pragma once

#include "platform/ui/Control.h"

#include <any>
#include <cstdint>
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
    std::any object; ///< what the entry stands for, kept for its owner
};

/// A tree view: nodes by key, each under a parent.
class TreeView : public Control
{
  public:
    TreeView(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::TreeView, std::move(name), rect, index)
    {
    }

    /// Adds a node as the last child of its parent (the first with first); throws
    /// platform::Error when the key is taken or the parent is unknown.
    TreeNode& AddNode(std::string parentKey, std::string key, std::string text, bool first = false);
    TreeNode* FindNode(std::string_view key);
    const std::deque<TreeNode>& Nodes() const { return m_nodes; }
    const TreeNode* FindNode(std::string_view key) const;
    /// The keys of the direct children of a node ("" for the roots), in insertion order.
    std::vector<std::string> Children(std::string_view parentKey) const;
    void ClearNodes();
    /// Removes a node with everything below it; nothing for an unknown key.
    void RemoveNode(std::string_view key);
    /// Makes a node, with everything below it, the last child of newParentKey (the first with
    /// first). Throws platform::Error for an unknown key or a move under the node itself.
    void MoveNode(std::string_view key, std::string newParentKey, bool first = false);

    /// The selected node's key; "" for none.
    const std::string& SelectedKey() const { return m_selectedKey; }
    void SetSelectedKey(std::string key) { m_selectedKey = std::move(key); }
    /// The node shown as the target of a drag; "" for none.
    const std::string& DropHighlightKey() const { return m_dropHighlightKey; }
    void SetDropHighlightKey(std::string key) { m_dropHighlightKey = std::move(key); }
    /// The node under the pointer, as the driver last reported it ("" for none): the window
    /// driver sets it from the pointer's place, the headless driver from a script step.
    const std::string& HitTest() const { return m_pointerKey; }
    void SetPointerKey(std::string key) { m_pointerKey = std::move(key); }
    /// Rises with every change of the nodes, so a driver knows when to redraw them.
    std::uint64_t Revision() const { return m_revision; }

    std::function<void(const std::string& key)> NodeClick;
    /// A drag of this tree moved over it (the pointer's node is HitTest()).
    std::function<void()> DragOver;
    /// A drag of this tree ended over it.
    std::function<void()> DragDrop;

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    struct Probe {
        std::size_t position; ///< of the node with the key; kNone for none
        std::size_t slot;     ///< of the index where the look ended
    };
    Probe Look(std::string_view key, std::uint64_t hash) const noexcept;
    /// Where the node of key sits in m_nodes; kNone for none (and for "").
    std::size_t Position(std::string_view key) const;
    bool IsParent(std::string_view parentKey) const;
    /// Positions of the node and its descendants, parents before children.
    std::vector<std::size_t> Subtree(std::string_view key) const;
    void RebuildIndex();
    /// Puts the nodes added since the last look into the index.
    void IndexAdded() const;
    /// False when no node has a key of this hash; true when one may have.
    bool MayHave(std::uint64_t hash) const noexcept;
    void Remember(std::uint64_t hash) noexcept;
    /// Makes the filter anew from the index (which then holds every node), with room for one
    /// more key.
    void RebuildFilter();

    std::deque<TreeNode> m_nodes;
    // The position of every keyed node, by key: a tree of a large document has hundreds of
    // thousands of nodes, added one by one. Open addressing in one array, each slot holding the
    // position + 1 (0: free) under the top 32 bits of the key's hash, so that a probe rarely
    // reads a node and a growing table reads none. Positions shift when a node goes in before
    // others or out: the index is then rebuilt.
    //
    // A probe of a table that large misses the cache each time, and filling a tree looks up each
    // new key: a small filter of the keys' hashes (a bit each, eight bits a key) says without a
    // probe that most new keys are new. Nodes added that way wait at the end of m_nodes
    // (with their hashes in m_unindexed) and go into the index together at the next look, one
    // pass with no probe waiting on another.
    mutable std::vector<std::uint64_t> m_index;
    mutable std::size_t m_indexed = 0;
    mutable std::vector<std::uint64_t> m_unindexed;
    std::vector<std::uint64_t> m_filter;
    std::size_t m_remembered = 0;
    std::string m_selectedKey;
    std::string m_dropHighlightKey;
    std::string m_pointerKey;
    std::uint64_t m_revision = 0;
};

} // namespace platform::ui
