#include "framework/QvUtilsGen.h"
#include "framework/clsInputProcessor.h"
#include "framework/modUtils.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// The part of a workspace path that location comparisons use: a connection file is known by
// its file name only, as the same file may be reached through different folders.
std::string ComparablePath(std::string_view path)
{
    std::string upper = modUtils::UCase(gdb::NormalisePath(path));
    if (upper.size() >= 8 && upper.compare(upper.size() - 8, 8, ".DEMBREL") == 0) {
        const auto slash = upper.find_last_of('/');
        if (slash != std::string::npos)
            upper.erase(0, slash + 1);
    }
    return upper;
}

bool SameWorkspace(std::string_view layerPath, std::string_view wanted)
{
    if (wanted.empty())
        return true;
    const std::string a = ComparablePath(layerPath);
    const std::string b = ComparablePath(wanted);
    if (a.empty() || b.empty())
        return false;
    return a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

// The name a layer's dataset goes by: the feature class's alias, the raster's name without the
// file's extension, or the dataset's name.
std::string DatasetNameOf(const host::Layer& layer)
{
    std::string name = layer.Source().dataset;
    if (layer.Kind() == host::LayerKind::Feature) {
        try {
            auto workspace = gdb::Workspace::Open(layer.Source().workspace);
            if (auto featureClass = workspace->OpenFeatureClass(name))
                return featureClass->AliasName();
        } catch (const std::exception&) {
            return name;
        }
    }
    if (layer.Kind() == host::LayerKind::Raster) {
        const std::string upper = modUtils::UCase(name);
        if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".TIF") == 0)
            name.erase(name.size() - 4);
        return modUtils::GetFileName(name);
    }
    return name;
}

// The feature-dataset name that stands for every feature dataset and the top level.
constexpr std::string_view kAnyFeatureDataset = "*";

// The subfolders of a folder in name order; hidden ones (an edit session's copies among them)
// are left out.
std::vector<std::string> Subfolders(std::string_view location)
{
    const std::string base = modUtils::GetPathNameWithBackSlash(location);
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(gdb::NormalisePath(location), error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (!name.empty() && name[0] != '.' && entry.is_directory(kind))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names)
        name = base + name;
    return names;
}

// The folders a folder workspace's look-up searches, in order: the location's subfolder
// DatasetsName, the location itself when DatasetsName is empty, and for "any" the location
// followed by its subfolders.
std::vector<std::string> FoldersToSearch(std::string_view location, std::string_view DatasetsName)
{
    const std::string base = modUtils::GetPathNameWithBackSlash(location);
    if (DatasetsName.empty())
        return {base};
    if (DatasetsName != kAnyFeatureDataset) {
        // A feature dataset of a folder is one subfolder: a name that would lead elsewhere
        // ("..", a path) finds nothing.
        if (!clsInputProcessor::IsPlainTargetDataset(DatasetsName))
            return {};
        return {base + std::string(DatasetsName)};
    }
    std::vector<std::string> folders{base};
    for (std::string& folder : Subfolders(location))
        folders.push_back(std::move(folder));
    return folders;
}

} // namespace

