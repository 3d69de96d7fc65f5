// watershed_bench [SIDE]: the watershed commands through the host on the terrain chain's products
// of a SIDE x SIDE fractal DEM (default 4000, 16 M cells) in a GeoPackage. Prints the time of
// Batch Watershed Delineation on one point and on 1,000 seeded points (on and off streams, some
// snapped), the split of a point's work between the grid (its watershed's cells), the polygon
// join with the adjoint catchment and the store, the run's peak memory beyond what the process
// held before it, set against the two grids in memory; then Batch Subwatershed Delineation on one
// point and on the 1,000, and Longest Flow Path for Watersheds over the watersheds of the
// 1,000. Machine load changes the figures: run it alone.
// watershed_bench --gtest_filter=*Tqrs* times, on the same terrain, Longest Flow Path TQRS Method
// over 100 catchments against Longest Flow Path on them, and Construct 3D Line and Flow Path
// Parameters from 2D Line over the 1,000 longest catchment flow paths, per sample.
#include "basin/common/Curve3D.h"
#include "basin/common/RasterCells.h"
#include "platform/analysis/Watershed.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace tools::watershed::testing_support;
namespace functions = tools::shell::modQuellithFunctions;
namespace analysis = platform::analysis;

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The resident memory of the process, in bytes.
std::int64_t Resident()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The peak resident memory while fn runs, beyond what the process held before it.
template <class Fn> std::int64_t PeakBeyond(Fn&& fn)
{
    malloc_trim(0);
    const std::int64_t before = Resident();
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> peak{before};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max<std::int64_t>(peak, Resident());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    fn();
    done = true;
    sampler.join();
    return peak - before;
}

class WatershedBench : public WatershedTest
{
  protected:
    // Batch points: the first n of the seeded ones stay open, the others are marked done.
    void KeepOpen(std::size_t n)
    {
        auto batch = ClassOfLayer("BatchPoint");
        batch->GetWorkspace()->StartEditing();
        auto cursor = batch->Update();
        std::size_t open = 0;
        while (const auto row = cursor->NextRow()) {
            const bool keep = open < n;
            open += keep;
            row->SetValue("BatchDone", Variant(keep ? 0 : 9));
            cursor->UpdateRow(*row);
        }
        cursor.reset();
        batch->GetWorkspace()->StopEditing(true);
    }
    // The terrain chain on a QV_BENCH_SIDE (default 4000) square fractal DEM, timed.
    void BuildBenchTerrain()
    {
        const char* sideText = std::getenv("QV_BENCH_SIDE");
        const std::int64_t side = sideText ? std::atoll(sideText) : 4000;
        const auto start = std::chrono::steady_clock::now();
        BuildTerrain(side, side, 42);
        std::printf("terrain chain on %lld x %lld cells: %.1f s\n", (long long)side,
                    (long long)side, Seconds(start));
    }
    double Timed(const std::string& command)
    {
        const auto start = std::chrono::steady_clock::now();
        Run(command);
        const double seconds = Seconds(start);
        if (!Messages().empty())
            std::printf("  %s: %s\n", command.c_str(),
                        Messages().front().substr(0, Messages().front().find('\n', 60)).c_str());
        return seconds;
    }
};

