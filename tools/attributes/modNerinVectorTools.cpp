/*
 * Answers questions about a junction's downstream side by combining network traces, a
 * breadth-first walk and feature look-ups. The next-junction search prepares the network and start
 * element, then hands the walk a callback that maps each junction met to an object id of the
 * wanted class. The length computation is separate and picks one of three ways to find edges, then
 * adds up field values or takes the path cost. Both report failures through the shared error
 * state, and both depend on the extension's current network: the search switches it when needed,
 * whereas the length computation refuses to run on another one.
 */
#include "tools/attributes/modNerinVectorTools.h"

#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/network/DownstreamTree.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/network/modNetworkUtils.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modUtilsGeneral.h"

#include <deque>
#include <optional>
#include <unordered_set>

namespace tools::attributes::modNerinVectorTools
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
namespace nu = tools::network::modNetworkUtils;
using platform::com::Variant;

// Always returns -1, so a caller can record the error and leave in one return statement.
std::int32_t Failed(std::int32_t number, const char* text)
{
    auto& state = shell::Quellith9Context::Instance().errState;
    state.number = number;
    state.description = text;
    return -1;
}

// The counterpart for functions returning a length. The 0.0 it gives is also a valid length, so
// callers must look at bError to tell failure from an empty path.
double Fail(bool& bError, std::int32_t number, const char* text)
{
    bError = true;
    Failed(number, text);
    return 0.0;
}

/// The weighted field sum over a set of edge elements (0 for none).
std::optional<double> EdgeSum(const std::vector<net::Eid>& edges, const NetworkPtr& pGN,
                              const framework::common::dCollection* cFieldIndices, bool& bError)
{
    if (edges.empty())
        return 0.0;
    net::EnumNetEID enumeration(pGN->Logical(), net::ElementType::Edge, edges);
    bool failed = false;
    const double sum =
        nu::GetNetworkElementsStatistic(&enumeration, net::ElementType::Edge, pGN, cFieldIndices,
                                        shell::modUtilsGeneral::kSum, true, failed);
    // An empty optional keeps a failed sum distinct from a true sum of 0. The error state is not
    // written here.
    if (failed) {
        bError = true;
        return std::nullopt;
    }
    return sum;
}

} // namespace

std::int32_t GetJunctionOIDInClass(const NetworkPtr& pGN, net::Eid lJunctionEID,
                                   std::int32_t lClassID, bool bSearchCoincident)
{
    // Checked before anything else, so a wrong class id throws even when the junction's owner
    // would have settled the answer.
    const net::NetworkClass* wanted = pGN->ClassById(lClassID);
    if (!wanted || wanted->featureType != net::FeatureType::SimpleJunction)
        throw platform::Error(239300, "modNerinVectorTools",
                              "Could not obtain feature class with ClassID = " +
                                  std::to_string(lClassID));
    // The cheap case: the element already belongs to the wanted class and no spatial search is
    // needed.
    const net::ElementOwner owner = pGN->Logical().Owner(net::ElementType::Junction, lJunctionEID);
    if (owner.classId == lClassID)
        return owner.objectId;
    if (!bSearchCoincident)
        return 0;
    // pGN is a const reference, so the look-up works with a local copy of the pointer.
    NetworkPtr network = pGN;
    const auto feature = nu::GetFeatureByEID(lJunctionEID, net::ElementType::Junction, network);
    if (!feature)
        return 0;
    const auto networks = net::NetworkWorkspaces::Instance().Holding(*pGN);
    if (!networks)
        return 0;
    const auto featureClass =
        network::EditWorkspaces::EditedOrSame(shell::Quellith9Context::Instance().pHostApp.get(),
                                              networks->Workspace())
            ->OpenFeatureClass(wanted->name);
    const auto filter =
        gdb::QueryFilter::Spatial(feature->Shape(), gdb::SpatialRelation::Intersects);
    // Only the first row of the search is used; when several features intersect the junction, the
    // cursor's order decides.
    auto cursor = featureClass->Search(&filter, false);
    const auto candidate = cursor->NextRow();
    if (!candidate)
        return 0;
    const std::int32_t candidateId = std::int32_t(candidate->OID());
    const net::Eid element =
        pGN->Logical().ElementOf(net::ElementType::Junction, {lClassID, candidateId, 0});
    // A candidate that has an element but no connection gives way to the connected junction at its
    // place, provided that one is of the same class. Otherwise the candidate's own id is returned
    // below.
    if (element && !nu::IsConnectedJunction(element, pGN.get())) {
        if (const net::Eid connected = nu::FindConnectedCoincidentJunction(element, pGN)) {
            const net::ElementOwner found =
                pGN->Logical().Owner(net::ElementType::Junction, connected);
            if (found.classId == lClassID)
                return found.objectId;
        }
    }
    return candidateId;
}

