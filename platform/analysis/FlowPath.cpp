#include "platform/analysis/FlowPath.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"

#include <cmath>
#include <unordered_set>

namespace platform::analysis
{
namespace
{

// Calls visit(row, col) for every cell of the path from start; false when the start is not on a
// data cell.
template <class Visit>
bool WalkPath(const raster::Grid<std::uint8_t>& dir, const Vertex& start, Visit&& visit)
{
    const raster::GridGeometry& g = dir.Geometry();
    const double fc = g.ColumnAt(start.x);
    const double fr = g.RowAt(start.y);
    if (!(fc >= 0 && fr >= 0 && fc < double(g.cols) && fr < double(g.rows)))
        return false;
    std::int64_t r = std::int64_t(fr), c = std::int64_t(fc);
    if (dir(r, c) == d8::kNoData)
        return false;
    std::unordered_set<std::int64_t> seen;
    for (;;) {
        visit(r, c);
        seen.insert(r * g.cols + c);
        if (!detail::Downstream(dir, r, c) || dir(r, c) == d8::kNoData ||
            seen.count(r * g.cols + c))
            break;
    }
    return true;
}

} // namespace

std::vector<Polyline> FlowPath(const raster::Grid<std::uint8_t>& dir,
                               const std::vector<Vertex>& starts)
{
    detail::RequireCells(dir.Geometry(), "Flow path", "the flow direction raster");
    const raster::GridGeometry& g = dir.Geometry();
    std::vector<Polyline> paths;
    paths.reserve(starts.size());
    for (const Vertex& start : starts) {
        Polyline line;
        WalkPath(dir, start, [&](std::int64_t r, std::int64_t c) {
            line.push_back(Vertex{g.CellCenterX(c), g.CellCenterY(r)});
        });
        if (line.size() == 1)
            line.push_back(line.front());
        paths.push_back(std::move(line));
    }
    return paths;
}

raster::Grid<std::int32_t> FlowPathCells(const raster::Grid<std::uint8_t>& dir,
                                         const std::vector<Vertex>& starts)
{
    detail::RequireCells(dir.Geometry(), "Flow path", "the flow direction raster");
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    raster::Grid<std::int32_t> out(dir.Geometry(), kNoData, kNoData);
    for (std::size_t s = 0; s < starts.size(); ++s)
        WalkPath(dir, starts[s], [&](std::int64_t r, std::int64_t c) {
            if (out(r, c) == kNoData)
                out(r, c) = std::int32_t(s + 1);
        });
    return out;
}

} // namespace platform::analysis
