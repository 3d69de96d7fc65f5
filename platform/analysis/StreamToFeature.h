#pragma once

#include "platform/analysis/FlowLine.h"
#include "platform/analysis/GridRef.h"
#include "platform/raster/Grid.h"

#include <cstdint>
#include <vector>

namespace platform::analysis
{

/// One line of a stream network, running downstream, with the attributes a line feature class
/// of it carries.
struct StreamLine {
    Polyline vertices;
    std::int32_t gridCode = 0; ///< GRID_CODE: the stream raster's value on the line
    std::int32_t fromNode = 0; ///< FROM_NODE: node id of the first vertex
    std::int32_t toNode = 0;   ///< TO_NODE: node id of the last vertex
};

/// The stream network of streams (data cells other than 0) as lines, one per link (links as in
/// StreamLink, also split where the stream value changes), in row-major order of the links'
/// first cells. A line's vertices are its cells' centres in flow order, plus the centre of the
/// next cell downstream when that is a stream cell, so lines meet at junctions. A one-cell line
/// with nothing below gets a second vertex half a cell along its flow direction (on itself when
/// it has none). Nodes are the distinct end points, numbered 1, 2, ... in order of first use;
/// lines that meet share a node. Nothing is simplified.
///
/// Throws platform::Error naming the raster when a raster has no cells, the two lie on
/// different lattices, or the directions contain a cycle.
std::vector<StreamLine> StreamToFeature(const GridRef& streams,
                                        const raster::Grid<std::uint8_t>& directions);

} // namespace platform::analysis
