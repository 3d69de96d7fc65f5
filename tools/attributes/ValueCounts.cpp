/*
 * Stores count trees in one growing vector, where a set is just the index of its root. Add and
 * Join walk down the rank range, append new leaves and let Parent build the nodes above them,
 * while untouched subtrees are linked by index. Select, Median and Mode then read the finished
 * trees. A set has meaning only in the object that made it, since both ranks and indices belong to
 * that object.
 */
#include "tools/attributes/ValueCounts.h"

#include <algorithm>

namespace tools::attributes
{

ValueCounts::ValueCounts(std::vector<double> values) : m_values(std::move(values))
{
    std::sort(m_values.begin(), m_values.end());
    m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    // An empty list would make the top rank -1; one placeholder keeps the range at 0 to 0.
    if (m_values.empty())
        m_values.push_back(0.0);
    // Node 0 is its own left and right child with count 0, so a descent into an empty set needs no
    // special case at any depth.
    m_nodes.emplace_back();
}

ValueCounts::Set ValueCounts::Parent(Set left, Set right)
{
    const Node& l = m_nodes[std::size_t(left)];
    const Node& r = m_nodes[std::size_t(right)];
    Node node;
    node.left = left;
    node.right = right;
    node.count = l.count + r.count;
    // Ties go left, to the lower rank.
    node.best = std::max(l.best, r.best);
    node.bestRank = l.best >= r.best ? l.bestRank : r.bestRank;
    // The push may move the vector, so nothing may read l or r after it.
    m_nodes.push_back(node);
    return Set(m_nodes.size() - 1);
}

ValueCounts::Set ValueCounts::Add(Set set, double value)
{
    // The value must be in the list: one between two entries would be counted as the next larger.
    const auto rank = std::lower_bound(m_values.begin(), m_values.end(), value) - m_values.begin();
    return Add(set, std::int32_t(rank), 0, std::int32_t(m_values.size()) - 1);
}

ValueCounts::Set ValueCounts::Add(Set set, std::int32_t rank, std::int32_t low, std::int32_t high)
{
    if (low == high) {
        Node leaf;
        leaf.count = leaf.best = m_nodes[std::size_t(set)].count + 1;
        leaf.bestRank = rank;
        m_nodes.push_back(leaf);
        return Set(m_nodes.size() - 1);
    }
    const std::int32_t middle = low + (high - low) / 2;
    const Node node = m_nodes[std::size_t(set)]; // a copy: the pushes below may move the nodes
    if (rank <= middle)
        return Parent(Add(node.left, rank, low, middle), node.right);
    return Parent(node.left, Add(node.right, rank, middle + 1, high));
}

ValueCounts::Set ValueCounts::Join(Set a, Set b)
{
    return Join(a, b, 0, std::int32_t(m_values.size()) - 1);
}

ValueCounts::Set ValueCounts::Join(Set a, Set b, std::int32_t low, std::int32_t high)
{
    // Handing back the other tree unchanged limits the work to ranges where both sets hold values.
    if (a == kEmpty)
        return b;
    if (b == kEmpty)
        return a;
    if (low == high) {
        Node leaf;
        leaf.count = leaf.best = m_nodes[std::size_t(a)].count + m_nodes[std::size_t(b)].count;
        leaf.bestRank = low;
        m_nodes.push_back(leaf);
        return Set(m_nodes.size() - 1);
    }
    const std::int32_t middle = low + (high - low) / 2;
    // Copies again, since the inner joins push nodes.
    const Node x = m_nodes[std::size_t(a)], y = m_nodes[std::size_t(b)];
    const Set left = Join(x.left, y.left, low, middle);
    const Set right = Join(x.right, y.right, middle + 1, high);
    return Parent(left, right);
}

// k must lie in 1 to Count(set). With values 2, 5, 9 and the set {2, 5, 5, 9}, k = 3 goes left (3
// values up to 5), then right with k = 2, and ends at 5.
double ValueCounts::Select(Set set, std::int32_t k) const
{
    std::int32_t low = 0, high = std::int32_t(m_values.size()) - 1;
    while (low < high) {
        const Node& node = m_nodes[std::size_t(set)];
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t left = m_nodes[std::size_t(node.left)].count;
        if (k <= left) {
            set = node.left;
            high = middle;
        } else {
            k -= left;
            set = node.right;
            low = middle + 1;
        }
    }
    return m_values[std::size_t(low)];
}

double ValueCounts::Median(Set set) const
{
    const std::int32_t n = Count(set);
    if (n == 0)
        return 0.0;
    if (n % 2 == 1)
        return Select(set, (n + 1) / 2);
    return (Select(set, n / 2) + Select(set, n / 2 + 1)) / 2.0;
}

double ValueCounts::Mode(Set set) const
{
    const Node& root = m_nodes[std::size_t(set)];
    if (root.count == 0)
        return 0.0;
    // {3, 3, 7, 7} gives 3, while {3, 7} has no repeat and gives 7.
    if (root.best > 1)
        return m_values[std::size_t(root.bestRank)];
    return Select(set, root.count);
}

} // namespace tools::attributes
