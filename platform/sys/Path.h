#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::sys
{

/// A path as this platform writes it: every "\" becomes "/" and runs of separators collapse to
/// one. Paths read from stored configurations may use either separator.
std::string NormalizePath(std::string_view path);

/// The normalized path with exactly one trailing "/" (an empty path stays empty).
std::string WithTrailingSeparator(std::string_view path);

/// Whether a name taken from data or a configuration is one plain path component: not empty,
/// not "." or "..", without "/" or "\\" and without control characters, so that a path made of
/// a folder and the name stays one level inside the folder.
bool IsPlainPathComponent(std::string_view name);

/// Whether the path, with every symbolic link and "." or ".." of it resolved, lies inside the
/// folder (resolved the same way) or is the folder itself. Parts that do not exist yet are taken
/// as written.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace platform::sys
