#include "platform/analysis/StreamLink.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/StreamNetwork.h"

#include <atomic>
#include <limits>

namespace platform::analysis
{
namespace detail
{

StreamCells FindStreamCells(const GridRef& streams, const raster::Grid<std::uint8_t>& dir,
                            const std::string& op, bool withValues)
{
    const std::string name = streams.Name("the stream raster");
    RequireCells(dir.Geometry(), op, "the flow direction raster");
    RequireCells(streams.Geometry(), op, name);
    RequireSameLattice(dir.Geometry(), "the flow direction raster", streams.Geometry(), name, op);
    const std::int64_t n = dir.CellCount();
    StreamCells cells{raster::detail::CellBuffer<std::uint8_t>(std::size_t(n)), {}};
    if (withValues)
        cells.values.assign(std::size_t(n), 0);
    std::uint8_t* isStream = cells.isStream.data();
    std::visit(
        [&](auto g) {
#pragma omp parallel for schedule(static) if (n >= kParallelCells)
            for (std::int64_t i = 0; i < n; ++i) {
                const bool stream = !g->IsNoData(i) && (*g)[i] != 0 && dir[i] != d8::kNoData;
                isStream[i] = stream ? 1 : 0;
                if (stream && withValues)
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
    const bool parallel = n >= kParallelCells;
    constexpr std::int32_t kNoData = std::numeric_limits<std::int32_t>::lowest();
    Links links{raster::Grid<std::int32_t>::Uninitialized(dir.Geometry(), kNoData), {}};
    std::int32_t* ids = links.ids.Data();
    raster::detail::CellBuffer<std::uint8_t> startBuffer{std::size_t(n)};
    std::uint8_t* start = startBuffer.data();
    std::vector<std::int64_t> rowStarts(std::size_t(rows) + 1, 0);
    std::int64_t streamCount = 0;
#pragma omp parallel for schedule(static) reduction(+ : streamCount) if (parallel)
    for (std::int64_t r = 0; r < rows; ++r) {
        std::int64_t count = 0;
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::int64_t i = r * cols + c;
            ids[i] = kNoData;
            start[i] = 0;
            if (!streams(i))
                continue;
            ++streamCount;
            int inflow = 0;
            std::int64_t from = -1;
            ForEachUpstream(dir, r, c, [&](std::int64_t j, int) {
                if (streams(j)) {
                    ++inflow;
                    from = j;
                }
            });
            const bool starts = inflow != 1 || (splitOnValue && streams.values[std::size_t(from)] !=
                                                                    streams.values[std::size_t(i)]);
            start[i] = starts ? 1 : 0;
            count += starts ? 1 : 0;
        }
        rowStarts[std::size_t(r) + 1] = count;
    }
    for (std::int64_t r = 0; r < rows; ++r)
        rowStarts[std::size_t(r) + 1] += rowStarts[std::size_t(r)];
    if (rowStarts[std::size_t(rows)] > std::numeric_limits<std::int32_t>::max())
        HydrologyError(errors::kNotSupported, op, "there are more links than int32 holds.");
    links.starts.assign(std::size_t(rowStarts[std::size_t(rows)]), 0);
    std::int64_t labelled = 0;
#pragma omp parallel for schedule(dynamic, 16) reduction(+ : labelled) if (parallel)
    for (std::int64_t r0 = 0; r0 < rows; ++r0) {
        std::int64_t next = rowStarts[std::size_t(r0)];
        for (std::int64_t c0 = 0; c0 < cols; ++c0) {
            const std::int64_t i0 = r0 * cols + c0;
            if (!start[i0])
                continue;
            links.starts[std::size_t(next)] = i0;
            const auto id = std::int32_t(++next);
            std::int64_t r = r0, c = c0, i = i0;
            // Each cell below a start belongs to exactly one chain, so walks never meet.
            for (;;) {
                ids[i] = id;
                ++labelled;
                if (!Downstream(dir, r, c))
                    break;
                i = r * cols + c;
                if (!streams(i) || start[i])
                    break;
            }
        }
    }
    if (labelled != streamCount)
        HydrologyError(errors::kInvalidArgument, op, "the flow direction raster contains a cycle.");
    return links;
}

} // namespace detail

raster::Grid<std::int32_t> StreamLink(const GridRef& streams, const raster::Grid<std::uint8_t>& dir)
{
    const auto cells = detail::FindStreamCells(streams, dir, "Stream link");
    return detail::LabelLinks(dir, cells, false, "Stream link").ids;
}

} // namespace platform::analysis
