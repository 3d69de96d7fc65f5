/*
 * Turns line ends into node numbers, one line at a time, so the result depends on the order of the
 * calls. Number may first lower the shared tolerance, then passes both ends to NodeOf, which finds
 * a near node in the index or adds one.
 */
#include "tools/attributes/NodeNumbering.h"

#include <limits>

namespace tools::attributes
{

namespace
{

double CellSizeFor(double tolerance, double cellHint)
{
    if (tolerance > 0.0)
        return tolerance;
    return cellHint > 0.0 ? cellHint : 1.0;
}

} // namespace

// m_index is sized from m_tolerance, so that member must stay declared before it.
NodeNumbering::NodeNumbering(double tolerance, double cellHint)
    : m_tolerance(tolerance > 0.0 ? tolerance : 0.0), m_index(CellSizeFor(m_tolerance, cellHint))
{
}

std::pair<std::int32_t, std::int32_t> NodeNumbering::Number(const platform::geometry::Point& first,
                                                            const platform::geometry::Point& last,
                                                            double length)
{
    // With tolerance and cells of 1, a length of 1 gives 0.5 and keeps the cells, while 0.4 gives
    // 0.2 and rebuilds them. Length 0 changes nothing.
    if (length > 0.0 && length / 2 < m_tolerance) {
        m_tolerance = length / 2;
        // Nodes lie more than the tolerance apart, so cells a few times the tolerance hold a
        // few nodes each; far wider cells would hold many.
        if (m_tolerance < m_index.CellSize() / 4)
            m_index.Rebuild(m_tolerance);
    }
    const std::int32_t from = NodeOf(first);
    const std::int32_t to = NodeOf(last);
    return {from, to};
}

std::int32_t NodeNumbering::NodeOf(const platform::geometry::Point& end)
{
    // The maximum marks "none found"; taking the minimum makes the visiting order irrelevant.
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
    m_index.ForEachWithin(end, m_tolerance,
                          [&](std::uint64_t node, const platform::geometry::Point&) {
                              if (node < lowest)
                                  lowest = node;
                          });
    if (lowest != std::numeric_limits<std::uint64_t>::max())
        return static_cast<std::int32_t>(lowest);
    m_index.Insert(static_cast<std::uint64_t>(++m_nodes), end);
    return m_nodes;
}

} // namespace tools::attributes
