// terrain_chain_bench [--sizes=16,100] [--dem=fractal|flat|flats] [--runs=N] [--folder=DIR]
// [--keep] [--host=BUILD] [--peers] [--peer-timeout=SECONDS]: the terrain chain as a user runs it,
// on a DEM of each size (millions of cells, square; 0.04 is 200 x 200), fractal, flat or in
// terraces (see Dem), written as a GeoTIFF with our creation options. Every step is a process,
// `plotvane --accept-defaults --save run Quellith9.<command>` on one map document, as
// scripts/demo.sh runs it: fill sinks on the DEM added as the layer "DEM", then flow direction,
// flow accumulation, stream definition, stream segmentation, catchment grid, catchment polygons,
// drainage lines, adjoint catchments, drainage points and the catchments' longest flow paths,
// every dialog answered with its default.
//
// Beside each step, in the same run, its plain copy: a process of this program (the same GDAL and
// platform libraries, no plugins) that reads the step's input grids with our reader, makes one
// pass over their cells in memory, fills grids of the step's outputs from raw copies of their
// cells (written beside them by this program before, so read from the page cache) and writes
// them as GeoTIFFs with our writer; the pass and the fill run on the threads an operator runs on
// such a grid, waiting as the host's do. For a step that makes feature classes it reads the
// feature classes the step read and copies those it made into a new GeoPackage with OGR. "x copy"
// is the step's wall time over its copy's: what the step costs beyond moving its data. It is no
// bound: a step that does little more than move its data (stream definition compares each cell
// with the threshold) comes out near 1, on a busy machine also below it.
// For each process: wall time, CPU time (user + system, the kernel's account) and peak memory.
// Then the size and two checksums of every grid written (a 64-bit hash of its decoded cells and
// GDAL's own, as `gdalinfo -checksum` prints it) and a hash of what `ogrinfo -al` prints of each
// feature class (the lines naming the file left out), to compare the outputs of two builds
// (--host=BUILD runs BUILD/bin/plotvane with BUILD/plugins; the default is this build).
//
// --peers runs, on the same DEM file, the peers installed from Debian's packages (grass-core,
// saga; not part of scripts/install-deps.sh), each as a process as its user starts it:
//   GRASS 8.2: a location made from the GeoTIFF (grass -c DEM -e, not timed), the DEM linked into
//     it with `r.external` (timed apart), then `r.fill.dir input=dem output=filled
//     direction=fdir` (fill and D8 directions) and `r.watershed -s elevation=dem
//     accumulation=acc drainage=dir memory=<the DEM's size x 40 in MB>` (D8 directions and
//     accumulation over the unfilled DEM, its least-cost search standing in for the fill), each
//     `grass LOCATION/PERMANENT --exec MODULE ...`, results in GRASS's own raster format;
//     `r.out.gdal` of the filled DEM and of the accumulation to tiled ZSTD GeoTIFFs (timed apart).
//   SAGA 8.5: `saga_cmd -f=q ta_preprocessor 5 -ELEV=DEM.tif -FILLED=filled.tif -MINSLOPE=0`
//     (Fill Sinks XXL, Wang & Liu, flats left flat as ours) and `saga_cmd -f=q ta_hydrology 0
//     -ELEVATION=filled.tif -FLOW=acc.tif -METHOD=0 -FLOW_UNIT=0` (top-down D8 accumulation,
//     which makes its directions itself), reading and writing GeoTIFF through GDAL, with the
//     threads SAGA starts by default and again on one thread (OMP_NUM_THREADS=1): on a loaded
//     machine its default accumulation took 9 to 73 times longer than on one thread (at 100 and
//     at 1 M cells).
// A peer process is ended after --peer-timeout seconds (default 900) and shown as "> N s". The
// peers run in each run right after the chain, so that their figures and ours are taken at the
// same load: each is printed with the load it started at, and after the runs of a size each
// peer's least and median with the loads of its runs.
//
// After the runs of a size, each step's least and median over them. The load average is printed
// before every process: the machine is shared, and figures taken under a load above the number
// of cores say little. DIR (default: a new folder under the system temporary folder) holds one
// folder per size and run, removed after it unless --keep is given.
#include "platform/analysis/Parallelism.h"
#include "platform/raster/RasterDataset.h"
#include "platform/testkit/Dem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cpl_string.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gdal.h>
#include <gdal_alg.h>
#include <map>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <omp.h>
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
namespace raster = platform::raster;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0;
    in >> one >> five;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", one);
    return text;
}

