/*
 * Finds the per-user temporary, log and configuration folders and the home folder, creating all
 * but the last as needed. A location set in SysContext wins over the environment, which wins over
 * a built-in default. The chosen base may be an ordinary folder, but the folders made below it go
 * through detail::MakePrivateFolder on each call, and a reason it returns becomes an exception.
 */
#include "platform/sys/SystemFolders.h"

#include "platform/com/Error.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/RunFolder.h"
#include "platform/sys/SysContext.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform::sys
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kSource = "SystemFolders";
constexpr const char* kSystemFolderName = "qvtools";

// Unset, empty and relative values all give nullopt, so callers move on to their next source and
// the result never depends on the working directory.
std::optional<fs::path> AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

[[noreturn]] void Refuse(const fs::path& folder, const std::string& reason)
{
    throw platform::Error(platform::errors::kIo, kSource,
                          "The private folder \"" + folder.string() +
                              "\" cannot be used: " + reason + ".");
}

void EnsurePrivateFolder(const fs::path& folder)
{
    // An empty string means success; other text is the reason that goes into the error message.
    if (const std::string reason = detail::MakePrivateFolder(folder); !reason.empty())
        Refuse(folder, reason);
}

// Makes missing levels with the usual permissions, as these are shared bases like ~/.config and
// not folders of this system alone. Folders that already exist are no error.
void EnsureParents(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw platform::Error(platform::errors::kIo, kSource,
                              "The folder \"" + folder.string() +
                                  "\" cannot be created: " + error.message() + ".");
}

fs::path TemporaryRoot()
{
    SysContext& context = SysContext::Instance();
    if (context.temporaryRoot)
        return *context.temporaryRoot;
    // A TMPDIR that names no existing folder is passed over for /tmp, not created.
    if (auto root = AbsoluteFromEnvironment("TMPDIR"); root && fs::is_directory(*root))
        return *root;
    return "/tmp";
}

// The user's own folder under the temporary root, which holds a run folder per process.
fs::path PrivateTemporaryFolder()
{
    // The user id keeps users of a shared root apart: for id 1000 under /tmp this is
    // /tmp/qvtools-1000.
    const fs::path folder =
        TemporaryRoot() / (std::string(kSystemFolderName) + "-" + std::to_string(::geteuid()));
    if (const std::string reason = detail::MakePrivateFolder(folder); !reason.empty())
        detail::RefuseTemporaryFolder(folder, reason);
    return folder;
}

fs::path XdgFolder(const std::optional<fs::path>& configured, const char* variable,
                   const char* fallbackBelowHome)
{
    if (configured)
        return *configured;
    if (auto folder = AbsoluteFromEnvironment(variable))
        return *folder;
    // The home folder is looked up only here, so an unknown home does no harm while either earlier
    // source gives a folder.
    return HomeFolder() / fallbackBelowHome;
}

} // namespace

fs::path HomeFolder()
{
    SysContext& context = SysContext::Instance();
    if (context.homeFolder)
        return *context.homeFolder;
    if (auto home = AbsoluteFromEnvironment("HOME"))
        return *home;
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    char buffer[4096];
    // The entry's strings lie in the local buffer; the return copies pw_dir into a path before the
    // buffer goes. A relative or missing home folder counts as unknown.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    throw platform::Error(platform::errors::kNotFound, kSource,
                          "The home folder of the current user is not known.");
}

std::string TempPath()
{
    const fs::path folder = PrivateTemporaryFolder();
    SysContext& context = SysContext::Instance();
    // Threads share runFolders, so looking up or making the run's folder happens under the
    // context's mutex.
    std::lock_guard lock(context.guard.mutex);
    return WithTrailingSeparator(context.runFolders.For(folder).string());
}

std::size_t RemoveLeftoverRunFolders()
{
    return RemoveLeftoverRuns(PrivateTemporaryFolder()).size();
}

std::string LogPath()
{
    const fs::path state =
        XdgFolder(SysContext::Instance().stateHome, "XDG_STATE_HOME", ".local/state");
    EnsureParents(state);
    // From the outside in: qvtools has to pass the check before logs is made inside it.
    EnsurePrivateFolder(state / kSystemFolderName);
    EnsurePrivateFolder(state / kSystemFolderName / "logs");
    return WithTrailingSeparator((state / kSystemFolderName / "logs").string());
}

fs::path ConfigFolder()
{
    const fs::path config =
        XdgFolder(SysContext::Instance().configHome, "XDG_CONFIG_HOME", ".config");
    EnsureParents(config);
    EnsurePrivateFolder(config / kSystemFolderName);
    return config / kSystemFolderName;
}

} // namespace platform::sys
