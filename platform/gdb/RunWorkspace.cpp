#include "platform/gdb/RunWorkspace.h"

#include "platform/com/Error.h"
#include "platform/gdb/UnnamedDatasets.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/SysContext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

// How long a run waits for another run that writes into the same folder before it gives up,
// naming it: long enough for most runs, which hold the folder only while they write.
constexpr std::chrono::seconds kFolderWait{30};

// The name prefix of a working folder of this process in a shapefile folder: kind is "run" or
// "edit" (".qvgdb-run-<pid>-<start ticks>-").
std::string WorkingFolderPrefix(const char* kind)
{
    return std::string(".qvgdb-") + kind + "-" + sys::ProcessIdentity::Current().Tag() + "-";
}

// Whether the entry is a real folder (not a link to one) this user made.
bool IsOwnFolder(const fs::path& path)
{
    struct stat info {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The working folders (and their marks and snapshots) of runs and sessions whose process no
// longer runs.
std::vector<fs::path> AbandonedWorkingFolders(const std::string& folder)
{
    std::vector<fs::path> abandoned;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* prefix : {".qvgdb-run-", ".qvgdb-edit-"}) {
            if (name.rfind(prefix, 0) != 0)
                continue;
            // "<pid>-<ticks>-XXXXXX[-op1...]"
            const auto creator = sys::ProcessIdentity::FromTagAtStart(
                std::string_view(name).substr(std::string_view(prefix).size()));
            if (creator && !creator->IsRunning() && IsOwnFolder(entry.path()))
                abandoned.push_back(entry.path());
        }
    }
    return abandoned;
}

// Under the folder's lock: completes or takes back the replacements that processes which no
// longer run left halfway, and removes their working folders.
void RemoveAbandonedWork(const std::string& folder)
{
    sys::FileSetReplacement::RecoverAbandoned(folder);
    for (const fs::path& working : AbandonedWorkingFolders(folder)) {
        std::error_code ignored;
        fs::remove_all(working, ignored);
    }
}

std::string WriteRefusal(const std::string& folder)
{
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0)
        return {};
    return std::system_category().message(errno);
}

sys::FileLock LockFolder(const WorkspaceImpl& w)
{
    if (const std::string refusal = WriteRefusal(w.location); !refusal.empty())
        w.Fail(errors::kIo,
               "The shapefile folder " + w.Describe() + " cannot be written: " + refusal + ".");
    bool told = false;
    return sys::FileLock::AcquireFolder(
        w.location, program_invocation_short_name, kFolderWait, [&](const std::string& holder) {
            const auto& notice = sys::SysContext::Instance().waitNotice;
            if (!told && notice)
                notice(holder);
            told = true;
        });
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
    if (w.staging.empty()) {
        // The run wrote nothing into the folder: nothing to put in place, no lock taken.
        w.LeaveRun();
        return;
    }
    m_staging = w.staging;
    try {
        m_replacement = PutStagedFilesInPlace(w);
    } catch (...) {
        m_replacement.reset();
        m_staging.clear();
        w.DropStaging();
        w.ForgetRunSessions();
        w.LeaveRun();
        w.Reopen();
        throw;
    }
    // The working folder goes at Settle; the lock stays until then, so that nobody writes
    // into the folder while a Revoke may still put the old files back.
    m_folderLock = std::move(w.folderLock);
    w.folderLock.reset();
    w.DropStaging(true);
    w.LeaveRun();
    w.Reopen();
}

void RunWorkspace::EndReplacement() noexcept
{
    m_replacement.reset();
    std::error_code ec;
    if (!m_staging.empty())
        fs::remove_all(m_staging, ec);
    m_staging.clear();
    m_folderLock.reset();
}

bool RunWorkspace::Resume()
{
    WorkspaceImpl& w = m_workspace->Impl();
    if (w.kind != WorkspaceKind::ShapefileFolder) {
        w.ResumeRun();
        return true;
    }
    try {
        w.JoinRun(false);
        if (w.sessionMarks.empty() && w.snapshots.empty())
            return true; // a working folder is made when the run next writes
        // The marks of the sessions still open were copies of the files before the checkpoint,
        // which are in place now: each mark starts again from the files as they now are.
        w.PrepareFolderWrite();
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
    if (!m_replacement) {
        EndReplacement();
        return;
    }
    m_replacement->Revoke();
    EndReplacement();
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
    w.DropStaging();
    w.editing = false;
    const bool created = w.createdInRun;
    w.LeaveRun();
    // A folder the run made (a feature dataset's) goes with it; only while it is empty, so
    // nothing anyone else put there is lost.
    std::error_code ec;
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
    EndReplacement();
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
    if (!w.folderLock)
        w.folderLock.emplace(LockFolder(w));
    RemoveAbandonedWork(w.location);
    std::string pattern = (fs::path(w.location) / (WorkingFolderPrefix(kind) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        const std::string reason = std::system_category().message(errno);
        w.folderLock.reset();
        w.Fail(errors::kIo, "No working folder " + purpose + " can be made in " + w.Describe() +
                                ": " + reason + ".");
    }
    w.CloseFolderDataset();
    w.staging = pattern;
    w.recordsWritten.clear();
    w.writeFailure.clear();
    try {
        // Links, which a layer's first write replaces by copies (StageLayerFiles). The rows
        // are the same: for the cursors open on the folder this is no reopening.
        w.LinkFolderFiles();
        w.OpenStore(false);
        w.Invalidate();
    } catch (...) {
        const bool update = w.openForUpdate;
        w.DropStaging();
        w.openForUpdate = update;
        try {
            w.OpenStore(false);
        } catch (...) {
            // the folder's own files are untouched; the workspace opens them when next used
        }
        throw;
    }
}

std::unique_ptr<sys::FileSetReplacement> PutStagedFilesInPlace(WorkspaceImpl& w)
{
    w.CloseFolderDataset();
    w.CheckStagedFiles();
    // Only what was written is put in place (the links to files only read stay behind), and
    // only the names the working folder lost since they were linked go: a file another
    // program saved into the folder meanwhile is not the run's to remove.
    std::vector<sys::FileSetReplacement::Removal> removed;
    for (const auto& [file, identity] : w.linkedFiles)
        if (!sys::IdentityOf(fs::path(w.staging) / file))
            removed.emplace_back(file, identity);
    // A class is listed by its .shp or .dbf and read through its .shx: those go in last, the
    // .shp the very last, so that a class made anew is seen only once all of its files are
    // there.
    auto files = w.StagedFiles();
    const auto rank = [](const std::string& file) {
        const std::string extension = Upper(fs::path(file).extension().string());
        return extension == ".SHP" ? 3 : extension == ".SHX" ? 2 : extension == ".DBF" ? 1 : 0;
    };
    std::stable_sort(files.begin(), files.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    auto replacement = std::make_unique<sys::FileSetReplacement>(
        w.location, w.staging, std::move(files), std::move(removed),
        "The shapefile folder " + w.Describe());
    replacement->Commit();
    return replacement;
}

void RecoverShapefileFolder(const std::string& folder) noexcept
{
    try {
        if (!sys::FileSetReplacement::HasAbandoned(folder) &&
            AbandonedWorkingFolders(folder).empty())
            return;
        if (!WriteRefusal(folder).empty())
            return;
        // A live run that holds the folder recovers it itself, under the lock, before it
        // writes.
        const auto lock = sys::FileLock::AcquireFolder(folder, program_invocation_short_name,
                                                       std::chrono::milliseconds(0));
        RemoveAbandonedWork(folder);
    } catch (...) {
        // what stays is recovered by the next opening
    }
}

} // namespace platform::gdb
