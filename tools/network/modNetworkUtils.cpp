/*
 * Connects elements of a geometric network with the features that own them, and runs path, trace
 * and statistic work on top of that. The path and trace functions share Searched, which checks the
 * network, turns junctions into flags, builds a solver and passes it to the caller's lambda.
 * Look-ups from an element back to its feature go through LayersOfNetwork and FeatureOf. Failures
 * travel in two ways: the Require helpers throw, while Report stores a number and text in the
 * shared errState for functions that answer false or 0.
 */
#include "tools/network/modNetworkUtils.h"

#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "tools/network/EditWorkspaces.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modUtilsGeneral.h"

#include <map>
#include <string>

namespace tools::network::modNetworkUtils
{

namespace net = platform::network;
namespace gdb = platform::gdb;
using framework::common::dCollection;
using platform::com::Variant;
using shell::Quellith9Context;

namespace
{

constexpr const char* kSource = "modNetworkUtils";

// Turns a missing extension into a kNotFound error, so callers can dereference the result without
// testing it.
std::shared_ptr<net::UtilityNetworkAnalysisExt> RequireExtension()
{
    auto extension = GetNetworkAnalysisExt();
    if (!extension)
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "The host's network analysis extension is not loaded.");
    return extension;
}

// Gives the same guarantee for the current network: the returned pointer is never null.
NetworkPtr RequireCurrent(const net::UtilityNetworkAnalysisExt& extension)
{
    auto current = extension.Analysis().CurrentNetwork();
    if (!current)
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "The network analysis extension has no current network.");
    return current;
}

/// Leaves a reason in the library's current-error state: the text first, then the number.
bool Report(std::int32_t number, const char* text)
{
    auto& state = Quellith9Context::Instance().errState;
    state.description = text;
    state.number = number;
    // The constant false lets a caller set the reason and leave with a single return statement.
    return false;
}

/// The database a network is kept in, for telling its layers apart from those of a network of
/// the same names elsewhere; "" for a network of no database.
std::string DatabaseOf(const net::GeometricNetwork& network)
{
    const auto networks = net::NetworkWorkspaces::Instance().Holding(network);
    return networks ? platform::host::WorkspaceIdentity(*networks->Workspace()) : std::string();
}

/// The indexes, in the extension's layers, of the map layers that show a class of the network.
std::vector<std::size_t> LayersOfNetwork(const net::UtilityNetworkAnalysisExt& extension,
                                         const net::GeometricNetwork& network)
{
    const std::string database = DatabaseOf(network);
    std::vector<std::size_t> found;
    const auto& layers = extension.Analysis().Layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The class id alone could also match a layer of a like-named network in another database,
        // so the workspace identity is compared as well. When the network has no database
        // identity, that comparison is skipped and the class id decides.
        if (!network.ClassById(layers[i].classId))
            continue;
        const auto host = extension.HostLayer(i);
        // Layers without a host layer are dropped here; callers rely on this when they dereference
        // HostLayer(index) for the returned indexes.
        if (!host || (!database.empty() &&
                      platform::host::WorkspaceIdentity(host->Source().workspace) != database))
            continue;
        found.push_back(i);
    }
    return found;
}

std::shared_ptr<gdb::Row> FeatureOf(gdb::FeatureClass& featureClass, std::int64_t objectId)
{
    try {
        return featureClass.GetFeature(objectId);
    } catch (const platform::Error& e) {
        // Only a missing row becomes null. Other errors, such as a failing read, go on to the
        // caller so that they are not mistaken for a deleted feature.
        if (e.Number() != platform::errors::kNotFound)
            throw;
        return nullptr;
    }
}

// GetNetworkElementsStatistic compares an enumeration's network with pGN->Logical() by address, so
// the network's own logical network has to be passed here, not a copy.
EidsPtr Enumeration(const net::LogicalNetwork& logical, net::ElementType type,
                    std::vector<net::Eid> eids)
{
    return std::make_shared<net::EnumNetEID>(logical, type, std::move(eids));
}

