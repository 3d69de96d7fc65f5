#include "framework/FileSysFuncs.h"

#include "framework/modUtils.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/SystemFolders.h"

#include <algorithm>
#include <filesystem>

namespace framework
{

namespace
{

namespace fs = std::filesystem;

fs::path Normal(std::string_view path)
{
    std::string text(path);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return fs::path(text).lexically_normal();
}

// Whether deleting the plain files of a folder is acceptable: only an absolute folder that is
// neither the root nor the home folder or one above it.
bool MayClearFolder(std::string_view folder)
{
    fs::path path = Normal(folder);
    if (!path.has_filename())
        path = path.parent_path();
    if (!path.is_absolute() || path == path.root_path())
        return false;
    try {
        fs::path home = platform::sys::HomeFolder().lexically_normal();
        if (!home.has_filename())
            home = home.parent_path();
        // Every part of path is a leading part of home: the home folder or a folder above it.
        if (std::mismatch(path.begin(), path.end(), home.begin(), home.end()).first == path.end())
            return false;
    } catch (const std::exception&) {
        // without a known home folder, the other rules still hold
    }
    return true;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string::npos; }

} // namespace

std::string FileSysFuncs::ReturnTempPath() const { return modUtils::ReturnTempPath(); }

std::int32_t FileSysFuncs::ReturnLength(std::string_view FileName) const
{
    if (!DoesFileExist(FileName))
        return 0;
    return static_cast<std::int32_t>(platform::sys::FileLength(FileName));
}

std::string FileSysFuncs::ReturnPath(std::string_view PathFile) const
{
    return modUtils::ReturnPath(PathFile);
}

bool FileSysFuncs::DelDirFiles(std::string_view Dirpath) const
{
    if (!DirExists(Dirpath))
        return true;
    if (!MayClearFolder(Dirpath))
        return false;
    try {
        const std::string folder = modUtils::GetPathNameWithBackSlash(Dirpath);
        for (const auto& entry : platform::sys::ListFolder(Dirpath, 0, "*.*"))
            DelFile(folder + entry.name); // a file that stays does not change the result
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileSysFuncs::DelDir(std::string_view Dirpath) const
{
    if (!DirExists(Dirpath))
        return true;
    if (!DelDirFiles(Dirpath))
        return false;
    try {
        platform::sys::RemoveFolder(Dirpath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileSysFuncs::DelFile(std::string_view FilePath) const
{
    if (HasWildcard(FilePath) || !DoesFileExist(FilePath))
        return true;
    try {
        platform::sys::DeleteFile(FilePath);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FileSysFuncs::DirExists(std::string_view Dirpath) const
{
    return modUtils::DirExists(Dirpath);
}

bool FileSysFuncs::DoesFileExist(std::string_view fname) const
{
    return !fname.empty() && platform::sys::PathExists(fname);
}

std::string FileSysFuncs::GetFileName(std::string_view filespec) const
{
    return modUtils::GetFileName(filespec);
}

void FileSysFuncs::NukeDir(std::string_view dirName, std::string_view ownedRoot) const
{
    try {
        const std::string root =
            ownedRoot.empty() ? platform::sys::TempPath() : std::string(ownedRoot);
        platform::sys::RemoveTree(dirName, root);
    } catch (const std::exception&) {
        // refused or failed part-way: ends quietly, what was removed stays removed
    }
}

std::vector<std::string> FileSysFuncs::GetAllFiles(std::string_view inPath,
                                                   std::int16_t iType) const
{
    std::vector<std::string> names;
    try {
        for (const auto& entry :
             platform::sys::ListFolder(modUtils::GetPathNameWithBackSlash(inPath), iType, "*")) {
            if ((entry.attributes & iType) == iType)
                names.push_back(entry.name);
        }
    } catch (const std::exception&) {
        // a folder that cannot be listed has no entries to give
    }
    return names;
}

} // namespace framework
