/*
 * Turns a file name into a layer or a stand-alone table. The extension alone picks the layer kind
 * and the data source format; AddData then looks into the database formats to see whether the
 * dataset has shapes, and puts the result in the map.
 */
#include "platform/host/DataLayer.h"

#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"

#include <algorithm>
#include <filesystem>

namespace platform::host
{

std::shared_ptr<Layer> MakeDataLayer(const std::string& source, const std::string& dataset,
                                     const std::string& name)
{
    std::string extension = std::filesystem::path(source).extension().string();
    // Lower-casing lets "DEM.TIF" match ".tif" below.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The stored path must not depend on the current directory. The clean-up of "." and ".." works
    // on the text only and follows no links.
    const auto absolute = std::filesystem::absolute(source).lexically_normal();
    DataSource dataSource;
    LayerKind kind = LayerKind::Feature;
    if (extension == ".dembrel") {
        // Read now, so a connection file that is not one (or holds a password) is refused here.
        gdb::ConnectionFile::Read(source);
        dataSource = {absolute.string(), dataset, "PostgreSQL"};
    } else if (extension == ".tif") {
        kind = LayerKind::Raster;
        // The folder becomes the workspace and the bare file name the dataset: "/data/dem.tif"
        // gives "/data" and "dem". The dataset argument is not used for such files.
        dataSource = {absolute.parent_path().string(), absolute.stem().string(), "GeoTIFF"};
    } else if (extension == ".shp") {
        dataSource = {absolute.parent_path().string(), absolute.stem().string(), "Shapefile"};
    } else if (extension == ".gpkg") {
        dataSource = {absolute.string(), dataset, "GeoPackage"};
    } else if (extension == ".tin") {
        kind = LayerKind::Tin;
        dataSource = {absolute.parent_path().string(), absolute.stem().string(), "TIN"};
    } else {
        throw Error(errors::kNotSupported, "platform::host::MakeDataLayer",
                    "\"" + source +
                        "\" is not a GeoTIFF (.tif), a shapefile (.shp), a GeoPackage "
                        "(.gpkg), a TIN (.tin) or a database connection file (.dembrel).");
    }
    return std::make_shared<Layer>(kind, name.empty() ? dataSource.dataset : name, dataSource);
}

namespace
{

// Whether the dataset is a table without shapes; a store or dataset that cannot be read is
// left to the layer, which then shows as not valid.
bool IsPlainTable(const DataSource& source)
{
    if (source.format != "GeoPackage" && source.format != "PostgreSQL") {
        return false;
    }
    try {
        const auto workspace = gdb::Workspace::Open(source.workspace);
        // A name found both as a table and as a feature class counts as having shapes and becomes
        // a layer.
        return workspace->FindDataset(source.dataset, gdb::DatasetType::Table).has_value() &&
               !workspace->FindDataset(source.dataset, gdb::DatasetType::FeatureClass);
    } catch (const Error&) {
        return false;
    }
}

} // namespace

AddedData AddData(Map& map, const std::string& source, const std::string& dataset,
                  const std::string& name)
{
    // Made first, so that a refused source throws before the map is changed. For a plain table the
    // layer only lends its name and source and is then dropped.
    auto layer = MakeDataLayer(source, dataset, name);
    if (IsPlainTable(layer->Source())) {
        auto table = std::make_shared<StandaloneTable>(layer->Name(), layer->Source());
        map.AddTable(table);
        return {nullptr, table};
    }
    map.AddLayer(layer);
    return {layer, nullptr};
}

} // namespace platform::host
