#include "apps/plotvane/DataSourceResolver.h"

#include "platform/com/Error.h"
#include "platform/gdb/UnreadableShapefile.h"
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

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// A file that is there but is no data of its format, and why opening it failed.
std::string NotReadable(const std::filesystem::path& file, const std::string& format,
                        const std::string& why)
{
    return "The file " + Quoted(file) + " is not a " + format + " it can read: " + why;
}

/// Why a layer's dataset cannot be reached: "" when it can. A database whose server does not
/// answer sets `unanswered`: that tells nothing of whether the dataset is there.
std::string Unreachable(const DataSource& source, WorkspaceListings& listings, bool& unanswered)
{
    unanswered = false;
    const std::filesystem::path workspace = source.workspace;
    try {
        if (source.format == "GeoTIFF") {
            const auto file = workspace / (source.dataset + ".tif");
            if (!std::filesystem::is_directory(workspace))
                return "The grid " + Quoted(file) + " does not exist.";
            const auto grids = platform::raster::RasterWorkspace::Open(workspace);
            if (!grids.Exists(source.dataset))
                return "The grid " + Quoted(file) + " does not exist.";
            try {
                grids.OpenDataset(source.dataset);
            } catch (const platform::Error& error) {
                return NotReadable(file, "GeoTIFF", error.Description());
            }
            return "";
        }
        if (source.format == "TIN") {
            const auto file = workspace / (source.dataset + ".tin");
            return std::filesystem::is_regular_file(file)
                       ? ""
                       : "The TIN " + Quoted(file) + " does not exist.";
        }
        if (source.format == "Shapefile") {
            // A file that is there but does not read is told before the folder is listed: the
            // folder's listing passes it over.
            const auto file = workspace / (source.dataset + ".shp");
            if (std::filesystem::is_regular_file(file))
                if (const std::string why = platform::gdb::UnreadableShapefile(file); !why.empty())
                    return NotReadable(file, "shapefile", why);
            if (!std::filesystem::is_directory(workspace) ||
                !listings.Exists(source.workspace, source.dataset))
                return "The shapefile " + Quoted(file) + " does not exist.";
            return "";
        }
        if (source.format == "GeoPackage" || source.format == "PostgreSQL") {
            const std::string store =
                source.format == "GeoPackage" ? "The GeoPackage " : "The database of ";
            if (!std::filesystem::is_regular_file(workspace))
                return store + Quoted(workspace) + " does not exist.";
            if (!listings.Exists(source.workspace, source.dataset))
                return store + Quoted(workspace) + " holds no dataset \"" + source.dataset + "\".";
            return "";
        }
    } catch (const platform::Error& error) {
        // a workspace that does not open holds nothing the layer can show
        unanswered = source.format == "PostgreSQL";
        return error.Description();
    }
    return "The data of the format \"" + source.format + "\" cannot be read.";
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
            bool unanswered = false;
            it = known->emplace(key, Unreachable(source, *listings, unanswered).empty()).first;
        }
        return it->second;
    };
}

std::string MissingData(const platform::host::DataSource& source)
{
    WorkspaceListings listings;
    bool unanswered = false;
    std::string reason = Unreachable(source, listings, unanswered);
    return unanswered ? std::string() : reason;
}

} // namespace plotvane
