#pragma once

#include "platform/raster/RasterDataset.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::raster
{

/// Why name cannot be a grid name (at most 13 characters, no blanks, not empty), or "" when it
/// can.
std::string GridNameProblem(std::string_view name);

/// A raster workspace: a folder whose rasters are "<name>.tif" files. While a run is open
/// (platform::sys::OutputRun) it shows this process the folder as the run left it: the grids the
/// run wrote and not those it deleted, although on disk both wait for the run's end.
class RasterWorkspace
{
  public:
    /// Opens an existing folder; throws platform::Error when it is not a folder.
    static RasterWorkspace Open(const std::filesystem::path& folder);
    /// Opens the folder, creating it (and its parents) when missing.
    static RasterWorkspace Create(const std::filesystem::path& folder);

    const std::filesystem::path& Path() const noexcept { return m_folder; }
    std::filesystem::path DatasetPath(std::string_view name) const;
    bool Exists(std::string_view name) const;
    /// The names of the folder's rasters, sorted.
    std::vector<std::string> RasterNames() const;

    RasterDataset OpenDataset(std::string_view name) const;
    /// Writes grid as the raster name (replacing one of that name only once the new file is
    /// complete and verified, see RasterDataset::Create), with the band's unit text when given.
    RasterDataset Write(std::string_view name, const AnyGrid& grid, const std::string& wkt = {},
                        const std::string& unitType = {}) const;
    /// Copies a raster into this workspace under name, through a file beside the target that
    /// replaces it once complete.
    RasterDataset Copy(const RasterDataset& source, std::string_view name) const;
    /// Deletes the raster name (inside a run: when the run commits); throws when it does not
    /// exist.
    void Delete(std::string_view name) const;
    /// Gives a raster another name (a copy under the new name, then the old one deleted, each
    /// as an output); throws when from is missing or to exists.
    void Rename(std::string_view from, std::string_view to) const;

  private:
    explicit RasterWorkspace(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path m_folder;
};

} // namespace platform::raster
