/*
 * Puts finished output files in place of their targets by renaming a temporary made in the same
 * folder. SiblingFile::Commit flushes and checks the temporary, then renames it at once or, while
 * an OutputRun is open, hands it to a RunFiles participant that acts when the run commits.
 * RunFiles keeps the file it replaces as a backup until Settle deletes it or Revoke puts it back.
 * OutputLocation, OutputExists and NewOutputsIn consult the entries not yet committed, so this
 * process sees the run's outputs before they are in place.
 */
#include "platform/sys/SiblingFile.h"

#include "platform/com/Error.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/ProcessIdentity.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "platform::sys";

[[noreturn]] void Fail(const std::string& what, const std::string& action, std::error_code error)
{
    throw Error(errors::kIo, kSource, what + " " + action + " (" + error.message() + ").");
}

// Reads errno, so it must be called directly after the failing system call, before another call
// can overwrite the value.
std::error_code LastError() { return {errno, std::system_category()}; }

fs::path FolderOf(const fs::path& file)
{
    // A bare name such as "fdr.tif" has no parent path; "." keeps the folder usable for opening,
    // listing and joining.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

void FlushFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder; the rename has happened either way.
    (void)::fsync(fd);
    ::close(fd);
}

// The key of a target in the run's list: the same file however the caller spelled it.
fs::path KeyOf(const fs::path& target) { return fs::absolute(target).lexically_normal(); }

// The files of the open run: each target with the file made for it (or its removal), put in
// place when the run commits. The old file is kept under a hard link (or renamed aside where
// links are refused) until every participant committed, so that a later failure can restore it.
// A run has one of them per role: the files that name other outputs go in place after every
// other participant.
class RunFiles final : public RunParticipant
{
  public:
    explicit RunFiles(OutputRole role) : m_role(role) {}

    OutputRole Role() const noexcept { return m_role; }
    struct Entry {
        // Held in the form KeyOf gives, so a path must go through KeyOf before it is compared with
        // this.
        fs::path target;
        fs::path made; // empty: the target is removed
        std::string what;
        fs::path backup; // the old file, once committed
        // Set by CommitOne; tells Revoke whether to bring the backup back or just delete the
        // target.
        bool existed = false;
        bool committed = false;
    };

    // Lists direct children of folder only. Committed entries are left out because they are on
    // disk under their own names by then, and removals because they have no new file.
    std::vector<fs::path> NewIn(const fs::path& folder) const
    {
        const fs::path key = KeyOf(folder);
        std::vector<fs::path> found;
        for (const Entry& entry : m_entries)
            if (!entry.committed && !entry.made.empty() && entry.target.parent_path() == key)
                found.push_back(entry.target);
        return found;
    }

    // The pointer goes into m_entries, so it is good only until the next Put or Remove adds an
    // entry or the list is cleared. The match is lexical: from /x, "./fdr.tif" and "a/../fdr.tif"
    // both become /x/fdr.tif, but symbolic links are not resolved.
    Entry* Find(const fs::path& target)
    {
        const fs::path key = KeyOf(target);
        for (Entry& entry : m_entries)
            if (entry.target == key)
                return &entry;
        return nullptr;
    }

    void Put(const fs::path& made, const fs::path& target, const std::string& what)
    {
        // A target has one entry however often the run writes it. The earlier temporary is deleted
        // here, as nothing would refer to it once made is overwritten. Writing a target that was
        // marked for removal turns the entry back into a replacement.
        if (Entry* entry = Find(target)) {
            std::error_code ignored;
            if (!entry->made.empty())
                fs::remove(entry->made, ignored);
            entry->made = made;
            entry->what = what;
            return;
        }
        m_entries.push_back({KeyOf(target), made, what, {}, false, false});
    }

    void Remove(const fs::path& target, const std::string& what)
    {
        if (Entry* entry = Find(target)) {
            std::error_code ignored;
            if (!entry->made.empty())
                fs::remove(entry->made, ignored);
            // The entry stays with an empty made instead of being erased: a file from before the
            // run may still be on disk and has to go at commit.
            entry->made.clear();
            return;
        }
        m_entries.push_back({KeyOf(target), {}, what, {}, false, false});
    }

    bool Revocable() const override { return true; }
    bool NamesTheOthers() const override { return m_role == OutputRole::Naming; }
    std::vector<fs::path> NamingFiles() const override
    {
        std::vector<fs::path> files;
        if (m_role == OutputRole::Naming)
            for (const Entry& entry : m_entries)
                if (!entry.made.empty())
                    files.push_back(entry.target);
        return files;
    }

