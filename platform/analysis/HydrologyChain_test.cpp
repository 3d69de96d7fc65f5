#include "platform/analysis/D8.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/testkit/Dem.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace
{

using platform::Error;
using platform::raster::Grid;
using platform::raster::RasterWorkspace;
namespace analysis = platform::analysis;

// The chain as the tools run it: files in, files out, and a failing step leaves the previous
// output as it was.
TEST(HydrologyChain, RunsOnGeoTiffFilesAndKeepsOutputsOnBadInput)
{
    platform::testkit::TempFolder folder;
    const auto ws = RasterWorkspace::Create(folder.Path());
    Grid<float> dem = platform::testkit::FractalDem(120, 90, 3);
    for (std::int64_t r = 40; r < 50; ++r)
        dem(r, 60) = platform::testkit::kDemNoData; // a wall of NoData inside
    ws.Write("dem", dem);

    const analysis::AnyGrid surface = ws.OpenDataset("dem").Read();
    const analysis::AnyGrid filled = analysis::Fill(analysis::GridRef(surface, "dem"));
    const Grid<std::uint8_t> fdr = analysis::FlowDirection(analysis::GridRef(filled, "fil"));
    ws.Write("fdr", fdr);
    const auto fdrTable = ws.OpenDataset("fdr").AttributeTable();
    for (const auto& row : fdrTable) // every cell of a filled surface drains
        EXPECT_GE(analysis::d8::IndexOf(row.value), 0) << row.value;
    const analysis::AnyGrid fac = analysis::FlowAccumulation(ws.OpenDataset("fdr").Read());
    ws.Write("fac", fac);
    const auto facSet = ws.OpenDataset("fac");
    EXPECT_EQ(facSet.Type(), platform::raster::CellType::Int32);
    EXPECT_TRUE(facSet.Statistics().valid);

    const auto& counts = std::get<Grid<std::int32_t>>(fac.Cells());
    Grid<std::uint8_t> streams(fdr.Geometry(), 0, 255);
    for (std::int64_t i = 0; i < counts.CellCount(); ++i)
        streams[i] = counts.IsNoData(i) ? 255 : (counts[i] >= 50 ? 1 : 0);
    const auto links = analysis::StreamLink(streams, fdr);
    const auto catchments = analysis::Watershed(fdr, links);
    ws.Write("lnk", links);
    ws.Write("cat", catchments);
    EXPECT_EQ(ws.OpenDataset("cat").AttributeTable().size(),
              ws.OpenDataset("lnk").AttributeTable().size());

    // A cycle in the directions: the accumulation fails and "fac" stays as it was.
    auto bad = fdr;
    bad(0, 0) = analysis::d8::kEast;
    bad(0, 1) = analysis::d8::kWest;
    ws.Write("bad", bad);
    EXPECT_THROW(ws.Write("fac", analysis::FlowAccumulation(ws.OpenDataset("bad").Read())), Error);
    EXPECT_EQ(ws.OpenDataset("fac").Read(), fac.Cells());
    EXPECT_EQ(ws.RasterNames(),
              (std::vector<std::string>{"bad", "cat", "dem", "fac", "fdr", "lnk"}));
}

} // namespace
