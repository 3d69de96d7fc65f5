// host_start_bench [RUNS]: times the host as a user starts it, each run a process of its own:
// plotvane with nothing to do (--help: its libraries loaded, no plugin), selfcheck (the plugins
// loaded, the extensions started, the configuration parsed and bound), list, and a command run
// (Help, which does nothing else); beside them link_floor, a program linked with GDAL that does
// nothing. Then the same host on a document of four feature layers of one GeoPackage (made here in
// a temporary folder, removed after): show, and Help run with the document open, so that what a
// document's open costs a command run as a process is seen apart from the start. Prints the wall
// time (min, median, max), the processor time and the peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMegabytes = 0;
    int status = 0;
};

Run Once(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + command.front());
    }
    Run run;
    struct rusage usage {
    };
    if (::wait4(child, &run.status, 0, &usage) != child) {
        throw std::runtime_error("lost " + command.front());
    }
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// A GeoPackage of `layers` point layers of one feature each, in a projected reference system, and
// a document showing them all, made by the host as a user makes one.
fs::path MakeDocument(const fs::path& folder, const std::string& plotvane, int layers)
{
    GDALAllRegister();
    const fs::path data = folder / "data.gpkg";
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GPKG"), data.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (dataset == nullptr) {
        throw std::runtime_error("cannot make " + data.string());
    }
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 26915);
    for (int i = 1; i <= layers; ++i) {
        const std::string name = "Layer" + std::to_string(i);
        OGRLayerH layer = GDALDatasetCreateLayer(dataset, name.c_str(), srs, wkbPoint, nullptr);
        OGRFeatureH feature = layer ? OGR_F_Create(OGR_L_GetLayerDefn(layer)) : nullptr;
        bool written = false;
        if (feature) {
            OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(point, 0, 500000.0 + i, 4000000.0 + i);
            written = OGR_F_SetGeometryDirectly(feature, point) == OGRERR_NONE &&
                      OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
            OGR_F_Destroy(feature);
        }
        if (!written) {
            OSRDestroySpatialReference(srs);
            GDALClose(dataset);
            throw std::runtime_error("cannot write the layer " + name + " of " + data.string());
        }
    }
    OSRDestroySpatialReference(srs);
    GDALClose(dataset);

    const fs::path document = folder / "document.qmd";
    std::vector<std::vector<std::string>> commands = {{plotvane, "new", document.string()}};
    for (int i = 1; i <= layers; ++i) {
        commands.push_back(
            {plotvane, "add", document.string(), data.string(), "Layer" + std::to_string(i)});
    }
    for (const auto& command : commands) {
        const Run run = Once(command);
        if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
            throw std::runtime_error("cannot make the document " + document.string());
        }
    }
    return document;
}

void Time(const char* label, const std::vector<std::string>& command, int runs)
{
    Once(command); // the warm-up: libraries into the page cache
    std::vector<Run> samples;
    for (int i = 0; i < runs; ++i) {
        samples.push_back(Once(command));
    }
    const bool failed = std::any_of(samples.begin(), samples.end(), [](const Run& run) {
        return !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0;
    });
    auto median = [&](auto field) {
        std::vector<double> values;
        for (const Run& run : samples) {
            values.push_back(run.*field);
        }
        std::sort(values.begin(), values.end());
        return std::pair{values[values.size() / 2], std::pair{values.front(), values.back()}};
    };
    const auto wall = median(&Run::wall);
    std::printf("%-34s %7.1f %7.1f %7.1f %8.1f %8.1f%s\n", label, wall.second.first * 1e3,
                wall.first * 1e3, wall.second.second * 1e3, median(&Run::cpu).first * 1e3,
                median(&Run::peakMegabytes).first, failed ? "  (a run failed)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 15);
        const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
        const std::string plotvane = (here / "plotvane").string();
        std::printf("%d runs of each after one not counted; milliseconds, peak memory in MB\n",
                    runs);
        std::printf("%-34s %7s %7s %7s %8s %8s\n", "process", "min", "median", "max", "cpu",
                    "peak MB");
        Time("link_floor (GDAL linked, no code)", {(here / "link_floor").string()}, runs);
        Time("plotvane --help", {plotvane, "--help"}, runs);
        Time("plotvane selfcheck", {plotvane, "selfcheck"}, runs);
        Time("plotvane list", {plotvane, "list"}, runs);
        Time("plotvane run Quellith9.clsHelp", {plotvane, "run", "Quellith9.clsHelp"}, runs);

        std::string pattern = (fs::temp_directory_path() / "host_start_bench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        const fs::path folder = pattern;
        try {
            const std::string document = MakeDocument(folder, plotvane, 4).string();
            Time("plotvane show (4 GeoPackage layers)", {plotvane, "show", document}, runs);
            Time("plotvane run Help on the document",
                 {plotvane, "--document", document, "run", "Quellith9.clsHelp"}, runs);
        } catch (...) {
            fs::remove_all(folder);
            throw;
        }
        fs::remove_all(folder);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "host_start_bench: %s\n", error.what());
        return 1;
    }
}
