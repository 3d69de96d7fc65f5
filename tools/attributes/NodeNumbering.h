#pragma once

#include "platform/geometry/Point.h"
#include "platform/geometry/PointIndex.h"

#include <cstdint>
#include <utility>

namespace tools::attributes
{

/// The node numbers of line ends, line by line. Ends that lie together within the tolerance
/// form one node; nodes are numbered from 1 in the order in which ends are first met (each
/// line's first vertex before its last). An end takes the lowest-numbered node within the
/// current tolerance (a distance equal to it counts), else it becomes a new node; a line's last
/// vertex is compared with the node its own first vertex made too, so a closed line has one
/// node. A line of length L with L / 2 below the tolerance lowers the tolerance to L / 2 for
/// itself and every later line, so that its own two ends stay apart.
///
/// Nodes are kept in a uniform-grid point index whose cells follow the tolerance, so an end is
/// compared only with the nodes near it.
class NodeNumbering
{
  public:
    /// tolerance in map units; cellHint sizes the index's cells while the tolerance is 0 (a
    /// typical line length, say).
    explicit NodeNumbering(double tolerance, double cellHint = 1.0);

    /// The from and to nodes of the next line: its first and last vertex and its length.
    std::pair<std::int32_t, std::int32_t> Number(const platform::geometry::Point& first,
                                                 const platform::geometry::Point& last,
                                                 double length);

    double Tolerance() const noexcept { return m_tolerance; }
    std::int32_t NodeCount() const noexcept { return m_nodes; }

  private:
    std::int32_t NodeOf(const platform::geometry::Point& end);

    double m_tolerance;
    std::int32_t m_nodes = 0;
    platform::geometry::PointIndex m_index;
};

} // namespace tools::attributes
