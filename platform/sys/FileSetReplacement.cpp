#include "platform/sys/FileSetReplacement.h"

#include "platform/com/Error.h"
#include "platform/sys/Path.h"
#include "platform/sys/ProcessIdentity.h"
#include "platform/sys/SiblingFile.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;
using Entry = FileSetReplacement::Entry;

constexpr const char* kOldPrefix = ".qvold-";
// The record of a replacement, written to the disk before its first rename; renamed to kDone
// once its last rename went, so that a later recovery knows which way to go.
constexpr const char* kRecord = ".qvset";
constexpr const char* kDone = ".qvset-done";
constexpr const char* kHeader = "qvset 1";
constexpr const char* kEnd = "end";

std::error_code LastError() { return {errno, std::system_category()}; }

// A name the record can hold and recovery takes: one plain name on a line of its own, and none
// of the replacement's own names.
bool RecordableName(const std::string& name)
{
    return IsPlainPathComponent(name) && name.find('\n') == std::string::npos &&
           name.rfind(".qv", 0) != 0;
}

// A descriptor closed when it goes.
class Descriptor
{
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

  private:
    int m_fd;
};

int OpenFolder(const fs::path& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::string IdentityText(const std::optional<FileIdentity>& identity)
{
    if (!identity)
        return "-";
    return std::to_string(identity->device) + ":" + std::to_string(identity->inode) + ":" +
           std::to_string(identity->size) + ":" + std::to_string(identity->modified);
}

template <class Number> bool ParseNumber(std::string_view& text, Number& number, bool last)
{
    const auto end = last ? text.size() : text.find(':');
    if (end == std::string_view::npos)
        return false;
    const auto parsed = std::from_chars(text.data(), text.data() + end, number);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + end)
        return false;
    text.remove_prefix(last ? end : end + 1);
    return true;
}

bool ParseIdentity(std::string_view text, std::optional<FileIdentity>& identity)
{
    if (text == "-") {
        identity.reset();
        return true;
    }
    FileIdentity parsed;
    if (!ParseNumber(text, parsed.device, false) || !ParseNumber(text, parsed.inode, false) ||
        !ParseNumber(text, parsed.size, false) || !ParseNumber(text, parsed.modified, true))
        return false;
    identity = parsed;
    return true;
}

// "<R|D> <made> <old> <name>": the name last, as it may hold blanks.
std::string RecordText(const std::vector<Entry>& entries)
{
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& entry : entries)
        text += std::string(entry.removal ? "D " : "R ") + IdentityText(entry.made) + " " +
                IdentityText(entry.old) + " " + entry.name + "\n";
    return text + kEnd + "\n";
}

// The entries of a whole record; nothing for one that is missing, cut short or not ours.
std::optional<std::vector<Entry>> ReadRecord(int oldFd, const char* file)
{
    const Descriptor fd(::openat(oldFd, file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {
    };
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (16 << 20))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader)
        return std::nullopt;
    std::vector<Entry> entries;
    while (std::getline(lines, line)) {
        if (line == kEnd)
            return entries;
        const auto first = line.find(' ');
        const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
        const auto third = second == std::string::npos ? second : line.find(' ', second + 1);
        if (third == std::string::npos || first != 1 || (line[0] != 'R' && line[0] != 'D'))
            return std::nullopt;
        Entry entry;
        entry.removal = line[0] == 'D';
        entry.name = line.substr(third + 1);
        if (!ParseIdentity(std::string_view(line).substr(first + 1, second - first - 1),
                           entry.made) ||
            !ParseIdentity(std::string_view(line).substr(second + 1, third - second - 1),
                           entry.old) ||
            !RecordableName(entry.name))
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return std::nullopt; // cut short: written no further
}

std::error_code WriteRecord(int oldFd, const std::vector<Entry>& entries)
{
    const std::string text = RecordText(entries);
    const int fd =
        ::openat(oldFd, kRecord, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return LastError();
    std::error_code error;
    std::size_t written = 0;
    while (!error && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno != EINTR)
            error = LastError();
        else if (n > 0)
            written += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0)
        error = LastError();
    if (::close(fd) != 0 && !error)
        error = LastError();
    if (!error && ::fsync(oldFd) != 0 && errno != EINVAL)
        error = LastError();
    return error;
}

// Puts the old set back, from whatever point the replacement reached: a name holding its new
// file gets its old one again (or goes, when it had none); a name the replacement moved aside
// or removed gets its old file back. A name holding neither (another program's file since) is
// left alone.
void TakeBack(int folderFd, int oldFd, const std::vector<Entry>& entries) noexcept
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const char* name = it->name.c_str();
        const auto current = IdentityAt(folderFd, name);
        const bool oldKept = it->old && IsPlainFileOf(oldFd, name, *it->old);
        if (!it->removal && it->made && current == it->made) {
            if (oldKept)
                (void)::renameat(oldFd, name, folderFd, name);
            else
                (void)::unlinkat(folderFd, name, 0);
        } else if (!current && oldKept) {
            (void)::renameat(oldFd, name, folderFd, name);
        }
    }
    (void)::fsync(folderFd);
}

