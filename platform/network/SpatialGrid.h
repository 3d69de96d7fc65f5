// Private to platform/network: a uniform hash grid over item bounding boxes.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::network::detail
{

struct Box {
    double minX, minY, maxX, maxY;
};

/// Items (64-bit keys) filed under every cell that their box touches. Cells are square; the
/// owner picks a size near the typical item extent so that each item touches a few cells.
class SpatialGrid
{
  public:
    explicit SpatialGrid(double cellSize = 1.0) : m_cellSize(cellSize > 0.0 ? cellSize : 1.0) {}

    double CellSize() const { return m_cellSize; }
    void Clear()
    {
        m_cells.clear();
        m_large.clear();
    }
    void Reserve(std::size_t cells) { m_cells.reserve(cells); }

    void Insert(std::uint64_t item, const Box& box)
    {
        if (CellCount(box) > kMaxCellsPerBox) {
            m_large.push_back({item, box});
            return;
        }
        ForEachCell(box, false, [&](std::uint64_t cell) { m_cells[cell].push_back(item); });
    }

    void Remove(std::uint64_t item, const Box& box)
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

    /// Calls visit(item) for every item filed in a cell that the box touches; an item that
    /// spans several cells may be visited more than once.
    template <class Visit> void Query(const Box& box, Visit&& visit) const
    {
        ForEachCell(box, true, [&](std::uint64_t cell) {
            auto found = m_cells.find(cell);
            if (found == m_cells.end())
                return;
            for (std::uint64_t item : found->second)
                visit(item);
        });
        for (const Large& large : m_large) {
            if (large.box.minX <= box.maxX && box.minX <= large.box.maxX &&
                large.box.minY <= box.maxY && box.minY <= large.box.maxY)
                visit(large.item);
        }
    }

  private:
    static constexpr std::int64_t kMaxCellsPerBox = 1 << 22;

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

    std::int64_t CellCount(const Box& box) const
    {
        return (Index(box.maxX) - Index(box.minX) + 1) * (Index(box.maxY) - Index(box.minY) + 1);
    }

    template <class Each> void ForEachCell(const Box& box, bool filledOnly, Each&& each) const
    {
        const std::int64_t x0 = Index(box.minX), x1 = Index(box.maxX);
        const std::int64_t y0 = Index(box.minY), y1 = Index(box.maxY);
        // A box far larger than the cells would touch millions of empty cells: walk the
        // filled cells instead and keep those inside the box.
        if (filledOnly && (x1 - x0 + 1) * (y1 - y0 + 1) > std::int64_t(m_cells.size()) * 4 + 64) {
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
        Box box;
    };

    double m_cellSize;
    std::vector<Large> m_large; // items whose box spans more cells than is sensible to file
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> m_cells;
};

} // namespace platform::network::detail
