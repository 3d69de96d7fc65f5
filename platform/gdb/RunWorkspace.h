// Private to platform/gdb: a workspace's part in the open run (platform::sys::OutputRun).
#pragma once

#include "platform/sys/FileLock.h"
#include "platform/sys/FileSetReplacement.h"
#include "platform/sys/OutputRun.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gdb
{

class Workspace;

/// The run keeps one workspace per store, shared by everyone who opens that store while the run
/// is open, so that every reader sees the run's writes and no second connection waits on the
/// run's locks. When the run ends, a database commits or rolls back the run's transaction; a
/// shapefile folder's copies replace its files as one set (FileSetReplacement), or are dropped.
class RunWorkspace final : public sys::RunParticipant
{
  public:
    RunWorkspace(std::string key, std::shared_ptr<Workspace> workspace);
    ~RunWorkspace() override;

    const std::string& Key() const noexcept { return m_key; }
    const std::shared_ptr<Workspace>& Get() const noexcept { return m_workspace; }

    bool Revocable() const override;
    /// The classes and tables a database's run transaction made (not those it deleted on the
    /// way, which stood before): a commit keeps them for good.
    std::vector<std::string> MadeForGood() const override;
    /// Whether the run made the store or wrote to it: one it only read holds nothing.
    bool HoldsOutputs() const override;
    void Commit() override;
    /// Keeps the edit sessions still open: their edits so far are put in place with the run's.
    void CommitSoFar() override;
    /// Goes on in the run: a database begins its next transaction when next written (sessions
    /// still open at once, from their marks made anew), a shapefile folder gets fresh copies.
    bool Resume() override;
    void Revoke() noexcept override;
    void Rollback() noexcept override;
    void Settle() noexcept override;

  private:
    void CommitFolder();
    /// The folder's files as they were, and its lock, go with the replacement.
    void EndReplacement() noexcept;

    std::string m_key;
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<sys::FileSetReplacement> m_replacement;
    // Held from the commit until the old files are settled or put back: nobody else writes
    // into the folder while the replacement may still be revoked.
    std::optional<sys::FileLock> m_folderLock;
    std::string m_staging;
};

/// The identity of the store a workspace path names, the same however the path is spelled.
std::string RunKeyOf(const std::string& path);

/// Makes the working copies of a shapefile folder for a run or an edit session (kind "run" or
/// "edit"), before its first write: locks the folder (waiting a while for another run that
/// writes into it, saying so), completes or takes back what runs and sessions whose process
/// ended left, links the files into a folder of its own and opens the workspace on it. purpose
/// names it in the error ("for the run"). A folder the user may not write fails with the
/// system's reason.
void StageShapefileFolder(class WorkspaceImpl& w, const char* kind, const std::string& purpose);

/// Puts the files a run or session wrote in its working folder in place of the folder's, as one
/// set: every layer it wrote is written out and checked first (its .shp, .shx and .dbf agree
/// with each other and with the records written), and only the names the working folder lost
/// are removed, while they are still the files it linked. Throws platform::Error with the
/// reason, the folder as it was; the working folder is left to the caller either way.
std::unique_ptr<sys::FileSetReplacement> PutStagedFilesInPlace(class WorkspaceImpl& w);

/// Completes or takes back what runs and sessions whose process ended left in a shapefile
/// folder (a replacement halfway, working folders), when no live run holds the folder: done on
/// every opening of the folder, so that nothing reads a set a kill left halfway. Nothing is
/// changed in a folder that holds no such leftover.
void RecoverShapefileFolder(const std::string& folder) noexcept;

} // namespace platform::gdb
