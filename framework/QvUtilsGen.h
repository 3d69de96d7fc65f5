#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/Object.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Field.h"
#include "platform/geometry/Envelope.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/Point.h"
#include "platform/host/Color.h"
#include "platform/host/Symbol.h"
#include "platform/raster/RasterDataset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{
class Cursor;
struct DatasetName;
struct Domain;
class Row;
enum class SpatialRelation;
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
struct GraphicElement;
class GraphicsContainer;
class ScreenDisplay;
class Application;
class Editor;
class Layer;
class Map;
class MapDocument;
class StandaloneTable;
class StatusBar;
} // namespace platform::host
namespace platform::raster
{
class RasterWorkspace;
}
namespace platform::ui
{
class Control;
class Form;
class Forms;
} // namespace platform::ui
namespace framework::common
{
class dCollection;
class QvError;
} // namespace framework::common

namespace framework
{

class QvFields;
class QvLayer;
class QvUtilsSup;

/// The framework's general GIS helper: workspaces, datasets, maps, tables and fields built from
/// definitions, identifier tables, the document's name and path, and status and message output.
/// It keeps no GIS state of its own: every member receives the host objects it works on. The
/// members are grouped by area below, each area implemented in QvUtilsGen_<Area>.cpp.
class QvUtilsGen : public platform::com::Object
{
  public:
    using WorkspacePtr = std::shared_ptr<platform::gdb::Workspace>;
    using TablePtr = std::shared_ptr<platform::gdb::Table>;
    using FeatureClassPtr = std::shared_ptr<platform::gdb::FeatureClass>;

    QvUtilsGen();
    ~QvUtilsGen() override;

    // ---- Frame: properties, document, messages (QvUtilsGen_Frame.cpp) ----------------------

    /// The helper's own string, path and file helper, made with the object.
    const std::shared_ptr<QvUtilsSup>& pUtilsSup() const noexcept { return m_utilsSup; }
    void SetpUtilsSup(std::shared_ptr<QvUtilsSup> utilsSup) { m_utilsSup = std::move(utilsSup); }
    /// The host status bar SetMsg writes to (not owned; the application owns it).
    platform::host::StatusBar* pStatusBar() const noexcept { return m_statusBar; }
    void SetpStatusBar(platform::host::StatusBar* statusBar) noexcept { m_statusBar = statusBar; }
    /// The library's last framework error (the same object), or nothing before the first.
    std::shared_ptr<common::QvError> GetQvError() const;
    /// The full path of the open map document: the last of the application's templates and
    /// documents.
    std::string GetQmdFullName(const platform::host::Application& pApp) const;
    /// The document's title as the host reports it (file name with extension once saved).
    std::string GetQmdName(const platform::host::Application& pApp) const;
    /// The folder of GetQmdFullName ending in a separator; "" when the name holds none.
    std::string GetQmdPath(const platform::host::Application& pApp) const;
    /// True when the document's full name ends in ".QMD" or ".QMT" (any case); otherwise false,
    /// and unless bSilent a message box shows sMsg ("Please save the Plotvane document before
    /// continuing." when empty) under sTitle ("Corelane9" when empty). Never throws.
    bool IsDocumentSaved(const platform::host::Application* pApp, std::string_view sMsg = {},
                         std::string_view sTitle = {}, bool bSilent = false) const;
    /// Text in pane 0 of the status bar (made visible first); the running application's status
    /// bar is taken when none is held. Nothing happens without one.
    void SetMsg(std::string_view sMsg);
    /// The text (and a non-empty title) in the library's message window, shown modal (1) or
    /// modeless (0). Failures are swallowed.
    void ShowMsgBox(std::string_view sMsg, std::string_view sTitle = {},
                    std::int32_t ShowModal = 1) const;

    // ---- Workspaces (QvUtilsGen_Workspaces.cpp) --------------------------------------------

    /// Opens the personal geodatabase sPath + sName, creating it (and missing folders) when it
    /// cannot be opened. A name with a separator, or an empty sPath, names the whole path: sPath
    /// receives its folder (with a trailing separator). ".mdb" is appended unless the name ends
    /// in it (any case); the file on disk is the platform's GeoPackage of that name. bExist
    /// tells whether it existed. Nothing when neither works.
    WorkspacePtr CreateMDBWorkSpace(std::string sName, bool& bExist, std::string& sPath) const;
    /// A folder of shapefiles; sLocation receives a trailing separator. Nothing on failure.
    WorkspacePtr OpenShapeFileWorkSpace(std::string& sLocation,
                                        std::intptr_t hParentHwnd = 0) const;
    /// A personal geodatabase file. Nothing on failure.
    WorkspacePtr OpenAccessWorkSpace(std::string_view sLocation,
                                     std::intptr_t hParentHwnd = 0) const;
    /// OpenDembrelWorkSpace after a text holding "Connection to" became "Database
    /// Connections\" + the text from there (handed back); nothing found shows "Dembrel
    /// Connection: <text> does not exist." and gives nothing.
    WorkspacePtr OpenDembrelWorkspaceWithConnection(std::string& sConnect) const;
    /// A vector location by its kind: a connection file (".dembrel"), a personal geodatabase
    /// (".mdb"/".gpkg"), else a shapefile folder (sLocation then gets a trailing separator).
    /// Nothing on any error.
    WorkspacePtr OpenVectorWorkSpace(std::string& sLocation, std::intptr_t hParentHwnd = 0) const;
    /// Why the last workspace these helpers could not open or make failed, in the store's own
    /// words (a file another program holds locked, a full disk): " " and the reason, to append
    /// to a message that names the location; "" when the store gave none.
    std::string WorkspaceFailure() const;
    /// The feature workspace of any path: a folder, a personal geodatabase, the personal
    /// geodatabase holding the path, a connection file, or the connection file holding the
    /// path; nothing when all fail.
    WorkspacePtr OpenFeatureWorkspace(std::string_view sConnect) const;
    /// The raster workspace of a folder; nothing when it is not a folder.
    std::shared_ptr<platform::raster::RasterWorkspace>
    OpenRasterWorkspace(std::string_view sPath) const;
    /// The workspace's path name; "" without one. sVersion receives the version name of the
    /// dataset's workspace when a dataset is given. Errors are passed over.
    std::string getWorkspacePath(const WorkspacePtr& pWorkSpace,
                                 const platform::gdb::Table* pDataset = nullptr,
                                 std::string* sVersion = nullptr) const;

    // ---- Look-ups of layers, tables and datasets (QvUtilsGen_LookUps.cpp) -----------------

    /// The table of that name in the workspace; nothing when missing or on any error.
    TablePtr GetpTableInWorkspace(const WorkspacePtr& pWorkSpace,
                                  std::string_view strTableName) const;
    /// The feature class of that name, else of the name without owner qualifier; nothing.
    FeatureClassPtr OpenFeatureClass(const WorkspacePtr& pFeatureWorkspace,
                                     std::string_view FeatureClassName) const;
    /// The table of that name in the workspace, or in OpenFeatureWorkspace(sDataPath) when no
    /// workspace is given; nothing for a blank name or on failure.
    TablePtr OpenTable(const WorkspacePtr& pWorkSpace, std::string_view sTableName,
                       std::string_view sDataPath = {}) const;
    /// The first valid layer (groups one level deep) whose dataset name equals
    /// sDataSetNameIn without owner qualifier, ignoring case; with WorkspacePath, its
    /// workspace path must equal it, contain it or be contained in it (ignoring case; of a
    /// ".dembrel" path only the file name counts). Nothing when none.
    std::shared_ptr<platform::host::Layer>
    GetpLayerByDatasetName(const platform::host::Map& pMap, std::string_view sDataSetNameIn,
                           std::string_view WorkspacePath = {}) const;
    /// With iDataType 10 or 1, the first stand-alone table whose name (or name without owner)
    /// equals strTableName ignoring case, with WorkspacePath compared as above. With another
    /// type, the table strTableName of the workspace of the first top-level feature layer whose
    /// class lies in a feature dataset, as a table no map holds ("No feature layer exist in
    /// <map>" and nothing for a map without feature layers). Nothing when none; never throws.
    std::shared_ptr<platform::host::StandaloneTable>
    GetpTable(const platform::host::Map& pMap, std::string_view strTableName,
              std::int32_t iDataType = 10, std::string_view WorkspacePath = {}) const;
    /// The dataset DatasetName of DatasetType (12 raster, 5 feature class or table, 4 feature
    /// dataset, 1 any) in the workspace WorkSpaceName (opened into pWorkSpace when it is
    /// nothing), inside the feature dataset or subfolder DatasetsName ("*": at the top or in any
    /// of them; in a geodatabase only for type 5, a class or table). A raster comes back as a
    /// raster layer on it (not added to any map), a table or class as a gdb table, a feature
    /// dataset as its workspace. Nothing for all failures.
    platform::com::ObjectPtr
    GetDatasetByName(std::intptr_t hParentHwnd, std::string_view WorkSpaceName,
                     std::string_view DatasetsName, std::string_view DatasetName,
                     std::int32_t DatasetType, WorkspacePtr& pWorkSpace) const;

