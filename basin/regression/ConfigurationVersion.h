#pragma once

#include <string_view>

namespace basin::regression
{

/// How the configuration file's version stands to the document's.
struct VersionComparison {
    /// False when a version number lies beyond the 16-bit range: nothing can be said then.
    bool ok = false;
    /// The file's major number is higher.
    bool bMajor = false;
    /// The file's major number is not lower and its minor number is higher.
    bool bMinor = false;
};

/// Compares two "<major>.<minor>" texts as numbers (2.10 is newer than 2.9); further parts are
/// ignored, a text without "." counts as 0.0 and a part that is no number as 0.
VersionComparison CompareVersions(std::string_view documentVersion, std::string_view fileVersion);

} // namespace basin::regression