struct Finished {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    int exitStatus = -1;
    std::string load; // the one-minute load average when it started
    std::string log;
};

// The child's side of RunProcess: runs the command with its output in `log` and writes its exit
// status, peak resident memory (KiB), CPU time and wall time (s) to `result`. This small process
// stands between the benchmark and the command because the kernel counts, in a process's peak
// memory, the memory of the process it was started from at the time of the exec: the benchmark's
// grids would be counted in every step. The wall time is taken here, from the fork to the
// command's end: this process is the benchmark's binary, and its own start (linking GDAL, about
// 40 ms) is no part of the command a user runs.
int RunChild(const char* log, const char* result, char** command)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(126);
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const double seconds = Since(start);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ofstream(result) << exitStatus << " " << usage.ru_maxrss << " " << cpu << " " << seconds
                          << "\n";
    return 0;
}

// Runs a process with its output in `log`, and reports its wall time, CPU time and peak resident
// memory as RunChild measured them. `environment` is added to this process's.
Finished RunProcess(const std::vector<std::string>& arguments, const fs::path& log,
                    const std::vector<std::string>& environment = {})
{
    const fs::path result = log.string() + ".result";
    std::vector<std::string> child = {fs::canonical("/proc/self/exe").string(), "--child",
                                      log.string(), result.string()};
    child.insert(child.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const auto& argument : child)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry; ++entry)
        envp.push_back(*entry);
    envp.push_back(nullptr);
    Finished finished;
    finished.load = Load();
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    finished.wallSeconds = Since(start);
    long peakKilobytes = 0;
    double cpu = 0, seconds = -1;
    std::ifstream(result) >> finished.exitStatus >> peakKilobytes >> cpu >> seconds;
    if (seconds >= 0)
        finished.wallSeconds = seconds;
    finished.cpuSeconds = cpu;
    fs::remove(result);
    finished.peakMegabytes = double(peakKilobytes) / 1024.0;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    finished.log = text.str();
    return finished;
}

std::uint64_t Hash(const void* data, std::size_t size, std::uint64_t h = 0x9E3779B97F4A7C15ull)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    h ^= size;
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
}

