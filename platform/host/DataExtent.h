#pragma once

#include "platform/host/Extent.h"

namespace platform::host
{

class Layer;
class Map;

/// What the data of a layer cover, read from its data (a GeoTIFF grid, a feature class); empty
/// when they cannot be read or cover nothing.
Extent DataExtentOf(const Layer& layer);
/// What the data of all the map's layers cover together; empty when none covers anything.
Extent DataExtentOf(const Map& map);

} // namespace platform::host
