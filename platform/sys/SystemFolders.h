#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform::sys
{

/// The system's temporary folder, with a trailing "/": the folder of this run (process),
/// "<root>/qvtools-<uid>/run-<pid>-<start ticks>/", under the user's private folder made under
/// the OS temporary root (SysContext, $TMPDIR or /tmp). Both are private to the user (mode 0700)
/// and made on first use; the run's folder goes with everything in it when the process ends,
/// and whatever runs that ended otherwise (killed) left is removed when the next run makes its
/// own. Every call checks both folders: a real folder (not a symbolic link) owned by the user,
/// so that nobody else can plant or read files there; otherwise it throws platform::Error
/// "the private temporary folder <path> is not safe: <reason>".
std::string TempPath();

/// Removes the run folders of processes that no longer exist from the user's private temporary
/// folder (what killed runs left), as programs do when they start; returns how many. Throws as
/// TempPath does when the folder is not safe.
std::size_t RemoveLeftoverRunFolders();

/// The per-user folder of log files, with a trailing "/": "<state>/qvtools/logs/" under
/// $XDG_STATE_HOME (or ~/.local/state), private to the user like TempPath.
std::string LogPath();

/// The per-user configuration folder of the system: "<config>/qvtools" under $XDG_CONFIG_HOME
/// (or ~/.config), private to the user, created on first use.
std::filesystem::path ConfigFolder();

/// The user's home folder (SysContext, $HOME, or the password database); throws when unknown.
std::filesystem::path HomeFolder();

} // namespace platform::sys
