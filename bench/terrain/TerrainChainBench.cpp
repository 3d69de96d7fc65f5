// terrain_chain_bench [--sizes=16,100] [--dem=fractal|flat|flats] [--runs=N] [--folder=DIR]
// [--keep]: the terrain chain as a user runs it, each step a process on GeoTIFF files:
// terrain_fill, then every command of the chain through `plotvane --accept-defaults --save run`,
// as scripts/demo.sh does, on a DEM of each size (millions of cells, square; 0.04 is 200 x 200),
// fractal, flat or in terraces (see Dem). For each step it prints the wall time and peak memory of
// the process, the time of the step's operator on the same grids in this process, and the time
// GDAL takes to read the step's input grids and write its output grids with the creation and open
// options of our GeoTIFFs, measured in the same run; the bound is the operator's time plus 1.5
// times GDAL's. Then the size and two checksums of every grid written: a 64-bit hash of its
// decoded cells and GDAL's own checksum (as `gdalinfo -checksum` prints it).
//
// The binaries are taken from the folder of this one (plotvane, terrain_fill) and the plugins
// from ../plugins beside it. DIR (default: a new folder under the system temporary folder) holds
// one folder per size and run, removed after it unless --keep is given.
#include "bench/terrain/ChainOperators.h"
#include "platform/raster/GeoTiffOptions.h"
#include "platform/raster/RasterDataset.h"
#include "platform/testkit/Dem.h"

#include <chrono>
#include <cpl_string.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gdal.h>
#include <gdal_alg.h>
#include <map>
#include <memory>
#include <ogr_srs_api.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
namespace analysis = platform::analysis;
namespace raster = platform::raster;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Finished {
    double wallSeconds = 0;
    double peakMegabytes = 0;
    int exitStatus = -1;
    std::string log;
};

// The child's side of RunProcess: runs the command with its output in `log` and writes its exit
// status, peak resident memory (KiB) and wall time (s) to `result`. This small process stands
// between the benchmark and the command because the kernel counts, in a process's peak memory, the
// memory of the process it was started from at the time of the exec: the benchmark's grids would
// be counted in every step. The wall time is taken here, from the fork to the command's end: this
// process is the benchmark's binary, and its own start (linking GDAL, about 40 ms) is no part of
// the command a user runs.
int RunChild(const char* log, const char* result, char** command)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(126);
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const double seconds = Since(start);
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ofstream(result) << exitStatus << " " << usage.ru_maxrss << " " << seconds << "\n";
    return 0;
}

// Runs a process with its output in `log`, and reports its wall time (as RunChild measured it)
// and the kernel's account of its peak resident memory.
Finished RunProcess(const std::vector<std::string>& arguments, const fs::path& log)
{
    const fs::path result = log.string() + ".result";
    std::vector<std::string> child = {fs::canonical("/proc/self/exe").string(), "--child",
                                      log.string(), result.string()};
    child.insert(child.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const auto& argument : child)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Finished finished;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    finished.wallSeconds = Since(start);
    long peakKilobytes = 0;
    double seconds = -1;
    std::ifstream(result) >> finished.exitStatus >> peakKilobytes >> seconds;
    if (seconds >= 0)
        finished.wallSeconds = seconds;
    fs::remove(result);
    finished.peakMegabytes = double(peakKilobytes) / 1024.0;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    finished.log = text.str();
    return finished;
}

char** OptionList(const std::vector<std::string>& options)
{
    char** list = nullptr;
    for (const auto& option : options)
        list = CSLAddString(list, option.c_str());
    return list;
}

GDALDataType GdalType(raster::CellType type)
{
    switch (type) {
    case raster::CellType::UInt8:
        return GDT_Byte;
    case raster::CellType::Int16:
        return GDT_Int16;
    case raster::CellType::Int32:
        return GDT_Int32;
    case raster::CellType::Float32:
        return GDT_Float32;
    case raster::CellType::Float64:
        break;
    }
    return GDT_Float64;
}

