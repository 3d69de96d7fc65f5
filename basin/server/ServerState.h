#pragma once

#include "basin/server/SocketServer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework
{
class QvFields;
class QvLayer;
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
class Map;
} // namespace platform::host
namespace platform::ui
{
class EventLoop;
}
namespace platform::gdb
{
class FeatureClass;
class RelationshipClass;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Layer;
}
namespace platform::network
{
class GeometricNetwork;
}
namespace platform::raster
{
class RasterDataset;
}
namespace basin::params
{
class ExtractParams;
}
namespace platform::outside
{
class QrfProject;
}

namespace basin::server
{

struct ParamsStepTimes;

/// The configuration the server's output locations and help are set up in.
inline constexpr const char* kServerConfigName = "NerinConfig";

/// The settings the start-up reads from the configuration (functions WshParams and
/// GlobalPointDelineation), with their defaults applied.
struct ServerSettings {
    /// The parameter engine's ignore-no-data flag: false only for "0" (trimmed).
    bool ignoreNoData = true;
    /// The regression database file (VKFDATABASEPATH; the program folder's "QuiverelDb.mdb"
    /// when empty) and its password (VKFPWD; none when empty: no password ships with the
    /// server, and it is never logged).
    std::string databasePath;
    std::string databasePassword;
    /// Dataset names of each unit's grids and classes.
    std::string flowDirGrid, streamGrid, snapStreamGrid, catchment, adjointCatchment;
    /// The exclusion layer's dataset name and its fields (empty: no exclusion check).
    std::string excludePolyName, excludeCodeFieldName, excludeReasonFieldName;
    /// "0.5", "363" and "5" when not numeric or negative (the id: when blank).
    std::string regionThresholdPct, undefinedRegionId, undefinedRegionThresholdPct;
    /// The folder of the units' data, with one trailing separator.
    std::string dataPath;
    std::string networkName, relationshipName;
    /// 6 and 0.5 when not numeric.
    std::int16_t snapToleranceNumCells = 6;
    double searchToleranceNumCells = 0.5;
};

/// What the server window keeps between requests: set by the start-up, read by the request
/// handlers.
class ServerState
{
  public:
    std::shared_ptr<framework::QvProgWorkMgr> progMgr;
    std::shared_ptr<platform::host::Application> app;
    /// The focus map at start-up: GETLAYERS lists it, the handlers project into it.
    std::shared_ptr<platform::host::Map> focusMap;
    std::int16_t iDebug = 0;
    /// The configuration name the library bound.
    std::string configName;
    /// The loop the server's sockets are watched on: kept here so that it outlives them, also
    /// when the library's forms go last at the end of the process.
    std::shared_ptr<platform::ui::EventLoop> loop;
    std::unique_ptr<SocketServer> server;
    ServerSettings settings;
    /// The resolved layer definitions of the start-up's request, and the classes the handlers
    /// write and search.
    std::shared_ptr<framework::QvLayers> layers;
    std::shared_ptr<platform::gdb::FeatureClass> watershedClass, pointClass, unitClass, edgeClass;
    /// The field of the units' names in the unit class, and its position there.
    std::string unitNameField;
    int unitNameIndex = -1;
    /// The field definitions of the watershed class (WatershedFields).
    std::shared_ptr<framework::QvFields> watershedFields;
    /// The parameter engine of the parameter requests, with the configured ignore-no-data flag.
    std::shared_ptr<basin::params::ExtractParams> extractParams;
    /// The regression library, opened on the regression database at start-up (unopened when it
    /// was not found).
    std::shared_ptr<platform::outside::QrfProject> qrfProject;
    /// When set, the statements the parameter requests run on their databases, with their
    /// bound values (tests).
    std::shared_ptr<std::vector<std::string>> statementTrace;
    /// The parameter requests' times by step, when set (the benchmark).
    std::shared_ptr<ParamsStepTimes> paramsTimes;
    /// The step marker of the running handler (its error log line reports it).
    std::int16_t iStep = 0;

