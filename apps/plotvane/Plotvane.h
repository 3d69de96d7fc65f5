#pragma once

#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace platform::sys
{
class FileLock;
}

namespace plotvane
{

/// The host executable's command line: parses the options, loads the plugin folder, starts the
/// host application with the headless driver, runs one subcommand and prints every message box,
/// form, status text and help request as it happens. Returns the exit status: 0 on success, 1
/// on an error or a cancel (printed last, on err), 2 on a wrong command line. A command's run,
/// from opening the document to saving it, is one run of outputs (platform::sys::OutputRun),
/// under the document's lock: a failed or cancelled command changes no data and saves nothing.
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
    /// Gives the focus map the spatial reference of --map-srs, when it was given.
    void ApplyMapSpatialReference(Options& options);
    int New(Options& options);
    int Add(Options& options);
    int Show(Options& options);
    int Identify(Options& options);
    int RunCommand(Options& options);
    /// Runs the host's loop while a form is loaded (run --serve).
    void Serve(Options& options);
    /// Takes a document's lock for this run, saying "waiting: ..." while another run holds it.
    platform::sys::FileLock LockDocument(const std::filesystem::path& document);

    std::filesystem::path m_executable;
    std::ostream& m_out;
    std::ostream& m_err;
    std::atomic<bool>& m_escape;
};

} // namespace plotvane