// A 64-bit hash of the decoded cells, eight bytes at a time.
std::uint64_t CellHash(const raster::AnyGrid& grid)
{
    return std::visit(
        [](const auto& g) {
            return Hash(g.Data(), std::size_t(g.CellCount()) * sizeof(*g.Data()));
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

// ---- the plain copy, in a process of its own -------------------------------------------------

// The copy's pass over a grid's cells: on the threads an operator runs on such a grid, as the
// steps make theirs, and in vector lanes, so that the sum's chain of additions does not make it
// slower than reading the cells.
template <class T> double SumOfCells(const raster::Grid<T>& grid)
{
    const platform::analysis::WorkThreadsScope threads(grid.CellCount());
    const T* cells = grid.Data();
    const std::int64_t n = grid.CellCount();
    double sum = 0;
#pragma omp parallel for simd schedule(static) reduction(+ : sum)
    for (std::int64_t k = 0; k < n; ++k)
        sum += double(cells[k]);
    return sum;
}

// Fills the grid's cells from the raw file, a stretch of it per thread: the threads an operator
// runs on touch the new grid's pages first, as a step's threads touch those of the grid it makes.
template <class T> void ReadRawCells(const fs::path& raw, raster::Grid<T>& grid)
{
    const int fd = open(raw.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + raw.string());
    const platform::analysis::WorkThreadsScope threads(grid.CellCount());
    const std::int64_t bytes = grid.CellCount() * std::int64_t(sizeof(T));
    auto* const cells = reinterpret_cast<char*>(grid.Data());
    std::atomic<bool> complete = true;
#pragma omp parallel
    {
        const std::int64_t part = omp_get_thread_num(), parts = omp_get_num_threads();
        for (std::int64_t at = bytes * part / parts, end = bytes * (part + 1) / parts; at < end;) {
            const ssize_t got = pread(fd, cells + at, std::size_t(end - at), off_t(at));
            if (got <= 0) {
                complete = false;
                break;
            }
            at += got;
        }
    }
    close(fd);
    if (!complete)
        throw std::runtime_error("cannot read " + raw.string());
}

// An empty grid of the cell type: the alternatives of AnyGrid are in the order of CellType.
raster::AnyGrid EmptyGrid(raster::CellType type)
{
    switch (type) {
    case raster::CellType::UInt8:
        return raster::Grid<std::uint8_t>();
    case raster::CellType::Int16:
        return raster::Grid<std::int16_t>();
    case raster::CellType::Int32:
        return raster::Grid<std::int32_t>();
    case raster::CellType::Float32:
        return raster::Grid<float>();
    case raster::CellType::Float64:
        break;
    }
    return raster::Grid<double>();
}

// --copy SCRATCH [--grid IN.tif]... [--made OUT.tif RAW]... [--layer GPKG NAME]...
// [--made-layer GPKG NAME]...: what a step cannot avoid doing, done plainly (see the head).
int RunCopy(int argc, char** argv)
{
    GDALAllRegister();
    const fs::path scratch = argv[2];
    fs::create_directories(scratch);
    double sum = 0; // read at the end, so that the pass over the cells is not left out
    GDALDatasetH copied = nullptr;
    for (int i = 3; i < argc; ++i) {
        const std::string what = argv[i];
        if (what == "--grid" && i + 1 < argc) {
            const raster::AnyGrid grid = raster::RasterDataset::Open(argv[++i]).Read();
            std::visit([&](const auto& g) { sum += SumOfCells(g); }, grid);
        } else if (what == "--made" && i + 2 < argc) {
            const fs::path out = argv[++i], raw = argv[++i];
            const auto dataset = raster::RasterDataset::Open(out); // the header alone
            std::visit(
                [&](const auto& empty) {
                    using T = typename std::decay_t<decltype(empty)>::value_type;
                    std::optional<T> noData;
                    if (dataset.NoData())
                        noData = T(*dataset.NoData());
                    auto g = raster::Grid<T>::Uninitialized(dataset.Geometry(), noData);
                    ReadRawCells(raw, g);
                    raster::RasterDataset::Create(scratch / out.filename(),
                                                  raster::AnyGrid(std::move(g)),
                                                  dataset.GetSpatialReference().wkt);
                },
                EmptyGrid(dataset.Type()));
        } else if ((what == "--layer" || what == "--made-layer") && i + 2 < argc) {
            const std::string file = argv[++i], name = argv[++i];
            GDALDatasetH source = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                             nullptr, nullptr, nullptr);
            OGRLayerH layer = source ? GDALDatasetGetLayerByName(source, name.c_str()) : nullptr;
            if (!layer)
                throw std::runtime_error("no layer " + name + " in " + file);
            if (what == "--layer") {
                OGR_L_ResetReading(layer);
                while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                    sum += double(OGR_F_GetFID(feature));
                    OGR_F_Destroy(feature);
                }
            } else {
                if (!copied)
                    copied =
                        GDALCreate(GDALGetDriverByName("GPKG"), (scratch / "copy.gpkg").c_str(), 0,
                                   0, 0, GDT_Unknown, nullptr);
                if (!copied)
                    throw std::runtime_error("cannot create the copy's GeoPackage");
                GDALDatasetStartTransaction(copied, FALSE);
                if (!GDALDatasetCopyLayer(copied, layer, name.c_str(), nullptr))
                    throw std::runtime_error("cannot copy " + name);
                GDALDatasetCommitTransaction(copied);
            }
            GDALClose(source);
        } else {
            std::fprintf(stderr, "copy: cannot use %s\n", what.c_str());
            return 2;
        }
    }
    if (copied)
        GDALClose(copied);
    std::printf("copied (%g)\n", sum);
    return 0;
}

// ---- the chain -------------------------------------------------------------------------------

// The copy's threads wait as the host's do (see platform/analysis/IdleThreads.h), which the
// runtime this program is linked with reads before its main: they are set for the copy's process.
std::vector<std::string> CopyEnvironment()
{
    const auto chosen = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (chosen("OMP_WAIT_POLICY") || chosen("GOMP_SPINCOUNT"))
        return {};
    return {"OMP_WAIT_POLICY=PASSIVE"};
}

struct Step {
    std::string name;
    std::string command;                // the plotvane ProgID's class
    std::vector<std::string> inputs;    // grids read
    std::vector<std::string> outputs;   // grids written
    std::vector<std::string> layersIn;  // feature classes read
    std::vector<std::string> layersOut; // feature classes made
};

const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {"fill", "clsFillSinks", {"DEM"}, {"NerinDEM"}, {}, {}},
        {"flow direction", "clsFlowDirection", {"NerinDEM"}, {"FlowDirGrid"}, {}, {}},
        {"flow accumulation", "clsFlowAccumulation", {"FlowDirGrid"}, {"FlowAccGrid"}, {}, {}},
        {"stream definition", "clsStreamDefinition", {"FlowAccGrid"}, {"StreamGrid"}, {}, {}},
        {"stream segmentation",
         "clsStreamSegmentation",
         {"StreamGrid", "FlowDirGrid"},
         {"LinkGrid"},
         {},
         {}},
        {"catchment grid",
         "clsWatershedDelineation",
         {"FlowDirGrid", "LinkGrid"},
         {"CatchmentGrid"},
         {},
         {}},
        {"catchment polygons", "clsWatershedPolyPro", {"CatchmentGrid"}, {}, {}, {"Catchment"}},
        {"drainage lines",
         "clsStreamSegmentlinePro",
         {"LinkGrid", "FlowDirGrid"},
         {},
         {},
         {"DrainageLine"}},
        {"adjoint catchments",
         "clsAggregatedWatershed",
         {},
         {},
         {"Catchment", "DrainageLine"},
         {"AdjointCatchment"}},
        {"drainage points",
         "clsDrainagePoint",
         {"CatchmentGrid", "FlowAccGrid"},
         {},
         {"Catchment"},
         {"DrainagePoint"}},
        {"longest flow paths",
         "clsCatchmentLongestFp",
         {"FlowDirGrid"},
         {},
         {"Catchment"},
         {"LongestFlowPathCat"}},
    };
    return steps;
}

