#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Workspace;
}

namespace platform::testkit
{

/// The cataloguing units of a drainage as the global delineations read them.
struct UnitNetwork {
    struct Unit {
        std::string name;
        geometry::Geometry polygon;
        geometry::Point outlet; ///< where the unit's junction lies
    };
    std::vector<Unit> units;
    /// The edges between the outlets, each digitized downstream.
    std::vector<geometry::Path> edges;
    /// The units' name field.
    std::string nameField = "NAME";
};

/// Writes the units into the feature dataset "Regional" of the workspace: the polygons
/// "CUPolygon" (CUID 1, 2... in the order given, and the name), a junction "CUJunction" at each
/// outlet with its unit's CUID, the edges "CUEdge", built into the network "CUNetwork" with flow
/// along the digitized direction, and the relationship "CUPolygonHasCUJunction" of the units to
/// their junctions by CUID. Gives the units' object ids in order.
std::vector<std::int64_t> WriteUnitNetwork(const std::shared_ptr<gdb::Workspace>& workspace,
                                           const geometry::SpatialReference& reference,
                                           const UnitNetwork& network);

} // namespace platform::testkit
