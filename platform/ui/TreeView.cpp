/*
 * Keeps a tree as one flat list in which a parent stands before its children, and finds nodes by
 * key through a hash index of list positions. AddNode asks a filter of key hashes first; the hash
 * of an appended node then waits until a lookup or a filter rebuild has IndexAdded enter it.
 * Changes that shift positions (adding in front of a sibling, removing, moving) end in
 * RebuildIndex, which makes index and filter anew. Lookups go through Position, which brings the
 * index up to date first.
 */
#include "platform/ui/TreeView.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <bit>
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
// Positions are kept in 31 bits, so that a table of twice their number has at most 2^32 slots.
constexpr std::size_t kMostNodes = (std::size_t{1} << 31) - 1;

// The first slot to look at for a key: the top bits of its hash, which the slot keeps, so that a
// table that grows places its entries again without reading a key.
std::size_t HomeSlot(std::uint64_t hash, std::size_t slots) noexcept
{
    // slots must be a power of two. With 64 slots, bits is 6 and the shift by 26 leaves the top 6
    // bits of the hash, a slot from 0 to 63.
    const int bits = std::countr_zero(slots);
    return static_cast<std::size_t>((hash >> 32) >> (32 - bits));
}

// Puts the entry (hash bits and position + 1) into a table with a free slot.
void Place(std::vector<std::uint64_t>& index, std::uint64_t entry) noexcept
{
    // The mask wraps the walk only because the size is a power of two. Without a free slot the
    // loop would not end; SlotsFor leaves at least half of them free.
    const std::size_t mask = index.size() - 1;
    std::size_t slot = HomeSlot(entry, index.size());
    while (index[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    index[slot] = entry;
}

std::uint64_t EntryOf(std::uint64_t hash, std::size_t position) noexcept
{
    // The + 1 keeps an entry from being 0, the mark of a free slot, even when the hash's upper
    // half is 0.
    return (hash & ~kPositionBits) | (static_cast<std::uint64_t>(position) + 1);
}

// Slots for count keys, at most half of them used.
std::size_t SlotsFor(std::size_t count)
{
    // Doubling from 64 keeps the size a power of two: 32 keys fit in 64 slots, 33 need 66 and so
    // get 128.
    std::size_t slots = 64;
    while (slots < 2 * count) {
        slots *= 2;
    }
    return slots;
}

constexpr std::size_t kFilterBitsPerKey = 8;

// The filter's bit for a hash: bits of its top half, which the index entries keep too.
std::size_t FilterBit(std::uint64_t hash, std::size_t bits) noexcept
{
    // bits must be a power of two. Only the upper half is read, so an index entry can stand in for
    // the full hash.
    return static_cast<std::size_t>(hash >> 32) & (bits - 1);
}

} // namespace

bool TreeView::MayHave(std::uint64_t hash) const noexcept
{
    if (m_filter.empty()) {
        return false;
    }
    const std::size_t bit = FilterBit(hash, m_filter.size() * 64);
    return ((m_filter[bit / 64] >> (bit % 64)) & 1) != 0;
}

void TreeView::Remember(std::uint64_t hash) noexcept
{
    // The filter must already have words; AddNode sees to that. Two hashes may share a bit, which
    // is why only a no from MayHave is certain.
    const std::size_t bit = FilterBit(hash, m_filter.size() * 64);
    m_filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
    ++m_remembered;
}

// Keys share bits, so a bit cannot be cleared for one key that left; the filter is made anew
// instead. One of 512 bits is full at 64 keys: the 65th asks for 2 * 8 * 65 = 1040 bits and gets
// 2048.
void TreeView::RebuildFilter()
{
    std::size_t words = 8;
    while (words * 64 < 2 * kFilterBitsPerKey * (m_indexed + 1)) {
        words *= 2;
    }
    std::vector<std::uint64_t> filter(words, 0);
    for (std::uint64_t entry : m_index) {
        if (entry != 0) {
            const std::size_t bit = FilterBit(entry, words * 64);
            filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }
    m_filter = std::move(filter);
    m_remembered = m_indexed;
}

void TreeView::IndexAdded() const
{
    if (m_unindexed.empty()) {
        return;
    }
    const std::size_t wanted = SlotsFor(m_indexed + m_unindexed.size());
    if (m_index.size() < wanted) {
        // The entries keep their hash bits, so no key is read again.
        std::vector<std::uint64_t> grown(wanted, 0);
        for (std::uint64_t kept : m_index) {
            if (kept != 0) {
                Place(grown, kept);
            }
        }
        m_index = std::move(grown);
    }
    // m_unindexed has one hash for each waiting node, keyless ones too, so it lines up with the
    // tail of m_nodes: with 10 nodes and 3 waiting, the first is at position 7.
    const std::size_t first = m_nodes.size() - m_unindexed.size();
    for (std::size_t i = 0; i < m_unindexed.size(); ++i) {
        if (!m_nodes[first + i].key.empty()) {
            Place(m_index, EntryOf(m_unindexed[i], first + i));
            ++m_indexed;
        }
    }
    m_unindexed.clear();
}

// Walks from the key's home slot to the first free one, which proves the key absent: Place leaves
// no free slot between an entry and its home, and entries are not taken out singly. Waiting nodes
// are not seen here, so callers run IndexAdded first.
TreeView::Probe TreeView::Look(std::string_view key, std::uint64_t hash) const noexcept
{
    if (m_index.empty()) {
        return {kNone, kNone};
    }
    const std::uint64_t tag = hash & ~kPositionBits;
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t slot = HomeSlot(hash, m_index.size());; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_index[slot];
        if (entry == 0) {
            return {kNone, slot};
        }
        if ((entry & ~kPositionBits) == tag) {
            const std::size_t position = static_cast<std::size_t>(entry & kPositionBits) - 1;
            // Different keys can share the upper 32 hash bits, so the key itself decides; on a
            // mismatch the walk goes on.
            if (m_nodes[position].key == key) {
                return {position, slot};
            }
        }
    }
}

std::size_t TreeView::Position(std::string_view key) const
{
    if (key.empty()) {
        return kNone;
    }
    IndexAdded();
    return Look(key, HashOf(key)).position;
}

// Needed after a change that shifts positions, since the entries hold them. It hashes the keys
// again and takes in the waiting nodes too, so their list is emptied.
void TreeView::RebuildIndex()
{
    std::size_t keyed = 0;
    for (const TreeNode& node : m_nodes) {
        keyed += node.key.empty() ? 0 : 1;
    }
    m_unindexed.clear();
    m_index.assign(keyed == 0 ? 0 : SlotsFor(keyed), 0);
    m_indexed = keyed;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (!m_nodes[i].key.empty()) {
            Place(m_index, EntryOf(HashOf(m_nodes[i].key), i));
        }
    }
    RebuildFilter();
}