// GDAL alone: the whole band read in its own type with our open options.
double GdalReadSeconds(const fs::path& path)
{
    const auto start = Clock::now();
    char** options = OptionList(raster::GeoTiffOpenOptions());
    GDALDatasetH dataset =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, options, nullptr);
    CSLDestroy(options);
    if (!dataset)
        throw std::runtime_error("GDAL cannot open " + path.string());
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    const int cols = GDALGetRasterXSize(dataset), rows = GDALGetRasterYSize(dataset);
    const GDALDataType type = GDALGetRasterDataType(band);
    // Memory not cleared first, as a grid that is read is not: GDAL's threads fill it.
    const std::unique_ptr<std::byte[]> cells(
        new std::byte[std::size_t(cols) * std::size_t(rows) *
                      std::size_t(GDALGetDataTypeSizeBytes(type))]);
    const CPLErr read =
        GDALRasterIO(band, GF_Read, 0, 0, cols, rows, cells.get(), cols, rows, type, 0, 0);
    GDALClose(dataset);
    if (read != CE_None)
        throw std::runtime_error("GDAL cannot read " + path.string());
    return Since(start);
}

// GDAL alone: the grid written to a new GeoTIFF with our creation options, then removed.
double GdalWriteSeconds(const raster::AnyGrid& grid, const fs::path& path)
{
    const auto& g = raster::GeometryOf(grid);
    const raster::CellType type = raster::CellTypeOf(grid);
    const auto start = Clock::now();
    char** options = OptionList(raster::GeoTiffCreationOptions(type));
    GDALDatasetH dataset = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), int(g.cols),
                                      int(g.rows), 1, GdalType(type), options);
    CSLDestroy(options);
    if (!dataset)
        throw std::runtime_error("GDAL cannot create " + path.string());
    const CPLErr written = std::visit(
        [&](const auto& typed) {
            return GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Write, 0, 0, int(g.cols),
                                int(g.rows),
                                const_cast<void*>(static_cast<const void*>(typed.Data())),
                                int(g.cols), int(g.rows), GdalType(type), 0, 0);
        },
        grid);
    GDALClose(dataset);
    const double seconds = Since(start);
    fs::remove(path);
    if (written != CE_None)
        throw std::runtime_error("GDAL cannot write " + path.string());
    return seconds;
}

// A 64-bit hash of the decoded cells, eight bytes at a time.
std::uint64_t CellHash(const raster::AnyGrid& grid)
{
    return std::visit(
        [](const auto& g) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(g.Data());
            const std::size_t size = std::size_t(g.CellCount()) * sizeof(*g.Data());
            std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
            std::size_t i = 0;
            for (; i + 8 <= size; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, 8);
                h = (h ^ word) * 0xFF51AFD7ED558CCDull;
                h ^= h >> 29;
            }
            for (; i < size; ++i)
                h = (h ^ bytes[i]) * 0x100000001B3ull;
            return h;
        },
        grid);
}

int GdalChecksum(const fs::path& path)
{
    GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
    const int sum = GDALChecksumImage(GDALGetRasterBand(dataset, 1), 0, 0,
                                      GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset));
    GDALClose(dataset);
    return sum;
}

std::string UtmWkt()
{
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32613);
    char* wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return text;
}

struct Step {
    std::string name;
    std::string command;              // the plotvane ProgID's class, empty for the fill
    std::vector<std::string> inputs;  // grid names read
    std::vector<std::string> outputs; // grid names written
    // The step's operator on the grids of the chain; returns the grids it makes.
    std::function<std::map<std::string, raster::AnyGrid>(std::map<std::string, raster::AnyGrid>&)>
        compute;
};

struct Measured {
    std::string name;
    Finished process;
    double operatorSeconds = 0;
    double readSeconds = 0;
    double writeSeconds = 0;
    double gridMegabytes = 0; // the step's input and output grids in memory
    bool ok = false;
};

