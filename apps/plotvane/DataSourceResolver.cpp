#include "apps/plotvane/DataSourceResolver.h"

#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/raster/RasterWorkspace.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace plotvane
{

namespace
{

using platform::host::DataSource;

/// The datasets of each geodatabase workspace as last listed. Opening a GeoPackage costs as
/// much as the rest of a document's opening, so the layers of one workspace share a listing: a
/// dataset in it is there, as every answer is kept for the run; one missing from it sends for a
/// fresh listing, so that a dataset made since the last one is found.
class WorkspaceListings
{
  public:
    bool Exists(const std::string& workspace, const std::string& dataset)
    {
        auto it = m_listings.find(workspace);
        if (it != m_listings.end() && Lists(it->second, dataset))
            return true;
        std::vector<std::string> names;
        for (const auto& entry : platform::gdb::Workspace::Open(workspace)->Datasets(
                 platform::gdb::DatasetType::Any, "*"))
            names.push_back(entry.name);
        return Lists(m_listings[workspace] = std::move(names), dataset);
    }

  private:
    static bool Lists(const std::vector<std::string>& names, const std::string& dataset)
    {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return platform::gdb::HasSameBaseName(name, dataset);
        });
    }

    std::map<std::string, std::vector<std::string>> m_listings;
};

bool Reachable(const DataSource& source, WorkspaceListings& listings)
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
            return listings.Exists(source.workspace, source.dataset);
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
    auto listings = std::make_shared<WorkspaceListings>();
    return [known, listings](const platform::host::Layer& layer) {
        const DataSource& source = layer.Source();
        const auto key = std::make_tuple(source.workspace, source.dataset, source.format);
        auto it = known->find(key);
        if (it == known->end()) {
            it = known->emplace(key, Reachable(source, *listings)).first;
        }
        return it->second;
    };
}

} // namespace plotvane