/// The frame the path and trace procedures share: the network must be the current one, the
/// flags and the solver must be made; then the search runs.
template <class Search>
bool Searched(const std::vector<net::Eid>& junctions, const NetworkPtr& pGN, Search&& search)
{
    // IsCurrentNetwork throws when the extension is missing. That happens outside the try blocks,
    // so it reaches the caller as an exception and not as number 101.
    if (!pGN || !IsCurrentNetwork(*pGN))
        return Report(101, "pGN is not current network");
    std::vector<net::JunctionFlag> flags;
    try {
        for (net::Eid junction : junctions)
            flags.push_back(CreateJunctionFlag(junction, *pGN));
    } catch (const platform::Error&) {
        return Report(103, "Could not create Junction Flag");
    }
    // The optional lets the solver be built inside the try block and used after it. The search
    // itself runs outside both try blocks, so an error raised by it is not reported as 103 or 104.
    std::optional<net::TraceFlowSolver> solver;
    try {
        solver.emplace(CreateTraceFlowSolver(flags, std::int32_t(flags.size()), false,
                                             std::vector<net::Eid>{}));
    } catch (const platform::Error&) {
        return Report(104, "Could not initialize trace flow solver");
    }
    search(*solver);
    return true;
}

} // namespace

std::shared_ptr<net::UtilityNetworkAnalysisExt> GetNetworkAnalysisExt()
{
    const auto& app = Quellith9Context::Instance().pHostApp;
    if (!app)
        return nullptr;
    // Asked for once per feature by the per-feature look-ups: the id is hashed once.
    static const platform::com::ClassId kExtension =
        platform::com::ClassId::FromProgId(net::UtilityNetworkAnalysisExt::kProgId);
    // The cast gives null both when no extension is found and when the one found has another type,
    // so callers need a single test.
    return std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(
        app->FindExtensionByCLSID(kExtension));
}

bool IsCurrentNetwork(const net::GeometricNetwork& pGN)
{
    const auto current = RequireExtension()->Analysis().CurrentNetwork();
    return current && current->Name() == pGN.Name();
}

