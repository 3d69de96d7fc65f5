// The server's output classes made when the layer request left them without a map layer: in
// the configuration's vector location, in the feature dataset of the map, then shown in the
// focus map.
#include "basin/params/SupportingData.h"
#include "basin/server/ServerState.h"
#include "framework/LayerRequestDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"

namespace basin::server
{

bool CreateMissingOutput(ServerState& state, framework::QvLayer& definition, std::int32_t shapeType,
                         std::shared_ptr<platform::gdb::Workspace>& workspace)
{
    framework::QvProgWorkMgr& manager = *state.progMgr;
    if (definition.pLayer() || !state.focusMap)
        return definition.pLayer() != nullptr;
    const std::string mapName = manager.GetElementName(state.focusMap.get());
    definition.SetTargetDatasets(mapName);
    definition.SetTargetLocation(manager.GetVectorLocation(state.configName, mapName));
    if (!workspace) {
        std::string location = definition.TargetLocation();
        workspace = manager.pUtils()->OpenVectorWorkSpace(location);
    }
    if (!workspace)
        return false;
    // The geometry the requests write: the request itself asks for any.
    definition.SetShapeType(shapeType);
    std::string message;
    if (framework::LayerRequestDialog().CreateMissingOutput(manager, definition, workspace, nullptr,
                                                            message) != 0)
        return false;
    if (!definition.pLayer()) {
        const std::string name =
            definition.Name().empty() ? definition.TagName() : definition.Name();
        auto layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, name,
            platform::host::DataSource{workspace->PathName(), name,
                                       platform::gdb::FormatName(workspace->Kind())});
        state.focusMap->AddLayer(layer);
        definition.SetpLayer(layer);
    }
    return params::FeatureClassOfLayer(*definition.pLayer()) != nullptr;
}

} // namespace basin::server
