/*
 * Runs the raster operators under a CancelScope and checks both outcomes: a refusal ends the
 * operator with its own named error, and consent leaves the results untouched. Chain prepares the
 * inputs once per test, each from the one before. An interval of 0 makes the operators ask at each
 * look from the calling thread, which makes the number of questions predictable.
 */
#include "platform/analysis/Cancel.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/FlowLength.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Surface.h"
#include "platform/analysis/Watershed.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Error.h"
#include "platform/testkit/Dem.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{

namespace pa = platform::analysis;
using platform::raster::Grid;

// A surface of a million cells and what the chain makes of it, for the operators to stop in.
struct Chain {
    Grid<float> dem = platform::testkit::FractalDem(1000, 1000, 3);
    Grid<std::uint8_t> dir;
    Grid<std::int32_t> streams, links;
    Chain()
    {
        // Fill changes dem in place and has to come first, because the directions are taken from
        // the filled surface, and accumulation, streams and links all rest on those directions.
        pa::Fill(dem);
        dir = pa::FlowDirection(dem);
        // Without a weight grid the accumulation is held as int32; std::get would throw for
        // another cell type.
        const auto acc = std::get<Grid<std::int32_t>>(pa::FlowAccumulation(dir).Cells());
        streams = Grid<std::int32_t>(dir.Geometry(), 0, -1);
        // Cells with an accumulation of 500 or more become streams, the rest -1, the grid's NoData
        // value.
        for (std::int64_t i = 0; i < acc.CellCount(); ++i)
            streams[i] = acc[i] >= 500 ? 1 : -1;
        links = pa::StreamLink(pa::GridRef(streams), dir);
    }
};

// Every operator asks, in its long loops, whether to go on, on the thread that called it; when
// told to stop it throws the cancel error with its name, and asks no more.
TEST(CancelScope, EveryOperatorStopsWhenToldAndSaysSo)
{
    const Chain chain;
    struct Case {
        const char* op;
        std::function<void()> run;
    };
    // The op text has to match the name in the error exactly. The Fill cases build a new surface
    // for each run, since Fill works in place and a cancelled one leaves its grid partly done; the
    // other cases only read the shared chain.
    const Case cases[] = {
        {"Fill",
         [&] {
             Grid<float> dem = platform::testkit::FractalDem(1000, 1000, 3);
             pa::Fill(dem);
         }},
        {"Fill",
         [&] {
             Grid<float> dem = platform::testkit::FractalDem(1000, 1000, 3);
             pa::Fill(dem, 5.0);
         }},
        {"Flow direction", [&] { pa::FlowDirection(chain.dem); }},
        {"Flow accumulation", [&] { pa::FlowAccumulation(chain.dir); }},
        {"Flow accumulation", [&] { pa::FlowAccumulation(chain.dir, pa::GridRef(chain.dem)); }},
        {"Flow length", [&] { pa::FlowLength(chain.dir, pa::FlowLengthDirection::Upstream); }},
        {"Stream link", [&] { pa::StreamLink(pa::GridRef(chain.streams), chain.dir); }},
        {"Watershed", [&] { pa::Watershed(chain.dir, pa::GridRef(chain.links)); }},
        {"Raster to polygon", [&] { pa::RasterToPolygon(pa::GridRef(chain.links)); }},
        {"Map algebra", [&] { pa::Plus(chain.dem, 1.0); }},
        {"Zonal statistics",
         [&] { pa::ZonalStatistics(chain.links, chain.dem, pa::ZonalStatistic::Maximum); }},
        {"Zonal statistics", [&] { pa::ZonalMaximumCells(chain.links, chain.dem); }},
        {"Map algebra", [&] { pa::AtLeast(chain.dem, 100.0, 1); }},
        {"Data range", [&] { pa::DataRange(chain.dem); }},
        {"Surface", [&] { pa::Slope(chain.dem); }},
    };
    const auto caller = std::this_thread::get_id();
    // The second number is the question that gets the refusal. With {1, 2} the first answer is 1 <
    // 2, go on, and the second 2 < 2, stop; with {15, 1} the first question already stops the
    // operator.
    for (const Case& c : cases)
        // On one thread the loops go on asking; on many, the stop reaches the other threads.
        for (const auto& [threads, answers] : {std::pair{1, 2}, {15, 1}}) {
            SCOPED_TRACE(testing::Message() << c.op << " on " << threads << " threads");
            pa::ThreadCountScope team(threads);
            // Plain variables are enough here because the callback is expected on the calling
            // thread only, which elsewhere verifies. They are declared before the scope that
            // refers to them, so they outlive it.
            int asked = 0;
            bool elsewhere = false;
            pa::CancelScope scope(
                [&] {
                    elsewhere |= std::this_thread::get_id() != caller;
                    return ++asked < answers;
                },
                std::chrono::nanoseconds(0));
            try {
                c.run();
                ADD_FAILURE() << "not cancelled";
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.Number(), platform::errors::kCancelled);
                EXPECT_EQ(e.Description(), std::string(c.op) + ": cancelled by the user.");
            }
            // Equality also shows that nothing was asked after the refusal.
            EXPECT_EQ(asked, answers);
            EXPECT_FALSE(elsewhere);
        }
}

// Asking changes nothing in the results, and an operator shorter than the interval never asks.
TEST(CancelScope, GoingOnChangesNothingAndShortOperatorsNeverAsk)
{
    const Chain chain;
    const auto expected = pa::FlowAccumulation(chain.dir);
    int asked = 0;
    {
        pa::CancelScope always([&] { return ++asked > 0; }, std::chrono::nanoseconds(0));
        EXPECT_EQ(pa::FlowAccumulation(chain.dir).Cells(), expected.Cells());
        EXPECT_EQ(pa::FlowDirection(chain.dem), chain.dir);
    }
    // Proves the callback really was consulted; without that, the equal results above would say
    // nothing about asking.
    EXPECT_GT(asked, 2);
    asked = 0;
    // This callback would refuse at the first question (1 < 0 is false), so an unwanted question
    // would show up as a cancel error as well as in the count.
    pa::CancelScope rarely([&] { return ++asked < 0; }, std::chrono::hours(1));
    EXPECT_EQ(pa::FlowAccumulation(chain.dir).Cells(), expected.Cells());
    EXPECT_EQ(asked, 0);
}

} // namespace