    // ---- Layers and maps (QvUtilsGen_Maps.cpp) --------------------------------------------

    /// The first map whose page-layout frame is named MapElementName (ignoring case); with
    /// bCreate a new map of that frame name when none matches; otherwise nothing.
    std::shared_ptr<platform::host::Map> GetMapByElementName(platform::host::MapDocument& pQmDoc,
                                                             std::string_view MapElementName,
                                                             bool bCreate) const;
    /// The first map whose trimmed name equals sName trimmed, ignoring case; nothing.
    std::shared_ptr<platform::host::Map> GetMapByName(const platform::host::MapDocument& pQmDoc,
                                                      std::string_view sName) const;

    // ---- Schema creation (QvUtilsGen_Schema.cpp) -------------------------------------------

    /// A table with "OBJECTID" and one field per text "name,type,width,decimals"; created
    /// under the text after the last "." of sTableName. Nothing when the workspace refuses it
    /// or a field text does not have four parts.
    TablePtr CreatepTable(const WorkspacePtr& pWorkSpace, std::string_view sTableName,
                          const std::vector<std::string>& cFields) const;

    // ---- Editing (QvUtilsGen_Editing.cpp) --------------------------------------------------

    /// Whether pending edits let the caller go on: true without a host editor or while it is
    /// not editing; otherwise asks "Save the Edits?" (Yes saves, No discards, Cancel stops).
    bool ChkEditState(const platform::host::Application* pApp) const;
    /// The first top-level layer of the editor's map named exactly sLayerName becomes the
    /// editor's target with subtype iSubType; nothing happens when there is none, and "This
    /// layer is not editable" is shown when the editor cannot edit it. A layer of that name that
    /// is not a feature layer is the editor's error, raised to the caller.
    void SetEditLayerByName(platform::host::Editor& pEditor, std::string_view sLayerName,
                            std::int32_t iSubType = 0) const;

    // ---- Copying and clean-up (QvUtilsGen_Copying.cpp) -------------------------------------

    /// Deletes every row of the table after ChkEditState let the caller go on (false without
    /// deleting when it did not), inside one edit operation "Records deleted" of a session that
    /// is saved (a session already open is left open); false on any error, with the rows as
    /// they were; why, when given, receives the store's reason for a deletion it refused.
    bool RemoveAllRecords(const platform::host::Application* pApp,
                          const std::shared_ptr<platform::gdb::Table>& pTable,
                          const WorkspacePtr& pWorkSpace = nullptr,
                          std::string* why = nullptr) const;
    /// What a run that needed the table emptied says when RemoveAllRecords failed: "The
    /// records of <name> were not removed", then the store's reason when it gave one.
    static std::string RecordsNotRemovedText(std::string_view tableName, std::string_view why);

    // ---- Identifier tables and the required-fields check (QvUtilsGen_IdTables.cpp) --------

    /// Creates the layer-key table and the identifier table of a workspace when missing (empty
    /// names become "NERINIDTABLE" and "LayerKeyTABLE", given back); a new identifier table
    /// holds the row "OTHERS" = 0. False without a workspace or when either table cannot be
    /// made; a host error while seeding is raised, the new identifier table removed again.
    bool CreateUniqueIdTables(const WorkspacePtr& pWorkSpace, std::string& UniqueIdTableName,
                              std::string& LayerKeyTableName, std::string_view LayerKeyFld,
                              std::string_view UniqueIdFld, std::string_view LayerNameFld) const;
    /// Checks the field definitions against the table of the definition (its feature layer's
    /// class, else its table): 0 in order, 1 no table, 2 a field of rule E_Yes missing, 3 the
    /// user stopped at the pending-edits question, 4 adding the missing fields or the check
    /// itself failed (a layer whose table cannot be opened gives 1). Findings
    /// are added to sMsg (lines joined by CR LF). Fields of rule E_NOT and E_CheckOrCreate that
    /// the table lacks are added to it.
    std::int16_t AllFieldsOk(const platform::host::Application* pApp, QvLayer& oLayerIn,
                             QvFields& cFields, const WorkspacePtr& pSchemaWorkspace,
                             std::string& sMsg) const;
    /// The table an input definition stands for: its feature layer's class, else its pTable
    /// (a stand-alone table of the map or a gdb table); nothing when neither opens.
    TablePtr TableOfDefinition(QvLayer& oLayerIn) const;

    // ---- Locations: opening, creating and classifying (QvUtilsGen_Locations.cpp) ----------

