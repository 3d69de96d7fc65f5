#pragma once

#include <string>

namespace platform::ui
{

/// What a catalogue object is, as far as browse filters need to know.
enum class CatalogKind {
    Folder,              ///< a folder: a shapefile or raster workspace
    PersonalGeodatabase, ///< a GeoPackage file
    ConnectionFile,      ///< a multi-user database connection file (".dembrel")
    FeatureClass,
    Table,
    RasterDataset,
    TinDataset,
    FeatureDataset,
    File, ///< any other file
    Other
};

/// A candidate of the catalogue browse dialog: what a filter is asked about. The candidates come
/// from the catalogue provider that the geodatabase layer registers; without one, the platform
/// describes plain files and folders.
struct CatalogObject {
    std::string name;     ///< the base name shown ("basin.gpkg", "streams")
    std::string fullName; ///< the full path ("/data/basin.gpkg/streams")
    std::string category; ///< the kind as shown to the user ("Folder", "Personal Geodatabase")
    CatalogKind kind = CatalogKind::Other;
    bool isContainer = false; ///< whether it holds further objects
    bool operator==(const CatalogObject&) const = default;
};

} // namespace platform::ui
