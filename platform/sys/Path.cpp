/*
 * The text helpers work on strings alone, while LiesInside asks the file system to resolve links
 * before it compares the two paths.
 */
#include "platform/sys/Path.h"

namespace platform::sys
{

std::string NormalizePath(std::string_view path)
{
    std::string normalized;
    normalized.reserve(path.size());
    for (char c : path) {
        const char separator = c == '\\' ? '/' : c;
        // The test runs after conversion, so a mixed run collapses too: "a\/b" becomes "a/b".
        if (separator == '/' && !normalized.empty() && normalized.back() == '/')
            continue;
        normalized.push_back(separator);
    }
    return normalized;
}

std::string WithTrailingSeparator(std::string_view path)
{
    std::string normalized = NormalizePath(path);
    if (!normalized.empty() && normalized.back() != '/')
        normalized.push_back('/');
    return normalized;
}

bool IsPlainPathComponent(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative where char
    // is signed.
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    std::error_code error;
    const auto resolvedFolder = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    const auto resolvedPath = std::filesystem::weakly_canonical(path, error);
    if (error)
        return false;
    // Whole components are compared: "/data2" relative to "/data" is "../data2", hence outside,
    // while the folder itself gives ".".
    const auto relative = resolvedPath.lexically_relative(resolvedFolder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace platform::sys
