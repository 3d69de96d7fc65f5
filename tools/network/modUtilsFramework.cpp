/*
 * Builds an edge element's line by copying the points the network gives for it into one path, then
 * looks up the spatial reference through the workspace that holds the network.
 */
#include "tools/network/modUtilsFramework.h"

#include "platform/gdb/Workspace.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"

namespace tools::network::modUtilsFramework
{

platform::geometry::Geometry
GetEdgeElementGeometry(platform::network::Eid lEdgeEID,
                       const std::shared_ptr<platform::network::GeometricNetwork>& pGN)
{
    platform::geometry::Path path;
    for (const platform::network::Point& p : pGN->EdgeElementGeometry(lEdgeEID))
        path.push_back({p.x, p.y});
    auto geometry = platform::geometry::Geometry::MakePolyline({path});
    // When no workspace is found to hold the network, the line is still returned, just without a
    // spatial reference.
    if (const auto networks = platform::network::NetworkWorkspaces::Instance().Holding(*pGN))
        geometry.SetSpatialReference(
            networks->Workspace()->FeatureDatasetSpatialReference(pGN->FeatureDatasetName()));
    return geometry;
}

} // namespace tools::network::modUtilsFramework