struct Measured {
    std::string name;
    Finished step;
    std::optional<Finished> copy;
    bool ok = false;
};

struct Chain {
    std::vector<Measured> steps;
    std::vector<Measured> peers;
    std::string written; // the table of outputs
};

// What `ogrinfo -al` prints of a feature class, hashed, without the lines that name the file.
std::string LayerDigest(const fs::path& gpkg, const std::string& layer, const fs::path& scratch)
{
    const Finished info = RunProcess({"ogrinfo", "-al", gpkg.string(), layer}, scratch);
    std::istringstream in(info.log);
    std::string kept, line;
    long features = -1;
    while (std::getline(in, line)) {
        if (line.find(gpkg.string()) != std::string::npos)
            continue;
        if (line.rfind("Feature Count: ", 0) == 0)
            features = std::stol(line.substr(15));
        kept += line + "\n";
    }
    char text[96];
    std::snprintf(text, sizeof text, "%ld features, ogrinfo -al %016llx", features,
                  static_cast<unsigned long long>(Hash(kept.data(), kept.size())));
    return info.exitStatus == 0 ? text : "ogrinfo failed";
}

// The DEM of a run: "fractal" (the default), "flat" (one elevation everywhere) or "flats" (the
// fractal DEM in terraces of 50 m: large flats between slopes).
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

void WriteRaw(const raster::AnyGrid& grid, const fs::path& path)
{
    std::visit(
        [&](const auto& g) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(g.Data()),
                      std::streamsize(g.CellCount() * std::int64_t(sizeof(*g.Data()))));
        },
        grid);
}

