#pragma once

#include <filesystem>
#include <system_error>

namespace platform::sys
{

/// Copies the bytes of a file (a link is followed to its file) into a new file to, which must
/// not exist yet (a link there is not followed either). The copy keeps the file's permissions,
/// and its owner may write it. Returns the system's reason of the first step that failed (a
/// full disk's "No space left on device", not a reason of its own); a copy that failed is gone.
std::error_code CopyFileAnew(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace platform::sys
