#pragma once

#include "platform/geometry/Envelope.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::geometry
{

/// A uniform hash grid over item envelopes: items (64-bit keys) are filed under every square
/// cell their envelope touches, so that a search looks at the cells of its envelope instead of
/// at every item. The owner picks a cell size near the typical item extent (or search radius)
/// so that each item touches a few cells. Coordinates far beyond 2^31 cells share the outermost
/// cells; items whose envelope spans more cells than is sensible to file are kept apart and
/// tested one by one.
class GridIndex
{
  public:
    /// A size that is not above 0 becomes 1.
    explicit GridIndex(double cellSize = 1.0) : m_cellSize(cellSize > 0.0 ? cellSize : 1.0) {}

    double CellSize() const noexcept { return m_cellSize; }
    void Clear()
    {
        m_cells.clear();
        m_large.clear();
    }
    void Reserve(std::size_t cells) { m_cells.reserve(cells); }

    void Insert(std::uint64_t item, const Envelope& box)
    {
        if (CellCount(box) > kMaxCellsPerBox) {
            m_large.push_back({item, box});
            return;
        }
        ForEachCell(box, false, [&](std::uint64_t cell) { m_cells[cell].push_back(item); });
    }

    /// Removes an item filed under that envelope (the one it was inserted with).
    void Remove(std::uint64_t item, const Envelope& box)
    {
        if (CellCount(box) > kMaxCellsPerBox) {
            for (std::size_t i = 0; i < m_large.size(); ++i) {
                if (m_large[i].item == item) {
                    m_large.erase(m_large.begin() + std::ptrdiff_t(i));
                    break;
                }
            }
            return;
        }
        ForEachCell(box, true, [&](std::uint64_t cell) {
            auto found = m_cells.find(cell);
            if (found == m_cells.end())
                return;
            auto& items = found->second;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i] == item) {
                    items[i] = items.back();
                    items.pop_back();
                    break;
                }
            }
            if (items.empty())
                m_cells.erase(found);
        });
    }

    /// Calls visit(item) for every item filed in a cell that the envelope touches (a superset
    /// of the items whose envelope intersects it); an item that spans several cells may be
    /// visited more than once, an item filed as a point exactly once.
    template <class Visit> void Query(const Envelope& box, Visit&& visit) const
    {
        ForEachCell(box, true, [&](std::uint64_t cell) {
            auto found = m_cells.find(cell);
            if (found == m_cells.end())
                return;
            for (std::uint64_t item : found->second)
                visit(item);
        });
        for (const Large& large : m_large) {
            if (large.box.xMin <= box.xMax && box.xMin <= large.box.xMax &&
                large.box.yMin <= box.yMax && box.yMin <= large.box.yMax)
                visit(large.item);
        }
    }

  private:
    static constexpr double kMaxCellsPerBox = 1 << 22;

    std::int64_t Index(double v) const
    {
        // Cell keys hold 32-bit indexes; far-off coordinates share the outermost cells.
        const double i = std::floor(v / m_cellSize);
        if (!(i > -2147483648.0))
            return -2147483648LL;
        if (i > 2147483647.0)
            return 2147483647LL;
        return static_cast<std::int64_t>(i);
    }
    static std::uint64_t Key(std::int64_t ix, std::int64_t iy)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ix)) << 32) |
               static_cast<std::uint32_t>(iy);
    }

    // In floating point: across the whole index range the product overflows 64 bits.
    double CellCount(const Envelope& box) const
    {
        return double(Index(box.xMax) - Index(box.xMin) + 1) *
               double(Index(box.yMax) - Index(box.yMin) + 1);
    }

    template <class Each> void ForEachCell(const Envelope& box, bool filledOnly, Each&& each) const
    {
        const std::int64_t x0 = Index(box.xMin), x1 = Index(box.xMax);
        const std::int64_t y0 = Index(box.yMin), y1 = Index(box.yMax);
        // An envelope far larger than the cells would touch millions of empty cells: walk the
        // filled cells instead and keep those inside it.
        if (filledOnly && CellCount(box) > double(m_cells.size()) * 4 + 64) {
            std::vector<std::uint64_t> inside;
            for (const auto& [cell, items] : m_cells) {
                const auto ix = static_cast<std::int32_t>(cell >> 32);
                const auto iy = static_cast<std::int32_t>(cell & 0xffffffffu);
                if (ix >= x0 && ix <= x1 && iy >= y0 && iy <= y1)
                    inside.push_back(cell);
            }
            for (std::uint64_t cell : inside)
                each(cell);
            return;
        }
        for (std::int64_t ix = x0; ix <= x1; ++ix)
            for (std::int64_t iy = y0; iy <= y1; ++iy)
                each(Key(ix, iy));
    }

    struct Large {
        std::uint64_t item;
        Envelope box;
    };

    double m_cellSize;
    std::vector<Large> m_large; // items whose envelope spans too many cells to file
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> m_cells;
};

} // namespace platform::geometry
