#include "platform/analysis/FlowPath.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"
#include "platform/raster/RasterDataset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

namespace platform::analysis
{
namespace
{

// Calls visit(row, col) for every cell of the path from start over the lattice g, code(row, col)
// giving the code of a cell of it; false when the start is not on a data cell. A path that comes
// back to a cell ends before it: the cycle is found by Brent's method (Brent 1980, "An improved
// Monte Carlo factorization algorithm", BIT 20, 176-184), which needs no set of the cells passed,
// and the path is cut where it first came back.
template <class Code, class Visit>
bool WalkCodes(const raster::GridGeometry& g, Code&& code, const Vertex& start, Visit&& visit)
{
    const auto first = g.CellAt(start.x, start.y);
    if (!first)
        return false;
    std::int64_t r = first->row, c = first->col;
    if (code(r, c) == d8::kNoData)
        return false;
    std::vector<std::int64_t> cells{r * g.cols + c};
    // The tortoise waits at a cell of the path and moves on to the hare after each power of two
    // of steps; the hare meets it again only inside a cycle, after exactly the cycle's length.
    std::int64_t tortoise = cells.front();
    std::size_t power = 1, steps = 0;
    bool cycle = false;
    for (;;) {
        const int k = d8::kIndexOfByte[code(r, c)];
        if (k < 0)
            break;
        const std::int64_t nr = r + d8::kRow[std::size_t(k)], nc = c + d8::kCol[std::size_t(k)];
        if (nr < 0 || nc < 0 || nr >= g.rows || nc >= g.cols)
            break;
        r = nr;
        c = nc;
        if (code(r, c) == d8::kNoData)
            break;
        const std::int64_t cell = r * g.cols + c;
        ++steps;
        if (cell == tortoise) {
            cycle = true;
            break;
        }
        cells.push_back(cell);
        if (steps == power) {
            tortoise = cell;
            power *= 2;
            steps = 0;
        }
    }
    if (cycle) {
        // The first cell of the cycle is the first that the cycle's length later repeats; the
        // path ends before that repeat (the cell just met stands at the end of the cells).
        const std::size_t length = steps;
        cells.push_back(tortoise);
        std::size_t first = 0;
        while (cells[first] != cells[first + length])
            ++first;
        cells.resize(first + length);
    }
    for (const std::int64_t cell : cells)
        visit(cell / g.cols, cell % g.cols);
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
    const WorkThreadsScope workThreads(dir.CellCount());
    // The paths side by side on the grid's threads: each reads the grid only.
    std::vector<Polyline> paths(starts.size());
    std::atomic<bool> outOfMemory = false;
#pragma omp parallel for schedule(dynamic, 1) if (starts.size() > 1)
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // An exception must not leave the parallel region.
        try {
            paths[k] = PathLine(g, [&](auto&& visit) { WalkPath(dir, starts[k], visit); });
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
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
