/*
 * Opens one file with GDAL's shapefile driver alone and returns the driver's complaint, or "" when
 * the file opens with at least one layer.
 */
#include "platform/gdb/UnreadableShapefile.h"

#include "platform/gdb/WorkspaceImpl.h"

#include <gdal.h>
#include <gdal_priv.h>
#include <mutex>

namespace platform::gdb
{

std::string UnreadableShapefile(const std::filesystem::path& file)
{
    // Drivers must be registered before ShapefileDriver is asked for one; call_once keeps
    // concurrent first calls from registering twice.
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    QuietErrors quiet;
    GDALDriver* shapefiles = ShapefileDriver();
    if (!shapefiles)
        return "GDAL has no shapefile driver";
    // The list ends with a null pointer, as GDAL expects, and keeps its other drivers from trying
    // the file.
    const char* drivers[] = {shapefiles->GetDescription(), nullptr};
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, drivers,
                   nullptr, nullptr);
    if (dataset && GDALDatasetGetLayerCount(dataset) > 0) {
        GDALClose(dataset);
        return "";
    }
    if (dataset)
        GDALClose(dataset);
    const char* reason = CPLGetLastErrorMsg();
    return reason && *reason ? std::string(reason) : std::string("it holds no shapes");
}

} // namespace platform::gdb
