#include "basin/params/ExtractParams.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

#include <string_view>

namespace basin::server
{

namespace
{

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// The text, unless it is not a number or a negative one: then the fallback.
std::string NonNegativeOr(const std::string& text, const char* fallback)
{
    if (!platform::com::IsNumericText(text) || platform::com::Variant(text).ToDouble() < 0)
        return fallback;
    return text;
}

} // namespace

bool ReadServerSettings(ServerState& state)
{
    framework::QvProgWorkMgr& manager = *state.progMgr;
    const std::string_view config = state.configName;
    const auto wsh = [&](const char* name) {
        return manager.GetFunctionParam(config, "WshParams", name);
    };
    const auto global = [&](const char* name) {
        return manager.GetFunctionParam(config, "GlobalPointDelineation", name);
    };
    ServerSettings& settings = state.settings;

    settings.ignoreNoData = Trim(wsh("IGNORENODATA")) != "0";
    state.extractParams = std::make_shared<params::ExtractParams>();
    state.extractParams->bIgnoreNoData = settings.ignoreNoData;

    settings.databasePassword = wsh("VKFPWD");
    settings.databasePath = wsh("VKFDATABASEPATH");
    if (settings.databasePath.empty())
        settings.databasePath = frmSocket::GetAppFolder() + "QuiverelDb.mdb";

    settings.flowDirGrid = global("FlowDirGrid");
    settings.streamGrid = global("StreamGrid");
    settings.snapStreamGrid = global("SnapStreamGrid");
    settings.catchment = global("Catchment");
    settings.adjointCatchment = global("AdjointCatchment");
    settings.excludePolyName = wsh("ExcludePolyName");
    settings.excludeCodeFieldName = wsh("ExcludeCodeFieldName");
    settings.excludeReasonFieldName = wsh("ExcludeReasonFieldName");

    // The units' data folder; the user is asked when it does not open.
    framework::QvUtilsGen& utils = *manager.pUtils();
    std::string dataPath = global("DataPath");
    std::shared_ptr<platform::raster::RasterWorkspace> folder;
    if (!dataPath.empty()) {
        dataPath = framework::modUtils::GetPathNameWithBackSlash(dataPath);
        folder = utils.OpenRasterWorkspace(dataPath);
    }
    if (!folder) {
        std::string chosen = dataPath;
        std::string location = dataPath;
        if (utils.BrowseForWorkSpace(0, location, chosen, true,
                                     "Select the global raster datapath.") &&
            !chosen.empty())
            folder = utils.OpenRasterWorkspace(chosen);
        if (!folder) {
            platform::ui::MsgBox(dataPath + " is not a valid DataPath.");
            return false;
        }
        dataPath = framework::modUtils::GetPathNameWithBackSlash(folder->Path().string());
        manager.SetFunctionParam(config, "GlobalPointDelineation", "DataPath", dataPath);
    }
    settings.dataPath = dataPath;

    settings.regionThresholdPct = NonNegativeOr(wsh("RegionThresholdPct"), "0.5");
    settings.undefinedRegionThresholdPct = NonNegativeOr(wsh("UndefinedRegionThresholdPct"), "5");
    settings.undefinedRegionId = wsh("UndefinedRegionID");
    if (Trim(settings.undefinedRegionId).empty())
        settings.undefinedRegionId = "363";

    settings.networkName = global("NetworkName");
    settings.relationshipName = global("RelationshipName");
    const std::string snap = global("SnapToleranceNumCells");
    settings.snapToleranceNumCells =
        platform::com::IsNumericText(snap) ? platform::com::Variant(snap).ToInteger() : 6;
    const std::string search = global("SearchToleranceNumCells");
    settings.searchToleranceNumCells =
        platform::com::IsNumericText(search) ? platform::com::Variant(search).ToDouble() : 0.5;
    return true;
}

} // namespace basin::server
