#pragma once

#include "platform/sys/ProcessIdentity.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys
{

/// The name of a process's run folder: "run-<pid>-<start ticks>".
std::string RunFolderName(const ProcessIdentity& process);
/// The process a run folder's name records; nullopt for any other name.
std::optional<ProcessIdentity> RunFolderProcess(std::string_view name);

/// Removes the run folders directly under privateFolder whose process is gone (no process has
/// its id, or the one that has it started at another time), with everything in them, and
/// returns them. Nothing else in the folder is touched, nor a run folder that is a symbolic link
/// or belongs to another user. Failures are passed over: the folder stays for the next try.
std::vector<std::filesystem::path> RemoveLeftoverRuns(const std::filesystem::path& privateFolder);

/// The run folders one process made, one under each private temporary folder it used. They are
/// removed with everything in them when the owner is destroyed (at the end of the process) or
/// assigned over (a reset), by the process that made them only: a child made by fork leaves its
/// parent's folders alone.
class RunFolders
{
  public:
    RunFolders() = default;
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;
    RunFolders(RunFolders&& other) noexcept;
    RunFolders& operator=(RunFolders&& other) noexcept;
    ~RunFolders();

    /// The run folder of this process under privateFolder (a folder only the user can enter),
    /// made on first use, after the leftovers of runs that ended without removing theirs were
    /// removed. Every call checks it as the private folder is checked. Throws platform::Error
    /// when it cannot be made or is not safe.
    std::filesystem::path For(const std::filesystem::path& privateFolder);

  private:
    void RemoveAll() noexcept;

    std::vector<std::filesystem::path> m_folders;
    ProcessIdentity m_owner;
};

} // namespace platform::sys
