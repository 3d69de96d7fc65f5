/*
 * Finds the library's folder from the address of Instance on first use and keeps it, with a
 * trailing slash, for later calls.
 */
#include "uniqueid/Serialith9Context.h"

#include "platform/sys/LibraryLocation.h"

namespace uniqueid
{

const std::string& Serialith9Context::LibraryFolder()
{
    if (sDllPath.empty()) {
        sDllPath = platform::sys::LibraryFile(reinterpret_cast<const void*>(&Instance))
                       .parent_path()
                       .string();
        if (sDllPath.empty() || sDllPath.back() != '/')
            sDllPath += '/';
    }
    return sDllPath;
}

} // namespace uniqueid
