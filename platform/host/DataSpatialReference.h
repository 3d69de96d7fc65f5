#pragma once

#include "platform/host/Layer.h"

namespace platform::host
{

/// A spatial reference reader for layers (LayerServices::spatialReference): the coordinate
/// system of a GeoTIFF raster layer's grid, or of a feature layer's class (a shapefile, a
/// GeoPackage or a multi-user database class), as WKT; the first member's that has one for a
/// group layer. "" for data without one, of another kind, or that cannot be opened. Hosts
/// connect it with Application::SetSpatialReferenceReader.
SpatialReferenceReader MakeDataSpatialReferenceReader();

} // namespace platform::host
