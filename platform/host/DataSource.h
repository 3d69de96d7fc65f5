#pragma once

#include <string>

namespace platform::host
{

/// Where a layer's or table's data lives, as the document records it; the geodatabase and raster
/// layers open it. workspace is a folder, a GeoPackage file or a connection file; format names
/// the kind ("Shapefile", "GeoPackage", "PostgreSQL", "GeoTIFF", "TIN"); dataset is the name in
/// the workspace. Never holds a password.
struct DataSource {
    std::string workspace;
    std::string dataset;
    std::string format;
    bool operator==(const DataSource&) const = default;
};

} // namespace platform::host
