#include "platform/com/PluginLoader.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform::com
{

namespace
{

constexpr const char* kSource = "PluginLoader";

// A file or folder that someone other than the user (or root) can change could make us run
// their code. Returns why it is unsafe, or an empty text. In a folder above the plugin folder,
// the sticky bit lets only the owners of its entries rename them (as in /tmp): others may
// write to it, but cannot put a folder of theirs in the plugin folder's place.
std::string UnsafeOwnership(const struct stat& info, bool stickyWillDo = false)
{
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "belongs to another user";
    if (stickyWillDo && (info.st_mode & S_ISVTX))
        return {};
    if (info.st_mode & S_IWOTH)
        return "is writable by other users";
    if (info.st_mode & S_IWGRP)
        return "is writable by its group";
    return {};
}

std::string DlErrorText()
{
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown dynamic loader error";
}

} // namespace

PluginLoadReport LoadPluginFolder(const std::filesystem::path& folder, ComponentRegistry& registry)
{
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(folder, error);
    struct stat folderInfo {
    };
    if (error || ::stat(root.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "The plugin folder \"" + folder.string() + "\" does not exist.");
    const auto refuseFolder = [&](const std::string& reason) {
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "The plugin folder \"" + folder.string() + "\" " + reason +
                                  "; no library is loaded from it.");
    };
    // A link on the way lets whoever may change the link choose the folder.
    std::filesystem::path given = std::filesystem::absolute(folder, error).lexically_normal();
    if (given.filename().empty())
        given = given.parent_path();
    if (error || given != root)
        refuseFolder("is reached through a symbolic link (" + root.string() + ")");
    if (const std::string unsafe = UnsafeOwnership(folderInfo); !unsafe.empty())
        refuseFolder(unsafe);
    // Whoever may rename the entries of a folder above could put another folder in its place.
    for (std::filesystem::path above = root.parent_path();; above = above.parent_path()) {
        struct stat aboveInfo {
        };
        if (::stat(above.c_str(), &aboveInfo) != 0)
            refuseFolder("lies in \"" + above.string() + "\", which cannot be checked (" +
                         std::strerror(errno) + ")");
        if (const std::string unsafe = UnsafeOwnership(aboveInfo, true); !unsafe.empty())
            refuseFolder("lies in \"" + above.string() + "\", which " + unsafe);
        if (above == above.root_path() || above.parent_path() == above)
            break;
    }
    // The libraries read their configuration from the folder: it decides what they connect to
    // and run, so it is held to the libraries' own rule.
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (entry.path().extension() != ".xml")
            continue;
        struct stat info {
        };
        const std::string name = entry.path().filename().string();
        if (::lstat(entry.path().c_str(), &info) != 0)
            refuseFolder("holds the configuration \"" + name + "\", which cannot be read (" +
                         std::strerror(errno) + ")");
        if (S_ISLNK(info.st_mode))
            refuseFolder("holds the configuration \"" + name + "\", which is a symbolic link");
        if (const std::string unsafe = UnsafeOwnership(info); !unsafe.empty())
            refuseFolder("holds the configuration \"" + name + "\", which " + unsafe);
    }

    std::vector<std::filesystem::path> candidates;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (entry.path().extension() == ".so")
            candidates.push_back(entry.path());
    }
    if (error)
        throw platform::Error(platform::errors::kIo, kSource,
                              "The plugin folder \"" + folder.string() +
                                  "\" cannot be read: " + error.message() + ".");
    std::sort(candidates.begin(), candidates.end());

    PluginLoadReport report;
    for (const std::filesystem::path& library : candidates) {
        const auto refuse = [&](std::string reason) {
            report.failed.push_back(PluginLoadFailure{library, std::move(reason)});
        };
        struct stat info {
        };
        if (::lstat(library.c_str(), &info) != 0) {
            refuse(std::string("the library cannot be read: ") + std::strerror(errno));
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code linkError;
            refuse("the library is a symbolic link to " +
                   std::filesystem::read_symlink(library, linkError).string());
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            refuse("not a regular file");
            continue;
        }
        if (const std::string unsafe = UnsafeOwnership(info); !unsafe.empty()) {
            refuse("the library " + unsafe);
            continue;
        }
        ::dlerror();
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            refuse(DlErrorText());
            continue;
        }
        ::dlerror();
        void* symbol = ::dlsym(handle, kRegisterEntryPoint);
        if (symbol == nullptr) {
            refuse(DlErrorText());
            ::dlclose(handle);
            continue;
        }
        // dlsym also searches the libraries this one depends on: a library without an entry
        // point of its own would otherwise register one of its dependencies a second time.
        Dl_info owner{};
        std::error_code ownerError;
        if (::dladdr(symbol, &owner) == 0 || owner.dli_fname == nullptr ||
            std::filesystem::canonical(owner.dli_fname, ownerError) != library || ownerError) {
            refuse(std::string("the library has no entry point ") + kRegisterEntryPoint +
                   " of its own");
            ::dlclose(handle);
            continue;
        }
        const auto registerComponents = reinterpret_cast<RegisterComponentsFunction>(symbol);
        try {
            registerComponents(&registry);
        } catch (const std::exception& e) {
            // Its factories may already be in the registry, so the library stays loaded.
            refuse(std::string("registration failed: ") + e.what());
            continue;
        }
        report.loaded.push_back(library);
    }
    return report;
}

} // namespace platform::com
