#pragma once

#include <string>
#include <string_view>

namespace platform::sys
{

/// A path as this platform writes it: every "\" becomes "/" and runs of separators collapse to
/// one. Paths read from stored configurations may use either separator.
std::string NormalizePath(std::string_view path);

/// The normalized path with exactly one trailing "/" (an empty path stays empty).
std::string WithTrailingSeparator(std::string_view path);

} // namespace platform::sys
