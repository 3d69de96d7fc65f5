#pragma once

#include <cstdint>
#include <vector>

namespace tools::attributes
{

/// Multisets of values drawn from one list known beforehand, as persistent count trees over the
/// ranks of the distinct values: adding a value or joining two sets copies only the paths they
/// change and never alters a set already made, so the sets of neighbouring features (which share
/// most of what lies upstream of them) share most of their nodes. The median and the mode are
/// read from a set in O(log n).
class ValueCounts
{
  public:
    using Set = std::int32_t; ///< a set's root; kEmpty for the empty set
    static constexpr Set kEmpty = 0;

    /// values: every value a set will hold (any order, repeats allowed).
    explicit ValueCounts(std::vector<double> values);

    /// The set with one more value (one of those given at construction).
    Set Add(Set set, double value);
    /// The set holding the values of both, each as often as in both together.
    Set Join(Set a, Set b);

    std::int32_t Count(Set set) const { return m_nodes[std::size_t(set)].count; }
    /// The middle value, or the mean of the two middle values; 0 for the empty set.
    double Median(Set set) const;
    /// The smallest of the values held most often when one is held more than once, else the
    /// largest value; 0 for the empty set.
    double Mode(Set set) const;

  private:
    struct Node {
        Set left = kEmpty, right = kEmpty;
        std::int32_t count = 0;
        std::int32_t best = 0;     // the greatest count of one value below
        std::int32_t bestRank = 0; // the lowest rank held that often
    };
    Set Add(Set set, std::int32_t rank, std::int32_t low, std::int32_t high);
    Set Join(Set a, Set b, std::int32_t low, std::int32_t high);
    Set Parent(Set left, Set right);
    /// The k-th smallest value (from 1).
    double Select(Set set, std::int32_t k) const;

    std::vector<double> m_values; // distinct, ascending: the ranks
    std::vector<Node> m_nodes;    // node 0: the empty set
};

} // namespace tools::attributes
