// Network trace procedures.
#include "platform/com/ClassId.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/host/Application.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/TraceFlowSolver.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cctype>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
namespace net = platform::network;

namespace
{

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// A point "at" a feature: what the locators find within this distance lies on it.
constexpr double kAtPoint = 1e-6;

/// Sets the network that was current before a trace back. The platform's extension cannot be
/// left without a current network once it has one, so after a trace from none the traced
/// network stays current.
void RestoreCurrent(net::NetworkAnalysisExt& analysis,
                    const std::shared_ptr<net::GeometricNetwork>& previous)
{
    if (previous && analysis.CurrentNetwork() != previous)
        analysis.SetCurrentNetwork(previous);
}

std::int32_t Trace(platform::host::Application& app,
                   const std::shared_ptr<net::GeometricNetwork>& network,
                   const platform::geometry::Point& point, std::int32_t flowMethod,
                   std::int32_t flowElements, double tolerance)
{
    auto extension =
        std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(app.FindExtensionByCLSID(
            platform::com::ClassId::FromProgId(net::UtilityNetworkAnalysisExt::kProgId)));
    if (!extension) {
        platform::ui::MsgBox("Could not find UtilityNetworkAnalysisExt!");
        return 20003;
    }
    auto& analysis = extension->Analysis();
    const auto previous = analysis.CurrentNetwork();
    try {
        bool known = false;
        for (std::int32_t i = 0; i < analysis.NetworkCount(); ++i)
            known = known || analysis.Network(i) == network;
        if (!known) {
            analysis.AddNetwork(network);
            // The map's layers on the network's classes become its network layers, which
            // show the result.
            extension->SyncLayers();
        }
        analysis.SetCurrentNetwork(network);
        net::TraceFlowSolver solver(network->Logical());
        const net::Point at{point.x, point.y};
        if (const auto junction = network->NearestJunction(at, tolerance)) {
            const auto owner = network->Logical().Owner(net::ElementType::Junction, junction->eid);
            solver.PutJunctionOrigins(
                {net::JunctionFlag{owner.classId, owner.objectId, owner.subId, "Junction"}});
        } else if (const auto edge = network->NearestEdge(at, tolerance)) {
            const auto owner = network->Logical().Owner(net::ElementType::Edge, edge->eid);
            solver.PutEdgeOrigins({net::EdgeFlag{owner.classId, owner.objectId, owner.subId,
                                                 edge->percentAlong, "Edge"}});
        }
        const auto result = solver.FindFlowElements(static_cast<net::FlowMethod>(flowMethod),
                                                    static_cast<net::FlowElements>(flowElements));
        // The host extension shows the result as the selections of the network layers, which
        // stay when the current network is set back.
        extension->ShowResults(result);
        RestoreCurrent(analysis, previous);
        return 0;
    } catch (...) {
        try {
            RestoreCurrent(analysis, previous);
        } catch (const std::exception&) {
            // The trace's own failure is the one reported.
        }
        return TrappedNumber(std::current_exception());
    }
}

} // namespace

std::shared_ptr<gdb::RelationshipClass>
FindRelationshipClass(const std::shared_ptr<gdb::Workspace>& pWorkspace, const std::string& sName)
{
    try {
        for (const auto& dataset : pWorkspace->Datasets(gdb::DatasetType::RelationshipClass, ""))
            if (Upper(dataset.name) == Upper(sName))
                return pWorkspace->OpenRelationshipClass(dataset.name);
    } catch (const std::exception&) {
        // Nothing found is the answer to a workspace that cannot be read.
    }
    return nullptr;
}

std::shared_ptr<net::GeometricNetwork>
FindGeometricNetwork(const std::shared_ptr<gdb::Workspace>& pWorkspace, const std::string& sName)
{
    try {
        // The one network workspace of the database, whose networks the other callers share.
        const auto networks = net::NetworkWorkspaces::Instance().Of(pWorkspace);
        for (const auto& dataset : pWorkspace->Datasets(gdb::DatasetType::FeatureDataset, ""))
            for (const auto& network : networks->Catalog().Networks(dataset.name))
                if (Upper(network->Name()) == Upper(sName))
                    return network;
    } catch (const std::exception&) {
        // Nothing found is the answer to a workspace that cannot be read.
    }
    return nullptr;
}

std::vector<std::int32_t> GetNetworkElementIDs(const net::GeometricNetwork& pNetwork,
                                               std::int32_t lClassId, std::int64_t lObjectId,
                                               std::int32_t lElementType)
{
    return pNetwork.Logical().ElementsOfFeature(static_cast<net::ElementType>(lElementType),
                                                lClassId, static_cast<std::int32_t>(lObjectId));
}

std::int32_t TraceNetworkFromFeature(platform::host::Application& pApp,
                                     const std::shared_ptr<net::GeometricNetwork>& pNetwork,
                                     const platform::geometry::Point& pPoint,
                                     std::int32_t lFlowMethod, std::int32_t lFlowElements)
{
    return Trace(pApp, pNetwork, pPoint, lFlowMethod, lFlowElements, kAtPoint);
}

std::int32_t TraceNetworkFromPoint(platform::host::Application& pApp,
                                   const std::shared_ptr<net::GeometricNetwork>& pNetwork,
                                   const platform::geometry::Point& pPoint,
                                   std::int32_t lFlowMethod, std::int32_t lFlowElements,
                                   double dTolerance)
{
    return Trace(pApp, pNetwork, pPoint, lFlowMethod, lFlowElements, dTolerance);
}

} // namespace tools::shell::modQuellithFunctions
