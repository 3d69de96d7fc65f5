#pragma once
// Private to platform/sys: the one check of the folders only the user may enter.

#include <filesystem>
#include <string>

namespace platform::sys::detail
{

/// Makes the folder (mode 0700) when it is missing, then checks it: a real folder (not a
/// symbolic link) owned by the user; looser permissions on a folder of ours are tightened.
/// Returns why it cannot be used (the errno text, say), or an empty text when it can.
std::string MakePrivateFolder(const std::filesystem::path& folder);

/// Throws the platform::Error that refuses a private temporary folder (or a run folder in it).
[[noreturn]] void RefuseTemporaryFolder(const std::filesystem::path& folder,
                                        const std::string& reason);

} // namespace platform::sys::detail