    /// Removes one trailing separator from sPath, then opens the folder as a raster workspace;
    /// nothing when it is not a folder.
    std::shared_ptr<platform::raster::RasterWorkspace> SetRasterWorkspace(std::string& sPath) const;
    /// The folder as a shapefile workspace; nothing when it is not a folder.
    WorkspacePtr SetFeatureShapeWorkspace(std::string_view sPath) const;
    /// Creates every missing folder of sPath, which receives a trailing separator; bExist tells
    /// whether the folder existed before. False when the folders cannot be made.
    bool MakeSureDirectoryExist(std::string& sPath, bool& bExist) const;
    /// MakeSureDirectoryExist, then the folder as a raster workspace; nothing on failure.
    std::shared_ptr<platform::raster::RasterWorkspace> CreateRasterWorkspace(std::string& sPath,
                                                                             bool& bExist) const;
    /// CreateMDBWorkSpace with the framework library's own folder when sPath is empty.
    WorkspacePtr GetMDBWorkspace(std::string_view sName, bool& bExist, std::string& sPath) const;
    /// A connection named by its catalogue name ("Database Connections\<file>.dembrel", the
    /// files of the user's "Database Connections" folder) or by the connection file's path;
    /// nothing, silently, on any failure.
    WorkspacePtr OpenDembrelWorkSpace(std::string_view sLocation) const;
    /// The user's folder behind the catalogue name "Database Connections".
    static std::string DatabaseConnectionsFolder();
    /// The path of the connection file a location names by its catalogue name (what follows
    /// the file there is ignored) or by its own path; "" when it names none.
    static std::string ConnectionFileOf(std::string_view sLocation);
    /// The catalogue name of a connection file: "Database Connections\<file>", as layer paths
    /// name a multi-user database.
    static std::string CatalogueNameOf(std::string_view sConnectionFile);
    /// True when the text contains ".mdb" (this case exactly).
    bool LocationSupportsAccess(std::string_view sContainer) const;
    /// True when the text begins with "Database" (this case exactly).
    bool LocationSupportsDembrel(std::string_view sContainer) const;
    /// Neither a coverage, nor a personal geodatabase, nor a multi-user database location.
    bool LocationSupportsRasters(std::string_view sContainer) const;
    bool LocationSupportsTins(std::string_view sContainer) const;
    /// Coverages are not kept by this platform: always false.
    bool IsCoverage(std::string_view sContainer) const;
    /// Whether the personal geodatabase file holds a feature dataset of that name.
    bool IsAccessDataset(std::string_view sDBName, std::string_view sDSName) const;
    /// Whether the multi-user database of the connection holds a feature dataset of that name.
    bool IsDembrelDataset(std::string_view sDBName, std::string_view sDSName) const;
    /// The workspace of the data of a feature layer; nothing for another layer or on failure.
    WorkspacePtr GetWorkSpaceOfFeatureLayer(const platform::host::Layer* pFeatureLayer) const;
    /// Whether a workspace suits the server and user: files always; a multi-user database when
    /// its user and server (trimmed, any case) equal the given non-empty ones.
    bool WorkspaceOK(const WorkspacePtr& pWorkSpace, std::string_view ServerName = {},
                     std::string_view UserName = {}) const;
    /// The first workspace of the map's feature layers (groups one level deep, valid members
    /// only) that passes WorkspaceOK; nothing.
    WorkspacePtr GetWorkSpaceViaMap(const platform::host::Map* pMap,
                                    std::string_view ServerName = {},
                                    std::string_view UserName = {}) const;
    WorkspacePtr GetWorkSpace(const platform::host::Map* pMap) const;
    /// GetWorkSpaceViaMap on the focus map of the application's document.
    WorkspacePtr GetWorkspaceViaApp(const platform::host::Application& pApp,
                                    std::string_view ServerName = {},
                                    std::string_view UserName = {}) const;
    /// A folder (the system temporary folder when sPath is empty) opened as a vector workspace,
    /// or as a raster workspace when WorkspaceType is "RASTER" (any case); both texts are given
    /// back filled in ("VECTOR" by default). Nothing on failure.
    struct TempWorkspace {
        WorkspacePtr vector;
        std::shared_ptr<platform::raster::RasterWorkspace> raster;
        bool IsNothing() const noexcept { return !vector && !raster; }
    };
    TempWorkspace OpenTempWorkspace(std::string& WorkspaceType, std::string& sPath) const;
    /// Lets the user pick a target location with the framework's workspace filters (folders
    /// only for rasters) and opens it: sName receives the location text to store (a folder with
    /// a trailing separator, a personal geodatabase path or a connection's catalogue name),
    /// sLocation the text before the picked name. Nothing when the user cancels.
    platform::com::ObjectPtr BrowseForWorkSpace(std::intptr_t pHwnd, std::string& sLocation,
                                                std::string& sName, bool IsRaster,
                                                std::string_view sTitle = {}) const;

    // ---- Rasters and the analysis environment (QvUtilsGen_Rasters.cpp) --------------------

    /// The raster FileName of pRasterWK, opened from Path (and handed back) when pRasterWK is
    /// nothing; nothing on any failure.
    std::optional<platform::raster::RasterDataset> OpenRasterDataset(
        std::string_view FileName, std::string_view Path,
        std::shared_ptr<platform::raster::RasterWorkspace>* pRasterWK = nullptr) const;
    /// A new, empty analysis environment.
    platform::analysis::AnalysisEnvironment
    GetRaskonSettings(const platform::host::Application* pApp = nullptr) const;
    /// Copies the source's settings into the target (cell size and extent only when set).
    void
    SetSpatialAnalysisSettings(platform::analysis::AnalysisEnvironment& pEnvToBeSet,
                               const platform::analysis::AnalysisEnvironment* pEnvSource) const;
    /// The environment of an operation on the grid: its larger cell side, pExt or its extent,
    /// its spatial reference, output to the system temporary folder (else the grid's folder),
    /// made the analysis default (the caller restores the previous one). Nothing, with the
    /// default unchanged, when no grid is given or anything fails, but for a temporary folder
    /// that is refused: that platform::Error ("the private temporary folder <path> is not
    /// safe: <reason>") reaches the caller. A grid without a spatial reference takes that of
    /// pMap when given (GetMapSpatialReference), as the feature classes of the same run do.
    std::optional<platform::analysis::AnalysisEnvironment>
    SetAnalysisEnvironment(const platform::raster::RasterDataset* pGeoGrid,
                           const platform::geometry::Envelope* pExt = nullptr,
                           const platform::host::Map* pMap = nullptr) const;
    /// The same for a grid in memory, of that geometry and spatial reference (WKT), whose
    /// outputs go to fallbackFolder when the temporary folder cannot be opened.
    std::optional<platform::analysis::AnalysisEnvironment>
    SetAnalysisEnvironment(const platform::raster::GridGeometry& geometry, const std::string& wkt,
                           const std::string& fallbackFolder,
                           const platform::geometry::Envelope* pExt = nullptr) const;
    /// Copies the raster into the folder under sOutName (a plain, free dataset name) and returns
    /// the stored raster; "Cannot create a raster workspace on <folder>" or "MakePermanentGrid:"
    /// + the reason and nothing on failure. The grid is written beside its name and stands
    /// there only once complete (inside a run: once the run ends well), so a failure leaves
    /// nothing under the name.
    std::optional<platform::raster::RasterDataset>
    MakePermanentGrid(const platform::raster::RasterDataset& pRaster, std::string& sOutPath,
                      std::string_view sOutName) const;
    /// The same for an operator's result in memory, written once straight to its name with the
    /// spatial reference wkt (and unitType, when given, as the band's unit text): no temporary
    /// grid is written and copied.
    std::optional<platform::raster::RasterDataset>
    MakePermanentGrid(const platform::raster::AnyGrid& grid, const std::string& wkt,
                      std::string& sOutPath, std::string_view sOutName,
                      const std::string& unitType = {}) const;
    /// The map's top-level raster layers.
    std::int32_t CountOfRasterLayer(const platform::host::Map& pMap) const;
    /// Lists the map's top-level raster layers (ItemData: the layer's index) and selects the
    /// first.
    void AddRasterLayerToComboBox(platform::ui::Control& cboBox,
                                  const platform::host::Map& pMap) const;
    void AddRasterLayerToComboBoxEdit(platform::ui::Control& cboBox,
                                      const platform::host::Map& pMap,
                                      std::string_view sText) const;
    /// Lists the integer raster layers with an attribute table of fewer than 256 rows.
    void AddDirectionRasterLayerToComboBox(platform::ui::Control& cboBox,
                                           const platform::host::Map& pMap) const;
    /// Map units per screen pixel of the map's display; throws for a display without width.
    double GetSizeOfOnePixel(const platform::host::Map& pMap) const;
    /// The centre of the raster cell that holds the point (rows counted from the lower edge).
    std::optional<platform::geometry::Point>
    SnapToCellCenter(const platform::geometry::Point& pPoint,
                     const platform::raster::RasterDataset& pRaster) const;

    // ---- Unique and output names (QvUtilsGen_Names.cpp) ----------------------------------