void RunChain(Chain& chain, const std::string& kind, std::int64_t side, const fs::path& folder,
              const fs::path& host)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "source");
    fs::create_directories(folder / "raw");
    fs::create_directories(folder / "logs");
    const fs::path dem = folder / "source" / "dem.tif";
    raster::RasterDataset::Create(dem, Dem(kind, side), UtmWkt());
    const fs::path document = folder / "terrain.qmd", gpkg = folder / "terrain.gpkg";
    const std::vector<std::string> plotvane = {(host / "bin" / "plotvane").string(), "--plugins",
                                               (host / "plugins").string()};
    const auto host_command = [&](std::vector<std::string> tail) {
        std::vector<std::string> line = plotvane;
        line.insert(line.end(), tail.begin(), tail.end());
        return line;
    };
    if (RunProcess(host_command({"new", document.string()}), folder / "logs" / "new").exitStatus !=
            0 ||
        RunProcess(host_command({"--name", "DEM", "add", document.string(), dem.string()}),
                   folder / "logs" / "add")
                .exitStatus != 0)
        throw std::runtime_error("cannot make the document " + document.string());
    std::map<std::string, fs::path> files = {{"DEM", dem}};
    const fs::path self = fs::canonical("/proc/self/exe");
    for (const Step& step : Steps()) {
        Measured m;
        m.name = step.name;
        m.step = RunProcess(host_command({"--document", document.string(), "--accept-defaults",
                                          "--save", "run", "Quellith9." + step.command}),
                            folder / "logs" / step.command);
        m.ok = m.step.exitStatus == 0 &&
               m.step.log.find("successfully completed!") != std::string::npos;
        if (!m.ok) {
            std::fprintf(stderr, "%s failed (exit %d):\n%s\n", step.name.c_str(), m.step.exitStatus,
                         m.step.log.c_str());
            chain.steps.push_back(m);
            return;
        }
        std::vector<std::string> copy = {self.string(), "--copy", (folder / "scratch").string()};
        for (const auto& input : step.inputs) {
            copy.push_back("--grid");
            copy.push_back(files.at(input).string());
        }
        for (const auto& output : step.outputs) {
            files[output] = folder / "Layers" / (output + ".tif");
            const fs::path raw = folder / "raw" / (output + ".bin");
            WriteRaw(raster::RasterDataset::Open(files[output]).Read(), raw);
            copy.push_back("--made");
            copy.push_back(files[output].string());
            copy.push_back(raw.string());
        }
        for (const auto* layers : {&step.layersIn, &step.layersOut})
            for (const auto& layer : *layers) {
                copy.push_back(layers == &step.layersIn ? "--layer" : "--made-layer");
                copy.push_back(gpkg.string());
                copy.push_back(layer);
            }
        m.copy = RunProcess(copy, folder / "logs" / (step.command + ".copy"), CopyEnvironment());
        if (m.copy->exitStatus != 0)
            std::fprintf(stderr, "the copy of %s failed:\n%s\n", step.name.c_str(),
                         m.copy->log.c_str());
        fs::remove_all(folder / "scratch");
        for (const auto& output : step.outputs)
            fs::remove(folder / "raw" / (output + ".bin"));
        chain.steps.push_back(m);
    }
    {
        // The fixed cost of a host process: start-up, the document read, no grid.
        Measured m;
        m.name = "host, no grid (show)";
        m.step = RunProcess(host_command({"show", document.string()}), folder / "logs" / "show");
        m.ok = m.step.exitStatus == 0;
        chain.steps.push_back(m);
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-20s %8s %12s %18s %14s\n", "grid", "type", "file size",
                  "cell hash", "GDAL checksum");
    chain.written = line;
    for (const auto& [name, path] : files) {
        if (name == "DEM")
            continue;
        const raster::AnyGrid grid = raster::RasterDataset::Open(path).Read();
        std::snprintf(line, sizeof line, "%-20s %8s %9.1f MB %18llx %14d\n", name.c_str(),
                      std::string(raster::CellTypeName(raster::CellTypeOf(grid))).c_str(),
                      double(fs::file_size(path)) / 1e6,
                      static_cast<unsigned long long>(CellHash(grid)), GdalChecksum(path));
        chain.written += line;
    }
    for (const Step& step : Steps())
        for (const auto& layer : step.layersOut)
            chain.written +=
                layer + ": " + LayerDigest(gpkg, layer, folder / "logs" / "ogrinfo") + "\n";
}

// ---- the peers -------------------------------------------------------------------------------

Measured Peer(const std::string& name, std::vector<std::string> command, const fs::path& log,
              int timeout, const std::vector<std::string>& environment = {})
{
    command.insert(command.begin(), {"timeout", std::to_string(timeout)});
    Measured m;
    m.name = name;
    m.step = RunProcess(command, log, environment);
    m.ok = m.step.exitStatus == 0;
    if (!m.ok && m.step.exitStatus != 124)
        std::fprintf(stderr, "%s failed (exit %d):\n%s\n", name.c_str(), m.step.exitStatus,
                     m.step.log.c_str());
    return m;
}

