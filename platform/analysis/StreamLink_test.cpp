/*
 * Checks link numbering, stream orders and stream lines in three ways: against small grids worked
 * out by hand, against the reference functions on generated surfaces, and against the same call
 * made on one thread. The generated cases share a pipeline: a surface is filled, flow directions
 * are taken from it, and StreamsOf turns the directions into a stream mask. The link grid of
 * StreamLink or of its reference then serves as the input of StreamToFeature, so a fault in
 * numbering can also show up in the line tests.
 */
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/HydrologyReference_test.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/StreamOrder.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace
{

using platform::Error;
using platform::analysis::StreamLine;
using platform::analysis::StreamLink;
using platform::analysis::StreamOrder;
using platform::analysis::StreamOrderMethod;
using platform::analysis::StreamToFeature;
using platform::analysis::Vertex;
using platform::raster::Grid;
namespace reference = platform::analysis::reference;
using Codes = Grid<std::uint8_t>;
// The int32 NoData value, -2147483648. The expected grids use it both for their off-network cells
// and as their declared NoData, so that they compare equal to the results.
constexpr std::int32_t N = std::numeric_limits<std::int32_t>::lowest();

// Streams where at least `threshold` cells flow in: the usual stream definition.
Codes StreamsOf(const Codes& dir, std::int32_t threshold)
{
    // std::get by type makes the helper depend on int32 accumulation; another cell type would end
    // the test with an exception instead of being converted.
    const auto acc =
        std::get<Grid<std::int32_t>>(platform::analysis::FlowAccumulation(dir).Cells());
    // The grid starts at 0 with 255 as NoData, which cannot clash with the mask values 0 and 1.
    Codes streams(dir.Geometry(), 0, 255);
    // NoData is tested first, so the accumulation's own marker never reaches the threshold
    // comparison. With threshold 3, accumulations 2, 3 and NoData give 0, 1 and 255.
    for (std::int64_t i = 0; i < acc.CellCount(); ++i)
        streams[i] = acc.IsNoData(i) ? 255 : (acc[i] >= threshold ? 1 : 0);
    return streams;
}

// A Y: two heads meet at a junction that flows south off the grid.
const Codes kStreams = Codes::FromRows({{1, 0, 1}, {0, 1, 0}, {0, 1, 0}});
// Direction bytes: 1 is east, 2 south-east, 4 south, 8 south-west, 16 west and 64 north. The 2 and
// the 8 in the top corners therefore both lead to the centre cell. Its neighbours to the north,
// west and east also flow into it, but their stream value is 0, so they must not count as
// tributaries.
const Codes kDirections = Codes::FromRows({{2, 4, 8}, {1, 4, 16}, {0, 4, 0}});

TEST(StreamLink, RejectsMismatchedRastersAndCycles)
{
    // One row of two columns; the message gives columns before rows, hence "2 x 1". The name
    // passed with the grid, "str", must appear in it too.
    const Codes small = Codes::FromRows({{1, 1}});
    try {
        StreamLink({small, "str"}, kDirections);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "Stream link: str has 2 x 1 cells but the flow direction raster has 3 x 3.");
    }
    // Four stream cells in a ring.
    EXPECT_THROW(StreamLink(Codes::FromRows({{1, 1}, {1, 1}}), Codes::FromRows({{1, 4}, {64, 16}})),
                 Error);
    // The ring runs east, south, west and north back to its first cell. Each cell waits for the
    // one above it, so no order can be settled; StreamOrder detects this by its own count,
    // separately from the link labelling.
    EXPECT_THROW(
        StreamOrder(Codes::FromRows({{1, 1}, {1, 1}}), Codes::FromRows({{1, 4}, {64, 16}})), Error);
}

