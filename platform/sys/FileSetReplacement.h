#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::sys
{

/// Puts a set of files in place together, as a dataset of several files (a shapefile's .shp,
/// .shx, .dbf, ...) needs: the new versions, made in another folder of the same file system,
/// replace their namesakes, and the removed names go. The old files are kept in a folder beside
/// them until Settle, so that a failure halfway, or a later Revoke, restores the old set as it
/// was. A folder of old files left by a killed process is put back by RestoreAbandoned.
class FileSetReplacement
{
  public:
    /// folder: where the files stand; made: the folder holding the new versions of names;
    /// removed: names that go. what names the set in errors ("The shapefile folder \"/x\"").
    FileSetReplacement(std::filesystem::path folder, std::filesystem::path made,
                       std::vector<std::string> names, std::vector<std::string> removed,
                       std::string what);
    ~FileSetReplacement();
    FileSetReplacement(const FileSetReplacement&) = delete;
    FileSetReplacement& operator=(const FileSetReplacement&) = delete;

    /// Renames every new file into place and removes the removed ones. Throws platform::Error
    /// with the system's reason after restoring the old set.
    void Commit();
    /// Restores the old set after a Commit.
    void Revoke() noexcept;
    /// Removes the old files kept for Revoke.
    void Settle() noexcept;

    /// Puts back the old files that processes which no longer run left in folder while they
    /// replaced a set (killed halfway), so the folder holds the set it held before. Returns how
    /// many sets it restored.
    static int RestoreAbandoned(const std::filesystem::path& folder);

  private:
    struct Step {
        std::string name;
        bool replaced = false; // a new version was put in place
        bool kept = false;     // the old file is in the folder of old files
    };
    void Undo() noexcept;

    std::filesystem::path m_folder, m_made, m_old;
    std::vector<std::string> m_names, m_removed;
    std::string m_what;
    std::vector<Step> m_done;
};

} // namespace platform::sys
