#pragma once

#include "platform/sys/FileIdentity.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::sys
{

/// Puts a set of files in place together, as a dataset of several files (a shapefile's .shp,
/// .shx, .dbf, ...) needs: the new versions, made in another folder of the same file system,
/// replace their namesakes, and the removed names go. Before anything is renamed, the new files
/// are written to the disk and the replacement writes down what it is about to do, in a folder
/// of old files beside them (".qvold-<pid>-<ticks>-XXXXXX"), which keeps the old files until
/// Settle: a failure halfway, or a later Revoke, restores the old set as it was, and so does the
/// next opening of the folder (RecoverAbandoned) after a process was killed halfway.
class FileSetReplacement
{
  public:
    /// A name that goes, while it is still the file the caller knew: a file that took its place
    /// since (saved by another program) stays.
    using Removal = std::pair<std::string, FileIdentity>;

    /// folder: where the files stand; made: the folder holding the new versions of names;
    /// removed: names that go. what names the set in errors ("The shapefile folder \"/x\"").
    FileSetReplacement(std::filesystem::path folder, std::filesystem::path made,
                       std::vector<std::string> names, std::vector<Removal> removed,
                       std::string what);
    ~FileSetReplacement();
    FileSetReplacement(const FileSetReplacement&) = delete;
    FileSetReplacement& operator=(const FileSetReplacement&) = delete;

    /// Writes the new files to the disk, renames each into place and removes the removed ones.
    /// Throws platform::Error with the system's reason after restoring the old set.
    void Commit();
    /// Restores the old set after a Commit.
    void Revoke() noexcept;
    /// Removes the old files kept for Revoke.
    void Settle() noexcept;

    /// Completes or takes back the replacements that processes which no longer run left in
    /// folder: one killed while it renamed is taken back (the folder holds the set it held
    /// before), one killed after its last rename keeps the new set. Only folders of old files
    /// this user made, with their record, are taken, and of them only the files the record names
    /// (a link named like one is never followed). Returns how many it recovered.
    static int RecoverAbandoned(const std::filesystem::path& folder);
    /// Waits, up to patience, while a process that runs is halfway through a replacement in
    /// folder, so that a reader opens the old set or the new one, never a mix of both.
    static void WaitWhileReplacing(const std::filesystem::path& folder,
                                   std::chrono::milliseconds patience);
    /// Whether folder holds anything RecoverAbandoned would take (read only, nothing changed).
    static bool HasAbandoned(const std::filesystem::path& folder);

    /// One name of the set as the record holds it (the identities of its new and old files).
    struct Entry {
        std::string name;
        bool removal = false;
        std::optional<FileIdentity> made; // the new file (not for a removal)
        std::optional<FileIdentity> old;  // the file it replaces or removes, if any
    };

  private:
    void Undo() noexcept;

    std::filesystem::path m_folder, m_made, m_old;
    std::vector<std::string> m_names;
    std::vector<Removal> m_removed;
    std::string m_what;
    std::vector<Entry> m_entries;
};

} // namespace platform::sys
