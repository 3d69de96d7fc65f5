/*
 * Points live in m_points and the grid holds only their slots there, each filed as an envelope of
 * zero size, so that a search meets a slot once and checks its real distance.
 */
#include "platform/geometry/PointIndex.h"

#include <algorithm>

namespace platform::geometry
{

void PointIndex::Insert(std::uint64_t id, const Point& point)
{
    const std::uint64_t slot = m_points.size();
    m_points.push_back({id, point.x, point.y});
    // A NaN point keeps its slot and counts in Size, but no cell leads to it.
    if (std::isnan(point.x) || std::isnan(point.y))
        return;
    m_grid.Insert(slot, {point.x, point.y, point.x, point.y});
}

std::vector<std::uint64_t> PointIndex::IdsWithin(const Point& centre, double radius) const
{
    std::vector<std::uint64_t> ids;
    ForEachWithin(centre, radius, [&](std::uint64_t id, const Point&) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void PointIndex::Rebuild(double cellSize)
{
    // Slots stay valid, as m_points is untouched.
    m_grid = GridIndex(cellSize);
    m_grid.Reserve(m_points.size());
    for (std::uint64_t slot = 0; slot < m_points.size(); ++slot) {
        const Entry& entry = m_points[slot];
        if (!std::isnan(entry.x) && !std::isnan(entry.y))
            m_grid.Insert(slot, {entry.x, entry.y, entry.x, entry.y});
    }
}

} // namespace platform::geometry
