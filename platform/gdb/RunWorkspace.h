// Private to platform/gdb: a workspace's part in the open run (platform::sys::OutputRun).
#pragma once

#include "platform/sys/FileSetReplacement.h"
#include "platform/sys/OutputRun.h"

#include <memory>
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

    std::string m_key;
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<sys::FileSetReplacement> m_replacement;
    std::string m_staging;
};

/// The identity of the store a workspace path names, the same however the path is spelled.
std::string RunKeyOf(const std::string& path);

/// Makes the working copies of a shapefile folder for a run or an edit session (kind "run" or
/// "edit"): removes the leftovers of runs and sessions whose process ended, copies the files
/// into a folder of its own and opens the workspace on it. purpose names it in the error ("for
/// the run").
void StageShapefileFolder(class WorkspaceImpl& w, const char* kind, const std::string& purpose);

} // namespace platform::gdb
