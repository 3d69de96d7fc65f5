#pragma once

#include <string>
#include <string_view>

namespace platform::gdb
{

/// Workspace kinds with the codes the system stores.
enum class WorkspaceKind {
    ShapefileFolder = 0,     ///< a folder of shapefiles and dBASE tables
    PersonalGeodatabase = 1, ///< a GeoPackage file
    MultiUserDatabase = 2,   ///< PostgreSQL/PostGIS through a ".dembrel" connection file
};

/// Decides the kind of a workspace path, the one place where this is decided: a path containing
/// ".dembrel" (any case) names a multi-user database connection file, one ending ".mdb" or
/// ".gpkg" (any case, trailing separators ignored) a personal geodatabase, anything else a
/// shapefile folder.
WorkspaceKind WorkspaceKindOfPath(std::string_view path);

/// The format a map layer's data source names for data in a workspace of the kind:
/// "Shapefile", "GeoPackage" or "PostgreSQL".
std::string FormatName(WorkspaceKind kind);

/// The file behind a personal geodatabase path: ".mdb" is replaced by ".gpkg", ".gpkg" is kept,
/// and "\" separators become "/". Other kinds of path come back normalised only.
std::string PersonalGeodatabaseFile(std::string_view path);

/// A path with "\" turned into "/" and trailing separators removed (except a lone "/").
std::string NormalisePath(std::string_view path);

/// The name without its owner qualification: "GIS.OWNER.Catchment" gives "Catchment".
std::string DatasetBaseName(std::string_view name);

/// True when both names, trimmed, without owner qualification (and without a ".shp"/".dbf"
/// extension), are equal ignoring case. "ADJOINTCATCHMENT" never matches "CATCHMENT".
bool HasSameBaseName(std::string_view a, std::string_view b);

/// Why a workspace of the kind refuses to create a dataset of the name, in the words its Create
/// fails with ("" when it takes it): a name of letters, digits and underscores starting with a
/// letter, at most 63 characters, that is not one of the store's own ("qvgdb_...", "gpkg_..."),
/// in a shapefile folder with or without its ".shp" or ".dbf". described: the workspace as the
/// text names it (its path in quotes). A name already in use is the caller's to judge.
std::string DatasetNameRefusal(WorkspaceKind kind, std::string_view name,
                               std::string_view described);

} // namespace platform::gdb
