/*
 * Labels connected groups of cells without outflow by flood fill. A row-major scan gives the first
 * unnumbered cell of a group the next number, and a stack spreads that number to its neighbours
 * before the scan goes on. The output grid doubles as the record of visited cells.
 */
#include "platform/analysis/Sink.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/Cancel.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/HydrologyInput.h"

#include <vector>

namespace platform::analysis
{

raster::Grid<std::int32_t> Sink(const raster::Grid<std::uint8_t>& dir)
{
    detail::RequireCells(dir.Geometry(), "Sink", "the flow direction raster");
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    raster::Grid<std::int32_t> out(dir.Geometry(), kNoData, kNoData);
    auto isSink = [&](std::int64_t r, std::int64_t c) {
        // The bounds test must come first: the fill asks about neighbours beyond the grid's edge,
        // where dir has no cell to read.
        return dir.Contains(r, c) && dir(r, c) != d8::kNoData && d8::kIndexOfByte[dir(r, c)] < 0;
    };
    std::int32_t count = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> todo;
    detail::CancelPoints cancel("Sink");
    for (std::int64_t r0 = 0; r0 < dir.Rows(); ++r0)
        for (std::int64_t c0 = 0; c0 < dir.Cols(); ++c0) {
            if (c0 == 0)
                cancel.Check();
            if (!isSink(r0, c0) || out(r0, c0) != kNoData)
                continue;
            out(r0, c0) = ++count;
            todo.assign(1, {r0, c0});
            while (!todo.empty()) {
                const auto [r, c] = todo.back();
                todo.pop_back();
                for (int k = 0; k < 8; ++k) {
                    const std::int64_t nr = r + d8::kRow[std::size_t(k)];
                    const std::int64_t nc = c + d8::kCol[std::size_t(k)];
                    if (isSink(nr, nc) && out(nr, nc) == kNoData) {
                        // Numbered when pushed, not when popped, so that no cell enters the stack
                        // twice.
                        out(nr, nc) = count;
                        todo.push_back({nr, nc});
                    }
                }
            }
        }
    return out;
}

} // namespace platform::analysis
