// Esc (Ctrl-C on the command line) during a raster worker's operator: the operator stops, and
// the run ends as the system's cancel, without a message.
#include "platform/analysis/FlowAccumulation.h"
#include "platform/com/Error.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainTestFixture.h"
#include "tools/terrain/modTerrain.h"

#include <gtest/gtest.h>

namespace tools::terrain
{
namespace
{

class RasterRunCancel : public testing_support::TerrainCommandTest
{
};

TEST_F(RasterRunCancel, EscStopsTheOperatorAndEndsTheRunAsACancel)
{
    const auto dir = platform::raster::Grid<std::uint8_t>(300, 300, 1, 255);
    ui().ClearRecord();
    std::int32_t status = 0;
    {
        modTerrain::RasterRun run(&app(), std::chrono::nanoseconds(0));
        app().GetCancelTracker().PressEscape();
        try {
            platform::analysis::FlowAccumulation(dir);
            ADD_FAILURE() << "the accumulation went on after Esc";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), platform::errors::kCancelled);
            status =
                modTerrain::ReportWorkerError(std::current_exception(), "Flow Accumulation", 0);
        }
    }
    EXPECT_EQ(status, 20000);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(shell::Quellith9Context::Instance().lastFrameworkError);
    // Outside a run the operators hear nothing of Esc.
    EXPECT_NO_THROW(platform::analysis::FlowAccumulation(dir));
}

} // namespace
} // namespace tools::terrain
