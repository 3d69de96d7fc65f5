#include "apps/plotvane/Plotvane.h"
#include "platform/analysis/IdleThreads.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// Ctrl-C is the Esc of the cancel tracker: the handler only raises the flag the tracker reads.
std::atomic<bool> escapePressed{false};

extern "C" void OnInterrupt(int)
{
    // A second Ctrl-C before any loop took the first ends the program, so a command that asks
    // no cancel tracker can still be stopped.
    if (escapePressed.exchange(true)) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before any plugin loads the operators' threading runtime.
    platform::analysis::LetIdleThreadsSleep();
    struct sigaction action {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // Past a file-size limit a write fails with "File too large", as a full disk's does, and the
    // run says so, instead of the process being killed with its outputs half made.
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        executable = argc > 0 ? argv[0] : "plotvane";
    }
    plotvane::Plotvane program(executable, std::cout, std::cerr, escapePressed);
    return program.Run(arguments);
}
