#include "platform/sys/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::sys
{

namespace
{

std::error_code LastError() { return {errno, std::system_category()}; }

// Writes all of the bytes, going on after a write that took only some.
std::error_code WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code CopyBytes(int source, int target)
{
    // In the kernel where it can; a file system that cannot copy that way is read and written.
    for (;;) {
        const ssize_t n = ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (n == 0)
            return {};
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return LastError();
        break;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (const auto error = WriteAll(target, buffer.data(), static_cast<std::size_t>(n)))
            return error;
    }
}

} // namespace

std::error_code CopyFileAnew(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return LastError();
    struct stat info {
    };
    if (::fstat(source, &info) != 0) {
        const auto error = LastError();
        ::close(source);
        return error;
    }
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
    if (target < 0) {
        const auto error = LastError();
        ::close(source);
        return error;
    }
    std::error_code error = CopyBytes(source, target);
    ::close(source);
    // A file system that writes late reports a full disk when the file is closed.
    if (::close(target) != 0 && !error)
        error = LastError();
    if (error)
        ::unlink(to.c_str());
    return error;
}

} // namespace platform::sys