// Removes the old files the record names, the record, and the folder when nothing else is in it.
void RemoveOldFiles(int folderFd, int oldFd, const std::string& oldName,
                    const std::vector<Entry>& entries) noexcept
{
    for (const Entry& entry : entries)
        if (entry.old && IsPlainFileOf(oldFd, entry.name.c_str(), *entry.old))
            (void)::unlinkat(oldFd, entry.name.c_str(), 0);
    (void)::unlinkat(oldFd, kRecord, 0);
    (void)::unlinkat(oldFd, kDone, 0);
    (void)::unlinkat(folderFd, oldName.c_str(), AT_REMOVEDIR);
}

// The folder of old files an entry of folder names, when it is one this user made (a real
// folder, no link) and the process that made it no longer runs; -1 otherwise.
int AbandonedOldFolder(int folderFd, const std::string& name)
{
    if (name.rfind(kOldPrefix, 0) != 0)
        return -1;
    struct stat info {
    };
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return -1;
    const std::string tag = name.substr(std::string_view(kOldPrefix).size());
    const auto creator = ProcessIdentity::FromTag(tag.substr(0, tag.rfind('-')));
    if (!creator || creator->IsRunning())
        return -1;
    const int fd =
        ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {
    };
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_ino != info.st_ino ||
                    opened.st_dev != info.st_dev)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a folder of old files holds nothing but, perhaps, its record: a replacement killed
// before its record was whole, which had moved nothing yet.
bool HoldsAtMostItsRecord(int oldFd)
{
    const int copy = ::dup(oldFd);
    DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    bool only = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && name != kRecord)
            only = false;
    }
    ::closedir(listing);
    return only;
}

enum class Leftover { None, Replacing, Replaced, Unrecorded };

// What a folder of old files a dead process left is: a record of a replacement halfway or done,
// one killed before its record (nothing moved), or none of ours (a folder that holds anything
// else without a record).
Leftover LeftoverOf(int oldFd)
{
    if (ReadRecord(oldFd, kRecord))
        return Leftover::Replacing;
    if (ReadRecord(oldFd, kDone))
        return Leftover::Replaced;
    return HoldsAtMostItsRecord(oldFd) ? Leftover::Unrecorded : Leftover::None;
}

std::vector<std::string> EntryNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

FileSetReplacement::FileSetReplacement(fs::path folder, fs::path made,
                                       std::vector<std::string> names, std::vector<Removal> removed,
                                       std::string what)
    : m_folder(std::move(folder)), m_made(std::move(made)), m_names(std::move(names)),
      m_removed(std::move(removed)), m_what(std::move(what))
{
}

FileSetReplacement::~FileSetReplacement() = default;

