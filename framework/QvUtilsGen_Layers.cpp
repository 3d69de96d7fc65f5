/*
 * Puts layers and maps into a host document and looks them up, names them and removes them again.
 * A layer is tied to its data by a DataSource of workspace and dataset name, from which the
 * methods reopen the data for its coordinate system or path. GetLayerPath and DeleteLayerOnDisk
 * work with the same kind of path, and RemoveAllLayersByName depends on the keys
 * GetAllLayersByName writes. Failures while adding a layer go to a message box; lookups of
 * systems, paths and layers answer null or an empty text.
 */
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>
#include <system_error>

namespace framework
{

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;

constexpr const char* kTitle = "Corelane";

// Called from catch handlers, so an exception of the message box itself is swallowed; otherwise it
// would leave methods meant to report and return.
void Say(const std::string& text)
{
    try {
        platform::ui::MsgBox(text, platform::ui::kOkOnly, kTitle);
    } catch (const std::exception&) {
        // nothing else to tell the caller
    }
}

std::shared_ptr<host::Map> FocusMapOf(const host::Application& app)
{
    auto document = app.Document();
    return document ? document->FocusMap() : nullptr;
}

} // namespace

// The source holds folder and raster name apart, the form in which GetLayerSpatialReference and
// GetLayerPath use it again: /d/grids/fdr.tif becomes workspace /d/grids and dataset fdr. An empty
// sName makes fdr the layer's name too.
void QvUtilsGen::AddRasterLayer(const platform::host::Application& pApp,
                                const platform::raster::RasterDataset& pRaster,
                                std::string_view sName, bool bVisible, bool bRefreshView) const
{
    try {
        const std::string name = sName.empty() ? pRaster.Name() : std::string(sName);
        auto layer = std::make_shared<host::Layer>(
            host::LayerKind::Raster, name,
            host::DataSource{pRaster.Path().parent_path().string(), pRaster.Name(), "GeoTIFF"});
        const platform::raster::Extent extent = pRaster.GetExtent();
        layer->SetAreaOfInterest({extent.xMin, extent.yMin, extent.xMax, extent.yMax});
        auto map = FocusMapOf(pApp);
        if (!map)
            throw platform::Error(91, "QvUtilsGen.AddRasterLayer",
                                  "The document has no focus map.");
        map->AddLayer(layer);
        // Set before the refresh, so that the redraw already sees the wanted visibility.
        layer->SetVisible(bVisible);
        if (bRefreshView)
            map->Refresh();
    } catch (const std::exception& e) {
        Say(std::string("Util.AddRasterLayer: ") + e.what());
    }
}

// An empty sName falls back on the class's alias. The source keeps the class's own name, so a
// layer called Streams still finds the class drainage. A null class is reported and leaves the map
// as it was.
void QvUtilsGen::AddFeatureLayer(const platform::host::Application& pApp,
                                 const FeatureClassPtr& pFClass, std::string_view sName,
                                 bool bVisible, bool bRefresh) const
{
    if (!pFClass) {
        Say("Input FeatureClass is nothing");
        return;
    }
    try {
        auto workspace = pFClass->GetWorkspace();
        const std::string name = sName.empty() ? pFClass->AliasName() : std::string(sName);
        auto layer =
            std::make_shared<host::Layer>(host::LayerKind::Feature, name,
                                          host::DataSource{workspace->PathName(), pFClass->Name(),
                                                           gdb::FormatName(workspace->Kind())});
        const auto extent = pFClass->Extent();
        // A class with an empty extent has no box to give, so its layer is left without an area of
        // interest.
        if (!extent.IsEmpty())
            layer->SetAreaOfInterest({extent.xMin, extent.yMin, extent.xMax, extent.yMax});
        auto map = FocusMapOf(pApp);
        if (!map)
            throw platform::Error(91, "QvUtilsGen.AddFeatureLayer",
                                  "The document has no focus map.");
        map->AddLayer(layer);
        layer->SetVisible(bVisible);
        if (bRefresh)
            map->Refresh();
    } catch (const platform::Error& e) {
        Say("QvUtilsGen.AddFeatureLayer: " + e.Description() + ", " + std::to_string(e.Number()));
    } catch (const std::exception& e) {
        Say(std::string("QvUtilsGen.AddFeatureLayer: ") + e.what() + ", 0");
    }
}

