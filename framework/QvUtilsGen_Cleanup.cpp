/*
 * Deletes rasters, plain files and feature classes by name, and lists the files of a folder for
 * that purpose. The three removal methods share one rule: in the temporary folder or below it, an
 * item must also be covered by the process's record of temporaries, while elsewhere the name alone
 * decides. Paths are brought to one form before they are compared with that record. The removers
 * catch standard exceptions and answer with a count.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/TemporaryFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace framework
{

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;

// Gives a path one spelling so that string and set comparison work. Links and dot parts are
// resolved as far as the path exists; if that fails, only the text is normalised. Trailing slashes
// go, so "/tmp/qv/" equals "/tmp/qv", but a lone "/" is kept.
fs::path Comparable(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    if (error)
        result = path.lexically_normal();
    std::string text = result.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Whether the path is the temporary folder or lies inside it.
bool InTemporaryFolder(const std::string& path)
{
    try {
        const std::string root = Comparable(modUtils::ReturnTempPath()).string();
        const std::string candidate = Comparable(gdb::NormalisePath(path)).string();
        // The slash test keeps a sibling from passing as a child: with root "/tmp/qv",
        // "/tmp/qv2/a" shares the first 7 characters, but the next one is '2'.
        return candidate == root ||
               (candidate.size() > root.size() && candidate.compare(0, root.size(), root) == 0 &&
                candidate[root.size()] == '/');
    } catch (const std::exception&) {
        return false; // a path that cannot be read is not the temporary folder
    }
}

// The recorded temporaries of the process, comparable.
std::set<fs::path> RecordedTemporaries()
{
    std::set<fs::path> recorded;
    for (const auto& path : platform::sys::RegisteredTemporaries())
        recorded.insert(Comparable(path));
    return recorded;
}

// The filter must already be in upper case, since only the name is converted here. The match may
// start anywhere: "FILL" is found in "Refill2".
bool ContainsUpper(const std::string& name, const std::string& upperFilter)
{
    return upperFilter.empty() || modUtils::UCase(name).find(upperFilter) != std::string::npos;
}

} // namespace

// Without a workspace, or with a pointer to an empty one, the temporary folder is opened, and that
// workspace is handed back through the pointer. Outside the temporary folder an empty filter
// selects every raster listed.
std::int32_t QvUtilsGen::try2RemoveTempRasters(
    std::shared_ptr<platform::raster::RasterWorkspace>* pRasterWorkspace,
    std::string_view sNameFilter) const
{
    // Declared outside the try block so that a later exception still returns what was deleted
    // before it.
    std::int32_t count = 0;
    try {
        std::shared_ptr<platform::raster::RasterWorkspace> workspace =
            pRasterWorkspace ? *pRasterWorkspace : nullptr;
        if (!workspace) {
            workspace = OpenRasterWorkspace(modUtils::ReturnTempPath());
            if (pRasterWorkspace)
                *pRasterWorkspace = workspace;
        }
        if (!workspace)
            return 0;
        const std::string filter = modUtils::UCase(sNameFilter);
        const bool temporary = InTemporaryFolder(workspace->Path().string());
        const std::set<fs::path> recorded =
            temporary ? RecordedTemporaries() : std::set<fs::path>{};
        for (const std::string& name : workspace->RasterNames()) {
            if (!ContainsUpper(name, filter))
                continue;
            const fs::path file = Comparable(workspace->DatasetPath(name));
            // In the temporary folder only the rasters the system made are its to remove.
            if (temporary && !recorded.count(file))
                continue;
            try {
                // Deletion comes first: if it throws, the record stays for a later attempt and the
                // raster is not counted.
                workspace->Delete(name);
                if (temporary)
                    platform::sys::ForgetTemporary(file.string());
                ++count;
            } catch (const std::exception&) {
                // a raster that cannot be deleted stays; the others still go
            }
        }
    } catch (const std::exception&) {
        // clean-up never reports: what was removed is the answer
    }
    return count;
}

// Lists the regular files directly in a folder, or in the temporary one when sDir is empty. With
// no match the list holds a single empty string, so callers must go by the returned count and not
// by the size.
std::int32_t QvUtilsGen::getFileNames(std::vector<std::string>& sFileNames, std::string_view sDir,
                                      std::string_view sNameFilter) const
{
    sFileNames.assign(1, std::string());
    std::string folder = sDir.empty() ? modUtils::ReturnTempPath() : std::string(sDir);
    const std::string filter = modUtils::UCase(modUtils::Trim(sNameFilter));
    if (!modUtils::DirExists(folder))
        return 0;
    folder = modUtils::GetPathNameWithBackSlash(folder);
    std::vector<std::string> taken;
    std::error_code error;
    // If the folder cannot be opened, the error overload yields an end iterator and the loop does
    // not run.
    for (const auto& entry : fs::directory_iterator(gdb::NormalisePath(folder), error)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        // The link test is needed because is_regular_file follows a link to its target.
        if (name.empty() || name.front() == '.' || !entry.is_regular_file(typeError) ||
            entry.is_symlink(typeError))
            continue;
        // Only "*" and "*.*" act as wildcards. Other filters are plain text, so "a." takes
        // "a.txt", while "*.txt" would look for a literal star.
        if (filter.empty() || filter == "*.*" || filter == "*" || ContainsUpper(name, filter))
            taken.push_back(folder + name);
    }
    const auto count = static_cast<std::int32_t>(taken.size());
    if (count > 0)
        sFileNames = std::move(taken);
    return count;
}

std::int32_t QvUtilsGen::try2RemoveTempFiles(std::string_view sDir,
                                             std::string_view sNameFilter) const
{
    try {
        const std::string folder = sDir.empty() ? modUtils::ReturnTempPath() : std::string(sDir);
        if (!modUtils::DirExists(folder))
            return 0;
        // The list is complete before the first removal, so the folder does not change while it is
        // being read.
        std::vector<std::string> files;
        if (getFileNames(files, folder, sNameFilter) == 0)
            return 0;
        const bool temporary = InTemporaryFolder(folder);
        const std::set<fs::path> recorded =
            temporary ? RecordedTemporaries() : std::set<fs::path>{};
        std::int32_t listed = 0;
        for (const std::string& file : files) {
            const fs::path path = Comparable(gdb::NormalisePath(file));
            // Files in the temporary folder that the system did not make are never touched.
            if (temporary && !recorded.count(path))
                continue;
            // Counted before the removal: the result is the number of files picked, even if
            // removing one then fails.
            ++listed;
            std::error_code error;
            fs::remove(path, error);
            // For fs::remove a file already gone is no error, so its record is dropped too; after
            // a real error the record is kept.
            if (temporary && !error)
                platform::sys::ForgetTemporary(path.string());
        }
        return listed;
    } catch (const std::exception&) {
        return 0;
    }
}

// A null workspace means the temporary folder. The prefix ignores case but, unlike the filters
// above, must stand at the start of the name.
std::int32_t QvUtilsGen::try2RemoveTempFeatureClasses(const WorkspacePtr& pWorkSpace,
                                                      std::string_view sNamePrefix,
                                                      std::string_view sFeatureDatasetName) const
{
    std::int32_t count = 0;
    try {
        WorkspacePtr workspace = pWorkSpace;
        bool temporary = false;
        if (!workspace) {
            std::string location = modUtils::ReturnTempPath();
            workspace = OpenVectorWorkSpace(location, 0);
            temporary = true;
        } else {
            temporary = InTemporaryFolder(workspace->PathName());
        }
        if (!workspace)
            return 0;
        const std::string prefix = modUtils::UCase(sNamePrefix);
        const std::set<fs::path> recorded =
            temporary ? RecordedTemporaries() : std::set<fs::path>{};
        const fs::path store =
            Comparable(workspace->Kind() == gdb::WorkspaceKind::PersonalGeodatabase
                           ? gdb::PersonalGeodatabaseFile(workspace->PathName())
                           : gdb::NormalisePath(workspace->PathName()));
        // In the temporary folder a class is the system's own when it or its store was recorded.
        const auto recordedClass = [&](const std::string& name) {
            if (recorded.count(store))
                return true;
            // A shapefile can be recorded on its own, under its ".shp" path; classes in other
            // kinds of store count only through the store's record.
            return workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder &&
                   recorded.count(Comparable(store / (gdb::DatasetBaseName(name) + ".shp")));
        };
        const auto removeGroup = [&](const std::vector<gdb::DatasetName>& datasets) {
            for (const auto& dataset : datasets) {
                const std::string upper = modUtils::UCase(dataset.name);
                // Outside the temporary folder an empty prefix matches nothing, so a call without
                // one cannot empty a caller's workspace. Inside, it matches everything and the
                // record decides.
                const bool matches =
                    prefix.empty() ? temporary : upper.compare(0, prefix.size(), prefix) == 0;
                if (!matches || (temporary && !recordedClass(dataset.name)))
                    continue;
                try {
                    workspace->DeleteDataset(dataset.name);
                    // Only shapefiles have a record of their own to drop; a geodatabase's record
                    // stands for the whole store.
                    if (temporary && workspace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
                        platform::sys::ForgetTemporary(
                            (store / (gdb::DatasetBaseName(dataset.name) + ".shp")).string());
                    ++count;
                } catch (const std::exception&) {
                    // a class that cannot be deleted (locked, say) is passed over
                }
            }
        };
        const std::string featureDataset = modUtils::Trim(sFeatureDatasetName);
        if (!featureDataset.empty()) {
            removeGroup(workspace->Datasets(gdb::DatasetType::FeatureClass, featureDataset));
            return count;
        }
        // With no dataset named, each feature dataset is gone through first, then the classes
        // listed without one.
        for (const auto& dataset : workspace->Datasets(gdb::DatasetType::FeatureDataset))
            removeGroup(workspace->Datasets(gdb::DatasetType::FeatureClass, dataset.name));
        removeGroup(workspace->Datasets(gdb::DatasetType::FeatureClass));
    } catch (const std::exception&) {
        // clean-up never reports
    }
    return count;
}

} // namespace framework
