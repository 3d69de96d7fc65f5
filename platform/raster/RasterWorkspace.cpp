/*
 * Maps raster names to "<name>.tif" files in one folder and lists, opens, writes, copies, deletes
 * and renames them there. The methods that open or change a raster pass the name through CheckName
 * before DatasetPath makes a path of it. The object holds nothing but the folder, so every call
 * looks at the present state. Existence and listing are asked of the sys output functions, so that
 * they agree with what an open run has written or deleted.
 */
#include "platform/raster/RasterWorkspace.h"

#include "platform/com/Error.h"
#include "platform/raster/SideFiles.h"
#include "platform/sys/OutputFolder.h"
#include "platform/sys/SiblingFile.h"

#include <algorithm>
#include <system_error>

namespace platform::raster
{
namespace
{

constexpr const char* kSource = "platform::raster";

[[noreturn]] void Fail(std::int32_t number, const std::string& what, const std::string& reason)
{
    throw Error(number, kSource, what + ": " + reason);
}

// A '/' is refused because DatasetPath would turn "a/b" into the file b.tif of a subfolder a. The
// length and blank limits of GridNameProblem are not applied here, so a longer name such as
// "elevation_filled" passes.
void CheckName(std::string_view name)
{
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        Fail(errors::kInvalidArgument, "Raster name \"" + std::string(name) + "\"",
             "is not a dataset name.");
}

} // namespace

std::string GridNameProblem(std::string_view name)
{
    // The first rule broken decides the text. A name of exactly 13 passes; an empty result means
    // that no rule was broken.
    if (name.empty())
        return "The grid name is empty.";
    if (name.size() > 13)
        return "The grid name \"" + std::string(name) + "\" is longer than 13 characters.";
    if (name.find_first_of(" \t") != std::string_view::npos)
        return "The grid name \"" + std::string(name) + "\" contains a blank.";
    return {};
}

RasterWorkspace RasterWorkspace::Open(const std::filesystem::path& folder)
{
    std::error_code ec;
    // With ec a missing or unreadable path answers false instead of throwing filesystem_error, so
    // the caller meets platform::Error alone from this test.
    if (!std::filesystem::is_directory(folder, ec))
        Fail(errors::kNotFound, "Raster workspace " + folder.string(),
             "the folder does not exist.");
    return RasterWorkspace(folder);
}

RasterWorkspace RasterWorkspace::Create(const std::filesystem::path& folder)
{
    std::error_code ec;
    sys::MakeOutputFolder(folder);
    // The folder is looked up again after the call, since a workspace is handed out only for a
    // folder that is there.
    if (!std::filesystem::is_directory(folder, ec))
        Fail(errors::kIo, "Raster workspace " + folder.string(), "the folder cannot be created.");
    return RasterWorkspace(folder);
}

std::filesystem::path RasterWorkspace::DatasetPath(std::string_view name) const
{
    // The ending is appended as text and replaces nothing, so a dot in the name survives: "dem.v2"
    // becomes "dem.v2.tif".
    return m_folder / (std::string(name) + ".tif");
}

bool RasterWorkspace::Exists(std::string_view name) const
{
    // An empty name would ask for a file called ".tif"; it answers false here, without the
    // exception that CheckName would throw.
    return !name.empty() && sys::OutputExists(DatasetPath(name));
}

std::vector<std::string> RasterWorkspace::RasterNames() const
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty loop, as ec takes the error.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, ec)) {
        const auto& p = entry.path();
        // The extension is compared with its case, so "DEM.TIF" is not listed. OutputExists drops
        // a file that is still on disk but whose deletion waits for the run's end.
        if (entry.is_regular_file() && p.extension() == ".tif" && p.filename().string()[0] != '.' &&
            sys::OutputExists(p))
            names.push_back(p.stem().string());
    }
    // The grids the open run wrote here stand under their names already, for this process.
    for (const auto& made : sys::NewOutputsIn(m_folder))
        if (made.extension() == ".tif" &&
            std::find(names.begin(), names.end(), made.stem().string()) == names.end())
            names.push_back(made.stem().string());
    // directory_iterator promises no order, and the run's own grids were appended behind the
    // others.
    std::sort(names.begin(), names.end());
    return names;
}

RasterDataset RasterWorkspace::OpenDataset(std::string_view name) const
{
    CheckName(name);
    return RasterDataset::Open(DatasetPath(name));
}

RasterDataset RasterWorkspace::Write(std::string_view name, const AnyGrid& grid,
                                     const std::string& wkt, const std::string& unitType) const
{
    CheckName(name);
    return RasterDataset::Create(DatasetPath(name), grid, wkt, unitType);
}

RasterDataset RasterWorkspace::Copy(const RasterDataset& source, std::string_view name) const
{
    CheckName(name);
    const auto target = DatasetPath(name);
    sys::SiblingFile file(target, "Raster " + target.string() + ":");
    std::error_code ec;
    // The source is read where OutputLocation says it stands, since a raster written in the open
    // run is not yet on disk under its own name.
    std::filesystem::copy_file(sys::OutputLocation(source.Path()), file.Path(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        Fail(errors::kIo, "Raster " + source.Path().string(),
             "cannot be copied to " + target.string() + " (" + ec.message() + ").");
    // The check handed to Commit compares byte counts, not content; a copy of another length than
    // its source ends as kIo.
    file.Commit([&](const std::filesystem::path& copied) {
        if (std::filesystem::file_size(copied, ec) !=
            std::filesystem::file_size(sys::OutputLocation(source.Path()), ec))
            Fail(errors::kIo, "Raster " + target.string(), "is incomplete: the copy is shorter.");
    });
    // Comes after Commit, so that a copy that fails leaves the old raster together with its side
    // files.
    detail::RemoveSideFiles(target);
    return RasterDataset::Open(target);
}

void RasterWorkspace::Delete(std::string_view name) const
{
    CheckName(name);
    const auto path = DatasetPath(name);
    // No existence test stands here: the exception for a missing raster comes out of RemoveOutput.
    sys::RemoveOutput(path, "Raster " + path.string() + ":");
}

void RasterWorkspace::Rename(std::string_view from, std::string_view to) const
{
    CheckName(from);
    CheckName(to);
    // Both names are tested before anything is written. Renaming a raster to its own name fails at
    // the second test, so the steps below never copy a file onto itself and then delete it.
    if (!Exists(from))
        Fail(errors::kNotFound, "Raster " + DatasetPath(from).string(), "does not exist.");
    if (Exists(to))
        Fail(errors::kInvalidArgument, "Raster " + DatasetPath(to).string(), "already exists.");
    // Through the same steps as every output: the new name stands once its file is complete,
    // and inside a run both changes wait for the run's end.
    Copy(OpenDataset(from), to);
    // Deleting comes last: if the copy throws, the raster still stands under its old name.
    Delete(from);
}

} // namespace platform::raster
