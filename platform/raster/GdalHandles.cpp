/*
 * Sets GDAL up once per process and hands out its last error as text.
 */
#include "platform/raster/GdalHandles.h"

#include <cpl_error.h>
#include <mutex>

namespace platform::raster::detail
{

void EnsureGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // The quiet handler prints nothing, but GDAL still records the message LastGdalMessage
        // reads.
        CPLSetErrorHandler(CPLQuietErrorHandler);
    });
}

std::string LastGdalMessage()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? std::string(message) : std::string("unknown reason");
}

} // namespace platform::raster::detail