TEST_F(WatershedBench, BatchDelineationsAndPaths)
{
    BuildBenchTerrain();
    const auto points = MakeBatchPoints(1000, 17);
    const double gridBytes = double(directions.CellCount()) * 2; // both grids as bytes

    // One point (on a stream, snapped), then the 1,000.
    KeepOpen(1);
    const double one = Timed("clsBatchWshDelineation");
    ClassOfLayer("Watershed")->DeleteRows(nullptr);
    ClassOfLayer("WatershedPoint")->DeleteRows(nullptr);
    KeepOpen(points.size());
    double many = 0;
    const std::int64_t peak = PeakBeyond([&] { many = Timed("clsBatchWshDelineation"); });
    std::printf("Batch Watershed Delineation: 1 point %.2f s, %zu points %.2f s (%.1f times)\n",
                one, points.size(), many, many / one);
    std::printf("  peak memory beyond the process's before the run: %.0f MB, %.2f times the two "
                "grids in memory (%.0f MB)\n",
                double(peak) / 1e6, double(peak) / gridBytes, gridBytes / 1e6);

    // The split of a point's work, on the same grids and classes.
    {
        const auto flowDir = OutputGrid("FlowDirGrid");
        const auto grids = functions::ReadDelineationGrids(flowDir, OutputGrid("StreamGrid"));
        // Read through the connection that writes: another one would find the store locked.
        auto scratch = NewClass("SplitStore", geo::GeometryType::Polygon, {});
        const auto catchments = scratch->GetWorkspace()->OpenFeatureClass("Catchment");
        const auto adjoints = scratch->GetWorkspace()->OpenFeatureClass("AdjointCatchment");
        double rasterTime = 0, joinTime = 0, storeTime = 0;
        int delineated = 0;
        scratch->GetWorkspace()->StartEditing();
        for (const auto& p : points) {
            const auto col = std::int64_t(lattice.ColumnAt(p.at.x));
            const auto row = std::int64_t(lattice.RowAt(p.at.y));
            if (!directions.Contains(row, col) || directions.IsNoData(row, col))
                continue;
            std::int16_t onStream = IsStream(row, col) ? 1 : 0;
            auto t = std::chrono::steady_clock::now();
            const auto pour = onStream ? p.at
                                       : *functions::SnapPourPointToStream(
                                             p.at, grids, 6 * lattice.cellWidth, onStream);
            const auto pourShape = geo::Geometry::MakePoint(pour);
            const auto touching =
                gdb::QueryFilter::Spatial(pourShape, gdb::SpatialRelation::Intersects);
            const auto catchment = catchments->Search(&touching, false)->NextRow();
            const auto box = catchment ? catchment->Shape().GetEnvelope() : geo::Envelope{};
            const auto window = catchment ? analysis::WindowOfExtent(lattice, box.xMin, box.yMin,
                                                                     box.xMax, box.yMax)
                                          : analysis::CellWindow::Whole(lattice);
            const auto local = functions::DelineatePourPoint(grids, pour, window);
            rasterTime += Seconds(t);
            t = std::chrono::steady_clock::now();
            const auto shape = catchment && onStream == 1
                                   ? functions::JoinedWithAdjointCatchment(
                                         local, *catchments, *adjoints, "GridID", "GridID")
                                   : local.watershed;
            joinTime += Seconds(t);
            t = std::chrono::steady_clock::now();
            auto feature = scratch->CreateFeature();
            feature->SetShape(shape);
            feature->Store();
            storeTime += Seconds(t);
            ++delineated;
        }
        scratch->GetWorkspace()->StopEditing(true);
        std::printf(
            "  per point (%d points): grid and polygon %.1f ms, join %.1f ms, store %.1f ms\n",
            delineated, 1e3 * rasterTime / delineated, 1e3 * joinTime / delineated,
            1e3 * storeTime / delineated);
    }

    // The longest flow paths of the watersheds that have an outlet catchment.
    DropAreasOutsideCatchments("Watershed", "WatershedPoint");
    const double paths = Timed("clsWshLongestFPAdj");
    std::printf("Longest Flow Path for Watersheds over %lld watersheds: %.2f s (%.2f times the "
                "delineation)\n",
                (long long)ClassOfLayer("Watershed")->RowCount(), paths, paths / many);

    // Subwatersheds of one point, then of the 1,000.
    KeepOpen(1);
    const double subOne = Timed("BatchSubWshDelineation");
    KeepOpen(points.size());
    const double subMany = Timed("BatchSubWshDelineation");
    std::printf("Batch Subwatershed Delineation: 1 point %.2f s, %zu points %.2f s (%.1f times)\n",
                subOne, points.size(), subMany, subMany / subOne);
}

