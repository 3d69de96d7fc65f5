#include "platform/raster/GeoTiffOptions.h"

namespace platform::raster
{

std::vector<std::string> GeoTiffCreationOptions(CellType)
{
    return {"TILED=YES", "COMPRESS=LZW", "BIGTIFF=IF_SAFER"};
}

std::vector<std::string> GeoTiffOpenOptions() { return {}; }

} // namespace platform::raster
