#include "platform/sys/RunFolder.h"

#include "platform/sys/PrivateFolder.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "run-";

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

std::string RunFolderName(const ProcessIdentity& process)
{
    return std::string(kPrefix) + process.Tag();
}

std::optional<ProcessIdentity> RunFolderProcess(std::string_view name)
{
    if (!name.starts_with(kPrefix))
        return std::nullopt;
    return ProcessIdentity::FromTag(name.substr(kPrefix.size()));
}

std::vector<fs::path> RemoveLeftoverRuns(const fs::path& privateFolder)
{
    std::vector<fs::path> removed;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(privateFolder, error)) {
        const auto process = RunFolderProcess(entry.path().filename().string());
        if (!process || process->IsRunning() || !OwnFolder(entry.path()))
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
    // A child made by fork starts a run of its own.
    if (m_owner.pid != ::getpid()) {
        m_folders.clear();
        m_owner = ProcessIdentity::Current();
    }
    const fs::path folder = privateFolder / RunFolderName(m_owner);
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
    if (m_owner.pid == ::getpid())
        for (const fs::path& folder : m_folders)
            if (OwnFolder(folder)) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
    m_folders.clear();
}

} // namespace platform::sys
