// grid_codecs FOLDER [SIDE]: the measurement behind the GeoTIFF creation options of the raster
// datasets. Makes the grids of the terrain chain from a fractal DEM of SIDE x SIDE cells (default
// 10000): the filled DEM (float32), flow directions (uint8), flow accumulation, stream links and
// catchments (int32); writes each into FOLDER with every candidate codec and predictor, compressed
// on all cores, reads it back on all cores, and prints the file size, the write and read times
// and whether the cells came back unchanged. The best of three writes and reads.
#include "platform/analysis/Fill.h"
#include "platform/analysis/FlowAccumulation.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/StreamLink.h"
#include "platform/analysis/Watershed.h"
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <chrono>
#include <cpl_string.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gdal.h>
#include <string>
#include <vector>

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;
using Clock = std::chrono::steady_clock;

// Runs one table of GeoTIFF creation options over a series of grids derived from each other. The
// order in main matters: directions need the filled DEM, accumulation needs the directions, and
// links and catchments need both the streams and the directions. Measure then takes each grid
// through the table, skipping the entries that do not fit its cell type. All trials of a grid
// share one file name and one read buffer, so they have to run one after another.
struct Codec {
    const char* name;
    std::vector<std::pair<const char*, const char*>> options;
    bool floatsOnly = false;
    bool integersOnly = false;
};

const std::vector<Codec>& Codecs()
{
    // Built on the first call and shared by every Measure after it. The entries ending in true use
    // predictor 3, TIFF's floating-point predictor, so of the 20 entries an integer grid gets 15.
    // LERC is lossy by design unless its tolerance is zero, hence MAX_Z_ERROR=0 for a fair
    // comparison with the lossless codecs.
    static const std::vector<Codec> codecs = {
        {"NONE", {{"COMPRESS", "NONE"}}},
        {"LZW", {{"COMPRESS", "LZW"}}},
        {"LZW pred 2", {{"COMPRESS", "LZW"}, {"PREDICTOR", "2"}}},
        {"DEFLATE 1", {{"COMPRESS", "DEFLATE"}, {"ZLEVEL", "1"}}},
        {"DEFLATE 6", {{"COMPRESS", "DEFLATE"}, {"ZLEVEL", "6"}}},
        {"DEFLATE 1 pred 2", {{"COMPRESS", "DEFLATE"}, {"ZLEVEL", "1"}, {"PREDICTOR", "2"}}},
        {"DEFLATE 6 pred 2", {{"COMPRESS", "DEFLATE"}, {"ZLEVEL", "6"}, {"PREDICTOR", "2"}}},
        {"DEFLATE 1 pred 3", {{"COMPRESS", "DEFLATE"}, {"ZLEVEL", "1"}, {"PREDICTOR", "3"}}, true},
        {"DEFLATE 6 pred 3", {{"COMPRESS", "DEFLATE"}, {"ZLEVEL", "6"}, {"PREDICTOR", "3"}}, true},
        {"ZSTD 1", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "1"}}},
        {"ZSTD 3", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "3"}}},
        {"ZSTD 9", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "9"}}},
        {"ZSTD 1 pred 2", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "1"}, {"PREDICTOR", "2"}}},
        {"ZSTD 3 pred 2", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "3"}, {"PREDICTOR", "2"}}},
        {"ZSTD 9 pred 2", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "9"}, {"PREDICTOR", "2"}}},
        {"ZSTD 1 pred 3", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "1"}, {"PREDICTOR", "3"}}, true},
        {"ZSTD 3 pred 3", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "3"}, {"PREDICTOR", "3"}}, true},
        {"ZSTD 9 pred 3", {{"COMPRESS", "ZSTD"}, {"ZSTD_LEVEL", "9"}, {"PREDICTOR", "3"}}, true},
        {"LERC", {{"COMPRESS", "LERC"}, {"MAX_Z_ERROR", "0"}}},
        {"LERC_ZSTD", {{"COMPRESS", "LERC_ZSTD"}, {"MAX_Z_ERROR", "0"}}},
    };
    return codecs;
}

