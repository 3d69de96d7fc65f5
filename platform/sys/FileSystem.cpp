/*
 * Wraps std::filesystem and POSIX calls for listing, inspecting, creating and removing files and
 * folders, and turns their failures into platform::Error with a sentence for the user. Path text
 * goes through NormalizePath before it reaches the system. Listing and attribute queries share
 * AttributesOf, so both judge an entry alike. Recursive removal is the guarded path: AbsolutePath
 * tidies the text, Resolved settles links, CheckRemovable and IsInside decide, and only then is
 * anything deleted. Nothing is cached between calls, but the current folder belongs to the whole
 * process.
 */
#include "platform/sys/FileSystem.h"

#include "platform/com/Error.h"
#include "platform/sys/Path.h"
#include "platform/sys/SystemFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "FileSystem";

// Being [[noreturn]], it lets callers use it as a guard: the code after a failed check can rely on
// that check having passed.
[[noreturn]] void Fail(std::int32_t number, const std::string& description)
{
    throw platform::Error(number, kSource, description);
}

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

// Folds ASCII letters only, independent of the locale; other bytes, such as those of accented
// UTF-8 letters, compare exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Match(std::string_view name, std::string_view pattern)
{
    // Iterative wildcard match with one back-tracking point for the last "*".
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // Mismatch after a star: let the star swallow one more character and retry the rest of
            // the pattern. With name "aab" and pattern "*ab", the first try matches "a" and fails
            // on the second "a" against "b"; resume moves to 1 and "ab" then matches. Remembering
            // the last star is enough, since a later star can absorb whatever an earlier one would
            // have.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match an empty
    // run: "a" fits "a*" but not "a?".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Builds the bits from the name and from fs::status, which follows links: a link to a folder
// counts as a folder, and a dangling one gets kSystem. Bits add up, so a ".cache" folder its owner
// may not write gives 2 + 16 + 1 = 19.
int AttributesOf(const fs::path& path)
{
    int result = attributes::kNormal;
    const std::string name = path.filename().string();
    if (!name.empty() && name.front() == '.')
        result |= attributes::kHidden;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status))
        result |= attributes::kFolder;
    else if (!fs::is_regular_file(status))
        result |= attributes::kSystem;
    // Permissions mean something only when the status could be read, hence the test of error
    // first.
    if (!error && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
        result |= attributes::kReadOnly;
    return result;
}

// The absolute, symlink-free location of a path, except that a final symbolic link stays
// itself: removing it must remove the link, not what it points to.
fs::path Resolved(const fs::path& path)
{
    // weakly_canonical accepts a parent that does not exist yet, so a missing target is no error
    // here.
    std::error_code error;
    const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    if (error)
        Fail(platform::errors::kIo,
             "The path " + Quoted(path.string()) + " cannot be resolved: " + error.message() + ".");
    return path.filename().empty() ? parent : parent / path.filename();
}

// Compares whole components, not characters: "/data/ab" is not inside "/data/a", while a folder is
// inside itself. The test is purely textual, so links and ".." must be settled beforehand.
bool IsInside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

void CheckRemovable(const fs::path& path, const std::string& original, const char* what)
{
    const auto refuse = [&](const std::string& reason) {
        Fail(platform::errors::kInvalidArgument, std::string("The ") + what + " " +
                                                     Quoted(original) +
                                                     " is not removed: " + reason + ".");
    };
    if (path == path.root_path())
        refuse("it is the root folder");
    std::error_code error;
    const fs::path home = fs::weakly_canonical(HomeFolder(), error);
    // The arguments are deliberately this way round: with home "/home/u", both "/home/u" and
    // "/home" are refused, but "/home/u/tmp" passes.
    if (!error && IsInside(home, path))
        refuse("it is the home folder or contains it");
}

