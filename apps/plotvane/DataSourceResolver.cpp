#include "apps/plotvane/DataSourceResolver.h"

#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"
#include "platform/raster/RasterWorkspace.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace plotvane
{

namespace
{

using platform::host::DataSource;

bool Reachable(const DataSource& source)
{
    try {
        if (source.format == "GeoTIFF") {
            return platform::raster::RasterWorkspace::Open(source.workspace).Exists(source.dataset);
        }
        if (source.format == "TIN") {
            return std::filesystem::is_regular_file(std::filesystem::path(source.workspace) /
                                                    (source.dataset + ".tin"));
        }
        if (source.format == "Shapefile" || source.format == "GeoPackage" ||
            source.format == "PostgreSQL") {
            return platform::gdb::Workspace::Open(source.workspace)->Exists(source.dataset);
        }
    } catch (const platform::Error&) {
        return false; // a workspace that does not open holds nothing the layer can show
    }
    return false;
}

} // namespace

platform::host::ValidityResolver MakeDataSourceResolver()
{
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
