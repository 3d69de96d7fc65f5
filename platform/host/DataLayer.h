#pragma once

#include "platform/host/Layer.h"
#include "platform/host/StandaloneTable.h"

#include <memory>
#include <string>

namespace platform::host
{

/// A layer showing a data source named by its file, as "add data" makes one: a GeoTIFF (.tif)
/// is a raster layer, a shapefile (.shp) a feature layer, a GeoPackage (.gpkg) or a multi-user
/// database connection file (.dembrel) a feature layer of the named dataset. The layer is named
/// name, or after its dataset. Throws platform::Error for another kind of file, and for a
/// connection file that does not read as one (or holds a password).
std::shared_ptr<Layer> MakeDataLayer(const std::string& source, const std::string& dataset = {},
                                     const std::string& name = {});

class Map;

/// What "add data" put in a map: a layer, or a stand-alone table.
struct AddedData {
    std::shared_ptr<Layer> layer;
    std::shared_ptr<StandaloneTable> table;
};

/// Adds a data source to a map as "add data" does: a dataset of a GeoPackage or a multi-user
/// database that has no shapes goes to the map's stand-alone tables, anything else becomes a
/// layer (MakeDataLayer) on top. Throws platform::Error as MakeDataLayer does.
AddedData AddData(Map& map, const std::string& source, const std::string& dataset = {},
                  const std::string& name = {});

} // namespace platform::host
