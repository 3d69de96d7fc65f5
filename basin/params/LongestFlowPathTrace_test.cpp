#include "basin/common/LongestFlowPathTrace.h"
#include "basin/params/FlowPathTestData.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/sys/SystemFolders.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace basin::params
{

using common::TraceGrid;
using common::TraceLongestFlowPath;
using common::TraceOutcome;
namespace
{

using namespace testing_support;

class LongestFlowPathTraceTest : public ParamsTest
{
};

// The leftovers of the inlet-point shapefiles in the temporary folder.
int InletFiles()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::sys::TempPath()))
        if (entry.path().filename().string().find("InPntTemp") != std::string::npos)
            ++count;
    return count;
}

TEST_F(LongestFlowPathTraceTest, ChannelPathRunsFromTheFarthestBoundaryCellToTheOutletEdge)
{
    ChannelSurface s(Folder());
    // A default left by an earlier watershed (its extent a corner of the grid) neither limits
    // this trace nor is lost.
    auto& context = platform::analysis::AnalysisContext::Instance();
    context.MakeDefault(platform::analysis::AnalysisEnvironment::FromGrid(
        s.lattice, s.sr->Wkt(), raster::Extent{s.x0, s.y0 - 90.0, s.x0 + 90.0, s.y0}));
    const auto trace = TraceLongestFlowPath(*s.dirDataset, s.Watershed(), nullptr);
    ASSERT_EQ(context.DefaultDepth(), 1u);
    EXPECT_EQ(context.Default().extent->xMax, s.x0 + 90.0);
    context.RestorePreviousDefault();

    ASSERT_EQ(trace.outcome, TraceOutcome::Traced) << trace.errorDescription;
    EXPECT_EQ(trace.step, 20);
    EXPECT_DOUBLE_EQ(trace.inletFlowLength, 11 * ChannelSurface::kCell);
    const geometry::Point inlet = s.At(11.5, 2.5);
    EXPECT_TRUE(trace.inlet.SameXY(inlet, 1e-6));
    ASSERT_EQ(trace.path.PartCount(), 1u);
    EXPECT_TRUE(trace.path.FirstPoint().SameXY(inlet, 1e-6));
    EXPECT_TRUE(trace.path.LastPoint().SameXY(s.At(1.9, 4.5), 1e-6));
    EXPECT_NEAR(trace.path.Length(), 11.6 * ChannelSurface::kCell, 1e-6);
    // Down two cells, then west along the channel, through every cell centre.
    const auto& vertices = trace.path.Part(0);
    ASSERT_EQ(vertices.size(), 13u);
    EXPECT_TRUE(vertices[1].SameXY(s.At(11.5, 3.5), 1e-6));
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(vertices[2 + k].SameXY(s.At(11.5 - k, 4.5), 1e-6)) << k;
    ASSERT_TRUE(trace.path.GetSpatialReference());
    EXPECT_EQ(0, InletFiles()) << "the inlet points of the call stay behind";
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

TEST_F(LongestFlowPathTraceTest, EveryValleyWatershedGetsTheLongestDownstreamTraceInsideIt)
{
    TestSurface surface(Folder(), MetricSystem());
    const auto directions = ValleyDirections(Folder(), surface);
    const auto cells = directions.ReadAs<std::uint8_t>();
    const auto watersheds = surface.Watersheds();
    // One after the other on the same grid and, for the second half, with the cells read once:
    // each watershed is traced in its own extent.
    for (int pass = 0; pass < 2; ++pass) {
        const auto anyCells = directions.Read();
        for (std::size_t i = 0; i + 1 < watersheds.size(); ++i) {
            SCOPED_TRACE("watershed " + std::to_string(i) + " pass " + std::to_string(pass));
            const auto& polygon = watersheds[i];
            const auto trace = TraceLongestFlowPath(directions, polygon, nullptr, TraceGrid::Whole,
                                                    true, pass == 1 ? &anyCells : nullptr);
            ASSERT_EQ(trace.outcome, TraceOutcome::Traced) << trace.errorDescription;
            const PlainLongest plain = PlainLongestTrace(cells, polygon);
            EXPECT_NEAR(trace.inletFlowLength, plain.length, 1e-6);
            EXPECT_TRUE(plain.inlets.count(CellOf(directions.Geometry(), trace.inlet)));
            // The path starts at the inlet, lies inside the watershed, ends on its boundary and
            // is at least as long as the trace between cell centres.
            EXPECT_TRUE(trace.path.FirstPoint().SameXY(trace.inlet, 1e-6));
            EXPECT_TRUE(polygon.Buffer(1e-3).Contains(trace.path));
            const auto end = geometry::Geometry::MakePoint(trace.path.LastPoint());
            EXPECT_LT(polygon.RingsAsPolyline().Distance(end), 1e-6);
            EXPECT_GE(trace.path.Length() + 1e-6, plain.length);
        }
    }
    EXPECT_EQ(0, InletFiles());
}

TEST_F(LongestFlowPathTraceTest, TheClippedTraceEndsAtTheLastCellInsideAndIsNotCut)
{
    ChannelSurface s(Folder());
    const auto trace =
        TraceLongestFlowPath(*s.dirDataset, s.Watershed(), nullptr, TraceGrid::Clipped, false);
    ASSERT_EQ(trace.outcome, TraceOutcome::Traced) << trace.errorDescription;
    EXPECT_TRUE(trace.path.FirstPoint().SameXY(s.At(11.5, 2.5), 1e-6));
    EXPECT_TRUE(trace.path.LastPoint().SameXY(s.At(2.5, 4.5), 1e-6));
    EXPECT_NEAR(trace.path.Length(), 11 * ChannelSurface::kCell, 1e-6);

    // On the whole grid without the cut the trace runs on beyond the watershed (to a cell
    // past its extent).
    const auto uncut =
        TraceLongestFlowPath(*s.dirDataset, s.Watershed(), nullptr, TraceGrid::Whole, false);
    ASSERT_EQ(uncut.outcome, TraceOutcome::Traced);
    EXPECT_TRUE(uncut.path.LastPoint().SameXY(s.At(0.5, 4.5), 1e-6));
}

TEST_F(LongestFlowPathTraceTest, CellsOfLessThanASquareUnitStillTellOneCellFromAWatershed)
{
    // Rounded to whole square units, a cell of a fraction of a degree (or of a metre) and any
    // watershed on it both become 0.
    struct Case {
        const char* name;
        DataSystem system;
        double cell;
        std::optional<geometry::Point> corner;
    } cases[] = {
        {"geographic",
         {"geographic", "EPSG:4326", 0.0003, 1.0, std::nullopt},
         0.0003,
         geometry::Point{-120.0, 38.0}},
        {"half-metre", MetricSystem(), 0.5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = Folder() / c.name;
        std::filesystem::create_directories(folder);
        ChannelSurface s(folder, c.system, c.cell, c.corner);
        const auto trace = TraceLongestFlowPath(*s.dirDataset, s.Watershed(), nullptr);
        ASSERT_EQ(trace.outcome, TraceOutcome::Traced) << trace.errorDescription;
        EXPECT_NEAR(trace.path.Length(), 11.6 * c.cell, 1e-9 * c.cell);
        for (const auto& small : {s.Rectangle(3, 3, 4, 4), s.Rectangle(3.1, 3.1, 3.9, 3.9)})
            EXPECT_EQ(TraceLongestFlowPath(*s.dirDataset, small, nullptr).outcome,
                      TraceOutcome::OneCell);
        // Two cells are no longer one.
        EXPECT_NE(TraceLongestFlowPath(*s.dirDataset, s.Rectangle(3, 3, 5, 4), nullptr).outcome,
                  TraceOutcome::OneCell);
    }
}

TEST_F(LongestFlowPathTraceTest, WatershedsWithoutAPathSayWhyAndAtWhichStep)
{
    ChannelSurface s(Folder());
    // Flow directions with a block of NoData under the last watershed.
    const auto holedDataset = s.HoledDirections(Folder());
    auto line = geometry::Geometry::MakePolyline({{s.At(2, 2), s.At(5, 5)}});
    // Directions that lead nowhere: every cell is a sink, so the inlet's trace has no length.
    const auto sinksDataset = s.SinkDirections(Folder());

    struct Case {
        const char* name;
        geometry::Geometry polygon;
        const raster::RasterDataset* raster;
        TraceOutcome outcome;
        std::int32_t step;
    } cases[] = {
        {"smaller than a cell", s.Rectangle(3.1, 3.1, 3.9, 3.9), &*s.dirDataset,
         TraceOutcome::OneCell, 4},
        {"exactly one cell", s.Rectangle(3, 3, 4, 4), &*s.dirDataset, TraceOutcome::OneCell, 4},
        {"no directions inside", s.Rectangle(0.2, 0.2, 3.8, 3.8), &holedDataset,
         TraceOutcome::NoInlet, 16},
        {"no way down", s.Watershed(), &sinksDataset, TraceOutcome::NoPath, 20},
        {"not a polygon", line, &*s.dirDataset, TraceOutcome::Failed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto trace = TraceLongestFlowPath(*c.raster, c.polygon, nullptr);
        EXPECT_EQ(trace.outcome, c.outcome);
        EXPECT_EQ(trace.step, c.step);
        EXPECT_TRUE(trace.path.IsEmpty());
        if (c.outcome == TraceOutcome::Failed)
            EXPECT_FALSE(trace.errorDescription.empty());
        else
            EXPECT_EQ(trace.errorNumber, 0);
    }
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

} // namespace
} // namespace basin::params
