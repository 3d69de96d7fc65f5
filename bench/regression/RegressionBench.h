// What every leg of the regression benchmarks shares: the host of the tests with the library's
// configuration, square watersheds (one outlet point in the middle of each) over the test grid
// in five regression regions of vertical strips, and the plain run each leg is held to. A leg
// is a *Bench.cpp of this folder; a new command's leg (the batch regression, say) derives from
// RegressionBench, configures its function, calls MakeWatersheds and compares its run with
// PlainRun.
#pragma once

#include "basin/regression/RegressionCommandsTestData.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace basin::regression::bench
{

using namespace testing_support;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The watersheds per side of the square: the program's first argument, else 100 (10,000
/// watersheds).
inline int SideOf(int argc, char** argv)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
}

class RegressionBench : public RegressionTest
{
  protected:
    void TestBody() override {}

    /// side x side square watersheds over the 40 x 40 cells and 5 regions in strips 8 cells
    /// wide (region values 487 to 491), in the test's GeoPackage, and a map of them.
    void MakeWatersheds(int side)
    {
        const double size = 40.0 / side;
        std::vector<Watershed> watersheds;
        std::vector<Outlet> outlets;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const int id = 1 + r * side + c;
                watersheds.push_back({id, Box(c * size, r * size, (c + 1) * size, (r + 1) * size)});
                outlets.push_back({id, {(c + 0.5) * size, (r + 0.5) * size}});
            }
        std::vector<Region> regions;
        for (int k = 0; k < 5; ++k)
            regions.push_back(
                {487 + k, "", Box(k * 8.0 - (k == 0), -1, (k + 1) * 8.0 + (k == 4), 41)});
        const auto made = Clock::now();
        MakeData(watersheds, regions, outlets);
        std::printf("%zu watersheds, 5 regions made in %.2f s\n", watersheds.size(), Seconds(made));
        Open(DataLayers());
    }

    /// Every watershed read, the regions it meets queried, one field written, in one edit
    /// session; its time in seconds.
    double PlainRun()
    {
        const auto start = Clock::now();
        auto editor = host::FindEditor(*app);
        auto workspace = gdb::Workspace::Open((Folder() / "basin.gpkg").string());
        editor->StartEditing(workspace);
        editor->StartOperation();
        auto watersheds = editor->EditWorkspace()->OpenFeatureClass("Watersheds");
        auto regions = editor->EditWorkspace()->OpenFeatureClass("Regions");
        for (const auto oid : watersheds->SelectOids()) {
            auto feature = watersheds->GetFeature(oid);
            const auto filter =
                gdb::QueryFilter::Spatial(feature->Shape(), gdb::SpatialRelation::Intersects);
            auto cursor = regions->Search(&filter, false);
            double met = 0;
            while (cursor->NextRow())
                ++met;
            feature->SetValue("A1", Variant(met));
            feature->Store();
        }
        editor->StopOperation("Plain run");
        editor->StopEditing(true);
        return Seconds(start);
    }

    /// The leg's line: its time beside the plain run's and the bound.
    static void Report(const char* leg, double plain, double run, const std::string& last)
    {
        std::printf("plain run  %8.2f s\n%-10s %8.2f s  (%.2f x the plain run; bound 3 x)  last "
                    "message: %s\n",
                    plain, leg, run, run / plain, last.c_str());
    }
};

} // namespace basin::regression::bench
