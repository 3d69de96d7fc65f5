// host_start_bench [RUNS]: times the host as a user starts it, each run a process of its own:
// plotvane with nothing to do (--help: its libraries loaded, no plugin), selfcheck (the plugins
// loaded, the extensions started, the configuration parsed and bound), list, and a command run
// (Help, which does nothing else); beside them link_floor, a program linked with GDAL that does
// nothing. Prints the wall time (min, median, max), the processor time and the peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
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
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "host_start_bench: %s\n", error.what());
        return 1;
    }
}
