#include "platform/analysis/StreamLink.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/StreamNetwork.h"

#include <atomic>

namespace platform::analysis
{
namespace detail
{

StreamCells FindStreamCells(const GridRef& streams, const raster::Grid<std::uint8_t>& dir,
                            const std::string& op)
{
    const std::string name = streams.Name("the stream raster");
    RequireCells(dir.Geometry(), op, "the flow direction raster");
    RequireCells(streams.Geometry(), op, name);
    RequireSameLattice(dir.Geometry(), "the flow direction raster", streams.Geometry(), name, op);
    StreamCells cells;
    const std::int64_t n = dir.CellCount();
    cells.isStream.assign(std::size_t(n), 0);
    cells.values.assign(std::size_t(n), 0);
    std::visit(
        [&](auto g) {
#pragma omp parallel for schedule(static) if (n >= detail::kParallelCells)
            for (std::int64_t i = 0; i < n; ++i) {
                if (g->IsNoData(i) || (*g)[i] == 0 || dir[i] == d8::kNoData)
                    continue;
                cells.isStream[std::size_t(i)] = 1;
                cells.values[std::size_t(i)] = std::int32_t((*g)[i]);
            }
        },
        streams.Get());
    return cells;
}

Links LabelLinks(const raster::Grid<std::uint8_t>& dir, const StreamCells& streams,
                 bool splitOnValue, const std::string& op)
{
    const std::int64_t rows = dir.Rows(), cols = dir.Cols(), n = dir.CellCount();
    const auto& isStream = streams.isStream;
    std::vector<std::uint8_t> start(std::size_t(n), 0);
    std::vector<std::int64_t> rowStarts(std::size_t(rows) + 1, 0);
#pragma omp parallel for schedule(static) if (n >= detail::kParallelCells)
    for (std::int64_t r = 0; r < rows; ++r) {
        std::int64_t count = 0;
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            if (!isStream[std::size_t(i)])
                continue;
            int inflow = 0;
            std::int64_t from = -1;
            ForEachUpstream(dir, r, c, [&](std::int64_t j, int) {
                if (isStream[std::size_t(j)]) {
                    ++inflow;
                    from = j;
                }
            });
            const bool starts = inflow != 1 || (splitOnValue && streams.values[std::size_t(from)] !=
                                                                    streams.values[std::size_t(i)]);
            start[std::size_t(i)] = starts ? 1 : 0;
            count += starts ? 1 : 0;
        }
        rowStarts[std::size_t(r) + 1] = count;
    }
    for (std::int64_t r = 0; r < rows; ++r)
        rowStarts[std::size_t(r) + 1] += rowStarts[std::size_t(r)];
    Links links;
    links.ids.assign(std::size_t(n), 0);
    links.starts.assign(std::size_t(rowStarts[std::size_t(rows)]), 0);
    std::int64_t labelled = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : labelled) if (n >= detail::kParallelCells)
    for (std::int64_t r0 = 0; r0 < rows; ++r0) {
        std::int64_t next = rowStarts[std::size_t(r0)];
        for (std::int64_t c0 = 0; c0 < cols; ++c0) {
            const std::int64_t i0 = r0 * cols + c0;
            if (!start[std::size_t(i0)])
                continue;
            links.starts[std::size_t(next)] = i0;
            const auto id = std::int32_t(++next);
            std::int64_t r = r0, c = c0, i = i0;
            // Each cell below a start belongs to exactly one chain, so walks never meet.
            for (;;) {
                links.ids[std::size_t(i)] = id;
                ++labelled;
                if (!Downstream(dir, r, c))
                    break;
                i = r * cols + c;
                if (!isStream[std::size_t(i)] || start[std::size_t(i)])
                    break;
            }
        }
    }
    std::int64_t streamCount = 0;
#pragma omp parallel for reduction(+ : streamCount) if (n >= detail::kParallelCells)
    for (std::int64_t i = 0; i < n; ++i)
        streamCount += isStream[std::size_t(i)];
    if (labelled != streamCount)
        HydrologyError(errors::kInvalidArgument, op, "the flow direction raster contains a cycle.");
    return links;
}

} // namespace detail

raster::Grid<std::int32_t> StreamLink(const GridRef& streams, const raster::Grid<std::uint8_t>& dir)
{
    const auto cells = detail::FindStreamCells(streams, dir, "Stream link");
    const auto links = detail::LabelLinks(dir, cells, false, "Stream link");
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    raster::Grid<std::int32_t> out(dir.Geometry(), kNoData, kNoData);
#pragma omp parallel for schedule(static) if (out.CellCount() >= detail::kParallelCells)
    for (std::int64_t i = 0; i < out.CellCount(); ++i)
        if (links.ids[std::size_t(i)] != 0)
            out[i] = links.ids[std::size_t(i)];
    return out;
}

} // namespace platform::analysis