bool TreeView::IsParent(std::string_view parentKey) const
{
    if (parentKey.empty()) {
        return true;
    }
    // A tree is filled parent first, then children: the parent is mostly the node added last or
    // that node's parent (every node's parent is in the tree, so that one is too).
    if (!m_nodes.empty() &&
        (m_nodes.back().key == parentKey || m_nodes.back().parentKey == parentKey)) {
        return true;
    }
    return MayHave(HashOf(parentKey)) && Position(parentKey) != kNone;
}

// The checks come before the node list and the revision change. The reference returned stays valid
// while nodes are only appended, as a deque's push_back leaves its elements in place; putting a
// node in between, removing or moving can invalidate it.
TreeNode& TreeView::AddNode(std::string parentKey, std::string key, std::string text, bool first)
{
    const std::uint64_t hash = key.empty() ? 0 : HashOf(key);
    if (!key.empty() && MayHave(hash)) {
        IndexAdded();
        if (Look(key, hash).position != kNone) {
            throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                        "Key is not unique in collection: \"" + key + "\" in " + DisplayName() +
                            ".");
        }
    }
    if (!IsParent(parentKey)) {
        throw Error(errors::kNotFound, "platform::ui::TreeView",
                    "Element not found: parent \"" + parentKey + "\" in " + DisplayName() + ".");
    }
    if (m_nodes.size() >= kMostNodes) {
        throw Error(errors::kInvalidArgument, "platform::ui::TreeView",
                    "Too many nodes in " + DisplayName() + ".");
    }
    // RebuildFilter reads just the index, so waiting nodes must be entered first, or their keys
    // would be missing from the filter and could be added twice.
    if (!key.empty() && (m_remembered + 1) * kFilterBitsPerKey > m_filter.size() * 64) {
        IndexAdded();
        RebuildFilter();
    }
    ++m_revision;
    TreeNode node{std::move(key), std::move(text), std::move(parentKey), false, false, {}};
    if (first) {
        // Siblings keep their order in the list: before the first one is first.
        for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
            // The parent stands before this sibling, so the new node still comes after its parent,
            // as Subtree needs. Without a sibling the node is appended below.
            if (it->parentKey == node.parentKey) {
                TreeNode& inserted = *m_nodes.insert(it, std::move(node));
                RebuildIndex();
                return inserted;
            }
        }
    }
    // The hash goes in first: if storing the node throws, dropping the hash brings both lists back
    // in step.
    m_unindexed.push_back(hash);
    try {
        m_nodes.push_back(std::move(node));
    } catch (...) {
        m_unindexed.pop_back();
        throw;
    }
    if (!m_nodes.back().key.empty()) {
        Remember(hash);
    }
    return m_nodes.back();
}

// The node's key must not be changed through this pointer: index and filter hold the hash of the
// old one.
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
    m_unindexed.clear();
    m_filter.clear();
    m_remembered = 0;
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
    // In the list r, a (under r), b (under r), c (under a), the subtree of a starts at 1; b's
    // parent 0 is outside and c's parent 1 inside, which gives 1 and 3.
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
    // Positions rise, so the front is the lowest gap. With 1 and 3 removed out of five, 2 moves to
    // 1 and 4 to 2, and the tail from 3 on is erased.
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
    // positions includes the node itself, so it is refused as its own parent just like a
    // descendant.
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
    // Only the top node gets a new parent; those below it name theirs by key and stay as they are.
    moved.front().parentKey = std::move(newParentKey);
    // Taken after the erase, which invalidates iterators. Either place, the end or just before a
    // sibling, is behind the new parent. The moved node is out of the list, so it is not found as
    // its own sibling.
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