    // All or nothing for this participant. If the second of three entries fails, the first is
    // revoked, the temporaries of the other two are deleted, the list is emptied and the error
    // goes on to the caller.
    void Commit() override
    {
        for (Entry& entry : m_entries) {
            try {
                CommitOne(entry);
            } catch (...) {
                // Revoke has to come before Rollback, which clears the list and with it the backup
                // paths that Revoke needs.
                Revoke();
                Rollback();
                throw;
            }
        }
    }

    // Undoes committed entries, last one first, and skips the others. Clearing committed and
    // backup makes a second call do nothing. Being noexcept, it cannot report a file that fails to
    // go back.
    void Revoke() noexcept override
    {
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            Entry& entry = *it;
            if (!entry.committed)
                continue;
            std::error_code ignored;
            if (entry.existed)
                RenameOver(entry.backup, entry.target);
            else
                fs::remove(entry.target, ignored);
            entry.committed = false;
            entry.backup.clear();
        }
    }

    // Deletes the temporaries that were never put in place. For an entry that Revoke has just
    // undone, the made path was already renamed away, so the removal finds nothing.
    void Rollback() noexcept override
    {
        std::error_code ignored;
        for (Entry& entry : m_entries)
            if (!entry.committed && !entry.made.empty())
                fs::remove(entry.made, ignored);
        m_entries.clear();
    }

    // Ends the chance to restore: the backups are deleted and the list is emptied, so a later
    // Revoke has no entries to work on.
    void Settle() noexcept override
    {
        std::error_code ignored;
        for (Entry& entry : m_entries)
            if (!entry.backup.empty())
                fs::remove(entry.backup, ignored);
        m_entries.clear();
    }

  private:
    void CommitOne(Entry& entry)
    {
        std::error_code error;
        entry.existed = fs::is_regular_file(entry.target, error);
        if (entry.existed) {
            entry.backup = SiblingPath(entry.target, "old");
            // A hard link keeps the old file reachable while the new one replaces it in one
            // step; where links are refused the old file is renamed aside first.
            const bool linked =
                !entry.made.empty() && ::link(entry.target.c_str(), entry.backup.c_str()) == 0;
            // A removal never tries the link, because the old name has to disappear: renaming the
            // file aside is itself the removal, and the backup remains for Revoke.
            if (!linked)
                if (const auto moved = RenameOver(entry.target, entry.backup))
                    Fail(entry.what,
                         entry.made.empty() ? "cannot be removed" : "cannot be replaced", moved);
        } else if (entry.made.empty()) {
            // The target is to be removed but is not on disk, as when the run made a file and
            // removed it again. There is nothing to do, and it counts as committed.
            entry.committed = true;
            return;
        }
        if (!entry.made.empty()) {
            if (const auto renamed = RenameOver(entry.made, entry.target)) {
                // If the old file was renamed aside, the target is now absent and the backup goes
                // back. If it was hard linked, the target is still there and only the extra name
                // is deleted; renaming one link over another to the same file would leave both.
                if (entry.existed && !fs::exists(entry.target, error))
                    RenameOver(entry.backup, entry.target);
                else if (entry.existed)
                    fs::remove(entry.backup, error);
                entry.existed = false;
                entry.backup.clear();
                Fail(entry.what, "cannot be put in place", renamed);
            }
        }
        // Set last, so an entry that threw on the way is skipped by Revoke, having already cleaned
        // up after itself above.
        entry.committed = true;
    }

    OutputRole m_role;
    std::vector<Entry> m_entries;
};

// Gives nullptr without an open run, and also when the run has no participant for the role and
// create is false. The result is a plain pointer, valid only while the run holds the participant.
RunFiles* FilesOfRun(OutputRole role, bool create)
{
    OutputRun* run = OutputRun::Current();
    if (!run)
        return nullptr;
    auto files = run->Find<RunFiles>([role](const RunFiles& f) { return f.Role() == role; });
    if (!files && create) {
        files = std::make_shared<RunFiles>(role);
        run->Join(files);
    }
    return files.get();
}

// The entry of the open run for target, of whichever role, while it is not in place.
const RunFiles::Entry* PendingEntry(const fs::path& target)
{
    // Once an entry is committed the target itself holds the data, so callers must fall back to
    // the disk.
    for (const OutputRole role : {OutputRole::Data, OutputRole::Naming})
        if (RunFiles* files = FilesOfRun(role, false))
            if (const auto* entry = files->Find(target); entry && !entry->committed)
                return entry;
    return nullptr;
}

} // namespace