std::vector<Step> Steps(const analysis::AnalysisEnvironment& environment)
{
    using Grids = std::map<std::string, raster::AnyGrid>;
    const auto grid = [](Grids& grids, const std::string& name) -> raster::AnyGrid& {
        return grids.at(name);
    };
    return {
        {"fill",
         "",
         {"source"},
         {"NerinDEM"},
         [&environment, grid](Grids& grids) {
             // In place: nothing after the fill reads the unfilled DEM.
             auto dem = std::move(std::get<raster::Grid<float>>(grid(grids, "source")));
             grids.erase("source");
             analysis::Fill(dem);
             return Grids{{"NerinDEM", raster::AnyGrid(std::move(dem))}};
         }},
        {"flow direction",
         "clsFlowDirection",
         {"NerinDEM"},
         {"FlowDirGrid"},
         [&environment, grid](Grids& grids) {
             return Grids{{"FlowDirGrid", raster::AnyGrid(analysis::FlowDirection(
                                              analysis::GridRef(grid(grids, "NerinDEM"))))}};
         }},
        {"flow accumulation",
         "clsFlowAccumulation",
         {"FlowDirGrid"},
         {"FlowAccGrid"},
         [&environment, grid](Grids& grids) {
             return Grids{{"FlowAccGrid", analysis::FlowAccumulation(
                                              analysis::GridRef(grid(grids, "FlowDirGrid")))}};
         }},
        {"stream definition",
         "clsStreamDefinition",
         {"FlowAccGrid"},
         {"StreamGrid"},
         [&environment, grid](Grids& grids) {
             return Grids{{"StreamGrid", bench::terrain::StreamDefinition(
                                             grid(grids, "FlowAccGrid"), environment)}};
         }},
        {"stream segmentation",
         "clsStreamSegmentation",
         {"StreamGrid", "FlowDirGrid"},
         {"LinkGrid"},
         [&environment, grid](Grids& grids) {
             return Grids{{"LinkGrid",
                           raster::AnyGrid(analysis::StreamLink(
                               analysis::GridRef(grid(grids, "StreamGrid")),
                               std::get<raster::Grid<std::uint8_t>>(grid(grids, "FlowDirGrid"))))}};
         }},
        {"catchment grid",
         "clsWatershedDelineation",
         {"FlowDirGrid", "LinkGrid"},
         {"CatchmentGrid"},
         [&environment, grid](Grids& grids) {
             return Grids{{"CatchmentGrid",
                           raster::AnyGrid(analysis::Watershed(
                               std::get<raster::Grid<std::uint8_t>>(grid(grids, "FlowDirGrid")),
                               analysis::GridRef(grid(grids, "LinkGrid"))))}};
         }},
        {"catchment polygons",
         "clsWatershedPolyPro",
         {"CatchmentGrid"},
         {},
         [&environment, grid](Grids& grids) {
             analysis::RasterToPolygonPerValue(analysis::GridRef(grid(grids, "CatchmentGrid")),
                                               environment);
             return Grids{};
         }},
        {"drainage lines",
         "clsStreamSegmentlinePro",
         {"LinkGrid", "FlowDirGrid"},
         {},
         [&environment, grid](Grids& grids) {
             analysis::StreamToFeature(
                 analysis::GridRef(grid(grids, "LinkGrid")),
                 std::get<raster::Grid<std::uint8_t>>(grid(grids, "FlowDirGrid")));
             return Grids{};
         }},
        {"adjoint catchments", "clsAggregatedWatershed", {}, {}, nullptr},
        {"drainage points",
         "clsDrainagePoint",
         {"CatchmentGrid", "FlowAccGrid"},
         {},
         [&environment, grid](Grids& grids) {
             bench::terrain::DrainagePoints(grid(grids, "CatchmentGrid"),
                                            grid(grids, "FlowAccGrid"), environment);
             return Grids{};
         }},
        {"longest flow paths", "clsCatchmentLongestFp", {}, {}, nullptr},
    };
}

std::string Arg(int argc, char** argv, const std::string& key, const std::string& fallback)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(key + "=", 0) == 0)
            return std::string(argv[i]).substr(key.size() + 1);
    return fallback;
}

bool Flag(int argc, char** argv, const std::string& key)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] == key)
            return true;
    return false;
}

std::vector<double> Sizes(const std::string& list)
{
    std::vector<double> sizes;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        sizes.push_back(std::stod(item));
    return sizes;
}