// The start is marked as visited and never passed to objectIdAt, so a loop in the network cannot
// return the starting junction as its own downstream neighbour.
std::int32_t WalkDownstream(const net::LogicalNetwork& logical, net::Eid start,
                            const std::function<std::int32_t(net::Eid)>& objectIdAt)
{
    std::deque<net::Eid> queue{start};
    std::unordered_set<net::Eid> visited{start};
    while (!queue.empty()) {
        const net::Eid j = queue.front();
        if (logical.AdjacentEdgeCount(j) == 0)
            return 0;
        for (net::Eid e : logical.AdjacentEdges(j)) {
            const net::Eid from = logical.FromJunction(e), to = logical.ToJunction(e);
            const net::FlowDirection flow = logical.GetFlowDirection(e);
            net::Eid next = 0;
            // An edge leads downstream only if its flow leaves j. For an edge digitized from 5 to
            // 7 and j = 5, flow with the digitized direction gives next = 7; flow against it
            // leaves next at 0, since the water arrives at 5.
            if (flow == net::FlowDirection::AgainstDigitized && to == j)
                next = from;
            else if (flow == net::FlowDirection::WithDigitized && from == j)
                next = to;
            if (next == 0 || visited.count(next))
                continue;
            // Asked on discovery, before queueing, so the first hit is one with the fewest steps.
            // Zero means no match and the walk goes on, which is why 0 cannot serve as a found id.
            if (const std::int32_t oid = objectIdAt(next))
                return oid;
            queue.push_back(next);
            visited.insert(next);
        }
        queue.pop_front();
    }
    return 0;
}

// lNextDownOID is written only when 1 is returned and otherwise keeps the caller's value.
// Exceptions derived from std::exception, including the one for an unknown class id, end as -1.
std::int32_t FindNextDownstreamJunction(const gdb::Row& pFeature, std::int32_t& lNextDownOID,
                                        bool bSearchCoincident)
{
    try {
        const auto featureClass = std::dynamic_pointer_cast<gdb::FeatureClass>(pFeature.GetTable());
        const net::Eid own = nu::GetFeatureEID(pFeature, net::ElementType::Junction);
        if (!featureClass || own == 0)
            return Failed(101, "Input Feature Not Network Feature");
        const auto networks = net::NetworkWorkspaces::Instance().Of(featureClass->GetWorkspace());
        const NetworkPtr network = networks->Catalog().NetworkOfClass(featureClass->Name());
        if (!network)
            return Failed(101, "Input Feature Not Network Feature");
        const std::int32_t classId = network->ClassByName(featureClass->Name())->classId;
        const auto extension = nu::GetNetworkAnalysisExt();
        if (!extension)
            return Failed(102, "NetworkAnalysisExt Not Found");
        // The network is switched only if none is current or another one is, and it stays switched
        // after the call.
        if (!extension->Analysis().CurrentNetwork() || !nu::IsCurrentNetwork(*network))
            if (!nu::SetCurrentNetwork(network))
                return Failed(103, "Could Not Set Current Network");

        const net::LogicalNetwork& logical = network->Logical();
        net::Eid start = own;
        if (!nu::IsConnectedJunction(start, network.get()))
            start = nu::FindConnectedCoincidentJunction(start, network);
        // No connected junction to start from counts as "none found", not as a failure.
        if (start == 0)
            return 0;
        // With bSearchCoincident each junction met that belongs to another class can cost a
        // spatial search, so long walks get slower.
        const std::int32_t found = WalkDownstream(logical, start, [&](net::Eid next) {
            return GetJunctionOIDInClass(network, next, classId, bSearchCoincident);
        });
        if (found == 0)
            return 0;
        lNextDownOID = found;
        return 1;
    } catch (const std::exception& e) {
        auto& state = shell::Quellith9Context::Instance().errState;
        const auto* error = dynamic_cast<const platform::Error*>(&e);
        // Errors of other types carry no number, so they are recorded as 1.
        state.number = error ? error->Number() : 1;
        state.description = e.what();
        return -1;
    }
}