fs::path SiblingPath(const fs::path& target, std::string_view kind)
{
    // Shared by all threads of the process, so two of them making a sibling of the same target get
    // different numbers. The first "new" sibling of /x/fdr.tif is "/x/.fdr.tif.~new-<tag>-1".
    static std::atomic<std::uint64_t> counter{0};
    const std::string stem = "." + target.filename().string() + ".~" + std::string(kind) + "-" +
                             ProcessIdentity::Current().Tag() + "-";
    const fs::path folder = FolderOf(target);
    for (;;) {
        fs::path candidate = folder / (stem + std::to_string(++counter));
        std::error_code error;
        // symlink_status does not follow links, so a dangling link also counts as a name in use.
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

int RemoveStaleSiblings(const fs::path& target)
{
    const std::string prefix = "." + target.filename().string() + ".~";
    int removed = 0;
    std::error_code error;
    // A folder that cannot be opened gives an empty iteration, so the result is 0 and not an
    // error.
    for (const auto& entry : fs::directory_iterator(FolderOf(target), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        // For ".fdr.tif.~new-<tag>-3" the rest is "new-<tag>-3" and the tag starts after the first
        // dash. A kind must therefore not contain a dash.
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos)
            continue;
        // The temporary's name after ".<file name>.~<kind>-" begins with its maker's tag.
        const auto creator = ProcessIdentity::FromTagAtStart(rest.substr(dash + 1));
        // A name without a readable tag is left alone, since its maker cannot be shown to have
        // ended.
        if (!creator || creator->IsRunning())
            continue;
        std::error_code ignored;
        removed += fs::remove_all(entry.path(), ignored) > 0 ? 1 : 0;
    }
    return removed;
}

std::error_code FlushToDisk(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return LastError();
    std::error_code error;
    if (::fsync(fd) != 0)
        error = LastError();
    // A failing close is reported too, but does not hide an earlier fsync error.
    if (::close(fd) != 0 && !error)
        error = LastError();
    return error;
}

std::error_code RenameOver(const fs::path& from, const fs::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return LastError();
    // The rename changes the folder, not the file's data, so the folder needs its own sync for the
    // new name to survive a power loss.
    FlushFolder(FolderOf(to));
    return {};
}

fs::path OutputLocation(const fs::path& target)
{
    if (const auto* entry = PendingEntry(target))
        return entry->made.empty() ? target : entry->made;
    return target;
}

bool OutputExists(const fs::path& target)
{
    if (const auto* entry = PendingEntry(target))
        return !entry->made.empty();
    std::error_code error;
    return fs::is_regular_file(target, error);
}

std::vector<fs::path> NewOutputsIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const OutputRole role : {OutputRole::Data, OutputRole::Naming})
        if (RunFiles* files = FilesOfRun(role, false))
            for (auto& file : files->NewIn(folder))
                found.push_back(std::move(file));
    return found;
}

void RemoveOutput(const fs::path& target, const std::string& what)
{
    // This counts the run's own pending work, so removing a target twice in one run throws the
    // second time although the file is still on disk.
    if (!OutputExists(target))
        throw Error(errors::kNotFound, kSource, what + " does not exist.");
    // A file the run made under one role is removed under the same one.
    OutputRole role = OutputRole::Data;
    if (RunFiles* naming = FilesOfRun(OutputRole::Naming, false); naming && naming->Find(target))
        role = OutputRole::Naming;
    if (RunFiles* files = FilesOfRun(role, true)) {
        files->Remove(target, what);
        return;
    }
    std::error_code error;
    if (!fs::remove(target, error) || error)
        Fail(what, "cannot be deleted", error);
}

SiblingFile::SiblingFile(fs::path target, std::string what, OutputRole role)
    : m_target(std::move(target)), m_what(std::move(what)), m_role(role)
{
    std::error_code error;
    if (!fs::is_directory(FolderOf(m_target), error))
        throw Error(errors::kNotFound, kSource,
                    m_what + " cannot be written: the folder does not exist.");
    RemoveStaleSiblings(m_target);
    m_path = SiblingPath(m_target, "new");
}

SiblingFile::~SiblingFile()
{
    // After the handover the temporary belongs to the run, or has become the target. In other
    // cases, such as a Commit that threw, it is deleted here.
    if (m_handedOver)
        return;
    std::error_code ignored;
    fs::remove(m_path, ignored);
}

void SiblingFile::Commit(const std::function<void(const fs::path&)>& verify)
{
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (const auto error = FlushToDisk(m_path))
        Fail(m_what, "cannot be written to the disk", error);
    if (verify)
        verify(m_path);
    if (RunFiles* files = FilesOfRun(m_role, true)) {
        files->Put(m_path, m_target, m_what);
        // Set only after Put has returned: if Put throws, the destructor still removes the
        // temporary.
        m_handedOver = true;
        return;
    }
    if (const auto error = RenameOver(m_path, m_target))
        Fail(m_what, "cannot be put in place", error);
    m_handedOver = true;
}

} // namespace platform::sys
