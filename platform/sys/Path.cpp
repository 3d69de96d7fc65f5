#include "platform/sys/Path.h"

namespace platform::sys
{

std::string NormalizePath(std::string_view path)
{
    std::string normalized;
    normalized.reserve(path.size());
    for (char c : path) {
        const char separator = c == '\\' ? '/' : c;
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

} // namespace platform::sys
