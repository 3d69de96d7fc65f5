#pragma once

#include "platform/network/EnumNetEID.h"
#include "platform/network/NetworkCodes.h"
#include "platform/network/TraceFlowSolver.h"

#include <cstdint>
#include <memory>
#include <vector>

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
class UtilityNetworkAnalysisExt;
} // namespace platform::network

/// The library's procedures over the geometric networks and the host's network-analysis
/// extension, which they find through the library's host application (Quellith9Context's
/// pHostApp, set by the commands' creation). Every network here is one of the one network
/// workspace of its database (platform::network::NetworkWorkspaces).
///
/// The path, trace and statistic procedures do not raise for the conditions they check: they
/// put the number and text in the library's current-error state (Quellith9Context::errState)
/// and answer false or 0. The others let a missing extension, a missing current network or a
/// failing look-up reach the caller as platform::Error, unless their line says otherwise.
namespace tools::network::modNetworkUtils
{

using NetworkPtr = std::shared_ptr<platform::network::GeometricNetwork>;
using EidsPtr = std::shared_ptr<platform::network::EnumNetEID>;

/// The host's network-analysis extension ("korvaneEditorExt.UtilityNetworkAnalysisExt"), or
/// nothing when the host runs none or the library has no host application.
std::shared_ptr<platform::network::UtilityNetworkAnalysisExt> GetNetworkAnalysisExt();
/// Whether the extension's current network has the network's name, compared exactly; false
/// without a current network. Throws without the extension.
bool IsCurrentNetwork(const platform::network::GeometricNetwork& pGN);
/// Makes the network the extension's current one (adding it to the map's networks first);
/// false on any failure.
bool SetCurrentNetwork(const NetworkPtr& pGN);
/// Clears the selection of every network layer of the extension; the view is not refreshed.
void ClearNetworkLayerSelections();

/// A junction flag on the junction element's feature (class id, object id, sub id); its label
/// stays the default.
platform::network::JunctionFlag CreateJunctionFlag(platform::network::Eid lJunctionEID,
                                                   const platform::network::GeometricNetwork& pGN);
/// A trace-flow solver on the current network set up as the extension's own traces are (the
/// classes of its disabled network layers, its weight filters, weights and indeterminate-flow
/// setting), with the first lCount flags as its origins and, with bUseBarriers, the junction
/// elements of pJunctionBarriers as barriers.
platform::network::TraceFlowSolver
CreateTraceFlowSolver(const std::vector<platform::network::JunctionFlag>& pFlags,
                      std::int32_t lCount, bool bUseBarriers,
                      const std::vector<platform::network::Eid>& pJunctionBarriers);

/// The feature's first element of the kind in the network of its own class; 0 when its class
/// takes part in no network (asked of the class, without the extension).
platform::network::Eid GetFeatureEID(const platform::gdb::Row& pFeature,
                                     platform::network::ElementType eElementType);
/// The feature's elements of the kind in the current network, by ascending sub id; empty when
/// its class is not in that network. Throws without the extension or a current network.
EidsPtr GetFeatureEIDs(const platform::gdb::Row& pFeature,
                       platform::network::ElementType eElementType);
/// The feature that owns an element, read from the network layers of the extension whose class
/// is the element's (the last such layer's answer stands); nothing when no layer shows it.
/// Without a network the current one is used and handed back in pGN.
std::shared_ptr<platform::gdb::Row> GetFeatureByEID(platform::network::Eid lEID,
                                                    platform::network::ElementType eElementType,
                                                    NetworkPtr& pGN);
/// The from junction of an edge element when bFromEnd is true, else its to junction.
platform::network::Eid GetEdgeEndJunction(platform::network::Eid lEdgeEID,
                                          const platform::network::GeometricNetwork& pGN,
                                          bool bFromEnd);
/// Whether at least one edge meets the junction; false without a network.
bool IsConnectedJunction(platform::network::Eid lJunctionEID,
                         const platform::network::GeometricNetwork* pGN);
/// A connected junction at the junction's place: the first that IsConnectedJunction accepts
/// among the simple-junction features of the extension's network layers that intersect the
/// junction's feature, then among those within 1 map unit of it (layers in order, features
/// in object-id order). 0 when none qualifies or the extension is not loaded. The junction
/// itself is a candidate of the first pass.
platform::network::Eid FindConnectedCoincidentJunction(platform::network::Eid lJunctionEID,
                                                       const NetworkPtr& pGN);

/// The junctions at the downstream ends of the flow from a junction (no layer disabled, no
/// weight or filter, the extension's indeterminate-flow setting), keyed by their id in decimal;
/// the start junction only when it is the one end. With bSinksOnly only junctions of ancillary
/// role 2 (sink) stay. pResult is nothing after any failure.
void FindFlowEndJunctions(platform::network::Eid lJunctionEID, const NetworkPtr& pGN,
                          bool bSinksOnly,
                          std::shared_ptr<framework::common::dCollection>& pResult);

/// The path the solver finds downstream from the junction to the network's sink (the edge count
/// without weights), its edges and junctions in path order and its cost. False with errState
/// 101 "pGN is not current network", 103 "Could not create Junction Flag" or 104 "Could not
/// initialize trace flow solver".
bool FindDownstreamPath(platform::network::Eid lJunctionEID, const NetworkPtr& pGN,
                        EidsPtr& pEdgeEIDs, EidsPtr& pJunctionEIDs, double& dCost);
/// Every edge and junction downstream of the junction; the same errors.
bool TraceDownstream(platform::network::Eid lJunctionEID, const NetworkPtr& pGN, EidsPtr& pEdgeEIDs,
                     EidsPtr& pJunctionEIDs);
/// The cheapest path between two junctions without regard to flow direction; the same
/// errors.
bool FindPathBetweenJunctions(platform::network::Eid lFromJunctionEID,
                              platform::network::Eid lToJunctionEID, const NetworkPtr& pGN,
                              EidsPtr& pEdgeEIDs, EidsPtr& pJunctionEIDs, double& dCost);

/// A statistic (modUtilsGeneral::GetArrayStatistic's codes) of a field over the features of a
/// set of elements: the field's index in each class comes from pFieldIndices (keys: class ids
/// in decimal; a class without an entry, or with an index of 0 or less, gives nothing), Null
/// values are left out, and with bWeighted each edge element's value counts by the share of its
/// feature's length that the element covers. 0 with bFailed set and errState 101 "pGN not
/// specified", 102 "pNetEIDs not specified", 103 "Element Count = 0", 104 "Element Network and
/// Given Geometric Network Do Not Match" or 105 "FieldIndices not specified".
double GetNetworkElementsStatistic(platform::network::EnumNetEID* pNetEIDs,
                                   platform::network::ElementType eElementType,
                                   const NetworkPtr& pGN,
                                   const framework::common::dCollection* pFieldIndices,
                                   std::int32_t lStatisticType, bool bWeighted, bool& bFailed);
/// The length of an edge element over the length of its whole feature.
double GetEdgeElementLengthRatio(platform::network::Eid lEdgeEID, const NetworkPtr& pGN);

} // namespace tools::network::modNetworkUtils
