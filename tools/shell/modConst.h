#pragma once

#include "framework/QvLayer.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace platform::host
{
class Application;
}

/// The library's constants, its layer and field tag vocabulary, and the framework binding.
namespace tools::shell::modConst
{

/// The deliverable's name, the first part of its ProgIDs ("Quellith9.clsHelp").
inline constexpr std::string_view kLibraryName = "Quellith9";
/// The title of every message box of the library that has none of its own.
inline constexpr std::string_view kTitle = "Quellith Tools";
/// The host category of every command of the library.
inline constexpr std::string_view kCategory = "Quellith Tools 9";
/// The configuration file every tool library loads from its own folder.
inline constexpr std::string_view kConfigFileName = "QuellithTools.xml";
/// The framework extension the library binds to.
inline constexpr std::string_view kFrameworkProgId = "Corelane9.QvProgWorkMgr";
/// The outside unique-identifier manager.
inline constexpr std::string_view kUniqueIdMgrProgId = "Tallyhold9.UniqueIdMgr";
/// The string-table identifier of the key "HelpTopic".
inline constexpr std::int32_t kHelpTopicResId = 102;

inline constexpr std::string_view kMsgFrameworkNotLoaded =
    "Corelane is not loaded, load the framework and try again!";
inline constexpr std::string_view kMsgLayoutView =
    "Quellith will not run in Layout View. Please switch back to Map View and try again!";
inline constexpr std::string_view kMsgTallyholdNotFound =
    "Tallyhold is not found, load the extension and try again!";
inline constexpr std::string_view kMsgCancelledByUser = "Operation cancelled by the user!";

/// The framework's error numbers.
inline constexpr std::int32_t kErrCancelled = 20000;
inline constexpr std::int32_t kErrIncorrectArguments = 20001;
inline constexpr std::int32_t kErrIncorrectFieldDefinition = 20002;
inline constexpr std::int32_t kErrGeneralFailure = 20003;
inline constexpr std::int32_t kErrInputForm = 20004;

// ---- Layer tags: the role names that chain the commands ----------------------------------

// The terrain-preprocessing chain.
inline constexpr std::string_view kTagRawDEM = "RawDEM";
inline constexpr std::string_view kTagAgreeStream = "AgreeStream";
inline constexpr std::string_view kTagAgreeDEM = "AgreeDEM";
inline constexpr std::string_view kTagDEM = "DEM";
inline constexpr std::string_view kTagExtWallPoly = "ExtWallPoly";
inline constexpr std::string_view kTagIntWallFeature = "IntWallFeature";
inline constexpr std::string_view kTagBreachLine = "BreachLine";
inline constexpr std::string_view kTagWalledDEM = "WalledDEM";
inline constexpr std::string_view kTagSinkPoly = "SinkPoly";
inline constexpr std::string_view kTagNerinDEM = "NerinDEM";
inline constexpr std::string_view kTagFlowDirGrid = "FlowDirGrid";
inline constexpr std::string_view kTagFlowAccGrid = "FlowAccGrid";
inline constexpr std::string_view kTagWeightGrid = "WeightGrid";
inline constexpr std::string_view kTagWeightedFac = "WeightedFac";
inline constexpr std::string_view kTagStreamGrid = "StreamGrid";
inline constexpr std::string_view kTagLinkGrid = "LinkGrid";
inline constexpr std::string_view kTagCatchmentGrid = "CatchmentGrid";
inline constexpr std::string_view kTagCatchment = "Catchment";
inline constexpr std::string_view kTagDrainageLine = "DrainageLine";
inline constexpr std::string_view kTagAdjointCatchment = "AdjointCatchment";
inline constexpr std::string_view kTagDrainagePoint = "DrainagePoint";
inline constexpr std::string_view kTagLongestFlowPathCat = "LongestFlowPathCat";
inline constexpr std::string_view kTagLongestFlowPathAdjCat = "LongestFlowPathAdjCat";
inline constexpr std::string_view kTagWshSlope = "WshSlope";
inline constexpr std::string_view kTagWshSlopeGE30 = "WshSlopeGE30";
inline constexpr std::string_view kTagWshSlopeGE30N = "WshSlopeGE30N";
inline constexpr std::string_view kTagShadedRelief = "ShadedRelief";

// Watershed processing, the interactive tools and the debris-flow commands.
inline constexpr std::string_view kTagBatchPoint = "BatchPoint";
inline constexpr std::string_view kTagWatershed = "Watershed";
inline constexpr std::string_view kTagWatershedPoint = "WatershedPoint";
inline constexpr std::string_view kTagSubwatershed = "Subwatershed";
inline constexpr std::string_view kTagSubwatershedPoint = "SubwatershedPoint";
inline constexpr std::string_view kTagDrainageArea = "DrainageArea";
inline constexpr std::string_view kTagCentroid = "Centroid";
inline constexpr std::string_view kTagLongestFlowPath = "LongestFlowPath";
inline constexpr std::string_view kTagSlp1085Point = "Slp1085Point";
inline constexpr std::string_view kTagLine2D = "Line2D";
inline constexpr std::string_view kTagLine3D = "Line3D";
inline constexpr std::string_view kTagSmoothLine3D = "SmoothLine3D";
inline constexpr std::string_view kTagLongestFlowPath3D = "LongestFlowPath3D";
inline constexpr std::string_view kTagCUPolygon = "CUPolygon";
inline constexpr std::string_view kTagCUEdge = "CUEdge";
inline constexpr std::string_view kTagCUJunction = "CUJunction";
inline constexpr std::string_view kTagGlobalWatershed = "GlobalWatershed";
inline constexpr std::string_view kTagGlobalWatershedPoint = "GlobalWatershedPoint";
inline constexpr std::string_view kTagWshBurn = "WshBurn";
inline constexpr std::string_view kTagWshSorting = "WshSorting";
inline constexpr std::string_view kTagWshOrganic = "WshOrganic";
inline constexpr std::string_view kTagWshPermeability = "WshPermeability";
inline constexpr std::string_view kTagWshDrainage = "WshDrainage";

// The attribute and network tools.
inline constexpr std::string_view kTagLine = "Line";
inline constexpr std::string_view kTagArea = "Area";
inline constexpr std::string_view kTagNerinEdge = "NerinEdge";
inline constexpr std::string_view kTagNerinJunction = "NerinJunction";
inline constexpr std::string_view kTagWAMPoly = "WAMPoly";
inline constexpr std::string_view kTagWAMJunction = "WAMJunction";
inline constexpr std::string_view kTagWAMLink = "WAMLink";
inline constexpr std::string_view kTagWAMNode = "WAMNode";
inline constexpr std::string_view kTagTSDISPLAY = "TSDISPLAY";
inline constexpr std::string_view kTagTSTABLE = "TSTABLE";

// ---- Field tags and the names a command gives the fields it creates ----------------------

inline constexpr std::string_view kFldNERINID = "NERINID";
inline constexpr std::string_view kFldNameNerinID = "NerinID";
inline constexpr std::string_view kFldGRIDID = "GRIDID";
inline constexpr std::string_view kFldNameGridID = "GridID";
inline constexpr std::string_view kFldNEXTDOWNID = "NEXTDOWNID";
inline constexpr std::string_view kFldNameNextDownID = "NextDownID";
inline constexpr std::string_view kFldDRAINID = "DRAINID";
inline constexpr std::string_view kFldNameDrainID = "DrainID";
inline constexpr std::string_view kFldFROMNODE = "FROMNODE";
inline constexpr std::string_view kFldNameFromNode = "FROM_NODE";
inline constexpr std::string_view kFldTONODE = "TONODE";
inline constexpr std::string_view kFldNameToNode = "TO_NODE";
inline constexpr std::string_view kFldJUNCTIONID = "JUNCTIONID";
inline constexpr std::string_view kFldNameJunctionID = "JunctionID";
inline constexpr std::string_view kFldLENGTHDOWN = "LENGTHDOWN";
inline constexpr std::string_view kFldNameLengthDown = "LengthDown";
inline constexpr std::string_view kFldNAME = "NAME";
inline constexpr std::string_view kFldNameName = "Name";
inline constexpr std::string_view kFldDESCRIPTION = "DESCRIPTION";
inline constexpr std::string_view kFldNameDescript = "Descript";
inline constexpr std::string_view kFldBATCHDONE = "BATCHDONE";
inline constexpr std::string_view kFldNameBatchDone = "BatchDone";
inline constexpr std::string_view kFldSNAPON = "SNAPON";
inline constexpr std::string_view kFldNameSnapOn = "SnapOn";
inline constexpr std::string_view kFldGRIDCODE = "GRIDCODE";
inline constexpr std::string_view kFldGLOBALWSHD = "GLOBALWSHD";
inline constexpr std::string_view kFldNameGlobalWshd = "GlobalWshd";
inline constexpr std::string_view kFldRELATEDOIDS = "RELATEDOIDS";
inline constexpr std::string_view kFldFLOWDIR = "FLOWDIR";
inline constexpr std::string_view kFldNameFlowDir = "FlowDir";
inline constexpr std::string_view kFldREACHCODE = "REACHCODE";
inline constexpr std::string_view kFldNameReachCode = "ReachCode";
inline constexpr std::string_view kFldFTYPE = "FTYPE";
inline constexpr std::string_view kFldNameFType = "FType";
inline constexpr std::string_view kFldEDGETYPE = "EDGETYPE";
inline constexpr std::string_view kFldNameEdgeType = "EdgeType";
inline constexpr std::string_view kFldENABLED = "ENABLED";
inline constexpr std::string_view kFldNameEnabled = "Enabled";
inline constexpr std::string_view kFldSCHEMAROLE = "SCHEMAROLE";
inline constexpr std::string_view kFldNameSchemaRole = "SchemaRole";
inline constexpr std::string_view kFldANCILLARYROLE = "ANCILLARYROLE";
inline constexpr std::string_view kFldNameAncillaryRole = "AncillaryRole";

/// The tag values that travel with a layer definition.
inline constexpr std::string_view kTagValueThreshold = "Threshold";
inline constexpr std::string_view kTagValueDrainageArea = "DrainageArea";

/// The tags each menu's data-management command requests, in request order.
inline constexpr std::array<std::string_view, 26> kDataMgmtTerrainTags = {
    kTagRawDEM,        kTagAgreeStream,        kTagAgreeDEM,
    kTagDEM,           kTagExtWallPoly,        kTagIntWallFeature,
    kTagBreachLine,    kTagWalledDEM,          kTagSinkPoly,
    kTagNerinDEM,      kTagFlowDirGrid,        kTagFlowAccGrid,
    kTagStreamGrid,    kTagLinkGrid,           kTagCatchmentGrid,
    kTagCatchment,     kTagDrainageLine,       kTagAdjointCatchment,
    kTagDrainagePoint, kTagLongestFlowPathCat, kTagLongestFlowPathAdjCat,
    kTagWshSlope,      kTagWshSlopeGE30,       kTagWshSlopeGE30N,
    kTagWeightGrid,    kTagWeightedFac};
inline constexpr std::array<std::string_view, 22> kDataMgmtWshedTags = {kTagRawDEM,
                                                                        kTagFlowDirGrid,
                                                                        kTagFlowAccGrid,
                                                                        kTagStreamGrid,
                                                                        kTagCatchment,
                                                                        kTagDrainageLine,
                                                                        kTagAdjointCatchment,
                                                                        kTagLongestFlowPathCat,
                                                                        kTagLongestFlowPathAdjCat,
                                                                        kTagBatchPoint,
                                                                        kTagWatershedPoint,
                                                                        kTagWatershed,
                                                                        kTagSubwatershedPoint,
                                                                        kTagSubwatershed,
                                                                        kTagDrainageArea,
                                                                        kTagCentroid,
                                                                        kTagLongestFlowPath,
                                                                        kTagLine2D,
                                                                        kTagLine3D,
                                                                        kTagSmoothLine3D,
                                                                        kTagLongestFlowPath3D,
                                                                        kTagSlp1085Point};
inline constexpr std::array<std::string_view, 9> kDataMgmtAttribTags = {
    kTagLine,    kTagNerinJunction, kTagArea,      kTagDrainagePoint,  kTagTSDISPLAY,
    kTagTSTABLE, kTagDrainageArea,  kTagCUPolygon, kTagGlobalWatershed};
inline constexpr std::array<std::string_view, 9> kDataMgmtNetTags = {
    kTagDrainageLine, kTagCatchment,   kTagDrainagePoint, kTagNerinEdge, kTagNerinJunction,
    kTagWAMPoly,      kTagWAMJunction, kTagWAMLink,       kTagWAMNode};

/// Whether two layer or field tags name the same role: compared without regard to case and
/// surrounding blanks ("SubWatershed" and " Subwatershed" are one tag).
bool SameTag(std::string_view left, std::string_view right);

/// The creation rule of an output tag: E_CreatedByBIF for the rasters of the terrain chain,
/// "Catchment" and "DrainageLine", E_CanCreateAndClear or E_CanCreateAndClearVerbose where the
/// chain clears its outputs, E_CanCreateOrAppend for every other output.
framework::QvLayerCreation CreationRuleOf(std::string_view outputTag);

/// Binds the library to the framework extension of the host application: keeps the extension,
/// loads the configuration file sXMLFileName from the library's folder and keeps the
/// configuration name and its help file in the library's context. Returns true when a
/// non-empty configuration name was obtained; false when the library was already bound, or the
/// host runs no framework extension (nothing is shown then). Host and framework errors pass to
/// the caller.
bool BindFramework(const std::shared_ptr<platform::host::Application>& pApp,
                   std::string_view sXMLFileName);

/// The folder of the library file, ending in one "/".
std::string LibraryFolder();

} // namespace tools::shell::modConst
