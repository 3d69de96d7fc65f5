#include "platform/analysis/FlowPath.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/raster/RasterDataset.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace platform::analysis
{
namespace
{

// Calls visit(row, col) for every cell of the path from start over the lattice g, code(row, col)
// giving the code of a cell of it; false when the start is not on a data cell.
template <class Code, class Visit>
bool WalkCodes(const raster::GridGeometry& g, Code&& code, const Vertex& start, Visit&& visit)
{
    const double fc = g.ColumnAt(start.x);
    const double fr = g.RowAt(start.y);
    if (!(fc >= 0 && fr >= 0 && fc < double(g.cols) && fr < double(g.rows)))
        return false;
    std::int64_t r = std::int64_t(fr), c = std::int64_t(fc);
    if (code(r, c) == d8::kNoData)
        return false;
    std::unordered_set<std::int64_t> seen;
    for (;;) {
        visit(r, c);
        seen.insert(r * g.cols + c);
        const int k = d8::kIndexOfByte[code(r, c)];
        if (k < 0)
            break;
        const std::int64_t nr = r + d8::kRow[std::size_t(k)], nc = c + d8::kCol[std::size_t(k)];
        if (nr < 0 || nc < 0 || nr >= g.rows || nc >= g.cols)
            break;
        r = nr;
        c = nc;
        if (code(r, c) == d8::kNoData || seen.count(r * g.cols + c))
            break;
    }
    return true;
}

template <class Visit>
bool WalkPath(const raster::Grid<std::uint8_t>& dir, const Vertex& start, Visit&& visit)
{
    return WalkCodes(
        dir.Geometry(), [&](std::int64_t r, std::int64_t c) { return dir(r, c); }, start, visit);
}

Polyline PathLine(const raster::GridGeometry& g, auto&& walk)
{
    Polyline line;
    walk([&](std::int64_t r, std::int64_t c) {
        line.push_back(Vertex{g.CellCenterX(c), g.CellCenterY(r)});
    });
    if (line.size() == 1)
        line.push_back(line.front());
    return line;
}

} // namespace

std::vector<Polyline> FlowPath(const raster::Grid<std::uint8_t>& dir,
                               const std::vector<Vertex>& starts)
{
    detail::RequireCells(dir.Geometry(), "Flow path", "the flow direction raster");
    const raster::GridGeometry& g = dir.Geometry();
    std::vector<Polyline> paths;
    paths.reserve(starts.size());
    for (const Vertex& start : starts)
        paths.push_back(PathLine(g, [&](auto&& visit) { WalkPath(dir, start, visit); }));
    return paths;
}

Polyline FlowPathOfRaster(const raster::RasterDataset& directions, const Vertex& start,
                          std::int64_t tile)
{
    const raster::GridGeometry& g = directions.Geometry();
    detail::RequireCells(g, "Flow path", directions.Name());
    tile = std::max<std::int64_t>(tile, 1);
    // The blocks the path reaches, read as it reaches them.
    std::unordered_map<std::int64_t, raster::Grid<std::uint8_t>> blocks;
    const std::int64_t blockCols = (g.cols + tile - 1) / tile;
    const auto code = [&](std::int64_t r, std::int64_t c) -> std::uint8_t {
        const std::int64_t br = r / tile, bc = c / tile;
        auto found = blocks.find(br * blockCols + bc);
        if (found == blocks.end()) {
            const std::int64_t r0 = br * tile, c0 = bc * tile;
            found =
                blocks
                    .emplace(br * blockCols + bc,
                             raster::ConvertGrid<std::uint8_t>(directions.ReadWindow(
                                 r0, c0, std::min(tile, g.rows - r0), std::min(tile, g.cols - c0))))
                    .first;
        }
        const auto& block = found->second;
        const std::int64_t rr = r - br * tile, cc = c - bc * tile;
        // A block's own NoData, whatever its value, is the lattice's NoData code.
        return block.IsNoData(rr, cc) ? d8::kNoData : block(rr, cc);
    };
    return PathLine(g, [&](auto&& visit) { WalkCodes(g, code, start, visit); });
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
