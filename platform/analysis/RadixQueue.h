// Private to platform/analysis: the queues of the fill's floods.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::analysis::detail
{

// Unsigned keys in the order of the elevations, for RadixQueue: floating-point bits with the sign
// flipped (and all bits of negative values), integers with the sign bit flipped.
template <class T> auto OrderedKey(T v)
{
    if constexpr (std::is_same_v<T, double>) {
        const auto b = std::bit_cast<std::uint64_t>(v);
        return (b >> 63) != 0 ? ~b : b | (std::uint64_t(1) << 63);
    } else if constexpr (std::is_same_v<T, float>) {
        const auto b = std::bit_cast<std::uint32_t>(v);
        return (b >> 31) != 0 ? ~b : b | 0x80000000U;
    } else if constexpr (std::is_signed_v<T>) {
        return std::uint32_t(std::int64_t(v) - std::int64_t(std::numeric_limits<T>::lowest()));
    } else {
        return std::uint32_t(v);
    }
}

// A monotone priority queue (a radix heap: Ahuja, Mehlhorn, Orlin & Tarjan 1990, "Faster
// algorithms for the shortest path problem", Journal of the ACM 37, 213-223): keys pushed are
// never below the last one popped, which holds for a flood that only ever pushes cells above
// the level it is at. A key goes to the bucket of the highest bit in which it differs from the
// last key popped; a pop empties the lowest bucket, so each entry moves down at most once per
// bit. Much cheaper than a binary heap's comparisons and moves, which dominate the fill.
template <class K, class Idx> class RadixQueue
{
  public:
    bool Empty() const { return m_count == 0; }
    // Empties the queue for a flood of its own, keeping the buckets' memory.
    void Clear()
    {
        for (auto& bucket : m_bucket)
            bucket.clear();
        m_last = 0;
        m_count = 0;
    }
    void Push(K key, Idx cell)
    {
        m_bucket[BucketOf(key)].push_back({key, cell});
        ++m_count;
    }
    // The cell of a lowest key.
    Idx Pop()
    {
        if (m_bucket[0].empty()) {
            std::size_t b = 1;
            while (m_bucket[b].empty())
                ++b;
            auto& from = m_bucket[b];
            K lowest = from[0].key;
            for (const Entry& e : from)
                lowest = std::min(lowest, e.key);
            m_last = lowest;
            for (const Entry& e : from)
                m_bucket[BucketOf(e.key)].push_back(e);
            from.clear();
        }
        const Idx cell = m_bucket[0].back().cell;
        m_bucket[0].pop_back();
        --m_count;
        return cell;
    }

  private:
    static constexpr int kBits = int(sizeof(K)) * 8;
    struct Entry {
        K key;
        Idx cell;
    };
    std::size_t BucketOf(K key) const
    {
        return key == m_last ? 0 : std::size_t(kBits - std::countl_zero(K(key ^ m_last)));
    }
    std::array<std::vector<Entry>, kBits + 1> m_bucket;
    K m_last = 0;
    std::size_t m_count = 0;
};

// A first-in first-out queue of cells in a ring that grows when full: a breadth-first spread
// through a depression holds its front, not all of its cells.
class CellRing
{
  public:
    bool Empty() const { return m_count == 0; }
    void Push(std::uint32_t cell)
    {
        if (m_count == m_cells.size())
            Grow();
        m_cells[(m_head + m_count++) & (m_cells.size() - 1)] = cell;
    }
    std::uint32_t Pop()
    {
        const std::uint32_t cell = m_cells[m_head];
        m_head = (m_head + 1) & (m_cells.size() - 1);
        --m_count;
        return cell;
    }

  private:
    void Grow()
    {
        std::vector<std::uint32_t> cells(std::max<std::size_t>(64, m_cells.size() * 2));
        for (std::size_t k = 0; k < m_count; ++k)
            cells[k] = m_cells[(m_head + k) & (m_cells.size() - 1)];
        m_cells = std::move(cells);
        m_head = 0;
    }
    std::vector<std::uint32_t> m_cells;
    std::size_t m_head = 0, m_count = 0;
};

} // namespace platform::analysis::detail
