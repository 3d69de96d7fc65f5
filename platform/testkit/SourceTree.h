#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::testkit
{

/// A file of the source tree: under QV_SOURCE_DIR when it is set (ctest sets it), else under the
/// tree the test was built from, so that a test run by hand from any folder finds it too.
inline std::filesystem::path SourceFile(const std::string& relative)
{
    const char* root = std::getenv("QV_SOURCE_DIR");
    return std::filesystem::path(root && *root ? root : QV_SOURCE_ROOT) / relative;
}

} // namespace platform::testkit
