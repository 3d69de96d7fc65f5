/*
 * Finds datasets in a workspace and layers in a map by name, and runs spatial queries on a feature
 * class. A lookup that finds nothing answers with null, an empty optional or -1 rather than an
 * error. Map searches take the first match in the map's layer order, so duplicate names resolve to
 * the earlier layer. Two lookups go from a layer to its data: they open the workspace named in the
 * layer's source, then the feature class, and from there compare its alias or fetch a table beside
 * it. No state is kept between calls.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"

namespace framework
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;

// Without case sensitivity both sides are upper-cased, so "Catchment" equals "CATCHMENT". Blanks
// are not trimmed here, so " Catchment" remains a different name.
bool SameName(std::string_view a, std::string_view b, bool caseSensitive)
{
    return caseSensitive ? a == b : modUtils::UCase(a) == modUtils::UCase(b);
}

// The kind is part of the match, so a raster and a feature layer may share a name and each still
// be found. Groups are not opened, and Valid() is not consulted, so a layer with a broken source
// can be returned.
std::shared_ptr<host::Layer> FirstTopLevel(const host::Map& map, std::string_view name,
                                           bool caseSensitive, host::LayerKind kind)
{
    for (const auto& layer : map.Layers())
        if (layer && layer->Kind() == kind && SameName(layer->Name(), name, caseSensitive))
            return layer;
    return nullptr;
}

// The feature class a feature layer shows, or nothing.
QvUtilsGen::FeatureClassPtr ClassOfLayer(const host::Layer& layer)
{
    // Null covers a layer of another kind, a layer without a dataset, and a dataset that the
    // workspace does not hold as a feature class. Errors raised while opening pass through, which
    // is why both callers run this inside a try block.
    if (layer.Kind() != host::LayerKind::Feature || layer.Source().dataset.empty())
        return nullptr;
    auto workspace = gdb::Workspace::Open(layer.Source().workspace);
    if (!workspace->Exists(layer.Source().dataset, gdb::DatasetType::FeatureClass))
        return nullptr;
    return workspace->OpenFeatureClass(layer.Source().dataset);
}

} // namespace

// The name must exist as a feature class: a table of the same name gives null. Exceptions are
// turned into null as well, so the caller cannot tell a missing class from a failed read.
QvUtilsGen::FeatureClassPtr
QvUtilsGen::GetpFeatureClassInWorkspace(const WorkspacePtr& pFeatureWorkspace,
                                        std::string_view sName) const
{
    try {
        if (!pFeatureWorkspace || !pFeatureWorkspace->Exists(sName, gdb::DatasetType::FeatureClass))
            return nullptr;
        return pFeatureWorkspace->OpenFeatureClass(sName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Searches the members listed for one feature dataset, ignoring case and outer blanks in the asked
// name. Unlike GetpFeatureClassInWorkspace it lets exceptions through.
QvUtilsGen::FeatureClassPtr QvUtilsGen::GetpFeatureClass(const WorkspacePtr& pWorkspace,
                                                         std::string_view sFeatureDataset,
                                                         std::string_view sName) const
{
    if (!pWorkspace)
        return nullptr;
    const std::string wanted = modUtils::UCase(modUtils::Trim(sName));
    for (const auto& member : pWorkspace->Datasets(gdb::DatasetType::FeatureClass, sFeatureDataset))
        if (modUtils::UCase(member.name) == wanted)
            return pWorkspace->OpenFeatureClass(member.name);
    return nullptr;
}

// The index is the zero-based position among the map's own layers, whatever their kind; members of
// groups have none. With layers A, B, B, asking for "b" without case sensitivity gives 1.
std::int32_t QvUtilsGen::GetLayerIndex(const platform::host::Map& pMap, std::string_view sLayerName,
                                       bool bCaseSensitive) const
{
    for (int index = 0; index < pMap.LayerCount(); ++index)
        if (SameName(pMap.GetLayer(index)->Name(), sLayerName, bCaseSensitive))
            return index;
    return -1;
}

std::unique_ptr<platform::gdb::Cursor>
QvUtilsGen::SpatialQuery(platform::gdb::FeatureClass& pFeatureClassIN,
                         const platform::geometry::Geometry& searchGeometry,
                         platform::gdb::SpatialRelation spatialRelation,
                         std::string_view whereClause) const
{
    gdb::QueryFilter filter =
        gdb::QueryFilter::Spatial(searchGeometry, spatialRelation, std::string(whereClause));
    // The shape field is asked of the class itself, because its name can differ from one class to
    // another.
    filter.geometryField = pFeatureClassIN.ShapeFieldName();
    return pFeatureClassIN.Search(&filter, false);
}

std::shared_ptr<platform::host::Layer> QvUtilsGen::GetpFeatureLayer(const platform::host::Map& pMap,
                                                                    std::string_view LayerName,
                                                                    bool bCaseSensitive) const
{
    return FirstTopLevel(pMap, LayerName, bCaseSensitive, host::LayerKind::Feature);
}

std::shared_ptr<platform::host::Layer> QvUtilsGen::GetpRasterLayer(const platform::host::Map& pMap,
                                                                   std::string_view LayerName,
                                                                   bool bCaseSensitive) const
{
    return FirstTopLevel(pMap, LayerName, bCaseSensitive, host::LayerKind::Raster);
}

// The type narrows the search before names are compared, so a table and a feature class with
// similar names do not get confused. What comes back is the dataset's listed entry, not an opened
// dataset.
std::optional<platform::gdb::DatasetName> QvUtilsGen::GetpDataset(const WorkspacePtr& pWorkSpace,
                                                                  std::string_view strDatasetName,
                                                                  std::int32_t intDataType) const
{
    if (!pWorkSpace)
        return std::nullopt;
    // The same dataset by its base name, owner qualifications aside; a longer name that merely
    // ends with the asked one ("ADJOINTCATCHMENT" for "Catchment") is another dataset.
    for (const auto& dataset : pWorkSpace->Datasets(static_cast<gdb::DatasetType>(intDataType)))
        if (modUtils::HasSameBaseName(modUtils::Trim(dataset.name), modUtils::Trim(strDatasetName)))
            return dataset;
    return std::nullopt;
}

// Looks at the map's layers and at the direct members of its groups, but no deeper. Top-level
// groups are searched in place: a match inside an early group wins over a later top-level layer.
std::shared_ptr<platform::host::Layer> QvUtilsGen::GetpLayerByName(const platform::host::Map& pMap,
                                                                   std::string_view LayerName,
                                                                   bool bCaseSensitive) const
{
    for (const auto& layer : pMap.Layers()) {
        // Skipping an invalid group skips its members with it.
        if (!layer || !layer->Valid())
            continue;
        // A top-level group is never returned for its own name; it serves as a container to look
        // into.
        if (layer->Kind() != host::LayerKind::Group) {
            if (SameName(layer->Name(), LayerName, bCaseSensitive))
                return layer;
            continue;
        }
        for (const auto& member : layer->Members())
            if (member && member->Valid() && SameName(member->Name(), LayerName, bCaseSensitive))
                return member;
    }
    return nullptr;
}

// Uses the layer as a route to its workspace and then looks for the table there.
QvUtilsGen::TablePtr
QvUtilsGen::GetpTableViaFeatureLayer(const platform::host::Layer& pFeatureLayer,
                                     std::string_view sTableName) const
{
    try {
        auto featureClass = ClassOfLayer(pFeatureLayer);
        // A class that stands outside any feature dataset ends the search, even if the workspace
        // holds the table.
        if (!featureClass || featureClass->FeatureDatasetName().empty())
            return nullptr;
        return GetpTableInWorkspace(featureClass->GetWorkspace(), sTableName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Matches on the alias of the class behind the layer, not on the layer's name in the map. Each
// candidate's workspace is opened in turn, so the cost grows with the number of feature layers
// passed before the match.
std::shared_ptr<platform::host::Layer>
QvUtilsGen::GetpLayerByFeatureClassName(const platform::host::Map& pMap, std::string_view sName,
                                        bool bMainNameOnly) const
{
    const std::string wanted = modUtils::UCase(sName);
    for (const auto& layer : pMap.Layers()) {
        // The try block sits inside the loop so that one unreadable layer does not stop the search
        // of the rest.
        try {
            if (!layer || layer->Kind() != host::LayerKind::Feature)
                continue;
            auto featureClass = ClassOfLayer(*layer);
            if (!featureClass)
                continue;
            std::string alias = modUtils::UCase(featureClass->AliasName());
            // The alias alone is cut to its base name; sName is compared as given, so callers must
            // pass it already in base form.
            if (bMainNameOnly)
                alias = GetLayerBaseName(alias);
            if (alias == wanted)
                return layer;
        } catch (const std::exception&) {
            // a layer whose class cannot be read is passed over
        }
    }
    return nullptr;
}

} // namespace framework
