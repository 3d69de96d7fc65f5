/*
 * Turns each link into a polyline by walking from its first cell downstream until the id changes
 * or the flow ends. Links are split where the stream value changes, so one grid code holds for a
 * whole line. Nodes are shared between lines through a map keyed by end point.
 */
#include "platform/analysis/StreamToFeature.h"

#include "platform/analysis/Cancel.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/StreamNetwork.h"

#include <map>

namespace platform::analysis
{

std::vector<StreamLine> StreamToFeature(const GridRef& streams,
                                        const raster::Grid<std::uint8_t>& dir)
{
    constexpr const char* kOp = "Stream to feature";
    const auto cells = detail::FindStreamCells(streams, dir, kOp, true);
    const auto links = detail::LabelLinks(dir, cells, true, kOp);
    const raster::GridGeometry& g = dir.Geometry();
    const std::int64_t cols = g.cols;
    auto centre = [&](std::int64_t r, std::int64_t c) {
        return Vertex{g.CellCenterX(c), g.CellCenterY(r)};
    };
    std::vector<StreamLine> lines;
    lines.reserve(links.starts.size());
    // Exact doubles work as keys because meeting lines compute the shared point from the same row
    // and column.
    std::map<std::pair<double, double>, std::int32_t> nodes;
    auto node = [&](const Vertex& v) {
        // The number is taken before insertion, so the first node is 1; a known point keeps its
        // number.
        auto [it, added] = nodes.try_emplace({v.x, v.y}, std::int32_t(nodes.size() + 1));
        return it->second;
    };
    detail::CancelPoints cancel(kOp);
    for (const std::int64_t first : links.starts) {
        cancel.Check();
        StreamLine line;
        const std::int32_t id = links.ids[first];
        line.gridCode = cells.values.data()[first];
        std::int64_t r = first / cols, c = first % cols;
        for (;;) {
            line.vertices.push_back(centre(r, c));
            // Moves r and c to the next cell, so the id test below already looks at that cell.
            if (!detail::Downstream(dir, r, c))
                break;
            const std::int64_t i = r * cols + c;
            if (links.ids[i] != id) {
                if (cells(i))
                    line.vertices.push_back(centre(r, c)); // meet the line below
                break;
            }
        }
        if (line.vertices.size() == 1) {
            const int k = d8::kIndexOfByte[dir[first]];
            Vertex v = line.vertices[0];
            if (k >= 0) {
                // Rows grow southwards but y grows northwards, hence the minus. With no direction
                // (k < 0) both vertices coincide and share a node.
                v.x += 0.5 * g.cellWidth * d8::kCol[std::size_t(k)];
                v.y -= 0.5 * g.cellHeight * d8::kRow[std::size_t(k)];
            }
            line.vertices.push_back(v);
        }
        line.fromNode = node(line.vertices.front());
        line.toNode = node(line.vertices.back());
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace platform::analysis
