#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform::sys
{

/// An advisory lock on a file for as long as the object lives: two processes that take it never
/// hold it at once. It lives in a lock file beside the file (".<file name>.lock", holding
/// "<program> <pid>"), because the file itself is replaced by renaming when it is saved. The
/// lock file goes when the lock is let go; a killed holder's lock ends with its process.
class FileLock
{
  public:
    /// Takes the lock for program, waiting up to wait while another process holds it (onWait
    /// hears, at every try that finds it taken, "<file> is in use by another run of <program>
    /// (process <pid>)"). Throws platform::Error with that text when the other process keeps
    /// it, and one naming the lock file when it cannot be made.
    static FileLock Acquire(const std::filesystem::path& file, std::string_view program,
                            std::chrono::milliseconds wait,
                            const std::function<void(const std::string&)>& onWait = {});
    /// The same for a whole folder, whose lock file lies inside it (".qvlock"): the messages
    /// name the folder ("<folder> is in use by another run of <program> (process <pid>)").
    static FileLock AcquireFolder(const std::filesystem::path& folder, std::string_view program,
                                  std::chrono::milliseconds wait,
                                  const std::function<void(const std::string&)>& onWait = {});

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    /// The lock file.
    const std::filesystem::path& Path() const noexcept { return m_path; }

  private:
    /// Takes the lock file at path for what it locks (named so in messages).
    static FileLock Take(const std::filesystem::path& path, const std::filesystem::path& locked,
                         std::string_view program, std::chrono::milliseconds wait,
                         const std::function<void(const std::string&)>& onWait);
    FileLock(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    void Release() noexcept;

    std::filesystem::path m_path;
    int m_fd = -1;
};

} // namespace platform::sys