fs::path AbsolutePath(std::string_view text, const char* what)
{
    const std::string normalized = NormalizePath(text);
    fs::path path(normalized);
    if (normalized.empty() || !path.is_absolute())
        Fail(platform::errors::kInvalidArgument,
             std::string("The ") + what + " " + Quoted(text) +
                 " is not removed: it is not an absolute path.");
    path = path.lexically_normal();
    // A trailing separator would make Resolved treat the last name as part of the parent and
    // follow it if it is a link. "/a/b/../c/" therefore ends up as "/a/c"; the root keeps its
    // separator.
    if (path.filename().empty() && path != path.root_path())
        path = path.parent_path();
    return path;
}

com::Date LocalDate(std::time_t seconds)
{
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
    // January 2024.
    return com::MakeDate(com::CivilDateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                            parts.tm_hour, parts.tm_min, parts.tm_sec});
}

} // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    // "*.*" means every name, with or without an extension, as it always has.
    if (pattern == "*.*")
        return true;
    // Match alone would demand a dot for "*.*" and miss a name such as "Makefile", which is why
    // that pattern is answered earlier.
    return Match(name, pattern);
}

std::vector<FolderEntry> ListFolder(std::string_view folder, int attributeMask,
                                    std::string_view pattern)
{
    const fs::path path(NormalizePath(folder));
    std::error_code error;
    if (!fs::is_directory(path, error))
        Fail(platform::errors::kNotFound, "The folder " + Quoted(folder) + " does not exist.");
    std::vector<FolderEntry> entries;
    // kReadOnly is left out, so a write-protected file is listed whatever the mask.
    constexpr int kSpecial = attributes::kHidden | attributes::kSystem | attributes::kFolder;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const int found = AttributesOf(it->path());
        // Skips an entry if it has even one special bit the mask lacks: a hidden folder (18) under
        // a mask of 16 leaves 2 and is dropped.
        if ((found & kSpecial & ~attributeMask) != 0)
            continue;
        std::string name = it->path().filename().string();
        if (MatchesPattern(name, pattern))
            entries.push_back(FolderEntry{std::move(name), found});
    }
    // A failed open or increment ends the loop with error set, so a partial listing is thrown away
    // instead of returned as complete.
    if (error)
        Fail(platform::errors::kIo,
             "The folder " + Quoted(folder) + " cannot be read: " + error.message() + ".");
    // Directory order is unspecified; this byte-wise order is repeatable and puts "B" before "a".
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

int FileAttributes(std::string_view path)
{
    if (!PathExists(path))
        Fail(platform::errors::kNotFound, "The file " + Quoted(path) + " does not exist.");
    fs::path normal(NormalizePath(path));
    // With a trailing separator the filename is empty, and the leading dot of "/x/.cfg/" would go
    // unnoticed.
    if (normal.filename().empty())
        normal = normal.parent_path();
    return AttributesOf(normal);
}

bool PathExists(std::string_view path)
{
    struct stat info {
    };
    // lstat does not follow a final link, so a dangling link exists here, although FileDateTime
    // and FileLength, which use stat, report it as missing.
    return ::lstat(NormalizePath(path).c_str(), &info) == 0;
}

void CreateFolder(std::string_view folder)
{
    const fs::path path(NormalizePath(folder));
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path))
        Fail(platform::errors::kIo, "The folder " + Quoted(folder) + " cannot be created: " +
                                        (error ? error.message() : "a file has that name") + ".");
}

void CreateParentFolders(std::string_view filePath)
{
    const fs::path parent = fs::path(NormalizePath(filePath)).parent_path();
    // A bare file name has no parent, and there is nothing to create.
    if (!parent.empty())
        CreateFolder(parent.string());
}

