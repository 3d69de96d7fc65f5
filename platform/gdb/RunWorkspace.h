// Private to platform/gdb: a workspace's part in the open run (platform::sys::OutputRun).
#pragma once

#include "platform/sys/FileSetReplacement.h"
#include "platform/sys/OutputRun.h"

#include <memory>
#include <string>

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
    void Commit() override;
    void Revoke() noexcept override;
    void Rollback() noexcept override;
    void Settle() noexcept override;

  private:
    std::string m_key;
    std::shared_ptr<Workspace> m_workspace;
    std::unique_ptr<sys::FileSetReplacement> m_replacement;
    std::string m_staging;
};

/// The identity of the store a workspace path names, the same however the path is spelled.
std::string RunKeyOf(const std::string& path);

/// Makes the working copies of a shapefile folder for a run: removes the leftovers of runs and
/// sessions whose process ended, copies the files into a folder of the run's own and opens the
/// workspace on it.
void StageShapefileFolderForRun(class WorkspaceImpl& w);

/// The name prefix of a working folder of this process in a shapefile folder: kind is "run" or
/// "edit" (".qvgdb-run-<pid>-<start ticks>-").
std::string WorkingFolderPrefix(const char* kind);

/// Removes the working folders of runs and sessions whose process no longer runs, and puts back
/// the files of a replacement they left halfway.
void RemoveAbandonedWork(const std::string& folder);

} // namespace platform::gdb
