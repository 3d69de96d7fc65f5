#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework
{
class QvFields;
class QvLayer;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class RelationshipClass;
}
namespace platform::network
{
class GeometricNetwork;
}
namespace platform::outside
{
class UniqueIdMgr;
}
namespace platform::ui
{
class Control;
}
namespace platform::host
{
class Application;
class GraphicsContainer;
class Layer;
class Map;
struct GraphicElement;
} // namespace platform::host

/// The shared hydrology procedures of the library. Results are the framework's numbers (0 done,
/// 20000 cancelled, 20002 incorrect field definition, 20003 general failure) or the number of
/// the error that stopped a procedure; each procedure's comment says how it reports.
///
/// Writing procedures work inside one edit operation of the target's workspace: when the
/// workspace is already being edited they add only that operation (and abort only it on
/// failure), otherwise they start an edit session of their own and save it on success or
/// discard it on failure. A failure never stops an edit session the procedure did not start.
namespace tools::shell::modQuellithFunctions
{

// ---- Identifiers and feature writing -----------------------------------------------------

/// The unique-identifier manager (the running "Tallyhold9.UniqueIdMgr", else a new one), disabled
/// while a procedure writes identifiers of its own and enabled again when it goes. Throws when no
/// manager can be had.
class HeldIdentifierManager
{
  public:
    explicit HeldIdentifierManager(platform::host::Application* pApp);
    ~HeldIdentifierManager();
    HeldIdentifierManager(const HeldIdentifierManager&) = delete;
    HeldIdentifierManager& operator=(const HeldIdentifierManager&) = delete;
    /// Reserves count consecutive identifiers for the key of layerName, in ascending order, for
    /// the features of table; a count of 0 reserves none.
    std::vector<double> Reserve(const std::string& layerName,
                                const std::shared_ptr<platform::gdb::Table>& table,
                                std::int32_t count);

