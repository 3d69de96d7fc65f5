// morphology_bench [POINTS] [SIDE] [PLANES]: the bounds of the terrain-morphology module.
//
// TIN: Tin::FromPoints of POINTS random points with Z (default 1,000,000) against CGAL's plain
// Delaunay_triangulation_2 range insertion of the same points, in this run; the TIN's peak memory
// is measured in a child process of its own and given per node.
// Slices: the PLANES planes (default 100) of one area over a SIDE x SIDE grid (default 4000:
// 16 M cells) by MeasureSlices on all cores, against one plain pass (one thread) counting the
// cells below a level and summing their depths; the results of one thread and of all agree.
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/SliceVolume.h"
#include "platform/tin/Tin.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

template <class F> double Best(int runs, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Seconds(start));
    }
    return best;
}

/// The peak resident memory of a child that builds the TIN, in bytes.
long PeakOfTin(const std::vector<platform::geometry::Point>& points)
{
    const pid_t child = fork();
    if (child == 0) {
        const auto tin = platform::tin::Tin::FromPoints(points);
        std::_Exit(tin.NodeCount() > 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss * 1024L;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::size_t(std::atoll(argv[1])) : 1000000;
    const std::int64_t side = argc > 2 ? std::atoll(argv[2]) : 4000;
    const int planeCount = argc > 3 ? std::atoi(argv[3]) : 100;

    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> coordinate(0, 100000);
    std::uniform_real_distribution<double> height(0, 1000);
    std::vector<platform::geometry::Point> points(count);
    for (auto& p : points)
        p = {coordinate(random), coordinate(random), height(random)};

    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::vector<K::Point_2> plain;
    plain.reserve(count);
    for (const auto& p : points)
        plain.emplace_back(p.x, p.y);
    const double cgal = Best(3, [&] {
        CGAL::Delaunay_triangulation_2<K> dt;
        dt.insert(plain.begin(), plain.end());
    });
    const double ours = Best(3, [&] { platform::tin::Tin::FromPoints(points); });
    const long peak = PeakOfTin(points);
    std::printf("tin: %zu points: %.3f s, CGAL plain Delaunay range insertion %.3f s, ratio %.2f "
                "(bound 2); peak %.0f bytes per node (bound 300)\n",
                count, ours, cgal, ours / cgal, double(peak) / double(count));

    platform::raster::Grid<float> dem(
        platform::raster::GridGeometry(500000, 4000000 + double(side), 1, side, side), 0.0f,
        -9999.0f);
    std::uniform_real_distribution<float> z(100, 200);
    for (auto& v : dem)
        v = z(random);
    std::vector<double> planes;
    for (int k = 0; k < planeCount; ++k)
        planes.push_back(100 + 100.0 * (k + 1) / planeCount);
    std::vector<platform::analysis::SliceMeasure> all;
    const double sliced =
        Best(5, [&] { all = platform::analysis::MeasureSlices(dem, 1.0, planes); });
    double plainArea = 0, plainVolume = 0;
    const double h = planes[planes.size() / 2];
    const double pass = Best(5, [&] {
        std::int64_t below = 0;
        double depth = 0;
        for (const float v : dem)
            if (v < h) {
                ++below;
                depth += h - v;
            }
        plainArea = double(below);
        plainVolume = depth;
    });
    std::vector<platform::analysis::SliceMeasure> single;
    {
        platform::analysis::ThreadCountScope one(1);
        single = platform::analysis::MeasureSlices(dem, 1.0, planes);
    }
    bool same = true;
    for (std::size_t i = 0; i < planes.size(); ++i)
        same = same && single[i].area == all[i].area && single[i].volume == all[i].volume;
    const auto& middle = all[planes.size() / 2];
    std::printf("slices: %d planes on %lld cells: %.4f s on %d threads, one plain pass %.4f s, "
                "ratio %.2f (bound 3); one thread and all agree: %s; middle plane against the "
                "pass: area %s, volume relative %.1e\n",
                planeCount, static_cast<long long>(dem.CellCount()), sliced,
                platform::analysis::OperatorThreadCount(), pass, sliced / pass, same ? "yes" : "no",
                middle.area == plainArea ? "equal" : "differs",
                std::abs(middle.volume - plainVolume) / plainVolume);
    return same ? 0 : 1;
}