TEST_F(WatershedBench, TqrsAnd3DLinesOnLongestPaths)
{
    BuildBenchTerrain();
    AddGrid("RawDEM", OutputGrid("NerinDEM").Read());

    // 100 catchments as drainage areas: the plain longest flow path, then the TQRS method.
    {
        auto areas = NewClass("DrainageArea", geo::GeometryType::Polygon,
                              {gdb::Field::Make("NerinID", gdb::FieldType::Integer)});
        areas->GetWorkspace()->StartEditing();
        auto cursor = ClassOfLayer("Catchment")->Search();
        for (int n = 0; n < 100; ++n) {
            const auto row = cursor->NextRow();
            if (!row)
                break;
            auto feature = areas->CreateFeature();
            feature->SetShape(row->Shape());
            feature->SetValue("NerinID", row->Value("NerinID"));
            feature->Store();
        }
        cursor.reset();
        areas->GetWorkspace()->StopEditing(true);
    }
    ui().AnswerMessageBox(platform::ui::kYes);
    const double plain = Timed("clsWshLongestFP");
    ui().AnswerMessageBox(platform::ui::kYes);
    const double big = std::stod(*TagValue("StreamGrid", "Threshold"));
    ui().WhenFormShows("frmFlowPathTQRS")
        .Type("txtCellsSmall", std::to_string(std::int64_t(big / 3)))
        .Press("cmdOK");
    const double tqrs = Timed("clsWshLongestFPTQRS");
    std::printf("100 catchments: Longest Flow Path %.2f s, TQRS method %.2f s (%.1f times)\n",
                plain, tqrs, tqrs / plain);

    // The 1,000 longest catchment paths as 2D lines and as longest flow paths.
    std::vector<std::pair<double, std::shared_ptr<gdb::Row>>> longest;
    {
        auto cursor = ClassOfLayer("LongestFlowPathCat")->Search();
        while (auto row = cursor->NextRow())
            longest.emplace_back(row->Shape().Length(), std::move(row));
    }
    std::sort(longest.begin(), longest.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    longest.resize(std::min<std::size_t>(longest.size(), 1000));
    for (const char* name : {"Line2D", "LongestFlowPath"}) {
        auto lines = NewClass(name, geo::GeometryType::Polyline,
                              {gdb::Field::Make("NerinID", gdb::FieldType::Integer),
                               gdb::Field::Make("DrainID", gdb::FieldType::Integer)});
        lines->GetWorkspace()->StartEditing();
        for (const auto& [length, row] : longest) {
            auto feature = lines->CreateFeature();
            feature->SetShape(row->Shape());
            feature->SetValue("NerinID", row->Value("DrainID"));
            feature->SetValue("DrainID", row->Value("DrainID"));
            feature->Store();
        }
        lines->GetWorkspace()->StopEditing(true);
    }
    const double construct = Timed("clsConstruct3DLine");
    std::int64_t samples = 0;
    {
        auto cursor = ClassOfLayer("Line3D")->Search();
        while (const auto row = cursor->NextRow())
            samples += std::int64_t(row->Shape().PointCount());
    }
    std::printf("Construct 3D Line over %zu paths: %.2f s, %lld samples, %.2f us a sample\n",
                longest.size(), construct, (long long)samples, 1e6 * construct / double(samples));
    {
        // The sampling alone, with the grid read once, as the command reads it.
        const auto t = std::chrono::steady_clock::now();
        basin::common::RasterCellReader cells(OutputGrid("RawDEM"));
        std::int64_t sampled = 0;
        for (const auto& [length, row] : longest)
            if (const auto curve = basin::common::Create3DCurve(row->Shape(), cells, 1.0))
                sampled += std::int64_t(curve->line.PointCount());
        const double seconds = Seconds(t);
        std::printf("  the sampling alone (grid read included): %.2f s, %.2f us a sample\n",
                    seconds, 1e6 * seconds / double(sampled));
    }
    ui().AnswerMessageBox(platform::ui::kYes); // no Z unit: the linear unit
    const double parameters = Timed("clsFlowPathParameters");
    std::printf("Flow Path Parameters from 2D Line over %zu paths: %.2f s, %.2f us a sample (4 a "
                "path)\n",
                longest.size(), parameters, 1e6 * parameters / (4.0 * double(longest.size())));
}

} // namespace
