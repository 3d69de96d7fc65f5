// dem_prep_bench FOLDER [SIDE]: the data of the DEM preparation benchmark, and the times of its
// computations in this process. Writes into FOLDER a fractal DEM of SIDE x SIDE cells (default
// 4000, 16 M cells) as "dem.tif", the walls of the Build Walls case as "walls.gpkg" (the class
// "ExtWallPoly": one polygon 20 cells inside the grid's edge; "IntWallFeature": 1,000 straight
// lines of 5 to 200 cells at random) and the stream lines of the reconditioning as "streams.gpkg"
// ("AgreeStream": the DEM's own stream network at 500 cells of flow accumulation). Then prints, as
// the best of three runs each: GDAL's read and LZW write of the DEM (the baseline), the fill, the
// walls (2 cells around the inner lines, the outer ring) and the reconditioning (5 cells, drops
// of 10) as the commands compute them. bench/terrain/dem_prep_processes.sh times the commands
// themselves as processes on these files.
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Recondition.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/analysis/Walls.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "platform/testkit/Dem.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <gdal.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace analysis = platform::analysis;
namespace raster = platform::raster;
namespace geo = platform::geometry;
namespace gdb = platform::gdb;

// The step's own locals are destroyed before it returns, so freeing the grids it makes is part of
// the time. The lowest of the three counts because other load on the machine can only lengthen a
// run.
template <class Step> double BestOfThree(Step&& step)
{
    // Starting from infinity makes the first run the best one so far, whatever it took.
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The time per cell lets runs with different SIDE values be compared: 0.8 s over 16 million cells
// prints as 50.0 ns/cell.
void Report(const char* name, double seconds, double cells)
{
    std::printf("%-44s %8.3f s %8.1f ns/cell\n", name, seconds, seconds * 1e9 / cells);
}

// GDAL reads the grid and writes it again as a tiled LZW GeoTIFF, as gdal_translate does.
void GdalCopy(const fs::path& from, const fs::path& to)
{
    GDALDatasetH source = GDALOpen(from.c_str(), GA_ReadOnly);
    if (!source)
        throw std::runtime_error("GDAL cannot open " + from.string());
    // GDAL takes its creation options as a list that ends with a null pointer.
    const char* options[] = {"TILED=YES", "COMPRESS=LZW", nullptr};
    GDALDatasetH copy = GDALCreateCopy(GDALGetDriverByName("GTiff"), to.c_str(), source, FALSE,
                                       const_cast<char**>(options), nullptr, nullptr);
    // Closed before the check, so that a failed copy does not leave the source open when the
    // exception is thrown.
    GDALClose(source);
    if (!copy)
        throw std::runtime_error("GDAL cannot write " + to.string());
    // Closing the copy flushes the blocks GDAL still holds, so the write is complete only here and
    // the timed baseline has to include it.
    GDALClose(copy);
}

// Adds one class, with just an object id and a shape, to the workspace at path. main calls it
// twice for walls.gpkg, so the second call has to find the first class still there; main therefore
// removes an old file once, before the first class, and not in here.
std::shared_ptr<gdb::FeatureClass>
NewClass(const fs::path& path, const std::string& name, geo::GeometryType type,
         const std::shared_ptr<const geo::SpatialReference>& reference)
{
    return gdb::Workspace::Create(path.string())
        ->CreateFeatureClass(name,
                             gdb::Fields({gdb::Field::MakeOid(),
                                          gdb::Field::MakeShape(type, false, false, reference)}));
}

// Takes the shape by value, so setting the reference leaves the caller's geometry as it was.
void Store(gdb::FeatureClass& featureClass, geo::Geometry shape,
           const std::shared_ptr<const geo::SpatialReference>& reference)
{
    shape.SetSpatialReference(reference);
    auto row = featureClass.CreateFeature();
    row->SetShape(shape);
    row->Store();
}

// Turns the paths kept in memory into the input of the raster operators, so that the timed steps
// need not read the GeoPackages. Ids count from 1 in path order, because the size is read before
// the line is pushed. Each line starts with one empty part, which the inner loop fills.
std::vector<analysis::VectorPolyline> AsLines(const std::vector<std::vector<geo::Point>>& paths)
{
    std::vector<analysis::VectorPolyline> lines;
    for (const auto& path : paths) {
        analysis::VectorPolyline line{{{}}, 0, std::int64_t(lines.size() + 1)};
        for (const auto& p : path)
            line.parts[0].push_back({p.x, p.y});
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // A missing folder returns 2, which keeps wrong usage apart from a failed run, which
        // returns 1.
        if (argc < 2) {
            std::fprintf(stderr, "usage: dem_prep_bench FOLDER [SIDE]\n");
            return 2;
        }
        // Must come before the first use of GDAL, whose driver lookups find nothing until the
        // drivers are registered.
        GDALAllRegister();
        const fs::path folder = argv[1];
        // The wall coordinates below need a side of at least 60: the random positions are drawn
        // from 30 to side - 30, a range that would otherwise be reversed.
        const std::int64_t side = argc > 2 ? std::stoll(argv[2]) : 4000;
        fs::create_directories(folder);
        auto dem = platform::testkit::FractalDem(side, side, 42);
        auto geometry = dem.Geometry();
        geometry.originX = 500000;
        // The origin is the top left corner and rows run downwards, so adding the grid's height
        // puts its bottom edge at 4000000.
        geometry.originY = 4000000 + double(side) * geometry.cellWidth;
        dem.SetGeometry(geometry);
        // The raster, the feature classes and the analysis environment all take their reference
        // from this one text, so the lines fall on the cells they were made from.
        const std::string wkt = raster::SpatialReference::FromEpsg(32613).wkt;
        const auto reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromWkt(wkt));
        raster::RasterDataset::Create(folder / "dem.tif", dem, wkt);
        const double cells = double(dem.CellCount());
        const double c = geometry.cellWidth;
        // Gives the map point of a cell's centre; row 0, column 0 lies half a cell right of and
        // below the origin. Fractional rows and columns are allowed.
        auto at = [&](double row, double col) {
            return geo::Point{geometry.originX + (col + 0.5) * c,
                              geometry.originY - (row + 0.5) * c};
        };

        // The walls: an octagon 20 cells inside the edge, 1,000 random inner lines.
        const double s = double(side);
        // The last cell index is side - 1, so side - 21 mirrors 20: with 4000 cells, 20 and 3979
        // each leave 20 cells outside. The ninth point repeats the first to close the ring.
        const std::vector<geo::Point> ring = {
            at(20, s * 0.3),     at(20, s * 0.7),     at(s * 0.3, s - 21),
            at(s * 0.7, s - 21), at(s - 21, s * 0.7), at(s - 21, s * 0.3),
            at(s * 0.7, 20),     at(s * 0.3, 20),     at(20, s * 0.3)};
        fs::remove(folder / "walls.gpkg");
        auto outerClass =
            NewClass(folder / "walls.gpkg", "ExtWallPoly", geo::GeometryType::Polygon, reference);
        Store(*outerClass, geo::Geometry::MakePolygon({ring}), reference);
        auto innerClass = NewClass(folder / "walls.gpkg", "IntWallFeature",
                                   geo::GeometryType::Polyline, reference);
        // The fixed seed gives the same walls on each run with the same side and standard library,
        // so that figures can be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> position(30, s - 30), angle(0, 6.283185307);
        std::uniform_real_distribution<double> length(5, 200);
        std::vector<std::vector<geo::Point>> innerPaths;
        for (int k = 0; k < 1000; ++k) {
            const double r = position(random), col = position(random), a = angle(random),
                         l = length(random);
            // Each end is clamped by itself, so a line near the edge gets shorter and may turn:
            // from row 30, a length of 200 straight up would end at row -170 and ends at 25.
            const double r2 = std::clamp(r + l * std::sin(a), 25.0, s - 25),
                         c2 = std::clamp(col + l * std::cos(a), 25.0, s - 25);
            innerPaths.push_back({at(r, col), at(r2, c2)});
            Store(*innerClass, geo::Geometry::MakePolyline({innerPaths.back()}), reference);
        }

        // The streams of the reconditioning: the DEM's own network.
        auto filled = dem;
        // Fills a copy in place; dem stays as it was written to dem.tif, for the timed steps.
        analysis::Fill(filled);
        const auto directions = analysis::FlowDirection(filled);
        const auto accumulation = analysis::FlowAccumulation(directions);
        const auto env = analysis::AnalysisEnvironment::FromGrid(geometry, wkt);
        // Cells below 500 become NoData and the others 1: an accumulation of 499 is dropped, 500
        // is stream.
        const auto streamCells =
            analysis::SetNull(analysis::LessThan(accumulation, 500, env), 1, env);
        std::vector<std::vector<geo::Point>> streamPaths;
        fs::remove(folder / "streams.gpkg");
        auto streamClass = NewClass(folder / "streams.gpkg", "AgreeStream",
                                    geo::GeometryType::Polyline, reference);
        for (const auto& line : analysis::StreamToFeature(streamCells, directions)) {
            std::vector<geo::Point> path;
            for (const auto& v : line.vertices)
                path.push_back({v.x, v.y});
            // The path is stored before it is moved into streamPaths, which leaves it empty.
            Store(*streamClass, geo::Geometry::MakePolyline({path}), reference);
            streamPaths.push_back(std::move(path));
        }
        std::printf("%lld x %lld cells, %zu stream lines\n", static_cast<long long>(side),
                    static_cast<long long>(side), streamPaths.size());

        Report("baseline: GDAL read and LZW write",
               BestOfThree([&] { GdalCopy(folder / "dem.tif", folder / "baseline.tif"); }), cells);
        // Only the files that the commands are timed on stay in the folder.
        fs::remove(folder / "baseline.tif");
        Report("fill", BestOfThree([&] { analysis::Fill(analysis::GridRef(dem)); }), cells);

        const analysis::VectorPolygon outer{{{[&] {
                                                std::vector<analysis::Point2> points;
                                                for (const auto& p : ring)
                                                    points.push_back({p.x, p.y});
                                                return points;
                                            }()}},
                                            1,
                                            1};
        const auto innerLines = AsLines(innerPaths);
        // Turning the ring and the lines into cells is timed along with building the walls. The
        // distance is in map units, hence 2 * c for two cells.
        Report("walls: 1,000 inner lines of 2 cells, ring", BestOfThree([&] {
                   const auto outerCells = analysis::PolygonsToRaster(
                       std::vector{outer}, analysis::FeatureValue::ObjectId, env);
                   const auto innerCells = analysis::CellsNearFeatures(innerLines, {}, 2 * c, env);
                   analysis::WallCells walls;
                   walls.inner = analysis::GridRef(innerCells);
                   walls.outer = analysis::GridRef(outerCells);
                   analysis::BuildWalls(analysis::GridRef(dem), walls, 10000, 1000, env);
               }),
               cells);

        const auto streamLines = AsLines(streamPaths);
        Report("reconditioning: 5 cells, drops of 10", BestOfThree([&] {
                   const auto burnt = analysis::CellsNearFeatures(streamLines, {}, 0, env);
                   // The first value is 4.5 cell widths in map units: 45 for cells of 10.
                   analysis::Recondition(analysis::GridRef(dem), analysis::GridRef(burnt),
                                         {5 * c - c / 2, 10, 10}, env);
               }),
               cells);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dem_prep_bench: %s\n", e.what());
        return 1;
    }
}
