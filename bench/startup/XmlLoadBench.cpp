// xml_load_bench [ELEMENTS] [RUNS]: loads a synthetic tool configuration (default 440,000
// elements, about 50 MB) with pugixml directly and through each of our layers, every load in a
// process of its own so that each one pays what a starting program pays (the first run of each is
// printed apart), and prints wall time, the peak memory the load added, and both against pugixml.
// The element counts of the loaded trees are compared, so that no loader is timed on less.
#include "bench/startup/SyntheticConfiguration.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What one loader reports from its own process.
struct Sample {
    double seconds = 0;
    double addedMegabytes = 0; // peak resident memory of the process beyond what it had before
    long long elements = 0;
};

// Times the load alone (seconds), then counts the elements of the tree made.
using Timer = std::function<void()>;
struct Loader {
    const char* name;
    // Loads the file, calling loaded as soon as the load returned, and gives the number of
    // elements of the tree it made.
    std::function<long long(const std::string& path, const Timer& loaded)> load;
};

long long StatusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atoll(line.c_str() + std::strlen(key));
        }
    }
    return 0;
}

long long CountElements(const platform::xml::XmlDocument& document)
{
    return document.SelectNodes("//").Length();
}

long long CountElements(const pugi::xml_node& top)
{
    long long count = 0;
    for (pugi::xml_node node = top.first_child(); node;) {
        if (node.type() == pugi::node_element) {
            ++count;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != top) {
            node = node.parent();
        }
        if (!node || node == top) {
            break;
        }
        node = node.next_sibling();
    }
    return count;
}

Sample RunInChild(const Loader& loader, const std::string& path)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Sample sample;
        const long long before = StatusKilobytes("VmRSS:");
        const auto start = Clock::now();
        const Timer loaded = [&] {
            sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            sample.addedMegabytes = double(StatusKilobytes("VmHWM:") - before) / 1024.0;
        };
        try {
            sample.elements = loader.load(path, loaded);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", loader.name, error.what());
            sample.elements = -1;
        }
        const ssize_t written = ::write(channel[1], &sample, sizeof sample);
        // The tree is not freed: the process ends, as a program that ends would.
        ::_exit(written == sizeof sample ? 0 : 1);
    }
    ::close(channel[1]);
    Sample sample;
    const ssize_t read = ::read(channel[0], &sample, sizeof sample);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (read != sizeof sample || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(std::string(loader.name) + " did not finish");
    }
    return sample;
}

int Run(std::size_t wantedElements, int runs)
{
    const fs::path folder =
        fs::temp_directory_path() / ("xml_load_bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "QuellithTools.xml").string();
    {
        const bench::SyntheticConfiguration configuration =
            bench::MakeSyntheticConfiguration(wantedElements);
        std::ofstream(path, std::ios::binary) << configuration.text;
        std::printf("synthetic configuration: %.1f MB, %zu elements, %zu attributes\n",
                    double(configuration.text.size()) / 1e6, configuration.elements,
                    configuration.attributes);
    }
    const double fileMegabytes = double(fs::file_size(path)) / 1e6;

    const std::vector<Loader> loaders = {
        {"pugixml load_file (its defaults)",
         [](const std::string& file, const Timer& loaded) {
             pugi::xml_document document;
             if (!document.load_file(file.c_str())) {
                 throw std::runtime_error("pugixml could not parse the file");
             }
             loaded();
             return CountElements(document);
         }},
        {"platform::xml XmlDocument::Load",
         [](const std::string& file, const Timer& loaded) {
             auto document = platform::xml::XmlDocument::Create();
             if (!document->Load(file)) {
                 throw std::runtime_error(document->ParseError().reason);
             }
             loaded();
             return CountElements(*document);
         }},
        {"framework QvXmlMgr::LoadXml",
         [](const std::string& file, const Timer& loaded) {
             framework::QvXmlMgr manager;
             manager.LoadXml(std::string_view(file));
             loaded();
             return CountElements(*manager.DOMDoc());
         }},
        {"framework QvProgWorkMgr::LoadXml",
         [](const std::string& file, const Timer& loaded) {
             // The configuration is parsed and merged into the framework's master document.
             auto manager = std::make_shared<framework::QvProgWorkMgr>();
             manager->LoadXml(file);
             loaded();
             return static_cast<long long>(
                 manager->ConfigNode("QuellithTools").SelectNodes(".//*").Length() + 1);
         }},
    };

    std::printf("%d runs of each, each run a process of its own; times in seconds, memory in MB "
                "(peak resident memory the load added)\n",
                runs);
    std::printf("%-34s %8s %8s %8s %9s %10s %10s %10s\n", "loader", "first", "best", "median",
                "peak MB", "peak/file", "best/pugi", "elements");
    double pugiBest = 0;
    long long pugiElements = 0;
    for (const Loader& loader : loaders) {
        std::vector<Sample> samples;
        for (int run = 0; run < runs; ++run) {
            samples.push_back(RunInChild(loader, path));
        }
        const double first = samples.front().seconds;
        double peak = 0;
        for (const Sample& sample : samples) {
            peak = std::max(peak, sample.addedMegabytes);
        }
        std::sort(samples.begin(), samples.end(),
                  [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
        const double best = samples.front().seconds;
        const double median = samples[samples.size() / 2].seconds;
        if (pugiBest == 0) {
            pugiBest = best;
            pugiElements = samples.front().elements;
        }
        std::printf("%-34s %8.3f %8.3f %8.3f %9.0f %9.1fx %9.2fx %10lld%s\n", loader.name, first,
                    best, median, peak, peak / fileMegabytes, best / pugiBest,
                    samples.front().elements,
                    samples.front().elements == pugiElements ? "" : "  (differs from pugixml)");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::size_t elements = argc > 1 ? std::stoul(argv[1]) : 440000;
        const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
        return Run(elements, std::max(1, runs));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "xml_load_bench: %s\n", error.what());
        return 1;
    }
}