QvUtilsGen::TablePtr QvUtilsGen::GetpTableInWorkspace(const WorkspacePtr& pWorkSpace,
                                                      std::string_view strTableName) const
{
    if (!pWorkSpace || modUtils::Trim(strTableName).empty())
        return nullptr;
    try {
        if (!pWorkSpace->Exists(strTableName))
            return nullptr;
        return pWorkSpace->OpenTable(strTableName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

QvUtilsGen::FeatureClassPtr QvUtilsGen::OpenFeatureClass(const WorkspacePtr& pFeatureWorkspace,
                                                         std::string_view FeatureClassName) const
{
    if (!pFeatureWorkspace)
        return nullptr;
    for (const std::string& name :
         {std::string(FeatureClassName), gdb::DatasetBaseName(FeatureClassName)}) {
        try {
            if (pFeatureWorkspace->Exists(name, gdb::DatasetType::FeatureClass))
                return pFeatureWorkspace->OpenFeatureClass(name);
        } catch (const std::exception&) {
            // the next form of the name is tried
        }
    }
    return nullptr;
}

QvUtilsGen::TablePtr QvUtilsGen::OpenTable(const WorkspacePtr& pWorkSpace,
                                           std::string_view sTableName,
                                           std::string_view sDataPath) const
{
    if (modUtils::Trim(sTableName).empty())
        return nullptr;
    WorkspacePtr workspace = pWorkSpace;
    if (!workspace && !sDataPath.empty())
        workspace = OpenFeatureWorkspace(sDataPath);
    return GetpTableInWorkspace(workspace, sTableName);
}

std::shared_ptr<host::Layer>
QvUtilsGen::GetpLayerByDatasetName(const host::Map& pMap, std::string_view sDataSetNameIn,
                                   std::string_view WorkspacePath) const
{
    const auto matches = [&](const std::shared_ptr<host::Layer>& layer) {
        if (!layer || layer->Kind() == host::LayerKind::Group || !layer->Valid())
            return false;
        try {
            return modUtils::HasSameBaseName(DatasetNameOf(*layer), sDataSetNameIn) &&
                   SameWorkspace(layer->Source().workspace, WorkspacePath);
        } catch (const std::exception&) {
            return false; // a layer that cannot be read is passed over
        }
    };
    for (const auto& layer : pMap.Layers()) {
        if (layer && layer->Kind() == host::LayerKind::Group) {
            for (const auto& member : layer->Members())
                if (matches(member))
                    return member;
        } else if (matches(layer)) {
            return layer;
        }
    }
    return nullptr;
}

std::shared_ptr<host::StandaloneTable> QvUtilsGen::GetpTable(const host::Map& pMap,
                                                             std::string_view strTableName,
                                                             std::int32_t iDataType,
                                                             std::string_view WorkspacePath) const
{
    if (iDataType == 10 || iDataType == 1) {
        const std::string wanted = modUtils::UCase(modUtils::Trim(strTableName));
        for (const auto& table : pMap.Tables()) {
            if (!table)
                continue;
            const std::string name = modUtils::UCase(table->Name());
            const bool sameName =
                name == wanted || modUtils::UCase(gdb::DatasetBaseName(name)) == wanted;
            if (sameName && SameWorkspace(table->Source().workspace, WorkspacePath))
                return table;
        }
        return nullptr;
    }
    // Any other type: the table of that name beside the first feature layer whose class lies
    // in a feature dataset, handed back as a table that no map holds.
    try {
        bool featureLayers = false;
        for (const auto& layer : pMap.Layers()) {
            if (!layer || layer->Kind() != host::LayerKind::Feature)
                continue;
            featureLayers = true;
            const auto featureClass = gdb::Workspace::Open(layer->Source().workspace)
                                          ->OpenFeatureClass(layer->Source().dataset);
            if (featureClass->FeatureDatasetName().empty())
                continue;
            const auto table = GetpTableViaFeatureLayer(*layer, strTableName);
            if (!table)
                return nullptr;
            const auto workspace = table->GetWorkspace();
            return std::make_shared<host::StandaloneTable>(
                table->Name(), host::DataSource{workspace->PathName(), table->Name(),
                                                gdb::FormatName(workspace->Kind())});
        }
        if (!featureLayers)
            platform::ui::MsgBox("No feature layer exist in " + pMap.Name() + "\r\nFrom: GetpTable",
                                 platform::ui::kOkOnly);
    } catch (const std::exception&) {
        // every failure yields nothing
    }
    return nullptr;
}

platform::com::ObjectPtr
QvUtilsGen::GetDatasetByName(std::intptr_t hParentHwnd, std::string_view WorkSpaceName,
                             std::string_view DatasetsName, std::string_view DatasetName,
                             std::int32_t DatasetType, WorkspacePtr& pWorkSpace) const
{
    try {
        const bool anywhere = DatasetsName == kAnyFeatureDataset;
        if (DatasetType == static_cast<std::int32_t>(gdb::DatasetType::RasterDataset)) {
            // A raster lives in a folder: the location, or its subfolder DatasetsName.
            std::string location(WorkSpaceName);
            if (location.empty() && pWorkSpace &&
                pWorkSpace->Kind() == gdb::WorkspaceKind::ShapefileFolder)
                location = pWorkSpace->PathName();
            if (location.empty())
                return nullptr;
            const std::string name = modUtils::Trim(DatasetName);
            for (const std::string& folder : FoldersToSearch(location, DatasetsName)) {
                auto rasters = OpenRasterWorkspace(folder);
                if (rasters && rasters->Exists(name))
                    return std::make_shared<host::Layer>(
                        host::LayerKind::Raster, name,
                        host::DataSource{gdb::NormalisePath(folder), name, "GeoTIFF"});
            }
            return nullptr;
        }
        if (!pWorkSpace) {
            std::string location(WorkSpaceName);
            pWorkSpace = OpenVectorWorkSpace(location, hParentHwnd);
        }
        if (!pWorkSpace)
            return nullptr;
        if (pWorkSpace->Kind() == gdb::WorkspaceKind::ShapefileFolder) {
            // A folder's feature datasets are its subfolders.
            if (DatasetType == static_cast<std::int32_t>(gdb::DatasetType::FeatureDataset))
                return pWorkSpace->Exists(modUtils::Trim(DatasetName),
                                          gdb::DatasetType::FeatureDataset)
                           ? pWorkSpace
                           : nullptr;
            if (!anywhere && !DatasetsName.empty()) {
                if (!clsInputProcessor::IsPlainTargetDataset(DatasetsName))
                    return nullptr;
                std::string folder = modUtils::GetPathNameWithBackSlash(pWorkSpace->PathName()) +
                                     std::string(DatasetsName);
                auto inFolder = OpenShapeFileWorkSpace(folder);
                if (!inFolder)
                    return nullptr;
                pWorkSpace = inFolder;
                return OpenFeatureClass(pWorkSpace, DatasetName);
            }
            // The workspace is searched as it is (an edit session on it stays in force). Its
            // subfolders stand for its feature datasets: "any" goes on into each of them and
            // hands back the folder the class was found in.
            if (auto found = OpenFeatureClass(pWorkSpace, DatasetName))
                return found;
            if (!anywhere)
                return nullptr;
            for (std::string folder : Subfolders(pWorkSpace->PathName())) {
                auto inFolder = OpenShapeFileWorkSpace(folder);
                if (!inFolder)
                    continue;
                if (auto found = OpenFeatureClass(inFolder, DatasetName)) {
                    pWorkSpace = inFolder;
                    return found;
                }
            }
            return nullptr;
        }
        const auto type = static_cast<gdb::DatasetType>(DatasetType);
        if (anywhere) {
            // A feature class or table of that name, at the top or inside any feature dataset.
            if (type != gdb::DatasetType::FeatureClass)
                return nullptr;
            for (const gdb::DatasetName& d : pWorkSpace->Datasets(gdb::DatasetType::Any, "*")) {
                if (!gdb::HasSameBaseName(d.name, DatasetName))
                    continue;
                if (d.type == gdb::DatasetType::FeatureClass)
                    return pWorkSpace->OpenFeatureClass(d.name);
                if (d.type == gdb::DatasetType::Table)
                    return pWorkSpace->OpenTable(d.name);
            }
            return nullptr;
        }
        std::string within(DatasetsName);
        if (!within.empty()) {
            if (!pWorkSpace->Exists(within, gdb::DatasetType::FeatureDataset))
                within.clear();
            else if (type == gdb::DatasetType::FeatureDataset)
                return pWorkSpace;
        }
        const auto found = pWorkSpace->FindDataset(DatasetName, type, within);
        if (!found)
            return nullptr;
        if (found->type == gdb::DatasetType::FeatureClass)
            return pWorkSpace->OpenFeatureClass(found->name);
        if (found->type == gdb::DatasetType::Table)
            return pWorkSpace->OpenTable(found->name);
        return pWorkSpace;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace framework
