#pragma once

#include <filesystem>
#include <string>

namespace platform::sys
{

/// The system's temporary folder, with a trailing "/": "<root>/qvtools-<uid>/", private to the
/// user (mode 0700), created on first use under the OS temporary root (SysContext, $TMPDIR or
/// /tmp). Every call checks that it is a real folder (not a symbolic link) owned by the user, and
/// throws platform::Error naming it otherwise, so that nobody else can plant or read files there.
std::string TempPath();

/// The per-user folder of log files, with a trailing "/": "<state>/qvtools/logs/" under
/// $XDG_STATE_HOME (or ~/.local/state), private to the user like TempPath.
std::string LogPath();

/// The per-user configuration folder of the system: "<config>/qvtools" under $XDG_CONFIG_HOME
/// (or ~/.config), private to the user, created on first use.
std::filesystem::path ConfigFolder();

/// The user's home folder (SysContext, $HOME, or the password database); throws when unknown.
std::filesystem::path HomeFolder();

} // namespace platform::sys
