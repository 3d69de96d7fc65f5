// A process of its own for the concurrency tests, one line of output per result:
//   Serialith9_worker reserve <library folder> <layer> <reservations> <seed>
//     creates the generator by ProgID with the settings file of the folder and reserves blocks
//     of 1 to 50 identifiers: "block <first> <last>" or "error <description>" per reservation.
//   Serialith9_worker hold <workspace> <milliseconds>
//     edits the workspace with writes pending in its table "Pending", prints "holding", waits,
//     then saves and prints "saved".
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Workspace.h"
#include "platform/outside/IUniqueIdGen.h"
#include "uniqueid/Register.h"
#include "uniqueid/Serialith9Context.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <thread>

namespace
{

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

int Reserve(const std::string& folder, const std::string& layer, int reservations, unsigned seed)
{
    uniqueid::Serialith9Context::Instance().sDllPath = folder;
    platform::com::ComponentRegistry registry;
    uniqueid::RegisterComponents(registry);
    auto generator = std::dynamic_pointer_cast<platform::outside::IUniqueIdGen>(
        registry.Create("Serialith9.UniqueIDGen"));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, 50);
    for (int i = 0; i < reservations; ++i) {
        const int n = size(random);
        std::vector<double> ids;
        try {
            generator->GetUniqueIds(layer, nullptr, n, ids);
            std::cout << "block " << static_cast<long long>(ids.front()) << " "
                      << static_cast<long long>(ids.back()) << std::endl;
        } catch (const platform::Error& error) {
            std::cout << "error " << OneLine(error.Description()) << std::endl;
        }
    }
    return 0;
}

int Hold(const std::string& path, int milliseconds)
{
    auto workspace = platform::gdb::Workspace::Open(path);
    auto pending = workspace->OpenTable("Pending");
    workspace->StartEditing();
    for (int i = 0; i < 10; ++i) {
        auto row = pending->CreateRow();
        row->SetValue("Note", platform::com::Variant("pending " + std::to_string(i)));
        row->Store();
    }
    std::cout << "holding" << std::endl;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    workspace->StopEditing(true);
    std::cout << "saved" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "reserve" && argc == 6)
            return Reserve(argv[2], argv[3], std::stoi(argv[4]),
                           static_cast<unsigned>(std::stoul(argv[5])));
        if (mode == "hold" && argc == 4)
            return Hold(argv[2], std::stoi(argv[3]));
        std::cerr << "usage: Serialith9_worker reserve <folder> <layer> <count> <seed> | hold "
                     "<workspace> <milliseconds>\n";
        return 2;
    } catch (const std::exception& error) {
        std::cout << "error " << OneLine(error.what()) << std::endl;
        return 1;
    }
}