TEST(StreamLink, NumbersLinksBetweenJunctionsAndOrdersThem)
{
    // The top corners are heads and take 1 and 2 in row-major order. The centre receives both, so
    // it opens link 3, which continues into the cell below because that one has a single stream
    // cell upstream.
    const auto links = Grid<std::int32_t>::FromRows({{1, N, 2}, {N, 3, N}, {N, 3, N}}, N);
    EXPECT_EQ(StreamLink(kStreams, kDirections), links);
    // The reference is held to the same hand-made grid, since the random tests below rely on it as
    // their oracle.
    EXPECT_EQ(reference::StreamLink(kStreams, kDirections), links);
    // Two streams of order 1 meet in the centre, which raises the order to 2.
    EXPECT_EQ(StreamOrder(kStreams, kDirections, StreamOrderMethod::Strahler),
              Grid<std::int32_t>::FromRows({{1, N, 1}, {N, 2, N}, {N, 2, N}}, N));
    // A third stream joins the order-2 link below the junction: Strahler stays 2, Shreve adds.
    const Codes streams = Codes::FromRows({{1, 0, 1, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 0}});
    // The added stream starts in row 1, column 3, goes south-west and then west, and enters column
    // 1 in row 2.
    const Codes dir = Codes::FromRows({{2, 4, 8, 4}, {1, 4, 16, 8}, {0, 4, 16, 0}, {0, 4, 0, 0}});
    // At row 2, column 1 the upstream orders are 2 and 1. The highest occurs once, so the order
    // does not grow.
    EXPECT_EQ(
        StreamOrder(streams, dir, StreamOrderMethod::Strahler),
        Grid<std::int32_t>::FromRows({{1, N, 1, N}, {N, 2, N, 1}, {N, 2, 1, N}, {N, 2, N, N}}, N));
    // The same cell sums its upstream magnitudes, 2 + 1 = 3, and passes 3 on to the cell below.
    EXPECT_EQ(
        StreamOrder(streams, dir, StreamOrderMethod::Shreve),
        Grid<std::int32_t>::FromRows({{1, N, 1, N}, {N, 2, N, 1}, {N, 3, 1, N}, {N, 3, N, N}}, N));
    // That cell is now a junction and ends link 3 after a single cell. First cells in row-major
    // order are (0,0), (0,2), (1,1), (1,3) and (2,1), which gives the ids 1 to 5.
    EXPECT_EQ(
        StreamLink(streams, dir),
        Grid<std::int32_t>::FromRows({{1, N, 2, N}, {N, 3, N, 4}, {N, 5, 4, N}, {N, 5, N, N}}, N));
}

TEST(StreamLink, EqualsReferenceOnRandomSurfaces)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = platform::testkit::RandomDem(seed, 30, 8, 0.05);
        platform::analysis::Fill(dem);
        const Codes dir = platform::analysis::FlowDirection(dem);
        // The threshold cycles through 1 to 4 with the seed, so both dense and sparse networks are
        // compared.
        const Codes streams = StreamsOf(dir, 1 + std::int32_t(seed % 4));
        // ASSERT leaves the test at the first seed that differs, and the trace above names that
        // seed.
        ASSERT_EQ(StreamLink(streams, dir), reference::StreamLink(streams, dir));
    }
}

TEST(StreamLink, ReadsStreamCellsOfEveryCellType)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid<float> dem = platform::testkit::RandomDem(seed, 30, 8, 0.1);
        platform::analysis::Fill(dem);
        const Codes dir = platform::analysis::FlowDirection(dem);
        // Every cell a stream cell but where the directions or the streams are NoData.
        const Codes streams = StreamsOf(dir, 1);
        // The same stream cells with other values, NoData as a value and (float) as NaN.
        Grid<float> asFloat(dir.Geometry(), 0.0f, -1.0f);
        // NoData is -7 here while stream cells get -3: a negative value is still a stream cell
        // unless it is the NoData value itself.
        Grid<std::int16_t> asShort(dir.Geometry(), 0, std::int16_t(-7));
        for (std::int64_t i = 0; i < dir.CellCount(); ++i) {
            const bool noData = streams.IsNoData(i) || i % 5 == 0;
            // Every fifth cell is forced to NoData, written as -1 at odd indices and as NaN at
            // even ones. Stream cells hold 0.5, which would become 0 and drop out if it were cast
            // to an integer before the test against 0.
            asFloat[i] = noData ? (i % 2 ? -1.0f : std::numeric_limits<float>::quiet_NaN())
                                : (streams[i] ? 0.5f : 0.0f);
            asShort[i] = noData ? std::int16_t(-7) : std::int16_t(streams[i] ? -3 : 0);
        }
        // The byte mask gets the same holes at every fifth cell, so the reference sees the same
        // network as the float and short grids.
        Codes asBytes = streams;
        for (std::int64_t i = 0; i < dir.CellCount(); i += 5)
            asBytes[i] = 255;
        ASSERT_EQ(StreamLink(asFloat, dir), reference::StreamLink(asBytes, dir));
        ASSERT_EQ(StreamLink(asShort, dir), reference::StreamLink(asBytes, dir));
    }
}

