/*
 * Finds, opens and creates the places where data is kept: raster and shapefile folders,
 * geodatabase files and databases reached through a connection file. Locations come as text,
 * either disk paths or catalogue names under Database Connections, which ConnectionFileOf maps to
 * real files. Several string parameters are also written, so the caller gets back the path that
 * was used. Searches through a map try its layers in turn and let WorkspaceOK decide. Where
 * exceptions are caught, the caller sees null or false instead.
 */
#include "framework/QvUtilsGen.h"
#include "framework/clsFilterDembrel.h"
#include "framework/clsFilterPGDB.h"
#include "framework/clsFilterShpWs.h"
#include "framework/modUtils.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/sys/OutputFolder.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/DialogRequests.h"
#include "platform/ui/IVgObjectFilter.h"
#include "platform/ui/UiDriver.h"

#include <filesystem>
#include <system_error>

namespace framework
{

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;

// The error code keeps a missing or unreadable path from throwing; such a path is simply no
// folder, and neither is an empty one.
bool IsFolder(std::string_view path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(gdb::NormalisePath(path), error);
}

QvUtilsGen::WorkspacePtr OpenQuietly(const std::string& path)
{
    try {
        return gdb::Workspace::Open(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string TrimUpper(std::string_view text) { return modUtils::UCase(modUtils::Trim(text)); }

} // namespace

// Cuts one trailing separator from the caller's own string, so D:/grids/ comes back as D:/grids.
std::shared_ptr<platform::raster::RasterWorkspace>
QvUtilsGen::SetRasterWorkspace(std::string& sPath) const
{
    if (!sPath.empty() && (sPath.back() == '\\' || sPath.back() == '/'))
        sPath.pop_back();
    return OpenRasterWorkspace(sPath);
}

// The folder must exist and its path must not be that of another workspace kind, so a geodatabase
// is refused before anything is opened.
QvUtilsGen::WorkspacePtr QvUtilsGen::SetFeatureShapeWorkspace(std::string_view sPath) const
{
    if (!IsFolder(sPath) || gdb::WorkspaceKindOfPath(sPath) != gdb::WorkspaceKind::ShapefileFolder)
        return nullptr;
    return OpenQuietly(std::string(sPath));
}

// The two answers differ in time: bExist tells whether the folder was there before the call, the
// return value whether it is there afterwards. bExist must therefore be set before the folder is
// made. sPath comes back ending in a separator.
bool QvUtilsGen::MakeSureDirectoryExist(std::string& sPath, bool& bExist) const
{
    try {
        bExist = IsFolder(sPath);
        sPath = modUtils::GetPathNameWithBackSlash(sPath);
        platform::sys::MakeOutputFolder(gdb::NormalisePath(sPath));
        return IsFolder(sPath);
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<platform::raster::RasterWorkspace>
QvUtilsGen::CreateRasterWorkspace(std::string& sPath, bool& bExist) const
{
    try {
        sPath = modUtils::GetPathNameWithBackSlash(sPath);
        if (!MakeSureDirectoryExist(sPath, bExist))
            return nullptr;
        return OpenRasterWorkspace(sPath);
    } catch (const std::exception&) {
        return nullptr;
    }
}

QvUtilsGen::WorkspacePtr QvUtilsGen::GetMDBWorkspace(std::string_view sName, bool& bExist,
                                                     std::string& sPath) const
{
    if (sPath.empty()) {
        // The folder of this library's own file, as the framework keeps its schema files there.
        static const int anchor = 0;
        // The address of a static object lies within the loaded library, which lets LibraryFile
        // find the file; a local variable's address would lie on the stack. The folder goes back
        // to the caller through sPath.
        sPath = platform::sys::LibraryFile(&anchor).parent_path().string();
    }
    sPath = modUtils::GetPathNameWithBackSlash(sPath);
    return CreateMDBWorkSpace(std::string(sName), bExist, sPath);
}

std::string QvUtilsGen::DatabaseConnectionsFolder()
{
    return (platform::sys::ConfigFolder() / "Database Connections").string();
}

// Cuts a catalogue location down to its connection file: Database Connections/a/b becomes the file
// a in the real folder, and b is dropped. Other locations are kept whole. Either result must be of
// the multi-user kind, or the answer is empty; whether the file exists is not checked.
std::string QvUtilsGen::ConnectionFileOf(std::string_view sLocation)
{
    const std::string location = gdb::NormalisePath(sLocation);
    const auto slash = location.find('/');
    if (slash == std::string::npos)
        return {};               // the catalogue root itself holds no workspace
    std::string path = location; // the connection file's own path
    if (modUtils::UCase(location.substr(0, slash)) == "DATABASE CONNECTIONS") {
        std::string file = location.substr(slash + 1);
        file = file.substr(0, file.find('/'));
        // Without a proper file name the path would lead to the connections folder itself or its
        // parent.
        if (file.empty() || file == "." || file == "..")
            return {};
        path = DatabaseConnectionsFolder() + "/" + file;
    }
    if (gdb::WorkspaceKindOfPath(path) != gdb::WorkspaceKind::MultiUserDatabase)
        return {};
    return path;
}

// Goes the other way from ConnectionFileOf, but keeps the file name alone, so the folder the file
// came from is lost.
std::string QvUtilsGen::CatalogueNameOf(std::string_view sConnectionFile)
{
    return "Database Connections/" + modUtils::GetFileName(sConnectionFile);
}

QvUtilsGen::WorkspacePtr QvUtilsGen::OpenDembrelWorkSpace(std::string_view sLocation) const
{
    try {
        const std::string path = ConnectionFileOf(sLocation);
        if (path.empty())
            return nullptr;
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            return nullptr;
        return OpenQuietly(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Judges the text without opening anything. The ending may stand anywhere, so a feature dataset
// inside basin.mdb counts as well.
bool QvUtilsGen::LocationSupportsAccess(std::string_view sContainer) const
{
    return sContainer.find(".mdb") != std::string_view::npos;
}

// Taking eight characters from position 0 is valid for shorter texts too; they just compare
// unequal.
bool QvUtilsGen::LocationSupportsDembrel(std::string_view sContainer) const
{
    return sContainer.substr(0, 8) == "Database";
}

bool QvUtilsGen::LocationSupportsRasters(std::string_view sContainer) const
{
    return !IsCoverage(sContainer) && !LocationSupportsAccess(sContainer) &&
           !LocationSupportsDembrel(sContainer);
}

bool QvUtilsGen::LocationSupportsTins(std::string_view sContainer) const
{
    return LocationSupportsRasters(sContainer);
}

bool QvUtilsGen::IsCoverage(std::string_view) const { return false; }

bool QvUtilsGen::IsAccessDataset(std::string_view sDBName, std::string_view sDSName) const
{
    try {
        auto workspace = OpenAccessWorkSpace(sDBName);
        return workspace && workspace->Exists(sDSName, gdb::DatasetType::FeatureDataset);
    } catch (const std::exception&) {
        return false;
    }
}

bool QvUtilsGen::IsDembrelDataset(std::string_view sDBName, std::string_view sDSName) const
{
    try {
        std::string connection(sDBName);
        auto workspace = OpenDembrelWorkspaceWithConnection(connection);
        return workspace && workspace->Exists(sDSName, gdb::DatasetType::FeatureDataset);
    } catch (const std::exception&) {
        return false;
    }
}

// Gives the workspace only if the layer's class still exists in it, so callers can use the class
// without looking for it again.
QvUtilsGen::WorkspacePtr
QvUtilsGen::GetWorkSpaceOfFeatureLayer(const platform::host::Layer* pFeatureLayer) const
{
    if (!pFeatureLayer || pFeatureLayer->Kind() != host::LayerKind::Feature ||
        pFeatureLayer->Source().dataset.empty())
        return nullptr;
    try {
        auto workspace = gdb::Workspace::Open(pFeatureLayer->Source().workspace);
        if (!workspace->Exists(pFeatureLayer->Source().dataset, gdb::DatasetType::FeatureClass))
            return nullptr; // a layer without its feature class has no workspace to give
        return workspace;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Server and user matter for multi-user databases alone; other workspaces pass whatever the names.
// Blank names ask for nothing, and with both blank the connection file is not even read. A name
// that is given must match apart from case and outer blanks.
bool QvUtilsGen::WorkspaceOK(const WorkspacePtr& pWorkSpace, std::string_view ServerName,
                             std::string_view UserName) const
{
    try {
        if (!pWorkSpace)
            return false;
        if (pWorkSpace->Kind() != gdb::WorkspaceKind::MultiUserDatabase)
            return true;
        const std::string server = TrimUpper(ServerName);
        const std::string user = TrimUpper(UserName);
        if (server.empty() && user.empty())
            return true;
        const gdb::ConnectionFile connection = gdb::ConnectionFile::Read(pWorkSpace->PathName());
        if (!user.empty() && TrimUpper(connection.user) != user)
            return false;
        return server.empty() || TrimUpper(connection.host) == server;
    } catch (const std::exception&) {
        return false;
    }
}

// Runs from the topmost layer down and returns the first workspace that fits. Groups are entered
// one level deep: a group within a group is no feature layer and is passed over.
QvUtilsGen::WorkspacePtr QvUtilsGen::GetWorkSpaceViaMap(const platform::host::Map* pMap,
                                                        std::string_view ServerName,
                                                        std::string_view UserName) const
{
    if (!pMap)
        return nullptr;
    try {
        for (const auto& layer : pMap->Layers()) {
            if (!layer)
                continue;
            if (layer->Kind() == host::LayerKind::Group) {
                for (const auto& member : layer->Members()) {
                    if (!member || member->Kind() != host::LayerKind::Feature || !member->Valid())
                        continue;
                    auto workspace = GetWorkSpaceOfFeatureLayer(member.get());
                    if (WorkspaceOK(workspace, ServerName, UserName))
                        return workspace;
                }
                continue;
            }
            auto workspace = GetWorkSpaceOfFeatureLayer(layer.get());
            if (workspace && WorkspaceOK(workspace, ServerName, UserName))
                return workspace;
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    return nullptr;
}

QvUtilsGen::WorkspacePtr QvUtilsGen::GetWorkSpace(const platform::host::Map* pMap) const
{
    return GetWorkSpaceViaMap(pMap, "", "");
}

QvUtilsGen::WorkspacePtr QvUtilsGen::GetWorkspaceViaApp(const platform::host::Application& pApp,
                                                        std::string_view ServerName,
                                                        std::string_view UserName) const
{
    auto document = pApp.Document();
    // The shared pointer from FocusMap lives until the whole return expression is done, so the raw
    // pointer holds during the call.
    return GetWorkSpaceViaMap(document ? document->FocusMap().get() : nullptr, ServerName,
                              UserName);
}

// Blank arguments are filled in and handed back: the type becomes VECTOR, the path the temporary
// folder. Any type but RASTER is opened as vector, so at most one member of the result is set.
QvUtilsGen::TempWorkspace QvUtilsGen::OpenTempWorkspace(std::string& WorkspaceType,
                                                        std::string& sPath) const
{
    TempWorkspace result;
    try {
        if (WorkspaceType.empty())
            WorkspaceType = "VECTOR";
        if (modUtils::Trim(sPath).empty())
            sPath = modUtils::ReturnTempPath();
        if (TrimUpper(WorkspaceType) == "RASTER")
            result.raster = OpenRasterWorkspace(sPath);
        else
            result.vector = OpenVectorWorkSpace(sPath, 0);
    } catch (const std::exception&) {
        // what could be opened is the answer
    }
    return result;
}

// Lets the user pick a location, splits it into parent and name, and opens it in the way the
// active filter calls for. After a cancelled dialog sLocation and sName keep their values.
platform::com::ObjectPtr QvUtilsGen::BrowseForWorkSpace(std::intptr_t pHwnd, std::string& sLocation,
                                                        std::string& sName, bool IsRaster,
                                                        std::string_view sTitle) const
{
    auto folders = std::make_shared<clsFilterShpWs>();
    auto connections = std::make_shared<clsFilterDembrel>();
    auto geodatabases = std::make_shared<clsFilterPGDB>();
    // Holds upper-case text, whatever its name says, so the endings searched for below are in
    // upper case.
    const std::string lower = modUtils::UCase(sLocation);
    platform::ui::BrowseRequest request;
    if (IsRaster) {
        request.title =
            sTitle.empty() ? "Select target location for Raster datasets." : std::string(sTitle);
        request.filters = {folders};
        request.defaultFilter = 0;
    } else {
        request.title =
            sTitle.empty() ? "Select target location for Vector datasets." : std::string(sTitle);
        request.filters = {folders, connections, geodatabases};
        // The default filter is a position in the list above: 1 for connections, 2 for
        // geodatabases.
        if (!sLocation.empty() && lower.find(".DEMBREL") != std::string::npos)
            request.defaultFilter = 1;
        else if (!sLocation.empty() && lower.find(".MDB") != std::string::npos)
            request.defaultFilter = 2;
        else
            request.defaultFilter = 0;
    }
    request.startLocation = sLocation;
    request.owner = pHwnd;
    const auto answer = platform::ui::ActiveDriver().Browse(request);
    if (!answer)
        platform::ui::ActiveDriver().NoteUserCancel();
    if (!answer || answer->objects.empty())
        return nullptr;
    const platform::ui::CatalogObject& picked = answer->objects.front();
    if (picked.fullName.empty()) {
        sName.clear();
        return nullptr;
    }
    sName = picked.name;
    // The location is the picked object's parent: the name is taken off the end of the full
    // name, not cut at its first occurrence, which may lie in a folder of the same name.
    const std::string full = picked.fullName;
    // For D:/hydro/hydro with the name hydro the location is D:/hydro/. The size test comes first
    // because the subtraction is unsigned and would wrap around for a longer name.
    if (full.size() >= sName.size() &&
        full.compare(full.size() - sName.size(), sName.size(), sName) == 0)
        sLocation = full.substr(0, full.size() - sName.size());
    else
        sLocation.clear();
    const auto& active = answer->activeFilter;
    if (std::dynamic_pointer_cast<clsFilterPGDB>(active)) {
        bool existed = false;
        auto workspace = CreateMDBWorkSpace(sName, existed, sLocation);
        // Replaced only after the call above, which needs the short name together with its parent
        // folder.
        sName = full;
        return workspace;
    }
    if (std::dynamic_pointer_cast<clsFilterShpWs>(active)) {
        auto workspace = SetFeatureShapeWorkspace(full);
        sName = workspace ? modUtils::GetPathNameWithBackSlash(workspace->PathName()) : "";
        return workspace;
    }
    if (std::dynamic_pointer_cast<clsFilterDembrel>(active)) {
        auto workspace = OpenDembrelWorkSpace(full);
        sName = full;
        return workspace;
    }
    return nullptr;
}

} // namespace framework