    /// The map layer of the unit junctions, whose selection the upstream trace leaves.
    std::shared_ptr<platform::host::Layer> junctionLayer;
    /// The units' network and the relationship of a junction to its units, in the workspace of
    /// the edge class (none when not found: a delineation that needs them fails then).
    std::shared_ptr<platform::network::GeometricNetwork> network;
    std::shared_ptr<platform::gdb::RelationshipClass> relationship;
    /// The exclusion layer's class and the positions of its code and reason fields;
    /// excludeReady only when the layer was found valid and both positions are 0 or more.
    std::shared_ptr<platform::gdb::FeatureClass> excludeClass;
    int excludeCodeIndex = -1, excludeReasonIndex = -1;
    bool excludeReady = false;
    /// The region rasters of the peak and low flows (WshidPeakRegions, WshidLowRegions); none
    /// when the definition's layer is not a raster layer of the map.
    std::shared_ptr<platform::raster::RasterDataset> peakRegions, lowRegions;
    /// False after a request's point fell in an exclusion polygon of code 1.
    bool excludePass = true;
    /// The time mark of the timed log lines (debug level 3); 0 until first set.
    double dTimeMark = 0;
};

/// The server's limits from the configuration's function "OpenSocket" (BindAddress,
/// AllowedPeers as a list separated by "," or ";", RequestQuietMs, MaxRequestBytes,
/// RequestTimeoutS, IdleTimeoutS, MaxConnections); a missing or unusable value keeps its
/// default.
ServerLimits ReadServerLimits(framework::QvProgWorkMgr& progMgr, const std::string& configName);

/// Reads the settings of the start-up into state.settings and makes the parameter engine. A
/// DataPath that is empty or no folder is asked for ("Select the global raster datapath.") and
/// the choice written back; without one, "<DataPath> is not a valid DataPath." and false.
bool ReadServerSettings(ServerState& state);

/// The global data path (GlobalPointDelineation/DataPath) with one trailing separator; when it
/// is empty or no folder, the user is asked ("Select the global raster datapath.") and the
/// choice written back; without one, "<DataPath> is not a valid DataPath." is shown, the run
/// under way fails with it, and nothing is given.
std::optional<std::string> ResolveDataPath(framework::QvProgWorkMgr& progMgr,
                                           const std::string& configName);

/// The field definitions of the watershed class, in order: the parameter fields of the
/// configuration (the QvFields list of WshParams) when it has them, then RELATEDOIDS, NERINID,
/// DRAINID, Description, Name, GlobalWshd, the peak flows Q1_5 to Q500 and Qa, and the monthly
/// flows Jan_Q20 ... Dec_Q80; a tag already in the list is not added again; all required. The
/// month names are English whatever the system's language, so the class's schema is the same
/// on every machine.
std::shared_ptr<framework::QvFields> WatershedFields(framework::QvProgWorkMgr& progMgr,
                                                     const std::string& configName);

/// Asks the framework for the server's layers (the output classes GlobalWatershed and
/// GlobalWatershedPoint, the units CUPolygon, CUEdge and CUJunction, the region rasters) and
/// keeps their classes. False after the message that names what is missing (none when the
/// request itself was cancelled or failed).
bool BindServerLayers(ServerState& state);

/// An output class the layer request left without a map layer (GlobalWatershed or
/// GlobalWatershedPoint): made with its fields in the feature dataset of the focus map in the
/// configuration's vector location (or in the workspace given, which a class made here opens
/// for the next), of the geometry the requests write, and shown in the focus map. True when the
/// definition has a layer of a class that opens.
bool CreateMissingOutput(ServerState& state, framework::QvLayer& definition, std::int32_t shapeType,
                         std::shared_ptr<platform::gdb::Workspace>& workspace);

/// The exclusion layer (a feature layer of the focus map whose dataset is ExcludePolyName), the
/// region rasters, the units' junction layer, network (NetworkName) and relationship class
/// (RelationshipName) in the edge class's workspace; what is not found is left unset without a
/// message.
void BindServerData(ServerState& state);

/// The framework's manager for a command of the server: the library bound to its configuration
/// once ("QuellithTools.xml"), then the manager found on the host. Nothing when the binding
/// failed (it has said why; bindingFailed is then set) or the host runs no manager.
std::shared_ptr<framework::QvProgWorkMgr> ServerFramework(platform::host::Application& app,
                                                          bool& bindingFailed);

/// The port of the "Open Socket" command from the text of OpenSocket/PortNumber: 1225 unless
/// the text is a number below 32000, which is rounded (halves to even); below 1024 it is 1225.
/// Throws platform::Error (overflow) for a number outside the 16-bit range.
std::int16_t CommandPort(const std::string& text);

} // namespace basin::server
