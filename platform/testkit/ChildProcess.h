#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform::testkit
{

/// How a child process is started: extra environment, a full disk (a file-size limit, with
/// SIGXFSZ ignored so that writes fail instead of killing it) and rules for the fault injector
/// (QV_FAULTS, see InjectedFaults; the injector is preloaded into the child).
struct ChildOptions {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string faults;
    std::optional<std::uint64_t> fileSizeLimit;
    /// How long Wait lets the child run: past it the child is killed (SIGKILL) and the result
    /// says it timed out. None: as long as it takes.
    std::optional<std::chrono::milliseconds> timeLimit;
};

/// How a child process ended: its exit code (-1 when a signal ended it), the signal, and what it
/// printed.
struct ChildResult {
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false; ///< killed by the test for running past its time limit
    std::string out;
    std::string err;
};

/// A program run as a child process of a test, its standard output and error captured in files
/// of its own. The destructor kills a child that still runs and waits for it.
class ChildProcess
{
  public:
    /// Starts arguments[0] (a path) with the rest as its arguments, standard input empty.
    explicit ChildProcess(const std::vector<std::string>& arguments, ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const noexcept { return m_pid; }
    /// Waits until the standard output holds text; false when the child ended or the time ran
    /// out first.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds patience);
    /// Waits until the child stopped itself (the injector's "stop"); false when it ended first.
    bool WaitUntilStopped(std::chrono::milliseconds patience);
    void Signal(int signal) const;
    /// Waits for the end (or the time limit of the options).
    ChildResult Wait();

    /// Runs a program to its end.
    static ChildResult Run(const std::vector<std::string>& arguments, ChildOptions options = {});

  private:
    std::string Output() const;

    pid_t m_pid = -1;
    std::filesystem::path m_folder;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::optional<ChildResult> m_result;
};

} // namespace platform::testkit
