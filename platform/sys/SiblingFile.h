#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::sys
{

/// The path of a new temporary file beside target, in the same folder (so that renaming it over
/// the target is one step): ".<file name>.~<kind>-<pid>-<start ticks>-<number>". kind says what
/// it holds: "new" for an output being made, "old" for the data an output replaced.
std::filesystem::path SiblingPath(const std::filesystem::path& target, std::string_view kind);

/// Removes the temporaries beside target (SiblingPath) that processes which no longer run left
/// behind, as a killed run does; those of running processes stay. Returns how many it removed.
int RemoveStaleSiblings(const std::filesystem::path& target);

/// Writes what the system holds of a file to the disk (fsync). Returns the system's error.
std::error_code FlushToDisk(const std::filesystem::path& file);

/// Renames from over to in one step (to is replaced atomically) and writes the folder's entry
/// to the disk. Returns the system's error of the rename, never one of a later clean-up.
std::error_code RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

/// Where the data of an output file are for this process: the file the open run made for it
/// (not yet in place), else target itself.
std::filesystem::path OutputLocation(const std::filesystem::path& target);
/// Whether an output file exists for this process: made by the open run, or on disk and not
/// removed by the run.
bool OutputExists(const std::filesystem::path& target);
/// The output files the open run made in folder that are not in place yet (none without a run).
std::vector<std::filesystem::path> NewOutputsIn(const std::filesystem::path& folder);
/// Removes an output file: at once without a run, when the open run commits with one (until
/// then the file stays on disk and OutputExists says false). what names the file in errors
/// ("Raster /x/fdr.tif:"). Throws platform::Error when there is no such file or it cannot go.
void RemoveOutput(const std::filesystem::path& target, const std::string& what);

/// What an output file holds, for the order in which a run puts its outputs in place.
enum class OutputRole {
    Data,   ///< data of its own
    Naming, ///< names other outputs (a map document naming its layers' data): put in place last
};

/// An output file made beside its target: the caller writes Path(), then Commit checks it and
/// puts it in place of Target(). Until then the target stays exactly as it was; an object that
/// is not committed (an error, a cancel) removes its temporary. Errors name the file by what
/// ("Raster /x/fdr.tif:" gives "Raster /x/fdr.tif: cannot be put in place (<reason>).").
class SiblingFile
{
  public:
    /// Removes the stale temporaries of the target first (RemoveStaleSiblings). Throws
    /// platform::Error when the target's folder does not exist.
    SiblingFile(std::filesystem::path target, std::string what, OutputRole role = OutputRole::Data);
    ~SiblingFile();
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    /// The temporary to write.
    const std::filesystem::path& Path() const noexcept { return m_path; }
    const std::filesystem::path& Target() const noexcept { return m_target; }

    /// Writes the temporary to the disk, lets verify check it (verify throws when the file is
    /// not complete), and puts it in place of the target: at once without a run, when the open
    /// run commits with one (OutputLocation gives the temporary until then). Throws
    /// platform::Error with the system's reason (or verify's error); the target is then as it
    /// was and the temporary gone.
    void Commit(const std::function<void(const std::filesystem::path&)>& verify = {});

  private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    std::string m_what;
    OutputRole m_role;
    bool m_handedOver = false;
};

} // namespace platform::sys