void RunPeers(Chain& chain, std::int64_t side, const fs::path& folder, int timeout)
{
    const fs::path dem = folder / "source" / "dem.tif", logs = folder / "logs";
    const fs::path grass = folder / "grass", saga = folder / "saga";
    fs::create_directories(grass);
    fs::create_directories(saga);
    const std::string location = (grass / "location").string();
    if (RunProcess({"grass", "-c", dem.string(), "-e", location}, logs / "grass-location")
            .exitStatus != 0)
        throw std::runtime_error("cannot make a GRASS location from " + dem.string());
    const auto inGrass = [&](std::vector<std::string> module) {
        module.insert(module.begin(), {"grass", location + "/PERMANENT", "--exec"});
        return module;
    };
    const std::string memory = std::to_string(std::max<std::int64_t>(300, side * side * 40 >> 20));
    auto& peers = chain.peers;
    peers.push_back(Peer("GRASS r.external (link)",
                         inGrass({"r.external", "input=" + dem.string(), "output=dem"}),
                         logs / "r.external", timeout));
    peers.push_back(Peer("GRASS r.fill.dir",
                         inGrass({"r.fill.dir", "input=dem", "output=filled", "direction=fdir"}),
                         logs / "r.fill.dir", timeout));
    peers.push_back(Peer("GRASS r.watershed -s",
                         inGrass({"r.watershed", "-s", "elevation=dem", "accumulation=acc",
                                  "drainage=dir", "memory=" + memory}),
                         logs / "r.watershed", timeout));
    for (const auto& [map, type] : {std::pair{"filled", "Float32"}, {"acc", "Float64"}})
        if (peers[1].ok || std::string(map) == "acc")
            peers.push_back(
                Peer(std::string("GRASS r.out.gdal ") + map,
                     inGrass({"r.out.gdal", "input=" + std::string(map),
                              "output=" + (grass / (std::string(map) + ".tif")).string(),
                              "format=GTiff", std::string("type=") + type,
                              "createopt=TILED=YES,COMPRESS=ZSTD,BIGTIFF=IF_SAFER"}),
                     logs / (std::string("r.out.gdal-") + map), timeout));
    const std::string filled = (saga / "filled.tif").string();
    peers.push_back(Peer("SAGA Fill Sinks XXL",
                         {"saga_cmd", "-f=q", "ta_preprocessor", "5", "-ELEV=" + dem.string(),
                          "-FILLED=" + filled, "-MINSLOPE=0"},
                         logs / "saga-fill", timeout));
    if (peers.back().ok)
        for (const bool one : {false, true})
            peers.push_back(Peer(
                one ? "SAGA D8 accumulation, 1 thread" : "SAGA D8 accumulation",
                {"saga_cmd", "-f=q", "ta_hydrology", "0", "-ELEVATION=" + filled,
                 "-FLOW=" + (saga / "acc.tif").string(), "-METHOD=0", "-FLOW_UNIT=0"},
                logs / (one ? "saga-acc-1" : "saga-acc"), timeout,
                one ? std::vector<std::string>{"OMP_NUM_THREADS=1"} : std::vector<std::string>{}));
}

// ---- the report ------------------------------------------------------------------------------