// Opens the layer's data through its source and reads the coordinate system there. Unreadable
// data, an empty system and other layer kinds all give null, so a search can pass on to the next
// layer. A group answers with its first member that has a system, searched depth first.
std::shared_ptr<const platform::geometry::SpatialReference>
QvUtilsGen::GetLayerSpatialReference(const platform::host::Layer& pLayer) const
{
    namespace geometry = platform::geometry;
    try {
        const auto& source = pLayer.Source();
        std::shared_ptr<const geometry::SpatialReference> reference;
        switch (pLayer.Kind()) {
        case host::LayerKind::Raster:
            if (const auto grid = OpenRasterDataset(source.dataset, source.workspace))
                reference = std::make_shared<const geometry::SpatialReference>(
                    geometry::SpatialReference::FromWkt(grid->GetSpatialReference().wkt));
            break;
        case host::LayerKind::Feature:
            if (const auto featureClass =
                    OpenFeatureClass(gdb::Workspace::Open(source.workspace), source.dataset))
                reference = featureClass->GetSpatialReference();
            break;
        case host::LayerKind::Group:
            for (const auto& member : pLayer.Members())
                if (member)
                    if (auto found = GetLayerSpatialReference(*member))
                        return found;
            return nullptr;
        default:
            return nullptr;
        }
        // An object with empty WKT counts as no system; returned as it is, it would end a search
        // at a layer that knows nothing.
        return reference && !reference->Wkt().empty() ? reference : nullptr;
    } catch (const std::exception&) {
        return nullptr; // a layer whose data cannot be read tells nothing
    }
}

// The map's own system comes first, then the layers from the bottom up. With a class in 32613 on
// top, a group holding a grid in 4269 below it and a grid without a system at the bottom, the
// answer is 4269.
std::shared_ptr<const platform::geometry::SpatialReference>
QvUtilsGen::GetMapSpatialReference(const platform::host::Map& pMap) const
{
    namespace geometry = platform::geometry;
    if (!pMap.SpatialReferenceWkt().empty()) {
        try {
            return std::make_shared<const geometry::SpatialReference>(
                geometry::SpatialReference::FromWkt(pMap.SpatialReferenceWkt()));
        } catch (const std::exception&) {
            // a text that is no coordinate system leaves the layers to tell
        }
    }
    // New layers go on top: the first one added is the bottom-most.
    const auto& layers = pMap.Layers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        if (*layer)
            if (auto found = GetLayerSpatialReference(**layer))
                return found;
    return nullptr;
}

void QvUtilsGen::AddLayer(const platform::host::Application& pApp,
                          const std::shared_ptr<platform::host::Layer>& pLayer) const
{
    try {
        auto map = FocusMapOf(pApp);
        if (!map || !pLayer) {
            Say("Util.AddLayer: ");
            return;
        }
        map->AddLayer(pLayer);
    } catch (const std::exception& e) {
        Say(std::string("Util.AddLayer: ") + e.what());
    }
}

std::int32_t QvUtilsGen::NumOfRow(const platform::raster::RasterDataset& pRaster) const
{
    return static_cast<std::int32_t>(pRaster.AttributeTable().size());
}

