#include "apps/plotvane/DataSourceResolver.h"

#include <cpl_error.h>
#include <filesystem>
#include <gdal.h>
#include <map>
#include <memory>
#include <ogr_api.h>
#include <string>
#include <tuple>

namespace plotvane
{

namespace
{

using platform::host::DataSource;

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using DatasetHandle = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

DatasetHandle OpenReadOnly(const std::string& name, unsigned kind)
{
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH dataset =
        GDALOpenEx(name.c_str(), kind | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    CPLPopErrorHandler();
    return DatasetHandle(dataset);
}

bool HasLayer(const DatasetHandle& dataset, const std::string& layer)
{
    return dataset && GDALDatasetGetLayerByName(dataset.get(), layer.c_str()) != nullptr;
}

bool Reachable(const DataSource& source)
{
    const std::filesystem::path workspace(source.workspace);
    if (source.format == "GeoTIFF") {
        return OpenReadOnly((workspace / source.dataset).string(), GDAL_OF_RASTER) != nullptr;
    }
    if (source.format == "Shapefile") {
        return OpenReadOnly((workspace / (source.dataset + ".shp")).string(), GDAL_OF_VECTOR) !=
               nullptr;
    }
    if (source.format == "GeoPackage") {
        return HasLayer(OpenReadOnly(source.workspace, GDAL_OF_VECTOR), source.dataset);
    }
    if (source.format == "PostgreSQL") {
        // The connection text holds no password: libpq takes it from the user's password file.
        return HasLayer(OpenReadOnly(source.workspace, GDAL_OF_VECTOR), source.dataset);
    }
    return false;
}

} // namespace

platform::host::ValidityResolver MakeDataSourceResolver()
{
    GDALAllRegister();
    auto known =
        std::make_shared<std::map<std::tuple<std::string, std::string, std::string>, bool>>();
    return [known](const platform::host::Layer& layer) {
        const DataSource& source = layer.Source();
        const auto key = std::make_tuple(source.workspace, source.dataset, source.format);
        auto it = known->find(key);
        if (it == known->end()) {
            it = known->emplace(key, Reachable(source)).first;
        }
        return it->second;
    };
}

} // namespace plotvane