// The checks run in order and the first failure wins: an invalid iMethod together with a null pGN
// reports 101, not 105. The null test must stay ahead of the dereference.
double ComputeDownstreamLength(net::Eid lJunctionEID, const NetworkPtr& pGN, std::int16_t iMethod,
                               bool bUseField, const framework::common::dCollection* cFieldIndices,
                               double& dCost, bool& bError)
{
    if (!pGN || !nu::IsCurrentNetwork(*pGN))
        return Fail(bError, 101, "pGN is not current network");
    if (bUseField && !cFieldIndices)
        return Fail(bError, 102, "FieldIndices not specified");
    switch (iMethod) {
    // dCost is not written by this method and keeps the caller's value.
    case 1: {
        nu::EidsPtr edges, junctions;
        if (!nu::TraceDownstream(lJunctionEID, pGN, edges, junctions)) {
            bError = true;
            return 0.0;
        }
        if (edges->Count() == 0)
            return 0.0;
        const auto sum = EdgeSum(edges->Ids(), pGN, cFieldIndices, bError);
        return sum.value_or(0.0);
    }
    case 2: {
        // The way of the downstream tree, so that a single junction and a whole network run
        // agree on every junction.
        std::optional<net::TraceFlowSolver> solver;
        // The solver is built inside a try block but used after it, hence the optional. Separate
        // blocks let a flag failure report 103 and a solver failure 104.
        try {
            nu::CreateJunctionFlag(lJunctionEID, *pGN);
        } catch (const platform::Error&) {
            return Fail(bError, 103, "Could not create Junction Flag");
        }
        try {
            solver.emplace(nu::CreateTraceFlowSolver({}, 0, false, {}));
        } catch (const platform::Error&) {
            return Fail(bError, 104, "Could not initialize trace flow solver");
        }
        const net::DownstreamTree tree(*solver);
        // A junction the tree does not reach costs 0 and is not treated as an error.
        dCost = tree.Reaches(lJunctionEID) ? tree.Cost(lJunctionEID) : 0.0;
        if (!bUseField)
            return dCost;
        return EdgeSum(tree.PathEdges(lJunctionEID), pGN, cFieldIndices, bError).value_or(0.0);
    }
    case 3: {
        std::shared_ptr<framework::common::dCollection> ends;
        nu::FindFlowEndJunctions(lJunctionEID, pGN, false, ends);
        if (!ends)
            return Fail(bError, 103, "No Sinks Found");
        // Slot 0 is a filler and real values start at index 1, so size() - 1 is passed on below.
        // Two ends costing 120 and 80 give three slots, the number 2 and a minimum of 80.
        std::vector<Variant> values(1);
        for (const std::string& key : ends->ReturnKeys()) {
            const net::Eid end = ends->GetValue(key).ToLong();
            // The junction being its own and only flow end means there is no path to measure.
            if (end == lJunctionEID && ends->Count() == 1)
                return Fail(bError, 104, "Only Current Junction Returned");
            nu::EidsPtr edges, junctions;
            // One path that fails ends the whole computation; no minimum over the remaining ends
            // is given. dCost is overwritten on each pass, so with costs 80 then 120 and no field
            // the function returns 80 while dCost holds 120.
            if (!nu::FindPathBetweenJunctions(lJunctionEID, end, pGN, edges, junctions, dCost)) {
                bError = true;
                return 0.0;
            }
            if (!bUseField) {
                values.emplace_back(dCost);
                continue;
            }
            const auto sum = EdgeSum(edges->Ids(), pGN, cFieldIndices, bError);
            // EdgeSum has already set bError at this point.
            if (!sum)
                return 0.0;
            values.emplace_back(*sum);
        }
        return shell::modUtilsGeneral::GetArrayStatistic(values, std::int32_t(values.size() - 1),
                                                         shell::modUtilsGeneral::kMinimum);
    }
    default:
        return Fail(bError, 105, "Invalid iMethod");
    }
}

} // namespace tools::attributes::modNerinVectorTools