  private:
    std::shared_ptr<platform::outside::UniqueIdMgr> m_manager;
};

/// Reserves one identifier per feature of featureClass from the unique-identifier manager
/// (the running "Tallyhold9.UniqueIdMgr", else a new one), with the manager disabled meanwhile,
/// and writes them with PopulateNerinIDGridID into featureClass (inside the session of its
/// workspace object when one is open). The generator may replace featureClass.
std::int32_t AssignNerinIDGridID(platform::host::Application* pApp, framework::QvLayer& pQvLayer,
                                 std::shared_ptr<platform::gdb::Table>& pFeatureClass,
                                 const std::string& sGridField);

/// Writes identifier k of dIds into "NerinID" of the k-th feature of the definition's class
/// (creating the field when the definition or the class lacks it) and, when sGridField names a
/// field of the class at a position above 0, copies its value into "GridID". lCount becomes the
/// number of features written. A missing "GridID" field says "<Name> could not be found" and
/// gives 20003 before anything is edited; Esc gives 20000 and leaves no identifier written.
/// pTable, when given, is the class written (through its own workspace object, so that the
/// writes join a session open on it); otherwise the definition's class is opened.
std::int32_t PopulateNerinIDGridID(platform::host::Application* pApp, framework::QvLayer& pQvLayer,
                                   const std::string& sGridField, const std::vector<double>& dIds,
                                   std::int32_t& lCount,
                                   std::shared_ptr<platform::gdb::Table> pTable = nullptr);

/// Keeps, for each value of sGridField, only the longest line of pLineClass (the first of
/// equally long ones in storage order). All deletions are one edit operation.
std::int32_t CleanUpStreamFeatures(platform::host::Application* pApp,
                                   platform::gdb::FeatureClass& pLineClass,
                                   const std::string& sGridField);

/// Appends copies of every feature of pSource to the class of the target definition, with the
/// source's sGridField value in the target's "GridID" when a field is named (created as a
/// Double when missing).
std::int32_t CopyFeaturesToEmptyFeatureClass(platform::host::Application* pApp,
                                             framework::QvLayer& pQvLayer,
                                             platform::gdb::FeatureClass& pSource,
                                             const std::string& sGridField);

/// A cursor over a feature layer's selected features (a search cursor) or, without a
/// selection, over all its features (an update cursor). pSelection gets the selected object
/// ids only when there is a selection. 0, 20003 when the count is 0, or an error number.
std::int32_t GetSelectionOrAllCursor(const platform::host::Layer& pFeatureLayer,
                                     std::unique_ptr<platform::gdb::Cursor>& pCursor,
                                     std::int32_t& lCount, std::vector<std::int64_t>& pSelection);

/// The table of that name in the workspace, or nothing on any failure.
std::shared_ptr<platform::gdb::Table> OpenTableByName(platform::gdb::Workspace& pWorkspace,
                                                      const std::string& sTableName);

/// The feature class a feature layer of the map shows; throws platform::Error naming the layer
/// when it cannot be opened.
std::shared_ptr<platform::gdb::FeatureClass>
FeatureClassOfLayer(const platform::host::Layer& layer);

// ---- Feature classes, fields and geometries ----------------------------------------------

/// Creates a feature class: geometry type 7 (any) becomes 1; without a class identifier the
/// feature type picks one (0 counts as 1) and fixes the geometry type (7 point, 8 and 10
/// polyline; 1 turns 13 into 3; 11, annotation, creates nothing); a field set without an
/// object-id field gets one ("object identifer"), one without a geometry field gets one; the
/// last geometry field names the shape field. Nothing on failure, after a message box titled
/// "CreateFeatureClass" with the error's description.
std::shared_ptr<platform::gdb::FeatureClass>
CreateFeatureClass(const std::shared_ptr<platform::gdb::Workspace>& pWorkspace,
                   const std::string& sName, std::int32_t& lFeatureType,
                   std::int32_t& lGeometryType, std::optional<platform::gdb::Fields>& pFields,
                   std::optional<std::string>& sClassId, const std::string& sOIDName,
                   const std::string& sShapeName,
                   std::shared_ptr<const platform::geometry::SpatialReference> pSpatialReference,
                   bool bHasM, bool bHasZ, double dGridSize);

/// Adds a field to the table; precision and scale are set only when above 0. Failures say
/// "dbUtil.AddField: <description>".
void AddField(platform::gdb::Table& pTable, const std::string& sName, bool bNullable,
              std::int32_t lType, std::int16_t iLength, std::int16_t iPrecision,
              std::int16_t iScale);

/// Gives the target every attribute field of pFields it lacks (object id, shape, and a feature
/// class's area and length fields are skipped). False on any failure; fields added stay.
bool AddMissingAttributeFields(platform::gdb::Table& pTarget, const platform::gdb::Fields& pFields);

/// Sets the feature's shape; False with sMsg "Set Shape: <description>" on failure.
bool SetFeatureShape(platform::gdb::Row& pFeature, const platform::geometry::Geometry& pGeometry,
                     std::string& sMsg);

/// Makes the elevations of a 3D line non-increasing along its vertices, levelling the rises
/// the line never comes back below and interpolating the others by planar distance; a vertex
/// at distance 0 from the start of a rise is dropped. Each part is smoothed into its own path.
/// False with sMsg extended by " \r\nSmoothZCurve error <description>" on failure.
bool SmoothZCurve(const platform::geometry::Geometry& p3DLine,
                  platform::geometry::Geometry& pOutCurve, std::string& sMsg);

/// The rings of a polygon as the paths of one polyline; nothing on failure.
std::optional<platform::geometry::Geometry>
PolygonToPolyline(const platform::geometry::Geometry& pPolygon);
/// A new polyline with one path per ring of the polygon, in ring order, each path a copy of that
/// ring (the terrain commands' name for PolygonToPolyline); nothing on any failure.
std::optional<platform::geometry::Geometry>
SplitPolygonRings(const platform::geometry::Geometry& pPolygon);

/// The longest part of a multipart line: a later part wins when its length exceeds the best
/// length so far rounded to a whole number (halves to even); nothing on failure or no parts.
std::optional<platform::geometry::Geometry>
GetLongestPart(const platform::geometry::Geometry& pGeometry);

/// The geometry simplified on a coordinate grid 250 times coarser than its spatial
/// reference's (not coarser than 1 storage unit); the geometry unchanged on failure.
platform::geometry::Geometry
SimplifyAtCoarseResolution(const platform::geometry::Geometry& pGeometry);

// ---- Raster conversion, dissolve and the analysis environment ----------------------------

/// Converts the raster's areas of equal value into polygons of a new class sOutName of the
/// workspace, the value in "GRIDCODE" ("GRID_CODE" in a shapefile folder); the platform's
/// conversion never simplifies, whatever bSimplify asks. Nothing on failure, after a message
/// box with the error's description; a class left half written is removed.
std::shared_ptr<platform::gdb::FeatureClass>
ConvertRasterToPolygons(const platform::raster::RasterDataset& pRaster,
                        const std::shared_ptr<platform::gdb::Workspace>& pWorkspace,
                        const std::string& sOutName, bool bSimplify);
/// The same for a grid in memory, named gridName in messages, in the system of the WKT text.
std::shared_ptr<platform::gdb::FeatureClass>
ConvertRasterToPolygons(const platform::raster::AnyGrid& grid, const std::string& gridName,
                        const std::string& wkt,
                        const std::shared_ptr<platform::gdb::Workspace>& pWorkspace,
                        const std::string& sOutName, bool bSimplify);

/// Dissolves every feature of the layer (selected or not) by sDissolveField into a new class
/// sOutName of the workspace: one feature per value, its shape the union, carrying the value and
/// one Double field "<Statistic>_<Field>" per summary "<Statistic>.<Field>" of sSummaryFields
/// ("Dissolve.Shape" keeps the shape). A new layer on the class, named by its alias; nothing on
/// failure, after the message box "error<description>".
std::optional<platform::host::Layer>
DissolveFeatureLayer(const platform::host::Layer& pFeatureLayer,
                     const std::shared_ptr<platform::gdb::Workspace>& pWorkspace,
                     const std::string& sDissolveField, const std::string& sSummaryFields,
                     const std::string& sOutName);

/// An analysis environment from the raster (its cell size in X unless 0, its folder as output
/// workspace, its extent and spatial reference), made the default for the operators created
/// afterwards; the caller restores the previous default. Nothing, and the default untouched,
/// without a raster or on failure.
std::optional<platform::analysis::AnalysisEnvironment>
GetRasterAnalysisEnv(const platform::raster::RasterDataset* pRaster);

// ---- Watershed delineation from a point -----------------------------------------------------

/// The two grids of a run of delineations, read once: the flow directions as D8 codes (NoData
/// 255) and the stream cells (1 on a cell with data, NoData 0 elsewhere), on one lattice.
struct DelineationGrids {
    platform::raster::Grid<std::uint8_t> directions;
    platform::raster::Grid<std::uint8_t> streams;
    std::shared_ptr<const platform::geometry::SpatialReference> reference;
    std::string directionsName;
    std::string streamsName;
};

/// Reads the flow-direction and the stream grid of a run. Throws platform::Error naming the
/// grid and the reason when one cannot be read, the directions are no integer codes, or the two
/// lie on different lattices.
DelineationGrids ReadDelineationGrids(const platform::raster::RasterDataset& pFlowDir,
                                      const platform::raster::RasterDataset& pStreamRaster);

/// The window of the grids' lattice that the default analysis environment's extent covers
/// (the whole lattice without an extent).
platform::analysis::CellWindow DefaultWindow(const platform::raster::GridGeometry& geometry);

/// A pour point's watershed: its cells as one polygon and the centre of the pour point's cell.
struct PourPointWatershed {
    platform::geometry::Geometry watershed;
    platform::geometry::Geometry pourPoint;
};

/// The watershed of the cell holding the point, inside the window of the grids' lattice
/// (WatershedOfCell: only the watershed's cells are visited). Throws platform::Error naming the
/// flow-direction grid when the point lies outside the window or on a cell without direction.
PourPointWatershed DelineatePourPoint(const DelineationGrids& grids,
                                      const platform::geometry::Point& point,
                                      const platform::analysis::CellWindow& window);

/// The local watershed joined with the adjoint catchment upstream of the catchment that holds
/// its pour point (AdjointUnion); unless the local watershed already holds the union, the two
/// are united on the coarse grid (basin::common::UnionAtCoarseResolution), where the adjoint
/// catchment was stored. Throws platform::Error when no catchment holds the pour point.
platform::geometry::Geometry
JoinedWithAdjointCatchment(const PourPointWatershed& local,
                           platform::gdb::FeatureClass& pCatchments,
                           platform::gdb::FeatureClass& pAdjointCatchments,
                           const std::string& sCatchmentKey, const std::string& sAdjointKey);

/// The point moved to the centre of the nearest stream cell (a cell with data of
/// pStreamRaster) lying strictly closer than dSnapDistance, iOnStream 1; the point unchanged
/// and iOnStream 0 when there is none (always for a distance of 0 or less). Of equally near
/// cells the first in row-major order wins. Nothing after the message box
/// "<number>, <description>" on failure. Only the cells within the distance are looked at.
std::optional<platform::geometry::Point>
SnapPourPointToStream(const platform::geometry::Point& pPoint, const DelineationGrids& grids,
                      double dSnapDistance, std::int16_t& iOnStream);
/// The same on the stream grid read for the call.
std::optional<platform::geometry::Point>
SnapPourPointToStream(const platform::geometry::Point& pPoint,
                      const platform::raster::RasterDataset& pStreamRaster, double dSnapDistance,
                      std::int16_t& iOnStream);

/// The watershed of a pour point on the flow-direction grid, inside the window of its lattice:
/// the point is snapped to the stream grid first; the result holds "PourWsh", the watershed's
/// cells as one polygon (WatershedOfCell, so only the watershed is visited), and "PourPnt",
/// the centre of the pour point's cell, as GeometryValue objects. Nothing after the message
/// box "<number> <description>" titled "WshDelineateFromPoint" on failure (among others a
/// point off the window or on a cell without direction). No dataset is written.
std::shared_ptr<framework::common::dCollection>
WshDelineateFromPoint(const DelineationGrids& grids, const platform::geometry::Point& pPoint,
                      platform::host::Application* pApp, double dSnapDistance,
                      const platform::analysis::CellWindow& window);
/// The same on grids read for the call, inside the default analysis environment's extent.
std::shared_ptr<framework::common::dCollection>
WshDelineateFromPoint(const platform::raster::RasterDataset& pFlowDir,
                      const platform::raster::RasterDataset& pStreamRaster,
                      const platform::geometry::Point& pPoint, platform::host::Application* pApp,
                      double dSnapDistance);

/// As WshDelineateFromPoint (a snap distance of 0 keeps the point and the caller's
/// iOnStream); on a stream the local watershed is joined with the adjoint catchment upstream
/// of it (UnionWithAdjointCatchment) and, unless the local watershed already contains the
/// union, simplified on the coarse grid. The watershed is under "PourWSh"; titled
/// "WshDelineateFromPointAndAggWsh" on failure.
std::shared_ptr<framework::common::dCollection> WshDelineateFromPointAndAggWsh(
    const DelineationGrids& grids, const platform::geometry::Point& pPoint,
    platform::host::Application* pApp, platform::gdb::FeatureClass& pCatchments,
    platform::gdb::FeatureClass& pAdjointCatchments, const std::string& sCatchmentKey,
    const std::string& sAdjointKey, double dSnapDistance, std::int16_t& iOnStream,
    const platform::analysis::CellWindow& window);
/// The same on grids read for the call, inside the default analysis environment's extent.
std::shared_ptr<framework::common::dCollection> WshDelineateFromPointAndAggWsh(
    const platform::raster::RasterDataset& pFlowDir,
    const platform::raster::RasterDataset& pStreamRaster, const platform::geometry::Point& pPoint,
    platform::host::Application* pApp, platform::gdb::FeatureClass& pCatchments,
    platform::gdb::FeatureClass& pAdjointCatchments, const std::string& sCatchmentKey,
    const std::string& sAdjointKey, double dSnapDistance, std::int16_t& iOnStream);

/// The local watershed joined with the adjoint catchment whose sAdjointKey equals the
/// sCatchmentKey value (Null counts as 0) of the catchment that holds the pour point; the local
/// watershed itself when no adjoint catchment has that key; nothing when no catchment holds the
/// point, or after the message box "error<description>" on failure.
/// What UnionWithAdjointCatchment computes, throwing platform::Error on failure; nothing when
/// no catchment holds the point.
std::optional<platform::geometry::Geometry>
AdjointUnion(platform::gdb::FeatureClass& pCatchments,
             platform::gdb::FeatureClass& pAdjointCatchments,
             const platform::geometry::Geometry& pLocalWatershed,
             const platform::geometry::Geometry& pPourPoint, const std::string& sCatchmentKey,
             const std::string& sAdjointKey);
std::optional<platform::geometry::Geometry>
UnionWithAdjointCatchment(platform::gdb::FeatureClass& pCatchments,
                          platform::gdb::FeatureClass& pAdjointCatchments,
                          const platform::geometry::Geometry& pLocalWatershed,
                          const platform::geometry::Geometry& pPourPoint,
                          const std::string& sCatchmentKey, const std::string& sAdjointKey);

// ---- Watershed parameter set-up ------------------------------------------------------------

/// Turns each parameter definition of cQvFields into a parameter object of the engine
/// ("Basinkit9.WshParam", filed in dWshParams under its keys) with its raster (found by the
/// DATASET key in the unit's data folder, the map or the data path; by the QVLAYER tag; or by a
/// single nested raster definition) or its custom operation (CUSTOPNAME, with its nested inputs
/// resolved and its feature outputs created beside the global watershed layer's). A parameter
/// that cannot be set up gets Required False and a message in strMsg. dSupportingData gets
/// "PROGMGR" and, once a custom operation was made, the watershed features, the map, the unit's
/// data folder and the object ids. Always 0; a host, framework or engine failure (among them an
/// engine that is not loaded) passes to the caller.
std::int16_t SetupWshParameters(platform::host::Application* pApp, framework::QvFields& cQvFields,
                                const std::shared_ptr<platform::host::Map>& pMap,
                                const std::shared_ptr<platform::gdb::Row>& pGlobalFeature,
                                const std::shared_ptr<platform::gdb::Row>& pLocalFeature,
                                framework::QvLayer& pGlobalLayer, framework::QvLayer& pUnitLayer,
                                std::string& strMsg,
                                std::shared_ptr<framework::common::dCollection>& dSupportingData,
                                std::shared_ptr<framework::common::dCollection>& dWshParams,
                                const std::string& sDataPath, const std::string& sUnitName);

/// The metres per map unit of the dataset's projected spatial reference; False after an
/// information box titled "Conversion Factors" for a reference that is not projected.
bool GetLinearUnitFactor(const platform::geometry::SpatialReference& pSpatialReference,
                         double& dFactor);

// ---- Global watershed aggregation ----------------------------------------------------------

/// Creates the object of a registered ProgID; nothing when it is not registered or cannot be
/// made (no message). Only classes the loaded deliverables registered can be made: a name from
/// a configuration never loads or runs anything else.
platform::com::ObjectPtr CreateObjectByProgID(const std::string& sProgID);

/// Computes each selected parameter of the global watershed feature from the local watershed's
/// value and the upstream units (the unit features whose object ids sOIDs lists, added to
/// dSupportingData as "RELATEDHUCSDCOL" keyed "1".."n"), as the children of the "GlobalParameter"
/// element of the configuration function "GlobalPointDelineation" say (attributes OutputField,
/// Operation, InputField, InputField1, InputField2, WeightedField, CUSTOPNAME). Operations:
/// "Sum", "Minimum", "Maximum", "Average", "Count", "Median", "Mode", "StandardDeviation",
/// "WeightedAverage", "RANGE", "EQUAL", "CUSTTYPE", all matched trimmed and without regard to
/// case; any other writes nothing and says so. Messages are appended to strMsg, each after CR LF.
/// 0, or 1 when sOIDs is not a list of object ids, no unit matches it, the configuration has no
/// "GlobalParameter" element, or an error occurs.
std::int16_t AggregateGlobalParameters(framework::QvFields& cQvFields,
                                       std::shared_ptr<platform::gdb::Row> pGlobalFeature,
                                       std::shared_ptr<platform::gdb::Row> pLocalFeature,
                                       const std::string& sOIDs,
                                       platform::gdb::FeatureClass& pUnitClass,
                                       framework::QvLayer& pGlobalLayer,
                                       framework::QvLayer& pUnitLayer, std::string& strMsg,
                                       framework::common::dCollection& dSupportingData);

/// Writes the largest minus the smallest of the local MINVALUE and MAXVALUE of the parameter and
/// each unit's sInputField1 and sInputField2 values into sOutputField of the global feature
/// and stores it. 0, or -1 when a value is missing, Null or not a number.
std::int16_t AggregateRangeParameter(const framework::common::dCollection& dUnits,
                                     platform::gdb::Row& pGlobalFeature,
                                     framework::QvFields& cQvFields,
                                     const std::string& sInputField1,
                                     const std::string& sInputField2,
                                     const std::string& sOutputField);

/// Writes the statistic sOperation (a name of StatisticCodeOf, or "WeightedAverage") of the
/// local feature's sOutputField value followed by each unit's sInputField value into the global
/// feature's sOutputField and stores it. A weighted average needs sWeightedField on all of them
/// and weights that do not sum to 0. 0, or -1 when a field or value is missing, Null or not a
/// number, or the operation is unknown.
std::int16_t
AggregateStatisticParameter(const framework::common::dCollection& dUnits,
                            platform::gdb::Row& pLocalFeature, platform::gdb::Row& pGlobalFeature,
                            const std::string& sInputField, const std::string& sOutputField,
                            const std::string& sWeightedField, const std::string& sOperation);

// ---- Maps, layers and fields ------------------------------------------------------------------

/// Deletes every element of the container named sName (compared without regard to case); on
/// failure the message box "error<description>".
void DeleteNamedElements(platform::host::GraphicsContainer& pContainer, const std::string& sName);
void NameGraphicElement(platform::host::GraphicElement& pElement, const std::string& sName);

/// The layer of the map named sName, or of "<group>:<layer>" the member of that group. Names are
/// compared upper-cased by their base name (the text after the last "."): a top-level layer wins
/// wherever it stands, a group layer of that very name is returned at once, else the first
/// matching member of the last group that has one. Nothing when none matches.
std::shared_ptr<platform::host::Layer> GetLayerByName(const platform::host::Map& pMap,
                                                      const std::string& sName);

/// The feature layer whose class's alias name is sClassName (without regard to case): a
/// top-level layer at once, else the first matching member of the last group that has one.
std::shared_ptr<platform::host::Layer> GetFeatureLayerByClassName(const platform::host::Map& pMap,
                                                                  const std::string& sClassName);

/// Records each feature layer's selectable flag under its name (the first of a name wins) and
/// makes every feature layer selectable; RestoreLayerSelectability puts the flags back.
void SaveLayerSelectability(const platform::host::Map& pMap,
                            framework::common::dCollection& dRecord);
void RestoreLayerSelectability(const platform::host::Map& pMap,
                               const framework::common::dCollection& dRecord);

/// Adds the names of the table's numeric fields (types 0 to 3, without a domain) or integer
/// fields (0 and 1) not yet in the collection (compared without regard to case), under the keys
/// count + 1, ...; always 0.
std::int32_t GetNumericFieldNames(const platform::gdb::Table& pTable,
                                  framework::common::dCollection& dNames);
std::int32_t GetIntegerFieldNames(const platform::gdb::Table& pTable,
                                  framework::common::dCollection& dNames);
/// Removes from dNames (keys "1".."n") every name that some table of dTables lacks; always 0.
std::int32_t KeepCommonFieldNames(const std::vector<std::shared_ptr<platform::gdb::Table>>& dTables,
                                  framework::common::dCollection& dNames);

/// A polygon graphic with a simple fill (style, colour) outlined by a simple line (style,
/// width, colour); nothing after "Failed in calling CreatePolygonElement:<description>".
std::optional<platform::host::GraphicElement>
CreatePolygonElement(const platform::geometry::Geometry& pPolygon, std::int32_t lOutLineStyle,
                     double lOutLineWidth, std::int32_t pColorOutLine, std::int32_t lFillStyle,
                     std::int32_t pColorFill);

/// Lets the user pick the data folder of the global tools in the catalogue's browse dialog:
/// sPath becomes the folder's path ending in "/" and pWorkspace its shapefile workspace,
/// sLocation the part of the full name before the picked name. 0 (also when nothing was
/// picked: pWorkspace stays nothing), or the error's number with sPath empty.
std::int32_t BrowseForDataPath(std::intptr_t hParentHwnd, std::string& sLocation,
                               std::string& sPath, const std::string& sTitle,
                               std::shared_ptr<platform::gdb::Workspace>& pWorkspace);

/// The network element ids of a feature (its class's id in the network and its object id) of
/// the element type (1 junction, 2 edge), by ascending sub id.
std::vector<std::int32_t> GetNetworkElementIDs(const platform::network::GeometricNetwork& pNetwork,
                                               std::int32_t lClassId, std::int64_t lObjectId,
                                               std::int32_t lElementType);

/// Adds to the list the names of the map's feature layers on the network's classes of the
/// feature type (found by the classes' alias names); always 0.
std::int32_t FillNetworkLayerList(const platform::network::GeometricNetwork& pNetwork,
                                  const platform::host::Map& pMap, std::int32_t lFeatureType,
                                  platform::ui::Control& lstLayers);

// ---- Statistics over selections, related features and row sets -------------------------------

/// The statistic (a code of modUtilsGeneral::GetArrayStatistic) of a field over the layer's
/// selected features, Null values left out. 0, or the number of the error; dResult unchanged on
/// error.
std::int32_t GetSelectionStatistic(std::int32_t lStatCode, const platform::host::Layer& pLayer,
                                   const std::string& sField, double& dResult);
/// The weighted average of a field over the layer's selected features; dResult unchanged when
/// the weights sum to 0.
std::int32_t GetSelectionWeightedAverage(const platform::host::Layer& pLayer,
                                         const std::string& sField, const std::string& sWeightField,
                                         double& dResult);
/// The statistic of a field over the features related to the layer's selected features through
/// the relationship classes of which one end's map layer is named sRelatedLayer.
std::int32_t GetRelatedStatistic(const platform::host::Map& pMap, std::int32_t lStatCode,
                                 const platform::host::Layer& pLayer,
                                 const std::string& sRelatedLayer, const std::string& sField,
                                 double& dResult);
/// The weighted average of a field over the related features (matching as GetRelatedStatistic);
/// dResult unchanged when the weights sum to 0.
std::int32_t GetRelatedWeightedAverage(const platform::host::Map& pMap,
                                       const platform::host::Layer& pLayer,
                                       const std::string& sRelatedLayer, const std::string& sField,
                                       const std::string& sWeightField, double& dResult);
/// Writes dValue into the field at lFieldIndex of every feature related to pFeature through the
/// relationship classes of which one end's map layer is named sRelatedLayer, storing each at
/// once; an index of 0 or less writes nothing. 0, or the number of the error.
std::int32_t SetRelatedFeaturesValue(const platform::host::Map& pMap, platform::gdb::Row& pFeature,
                                     const std::string& sRelatedLayer, std::int16_t lFieldIndex,
                                     double dValue);

/// The statistic of a field over a set of rows; an empty set is an error.
std::int32_t GetRowSetStatistic(std::int32_t lStatCode,
                                const std::vector<std::shared_ptr<platform::gdb::Row>>& pRows,
                                const std::string& sField, double& dResult);
std::int32_t GetRowSetWeightedAverage(const std::vector<std::shared_ptr<platform::gdb::Row>>& pRows,
                                      const std::string& sField, const std::string& sWeightField,
                                      double& dResult);

/// Replaces the layer's selection by the start feature and every feature reached from it by
/// identifier and next-downstream identifier: upstream (the features whose next-downstream
/// identifier is a reached feature's identifier) or downstream. Values are bound into the
/// queries, never pasted; cycles end; a feature whose followed value is Null is added to
/// dNullFeatures (its object id under its text) and not walked from. 0, or the error's number
/// with the selection unchanged.
std::int32_t
SelectUpstreamByNextDownID(platform::host::Layer& pLayer,
                           const std::shared_ptr<platform::gdb::Row>& pStartFeature,
                           std::int32_t lIdField, std::int32_t lNextDownField, bool bUpstream,
                           std::shared_ptr<framework::common::dCollection>& dNullFeatures);

// ---- Network traces --------------------------------------------------------------------------

/// The top-level relationship class of that name (without regard to case), or nothing.
std::shared_ptr<platform::gdb::RelationshipClass>
FindRelationshipClass(const std::shared_ptr<platform::gdb::Workspace>& pWorkspace,
                      const std::string& sName);
/// The geometric network of that name (without regard to case) in any top-level feature
/// dataset of the workspace, or nothing.
std::shared_ptr<platform::network::GeometricNetwork>
FindGeometricNetwork(const std::shared_ptr<platform::gdb::Workspace>& pWorkspace,
                     const std::string& sName);

/// Traces the network from the junction at the point (else the edge there) with the host's
/// network-analysis extension, whose current network is the given one for the trace only, and
/// hands the elements found to the extension. 0, 20003 after "Could not find
/// UtilityNetworkAnalysisExt!" when the host has no such extension, or the trace's error number.
/// flowMethod: 0 upstream, 1 downstream, 2 connected; flowElements: 0 junctions, 1 edges, 2 both.
std::int32_t
TraceNetworkFromFeature(platform::host::Application& pApp,
                        const std::shared_ptr<platform::network::GeometricNetwork>& pNetwork,
                        const platform::geometry::Point& pPoint, std::int32_t lFlowMethod,
                        std::int32_t lFlowElements);
/// The same from the nearest junction (else edge) within dTolerance map units of the point.
std::int32_t
TraceNetworkFromPoint(platform::host::Application& pApp,
                      const std::shared_ptr<platform::network::GeometricNetwork>& pNetwork,
                      const platform::geometry::Point& pPoint, std::int32_t lFlowMethod,
                      std::int32_t lFlowElements, double dTolerance);

// ---- Arrays --------------------------------------------------------------------------------

/// The indices i from lFirst to lLast whose element is a non-empty row whose item 0 equals
/// vValue; nothing when an index lies outside the array.
std::optional<std::vector<std::int32_t>>
FindArrayRowsByValue(const std::vector<std::vector<platform::com::Variant>>& vArray,
                     const platform::com::Variant& vValue, std::int32_t lFirst, std::int32_t lLast);

} // namespace tools::shell::modQuellithFunctions
