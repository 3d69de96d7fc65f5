#pragma once

#include "platform/geometry/GridIndex.h"
#include "platform/geometry/Point.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform::geometry
{

/// Points with 64-bit ids in a uniform grid of square cells, for the ids within a radius of a
/// point without testing every point. A point is within the radius when its planar distance
/// to the centre (std::hypot of the differences in x and y) is at most the radius, so a point
/// exactly at the radius counts. The cell size only decides the speed: about the radius of the
/// searches is best; a search much wider than the cells walks many of them.
class PointIndex
{
  public:
    /// A size that is not above 0 becomes 1.
    explicit PointIndex(double cellSize = 1.0) : m_grid(cellSize) {}

    double CellSize() const noexcept { return m_grid.CellSize(); }
    std::size_t Size() const noexcept { return m_points.size(); }
    void Reserve(std::size_t points)
    {
        m_points.reserve(points);
        m_grid.Reserve(points);
    }
    void Clear()
    {
        m_points.clear();
        m_grid.Clear();
    }

    /// Adds a point; an id may be given to several points. Points with a NaN coordinate are
    /// never within any radius.
    void Insert(std::uint64_t id, const Point& point);

    /// Calls visit(id, point) for every point within the radius of the centre, in no particular
    /// order; nothing for a negative or NaN radius.
    template <class Visit>
    void ForEachWithin(const Point& centre, double radius, Visit&& visit) const
    {
        if (!(radius >= 0.0))
            return;
        // The cells are picked with room for rounding; the distance decides.
        const double slack = (std::fabs(centre.x) + std::fabs(centre.y) + radius) * 8 *
                                 std::numeric_limits<double>::epsilon() +
                             std::numeric_limits<double>::min();
        Envelope box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
        box.Expand(slack, slack);
        m_grid.Query(box, [&](std::uint64_t slot) {
            const Entry& entry = m_points[slot];
            if (std::hypot(entry.x - centre.x, entry.y - centre.y) <= radius)
                visit(entry.id, Point{entry.x, entry.y});
        });
    }

    /// The ids of the points within the radius of the centre, ascending (an id given to several
    /// such points once).
    std::vector<std::uint64_t> IdsWithin(const Point& centre, double radius) const;

    /// Files every point anew under cells of another size (for a search radius that changed a
    /// lot); the points and their ids stay.
    void Rebuild(double cellSize);

  private:
    struct Entry {
        std::uint64_t id;
        double x, y;
    };

    GridIndex m_grid; // slots of m_points
    std::vector<Entry> m_points;
};

} // namespace platform::geometry