    /// Name + the next number after the numbered files and folders of the folder whose names
    /// contain Name (the number read from the last two characters of the base), raised until
    /// no file, folder or raster of that name exists (any case). "" with the message box
    /// "Error in GetUniqueName " on failure.
    std::string GetUniqueName(std::string_view Name, std::string_view folderPath) const;
    /// Name + the next number after the focus map's layers named Name + a number.
    std::string GetUniqueLayerName(std::string_view Name,
                                   const platform::host::Application& pApp) const;
    /// The first of prefix1, prefix2, ... ("ai" by default; ".shp" appended in a shapefile
    /// folder) that is not a dataset of the workspace; "" without a workspace.
    std::string GetUniqueFeatureClassName(const WorkspacePtr& pWS,
                                          std::string_view sPrefix = {}) const;
    /// The first prefix + n + suffix that is neither a file nor a folder in sDir.
    std::string GetUniqueFileName(std::string_view sDir, std::string_view sPrefix = {},
                                  std::string_view sSuffix = {}) const;
    /// The catalogue's save dialog for an output of the dataset kind (5 feature class: filters
    /// for connections, personal geodatabases and folders; 9, 13, 14: folders); on OK sLocation
    /// receives the chosen location and sName the typed name. False, with both unchanged, on a
    /// cancel or a failure.
    bool BrowseForOutputName(std::string& sName, std::string& sLocation, std::int32_t eType,
                             std::intptr_t hParentHwnd = 0) const;
    /// The text after the last separator.
    std::string SplitFileName(std::string_view sWholeName) const;
    /// Whether a shapefile or grid may be created at the path; sOutDir and sOutName receive
    /// its folder (the temporary folder when none, with a trailing separator) and its name.
    bool CanCreateFile(std::string_view sInString, std::string_view sType, std::string& sOutDir,
                       std::string& sOutName) const;
    std::string GetLastName(std::string_view sName) const;
    std::string GetLayerBaseName(std::string_view sName) const;
    std::string GetDatasetBaseName(std::string_view DatasetName, std::string_view Qualifier,
                                   std::string& OwnerName) const;
    std::string GetDatasetBaseName(std::string_view DatasetName,
                                   std::string_view Qualifier = ".") const;
    bool HasSameBaseName(std::string_view sName, std::string_view sNameToCompare) const;
    /// The feature dataset that holds a feature class; "" for a table or a class at the top.
    std::string GetFeatureDatasetName(const platform::gdb::Table& pDataset) const;

    // ---- Temporary data clean-up (QvUtilsGen_Cleanup.cpp) ----------------------------------
    // In the system temporary folder only what the system recorded as its own temporaries is
    // ever removed, whatever the filter; elsewhere the filters decide.

    /// Deletes the rasters of the workspace (default: the temporary folder) whose names
    /// contain the filter (any case), or all of them; returns how many.
    std::int32_t try2RemoveTempRasters(
        std::shared_ptr<platform::raster::RasterWorkspace>* pRasterWorkspace = nullptr,
        std::string_view sNameFilter = {}) const;
    /// Deletes the plain files of the folder (default: the temporary folder) whose names
    /// contain the filter ("", "*" or "*.*": all); returns the number listed.
    std::int32_t try2RemoveTempFiles(std::string_view sDir = {},
                                     std::string_view sNameFilter = {}) const;
    /// Deletes the feature classes of the workspace (default: the temporary folder) whose
    /// names begin with the prefix; without a prefix all, but only in the temporary folder.
    std::int32_t try2RemoveTempFeatureClasses(const WorkspacePtr& pWorkSpace = nullptr,
                                              std::string_view sNamePrefix = {},
                                              std::string_view sFeatureDatasetName = {}) const;
    /// Full paths of the plain files of the folder whose names contain the filter; the array
    /// holds one empty entry when there are none.
    std::int32_t getFileNames(std::vector<std::string>& sFileNames, std::string_view sDir = {},
                              std::string_view sNameFilter = {}) const;

    // ---- Datasets: more look-ups (QvUtilsGen_Datasets.cpp) ---------------------------------

    /// The feature class of that name in the workspace; nothing on any failure.
    FeatureClassPtr GetpFeatureClassInWorkspace(const WorkspacePtr& pFeatureWorkspace,
                                                std::string_view sName) const;
    /// The member class of the feature dataset whose name equals sName (trimmed, any case).
    FeatureClassPtr GetpFeatureClass(const WorkspacePtr& pWorkspace,
                                     std::string_view sFeatureDataset,
                                     std::string_view sName) const;
    /// The position of the first top-level layer of that name; -1 when none.
    std::int32_t GetLayerIndex(const platform::host::Map& pMap, std::string_view sLayerName,
                               bool bCaseSensitive) const;
    /// The features whose shapes relate so to the geometry (and match the where clause).
    std::unique_ptr<platform::gdb::Cursor>
    SpatialQuery(platform::gdb::FeatureClass& pFeatureClassIN,
                 const platform::geometry::Geometry& searchGeometry,
                 platform::gdb::SpatialRelation spatialRelation,
                 std::string_view whereClause = {}) const;
    /// The first top-level feature (raster) layer of that name; nothing.
    std::shared_ptr<platform::host::Layer> GetpFeatureLayer(const platform::host::Map& pMap,
                                                            std::string_view LayerName,
                                                            bool bCaseSensitive) const;
    std::shared_ptr<platform::host::Layer> GetpRasterLayer(const platform::host::Map& pMap,
                                                           std::string_view LayerName,
                                                           bool bCaseSensitive) const;
    /// The first top-level dataset of the type (1: any) named strDatasetName, or an
    /// owner-qualified form of it ("OWNER.CATCHMENT" for "Catchment"); never a longer name that
    /// merely ends with it ("ADJOINTCATCHMENT"). Nothing when none.
    std::optional<platform::gdb::DatasetName> GetpDataset(const WorkspacePtr& pWorkSpace,
                                                          std::string_view strDatasetName,
                                                          std::int32_t intDataType = 1) const;
    /// The first valid layer of that name, top level or inside a top-level group (a group is
    /// never matched by its own name); nothing.
    std::shared_ptr<platform::host::Layer> GetpLayerByName(const platform::host::Map& pMap,
                                                           std::string_view LayerName,
                                                           bool bCaseSensitive = false) const;
    /// A table of the workspace of the feature dataset that holds the layer's class; nothing
    /// for a class outside a feature dataset or on failure.
    TablePtr GetpTableViaFeatureLayer(const platform::host::Layer& pFeatureLayer,
                                      std::string_view sTableName) const;
    /// The first top-level feature layer whose class's alias name (its base name when
    /// bMainNameOnly) equals sName ignoring case; nothing.
    std::shared_ptr<platform::host::Layer>
    GetpLayerByFeatureClassName(const platform::host::Map& pMap, std::string_view sName,
                                bool bMainNameOnly = false) const;

    // ---- Layers and maps: adding, removing, frames (QvUtilsGen_Layers.cpp) -----------------

