// xml_merge_bench [MEGABYTES] [RUNS]: what Load/Merge Config XML does with a large configuration
// file (default 200 MB, the synthetic tool configuration repeated to that size): the file loaded
// into our document, then its root element merged into a master configuration that already holds
// a configuration of that name: the same one (every element is matched, down to the leaves), and
// one with every other layer of it (half the layers are matched, half appended). Prints the best
// and the median of RUNS (default 3) of each. The whole of the command is the load plus one
// copy and merge; `viewer_open_bench --viewer FILE` times the viewer's open of the same file, which
// the command should not exceed (`xml_merge_bench --write FILE MEGABYTES` writes the file).
#include "bench/startup/SyntheticConfiguration.h"
#include "framework/QvXmlMgr.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Print(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-44s best %7.3f s   median %7.3f s\n", what, times.front(),
                times[times.size() / 2]);
}

std::shared_ptr<platform::xml::XmlDocument> Load(const std::string& file)
{
    auto document = platform::xml::XmlDocument::Create();
    if (!document->Load(file)) {
        std::fprintf(stderr, "%s does not load\n", file.c_str());
        std::exit(1);
    }
    return document;
}

// The synthetic configuration of about that many megabytes (50 MB are about 440,000 elements).
std::string Configuration(double megabytes)
{
    return bench::MakeSyntheticConfiguration(static_cast<std::size_t>(megabytes * 8800)).text;
}

// The same configuration without every other layer of the template view.
std::string WithHalfTheLayers(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (bool keep = true;;) {
        const std::size_t begin = text.find("      <QvLayer ", at);
        if (begin == std::string::npos)
            break;
        const std::size_t end = text.find("      </QvLayer>\n", begin) + 17;
        out.append(text, at, begin - at);
        if (keep)
            out.append(text, begin, end - begin);
        keep = !keep;
        at = end;
    }
    return out + text.substr(at);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        std::ofstream(argv[2], std::ios::binary)
            << Configuration(argc > 3 ? std::atof(argv[3]) : 200);
        return 0;
    }
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 200;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const auto folder = std::filesystem::temp_directory_path() / "qv-xml-merge-bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "configuration.xml").string();
    const std::string half = (folder / "half.xml").string();
    {
        const std::string text = Configuration(megabytes);
        std::ofstream(file, std::ios::binary) << text;
        std::ofstream(half, std::ios::binary) << WithHalfTheLayers(text);
        std::printf("configuration: %.1f MB; with half its layers: %.1f MB\n", text.size() / 1e6,
                    std::filesystem::file_size(half) / 1e6);
    }
    framework::common::QvXmlMgr manager;
    std::vector<double> load, same, halfMatched;
    for (int run = 0; run < runs; ++run) {
        for (const auto& [master, times] :
             {std::pair{file, &same}, std::pair{half, &halfMatched}}) {
            auto target = Load(master);
            target->DocumentElement().ChildNodes(); // the master is loaded before the command
            int asked = 0;
            // As the command does it: the file loaded, its root copied, the copy merged.
            std::shared_ptr<platform::xml::XmlDocument> source;
            load.push_back(Seconds([&] { source = Load(file); }));
            times->push_back(Seconds([&] {
                const auto copy = source->DocumentElement().CloneNode(true);
                manager.UpdateAllNodes(target->DocumentElement(), copy, "TagName",
                                       [&] { return ++asked > 0; });
            }));
        }
    }
    Print("load of the file", load);
    Print("copy and merge into the same configuration", same);
    Print("copy and merge into one with half its layers", halfMatched);
    std::filesystem::remove_all(folder);
    return 0;
}
