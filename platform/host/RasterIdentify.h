#pragma once

#include "platform/host/Layer.h"

namespace platform::host
{

/// An identify service for raster layers (Layer::Identify): the value of the cell under a map
/// point as "Pixel value" ("NoData" for a cell without data), nothing outside the raster or for
/// a layer that is no GeoTIFF raster layer. Throws platform::Error naming the file when the
/// raster cannot be opened. Hosts and test hosts connect it with
/// Application::SetIdentifyFunction.
IdentifyFunction MakeRasterIdentify();

} // namespace platform::host
