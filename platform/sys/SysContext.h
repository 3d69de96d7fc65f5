#pragma once

#include "platform/com/DateTime.h"
#include "platform/com/LibraryContext.h"
#include "platform/sys/RunFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::sys
{

class OutputRun;

/// A document handed to the desktop opener, or recorded in its place in headless mode.
struct OpenedDocument {
    std::string target; ///< absolute path or http(s) address
    std::string topic;  ///< help topic; empty for a plain document

    friend bool operator==(const OpenedDocument&, const OpenedDocument&) = default;
};

/// A mutex that copying leaves alone, so that the context stays resettable by assignment.
struct ContextMutex {
    ContextMutex() = default;
    ContextMutex(const ContextMutex&) {}
    ContextMutex& operator=(const ContextMutex&) { return *this; }
    std::mutex mutex;
};

/// The state of the system services: what tests and the host choose, and what the services
/// remember between calls. Tests call Reset() in SetUp().
class SysContext : public com::LibraryContext<SysContext>
{
    friend class com::LibraryContext<SysContext>;

  public:
    /// The OS temporary root the private temporary folder is made under; unset means $TMPDIR
    /// when it names an absolute folder, else /tmp.
    std::optional<std::filesystem::path> temporaryRoot;
    /// The user's configuration, state and home folders; unset means the XDG variables and
    /// $HOME (or the password database).
    std::optional<std::filesystem::path> configHome;
    std::optional<std::filesystem::path> stateHome;
    std::optional<std::filesystem::path> homeFolder;

    /// Headless: documents are recorded instead of opened. Unset means headless when the
    /// environment variable QV_HEADLESS is set to anything but "0" or there is no display.
    std::optional<bool> headless;
    std::vector<OpenedDocument> openedDocuments;

    /// The temporary files and datasets this process created in the temporary folder, by
    /// absolute path, in the order registered.
    std::vector<std::filesystem::path> temporaries;

    /// The run folders TempPath made for this process, removed when the context ends or is reset.
    RunFolders runFolders;

    /// A fixed "now" for tests; unset means the system clock.
    std::optional<com::Date> fixedNow;

    /// The run whose outputs are being made (the outermost OutputRun), or nullptr.
    OutputRun* currentRun = nullptr;
    /// The run the innermost OutsideRun suspended, or nullptr: how the work outside it ends is
    /// still that run's to know.
    OutputRun* suspendedRun = nullptr;

    /// The stores whose wait for another program's lock was told, and those whose wait ran out,
    /// with when: every connection to a store meets the same lock, and a run that opens several
    /// is told once and fails after one wait, not one a connection.
    std::set<std::filesystem::path> storeWaitsTold;
    std::map<std::filesystem::path, std::chrono::steady_clock::time_point> storeWaitsRunOut;
    /// What the process says while it waits for a lock that another run holds (the holder:
    /// "<what> is in use by another run of <program> (process <pid>)", or a store another
    /// program holds locked: "<store> is locked by another program: <holders>; waiting up to
    /// <n> s"): the host shows it; unset, the wait goes unsaid.
    std::function<void(const std::string&)> waitNotice;

    ContextMutex guard;

  private:
    SysContext() = default;
};

} // namespace platform::sys

// One instance for the whole process, defined in this library rather than in every user of it.
template <>
platform::sys::SysContext& platform::com::LibraryContext<platform::sys::SysContext>::Instance();