    /// A new raster layer on the focus map, named sName or after its dataset.
    void AddRasterLayer(const platform::host::Application& pApp,
                        const platform::raster::RasterDataset& pRaster, std::string_view sName = {},
                        bool bVisible = true, bool bRefreshView = true) const;
    /// A new feature layer on the focus map; "Input FeatureClass is nothing" without a class.
    void AddFeatureLayer(const platform::host::Application& pApp, const FeatureClassPtr& pFClass,
                         std::string_view sName = {}, bool bVisible = true,
                         bool bRefresh = true) const;
    void AddLayer(const platform::host::Application& pApp,
                  const std::shared_ptr<platform::host::Layer>& pLayer) const;
    /// The coordinate system of a layer's data: a raster's, a feature class's, a group's first
    /// member's that has one. Nothing when the data has none or cannot be read.
    std::shared_ptr<const platform::geometry::SpatialReference>
    GetLayerSpatialReference(const platform::host::Layer& pLayer) const;
    /// The map's coordinate system; for a map that was given none, that of the first layer
    /// added to it whose data has one (the bottom-most, groups descended), as a map takes its
    /// system from its first layer. Nothing when no layer has one.
    std::shared_ptr<const platform::geometry::SpatialReference>
    GetMapSpatialReference(const platform::host::Map& pMap) const;
    /// Rows of the raster's attribute table; throws for a floating-point raster.
    std::int32_t NumOfRow(const platform::raster::RasterDataset& pRaster) const;
    /// Deletes the dataset of a full path (a raster file, a shapefile, a class or table of a
    /// geodatabase: "<database>/<name>" or "<database>/<feature dataset>/<name>"); false when
    /// it is not found or cannot be deleted.
    bool DeleteLayerOnDisk(std::string_view LayerPath) const;
    void RemoveLayerInPlotvane(platform::host::Map& pMap,
                               const std::shared_ptr<platform::host::Layer>& pLayer) const;
    /// The path of a layer's data by its kind ("" for a broken layer): a raster's file, a
    /// shapefile (its own file name), a geodatabase's path [+ feature dataset] + class, or
    /// "Database Connections\<file>\[feature dataset\]<class>".
    std::string GetLayerPath(const platform::host::Layer& pLayer) const;
    /// A new map named MapViewName (sMapName when empty; given back) with a frame named
    /// sMapName, made the active view on request.
    std::shared_ptr<platform::host::Map> CreateMap(platform::host::MapDocument& pQmDoc,
                                                   std::string_view sMapName, bool bAsActiveView,
                                                   std::string& MapViewName) const;
    void AddNewMap(platform::host::MapDocument& pQmDoc, std::string_view sMapName) const;
    /// In every map the first layer showing the dataset, under "<map name>:<layer name>".
    std::shared_ptr<common::dCollection>
    GetAllLayersByName(const platform::host::MapDocument& pQmDoc,
                       std::string_view sDatasetName) const;
    /// Names a graphic element (nothing for none).
    void SetElementName(const std::shared_ptr<platform::host::GraphicElement>& pElement,
                        std::string_view sName) const;
    /// Deletes the map view's graphics of that name (any case); returns how many.
    std::int32_t RemoveElementsByName(platform::host::Map& pMap, std::string_view sName) const;
    /// Removes from all maps the layers showing that dataset; returns how many.
    std::int32_t RemoveAllLayersByName(platform::host::MapDocument& pQmDoc,
                                       std::string_view sName) const;
    /// Whether a map frame of exactly that element name exists.
    bool ElementNameExist(const platform::host::MapDocument& pQmDoc, std::string_view sName) const;
    /// The frame element name of pMap, or of the first map of display name sName (any case),
    /// which is handed back through pMap.
    std::string GetMapElementName(const platform::host::MapDocument& pQmDoc, std::string_view sName,
                                  std::shared_ptr<platform::host::Map>* pMap = nullptr) const;
    /// "Map<i> Name=<name> TagName=<element>" per map, joined by CR LF.
    std::string GetMapElementNames(const platform::host::MapDocument& pQmDoc) const;

    // ---- Fields, feature datasets and classes from definitions (QvUtilsGen_Fields.cpp) -----

    /// A feature dataset of a workspace, as the schema members hand it around.
    struct FeatureDatasetRef {
        WorkspacePtr workspace;
        std::string name;
    };
    /// Creates the feature dataset Name with pSR, or the default unknown reference (XY domain
    /// -1000000 .. 2000000 on both axes, units 1); "createDataset" box and nothing on failure.
    std::optional<FeatureDatasetRef>
    CreateDataset(std::string_view Name, const WorkspacePtr& WorkSpace,
                  const platform::geometry::SpatialReference* pSR = nullptr) const;
    /// The name without the characters a class name cannot hold (given back); nothing when it
    /// still fails.
    std::string CleanFeatureClassName(std::string_view sName) const;
    /// Creates a class at the top of the workspace from the fields as given (the name cleaned
    /// and given back); the alias is the name in a geodatabase. Nothing on failure.
    FeatureClassPtr CreateWorkspaceFeatureClass(const WorkspacePtr& pFeatureWorkspace,
                                                std::string& sName,
                                                const platform::gdb::Fields& pFields,
                                                std::int32_t intFeatureType = 1) const;
    /// Fills in the class identifier of the feature type (0 becomes 1; 7 makes points, 8 and 10
    /// lines, 13 becomes 3 for simple features), and adds the OID field (alias "object
    /// identifer") and the shape field a class needs; type 7 (any) becomes 1. False for feature
    /// type 11 (annotation), which is not created here. Everything is given back.
    bool
    CreateFeatureClassFields(std::int32_t& featType, std::int32_t& geomType,
                             std::optional<platform::gdb::Fields>& pFields, std::string& pCLSID,
                             std::string_view OIDFldName, std::string_view ShpFldName,
                             std::shared_ptr<const platform::geometry::SpatialReference> SpatialRef,
                             bool bHasM, bool bHasZ, double& GridSize) const;
    /// Creates a class in the feature dataset; the arguments as CreateFeatureClassFields, the
    /// name cleaned and given back. "createDatasetFeatureClass" box and nothing on failure.
    FeatureClassPtr CreateDatasetFeatureClass(
        const FeatureDatasetRef* pFDS, std::string& strName, std::int32_t& featType,
        std::int32_t& geomType, std::optional<platform::gdb::Fields>& pFields, std::string& pCLSID,
        std::string_view OIDFldName = "OID", std::string_view ShpFldName = "Shape",
        std::shared_ptr<const platform::geometry::SpatialReference> SpatialRef = nullptr,
        bool bHasM = false, bool bHasZ = false, double* GridSize = nullptr) const;
    /// A geometry field; a GridSize of 0 becomes 5000, 10 for a geographic reference, the
    /// larger of 5000 and the domain's longer side / 50 for a projected one (given back).
    std::optional<platform::gdb::Field> CreateGeometryField(
        std::int32_t geomType, double& GridSize, std::int32_t avgNumPts = 0, bool hasM = false,
        bool hasZ = false,
        std::shared_ptr<const platform::geometry::SpatialReference> SpatialRef = nullptr,
        std::string_view ShpFldName = "Shape") const;
    std::optional<platform::gdb::Field>
    CreateField(std::string_view strName, std::int32_t FieldType, std::string_view strAliasName,
                const platform::gdb::GeometryDef* geoDef = nullptr, bool blnNullable = true,
                std::int32_t intLength = 0, std::int32_t intPrecision = 0) const;
    std::optional<platform::gdb::Field>
    CreateIField(std::string_view strName, std::int32_t FieldType, std::string_view strAliasName,
                 const platform::gdb::GeometryDef* geoDef = nullptr, bool blnNullable = true,
                 std::int32_t intLength = 0, std::int32_t intPrecision = 0,
                 std::int32_t intScale = 0, const platform::gdb::Domain* pDomain = nullptr) const;
    /// A field like pField under another name (type, domain, editable, length, precision,
    /// scale and required carried over).
    platform::gdb::Field RenamepField(const platform::gdb::Field& pField,
                                      std::string_view sName) const;
    /// "name,type,width,decimals" per definition (TagName when Name is empty).
    std::vector<std::string> QvFields2cFields(const QvFields* pQvFields) const;
    TablePtr CreatepTableWithQvFields(const WorkspacePtr& pWorkSpace, std::string_view sTableName,
                                      const QvFields* pQvFields) const;
    /// Adds the field (a nullable String "NFld" of 255 when none is given, handed back); false
    /// on any failure.
    bool AddField2ITable(const TablePtr& pTable,
                         std::optional<platform::gdb::Field>* pField = nullptr) const;
    /// The XY domain of the reference; the outputs stay without one. Always true here.
    bool GetSpatialDomain(const platform::geometry::SpatialReference* pSpRef, double& xMin,
                          double& xMax, double& yMin, double& yMax) const;

    // ---- Versioning, identifiers, values and cursors (QvUtilsGen_Versioning.cpp) -----------
    // The host offers no editor of its own: an edit session is the workspace's own.

