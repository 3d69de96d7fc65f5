// viewer_open_bench [ELEMENTS] [RUNS]: writes a synthetic tool configuration (default 440,000
// elements, about 50 MB) and opens it RUNS times (default 3), each in a new process of this
// program so that the first run is as cold as a user's start: by pugixml's load_file, and by the
// viewer's main window as the command line opens it (load, document ready, the whole tree filled).
// Prints the best and the median wall time, the peak resident memory and its ratio to the file;
// for the viewer also the time until the tree is filled, its window's closing left out.
//
// For timing whole processes side by side with an outside tool (/usr/bin/time -v, or any that
// runs two commands in turn), each case also runs alone, once, in this process:
//   viewer_open_bench --write FILE [ELEMENTS]   writes the synthetic configuration to FILE
//   viewer_open_bench --pugixml FILE            pugixml's load_file of FILE
//   viewer_open_bench --viewer FILE             the viewer's main window opened on FILE (and
//                                               how long it took to open and to close)
// Each exits 0 when the document (and the tree) was there, 1 when not.
#include "bench/startup/SyntheticConfiguration.h"
#include "platform/ui/HeadlessDriver.h"
#include "viewer/frmMain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Sample {
    double seconds = 0;
    double peakMegabytes = 0;
    /// The viewer's run without its window's closing (the wall time less the closing the run
    /// printed); the whole wall time for other cases.
    double openedSeconds = 0;
};

// Runs this program anew in one of its one-case modes (see above), so that every run starts as
// cold as a user's and its peak memory is its own, not that of the process that wrote the file;
// its wall time and peak memory.
Sample InFreshProcess(const char* mode, const std::string& file)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> arguments{const_cast<char*>(program.c_str()), const_cast<char*>(mode),
                                 const_cast<char*>(file.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    const std::string printed = file + ".out";
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, printed.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "%s could not be started\n", program.c_str());
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    Sample sample{std::chrono::duration<double>(end - start).count(), usage.ru_maxrss / 1024.0};
    sample.openedSeconds = sample.seconds;
    std::ifstream in(printed);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (const auto at = line.find("closed in "); at != std::string::npos)
        sample.openedSeconds -= std::stod(line.substr(at + 10));
    std::filesystem::remove(printed);
    return sample;
}

std::size_t LoadByPugixml(const std::string& file)
{
    pugi::xml_document document;
    return document.load_file(file.c_str()) ? std::size_t{1} : std::size_t{0};
}

// The number of entries of the filled tree; 0 when the file did not load. With phases, prints
// how long the window took to open and how long it took to go.
std::size_t OpenInViewer(const std::string& file, bool phases = false)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::size_t entries = 0;
    Clock::time_point opened;
    {
        platform::ui::SetActiveDriver(std::make_shared<platform::ui::HeadlessDriver>());
        leafscope::frmMain window(file);
        window.Show(platform::ui::kModeless);
        // A file that did not load leaves the blank tree and says why instead.
        const bool loaded = window.StatusBar1.Text().rfind("TotalNodes=", 0) == 0;
        entries = loaded ? window.TreeView1.Nodes().size() : 0;
        opened = Clock::now();
    }
    if (phases) {
        const auto closed = Clock::now();
        std::printf("opened to %zu entries in %.3f s, closed in %.3f s\n", entries,
                    std::chrono::duration<double>(opened - start).count(),
                    std::chrono::duration<double>(closed - opened).count());
    }
    return entries;
}

// The one-case modes; -1 when argv asks for none of them.
int RunAlone(int argc, char** argv)
{
    if (argc < 3)
        return -1;
    const std::string mode = argv[1];
    const std::string file = argv[2];
    if (mode == "--write") {
        const std::size_t elements = argc > 3 ? std::stoul(argv[3]) : 440000;
        std::ofstream out(file, std::ios::binary);
        out << bench::MakeSyntheticConfiguration(elements).text;
        return out.good() ? 0 : 1;
    }
    if (mode == "--pugixml")
        return LoadByPugixml(file) > 0 ? 0 : 1;
    if (mode == "--viewer")
        return OpenInViewer(file, true) > 0 ? 0 : 1;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int alone = RunAlone(argc, argv); alone >= 0)
        return alone;
    const std::size_t elements = argc > 1 ? std::stoul(argv[1]) : 440000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
    const auto configuration = bench::MakeSyntheticConfiguration(elements);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("viewer-open-bench-" + std::to_string(::getpid()) + ".xml");
    std::ofstream(file, std::ios::binary) << configuration.text;
    const double fileMegabytes = configuration.text.size() / 1048576.0;
    std::printf("file: %.1f MB, %zu elements\n", fileMegabytes, configuration.elements);

    const std::vector<std::pair<const char*, const char*>> cases{
        {"pugixml load_file", "--pugixml"},
        {"viewer: opened to a filled tree", "--viewer"},
    };
    std::printf("%-34s %8s %8s %9s %9s %9s\n", "case", "best s", "median s", "peak MB", "peak/file",
                "best/pugi");
    double pugiBest = 0;
    for (const auto& [name, mode] : cases) {
        std::vector<Sample> samples;
        for (int i = 0; i < runs; ++i)
            samples.push_back(InFreshProcess(mode, file.string()));
        std::vector<double> times, opened;
        double peak = 0;
        for (const Sample& sample : samples) {
            times.push_back(sample.seconds);
            opened.push_back(sample.openedSeconds);
            peak = std::max(peak, sample.peakMegabytes);
        }
        std::sort(opened.begin(), opened.end());
        std::sort(times.begin(), times.end());
        const double best = times.front();
        if (pugiBest == 0)
            pugiBest = best;
        std::printf("%-34s %8.3f %8.3f %9.1f %9.2f %9.2f\n", name, best, times[times.size() / 2],
                    peak, peak / fileMegabytes, best / pugiBest);
        if (opened.front() < best)
            std::printf("%-34s %8.3f %8.3f %9s %9s %9.2f\n", "  of which until the tree is filled",
                        opened.front(), opened[opened.size() / 2], "", "",
                        opened.front() / pugiBest);
    }
    std::filesystem::remove(file);
    return 0;
}