void FileSetReplacement::Commit()
{
    auto fail = [&](const std::string& name, const std::string& action, std::error_code error) {
        Undo();
        throw Error(errors::kIo, "platform::sys",
                    m_what + ": the file \"" + name + "\" " + action + " (" + error.message() +
                        ").");
    };
    auto failSet = [&](const std::string& action, std::error_code error) {
        Undo();
        throw Error(errors::kIo, "platform::sys",
                    m_what + " cannot be replaced: " + action + " (" + error.message() + ").");
    };
    // Every new file on the disk first: what the record names is there whatever comes next.
    std::vector<Entry> entries;
    for (const std::string& name : m_names) {
        if (!RecordableName(name))
            failSet("the name \"" + name + "\" cannot be recorded",
                    std::make_error_code(std::errc::invalid_argument));
        if (const auto error = FlushToDisk(m_made / name))
            fail(name, "cannot be written to the disk", error);
        Entry entry{name, false, IdentityOf(m_made / name), std::nullopt};
        const fs::path target = m_folder / name;
        std::error_code ignored;
        if (fs::is_regular_file(fs::symlink_status(target, ignored)))
            entry.old = IdentityOf(target);
        entries.push_back(std::move(entry));
    }
    if (const Descriptor made(OpenFolder(m_made)); made)
        (void)::fsync(made.Get());
    for (const auto& [name, identity] : m_removed) {
        std::error_code ignored;
        if (IdentityOf(m_folder / name) == identity &&
            fs::is_regular_file(fs::symlink_status(m_folder / name, ignored)) &&
            RecordableName(name))
            entries.push_back({name, true, std::nullopt, identity});
    }
    std::string pattern =
        (m_folder / (kOldPrefix + ProcessIdentity::Current().Tag() + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        failSet("no folder for its old files", LastError());
    m_old = pattern;
    const Descriptor folderFd(OpenFolder(m_folder));
    const Descriptor oldFd(OpenFolder(m_old));
    if (!folderFd || !oldFd)
        failSet("its folder cannot be opened", LastError());
    if (const auto error = WriteRecord(oldFd.Get(), entries))
        failSet("its record cannot be written", error);
    m_entries = entries;
    (void)::fsync(folderFd.Get());
    // A hard link keeps each old file while the new one replaces it in one rename; where links
    // are refused the old file is moved aside, which the record also allows for.
    for (const Entry& entry : m_entries) {
        if (!entry.old)
            continue;
        const char* name = entry.name.c_str();
        if (::linkat(folderFd.Get(), name, oldFd.Get(), name, 0) != 0 &&
            ::renameat(folderFd.Get(), name, oldFd.Get(), name) != 0)
            fail(entry.name, "cannot be kept", LastError());
    }
    (void)::fsync(oldFd.Get());
    for (const Entry& entry : m_entries) {
        if (entry.removal)
            continue;
        if (const auto renamed = RenameOver(m_made / entry.name, m_folder / entry.name))
            fail(entry.name, "cannot be put in place", renamed);
    }
    for (const Entry& entry : m_entries) {
        if (!entry.removal || IdentityAt(folderFd.Get(), entry.name.c_str()) != entry.old)
            continue;
        if (::unlinkat(folderFd.Get(), entry.name.c_str(), 0) != 0)
            fail(entry.name, "cannot be removed", LastError());
    }
    (void)::fsync(folderFd.Get());
    if (const auto done = RenameOver(m_old / kRecord, m_old / kDone))
        failSet("its record cannot be completed", done);
}

void FileSetReplacement::Undo() noexcept
{
    if (m_old.empty())
        return;
    const Descriptor folderFd(OpenFolder(m_folder));
    const Descriptor oldFd(OpenFolder(m_old));
    if (folderFd && oldFd) {
        TakeBack(folderFd.Get(), oldFd.Get(), m_entries);
        RemoveOldFiles(folderFd.Get(), oldFd.Get(), m_old.filename().string(), m_entries);
    }
    m_old.clear();
    m_entries.clear();
}

void FileSetReplacement::Revoke() noexcept
{
    if (m_old.empty())
        return;
    // The record says "replacing" again before the first file goes back: a kill while the old
    // set returns is taken back the same way.
    if (RenameOver(m_old / kDone, m_old / kRecord))
        return; // the record is not where it should be: the set stays as it was committed
    Undo();
}

void FileSetReplacement::Settle() noexcept
{
    if (m_old.empty())
        return;
    const Descriptor folderFd(OpenFolder(m_folder));
    const Descriptor oldFd(OpenFolder(m_old));
    if (folderFd && oldFd)
        RemoveOldFiles(folderFd.Get(), oldFd.Get(), m_old.filename().string(), m_entries);
    m_old.clear();
    m_entries.clear();
}

int FileSetReplacement::RecoverAbandoned(const fs::path& folder)
{
    const Descriptor folderFd(OpenFolder(folder));
    if (!folderFd)
        return 0;
    int recovered = 0;
    for (const std::string& name : EntryNames(folder)) {
        const Descriptor oldFd(AbandonedOldFolder(folderFd.Get(), name));
        if (!oldFd)
            continue;
        switch (LeftoverOf(oldFd.Get())) {
        case Leftover::Replacing: {
            const auto entries = ReadRecord(oldFd.Get(), kRecord);
            TakeBack(folderFd.Get(), oldFd.Get(), *entries);
            RemoveOldFiles(folderFd.Get(), oldFd.Get(), name, *entries);
            ++recovered;
            break;
        }
        case Leftover::Replaced:
            RemoveOldFiles(folderFd.Get(), oldFd.Get(), name, *ReadRecord(oldFd.Get(), kDone));
            ++recovered;
            break;
        case Leftover::Unrecorded:
            RemoveOldFiles(folderFd.Get(), oldFd.Get(), name, {});
            break;
        case Leftover::None:
            break;
        }
    }
    return recovered;
}

void FileSetReplacement::WaitWhileReplacing(const fs::path& folder,
                                            std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const auto replacing = [&] {
        const Descriptor folderFd(OpenFolder(folder));
        if (!folderFd)
            return false;
        for (const std::string& name : EntryNames(folder)) {
            if (name.rfind(kOldPrefix, 0) != 0)
                continue;
            const std::string tag = name.substr(std::string_view(kOldPrefix).size());
            const auto creator = ProcessIdentity::FromTag(tag.substr(0, tag.rfind('-')));
            struct stat info {
            };
            if (creator && creator->IsRunning() &&
                ::fstatat(folderFd.Get(), (name + "/" + kRecord).c_str(), &info,
                          AT_SYMLINK_NOFOLLOW) == 0 &&
                creator->pid != ::getpid())
                return true;
        }
        return false;
    };
    while (replacing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool FileSetReplacement::HasAbandoned(const fs::path& folder)
{
    const Descriptor folderFd(OpenFolder(folder));
    if (!folderFd)
        return false;
    for (const std::string& name : EntryNames(folder))
        if (const Descriptor oldFd(AbandonedOldFolder(folderFd.Get(), name));
            oldFd && LeftoverOf(oldFd.Get()) != Leftover::None)
            return true;
    return false;
}

} // namespace platform::sys
