// Private to platform/analysis: stream cells and their links, shared by stream link, stream
// order and stream to feature.
#pragma once

#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::analysis::detail
{

/// The stream cells of a stream raster: its data cells other than 0 whose direction is not
/// NoData (isStream 1 or 0). With withValues, values holds each stream cell's value as int32
/// (for GRID_CODE; 0 off the streams); otherwise it is empty.
struct StreamCells {
    raster::detail::CellBuffer<std::uint8_t> isStream;
    raster::detail::CellBuffer<std::int32_t> values;
    bool operator()(std::int64_t i) const { return isStream.data()[i] != 0; }
};
StreamCells FindStreamCells(const GridRef& streams, const raster::Grid<std::uint8_t>& dir,
                            const std::string& op, bool withValues = false);

/// Links of the stream network: a link starts at a stream cell that does not receive exactly
/// one stream cell (a head or a junction) or, with splitOnValue, whose one upstream stream cell
/// has another value; it runs downstream until the next cell is not a stream cell, starts a link
/// or does not exist. Ids are 1..count in row-major order of the links' first cells; ids is
/// NoData (-2147483648) off the network. starts lists the first cells in id order. Throws on a
/// cycle.
struct Links {
    raster::Grid<std::int32_t> ids;
    std::vector<std::int64_t> starts;
};
Links LabelLinks(const raster::Grid<std::uint8_t>& dir, const StreamCells& streams,
                 bool splitOnValue, const std::string& op);

} // namespace platform::analysis::detail
