#include "platform/gdb/RunWorkspace.h"

#include "platform/com/Error.h"
#include "platform/gdb/UnnamedDatasets.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/ProcessIdentity.h"

#include <filesystem>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

// The name prefix of a working folder of this process in a shapefile folder: kind is "run" or
// "edit" (".qvgdb-run-<pid>-<start ticks>-").
std::string WorkingFolderPrefix(const char* kind)
{
    return std::string(".qvgdb-") + kind + "-" + sys::ProcessIdentity::Current().Tag() + "-";
}

// Removes the working folders of runs and sessions whose process no longer runs, and puts back
// the files of a replacement they left halfway.
void RemoveAbandonedWork(const std::string& folder)
{
    sys::FileSetReplacement::RestoreAbandoned(folder);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* prefix : {".qvgdb-run-", ".qvgdb-edit-"}) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            // "<pid>-<ticks>-XXXXXX[-op1...]"
            const auto creator = sys::ProcessIdentity::FromTagAtStart(
                std::string_view(name).substr(std::string_view(prefix).size()));
            if (creator && !creator->IsRunning()) {
                std::error_code ignored;
                fs::remove_all(entry.path(), ignored);
            }
        }
    }
}

} // namespace

RunWorkspace::RunWorkspace(std::string key, std::shared_ptr<Workspace> workspace)
    : m_key(std::move(key)), m_workspace(std::move(workspace))
{
}

RunWorkspace::~RunWorkspace() = default;

bool RunWorkspace::Revocable() const
{
    return m_workspace->Kind() == WorkspaceKind::ShapefileFolder;
}

std::vector<std::string> RunWorkspace::MadeForGood() const
{
    const WorkspaceImpl& w = m_workspace->Impl();
    std::vector<std::string> lines;
    if (w.kind == WorkspaceKind::ShapefileFolder || !w.runTransaction)
        return lines;
    for (const std::string& table : w.layersMade)
        if (!w.deletedInTransaction.contains(table))
            lines.push_back(MadeDatasetLine(m_key, w.LayerName(table).value_or(table)));
    return lines;
}

bool RunWorkspace::HoldsOutputs() const
{
    const WorkspaceImpl& w = m_workspace->Impl();
    return w.createdInRun || w.writtenInRun || !w.heldRows.empty();
}

void RunWorkspace::Commit()
{
    WorkspaceImpl& w = m_workspace->Impl();
    w.DiscardRunSessions();
    if (w.kind != WorkspaceKind::ShapefileFolder) {
        w.CommitRun();
        return;
    }
    CommitFolder();
}

void RunWorkspace::CommitSoFar()
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (w.kind != WorkspaceKind::ShapefileFolder) {
        w.CommitRunSoFar();
        return;
    }
    CommitFolder();
}

void RunWorkspace::CommitFolder()
{
    WorkspaceImpl& w = m_workspace->Impl();
    {
        QuietErrors quiet;
        w.dataset.reset(); // every file written and closed
    }
    m_staging = w.staging;
    // Only what the run wrote is put in place; the links to files it only read stay behind.
    const auto edited = w.StagedFiles();
    const auto staged = w.ShapefileFiles(m_staging);
    std::vector<std::string> removed;
    for (const std::string& file : w.ShapefileFiles(w.location))
        if (std::find(staged.begin(), staged.end(), file) == staged.end())
            removed.push_back(file);
    m_replacement = std::make_unique<sys::FileSetReplacement>(
        w.location, m_staging, edited, removed, "The shapefile folder " + w.Describe());
    w.staging.clear();
    w.LeaveRun();
    try {
        m_replacement->Commit();
    } catch (...) {
        m_replacement.reset();
        std::error_code ec;
        fs::remove_all(m_staging, ec);
        w.ForgetRunSessions();
        w.Reopen();
        throw;
    }
    w.Reopen();
}

bool RunWorkspace::Resume()
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (w.kind != WorkspaceKind::ShapefileFolder) {
        w.ResumeRun();
        return true;
    }
    try {
        StageShapefileFolder(w, "run", "for the run");
        w.JoinRun(false);
        // The marks of the sessions still open were copies of the files before the checkpoint,
        // which are in place now: each mark starts again from the files as they now are.
        std::error_code ec;
        for (std::size_t i = 0; i < w.sessionMarks.size(); ++i) {
            fs::remove_all(w.sessionMarks[i], ec);
            w.sessionMarks[i] = w.staging + "-s" + std::to_string(i + 1);
            w.CopyFolderFiles(w.staging, w.sessionMarks[i]);
        }
        for (std::size_t i = 0; i < w.snapshots.size(); ++i) {
            fs::remove_all(w.snapshots[i], ec);
            w.snapshots[i] = w.staging + "-op" + std::to_string(i + 1);
            w.CopyFolderFiles(w.staging, w.snapshots[i]);
        }
    } catch (...) {
        w.ForgetRunSessions();
        throw;
    }
    return true;
}

void RunWorkspace::Revoke() noexcept
{
    // A checkpoint that failed ends the sessions it would have carried over.
    m_workspace->Impl().ForgetRunSessions();
    if (!m_replacement)
        return;
    m_replacement->Revoke();
    m_replacement.reset();
    std::error_code ec;
    fs::remove_all(m_staging, ec);
    try {
        m_workspace->Impl().Reopen();
    } catch (...) {
        // the files are as they were; the workspace opens them again when next used
    }
}

void RunWorkspace::Rollback() noexcept
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (!w.inRun)
        return;
    if (w.kind != WorkspaceKind::ShapefileFolder) {
        w.RollbackRun();
        return;
    }
    std::error_code ec;
    w.dataset.reset();
    for (const std::string& mark : w.sessionMarks)
        fs::remove_all(mark, ec);
    for (const std::string& snapshot : w.snapshots)
        fs::remove_all(snapshot, ec);
    fs::remove_all(w.staging, ec);
    w.sessionMarks.clear();
    w.snapshots.clear();
    w.staging.clear();
    w.editing = false;
    const bool created = w.createdInRun;
    w.LeaveRun();
    // A folder the run made (a feature dataset's) goes with it; only while it is empty, so
    // nothing anyone else put there is lost.
    if (created && fs::remove(w.location, ec))
        return;
    try {
        w.Reopen();
    } catch (...) {
        // the original files are untouched; the workspace opens them again when next used
    }
}

void RunWorkspace::Settle() noexcept
{
    if (m_replacement)
        m_replacement->Settle();
    m_replacement.reset();
    std::error_code ec;
    if (!m_staging.empty())
        fs::remove_all(m_staging, ec);
}

std::string RunKeyOf(const std::string& path)
{
    const std::string normal = WorkspaceKindOfPath(path) == WorkspaceKind::PersonalGeodatabase
                                   ? PersonalGeodatabaseFile(path)
                                   : NormalisePath(path);
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(normal), ec);
    return ec ? normal : canonical.string();
}

void StageShapefileFolder(WorkspaceImpl& w, const char* kind, const std::string& purpose)
{
    RemoveAbandonedWork(w.location);
    std::string pattern = (fs::path(w.location) / (WorkingFolderPrefix(kind) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        w.Fail(errors::kIo,
               "No working folder " + purpose + " can be made in " + w.Describe() + ".");
    w.dataset.reset();
    w.staging = pattern;
    try {
        // Links, which a layer's first write replaces by copies (StageLayerFiles).
        w.LinkFolderFiles();
        w.Reopen();
    } catch (...) {
        std::error_code ec;
        fs::remove_all(w.staging, ec);
        w.staging.clear();
        w.Reopen();
        throw;
    }
}

} // namespace platform::gdb
