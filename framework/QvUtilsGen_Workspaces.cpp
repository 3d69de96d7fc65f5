/*
 * Opens or creates workspaces from paths and connection strings, choosing the kind from the text
 * of the path and often checking the disk first. Failures mostly come back as null, with the
 * reason kept in m_workspaceFailure for WorkspaceFailure to return. The vector openers here that
 * set this text clear it when they start. A null result without a text can mean that the path was
 * ruled out before any opening was tried. OpenVectorWorkSpace passes the path on to the opener for
 * its kind, while OpenFeatureWorkspace tries several readings of it in turn.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>
#include <system_error>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;

// Only the text is trimmed, not the tail. The length test must come first: for the text "a" and
// the tail ".mdb" the start position 1 - 4 would wrap round to a huge unsigned number.
bool EndsWithIgnoringCase(std::string_view text, std::string_view tail)
{
    const std::string upper = modUtils::UCase(modUtils::Trim(text));
    const std::string upperTail = modUtils::UCase(tail);
    return upper.size() >= upperTail.size() &&
           upper.compare(upper.size() - upperTail.size(), upperTail.size(), upperTail) == 0;
}

bool Contains(std::string_view text, std::string_view part)
{
    return modUtils::UCase(text).find(modUtils::UCase(part)) != std::string::npos;
}

// What a failure says: an error's description, else its text.
std::string ReasonOf(const std::exception& failure)
{
    if (const auto* error = dynamic_cast<const platform::Error*>(&failure))
        return error->Description();
    return failure.what();
}

// Opens a workspace of the kind the path names, or nothing; a failure is an answer here.
// failure receives why it failed.
QvUtilsGen::WorkspacePtr TryOpen(const std::string& path, std::string& failure)
{
    if (path.empty())
        return nullptr;
    try {
        return gdb::Workspace::Open(path);
    } catch (const std::exception& e) {
        failure = ReasonOf(e);
        return nullptr;
    }
}

bool IsFolder(const std::string& path)
{
    // With an error code, is_directory answers false for a path it cannot examine instead of
    // throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(gdb::NormalisePath(path), error);
}

} // namespace

// A separator in sName means that it carries its own folder, which then replaces the one in sPath.
// The folder used goes back to the caller through sPath. A name without a known ending gets .mdb,
// so lake becomes lake.mdb while lake.gpkg stays as it is.
QvUtilsGen::WorkspacePtr QvUtilsGen::CreateMDBWorkSpace(std::string sName, bool& bExist,
                                                        std::string& sPath) const
{
    m_workspaceFailure.clear();
    if (sName.find_first_of("\\/") != std::string::npos)
        sPath.clear();
    if (sPath.empty()) {
        sPath = modUtils::ReturnPath(sName);
        sName = modUtils::GetFileName(sName);
    }
    if (!sPath.empty())
        sPath = modUtils::GetPathNameWithBackSlash(sPath);
    if (!EndsWithIgnoringCase(sName, ".mdb") && !EndsWithIgnoringCase(sName, ".gpkg"))
        sName += ".mdb";
    if (modUtils::Trim(sName) == ".mdb")
        return nullptr; // no name: nothing to open or create
    const std::string full = sPath + sName;
    if (gdb::WorkspaceKindOfPath(full) != gdb::WorkspaceKind::PersonalGeodatabase)
        return nullptr;
    try {
        // The local flag keeps bExist unchanged when Create throws; the caller's variable is
        // written only on success.
        bool existed = false;
        auto workspace = gdb::Workspace::Create(full, &existed);
        bExist = existed;
        return workspace;
    } catch (const std::exception& e) {
        m_workspaceFailure = ReasonOf(e);
        return nullptr;
    }
}

// The caller's sLocation gains its trailing separator even when the folder then proves to be
// missing.
QvUtilsGen::WorkspacePtr QvUtilsGen::OpenShapeFileWorkSpace(std::string& sLocation,
                                                            std::intptr_t) const
{
    m_workspaceFailure.clear();
    // A blank location with its separator added would be the root folder.
    if (modUtils::Trim(sLocation).empty())
        return nullptr;
    sLocation = modUtils::GetPathNameWithBackSlash(sLocation);
    // A missing folder ends here with null and no failure text, because no opening was tried.
    if (!IsFolder(sLocation))
        return nullptr;
    return TryOpen(sLocation, m_workspaceFailure);
}

QvUtilsGen::WorkspacePtr QvUtilsGen::OpenAccessWorkSpace(std::string_view sLocation,
                                                         std::intptr_t) const
{
    m_workspaceFailure.clear();
    const std::string location(sLocation);
    if (gdb::WorkspaceKindOfPath(location) != gdb::WorkspaceKind::PersonalGeodatabase)
        return nullptr;
    // The error code turns a failed file check into the same quiet null as a missing file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(gdb::PersonalGeodatabaseFile(location), error))
        return nullptr; // opening must never create the file
    return TryOpen(location, m_workspaceFailure);
}

// Everything before the first "Connection to" is cut off and replaced by the catalogue root, so
// "x\Connection to gis.dembrel" becomes "Database Connections\Connection to gis.dembrel". The
// match is case-sensitive. The caller's string is changed, and the message box shows the changed
// form.
QvUtilsGen::WorkspacePtr QvUtilsGen::OpenDembrelWorkspaceWithConnection(std::string& sConnect) const
{
    // A default connection file's own name is known to the catalogue under its root.
    if (const auto at = sConnect.find("Connection to"); at != std::string::npos)
        sConnect = "Database Connections\\" + sConnect.substr(at);
    auto workspace = OpenDembrelWorkSpace(sConnect);
    if (!workspace) {
        try {
            platform::ui::MsgBox("Dembrel Connection: " + sConnect + " does not exist.");
        } catch (const std::exception&) {
            // the answer stays "nothing" whether or not the box could be shown
        }
    }
    return workspace;
}

// The reason comes with a leading space so that it can be appended directly to a message; without
// a reason the result is empty.
std::string QvUtilsGen::WorkspaceFailure() const
{
    return m_workspaceFailure.empty() ? std::string() : " " + m_workspaceFailure;
}

// The endings are looked for anywhere in the path and regardless of case, so a path to something
// inside a database also reaches the opener for that database. The connection file is tested first
// and wins when a path contains both .dembrel and .mdb. The opener called may rewrite sLocation.
QvUtilsGen::WorkspacePtr QvUtilsGen::OpenVectorWorkSpace(std::string& sLocation,
                                                         std::intptr_t hParentHwnd) const
{
    m_workspaceFailure.clear();
    try {
        if (Contains(sLocation, ".DEMBREL"))
            return OpenDembrelWorkspaceWithConnection(sLocation);
        if (Contains(sLocation, ".MDB") || Contains(sLocation, ".GPKG"))
            return OpenAccessWorkSpace(sLocation, hParentHwnd);
        return OpenShapeFileWorkSpace(sLocation, hParentHwnd);
    } catch (const std::exception& e) {
        m_workspaceFailure = ReasonOf(e);
        return nullptr;
    }
}

// Accepts the path of a workspace or of something inside one, which is why the parent is tried
// too: for town.mdb/Roads the part to open is town.mdb. The first attempt that succeeds decides
// the result.
QvUtilsGen::WorkspacePtr QvUtilsGen::OpenFeatureWorkspace(std::string_view sConnect) const
{
    m_workspaceFailure.clear();
    const std::string connect = modUtils::GetPathNameWithoutBackSlash(std::string(sConnect));
    if (connect.empty())
        return nullptr;
    const std::string parent = modUtils::ReturnPath(connect);
    WorkspacePtr workspace;
    const auto attempt = [&](const std::string& path, gdb::WorkspaceKind kind) {
        // Once a workspace is open, the remaining attempts return here, so the order of the calls
        // below sets the priority.
        if (workspace || path.empty() || gdb::WorkspaceKindOfPath(path) != kind)
            return;
        std::error_code error;
        // Only what exists on disk is opened: a folder for shapefiles, a regular file for the
        // other kinds. This keeps an attempt from reporting a failure for a mere guess at the
        // path.
        if (kind == gdb::WorkspaceKind::ShapefileFolder && !IsFolder(path))
            return;
        if (kind != gdb::WorkspaceKind::ShapefileFolder &&
            !std::filesystem::is_regular_file(kind == gdb::WorkspaceKind::PersonalGeodatabase
                                                  ? gdb::PersonalGeodatabaseFile(path)
                                                  : gdb::NormalisePath(path),
                                              error))
            return;
        // When several attempts fail to open, the text kept is that of the last one.
        workspace = TryOpen(path, m_workspaceFailure);
    };
    // The parent is never tried as a shapefile folder, so a wrong last part of a path does not
    // quietly open the folder above it.
    attempt(connect, gdb::WorkspaceKind::ShapefileFolder);
    attempt(connect, gdb::WorkspaceKind::PersonalGeodatabase);
    attempt(parent, gdb::WorkspaceKind::PersonalGeodatabase);
    attempt(connect, gdb::WorkspaceKind::MultiUserDatabase);
    attempt(parent, gdb::WorkspaceKind::MultiUserDatabase);
    return workspace;
}

// A failure here gives null without recording a reason, and m_workspaceFailure keeps its earlier
// text.
std::shared_ptr<platform::raster::RasterWorkspace>
QvUtilsGen::OpenRasterWorkspace(std::string_view sPath) const
{
    const std::string path(sPath);
    if (!IsFolder(path))
        return nullptr;
    try {
        return std::make_shared<platform::raster::RasterWorkspace>(
            platform::raster::RasterWorkspace::Open(gdb::NormalisePath(path)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The path comes from pWorkSpace, but the version comes from the workspace of pDataset. sVersion
// stays unchanged when no dataset is given or the dataset has no workspace, and a null pWorkSpace
// returns before the version is looked up.
std::string QvUtilsGen::getWorkspacePath(const WorkspacePtr& pWorkSpace,
                                         const platform::gdb::Table* pDataset,
                                         std::string* sVersion) const
{
    if (!pWorkSpace)
        return {};
    try {
        if (pDataset && sVersion)
            if (auto workspace = pDataset->GetWorkspace())
                *sVersion = workspace->VersionName();
        return pWorkSpace->PathName();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace framework
