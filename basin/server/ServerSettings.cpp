#include "basin/params/ExtractParams.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

#include <optional>
#include <string_view>

namespace basin::server
{

namespace
{

/// The text, unless it is not a number or a negative one: then the fallback.
std::string NonNegativeOr(const std::string& text, const char* fallback)
{
    if (!platform::com::IsNumericText(text) || platform::com::Variant(text).ToDouble() < 0)
        return fallback;
    return text;
}

constexpr std::int32_t kCheckOrCreate = 3;
constexpr std::int32_t kLong = 1, kDouble = 3, kText = 4;

/// The list element under the function, found by its TagName.
platform::xml::XmlNode ParameterFieldsNode(framework::QvProgWorkMgr& manager,
                                           const std::string& config)
{
    std::string configName = config;
    if (auto node =
            manager.GetFunctionParamNode(configName, "WshParams", "QvFields[@TagName='QvFields']"))
        return node;
    return manager.GetFunctionParamNode(configName, "WshParams", "QvFields");
}

} // namespace

std::shared_ptr<framework::QvFields> WatershedFields(framework::QvProgWorkMgr& progMgr,
                                                     const std::string& configName)
{
    std::shared_ptr<framework::QvFields> fields;
    if (const auto node = ParameterFieldsNode(progMgr, configName))
        fields = progMgr.GetQvFields(node);
    if (!fields)
        fields = std::make_shared<framework::QvFields>();
    const auto add = [&](const std::string& tag, std::int32_t type, std::int16_t width,
                         std::int16_t decimals) {
        if (!fields->GetQvFieldByTagName(tag))
            fields->Add(
                framework::QvFields::Create(tag, kCheckOrCreate, type, {}, {}, width, decimals),
                tag);
    };
    add("RELATEDOIDS", kText, 0, 0);
    add("NERINID", kLong, 0, 0);
    add("DRAINID", kLong, 0, 0);
    add("Description", kText, 0, 0);
    add("Name", kText, 0, 0);
    add("GlobalWshd", kLong, 0, 0);
    for (const char* flow :
         {"Q1_5", "Q2", "Q2_33", "Q5", "Q10", "Q25", "Q50", "Q100", "Q200", "Q500", "Qa"})
        add(flow, kDouble, 14, 2);
    for (const char* month :
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        for (const char* duration : {"_Q20", "_Q50", "_Q80"})
            add(std::string(month) + duration, kDouble, 14, 2);
    for (const auto& field : *fields)
        field->SetRequired(true);
    return fields;
}

std::optional<std::string> ResolveDataPath(framework::QvProgWorkMgr& manager,
                                           const std::string& configName)
{
    const std::string_view config = configName;
    framework::QvUtilsGen& utils = *manager.pUtils();
    std::string dataPath = manager.GetFunctionParam(config, "GlobalPointDelineation", "DataPath");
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
            // Whoever asked for the data path stops here: the run fails with what was shown. A
            // blank path is named by what it is, not shown as an empty name.
            const std::string& tried = chosen.empty() ? dataPath : chosen;
            const std::string text = tried.empty()
                                         ? std::string("The global raster data path (DataPath of "
                                                       "GlobalPointDelineation) is blank.")
                                         : tried + " is not a valid DataPath.";
            platform::ui::MsgBox(text);
            platform::host::Application::ReportFailure(text);
            return std::nullopt;
        }
        dataPath = framework::modUtils::GetPathNameWithBackSlash(folder->Path().string());
        manager.SetFunctionParam(config, "GlobalPointDelineation", "DataPath", dataPath);
    }
    return dataPath;
}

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

    settings.ignoreNoData = framework::modUtils::Trim(wsh("IGNORENODATA")) != "0";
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

    const auto dataPath = ResolveDataPath(manager, state.configName);
    if (!dataPath)
        return false;
    settings.dataPath = *dataPath;

    settings.regionThresholdPct = NonNegativeOr(wsh("RegionThresholdPct"), "0.5");
    settings.undefinedRegionThresholdPct = NonNegativeOr(wsh("UndefinedRegionThresholdPct"), "5");
    settings.undefinedRegionId = wsh("UndefinedRegionID");
    if (framework::modUtils::Trim(settings.undefinedRegionId).empty())
        settings.undefinedRegionId = "363";

    state.watershedFields = WatershedFields(manager, state.configName);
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