void DeleteFile(std::string_view filePath)
{
    const std::string path = NormalizePath(filePath);
    if (path.find_first_of("*?") != std::string::npos)
        Fail(platform::errors::kInvalidArgument,
             "The file " + Quoted(filePath) +
                 " is not deleted: a name with wildcards names no "
                 "single file.");
    struct stat info {
    };
    if (::lstat(path.c_str(), &info) != 0)
        Fail(platform::errors::kNotFound, "The file " + Quoted(filePath) + " does not exist.");
    // The information is the link's own, so a link to a folder passes this test and unlink removes
    // just the link.
    if (S_ISDIR(info.st_mode))
        Fail(platform::errors::kInvalidArgument,
             "The file " + Quoted(filePath) + " is not deleted: it is a folder.");
    if (::unlink(path.c_str()) != 0)
        Fail(platform::errors::kIo,
             "The file " + Quoted(filePath) + " cannot be deleted: " + std::strerror(errno) + ".");
}

void RemoveFolder(std::string_view folder)
{
    const std::string path = NormalizePath(folder);
    struct stat info {
    };
    if (::lstat(path.c_str(), &info) != 0)
        Fail(platform::errors::kNotFound, "The folder " + Quoted(folder) + " does not exist.");
    if (!S_ISDIR(info.st_mode))
        Fail(platform::errors::kInvalidArgument,
             "The folder " + Quoted(folder) + " is not removed: it is not a folder.");
    // rmdir itself refuses a folder that still has entries, so no separate emptiness check is
    // needed.
    if (::rmdir(path.c_str()) != 0)
        Fail(platform::errors::kIo,
             "The folder " + Quoted(folder) + " cannot be removed: " + std::strerror(errno) + ".");
}

std::uintmax_t RemoveTree(std::string_view path, std::string_view ownedRoot)
{
    const fs::path root = Resolved(AbsolutePath(ownedRoot, "owned folder"));
    const fs::path target = Resolved(AbsolutePath(path, "folder"));
    CheckRemovable(root, std::string(ownedRoot), "owned folder");
    CheckRemovable(target, std::string(path), "folder");
    // Both sides are resolved by now, so "/data/jobs/../other" is compared as "/data/other" and
    // refused for the owned folder "/data/jobs".
    if (!IsInside(target, root))
        Fail(platform::errors::kInvalidArgument, "The folder " + Quoted(path) +
                                                     " is not removed: it lies outside " +
                                                     Quoted(ownedRoot) + ".");
    std::error_code error;
    const std::uintmax_t removed = fs::remove_all(target, error);
    // The count is meaningful only without an error; entries deleted before a failure stay
    // deleted.
    if (error)
        Fail(platform::errors::kIo,
             "The folder " + Quoted(path) + " cannot be removed: " + error.message() + ".");
    return removed;
}

com::Date FileDateTime(std::string_view path)
{
    struct stat info {
    };
    if (::stat(NormalizePath(path).c_str(), &info) != 0)
        Fail(platform::errors::kNotFound, "The file " + Quoted(path) + " does not exist.");
    return LocalDate(info.st_mtime);
}

std::int64_t FileLength(std::string_view path)
{
    struct stat info {
    };
    if (::stat(NormalizePath(path).c_str(), &info) != 0)
        Fail(platform::errors::kNotFound, "The file " + Quoted(path) + " does not exist.");
    // stat succeeds on folders too, but their st_size does not measure their contents.
    if (S_ISDIR(info.st_mode))
        Fail(platform::errors::kInvalidArgument,
             "The file " + Quoted(path) + " has no length: it is a folder.");
    return static_cast<std::int64_t>(info.st_size);
}

std::string CurrentFolder()
{
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error)
        Fail(platform::errors::kIo, "The current folder cannot be read: " + error.message() + ".");
    return current.string();
}

void SetCurrentFolder(std::string_view folder)
{
    const std::string path = NormalizePath(folder);
    // Affects every thread: relative paths given to the system afterwards start from the new
    // folder.
    if (::chdir(path.c_str()) != 0)
        Fail(platform::errors::kNotFound, "The current folder cannot be set to " + Quoted(folder) +
                                              ": " + std::strerror(errno) + ".");
}

} // namespace platform::sys
