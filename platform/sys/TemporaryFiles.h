#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sys
{

/// Records a file or dataset this process created in the temporary folder, so that a clean-up
/// may remove it later. Throws platform::Error when the path does not lie inside TempPath():
/// nothing else is ever registered, so nothing else is ever cleaned up.
void RegisterTemporary(std::string_view path);

/// Drops a path from the record (for a temporary the caller kept or removed itself).
void ForgetTemporary(std::string_view path);

/// The recorded temporaries, in the order registered.
std::vector<std::filesystem::path> RegisteredTemporaries();

/// What a clean-up did.
struct CleanupReport {
    std::vector<std::filesystem::path> removed;
    std::vector<std::pair<std::filesystem::path, std::string>> failed; ///< path and reason
};

/// Removes the recorded temporaries whose file name contains nameFilter without regard to case
/// (an empty filter selects them all), and forgets them. Files and folders in the temporary
/// folder that were not recorded are never touched, whatever the filter. The remover deletes one
/// temporary (a dataset deleter, say); by default a file is deleted and a folder removed with
/// everything in it. A temporary that cannot be removed stays recorded and is reported.
CleanupReport
RemoveTemporaries(std::string_view nameFilter = {},
                  const std::function<void(const std::filesystem::path&)>& remover = {});

} // namespace platform::sys
