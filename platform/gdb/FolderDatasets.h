// Private to platform/gdb: the feature datasets of a shapefile folder. A folder has no place for
// our metadata, so its feature datasets are its subfolders, each a shapefile folder of its own
// that holds the dataset's classes, as a raster folder's subfolders hold their grids.
#pragma once

#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/geometry/SpatialReference.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{

class WorkspaceImpl;

/// The names of the subfolders that stand for feature datasets (plain names; never a working
/// folder of ours), in name order.
std::vector<std::string> FolderFeatureDatasets(const WorkspaceImpl& w);

/// Makes the subfolder of a new feature dataset: at once without a run; inside one, a folder the
/// run made goes again when the run fails. Its reference is kept for the classes made in it.
void CreateFolderFeatureDataset(WorkspaceImpl& w, const std::string& name,
                                const geometry::SpatialReference& sr);

/// The reference of a feature dataset: the one it was made with, else that of the first of its
/// classes that has one, else none (Unknown).
std::shared_ptr<const geometry::SpatialReference>
FolderFeatureDatasetReference(WorkspaceImpl& w, std::string_view name);

/// Creates a class in a feature dataset's subfolder, with the dataset's reference when it has
/// one; the class belongs to the subfolder's workspace.
std::shared_ptr<FeatureClass> CreateFolderFeatureClass(WorkspaceImpl& w, const std::string& name,
                                                       const Fields& fields,
                                                       FeatureType featureType,
                                                       const std::string& featureDataset,
                                                       const std::string& aliasName);

} // namespace platform::gdb