    /// True for a file workspace or a multi-user database already being edited; otherwise
    /// starts editing it and returns false (the session is then the caller's).
    bool GetWorkspaceEditStatus(const WorkspacePtr& pWorkSpaceEdit) const;
    /// Registers the feature dataset of a class of a multi-user database (or the feature
    /// dataset itself) as versioned when it is not; true unless that fails.
    bool Try2RegisterAsVersioned(const platform::gdb::Table* TargetDataset,
                                 bool AsVersioned = true) const;
    bool Try2RegisterAsVersioned(const FeatureDatasetRef& TargetDataset,
                                 bool AsVersioned = true) const;
    bool bGeometryOK(const platform::geometry::Geometry* pGeoShape) const;
    /// A search cursor by where clause (all rows when empty); nothing on failure.
    void GetCursor(const TablePtr& pTbl, std::string_view sWhere,
                   std::unique_ptr<platform::gdb::Cursor>& pCursor) const;
    /// Adds the features the where clause selects to the layer's selection, then a cursor over
    /// the whole selection and its count; nothing and 0 on failure.
    void GetSelectionFCursor(platform::host::Layer* pFL, std::string_view sWhere,
                             std::unique_ptr<platform::gdb::Cursor>& pFCursor,
                             std::int32_t& nSelected, std::int32_t SelType = 1) const;
    /// The identifier of a row; -9 for a missing field or a value that is not a number, -9999
    /// when it cannot be read.
    std::int32_t GetNerinID(const platform::gdb::Row* pRow,
                            std::string_view NERINIDFLD = "NERINID") const;
    std::string GetValue(const platform::gdb::Row* pRow, std::string_view FieldName) const;
    bool SetValue(platform::gdb::Row* pRow, std::string_view FieldName,
                  const platform::com::Variant& sValue) const;
    /// The selection becomes the layer's; with a map and bRefresh the map is told and redrawn.
    void ReApplySelection(platform::host::Layer* pFeatureLayer,
                          const std::vector<std::int64_t>& pSelectionSet,
                          platform::host::Map* pMap = nullptr, bool bRefresh = false) const;
    /// A new identifier from the running unique-identifier manager written into the row's field
    /// (the row is stored); with bOverwrite false an identifier already there is kept. 0 when
    /// the row lacks the field or no manager runs, -9999 on a failure.
    std::int32_t SetNerinID(platform::gdb::Row* pRow, const TablePtr& pTable,
                            const platform::host::Application* pApp = nullptr,
                            std::string_view UniqueIdFld = "NERINID", bool bOverwrite = true) const;
    /// Starts an edit session and an edit operation on a geodatabase workspace that is not
    /// being edited (registering the class's feature dataset as versioned first); nothing for
    /// a shapefile folder or a session already running. False on failure.
    bool startEditor(const WorkspacePtr& pWorkSpace,
                     const platform::gdb::Table* pFC = nullptr) const;
    /// Stops the edit operation under sMsg and the session (saving when bSave) of a geodatabase
    /// workspace being edited; true, or false on failure.
    bool stopEditor(const WorkspacePtr& pWorkSpace, bool bSave, std::string_view sMsg) const;
    /// The host's editor extension ("korvaneCore.editor"), or nothing.
    platform::com::ObjectPtr GetEditor(const platform::host::Application* pApp) const;

    // ---- Copying feature classes and tables (QvUtilsGen_Copy.cpp) --------------------------

    /// An empty copy of the class's schema in the feature dataset, without the excluded fields
    /// (their index is set); TargetName defaults to the source's last name part (given back).
    FeatureClassPtr CopyFeatureClass2Dataset(const FeatureDatasetRef& pFeatureDatasetTarget,
                                             const platform::gdb::FeatureClass& pFeatureClassSource,
                                             std::string& TargetName,
                                             QvFields* pExcludedFields = nullptr) const;
    /// An empty copy of the class's schema at the top of the workspace; TargetName defaults to
    /// the source's alias (given back).
    FeatureClassPtr
    CopyFeatureClass2Workspace(const WorkspacePtr& pWorkSpace,
                               const platform::gdb::FeatureClass& pFeatureClassSource,
                               std::string& TargetName) const;
    /// Copies the class with its features into the target (feature dataset TargetDataSetName,
    /// created when missing, or the workspace root; the source's workspace when none is given).
    /// An existing target is, by UseExistingLayer, replaced after asking (0), appended to (1)
    /// or emptied first (2). Returns the number of features stored in the target; features the
    /// target refuses are not counted and their number is reported once. A session the user had
    /// open stays open: the copy is one edit operation inside it, undone alone on failure.
    std::int32_t CopyFeatureClassWithData(const platform::host::Application* pApp,
                                          const FeatureClassPtr& pSourceFeatureClass,
                                          std::string_view TargetDataSetName,
                                          std::string& TargetFeatureClassName,
                                          WorkspacePtr& pTargetWorkSpace,
                                          std::int32_t UseExistingLayer = 0,
                                          QvFields* pExcludedFields = nullptr) const;
    /// The schema copy driven by dParams ("TRNFIELDS", "SPATIALREF" as WKT, "TONAME", "FDNAME",
    /// "REMOVEDFIELDS"): an existing class of the target name is returned as it is (bExist);
    /// a missing feature dataset "FDNAME" is created under that name.
    FeatureClassPtr CopyFeatureClass(const platform::gdb::FeatureClass& pFeatureClass,
                                     const WorkspacePtr& pWorkSpace, bool& bExist,
                                     const common::dCollection* dParams = nullptr) const;
    /// The table's schema (and, with bCopyData, its rows, the target emptied first with
    /// bCleanRecs) in the workspace under sTargetName (the source's name when blank, given
    /// back). Rows whose values are all empty are not copied; their number is reported.
    TablePtr CopyTable(const TablePtr& pTableSource, const WorkspacePtr& pWorkspaceTarget,
                       bool bCopyData, std::string& sTargetName, std::string_view sConfigKey,
                       bool bCleanRecs, bool& bExist, QvFields* cExcludedFields = nullptr);
    /// Deletes the rows the where clause selects (all without one): their number, 0 for none,
    /// -1 on an error (with every row kept).
    std::int32_t Try2RemoveRecords(const TablePtr& pTable, std::string_view pQF = {}) const;
    /// Deletes a dataset; false when there is none or it cannot be deleted.
    bool DeleteDataset(const TablePtr& pDataset) const;
    /// The feature class of "<feature dataset>/<class>" (or with "\"), or of a class name.
    FeatureClassPtr GetpFeatureClassByPath(std::string_view sPath,
                                           const WorkspacePtr& pWorkSpace) const;

    // ---- Feature layer from a layer definition (QvUtilsGen_FeatureLayer.cpp) ---------------

    /// Makes sure the dataset of an output definition exists in its target (creating the
    /// personal geodatabase, feature dataset, class or table and the missing fields) and binds
    /// it: pLayer (a feature layer, not added to a map) or pTable. 0 done; -1 an existing class
    /// of another geometry type; -2 an existing class outside the target feature dataset (bound
    /// all the same); -10 no definition; -20 no workspace; -30 the feature dataset could not be
    /// made; -40 the feature class could not be created (pLayer unset); otherwise the number of
    /// an unexpected failure. An existing class is emptied by the clearing creation rules.
    std::int32_t CreateFeatureLayerFromQvLayer(
        QvLayer* oQvLayer, WorkspacePtr& pWorkSpace, std::string_view OIDFieldName = "OBJECTID",
        std::string_view shpFieldName = "SHAPE",
        std::shared_ptr<const platform::geometry::SpatialReference> pSpatialRef = nullptr,
        const WorkspacePtr& pSchemaWorkspace = nullptr, double GridSize = 0,
        bool* bLayerExist = nullptr) const;
    /// Adds the definitions (rule E_NOT or E_CheckOrCreate) whose field the table lacks, by
    /// name or alias; stops at the first that cannot be added (false).
    bool AddMissingFields(platform::gdb::Table& pTable, const QvFields& cFields) const;

    // ---- Domains and form controls (QvUtilsGen_Domains.cpp) --------------------------------

