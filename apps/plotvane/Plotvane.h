#pragma once

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace plotvane
{

/// The host executable's command line: parses the options, loads the plugin folder, starts the
/// host application with the headless driver, runs one subcommand and prints every message box,
/// form, status text and help request as it happens. Returns the exit status: 0 on success, 1
/// on an error (printed last, on err), 2 on a wrong command line.
class Plotvane
{
  public:
    /// executable is argv[0], from which the default plugin folder is found; escape is raised
    /// by Ctrl-C and read by the cancel tracker as Esc.
    Plotvane(std::filesystem::path executable, std::ostream& out, std::ostream& err,
             std::atomic<bool>& escape);

    int Run(const std::vector<std::string>& arguments);

    static std::string Usage();

  private:
    struct Options;
    int Dispatch(Options& options);
    int SelfCheck(Options& options);
    int List(Options& options);
    int New(Options& options);
    int Add(Options& options);
    int Show(Options& options);
    int Identify(Options& options);
    int RunCommand(Options& options);

    std::filesystem::path m_executable;
    std::ostream& m_out;
    std::ostream& m_err;
    std::atomic<bool>& m_escape;
};

} // namespace plotvane
