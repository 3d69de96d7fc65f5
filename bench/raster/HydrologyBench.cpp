// Times the hydrology chain on fractal DEMs of 1, 16 and 100 million cells and prints
// nanoseconds per cell, with memory copies of the DEM as the baselines and the peak resident
// memory of the process, and a checksum of the flow directions.
//
//   hydrology_bench [--sizes=1,16,100] [--threads=N]
//
// Sizes are in millions of cells (square grids). Fill, fill with a z-limit and accumulation run
// once on one thread and once on every core (or N); the rest use every core. The chain adds the
// all-core times.

#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Watershed.h"
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

using namespace platform;
using Clock = std::chrono::steady_clock;

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

template <class Fn> double Seconds(Fn&& fn)
{
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs of the operators timed again for their best time.
constexpr int kRuns = 5;

// The best of `first` and kRuns - 1 more times that `run` returns.
template <class Fn> double BestOf(double first, Fn&& run)
{
    double best = first;
    for (int i = 1; i < kRuns; ++i)
        best = std::min(best, run());
    return best;
}

// FNV-1a of a grid's cells as stored: a change in an operator's method must not change one.
template <class T> std::uint64_t Checksum(const raster::Grid<T>& grid)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(grid.Data());
    for (std::size_t i = 0; i < std::size_t(grid.CellCount()) * sizeof(T); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

void ReportChecksum(const char* what, std::uint64_t hash)
{
    std::printf("  %-34s %016llx\n", what, (unsigned long long)hash);
}

void Report(const char* what, double seconds, std::int64_t cells, int threads)
{
    std::printf("  %-34s %8.3f s %8.2f ns/cell  (%d thread%s)\n", what, seconds,
                seconds * 1e9 / double(cells), threads, threads == 1 ? "" : "s");
}

void Run(std::int64_t millions, int threads)
{
    const auto side = std::int64_t(std::llround(std::sqrt(double(millions) * 1e6)));
    const std::int64_t cells = side * side;
    std::printf("DEM %lld x %lld = %.1f M cells\n", (long long)side, (long long)side,
                double(cells) / 1e6);
    raster::Grid<float> dem;
    const double made = Seconds([&] { dem = testkit::FractalDem(side, side, 42); });
    std::printf("  %-34s %8.3f s\n", "fractal DEM (not part of the chain)", made);

    raster::Grid<float> copy(dem.Geometry());
    auto copyDem = [&] {
        std::memcpy(copy.Data(), dem.Data(), std::size_t(cells) * sizeof(float));
    };
    Report("memory copy of the DEM (baseline)", Seconds(copyDem), cells, 1);
    // Timed again as the flow direction is below.
    const double bestCopy = BestOf(Seconds(copyDem), [&] { return Seconds(copyDem); });
    Report("memory copy, best of 5 runs", bestCopy, cells, 1);
    copy = raster::Grid<float>();
    // An operator writes a new grid: the copy into one, allocated as the operators allocate
    // theirs and paying for its memory what their outputs pay, is the least any of them can cost.
    auto copyToNewGrid = [&] {
        copy = raster::Grid<float>::Uninitialized(dem.Geometry(), dem.NoData());
        std::memcpy(copy.Data(), dem.Data(), std::size_t(cells) * sizeof(float));
    };
    Report("memory copy into a new grid", Seconds(copyToNewGrid), cells, 1);
    auto copyToFreedGrid = [&] {
        copy = raster::Grid<float>();
        return Seconds(copyToNewGrid);
    };
    const double bestNewCopy = BestOf(copyToFreedGrid(), copyToFreedGrid);
    Report("memory copy into a new grid, best of 5", bestNewCopy, cells, 1);
    copy = raster::Grid<float>();

    analysis::ThreadCountScope all(threads);
    // The chain first, so that the peak memory printed after it is the chain's own.
    double chain = 0.0;
    {
        const double t = Seconds([&] { analysis::Fill(dem); });
        Report("fill", t, cells, threads);
        ReportChecksum("fill checksum", Checksum(dem));
        chain += t;
    }
    raster::Grid<std::uint8_t> dir;
    {
        const double t = Seconds([&] { dir = analysis::FlowDirection(dem); });
        Report("flow direction", t, cells, threads);
        chain += t;
        ReportChecksum("flow direction checksum", Checksum(dir));
        // The first run is the first to touch the memory of its outputs and scratch grids, which
        // costs the kernel a page fault and the clearing of each page; later runs, as a benchmark
        // of repeated calls measures, mostly find it freed by the run before.
        // The directions before are let go first, so that the peak memory stays the chain's.
        const double best = BestOf(t, [&] {
            dir = raster::Grid<std::uint8_t>();
            return Seconds([&] { dir = analysis::FlowDirection(dem); });
        });
        Report("flow direction, best of 5 runs", best, cells, threads);
    }
    dem = raster::Grid<float>(); // the chain needs only the directions from here on
    analysis::AnyGrid acc;
    {
        const double t = Seconds([&] { acc = analysis::FlowAccumulation(dir); });
        Report("flow accumulation", t, cells, threads);
        std::visit([](const auto& g) { ReportChecksum("flow accumulation checksum", Checksum(g)); },
                   acc.Cells());
        chain += t;
    }
    Report("chain fill + direction + accumulation", chain, cells, threads);
    raster::Grid<std::uint8_t> streams(dir.Geometry(), 0, 255);
    const auto& counts = std::get<raster::Grid<std::int32_t>>(acc.Cells());
#pragma omp parallel for
    for (std::int64_t i = 0; i < cells; ++i)
        streams[i] = counts[i] >= 1000 ? 1 : 0;
    acc = analysis::AnyGrid();
    raster::Grid<std::int32_t> links;
    {
        const double t = Seconds([&] { links = analysis::StreamLink(streams, dir); });
        Report("stream link (>= 1000 cells)", t, cells, threads);
        // Timed again as the flow direction is above.
        const double best = BestOf(t, [&] {
            links = raster::Grid<std::int32_t>();
            return Seconds([&] { links = analysis::StreamLink(streams, dir); });
        });
        Report("stream link, best of 5 runs", best, cells, threads);
        ReportChecksum("stream link checksum", Checksum(links));
    }
    streams = raster::Grid<std::uint8_t>();
    Report("watershed of the links", Seconds([&] { links = analysis::Watershed(dir, links); }),
           cells, threads);
    ReportChecksum("watershed checksum", Checksum(links));
    links = raster::Grid<std::int32_t>();
    std::printf("  peak resident memory of the chain: %.0f MB (DEM %.0f MB)\n", PeakMegabytes(),
                double(cells) * 4.0 / 1048576.0);
    {
        analysis::ThreadCountScope one(1);
        Report("flow accumulation", Seconds([&] { acc = analysis::FlowAccumulation(dir); }), cells,
               1);
        acc = analysis::AnyGrid();
        dir = raster::Grid<std::uint8_t>();
        dem = testkit::FractalDem(side, side, 42);
        const raster::Grid<float> surface = dem;
        Report("fill", Seconds([&] { analysis::Fill(dem); }), cells, 1);
        dem = surface;
        Report("fill with a z-limit of 20", Seconds([&] { analysis::Fill(dem, 20.0); }), cells, 1);
    }
    dem = testkit::FractalDem(side, side, 42);
    Report("fill with a z-limit of 20", Seconds([&] { analysis::Fill(dem, 20.0); }), cells,
           threads);
    std::printf("  peak resident memory so far: %.0f MB\n\n", PeakMegabytes());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::int64_t> sizes = {1, 16, 100};
    int threads = platform::analysis::OperatorThreadCount();
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--sizes=", 0) == 0) {
            sizes.clear();
            std::size_t pos = 8;
            while (pos < arg.size()) {
                const std::size_t comma = std::min(arg.find(',', pos), arg.size());
                sizes.push_back(std::stoll(arg.substr(pos, comma - pos)));
                pos = comma + 1;
            }
        } else if (arg.rfind("--threads=", 0) == 0) {
            threads = std::max(1, std::stoi(arg.substr(10)));
        } else {
            std::fprintf(stderr, "usage: %s [--sizes=1,16,100] [--threads=N]\n", argv[0]);
            return 2;
        }
    }
    std::printf("hydrology benchmark, %d threads available\n\n", threads);
    for (const std::int64_t m : sizes)
        Run(m, threads);
    return 0;
}