    /// The name of the first code whose value (trimmed text) equals sValue trimmed; "".
    std::string pDomainGetName(const platform::gdb::Domain* pDomain, std::string_view sValue) const;
    /// The value (as text) of the first code whose trimmed name equals sName trimmed; "";
    /// sName itself without a domain.
    std::string pDomainGetValue(const platform::gdb::Domain* pDomain, std::string_view sName) const;
    /// The coded-value domain of the layer's workspace as name -> value text; throws when the
    /// layer has no workspace or the domain is missing.
    std::shared_ptr<common::dCollection> ReturnCodedDomain(const platform::host::Layer& pFeatLayer,
                                                           std::string_view sDomainName) const;
    /// The range domain as "Min" and "Max" (whole numbers, halves to even); throws likewise.
    std::shared_ptr<common::dCollection> ReturnRangeDomain(const platform::host::Layer& pFeatLayer,
                                                           std::string_view sDomainName) const;
    /// Fills the combo from the collection (keys or values) and selects sDefaultValue (any case)
    /// or the first entry; false on failure.
    bool AddtoCombo(const common::dCollection& dCol, platform::ui::Control& cboBox,
                    bool bUseKey = false, std::string_view sDefaultValue = {}) const;
    /// "( min - max )" as the control's tooltip.
    void AddtoCheck(const common::dCollection& dCollDomain, platform::ui::Control& chkBox) const;
    void SetTxtToolTip(const common::dCollection& dCollDomain, platform::ui::Control& txtBox) const;
    /// "Range: (min to max)" of the domain as the control's tooltip.
    void SetTextBoxToolTip(platform::ui::Control& oCtl, const platform::gdb::Domain& pDomain) const;
    /// Clears the text box, after a message, when its number lies outside the range or it is not
    /// a number at all; always false.
    bool textCheck(const common::dCollection& dCollDomain, platform::ui::Control& txtBox) const;
    /// Fills the combo with the code names; without a default an empty entry is appended and
    /// selected. Returns the number of codes (the combo untouched for none).
    std::int32_t pDomainSetCboBox(platform::ui::Control& oBox, const platform::gdb::Domain& pDomain,
                                  std::string_view sDefaultValue = {}) const;
    /// Whether the text is a valid month/day/year date (years 1901 to 9999, two-digit years
    /// + 1900, Gregorian leap years); the parts are handed back.
    bool ChkDate(std::string_view strDate, std::int16_t* iYear = nullptr,
                 std::int16_t* iMonth = nullptr, std::int16_t* iDay = nullptr,
                 std::string* strSep = nullptr) const;
    /// Adds to the target every source domain it lacks; how many, or -1 on failure.
    std::int32_t CopyDomains(const WorkspacePtr& pFromWorkSpace,
                             const WorkspacePtr& pToWorkSpace) const;

    // ---- Polygon extraction (QvUtilsGen_Polygons.cpp) ---------------------------------------

    /// One ring of a polygon as a polygon of its own: key (the ring's index as text), the part,
    /// and the ring's signed area (negative for a hole).
    struct PolygonPart {
        std::string key;
        platform::geometry::Geometry polygon;
        double area = 0;
    };
    /// One part per ring, the longest ring (rounded length; the highest index among ties)
    /// first, then the others by descending ring index; with ThresholdPCT above 0 the parts of
    /// at most that share of the whole area (holes always) are left out. A polygon of one ring
    /// is its own part "0".
    std::vector<PolygonPart> getPolygons(const platform::geometry::Geometry& pPolygon,
                                         std::string& indexOfMaxPoly,
                                         double ThresholdPCT = 0) const;
    /// Keeps only the longest rings (ties all stay) of the polygon itself; returns it.
    platform::geometry::Geometry& PolygonCleanUp(platform::geometry::Geometry& pGeom) const;
    /// Removes the holes of the polygon; how many, 0 for fewer than two rings, -1 on failure.
    std::int32_t PolygonCleanUpInternal(platform::geometry::Geometry& pPolygon) const;
    /// The raster's values inside the polygon's outer parts, NoData elsewhere and inside its
    /// holes, on the default analysis environment; the parts are those of getPolygons with
    /// ThresholdPCT. The first outer part is taken from an extraction by the part buffered by
    /// twice the root of the other outer parts' areas, at least nBufferDist cells (5 for a
    /// negative one), cut back to the part: the cells kept are never more than the polygon's.
    /// When the parts cannot be combined, the longest rings alone are used (of a copy: the
    /// caller's polygon stays whole) and a warning is logged. Nothing when that fails too.
    std::optional<platform::raster::AnyGrid>
    extractByPolygon(const platform::raster::AnyGrid& pRaster,
                     const platform::geometry::Geometry& pPolygon, std::int32_t nBufferDist = 6,
                     double ThresholdPCT = 0) const;

    // ---- Map extents and zooming (QvUtilsGen_Extents.cpp) ----------------------------------

    /// Sets the map's view around the geometry: its envelope, scaled by dRatioOfShpExt or the
    /// view by dExpandRatio (1.5 times the envelope when that would not hold the geometry), or
    /// at ZoomScale; centred on the geometry (a point keeps the view's size unless scaled).
    void Zoom2Geometry(const platform::geometry::Geometry& pGeom, platform::host::Map& pMap,
                       double dExpandRatio = 0, double dRatioOfShpExt = 0, bool bRefresh = true,
                       double ZoomScale = 0) const;
    /// A copy scaled by the ratio about its centre (an equal copy for a ratio of 0 or less).
    platform::geometry::Envelope EnvelopeExpand(const platform::geometry::Envelope& pEnv,
                                                double dExpandRatio) const;
    /// The visible extent of the map's view; nothing when it shows nothing.
    std::optional<platform::geometry::Envelope>
    GetMapExtent(const platform::host::Map* pSourceMap) const;
    std::optional<platform::geometry::Envelope>
    GetMapExtentByName(const platform::host::MapDocument& pQmDoc, std::string_view MapName) const;
    /// The first element of that name (any case unless bCaseSensitive); nothing.
    std::shared_ptr<platform::host::GraphicElement>
    FindElementByName(const platform::host::GraphicsContainer* pGraphicsContainer,
                      std::string_view sName, bool bFromBeginning = true,
                      bool bCaseSensitive = false) const;
    /// The source extent of the map in page units through the map's frame; "GetPlotExtend: "
    /// and nothing on failure.
    std::optional<platform::geometry::Envelope>
    GetPlotExtent(const platform::host::MapDocument& pQmDoc, const platform::host::Map& pTargetMap,
                  const platform::geometry::Envelope& pSourceExtent) const;
    /// The box over the map's spatial-reference domain, its raster layers' extents and its
    /// other layers' domains (groups one level deep); false when none was found.
    bool GetMapExtentFull(const platform::host::Map& pMap, double& xMin, double& xMax, double& yMin,
                          double& yMax) const;

    // ---- Layer kinds, help, forms and the list dialog (QvUtilsGen_Forms.cpp) --------------

    /// 1 raster, 0 feature, 2 raster catalog, 4 TIN layer, -1 any other.
    std::int16_t GetLayerType(const platform::host::Layer& pLayer) const;
    /// Shows the help document at the topic through the host's help, which shows documents of
    /// the help folders only and never runs anything; a file it refuses (".HLP" among them) is
    /// passed over. Whether the help showed it; never throws.
    bool OpenHelpFile(std::intptr_t hwnd, std::string_view HelpFileFullName,
                      std::string_view HelpTopic = {}) const;
    /// Whether the collection holds that very form.
    bool IsFormLoaded(const platform::ui::Form* TheFormToFind,
                      const platform::ui::Forms& Forms) const;
    /// Whether a loaded form of the collection has that name (trimmed, any case).
    bool IsFormLoadedByName(std::string_view FormName, const platform::ui::Forms& Forms) const;
    /// The entry the user picks in the host's list dialog ("The list:"); "" for an empty list or
    /// a cancel.
    std::string GetInputList(const std::vector<std::string>& strArray,
                             const platform::host::Application* pApp = nullptr) const;