void Print(const Chain& chain, int timeout)
{
    std::printf("%-31s %8s %7s %8s %6s | %8s %7s %8s | %7s\n", "step", "wall s", "cpu s", "peak MB",
                "load", "copy s", "cpu s", "peak MB", "x copy");
    double chainWall = 0, chainCpu = 0;
    for (const auto& m : chain.steps) {
        std::printf("%-31s %8.3f %7.3f %8.0f %6s", m.name.c_str(), m.step.wallSeconds,
                    m.step.cpuSeconds, m.step.peakMegabytes, m.step.load.c_str());
        if (m.copy)
            std::printf(" | %8.3f %7.3f %8.0f | %7.2f", m.copy->wallSeconds, m.copy->cpuSeconds,
                        m.copy->peakMegabytes, m.step.wallSeconds / m.copy->wallSeconds);
        std::printf("%s\n", m.ok ? "" : "  FAILED");
        if (m.name == "fill" || m.name == "flow direction" || m.name == "flow accumulation") {
            chainWall += m.step.wallSeconds;
            chainCpu += m.step.cpuSeconds;
        }
    }
    std::printf("fill + flow direction + flow accumulation as processes: %.3f s, %.3f s CPU\n",
                chainWall, chainCpu);
    for (const auto& m : chain.peers) {
        if (m.step.exitStatus == 124)
            std::printf("%-31s %8s %7s %8s %6s\n", m.name.c_str(),
                        ("> " + std::to_string(timeout)).c_str(), "", "", m.step.load.c_str());
        else
            std::printf("%-31s %8.3f %7.3f %8.0f %6s%s\n", m.name.c_str(), m.step.wallSeconds,
                        m.step.cpuSeconds, m.step.peakMegabytes, m.step.load.c_str(),
                        m.ok ? "" : "  FAILED");
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Over the runs of one size, each step's least and median wall time, CPU time and their ratio,
// peak memory (also per cell) and time over its copy, and the loads they ran at: on a shared
// machine the least is the nearest to what the step needs, the median what a user sees.
void PrintSummary(const std::vector<Chain>& chains, std::int64_t cells)
{
    if (chains.size() < 2)
        return;
    std::printf("\nover %zu runs: min / median\n", chains.size());
    std::printf("%-31s %15s %15s %11s %9s %6s %13s %11s\n", "step", "wall s", "cpu s", "cpu/wall",
                "peak MB", "B/cell", "x copy", "load");
    const std::string chainName = "fill + direction + accumulation";
    std::vector<std::string> names;
    for (const auto& m : chains.front().steps) {
        names.push_back(m.name);
        if (m.name == "flow accumulation")
            names.push_back(chainName);
    }
    std::vector<Chain> withSums = chains;
    for (auto& chain : withSums) {
        Measured sum;
        sum.name = chainName;
        sum.ok = true;
        double load = 0;
        for (const auto& m : chain.steps)
            if (m.name == "fill" || m.name == "flow direction" || m.name == "flow accumulation") {
                sum.ok = sum.ok && m.ok;
                sum.step.wallSeconds += m.step.wallSeconds;
                sum.step.cpuSeconds += m.step.cpuSeconds;
                sum.step.peakMegabytes = std::max(sum.step.peakMegabytes, m.step.peakMegabytes);
                load = std::max(load, std::stod(m.step.load));
            }
        sum.step.load = std::to_string(load);
        chain.steps.push_back(sum);
    }
    for (const auto& name : names) {
        std::vector<double> wall, cpu, ratio, peak, copy, load;
        for (const auto& chain : withSums)
            for (const auto& m : chain.steps)
                if (m.name == name && m.ok) {
                    wall.push_back(m.step.wallSeconds);
                    cpu.push_back(m.step.cpuSeconds);
                    ratio.push_back(m.step.cpuSeconds / m.step.wallSeconds);
                    peak.push_back(m.step.peakMegabytes);
                    load.push_back(std::stod(m.step.load));
                    if (m.copy)
                        copy.push_back(m.step.wallSeconds / m.copy->wallSeconds);
                }
        if (wall.empty())
            continue;
        const auto least = [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        };
        std::printf("%-31s %6.3f / %6.3f %6.3f / %6.3f %4.1f / %4.1f %9.0f %6.1f", name.c_str(),
                    least(wall), Median(wall), least(cpu), Median(cpu), least(ratio), Median(ratio),
                    Median(peak), Median(peak) * 1048576.0 / double(cells));
        if (!copy.empty())
            std::printf(" %5.2f / %5.2f", least(copy), Median(copy));
        else
            std::printf(" %13s", "");
        std::printf(" %4.1f-%4.1f\n", least(load), *std::max_element(load.begin(), load.end()));
    }
}

// Over the runs of one size, each peer's least and median wall and CPU time and the loads it
// ran at, beside which the chain's own figures above were taken: a peer's figure is quoted with
// ours of the same runs only. A peer ended by the time limit counts as that limit. Then each
// peer's processes that stand for fill + direction + accumulation, added up run by run.
void PrintPeerSummary(const std::vector<Chain>& chains, int timeout)
{
    if (chains.size() < 2 || chains.front().peers.empty())
        return;
    const std::vector<std::pair<std::string, std::vector<std::string>>> sums = {
        {"GRASS link, r.watershed, out",
         {"GRASS r.external (link)", "GRASS r.watershed -s", "GRASS r.out.gdal acc"}},
        {"SAGA fill, accumulation 1 thr.",
         {"SAGA Fill Sinks XXL", "SAGA D8 accumulation, 1 thread"}},
    };
    std::vector<Chain> withSums = chains;
    for (auto& chain : withSums)
        for (const auto& [name, parts] : sums) {
            Measured sum;
            sum.name = name;
            sum.ok = true;
            double load = 0;
            int exitStatus = 0;
            for (const auto& part : parts) {
                const auto m = std::find_if(chain.peers.begin(), chain.peers.end(),
                                            [&](const Measured& p) { return p.name == part; });
                if (m == chain.peers.end() || !m->ok) {
                    sum.ok = false;
                    exitStatus = m == chain.peers.end() ? 1 : m->step.exitStatus;
                    break;
                }
                sum.step.wallSeconds += m->step.wallSeconds;
                sum.step.cpuSeconds += m->step.cpuSeconds;
                load = std::max(load, std::stod(m->step.load));
            }
            sum.step.exitStatus = exitStatus; // 124: a part was ended by the limit
            sum.step.load = std::to_string(load);
            chain.peers.push_back(sum);
        }
    std::printf("%-31s %17s %17s %8s %11s\n", "peer", "wall s", "cpu s", "ended", "load");
    for (const auto& first : withSums.front().peers) {
        std::vector<double> wall, cpu, load;
        int ended = 0;
        for (const auto& chain : withSums)
            for (const auto& m : chain.peers)
                if (m.name == first.name) {
                    load.push_back(std::stod(m.step.load));
                    if (m.step.exitStatus == 124)
                        ++ended;
                    else if (m.ok) {
                        wall.push_back(m.step.wallSeconds);
                        cpu.push_back(m.step.cpuSeconds);
                    }
                }
        for (int k = 0; k < ended; ++k)
            wall.push_back(double(timeout)); // at least that long
        std::printf("%-31s", first.name.c_str());
        if (wall.empty())
            std::printf(" %17s %17s", "FAILED", "");
        else
            std::printf(" %7.2f / %7.2f", *std::min_element(wall.begin(), wall.end()),
                        Median(wall));
        if (!cpu.empty())
            std::printf(" %7.2f / %7.2f", *std::min_element(cpu.begin(), cpu.end()), Median(cpu));
        else if (!wall.empty())
            std::printf(" %17s", "");
        std::printf(" %4d of %zu %4.1f-%4.1f\n", ended, load.size(),
                    *std::min_element(load.begin(), load.end()),
                    *std::max_element(load.begin(), load.end()));
    }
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

} // namespace

int main(int argc, char** argv)
{
    if (argc > 4 && std::string(argv[1]) == "--child")
        return RunChild(argv[2], argv[3], argv + 4);
    try {
        if (argc > 2 && std::string(argv[1]) == "--copy")
            return RunCopy(argc, argv);
        GDALAllRegister();
        const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
        const fs::path host = fs::absolute(Arg(argc, argv, "--host", bin.parent_path().string()));
        const auto sizes = Sizes(Arg(argc, argv, "--sizes", "16,100"));
        const std::string kind = Arg(argc, argv, "--dem", "fractal");
        const int runs = std::stoi(Arg(argc, argv, "--runs", "1"));
        const int timeout = std::stoi(Arg(argc, argv, "--peer-timeout", "900"));
        const bool keep = Flag(argc, argv, "--keep"), peers = Flag(argc, argv, "--peers");
        fs::path root = Arg(argc, argv, "--folder", "");
        if (root.empty()) {
            std::string pattern = (fs::temp_directory_path() / "terrain-chain.XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder under the temporary folder");
            root = pattern;
        }
        for (const auto millions : sizes) {
            const auto side = std::int64_t(std::llround(std::sqrt(double(millions) * 1e6)));
            std::vector<Chain> chains;
            for (int run = 1; run <= runs; ++run) {
                std::printf("\n%s DEM, %lld x %lld cells, run %d, host %s, load %s\n", kind.c_str(),
                            static_cast<long long>(side), static_cast<long long>(side), run,
                            host.c_str(), Load().c_str());
                const fs::path folder =
                    root / (kind + "-" + std::to_string(side) + "-" + std::to_string(run));
                Chain chain;
                RunChain(chain, kind, side, folder, host);
                if (peers)
                    RunPeers(chain, side, folder, timeout);
                Print(chain, timeout);
                std::fputs(chain.written.c_str(), stdout);
                std::fflush(stdout);
                if (!keep)
                    fs::remove_all(folder);
                chains.push_back(std::move(chain));
            }
            PrintSummary(chains, side * side);
            PrintPeerSummary(chains, timeout);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terrain_chain_bench: %s\n", e.what());
        return 1;
    }
}
