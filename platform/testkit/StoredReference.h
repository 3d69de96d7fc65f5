#pragma once

#include <string>

namespace platform::testkit
{

/// A feature class's coordinate system as another program finds it, read straight through
/// GDAL/OGR and the store's own tables, never through platform/gdb.
struct StoredReference {
    /// The layer's system as OGR gives it (WKT 1); "" when it has none.
    std::string wkt;
    /// The EPSG code OGR finds for it (the one it carries, else AutoIdentifyEPSG's); 0 for none.
    int epsg = 0;
    bool geographic = false;
    /// The store's record: a GeoPackage's srs_id, a PostGIS SRID; for a shapefile 1 when it
    /// has a projection file and 0 when not.
    int storeId = 0;
    /// The authority the store records for that id, "<organization>:<code>": a GeoPackage's
    /// gpkg_spatial_ref_sys row, PostGIS's spatial_ref_sys row; "" for shapefiles and for a
    /// PostGIS SRID of 0.
    std::string storeAuthority;
};

/// Reads the coordinate system of the class `layer` in a workspace: a GeoPackage file, a
/// shapefile folder or a multi-user connection file (".dembrel", whose host, port, database,
/// user and schema say where to look). Throws std::runtime_error when it cannot be read.
StoredReference ReadStoredReference(const std::string& workspacePath, const std::string& layer);

/// OGRSpatialReference::IsSame of two WKT texts (false when either is empty or unreadable).
bool IsSameSystem(const std::string& wktA, const std::string& wktB);

/// The WKT that OGR itself makes of an EPSG code.
std::string EpsgWkt(int code);

} // namespace platform::testkit