// Finds the store within the path, opens it and deletes the dataset named by the last element. A
// missing dataset, a path that names none and a failed deletion all give false. Layers showing the
// dataset are not taken out of their maps.
bool QvUtilsGen::DeleteLayerOnDisk(std::string_view LayerPath) const
{
    try {
        std::string path = gdb::NormalisePath(LayerPath);
        const std::string upper = modUtils::UCase(path);
        // The upper-case copy serves the comparison alone; the rest is cut from the original,
        // whose case can matter on disk. The catalogue root gives way to the real folder of the
        // connection files.
        if (upper.rfind("DATABASE CONNECTIONS/", 0) == 0)
            path = DatabaseConnectionsFolder() +
                   path.substr(std::string("Database Connections").size());
        const fs::path full(path);
        const std::string extension = modUtils::UCase(full.extension().string());
        std::error_code error;
        if (extension == ".TIF") {
            auto rasters = platform::raster::RasterWorkspace::Open(full.parent_path());
            const std::string name = full.stem().string();
            if (!rasters.Exists(name))
                return false;
            rasters.Delete(name);
            return true;
        }
        // The store is the first element that is a geodatabase file or connection; what
        // follows names the dataset (its last element).
        std::string store;
        // For a geodatabase file G and the path G/Hydro/DrainageLine the walk stops at G; Hydro is
        // not used, and DrainageLine is the dataset to delete.
        for (auto part = full.begin(); part != full.end(); ++part) {
            store = store.empty() ? part->string() : (fs::path(store) / *part).string();
            const auto kind = gdb::WorkspaceKindOfPath(store);
            // The kind alone does not end the walk: a regular file must be there too, so a folder
            // with such a name is passed over.
            if (kind != gdb::WorkspaceKind::ShapefileFolder &&
                fs::is_regular_file(kind == gdb::WorkspaceKind::PersonalGeodatabase
                                        ? gdb::PersonalGeodatabaseFile(store)
                                        : store,
                                    error))
                break;
            if (std::next(part) == full.end())
                store.clear();
        }
        // A store equal to the whole path is a geodatabase with no dataset named in it, and it is
        // not deleted. An empty store means the walk found none, which leaves the shapefile as the
        // one form still accepted.
        if (store.empty() || store == path) {
            if (extension != ".SHP")
                return false;
            store = full.parent_path().string(); // a shapefile of a folder
        }
        auto workspace = gdb::Workspace::Open(store);
        const std::string name = full.filename().string();
        if (!workspace->Exists(name))
            return false;
        workspace->DeleteDataset(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void QvUtilsGen::RemoveLayerInPlotvane(platform::host::Map& pMap,
                                       const std::shared_ptr<platform::host::Layer>& pLayer) const
{
    pMap.DeleteLayer(pLayer);
}

// A raster's path is put together from the source's texts, while a feature layer's needs the
// workspace and class opened to learn the feature dataset. An invalid layer, or data that cannot
// be opened, gives an empty text.
std::string QvUtilsGen::GetLayerPath(const platform::host::Layer& pLayer) const
{
    try {
        if (!pLayer.Valid())
            return {};
        const host::DataSource& source = pLayer.Source();
        if (pLayer.Kind() == host::LayerKind::Raster)
            return modUtils::GetPathNameWithBackSlash(gdb::NormalisePath(source.workspace)) +
                   source.dataset + ".tif";
        if (pLayer.Kind() == host::LayerKind::Feature) {
            auto workspace = gdb::Workspace::Open(source.workspace);
            auto featureClass = workspace->OpenFeatureClass(source.dataset);
            const std::string folder = modUtils::GetPathNameWithBackSlash(workspace->PathName());
            const std::string featureDataset = featureClass->FeatureDatasetName();
            const std::string inDataset = featureDataset.empty() ? "" : featureDataset + "/";
            switch (workspace->Kind()) {
            // The connection file's real folder is replaced by the catalogue root Database
            // Connections, which DeleteLayerOnDisk turns back into that folder.
            case gdb::WorkspaceKind::MultiUserDatabase:
                return modUtils::GetPathNameWithBackSlash(
                           CatalogueNameOf(getWorkspacePath(workspace))) +
                       inDataset + pLayer.Name();
            case gdb::WorkspaceKind::ShapefileFolder:
                // The shapefile's own name: a renamed layer still points at its file.
                return folder + gdb::DatasetBaseName(featureClass->Name()) + ".shp";
            default:
                return folder + inDataset + featureClass->AliasName();
            }
        }
        if (source.dataset.empty())
            return {};
        return modUtils::GetPathNameWithBackSlash(source.workspace) + source.dataset;
    } catch (const std::exception&) {
        return {};
    }
}

// MapViewName goes in and out: left empty, it takes sMapName. It becomes the map's name while
// sMapName names the frame element, so BasinA with the view name Basin A gives a map Basin A in a
// frame BasinA.
std::shared_ptr<platform::host::Map> QvUtilsGen::CreateMap(platform::host::MapDocument& pQmDoc,
                                                           std::string_view sMapName,
                                                           bool bAsActiveView,
                                                           std::string& MapViewName) const
{
    if (MapViewName.empty())
        MapViewName = std::string(sMapName);
    auto map = pQmDoc.AddMap(MapViewName, std::string(sMapName));
    try {
        if (auto frame = pQmDoc.Layout().FindFrame(*map))
            frame->bounds = {0, 0, 1, 1};
    } catch (const std::exception&) {
        // the map stands without its frame's size
    }
    if (bAsActiveView) {
        pQmDoc.SetFocusMap(map);
        pQmDoc.SetActiveView(host::ViewKind::Map);
    }
    return map;
}

// Map and frame element share one name, and the focus moves to the new map without being asked
// for. If a step after AddMap fails, the error is shown and the map stays in the document.
void QvUtilsGen::AddNewMap(platform::host::MapDocument& pQmDoc, std::string_view sMapName) const
{
    auto map = pQmDoc.AddMap(std::string(sMapName), std::string(sMapName));
    try {
        if (auto frame = pQmDoc.Layout().FindFrame(*map))
            frame->bounds = {0, 0, 5, 5};
        pQmDoc.SetFocusMap(map);
        pQmDoc.SetActiveView(host::ViewKind::Map);
    } catch (const std::exception&) {
        modUtils::ShowErrorMsg("QvUtilsGen.AddNewMap");
    }
}

// Collects at most one layer per map, the one GetpLayerByDatasetName finds, under a key of map
// name, colon and layer name, such as Layers:Streams. No match gives an empty collection; null
// means the search failed.
std::shared_ptr<common::dCollection>
QvUtilsGen::GetAllLayersByName(const platform::host::MapDocument& pQmDoc,
                               std::string_view sDatasetName) const
{
    try {
        auto layers = std::make_shared<common::dCollection>();
        for (const auto& map : pQmDoc.Maps()) {
            if (!map)
                continue;
            if (auto layer = GetpLayerByDatasetName(*map, sDatasetName))
                layers->Add(platform::com::Variant(platform::com::ObjectPtr(layer)),
                            map->Name() + ":" + layer->Name());
        }
        return layers;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void QvUtilsGen::SetElementName(const std::shared_ptr<platform::host::GraphicElement>& pElement,
                                std::string_view sName) const
{
    if (pElement)
        pElement->name = std::string(sName);
}

// Names are compared without regard to case. Among Flash, flash, Kept and FLASH the name flash
// removes three: each pass deletes one match, and a fourth pass that finds none ends the loop.
std::int32_t QvUtilsGen::RemoveElementsByName(platform::host::Map& pMap,
                                              std::string_view sName) const
{
    std::int32_t count = 0;
    try {
        const std::string wanted = modUtils::UCase(sName);
        for (bool again = true; again;) {
            again = false;
            for (const auto& element : pMap.Graphics().Elements()) {
                if (element && modUtils::UCase(element->name) == wanted) {
                    pMap.Graphics().DeleteElement(element);
                    ++count;
                    // DeleteElement changes the list being walked, so the scan is left at once and
                    // begun anew; going on could use an invalid iterator.
                    again = true;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        // the count so far
    }
    return count;
}

// Takes out at most one layer per map in a call and returns how many removals DeleteLayer
// confirmed. A failure with one layer does not stop the others.
std::int32_t QvUtilsGen::RemoveAllLayersByName(platform::host::MapDocument& pQmDoc,
                                               std::string_view sName) const
{
    std::int32_t count = 0;
    auto layers = GetAllLayersByName(pQmDoc, sName);
    if (!layers)
        return 0;
    const auto& keys = layers->ReturnKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        try {
            // The text before the first colon is the map's name: Second:Streams leads to the map
            // Second.
            const auto colon = keys[i].find(':');
            if (colon == std::string::npos)
                continue;
            auto map = GetMapByName(pQmDoc, keys[i].substr(0, colon));
            auto layer = std::dynamic_pointer_cast<host::Layer>(
                layers->Item(platform::com::Variant(keys[i])));
            if (map && layer && map->DeleteLayer(layer))
                ++count;
        } catch (const std::exception&) {
            // the next layer
        }
    }
    return count;
}

// The case must match here, unlike in GetMapElementName: for a frame named Map2, map2 is not
// found. Maps without a frame are passed over.
bool QvUtilsGen::ElementNameExist(const platform::host::MapDocument& pQmDoc,
                                  std::string_view sName) const
{
    for (const auto& map : pQmDoc.Maps())
        if (map && pQmDoc.Layout().FindFrame(*map) && pQmDoc.Layout().ElementName(*map) == sName)
            return true;
    return false;
}

// If pMap points to a map, sName is ignored and that map's element name is returned. Otherwise the
// first map with a frame whose name matches sName, in any case, is taken and handed back through
// pMap if given. No frame, no match and a failure give an empty text.
std::string QvUtilsGen::GetMapElementName(const platform::host::MapDocument& pQmDoc,
                                          std::string_view sName,
                                          std::shared_ptr<platform::host::Map>* pMap) const
{
    try {
        if (pMap && *pMap)
            return pQmDoc.Layout().FindFrame(**pMap) ? pQmDoc.Layout().ElementName(**pMap) : "";
        const std::string wanted = modUtils::UCase(sName);
        for (const auto& map : pQmDoc.Maps()) {
            if (!map || modUtils::UCase(map->Name()) != wanted || !pQmDoc.Layout().FindFrame(*map))
                continue;
            if (pMap)
                *pMap = map;
            return pQmDoc.Layout().ElementName(*map);
        }
    } catch (const std::exception&) {
        // not reported: no name
    }
    return {};
}

// The line break goes before each entry but the first, so the text does not end in one. An entry
// reads, for example, Map1 Name=Map2 TagName=Map2.
std::string QvUtilsGen::GetMapElementNames(const platform::host::MapDocument& pQmDoc) const
{
    std::string listing;
    for (int index = 0; index < pQmDoc.MapCount(); ++index) {
        const auto map = pQmDoc.GetMap(index);
        if (index > 0)
            listing += "\r\n";
        listing += "Map" + std::to_string(index) + " Name=" + map->Name() +
                   " TagName=" + pQmDoc.Layout().ElementName(*map);
    }
    return listing;
}

} // namespace framework
