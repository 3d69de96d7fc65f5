/*
 * Checks that the thread option for GeoTIFFs follows the number of cells, and that it is left out
 * once GDAL_NUM_THREADS is set, in the environment or in GDAL's configuration.
 */
#include "platform/raster/GeoTiffOptions.h"
#include "platform/raster/WorkThreads.h"
#include "platform/testkit/EnvironmentVariable.h"

#include <cpl_conv.h>
#include <cpl_multiproc.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

namespace raster = platform::raster;
using platform::testkit::EnvironmentVariable;

// Picks out the thread entries by their prefix, so that the codec options beside them do not
// matter to the checks.
std::vector<std::string> ThreadOptions(const std::vector<std::string>& options)
{
    std::vector<std::string> threads;
    for (const auto& option : options)
        if (option.rfind("NUM_THREADS=", 0) == 0)
            threads.push_back(option);
    return threads;
}

TEST(GeoTiffOptions, GdalCodesOnFewThreadsForASmallGridAndOnThoseTheUserChose)
{
    // A value inherited from the shell would leave the lists empty and fail the checks below.
    const EnvironmentVariable unset("GDAL_NUM_THREADS", nullptr);
    const int cpus = CPLGetNumCPUs();
    const auto threads = [](int n) {
        return std::vector<std::string>{"NUM_THREADS=" + std::to_string(n)};
    };
    // Opening without reading cells still names one thread, not none.
    EXPECT_EQ(raster::GeoTiffOpenOptions(0), threads(1));
    EXPECT_EQ(raster::GeoTiffOpenOptions(1'000'000),
              threads(raster::ThreadsForCells(1'000'000, cpus)));
    EXPECT_EQ(ThreadOptions(raster::GeoTiffCreationOptions(raster::CellType::Float32, 40'000)),
              threads(1));
    // 100 M cells are worth every core of any machine (381 threads' worth).
    EXPECT_EQ(ThreadOptions(raster::GeoTiffCreationOptions(raster::CellType::Int32, 100'000'000)),
              threads(cpus));
    {
        const EnvironmentVariable user("GDAL_NUM_THREADS", "2");
        EXPECT_TRUE(raster::GeoTiffOpenOptions(100'000'000).empty());
        EXPECT_TRUE(
            ThreadOptions(raster::GeoTiffCreationOptions(raster::CellType::UInt8, 100'000'000))
                .empty());
    }
    CPLSetConfigOption("GDAL_NUM_THREADS", "ALL_CPUS");
    EXPECT_TRUE(raster::GeoTiffOpenOptions(1'000).empty());
    // GDAL's configuration is shared by the whole process, so the setting would otherwise outlast
    // this test.
    CPLSetConfigOption("GDAL_NUM_THREADS", nullptr);
    EXPECT_EQ(raster::GeoTiffOpenOptions(1'000), threads(1));
}

} // namespace