    // ---- Graphics, symbols and measures (QvUtilsGen_Graphics.cpp) -------------------------

    using ElementPtr = std::shared_ptr<platform::host::GraphicElement>;
    using SymbolPtr = std::shared_ptr<platform::host::Symbol>;
    ElementPtr CreateLineElement(const platform::geometry::Geometry& pLine, std::int32_t lLineStyle,
                                 const platform::host::Color& pColor, double lLineWidth) const;
    ElementPtr CreateMarkerElement(const platform::geometry::Geometry& pPnt,
                                   const platform::host::Color& pClr, std::int32_t lSize,
                                   std::int32_t korvaneSMS) const;
    ElementPtr CreateMarkerElement2(const platform::geometry::Geometry& pPnt,
                                    const platform::host::Color& pClr, std::int32_t lSize,
                                    std::int16_t intKorvaneSimpleMarkerStyle) const;
    ElementPtr CreatePolygonElement(const platform::geometry::Geometry& pPolygon,
                                    std::int32_t lOutLineStyle, double lOutLineWidth,
                                    const platform::host::Color& pColorOutLine,
                                    std::int32_t lFillStyle,
                                    const platform::host::Color& pColorFill) const;
    SymbolPtr CreateSimpleMarkerSymbol(std::optional<platform::host::Color> yourColor = {},
                                       std::optional<double> yourAngle = {},
                                       std::optional<double> yourSize = {},
                                       std::optional<std::int32_t> yourStyle = {},
                                       std::optional<double> yourXoffset = {},
                                       std::optional<double> yourYOffset = {}) const;
    SymbolPtr CreateSimpleLineSymbol(std::optional<platform::host::Color> yourColor = {},
                                     std::optional<std::int32_t> yourStyle = {},
                                     std::optional<double> yourWidth = {}) const;
    SymbolPtr CreateSimpleFillSymbol(std::optional<platform::host::Color> yourColor = {},
                                     SymbolPtr yourOutLine = nullptr,
                                     std::optional<std::int32_t> yourStyle = {}) const;
    /// A colour with dithering on.
    platform::host::Color GetRGBColor(std::int32_t yourRed, std::int32_t yourGreen,
                                      std::int32_t yourBlue) const;
    /// Named marker, line and polygon elements of the map's view (red when no colour is given,
    /// handed back); with bOnlyOne the earlier elements of the name go. Nothing on failure.
    ElementPtr AddGraphicPoint(const platform::geometry::Geometry* pPoint,
                               platform::host::Map& pMap, std::int32_t size = 6,
                               std::optional<platform::host::Color>* pColor = nullptr,
                               std::int16_t style = 0, std::string_view sName = "pnt",
                               bool bOnlyOne = false, std::int32_t zOrder = 0,
                               bool bRefresh = false) const;
    ElementPtr AddGraphicLine(const platform::geometry::Geometry* pCurve, platform::host::Map& pMap,
                              std::int16_t size = 2,
                              std::optional<platform::host::Color>* pColor = nullptr,
                              std::int16_t style = 0, std::string_view sName = "line",
                              bool bOnlyOne = false, std::int32_t zOrder = 0,
                              bool bRefresh = false) const;
    ElementPtr AddGraphicPolygon(const platform::geometry::Geometry* pPolygon,
                                 platform::host::Map& pMap, std::int32_t lOutLineStyle = 0,
                                 std::int16_t lOutLineWidth = 2,
                                 std::optional<platform::host::Color>* pColorOutLine = nullptr,
                                 std::int32_t lFillStyle = 7,
                                 std::optional<platform::host::Color>* pColorFill = nullptr,
                                 std::string_view sName = "poly", bool bOnlyOne = false,
                                 std::int32_t zOrder = 0, bool bRefresh = false) const;
    /// A red rectangle element for the envelope, named sName ("ExtentRect" when empty, given
    /// back).
    void DrawExtent(const platform::geometry::Envelope* pEnv, platform::host::Map& pMap,
                    bool bRefresh = false, std::string* sName = nullptr,
                    bool bOnlyOne = false) const;
    /// Redraws the map's layers over the geometry grown by nPixels pixels, then empties the
    /// caller's variable; nothing for a missing geometry.
    void ErasePoint(platform::host::Map& pMap, std::optional<platform::geometry::Geometry>& pPoint,
                    std::int16_t nPixels = 10) const;
    void ErasePolygon(platform::host::Map& pMap,
                      std::optional<platform::geometry::Geometry>& pPolygon,
                      std::int16_t nPixels = 10) const;
    void ErasePolyline(platform::host::Map& pMap,
                       std::optional<platform::geometry::Geometry>& pPolyline,
                       std::int16_t nPixels = 10) const;
    void ErasePoints(platform::host::Map& pMap,
                     std::optional<std::vector<platform::geometry::Point>>& pPoints,
                     std::int16_t nPixels = 10) const;
    /// Planar distance; -9999 when a point is missing.
    double GetPointDistance(const platform::geometry::Point* pPointA,
                            const platform::geometry::Point* pPointB) const;
    /// Appends the points where the segment crosses the layer's lines; true when pPoints holds
    /// any, else pPoints becomes nothing.
    bool GetIntersectPoints(const platform::host::Layer& pInLayer,
                            const platform::geometry::Geometry& pInLine,
                            std::optional<std::vector<platform::geometry::Point>>& pPoints) const;

    // ---- Drawing on the screen and flashing (QvUtilsGen_Screen.cpp) -----------------------

    /// One drawing pass on the screen of the document's focus map with the symbol, unchanged.
    void DrawPoint(platform::host::MapDocument& pQmDoc, const SymbolPtr& pSymbol,
                   const platform::geometry::Geometry& pPoint) const;
    void DrawPolygon(platform::host::MapDocument& pQmDoc, const SymbolPtr& pSymbol,
                     const platform::geometry::Geometry& pPolygon) const;
    void DrawPolyline(platform::host::MapDocument& pQmDoc, const SymbolPtr& pSymbol,
                      const platform::geometry::Geometry& pPolyline) const;
    /// The polygon in exclusive-or on the map's screen (drawn twice, it is gone).
    void DrawPolygonXOR(platform::host::Map& pMap,
                        const platform::geometry::Geometry* m_pPolygon) const;
    /// Shows and hides the geometry nTimes + 1 times, lInterval milliseconds each, on a display
    /// already in a drawing pass; nTimes outside 1..20 becomes 2 and lInterval outside 1..10000
    /// becomes 300 (both given back).
    void FlashLine(platform::host::ScreenDisplay& pDisplay,
                   const platform::geometry::Geometry& pGeometry, std::int16_t& nTimes,
                   std::int32_t& lInterval) const;
    void FlashPolygon(platform::host::ScreenDisplay& pDisplay,
                      const platform::geometry::Geometry& pGeometry, std::int16_t& nTimes,
                      std::int32_t& lInterval) const;
    void FlashPoint(platform::host::ScreenDisplay& pDisplay,
                    const platform::geometry::Geometry& pGeometry, std::int16_t& nTimes,
                    std::int32_t& lInterval) const;
    /// Flashes the feature's shape on the focus map's screen in one drawing pass.
    void FlashFeature(const platform::gdb::Row& pFeature, platform::host::MapDocument& pQmDoc,
                      std::int16_t nTimes, std::int32_t lInterval) const;
    /// How a flash waits between showing and hiding (milliseconds); the thread sleeps unless
    /// a caller (a test) puts something else here.
    std::function<void(std::int32_t)> FlashWait;

  private:
    std::shared_ptr<QvUtilsSup> m_utilsSup;
    platform::host::StatusBar* m_statusBar = nullptr;
    mutable std::string m_workspaceFailure; // see WorkspaceFailure
};

} // namespace framework