TEST(StreamLink, SameResultOnOneThreadAndMany)
{
    // Large enough that the rows are shared among several threads.
    Grid<float> dem = platform::testkit::FractalDem(1300, 1100, 5);
    platform::analysis::Fill(dem);
    const Codes dir = platform::analysis::FlowDirection(dem);
    const Codes streams = StreamsOf(dir, 20);
    Grid<std::int32_t> one;
    std::vector<StreamLine> oneLines;
    {
        // Limits the calls in this block to one thread. The results are declared outside the block
        // so that they outlive the scope and can be compared with the later runs.
        platform::analysis::ThreadCountScope single(1);
        one = StreamLink(streams, dir);
        oneLines = StreamToFeature(one, dir);
    }
    EXPECT_EQ(one, StreamLink(streams, dir));
    // Starts from the same link grid as the single-thread call, so a difference between the lines
    // comes from StreamToFeature and not from its input.
    const std::vector<StreamLine> lines = StreamToFeature(one, dir);
    // The sizes must match before the loop indexes both vectors.
    ASSERT_EQ(lines.size(), oneLines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].vertices, oneLines[i].vertices);
        EXPECT_EQ(lines[i].gridCode, oneLines[i].gridCode);
        EXPECT_EQ(lines[i].fromNode, oneLines[i].fromNode);
        EXPECT_EQ(lines[i].toNode, oneLines[i].toNode);
    }
}

TEST(StreamToFeature, LinesRunDownstreamAndMeetAtJunctions)
{
    const auto links = StreamLink(kStreams, kDirections);
    const std::vector<StreamLine> lines = StreamToFeature(links, kDirections);
    ASSERT_EQ(lines.size(), 3u);
    // Cell centres of a 3 x 3 grid with unit cells and its north edge at y = 3.
    const Vertex head1{0.5, 2.5}, head2{2.5, 2.5}, junction{1.5, 1.5}, outlet{1.5, 0.5};
    // A tributary ends on the centre of the junction cell, although that cell belongs to the link
    // below, so the lines touch.
    EXPECT_EQ(lines[0].vertices, (std::vector<Vertex>{head1, junction}));
    EXPECT_EQ(lines[1].vertices, (std::vector<Vertex>{head2, junction}));
    EXPECT_EQ(lines[2].vertices, (std::vector<Vertex>{junction, outlet}));
    struct Expected {
        std::int32_t gridCode, from, to;
    };
    const Expected expected[] = {{1, 1, 2}, {2, 3, 2}, {3, 2, 4}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].gridCode, expected[i].gridCode);
        EXPECT_EQ(lines[i].fromNode, expected[i].from);
        EXPECT_EQ(lines[i].toNode, expected[i].to);
    }
    // A change of value starts a line of its own.
    const auto split = StreamToFeature(Codes::FromRows({{5, 5, 9}}), Codes::FromRows({{1, 1, 1}}));
    // Cells flow east with values 5, 5, 9. The first line runs through both 5s and on to the
    // centre of the 9; the second has that one cell and is extended by half a cell to x = 3.0.
    // They share the node at (2.5, 0.5).
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].vertices, (std::vector<Vertex>{{0.5, 0.5}, {1.5, 0.5}, {2.5, 0.5}}));
    EXPECT_EQ(split[1].vertices, (std::vector<Vertex>{{2.5, 0.5}, {3.0, 0.5}}));
    EXPECT_EQ(split[0].gridCode, 5);
    EXPECT_EQ(split[1].gridCode, 9);
    EXPECT_EQ(split[0].toNode, split[1].fromNode);
    // A lone outlet cell gets a second vertex half a cell along its flow.
    const auto lone = StreamToFeature(Codes::FromRows({{7}}), Codes::FromRows({{1}}));
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].vertices, (std::vector<Vertex>{{0.5, 0.5}, {1.0, 0.5}}));
    EXPECT_EQ(lone[0].gridCode, 7);
}