// The DEM of a run: "fractal" (the default), "flat" (one elevation everywhere: every cell drains
// along the flats' step counts, and catchments are patchworks of parts that touch at corners) or
// "flats" (the fractal DEM in terraces of 50 m: large flats between slopes).
raster::Grid<float> Dem(const std::string& kind, std::int64_t side)
{
    auto dem = platform::testkit::FractalDem(side, side, 42);
    if (kind == "flat")
        std::fill(dem.begin(), dem.end(), 100.0f);
    else if (kind == "flats")
        for (float& z : dem)
            z = std::round(z / 50.0f) * 50.0f;
    else if (kind != "fractal")
        throw std::runtime_error("no DEM of the kind " + kind + " (fractal, flat or flats)");
    return dem;
}

// One run of the chain on a DEM of side x side cells in `folder`; `written` gets the table of the
// grids written.
std::vector<Measured> RunChain(const std::string& kind, std::int64_t side, const fs::path& folder,
                               const fs::path& bin, std::string& written)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "source");
    fs::create_directories(folder / "dem");
    const std::string wkt = UtmWkt();
    std::map<std::string, fs::path> files = {{"source", folder / "source" / "fractal.tif"},
                                             {"NerinDEM", folder / "dem" / "NerinDEM.tif"}};
    std::map<std::string, raster::AnyGrid> grids;
    {
        auto dem = Dem(kind, side);
        raster::RasterDataset::Create(files["source"], dem, wkt);
        grids.emplace("source", std::move(dem));
    }
    const auto environment =
        analysis::AnalysisEnvironment::FromGrid(raster::GeometryOf(grids.at("source")), wkt);
    const fs::path document = folder / "terrain.qmd";
    const std::vector<std::string> plotvane = {(bin / "plotvane").string(), "--plugins",
                                               (bin.parent_path() / "plugins").string()};
    std::vector<Measured> measured;
    for (const Step& step : Steps(environment)) {
        Measured m;
        m.name = step.name;
        std::vector<std::string> arguments;
        if (step.command.empty()) {
            arguments = {(bin / "terrain_fill").string(), files["source"].string(),
                         files["NerinDEM"].string()};
        } else {
            arguments = plotvane;
            for (const char* a : {"--document", "", "--accept-defaults", "--save", "run"})
                arguments.push_back(a);
            arguments[4] = document.string();
            arguments.push_back("Quellith9." + step.command);
        }
        m.process = RunProcess(arguments, folder / (step.name + ".log"));
        m.ok = m.process.exitStatus == 0 &&
               (step.command.empty() ||
                m.process.log.find("successfully completed!") != std::string::npos);
        if (!m.ok) {
            std::fprintf(stderr, "%s failed (exit %d):\n%s\n", step.name.c_str(),
                         m.process.exitStatus, m.process.log.c_str());
            measured.push_back(m);
            break;
        }
        if (step.command.empty()) {
            // The document the host steps share, with the filled DEM as its first layer.
            for (const auto& command :
                 {std::vector<std::string>{plotvane[0], plotvane[1], plotvane[2], "new",
                                           document.string()},
                  std::vector<std::string>{plotvane[0], plotvane[1], plotvane[2], "add",
                                           document.string(), files["NerinDEM"].string()}})
                if (RunProcess(command, folder / "document.log").exitStatus != 0)
                    throw std::runtime_error("cannot make the document " + document.string());
        }
        for (const auto& output : step.outputs)
            if (!files.count(output))
                files[output] = folder / "Layers" / (output + ".tif");
        for (const auto& input : step.inputs)
            m.readSeconds += GdalReadSeconds(files.at(input));
        // The operator runs on the grids of the files the chain made, read here.
        for (const auto& name : step.outputs)
            grids.insert_or_assign(name, raster::RasterDataset::Open(files.at(name)).Read());
        if (step.compute) {
            const auto start = Clock::now();
            const auto made = step.compute(grids);
            m.operatorSeconds = Since(start);
            for (const auto& [name, made_grid] : made)
                if (CellHash(made_grid) != CellHash(grids.at(name)))
                    std::fprintf(stderr, "%s: the operator here and the file %s differ\n",
                                 step.name.c_str(), files.at(name).c_str());
        }
        for (const auto& output : step.outputs)
            m.writeSeconds += GdalWriteSeconds(grids.at(output), folder / "gdal-write.tif");
        for (const auto* names : {&step.inputs, &step.outputs})
            for (const auto& name : *names)
                if (grids.count(name))
                    m.gridMegabytes +=
                        std::visit(
                            [](const auto& g) { return double(g.CellCount() * sizeof(*g.Data())); },
                            grids.at(name)) /
                        (1024.0 * 1024.0);
        measured.push_back(m);
        std::fflush(stdout);
    }
    {
        // The fixed cost of a host process: start-up, the document read, no grid.
        Measured m;
        m.name = "host, no grid (show)";
        m.process = RunProcess({plotvane[0], plotvane[1], plotvane[2], "show", document.string()},
                               folder / "show.log");
        m.ok = m.process.exitStatus == 0;
        measured.push_back(m);
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-20s %8s %12s %18s %14s\n", "grid", "type", "file size",
                  "cell hash", "GDAL checksum");
    written = line;
    for (const auto& [name, path] : files)
        if (fs::exists(path) && grids.count(name)) {
            std::snprintf(
                line, sizeof line, "%-20s %8s %9.1f MB %18llx %14d\n", name.c_str(),
                std::string(raster::CellTypeName(raster::CellTypeOf(grids.at(name)))).c_str(),
                double(fs::file_size(path)) / 1e6,
                static_cast<unsigned long long>(CellHash(grids.at(name))), GdalChecksum(path));
            written += line;
        }
    return measured;
}