bool SetCurrentNetwork(const NetworkPtr& pGN)
{
    try {
        const auto extension = RequireExtension();
        auto& analysis = extension->Analysis();
        // Networks are compared by pointer here, whereas IsCurrentNetwork compares names. The
        // search keeps a network that the analysis already holds from being added a second time.
        bool known = false;
        for (std::int32_t i = 0; i < analysis.NetworkCount() && !known; ++i)
            known = analysis.Network(i) == pGN;
        if (!known)
            analysis.AddNetwork(pGN);
        analysis.SetCurrentNetwork(pGN);
        // The network layers are those of the current network's classes.
        extension->SyncLayers();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ClearNetworkLayerSelections() { RequireExtension()->ClearNetworkLayerSelections(); }

net::JunctionFlag CreateJunctionFlag(net::Eid lJunctionEID, const net::GeometricNetwork& pGN)
{
    // The flag names the owning feature by class, object and sub id; the element id itself is not
    // stored in it.
    const net::ElementOwner owner = pGN.Logical().Owner(net::ElementType::Junction, lJunctionEID);
    net::JunctionFlag flag;
    flag.classId = owner.classId;
    flag.objectId = owner.objectId;
    flag.subId = owner.subId;
    return flag;
}

net::TraceFlowSolver CreateTraceFlowSolver(const std::vector<net::JunctionFlag>& pFlags,
                                           std::int32_t lCount, bool bUseBarriers,
                                           const std::vector<net::Eid>& pJunctionBarriers)
{
    const auto extension = RequireExtension();
    // Called only for its exception: without a current network the function stops here with
    // kNotFound, before a solver is requested.
    RequireCurrent(*extension);
    net::TraceFlowSolver solver = extension->Analysis().CreateSolver();
    // The count is forced into the range of the list, so the iterator arithmetic below cannot run
    // past its end: with three flags, -1 becomes 0 and 5 becomes 3.
    const auto count =
        std::size_t(std::clamp<std::int32_t>(lCount, 0, std::int32_t(pFlags.size())));
    solver.PutJunctionOrigins(
        std::vector<net::JunctionFlag>(pFlags.begin(), pFlags.begin() + std::ptrdiff_t(count)));
    // Edge origins and edge barriers are put as empty lists, which leaves the junction flags as
    // the only origins this function supplies.
    solver.PutEdgeOrigins({});
    solver.PutElementBarriers(net::ElementType::Junction,
                              bUseBarriers ? pJunctionBarriers : std::vector<net::Eid>{});
    solver.PutElementBarriers(net::ElementType::Edge, {});
    return solver;
}

net::Eid GetFeatureEID(const gdb::Row& pFeature, net::ElementType eElementType)
{
    const auto featureClass = std::dynamic_pointer_cast<gdb::FeatureClass>(pFeature.GetTable());
    // Features of the Simple type are plain ones outside any network, so they are answered before
    // a network workspace is looked up.
    if (!featureClass || featureClass->GetFeatureType() == gdb::FeatureType::Simple)
        return 0;
    const auto networks = net::NetworkWorkspaces::Instance().Of(featureClass->GetWorkspace());
    const auto network = networks->Catalog().NetworkOfClass(featureClass->Name());
    if (!network)
        return 0;
    // The network was found through this very class name, so the result of ClassByName is
    // dereferenced without a test.
    const auto eids = network->Logical().ElementsOfFeature(
        eElementType, network->ClassByName(featureClass->Name())->classId,
        std::int32_t(pFeature.OID()));
    // 0 stands for no element; a feature that owns several, as a complex edge can, is represented
    // by the first.
    return eids.empty() ? 0 : eids.front();
}

EidsPtr GetFeatureEIDs(const gdb::Row& pFeature, net::ElementType eElementType)
{
    const auto current = RequireCurrent(*RequireExtension());
    const net::LogicalNetwork& logical = current->Logical();
    const auto table = pFeature.GetTable();
    const net::NetworkClass* networkClass = table ? current->ClassByName(table->Name()) : nullptr;
    if (networkClass) {
        // A class of the same name in another database is not the network's.
        const auto networks = net::NetworkWorkspaces::Instance().Holding(*current);
        // The pointer comparison settles the common case cheaply; IsSameWorkspace then accepts a
        // second connection to the same database. If no workspace holds the network, the match by
        // name stands.
        if (networks && networks->Workspace() != table->GetWorkspace() &&
            !platform::host::IsSameWorkspace(*networks->Workspace(), *table->GetWorkspace()))
            networkClass = nullptr;
    }
    // A class outside the network gives an empty enumeration and not a null pointer, so callers
    // can ask for its count straight away.
    if (!networkClass)
        return Enumeration(logical, eElementType, {});
    return Enumeration(logical, eElementType,
                       logical.ElementsOfFeature(eElementType, networkClass->classId,
                                                 std::int32_t(pFeature.OID())));
}

std::shared_ptr<gdb::Row> GetFeatureByEID(net::Eid lEID, net::ElementType eElementType,
                                          NetworkPtr& pGN)
{
    const auto extension = RequireExtension();
    // pGN is both input and output: a null pointer is replaced by the current network, and the
    // caller keeps it after the call, even when no feature is found.
    if (!pGN)
        pGN = RequireCurrent(*extension);
    const net::ElementOwner owner = pGN->Logical().Owner(eElementType, lEID);
    const auto& app = Quellith9Context::Instance().pHostApp;
    std::shared_ptr<gdb::Row> feature;
    for (std::size_t index : LayersOfNetwork(*extension, *pGN)) {
        if (extension->Analysis().Layers()[index].classId != owner.classId)
            continue;
        const auto featureClass =
            EditWorkspaces::FeatureClassOfLayer(app.get(), *extension->HostLayer(index));
        // The loop goes on after a match, so a later layer of the same class overwrites the
        // result, even with null. FindConnectedCoincidentJunction stops at the first matching
        // layer instead.
        feature = FeatureOf(*featureClass, owner.objectId);
    }
    return feature;
}

net::Eid GetEdgeEndJunction(net::Eid lEdgeEID, const net::GeometricNetwork& pGN, bool bFromEnd)
{
    return bFromEnd ? pGN.Logical().FromJunction(lEdgeEID) : pGN.Logical().ToJunction(lEdgeEID);
}

bool IsConnectedJunction(net::Eid lJunctionEID, const net::GeometricNetwork* pGN)
{
    return pGN && pGN->Logical().IsConnected(lJunctionEID);
}

net::Eid FindConnectedCoincidentJunction(net::Eid lJunctionEID, const NetworkPtr& pGN)
{
    // The non-throwing look-up is used on purpose here, because a missing extension is answered
    // with 0 and not with an exception.
    const auto extension = GetNetworkAnalysisExt();
    if (!extension || !pGN)
        return 0;
    const net::LogicalNetwork& logical = pGN->Logical();
    const net::ElementOwner owner = logical.Owner(net::ElementType::Junction, lJunctionEID);
    const auto& app = Quellith9Context::Instance().pHostApp;
    const std::vector<std::size_t> layers = LayersOfNetwork(*extension, *pGN);
    std::shared_ptr<gdb::Row> feature;
    for (std::size_t index : layers) {
        if (extension->Analysis().Layers()[index].classId != owner.classId)
            continue;
        feature =
            FeatureOf(*EditWorkspaces::FeatureClassOfLayer(app.get(), *extension->HostLayer(index)),
                      owner.objectId);
        break;
    }
    // Without the start feature there is no shape to search around.
    if (!feature)
        return 0;
    // The exact shape is tried on all layers before the buffer of 1 map unit. A junction at the
    // very place therefore wins over a merely nearby one, even if the nearby one is in an earlier
    // layer.
    for (const platform::geometry::Geometry& area :
         {feature->Shape(), feature->Shape().Buffer(1.0)}) {
        for (std::size_t index : layers) {
            const std::int32_t classId = extension->Analysis().Layers()[index].classId;
            const net::NetworkClass* networkClass = pGN->ClassById(classId);
            if (!networkClass || networkClass->featureType != net::FeatureType::SimpleJunction)
                continue;
            const auto featureClass =
                EditWorkspaces::FeatureClassOfLayer(app.get(), *extension->HostLayer(index));
            const auto filter = gdb::QueryFilter::Spatial(area, gdb::SpatialRelation::Intersects);
            auto cursor = featureClass->Search(&filter, false);
            while (const auto found = cursor->NextRow()) {
                // A simple junction feature has one element, looked up under sub id 0. A result of
                // 0 means the row has no element in this network, and it is passed over.
                const net::Eid candidate = logical.ElementOf(
                    net::ElementType::Junction, {classId, std::int32_t(found->OID()), 0});
                if (candidate && IsConnectedJunction(candidate, pGN.get()))
                    return candidate;
            }
        }
    }
    return 0;
}

void FindFlowEndJunctions(net::Eid lJunctionEID, const NetworkPtr& pGN, bool bSinksOnly,
                          std::shared_ptr<dCollection>& pResult)
{
    try {
        pResult = std::make_shared<dCollection>();
        const net::JunctionFlag flag = CreateJunctionFlag(lJunctionEID, *pGN);
        const net::LogicalNetwork& logical = pGN->Logical();
        // This solver is built directly on the logical network and not through
        // CreateTraceFlowSolver. Layer and weight settings of the extension therefore play no
        // part, and pGN need not be the current network. The extension must still be loaded,
        // because the indeterminate-flow setting is read from it.
        net::TraceFlowSolver solver(logical);
        solver.PutJunctionOrigins({flag});
        solver.SetTraceIndeterminateFlow(RequireExtension()->Analysis().traceIndeterminateFlow);
        const std::vector<net::Eid> ends =
            solver.FindFlowEndElements(net::FlowMethod::Downstream, net::FlowElements::Junctions)
                .junctions;
        // The start junction is dropped when there are other ends. Starting from 5, the ends 5 and
        // 9 give only 9, while 5 as the single end is kept.
        for (net::Eid end : ends)
            if (end != lJunctionEID || ends.size() <= 1)
                pResult->Add(Variant(std::int32_t(end)), std::to_string(end));
        if (bSinksOnly)
            for (net::Eid end : ends)
                if (logical.JunctionRole(end) != net::AncillaryRole::Sink)
                    pResult->RemoveByKey(std::to_string(end));
    } catch (const std::exception&) {
        // Dropping the collection prevents a half-filled result from getting out, and lets the
        // caller tell a failure (null) from a search without ends (empty).
        pResult.reset();
    }
}

bool FindDownstreamPath(net::Eid lJunctionEID, const NetworkPtr& pGN, EidsPtr& pEdgeEIDs,
                        EidsPtr& pJunctionEIDs, double& dCost)
{
    // The outputs are assigned only inside the lambda, so when Searched answers false they still
    // hold what the caller passed in.
    return Searched({lJunctionEID}, pGN, [&](const net::TraceFlowSolver& solver) {
        const net::PathResult path =
            solver.FindPath(net::FlowMethod::Downstream, net::PathObjective::MinimumSum);
        pEdgeEIDs = Enumeration(pGN->Logical(), net::ElementType::Edge, path.edges);
        pJunctionEIDs = Enumeration(pGN->Logical(), net::ElementType::Junction, path.junctions);
        // No segment gives a cost of 0.0 and the function still answers true, so true means that
        // the search ran, not that a path was found.
        dCost = path.segmentCosts.empty() ? 0.0 : path.segmentCosts.front();
    });
}

bool TraceDownstream(net::Eid lJunctionEID, const NetworkPtr& pGN, EidsPtr& pEdgeEIDs,
                     EidsPtr& pJunctionEIDs)
{
    return Searched({lJunctionEID}, pGN, [&](const net::TraceFlowSolver& solver) {
        // The trace gathers elements and does not choose between routes, so there is no cost to
        // hand back.
        const net::TraceResult found = solver.FindFlowElements(
            net::FlowMethod::Downstream, net::FlowElements::JunctionsAndEdges);
        pEdgeEIDs = Enumeration(pGN->Logical(), net::ElementType::Edge, found.edges);
        pJunctionEIDs = Enumeration(pGN->Logical(), net::ElementType::Junction, found.junctions);
    });
}

bool FindPathBetweenJunctions(net::Eid lFromJunctionEID, net::Eid lToJunctionEID,
                              const NetworkPtr& pGN, EidsPtr& pEdgeEIDs, EidsPtr& pJunctionEIDs,
                              double& dCost)
{
    return Searched(
        {lFromJunctionEID, lToJunctionEID}, pGN, [&](const net::TraceFlowSolver& solver) {
            const net::PathResult path =
                solver.FindPath(net::FlowMethod::Connected, net::PathObjective::MinimumSum);
            pEdgeEIDs = Enumeration(pGN->Logical(), net::ElementType::Edge, path.edges);
            pJunctionEIDs = Enumeration(pGN->Logical(), net::ElementType::Junction, path.junctions);
            // Two origins make one leg, so the first segment cost is that of the whole path.
            dCost = path.segmentCosts.empty() ? 0.0 : path.segmentCosts.front();
        });
}

double GetNetworkElementsStatistic(net::EnumNetEID* pNetEIDs, net::ElementType eElementType,
                                   const NetworkPtr& pGN, const dCollection* pFieldIndices,
                                   std::int32_t lStatisticType, bool bWeighted, bool& bFailed)
{
    // bFailed is only ever set to true in this function, so the caller has to clear it before the
    // call.
    const auto fail = [&](std::int32_t number, const char* text) {
        bFailed = true;
        Report(number, text);
        return 0.0;
    };
    if (!pGN)
        return fail(101, "pGN not specified");
    if (!pNetEIDs)
        return fail(102, "pNetEIDs not specified");
    if (pNetEIDs->Count() == 0)
        return fail(103, "Element Count = 0");
    // The test is on object identity: an enumeration made from another logical network object is
    // refused even if its contents are equal.
    if (&pNetEIDs->Network() != &pGN->Logical())
        return fail(104, "Element Network and Given Geometric Network Do Not Match");
    if (!pFieldIndices)
        return fail(105, "FieldIndices not specified");

    const auto networks = net::NetworkWorkspaces::Instance().Holding(*pGN);
    // Without a holding workspace this is null; the loop then skips every element and the
    // statistic is taken over no values.
    const auto workspace =
        networks ? EditWorkspaces::EditedOrSame(Quellith9Context::Instance().pHostApp.get(),
                                                networks->Workspace())
                 : nullptr;
    // Each feature class is opened once, on the first element that needs it, and reused for later
    // elements of the same class id.
    std::map<std::int32_t, std::shared_ptr<gdb::FeatureClass>> classes;
    std::vector<Variant> values(1); // the statistic counts from position 1
    pNetEIDs->Reset();
    for (std::int32_t i = 0, n = pNetEIDs->Count(); i < n; ++i) {
        const net::Eid eid = pNetEIDs->Next();
        const net::ElementOwner owner = pGN->Logical().Owner(eElementType, eid);
        // The ratio looks the id up as an edge element, so bWeighted suits edge enumerations only.
        const double weight = bWeighted ? GetEdgeElementLengthRatio(eid, pGN) : 1.0;
        const std::string key = std::to_string(owner.classId);
        if (!shell::modUtilsGeneral::KeyInCollection(*pFieldIndices, key))
            continue;
        const std::int32_t index = pFieldIndices->GetValue(key).ToLong();
        const net::NetworkClass* networkClass = pGN->ClassById(owner.classId);
        if (index <= 0 || !networkClass || !workspace)
            continue;
        auto& featureClass = classes[owner.classId];
        if (!featureClass)
            featureClass = workspace->OpenFeatureClass(networkClass->name);
        const auto feature = FeatureOf(*featureClass, owner.objectId);
        if (!feature)
            continue;
        const Variant value = feature->Value(index);
        if (value.IsNull() || value.IsEmpty())
            continue;
        // One value is added per element, not per feature. A feature of length 100 with value 10
        // and elements of 30 and 70 adds 3 and 7 when weighted, which sum to 10 again; unweighted
        // it adds 10 twice.
        values.emplace_back(value.ToDouble() * weight);
    }
    // The unused entry at position 0 is not counted: three collected values make a vector of four
    // and a count of 3.
    return shell::modUtilsGeneral::GetArrayStatistic(values, std::int32_t(values.size() - 1),
                                                     lStatisticType);
}

double GetEdgeElementLengthRatio(net::Eid lEdgeEID, const NetworkPtr& pGN)
{
    const net::ElementOwner owner = pGN->Logical().Owner(net::ElementType::Edge, lEdgeEID);
    const double whole = pGN->FeatureLength(owner.classId, owner.objectId);
    // A feature without length gives 0.0, which avoids a division by zero; an element of 25 on a
    // feature of 100 gives 0.25. pGN must not be null, as it is dereferenced without a test.
    return whole > 0.0 ? pGN->EdgeElementLength(lEdgeEID) / whole : 0.0;
}

} // namespace tools::network::modNetworkUtils
