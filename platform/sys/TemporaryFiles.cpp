/*
 * Keeps a list of this process's temporaries in the shared SysContext and deletes them on request.
 * Paths pass through one normalising helper before they are stored or erased, so different
 * spellings of a path meet in one entry. Access to the list holds the context's mutex, but the
 * clean-up walks a copy, so no lock is held here while a remover runs.
 */
#include "platform/sys/TemporaryFiles.h"

#include "platform/com/Error.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Path.h"
#include "platform/sys/SysContext.h"
#include "platform/sys/SystemFolders.h"

#include <algorithm>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

std::string Upper(std::string text)
{
    // Changes ASCII letters only, so matching does not depend on the locale; other bytes must
    // agree exactly.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

fs::path Normal(std::string_view path)
{
    fs::path normal = fs::path(NormalizePath(path)).lexically_normal();
    // A trailing separator leaves an empty file name: "grd00/" becomes "grd00" here, so both
    // spellings compare equal.
    if (normal.filename().empty())
        normal = normal.parent_path();
    return normal;
}

void RemoveDefault(const fs::path& path)
{
    // symlink_status does not follow links, so a link to a folder is not taken for the folder and
    // its target's contents are not walked.
    if (fs::is_directory(fs::symlink_status(path)))
        RemoveTree(path.string(), TempPath());
    else if (PathExists(path.string()))
        DeleteFile(path.string());
}

} // namespace

void RegisterTemporary(std::string_view path)
{
    const fs::path normal = Normal(path);
    const fs::path temp = Normal(TempPath());
    // Compares whole path components, not characters: with "/tmp" as the folder, "/tmpx/a" already
    // differs at the first name. Reaching temp.end() means that the path starts with every
    // component of the folder.
    const auto [end, unused] =
        std::mismatch(temp.begin(), temp.end(), normal.begin(), normal.end());
    if (!normal.is_absolute() || end != temp.end() || normal == temp)
        throw platform::Error(platform::errors::kInvalidArgument, "TemporaryFiles",
                              "\"" + std::string(path) +
                                  "\" is not recorded as a temporary: it does not lie in the "
                                  "temporary folder \"" +
                                  TempPath() + "\".");
    SysContext& context = SysContext::Instance();
    std::lock_guard lock(context.guard.mutex);
    if (std::find(context.temporaries.begin(), context.temporaries.end(), normal) ==
        context.temporaries.end())
        context.temporaries.push_back(normal);
}

void ForgetTemporary(std::string_view path)
{
    const fs::path normal = Normal(path);
    SysContext& context = SysContext::Instance();
    std::lock_guard lock(context.guard.mutex);
    std::erase(context.temporaries, normal);
}

std::vector<fs::path> RegisteredTemporaries()
{
    SysContext& context = SysContext::Instance();
    std::lock_guard lock(context.guard.mutex);
    return context.temporaries;
}

CleanupReport RemoveTemporaries(std::string_view nameFilter,
                                const std::function<void(const fs::path&)>& remover)
{
    const std::string filter = Upper(std::string(nameFilter));
    CleanupReport report;
    // The loop runs over a copy because ForgetTemporary erases from the recorded list, which would
    // invalidate iterators into it.
    for (const fs::path& path : RegisteredTemporaries()) {
        // An empty filter is found at position 0 of any name, so it selects everything.
        if (Upper(path.filename().string()).find(filter) == std::string::npos)
            continue;
        try {
            if (remover)
                remover(path);
            else
                RemoveDefault(path);
            // Reached only when the removal did not throw, so a failed temporary keeps its entry
            // for a later clean-up.
            report.removed.push_back(path);
            ForgetTemporary(path.string());
        } catch (const std::exception& e) {
            report.failed.emplace_back(path, e.what());
        }
    }
    return report;
}

} // namespace platform::sys
