/*
 * Treats the subfolders of a shapefile folder as its feature datasets. Each look-up lists the
 * directory again and matches names without case, so the disk decides which datasets exist. The
 * workspace object only remembers the references of datasets created through it, keyed by
 * upper-case name; for others the reference is read from the classes inside. Creating a class
 * needs an existing subfolder and is handed on to a workspace opened on that subfolder.
 */
#include "platform/gdb/FolderDatasets.h"

#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceImpl.h"
#include "platform/sys/Path.h"

#include <algorithm>
#include <filesystem>

namespace platform::gdb
{

namespace fs = std::filesystem;

namespace
{

// A folder name a feature dataset can have: one plain component, not hidden (working folders of
// ours begin with a dot).
bool IsDatasetFolderName(std::string_view name)
{
    return sys::IsPlainPathComponent(name) && name.front() != '.';
}

// The subfolder of a feature dataset, found by its name ignoring case as every dataset is.
std::optional<fs::path> FolderOf(const WorkspaceImpl& w, std::string_view name)
{
    // The path is built from the name on disk, not the caller's spelling, so "layers" leads to
    // "Layers" on a case-sensitive file system too. If both exist there, the first in sort order
    // wins.
    for (const std::string& folder : FolderFeatureDatasets(w))
        if (Upper(folder) == Upper(name))
            return fs::path(w.location) / folder;
    return std::nullopt;
}

fs::path ExistingFolderOf(const WorkspaceImpl& w, std::string_view name)
{
    const auto folder = FolderOf(w, name);
    if (!folder)
        w.Fail(errors::kNotFound, "The feature dataset \"" + std::string(name) +
                                      "\" does not exist in " + w.Describe() + ".");
    return *folder;
}

} // namespace

std::vector<std::string> FolderFeatureDatasets(const WorkspaceImpl& w)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a location that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(w.location, ec)) {
        const std::string name = entry.path().filename().string();
        // is_directory follows symbolic links, so links to folders have to be excluded separately.
        if (entry.is_directory(ec) && !entry.is_symlink(ec) && IsDatasetFolderName(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void CreateFolderFeatureDataset(WorkspaceImpl& w, const std::string& name,
                                const geometry::SpatialReference& sr)
{
    if (!IsDatasetFolderName(name))
        w.Fail(errors::kInvalidArgument, "The name \"" + name +
                                             "\" is not valid for a feature dataset of " +
                                             w.Describe() + ": it names no folder inside it.");
    if (FolderOf(w, name))
        w.Fail(errors::kInvalidArgument,
               "A dataset named \"" + name + "\" already exists in " + w.Describe() + ".");
    // The reference is remembered only after the folder was made, so a creation that throws leaves
    // no entry behind.
    Workspace::Create((fs::path(w.location) / name).string());
    w.folderDatasetReferences[Upper(name)] = std::make_shared<const geometry::SpatialReference>(sr);
}

std::shared_ptr<const geometry::SpatialReference>
FolderFeatureDatasetReference(WorkspaceImpl& w, std::string_view name)
{
    // Looked up before the remembered references, so a dataset whose folder has gone fails with
    // kNotFound even if its reference is still remembered.
    const fs::path folder = ExistingFolderOf(w, name);
    // A remembered reference is returned even when its Wkt is empty; the classes are not consulted
    // then.
    if (const auto kept = w.folderDatasetReferences.find(Upper(name));
        kept != w.folderDatasetReferences.end())
        return kept->second;
    const auto members = Workspace::Open(folder.string());
    for (const DatasetName& member : members->Datasets(DatasetType::FeatureClass))
        if (const auto sr = members->OpenFeatureClass(member.name)->GetSpatialReference();
            sr && !sr->Wkt().empty())
            return sr;
    return std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::Unknown());
}

std::shared_ptr<FeatureClass> CreateFolderFeatureClass(WorkspaceImpl& w, const std::string& name,
                                                       const Fields& fields,
                                                       FeatureType featureType,
                                                       const std::string& featureDataset,
                                                       const std::string& aliasName)
{
    const fs::path folder = ExistingFolderOf(w, featureDataset);
    // As in a geodatabase, the classes of a feature dataset take its reference.
    Fields inDataset = fields;
    // Replaces a reference the shape field already has. When the dataset's Wkt is empty, the field
    // keeps its own.
    if (const auto sr = FolderFeatureDatasetReference(w, featureDataset); !sr->Wkt().empty())
        for (int i = 0; i < inDataset.Count(); ++i)
            if (inDataset[i].type == FieldType::Geometry && inDataset[i].geometryDef)
                inDataset[i].geometryDef->spatialReference = sr;
    // The empty dataset name puts the class at the top level of the subfolder's workspace.
    return Workspace::Open(folder.string())
        ->CreateFeatureClass(name, inDataset, featureType, "", aliasName);
}

} // namespace platform::gdb