TEST(StreamToFeature, LinesFollowEachLinkOfAReferenceLinkGrid)
{
    Grid<float> dem = platform::testkit::FractalDem(700, 600, 11);
    platform::analysis::Fill(dem);
    const Codes dir = platform::analysis::FlowDirection(dem);
    const Grid<std::int32_t> links = reference::StreamLink(StreamsOf(dir, 15), dir);
    const std::int64_t cols = dir.Cols();
    // The oracle: each link from its head (the cell of the link no cell of the link flows into)
    // down its own cells, plus the cell it meets below when that is a stream cell.
    std::map<std::int32_t, std::int64_t> heads;
    for (std::int64_t i = 0; i < links.CellCount(); ++i) {
        if (links.IsNoData(i) || links[i] == 0)
            continue;
        // try_emplace keeps the first cell met in row-major order. That may lie anywhere along the
        // link, so it is only a starting point for the climb below.
        heads.try_emplace(links[i], i);
    }
    for (auto& [id, head] : heads)
        for (bool moved = true; moved;) {
            moved = false;
            // Both loops stop once head has moved, because r and c are computed from head and the
            // neighbours must be searched afresh around the new cell.
            for (int dr = -1; dr <= 1 && !moved; ++dr)
                for (int dc = -1; dc <= 1 && !moved; ++dc) {
                    const std::int64_t r = head / cols + dr, c = head % cols + dc;
                    // Contains comes before the read of links, so neighbours beyond the edge are
                    // not looked up. Tributaries of a junction carry other ids, so the climb stops
                    // at the link's first cell.
                    if ((dr || dc) && dir.Contains(r, c) && links(r, c) == id &&
                        reference::Next(dir, r, c) == std::pair{head / cols, head % cols}) {
                        head = r * cols + c;
                        moved = true;
                    }
                }
        }
    const std::vector<StreamLine> lines = StreamToFeature(links, dir);
    ASSERT_EQ(lines.size(), heads.size());
    auto centre = [&](std::int64_t i) {
        return Vertex{dir.Geometry().CellCenterX(i % cols), dir.Geometry().CellCenterY(i / cols)};
    };
    for (const auto& [id, head] : heads) {
        SCOPED_TRACE(id);
        // Ids count from 1 and the vector from 0. Both follow the row-major order of first cells,
        // so link 1 is lines[0].
        const StreamLine& line = lines[std::size_t(id - 1)]; // in id order
        EXPECT_EQ(line.gridCode, id);
        std::vector<Vertex> expected;
        for (std::int64_t r = head / cols, c = head % cols;;) {
            expected.push_back(centre(r * cols + c));
            const auto next = reference::Next(dir, r, c);
            if (!next)
                break;
            // The next cell is outside this link. Its centre closes the line if it is on the
            // network; if it is NoData, the line ends at the link's last cell.
            if (links(next->first, next->second) != id) {
                if (!links.IsNoData(next->first, next->second))
                    expected.push_back(centre(next->first * cols + next->second));
                break;
            }
            std::tie(r, c) = *next;
        }
        if (expected.size() > 1) { // a lone cell's half-cell vertex is checked above
            EXPECT_EQ(line.vertices, expected);
        }
    }
    // The same values in another cell type take the path that copies them: the same lines.
    Grid<float> asFloat(dir.Geometry(), 0.0f, -1.0f);
    // A float holds whole numbers exactly up to 16,777,216, so smaller ids survive the conversion
    // and gridCode can be compared for equality.
    for (std::int64_t i = 0; i < links.CellCount(); ++i)
        asFloat[i] = links.IsNoData(i) ? -1.0f : float(links[i]);
    const std::vector<StreamLine> copied = StreamToFeature(asFloat, dir);
    ASSERT_EQ(copied.size(), lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
        EXPECT_EQ(copied[j].vertices, lines[j].vertices);
        EXPECT_EQ(copied[j].gridCode, lines[j].gridCode);
    }
    // Stream cells flowing round a ring reach no line.
    try {
        // Every cell has one upstream stream cell of equal value, so neither a head, a junction
        // nor a change of value starts a link.
        StreamToFeature(Codes::FromRows({{1, 1}, {1, 1}}), Codes::FromRows({{1, 4}, {64, 16}}));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(),
                  "Stream to feature: the flow direction raster contains a cycle.");
    }
}

} // namespace