// Picks the GDAL type at compile time from the cell type. float has no branch of its own and falls
// to the last one, as would any type not listed, so a new cell type needs its branch here before
// Measure is used with it.
template <class T> GDALDataType GdalType()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return GDT_Byte;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return GDT_Int16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return GDT_Int32;
    else if constexpr (std::is_same_v<T, double>)
        return GDT_Float64;
    else
        return GDT_Float32;
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class T>
void Measure(const std::filesystem::path& folder, const char* what, const raster::Grid<T>& grid)
{
    const int cols = int(grid.Cols()), rows = int(grid.Rows());
    // Allocated and zeroed once, before any clock starts, so that neither the allocation nor the
    // first touch of its pages counts in a read time.
    std::vector<T> back(std::size_t(grid.CellCount()));
    for (const Codec& codec : Codecs()) {
        if ((codec.floatsOnly && !std::is_floating_point_v<T>) ||
            (codec.integersOnly && std::is_floating_point_v<T>))
            continue;
        // The name depends on the grid alone: each codec overwrites the file of the one before,
        // and the folder never holds more than one file per grid.
        const auto path = folder / (std::string(what) + ".tif");
        // Start values far above any real time, so that the first run replaces them in std::min.
        double write = 1e9, read = 1e9;
        bool same = true;
        for (int run = 0; run < 3; ++run) {
            char** options = nullptr;
            // CSLSetNameValue may reallocate the list, so its result has to replace the pointer
            // each time. The codec's own pairs come last and would override a common option of the
            // same name.
            options = CSLSetNameValue(options, "TILED", "YES");
            options = CSLSetNameValue(options, "BIGTIFF", "IF_SAFER");
            options = CSLSetNameValue(options, "NUM_THREADS", "ALL_CPUS");
            for (const auto& [key, value] : codec.options)
                options = CSLSetNameValue(options, key, value);
            auto start = Clock::now();
            GDALDatasetH out = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), cols, rows, 1,
                                          GdalType<T>(), options);
            // GDALCreate does not take ownership of the list; freeing it here covers the failure
            // path below as well.
            CSLDestroy(options);
            if (!out) {
                std::printf("%-20s %-18s cannot be created: %s\n", what, codec.name,
                            CPLGetLastErrorMsg());
                break;
            }
            // GDALRasterIO takes one non-const buffer for both directions; with GF_Write it only
            // reads from it, which is why the const_cast leaves the grid unchanged.
            const CPLErr written =
                GDALRasterIO(GDALGetRasterBand(out, 1), GF_Write, 0, 0, cols, rows,
                             const_cast<T*>(grid.Data()), cols, rows, GdalType<T>(), 0, 0);
            // Closing belongs to the timed part: GDAL may still hold blocks in its cache, and they
            // are compressed and written at the latest here. Stopping the clock before it would
            // flatter the slow codecs.
            GDALClose(out);
            write = std::min(write, Since(start));
            if (written != CE_None) {
                std::printf("%-20s %-18s cannot be written\n", what, codec.name);
                break;
            }
            const char* openOptions[] = {"NUM_THREADS=ALL_CPUS", nullptr};
            start = Clock::now();
            GDALDatasetH in = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                         openOptions, nullptr);
            const CPLErr readBack =
                GDALRasterIO(GDALGetRasterBand(in, 1), GF_Read, 0, 0, cols, rows, back.data(), cols,
                             rows, GdalType<T>(), 0, 0);
            GDALClose(in);
            read = std::min(read, Since(start));
            // Compares bytes, not values, so a NaN matches itself and 0.0 differs from -0.0. One
            // failed run leaves same false for the codec, whatever the later runs give.
            same = same && readBack == CE_None &&
                   std::memcmp(back.data(), grid.Data(), back.size() * sizeof(T)) == 0;
        }
        std::printf("%-20s %-18s %9.1f MB %8.3f s write %8.3f s read %s\n", what, codec.name,
                    double(std::filesystem::file_size(path)) / 1e6, write, read,
                    same ? "" : "(cells differ)");
        // Shows each line as soon as it is measured, also when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: grid_codecs FOLDER [SIDE]\n");
        return 2;
    }
    GDALAllRegister();
    const std::filesystem::path folder = argv[1];
    const std::int64_t side = argc > 2 ? std::stoll(argv[2]) : 10000;
    auto dem = platform::testkit::FractalDem(side, side, 42);
    // Fill changes dem in place, so everything below, including the first Measure, works on the
    // filled surface.
    analysis::Fill(dem);
    const auto directions = analysis::FlowDirection(dem);
    // FlowAccumulation returns a variant of grid types; std::get throws std::bad_variant_access if
    // it does not hold int32 cells.
    const auto accumulation =
        std::get<raster::Grid<std::int32_t>>(analysis::FlowAccumulation(directions));
    std::int32_t maximum = 0;
    for (const auto v : accumulation)
        maximum = std::max(maximum, v);
    const auto environment = analysis::AnalysisEnvironment::FromGrid(dem.Geometry());
    // The threshold stands on the left, so below is 1 where the accumulation is less than it. With
    // a maximum of 12345 the threshold is round(123.45) = 123: a cell of 122 is below and becomes
    // NoData, one of exactly 123 stays a stream cell with value 1.
    const auto below =
        analysis::GreaterThan(analysis::Constant(std::round(maximum * 0.01), true, environment),
                              accumulation, environment);
    const auto streams = analysis::Int(analysis::SetNull(below, 1, environment), environment);
    const auto links = analysis::StreamLink(analysis::GridRef(streams), directions);
    const auto catchments = analysis::Watershed(directions, analysis::GridRef(links));
    Measure(folder, "filled DEM", dem);
    Measure(folder, "flow directions", directions);
    Measure(folder, "flow accumulation", accumulation);
    // Int also returns a variant, while Measure needs the concrete cell type; the visit supplies
    // it.
    std::visit([&](const auto& g) { Measure(folder, "streams", g); }, streams);
    Measure(folder, "stream links", links);
    Measure(folder, "catchments", catchments);
    return 0;
}
