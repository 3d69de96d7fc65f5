#pragma once

#include "platform/com/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Application;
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
namespace framework::common
{
class QvError;
}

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
    /// A multi-user database through its ".dembrel" connection file; a missing or unreadable
    /// file shows "Dembrel Connection: <text> does not exist." and gives nothing.
    WorkspacePtr OpenDembrelWorkspaceWithConnection(std::string& sConnect) const;
    /// A vector location by its kind: a connection file (".dembrel"), a personal geodatabase
    /// (".mdb"/".gpkg"), else a shapefile folder (sLocation then gets a trailing separator).
    /// Nothing on any error.
    WorkspacePtr OpenVectorWorkSpace(std::string& sLocation, std::intptr_t hParentHwnd = 0) const;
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
    /// equals strTableName ignoring case, with WorkspacePath compared as above; nothing.
    std::shared_ptr<platform::host::StandaloneTable>
    GetpTable(const platform::host::Map& pMap, std::string_view strTableName,
              std::int32_t iDataType = 10, std::string_view WorkspacePath = {}) const;
    /// The dataset DatasetName of DatasetType (12 raster, 5 feature class or table, 4 feature
    /// dataset, 1 any) in the workspace WorkSpaceName (opened into pWorkSpace when it is
    /// nothing), inside the feature dataset or subfolder DatasetsName. A raster comes back as a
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

    /// A table with "OBJECTID" and one field per specification "name,type,width,decimals";
    /// created under the text after the last "." of sTableName. Nothing when the workspace
    /// refuses it or a specification does not have four parts.
    TablePtr CreatepTable(const WorkspacePtr& pWorkSpace, std::string_view sTableName,
                          const std::vector<std::string>& cFields) const;

    // ---- Editing (QvUtilsGen_Editing.cpp) --------------------------------------------------

    /// Whether pending edits let the caller go on: true without a host editor or while it is
    /// not editing; otherwise asks "Save the Edits?" (Yes saves, No discards, Cancel stops).
    bool ChkEditState(const platform::host::Application* pApp) const;

    // ---- Identifier tables and the required-fields check (QvUtilsGen_IdTables.cpp) --------

    /// Creates the layer-key table and the identifier table of a workspace when missing (empty
    /// names become "NERINIDTABLE" and "LayerKeyTABLE", given back); a new identifier table
    /// holds the row "OTHERS" = 0. False without a workspace or when the identifier table
    /// cannot be made.
    bool CreateUniqueIdTables(const WorkspacePtr& pWorkSpace, std::string& UniqueIdTableName,
                              std::string& LayerKeyTableName, std::string_view LayerKeyFld,
                              std::string_view UniqueIdFld, std::string_view LayerNameFld) const;
    /// Checks the field definitions against the table of the definition (its feature layer's
    /// class, else its table): 0 in order, 1 no table, 2 a field of rule E_Yes missing, 3 the
    /// user stopped at the pending-edits question, 4 adding the missing fields failed. Findings
    /// are added to sMsg (lines joined by CR LF). Fields of rule E_NOT and E_CheckOrCreate that
    /// the table lacks are added to it.
    std::int16_t AllFieldsOk(const platform::host::Application* pApp, QvLayer& oLayerIn,
                             QvFields& cFields, const WorkspacePtr& pSchemaWorkspace,
                             std::string& sMsg) const;
    /// The table an input definition stands for: its feature layer's class, else its pTable
    /// (a stand-alone table of the map or a gdb table); nothing when neither opens.
    TablePtr TableOfDefinition(QvLayer& oLayerIn) const;

  private:
    std::shared_ptr<QvUtilsSup> m_utilsSup;
    platform::host::StatusBar* m_statusBar = nullptr;
};

} // namespace framework
