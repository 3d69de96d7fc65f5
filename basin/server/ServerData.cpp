// What the delineation requests look up once at start-up beside the layer request: the exclusion
// layer, the units' junction layer, their network and the relationship of junctions to units.
#include "basin/params/SupportingData.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/raster/RasterDataset.h"

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
namespace net = platform::network;
using params::Upper;

// Names are compared in upper case, but the class is opened by the spelling the workspace lists.
// The first match wins, and a match that fails to open also gives null.
std::shared_ptr<gdb::RelationshipClass>
FindRelationshipClass(const std::shared_ptr<gdb::Workspace>& workspace, const std::string& name)
{
    try {
        for (const auto& dataset : workspace->Datasets(gdb::DatasetType::RelationshipClass, ""))
            if (Upper(dataset.name) == Upper(name))
                return workspace->OpenRelationshipClass(dataset.name);
    } catch (const std::exception&) {
        // A workspace that cannot be read holds none.
    }
    return nullptr;
}

// Networks are listed per feature dataset, so every dataset is walked until a name matches
// regardless of case. Null means not found or not readable; the caller cannot tell which.
std::shared_ptr<net::GeometricNetwork>
FindGeometricNetwork(const std::shared_ptr<gdb::Workspace>& workspace, const std::string& name)
{
    try {
        const auto networks = net::NetworkWorkspaces::Instance().Of(workspace);
        for (const auto& dataset : workspace->Datasets(gdb::DatasetType::FeatureDataset, ""))
            for (const auto& network : networks->Catalog().Networks(dataset.name))
                if (Upper(network->Name()) == Upper(name))
                    return network;
    } catch (const std::exception&) {
        // A workspace that cannot be read holds none.
    }
    return nullptr;
}

} // namespace

// Reads the layers and the edge class that BindServerLayers puts into the state, so it has to run
// after it. Nothing here reports a failure: what is not found stays null or negative, and users of
// the state must check for that.
void BindServerData(ServerState& state)
{
    const ServerSettings& settings = state.settings;
    // Cleared first, so that a second call with other settings cannot keep the exclusion layer of
    // the first.
    state.excludeReady = false;
    state.excludeClass.reset();
    state.excludeCodeIndex = state.excludeReasonIndex = -1;
    if (!settings.excludePolyName.empty() && state.focusMap && state.progMgr->pUtils()) {
        const auto layer = state.progMgr->pUtils()->GetpLayerByDatasetName(
            *state.focusMap, settings.excludePolyName);
        if (layer && layer->Valid())
            state.excludeClass = params::FeatureClassOfLayer(*layer);
        // The class can be set while the exclusion is still not ready: with the code field at
        // index 4 and the reason field missing, the indexes are 4 and -1 and excludeReady stays
        // false. Test excludeReady before using either index.
        if (state.excludeClass && !settings.excludeCodeFieldName.empty() &&
            !settings.excludeReasonFieldName.empty()) {
            state.excludeCodeIndex = state.excludeClass->FindField(settings.excludeCodeFieldName);
            state.excludeReasonIndex =
                state.excludeClass->FindField(settings.excludeReasonFieldName);
            state.excludeReady = state.excludeCodeIndex >= 0 && state.excludeReasonIndex >= 0;
        }
    }

    // Null both for a tag without a definition and for a definition without a layer.
    const auto layerOf = [&](const char* tag) -> std::shared_ptr<platform::host::Layer> {
        const auto definition = state.layers ? state.layers->GetQvLayerByTagName(tag) : nullptr;
        return definition ? definition->pLayer() : nullptr;
    };
    const auto rasterOf = [&](const char* tag) -> std::shared_ptr<platform::raster::RasterDataset> {
        const auto layer = layerOf(tag);
        // A layer of another kind is treated like a missing one, so the raster is read from raster
        // layers only.
        if (!layer || layer->Kind() != platform::host::LayerKind::Raster)
            return nullptr;
        // The result is moved into a shared dataset, which the state then keeps for later
        // requests.
        auto raster = params::RasterOfLayer(*layer);
        return raster ? std::make_shared<platform::raster::RasterDataset>(std::move(*raster))
                      : nullptr;
    };
    state.peakRegions = rasterOf("WshidPeakRegions");
    state.lowRegions = rasterOf("WshidLowRegions");
    state.junctionLayer = layerOf("CUJunction");
    // The network and the relationship are looked for in the edge class's own workspace, so
    // without that class there is nowhere to search.
    if (state.edgeClass) {
        const auto workspace = state.edgeClass->GetWorkspace();
        state.network = FindGeometricNetwork(workspace, settings.networkName);
        state.relationship = FindRelationshipClass(workspace, settings.relationshipName);
    }
}

} // namespace basin::server
