#include "platform/sys/LibraryLocation.h"

#include "platform/com/Error.h"

#include <dlfcn.h>
#include <system_error>

namespace platform::sys
{

std::filesystem::path LibraryFile(const void* address)
{
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0')
        throw platform::Error(platform::errors::kNotFound, "LibraryLocation",
                              "No loaded library holds the address asked for.");
    std::error_code error;
    // The program itself may be named relative to the folder it was started from.
    std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        file = std::filesystem::absolute(info.dli_fname, error);
    return file;
}

} // namespace platform::sys
