#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/network/NetworkCodes.h"

#include <memory>

namespace platform::network
{
class GeometricNetwork;
}

/// The library's framework procedures over networks.
namespace tools::network::modUtilsFramework
{

/// The stretch of its feature's line that an edge element covers (the piece of a complex edge
/// its sub id names; a simple edge's whole line), in digitised order and in the spatial
/// reference of the network's feature dataset. Throws platform::Error (kNotFound) for an edge
/// not in the network.
platform::geometry::Geometry
GetEdgeElementGeometry(platform::network::Eid lEdgeEID,
                       const std::shared_ptr<platform::network::GeometricNetwork>& pGN);

} // namespace tools::network::modUtilsFramework
