#include "platform/sys/RunFolder.h"

#include "platform/sys/PrivateFolder.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "run-";

// The start time of a process, field 22 of /proc/<pid>/stat, counted after the command name,
// which is in parentheses and may hold blanks and parentheses itself.
std::optional<std::uint64_t> StartTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int number = 3; number <= 22 && fields >> field; ++number)
        if (number == 22) {
            std::uint64_t ticks = 0;
            const auto [end, error] =
                std::from_chars(field.data(), field.data() + field.size(), ticks);
            if (error == std::errc() && end == field.data() + field.size())
                return ticks;
        }
    return std::nullopt;
}

template <class Number> std::optional<Number> NumberOf(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A run folder is removed only when it is a real folder of the user's: whatever else carries
// such a name is not ours to delete.
bool OwnFolder(const fs::path& folder)
{
    struct stat info {
    };
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

} // namespace

ProcessIdentity ProcessIdentity::Current()
{
    const pid_t pid = ::getpid();
    return ProcessIdentity{pid, StartTicks(pid).value_or(0)};
}

std::optional<ProcessIdentity> ProcessIdentity::Running(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto ticks = StartTicks(pid);
    if (!ticks)
        return std::nullopt;
    return ProcessIdentity{pid, *ticks};
}

std::string RunFolderName(const ProcessIdentity& process)
{
    return std::string(kPrefix) + std::to_string(process.pid) + "-" +
           std::to_string(process.startTicks);
}

std::optional<ProcessIdentity> RunFolderProcess(std::string_view name)
{
    if (!name.starts_with(kPrefix))
        return std::nullopt;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto pid = NumberOf<pid_t>(name.substr(0, dash));
    const auto ticks = NumberOf<std::uint64_t>(name.substr(dash + 1));
    if (!pid || !ticks || *pid <= 0)
        return std::nullopt;
    return ProcessIdentity{*pid, *ticks};
}

std::vector<fs::path> RemoveLeftoverRuns(const fs::path& privateFolder)
{
    std::vector<fs::path> removed;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(privateFolder, error)) {
        const auto process = RunFolderProcess(entry.path().filename().string());
        if (!process || ProcessIdentity::Running(process->pid) == process ||
            !OwnFolder(entry.path()))
            continue;
        std::error_code removeError;
        fs::remove_all(entry.path(), removeError);
        if (!removeError)
            removed.push_back(entry.path());
    }
    return removed;
}

RunFolders::RunFolders(RunFolders&& other) noexcept
    : m_folders(std::move(other.m_folders)), m_owner(other.m_owner)
{
    other.m_folders.clear();
}

RunFolders& RunFolders::operator=(RunFolders&& other) noexcept
{
    if (this != &other) {
        RemoveAll();
        m_folders = std::move(other.m_folders);
        m_owner = other.m_owner;
        other.m_folders.clear();
    }
    return *this;
}

RunFolders::~RunFolders() { RemoveAll(); }

fs::path RunFolders::For(const fs::path& privateFolder)
{
    const ProcessIdentity self = ProcessIdentity::Current();
    // A child made by fork starts a run of its own.
    if (m_owner != self.pid) {
        m_folders.clear();
        m_owner = self.pid;
    }
    const fs::path folder = privateFolder / RunFolderName(self);
    if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) {
        RemoveLeftoverRuns(privateFolder);
        // Recorded before it is made, so that a folder made halfway still goes at the end.
        m_folders.push_back(folder);
    }
    if (const std::string reason = detail::MakePrivateFolder(folder); !reason.empty())
        detail::RefuseTemporaryFolder(folder, reason);
    return folder;
}

void RunFolders::RemoveAll() noexcept
{
    if (m_owner == ::getpid())
        for (const fs::path& folder : m_folders)
            if (OwnFolder(folder)) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
    m_folders.clear();
}

} // namespace platform::sys
