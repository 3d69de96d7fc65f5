#include "platform/sys/FileLock.h"

#include "platform/com/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "platform::sys";

fs::path LockPathOf(const fs::path& file)
{
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return folder / ("." + file.filename().string() + ".lock");
}

// The holder written into the lock file, "<program> <pid>", or "" when it cannot be read yet.
std::string HolderOf(int fd)
{
    char buffer[256] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return {};
    std::string text(buffer, static_cast<std::size_t>(n));
    if (const auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return text;
}

// The lock file at path is still the one the descriptor holds: the previous holder may have
// removed it between our open and our lock.
bool StillInPlace(int fd, const fs::path& path)
{
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

FileLock FileLock::Acquire(const fs::path& file, std::string_view program,
                           std::chrono::milliseconds wait,
                           const std::function<void(const std::string&)>& onWait)
{
    return Take(LockPathOf(file), file, program, wait, onWait);
}

FileLock FileLock::AcquireFolder(const fs::path& folder, std::string_view program,
                                 std::chrono::milliseconds wait,
                                 const std::function<void(const std::string&)>& onWait)
{
    return Take(folder / ".qvlock", folder, program, wait, onWait);
}

FileLock FileLock::Take(const fs::path& path, const fs::path& file, std::string_view program,
                        std::chrono::milliseconds wait,
                        const std::function<void(const std::string&)>& onWait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto inUse = [&](const std::string& holder) {
        std::string holderProgram(program), holderPid = "unknown";
        if (const auto blank = holder.rfind(' '); blank != std::string::npos) {
            holderProgram = holder.substr(0, blank);
            holderPid = holder.substr(blank + 1);
        }
        return file.string() + " is in use by another run of " + holderProgram + " (process " +
               holderPid + ")";
    };
    std::string holder;
    for (;;) {
        // A link in its place is never followed: the lock file is truncated and written.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            throw Error(errors::kIo, kSource,
                        "The lock file " + path.string() + " of " + file.string() +
                            " cannot be made (" + std::strerror(errno) + ").");
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillInPlace(fd, path)) {
                const std::string text =
                    std::string(program) + " " + std::to_string(::getpid()) + "\n";
                if (::ftruncate(fd, 0) != 0 ||
                    ::pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) {
                    const std::string reason = std::strerror(errno);
                    // Held by us: removed as at a release, so no empty lock file stays behind.
                    ::unlink(path.c_str());
                    ::close(fd);
                    throw Error(errors::kIo, kSource,
                                "The lock file " + path.string() + " of " + file.string() +
                                    " cannot be written (" + reason + ").");
                }
                return FileLock(path, fd);
            }
        } else if (errno == EWOULDBLOCK) {
            if (const std::string text = HolderOf(fd); !text.empty())
                holder = text;
            if (onWait)
                onWait(inUse(holder));
        }
        ::close(fd);
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        // The last try is made as the wait ends, not up to a period after it.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
    }
    throw Error(errors::kInvalidArgument, kSource, inUse(holder));
}

FileLock::FileLock(FileLock&& other) noexcept : m_path(std::move(other.m_path)), m_fd(other.m_fd)
{
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        m_path = std::move(other.m_path);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() noexcept
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that a waiter that opened it sees it is gone and tries again.
    ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace platform::sys
