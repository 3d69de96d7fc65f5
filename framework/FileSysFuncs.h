#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace framework
{

/// Attribute bits of folder listings, as GetAllFiles takes them.
inline constexpr std::int16_t kAttrNormal = 0;
inline constexpr std::int16_t kAttrReadOnly = 1;
inline constexpr std::int16_t kAttrHidden = 2;
inline constexpr std::int16_t kAttrSystem = 4;
inline constexpr std::int16_t kAttrDirectory = 16;
inline constexpr std::int16_t kAttrArchive = 32;

/// The framework's file and folder group. Paths accept "\" and "/" between folders. Nothing here
/// changes the process's current folder.
class FileSysFuncs
{
  public:
    /// The system's temporary folder (the platform's private per-user one), ending in "/".
    std::string ReturnTempPath() const;
    /// The file's length in bytes, 0 when it does not exist.
    std::int32_t ReturnLength(std::string_view FileName) const;
    std::string ReturnPath(std::string_view PathFile) const;
    /// Deletes the plain files of the folder, then the folder itself; true when nothing was
    /// there; false when the folder could not be removed (it holds a subfolder or hidden file).
    bool DelDir(std::string_view Dirpath) const;
    /// Deletes the plain files of the folder; true when nothing failed on the way.
    bool DelDirFiles(std::string_view Dirpath) const;
    /// Deletes the file when it exists; true also when there was nothing to delete. A name with
    /// wildcard characters deletes nothing.
    bool DelFile(std::string_view FilePath) const;
    bool DirExists(std::string_view Dirpath) const;
    /// Whether something (a file, or a folder) exists at the path.
    bool DoesFileExist(std::string_view fname) const;
    std::string GetFileName(std::string_view filespec) const;
    /// Removes the folder with everything in it, through the platform's guarded removal: only an
    /// absolute folder inside the system's temporary folder (or inside ownedRoot when given),
    /// never a root, the home folder or a symbolic link's target; the current folder is never
    /// changed. Refusals and failures end quietly.
    void NukeDir(std::string_view dirName, std::string_view ownedRoot = {}) const;
    /// Names (without folder) of the entries of inPath that carry every bit of iType.
    std::vector<std::string> GetAllFiles(std::string_view inPath, std::int16_t iType) const;
};

} // namespace framework