void Print(const std::vector<Measured>& steps)
{
    std::printf("%-20s %8s %8s %8s %8s %8s %7s %9s %9s\n", "step", "wall s", "op s", "read s",
                "write s", "bound s", "wall/b", "peak MB", "grids MB");
    double chain = 0;
    for (const auto& m : steps) {
        const double bound = m.operatorSeconds + 1.5 * (m.readSeconds + m.writeSeconds);
        std::printf("%-20s %8.3f %8.3f %8.3f %8.3f %8.3f %7.2f %9.0f %9.0f%s\n", m.name.c_str(),
                    m.process.wallSeconds, m.operatorSeconds, m.readSeconds, m.writeSeconds, bound,
                    bound > 0 ? m.process.wallSeconds / bound : 0.0, m.process.peakMegabytes,
                    m.gridMegabytes, m.ok ? "" : "  FAILED");
        if (m.name == "fill" || m.name == "flow direction" || m.name == "flow accumulation")
            chain += m.process.wallSeconds;
    }
    std::printf("fill + flow direction + flow accumulation as processes: %.3f s\n", chain);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 4 && std::string(argv[1]) == "--child")
        return RunChild(argv[2], argv[3], argv + 4);
    try {
        GDALAllRegister();
        const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
        const auto sizes = Sizes(Arg(argc, argv, "--sizes", "16,100"));
        const std::string kind = Arg(argc, argv, "--dem", "fractal");
        const int runs = std::stoi(Arg(argc, argv, "--runs", "1"));
        const bool keep = Flag(argc, argv, "--keep");
        fs::path root = Arg(argc, argv, "--folder", "");
        if (root.empty()) {
            std::string pattern = (fs::temp_directory_path() / "terrain-chain.XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder under the temporary folder");
            root = pattern;
        }
        for (const auto millions : sizes) {
            const auto side = std::int64_t(std::llround(std::sqrt(double(millions) * 1e6)));
            for (int run = 1; run <= runs; ++run) {
                char load[64] = "";
                if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                    if (!std::fgets(load, sizeof load, f))
                        load[0] = 0;
                    std::fclose(f);
                }
                std::printf("\n%s DEM, %lld x %lld cells, run %d, load %s", kind.c_str(),
                            static_cast<long long>(side), static_cast<long long>(side), run, load);
                const fs::path folder =
                    root / (kind + "-" + std::to_string(side) + "-" + std::to_string(run));
                std::string written;
                Print(RunChain(kind, side, folder, bin, written));
                std::fputs(written.c_str(), stdout);
                if (!keep)
                    fs::remove_all(folder);
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terrain_chain_bench: %s\n", e.what());
        return 1;
    }
}
