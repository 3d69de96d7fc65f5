#pragma once

#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class Row;
}
namespace platform::network
{
class GeometricNetwork;
class LogicalNetwork;
} // namespace platform::network

/// Look-ups on the current network of the host's network-analysis extension that the attribute
/// tools share: the next downstream junction of a class, and the downstream length of a junction.
/// They only read the network. Reported failures leave their number and text in the library's
/// current-error state (Quellith9Context::errState).
namespace tools::attributes::modNerinVectorTools
{

using NetworkPtr = std::shared_ptr<platform::network::GeometricNetwork>;

/// The junction of pFeature's own class that lies next downstream of it (fewest steps over edges
/// of flow direction 1 or 2, ties by queue and adjacency order), into lNextDownOID: 1 found, 0
/// none, -1 failure (101 "Input Feature Not Network Feature", 102 "NetworkAnalysisExt Not Found",
/// 103 "Could Not Set Current Network", or any error on the way). Makes the feature's network
/// the extension's current one. An unconnected start stands on its connected coincident junction.
std::int32_t FindNextDownstreamJunction(const platform::gdb::Row& pFeature,
                                        std::int32_t& lNextDownOID, bool bSearchCoincident);

/// The breadth-first walk downstream of FindNextDownstreamJunction from a junction, over edges
/// of flow direction 1 or 2 (queue, then adjacency order), each junction met once: the first
/// non-zero answer of objectIdAt for a junction met; 0 when there is none or the walk meets a
/// junction without edges.
std::int32_t WalkDownstream(const platform::network::LogicalNetwork& logical,
                            platform::network::Eid start,
                            const std::function<std::int32_t(platform::network::Eid)>& objectIdAt);

/// The object id of the junction feature of class lClassID at the junction element: its own
/// owner when of that class; with bSearchCoincident, a feature of the class that intersects the
/// junction's feature (its connected coincident junction of the class preferred when it is
/// unconnected); 0 for none. Throws the library's error 239300 when the network has no simple
/// junction class of that id.
std::int32_t GetJunctionOIDInClass(const NetworkPtr& pGN, platform::network::Eid lJunctionEID,
                                   std::int32_t lClassID, bool bSearchCoincident);

/// The downstream length of a junction. iMethod 1: the weighted field sum over the downstream
/// trace; 2: over the way the downstream tree gives the junction (its cost without bUseField);
/// 3: the least over the flow ends of the paths to them without regard to flow. dCost receives
/// the cost of the last way found. A failure sets bError (never clears it) and the error state
/// and gives 0: 101 "pGN is not current network", 102 "FieldIndices not specified", 103 "No
/// Sinks Found", 104 "Only Current Junction Returned", 105 "Invalid iMethod", and those of the
/// network procedures.
double ComputeDownstreamLength(platform::network::Eid lJunctionEID, const NetworkPtr& pGN,
                               std::int16_t iMethod, bool bUseField,
                               const framework::common::dCollection* cFieldIndices, double& dCost,
                               bool& bError);

} // namespace tools::attributes::modNerinVectorTools
