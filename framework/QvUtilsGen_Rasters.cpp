/*
 * Opens rasters, builds the default analysis environment, stores grids permanently, fills combo
 * boxes with raster layers and relates points and pixels to map units. Failed opens come back as
 * an empty optional, while failures in storing or combo filling are shown in a message box. Both
 * MakePermanentGrid overloads go through StorePermanent, which checks folder and name before a
 * callback copies or writes. The combo methods share FillRasterCombo, which keeps a layer's map
 * index as item data so that the layer can be found again from its list entry. A successfully
 * built environment is stacked on the shared AnalysisContext until RestorePreviousDefault takes it
 * off.
 */
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/Control.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <filesystem>
#include <functional>

namespace framework
{

namespace
{

namespace fs = std::filesystem;
namespace host = platform::host;
namespace raster = platform::raster;

constexpr const char* kTitle = "Corelane";

void Say(const std::string& text)
{
    try {
        platform::ui::MsgBox(text, platform::ui::kOkOnly, kTitle);
    } catch (const std::exception&) {
        // the result already tells the caller; a box that cannot be shown changes nothing
    }
}

// The raster a map layer shows, read from its data source.
raster::RasterDataset RasterOfLayer(const host::Layer& layer)
{
    // Nothing is caught here: a workspace or dataset that cannot be opened throws, and the combo
    // filter that calls this relies on FillRasterCombo to turn that into a skipped layer.
    const auto& source = layer.Source();
    return raster::RasterWorkspace::Open(platform::gdb::NormalisePath(source.workspace))
        .OpenDataset(source.dataset);
}

// A dataset name never reaches the file system as a path of its own.
bool IsPlainDatasetName(std::string_view name)
{
    // Separators and the colon are refused so that a name can lead neither into another folder nor
    // to a drive. Two dots are refused anywhere, so "a..b" fails as well as "../a"; a name of
    // blanks only is empty after trimming and fails too.
    const std::string trimmed = modUtils::Trim(name);
    return !trimmed.empty() && trimmed != "." && trimmed != ".." &&
           trimmed.find_first_of("/\\:") == std::string::npos &&
           trimmed.find('\0') == std::string::npos && trimmed.find("..") == std::string::npos;
}

// Fills a combo with the map's top-level raster layers that pass the filter; a filter that
// throws skips its layer.
void FillRasterCombo(platform::ui::Control& combo, const host::Map& map,
                     const std::function<bool(const host::Layer&)>& accept)
{
    for (int index = 0; index < map.LayerCount(); ++index) {
        const auto layer = map.GetLayer(index);
        if (!layer || layer->Kind() != host::LayerKind::Raster)
            continue;
        // An empty filter accepts every raster layer without opening its data source, so a layer
        // whose file is gone is still listed.
        if (accept) {
            bool accepted = false;
            try {
                accepted = accept(*layer);
            } catch (const std::exception&) {
                accepted = false;
            }
            if (!accepted)
                continue;
        }
        combo.AddItem(layer->Name());
        // The list position and the map index differ as soon as a layer is skipped, so the map
        // index is stored with the entry just added at the end of the list. Callers pass ItemData,
        // not the list position, to GetLayer.
        combo.SetItemData(combo.ListCount() - 1, index);
    }
}

} // namespace

// The workspace pointer works both ways: a workspace passed in is used and Path is then ignored,
// while an empty one is filled with the workspace opened from Path. A caller can so open several
// datasets of one folder through a single workspace.
std::optional<raster::RasterDataset>
QvUtilsGen::OpenRasterDataset(std::string_view FileName, std::string_view Path,
                              std::shared_ptr<raster::RasterWorkspace>* pRasterWK) const
{
    try {
        std::shared_ptr<raster::RasterWorkspace> workspace = pRasterWK ? *pRasterWK : nullptr;
        if (!workspace) {
            workspace = OpenRasterWorkspace(Path);
            // Stored before the name is checked, so the caller keeps the workspace even when the
            // dataset itself cannot be opened.
            if (pRasterWK)
                *pRasterWK = workspace;
        }
        if (!workspace || !IsPlainDatasetName(FileName))
            return std::nullopt;
        return workspace->OpenDataset(modUtils::Trim(FileName));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

platform::analysis::AnalysisEnvironment
QvUtilsGen::GetRaskonSettings(const platform::host::Application*) const
{
    return {};
}

// Merges the source into the target. The output workspace and both prefixes are always
// overwritten, even by empty values; the spatial reference, mask, cell size and extent are taken
// over only where the source has them, so the target's own values survive otherwise.
void QvUtilsGen::SetSpatialAnalysisSettings(
    platform::analysis::AnalysisEnvironment& pEnvToBeSet,
    const platform::analysis::AnalysisEnvironment* pEnvSource) const
{
    if (!pEnvSource)
        return;
    pEnvToBeSet.outputWorkspace = pEnvSource->outputWorkspace;
    if (!pEnvSource->outputSpatialReference.empty())
        pEnvToBeSet.outputSpatialReference = pEnvSource->outputSpatialReference;
    pEnvToBeSet.rasterPrefix = pEnvSource->rasterPrefix;
    pEnvToBeSet.vectorPrefix = pEnvSource->vectorPrefix;
    if (pEnvSource->mask)
        pEnvToBeSet.mask = pEnvSource->mask;
    // A cell size of 0 counts as not set. The height travels with the width, so the target never
    // mixes the width of one environment with the height of another.
    if (pEnvSource->cellSize && *pEnvSource->cellSize != 0.0) {
        pEnvToBeSet.cellSize = pEnvSource->cellSize;
        pEnvToBeSet.cellHeight = pEnvSource->cellHeight;
    }
    if (pEnvSource->extent) {
        pEnvToBeSet.extent = pEnvSource->extent;
        // A new extent makes the target's former snap raster obsolete, so it is dropped; without a
        // source extent both stay as they are.
        pEnvToBeSet.snapRaster.reset();
    }
}

std::optional<platform::analysis::AnalysisEnvironment>
QvUtilsGen::SetAnalysisEnvironment(const raster::RasterDataset* pGeoGrid,
                                   const platform::geometry::Envelope* pExt,
                                   const platform::host::Map* pMap) const
{
    if (!pGeoGrid)
        return std::nullopt;
    // The grid's own spatial reference wins; the map's is asked for only when the grid has none,
    // and the text stays empty if neither knows one.
    std::string wkt = pGeoGrid->GetSpatialReference().wkt;
    if (wkt.empty() && pMap)
        if (const auto reference = GetMapSpatialReference(*pMap))
            wkt = reference->Wkt();
    return SetAnalysisEnvironment(pGeoGrid->Geometry(), wkt,
                                  pGeoGrid->Path().parent_path().string(), pExt);
}

std::optional<platform::analysis::AnalysisEnvironment>
QvUtilsGen::SetAnalysisEnvironment(const raster::GridGeometry& geometry, const std::string& wkt,
                                   const std::string& fallbackFolder,
                                   const platform::geometry::Envelope* pExt) const
{
    // A temporary folder that is refused (not safe, or not to be made) is the cause the user must
    // read: it goes to the caller as it is, and no result lands in the grid's folder instead.
    std::string temporary = modUtils::ReturnTempPath();
    try {
        platform::analysis::AnalysisEnvironment environment;
        // The grid's own cells, width and height apart: outputs lie on its cells exactly.
        environment.SetCellSize(geometry.cellWidth, geometry.cellHeight);

        // The test for an empty text must come first, since back() on an empty string is
        // undefined.
        if (temporary.empty() || (temporary.back() != '/' && temporary.back() != '\\'))
            temporary += '/';
        if (auto workspace = OpenRasterWorkspace(temporary))
            environment.outputWorkspace = workspace->Path().string();
        else
            environment.outputWorkspace = fallbackFolder;

        // A missing or empty envelope means the whole grid, so the environment has an extent in
        // either case.
        if (pExt && !pExt->IsEmpty())
            environment.extent = raster::Extent{pExt->xMin, pExt->yMin, pExt->xMax, pExt->yMax};
        else
            environment.extent = platform::analysis::ExtentOf(geometry);
        environment.outputSpatialReference = wkt;

        // Made the default as the last step: anything that throws earlier leaves the shared
        // context as it was, and the caller then has nothing to restore.
        platform::analysis::AnalysisContext::Instance().MakeDefault(environment);
        return environment;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace
{

// What making a grid permanent takes, whatever the grid comes from: the output workspace and a
// plain name no stored raster holds (a stored raster is someone's result; a layer request that
// released it has removed it already), then one write that puts a complete grid under the name
// or nothing at all.
std::optional<raster::RasterDataset> StorePermanent(
    const QvUtilsGen& utils, std::string& sOutPath, std::string_view sOutName,
    const std::function<raster::RasterDataset(const raster::RasterWorkspace&, const std::string&)>&
        store)
{
    // SetRasterWorkspace takes the path by reference and may rewrite it, so the text the caller
    // gave is kept for the failure message.
    const std::string folder = sOutPath;
    auto workspace = utils.SetRasterWorkspace(sOutPath);
    // The helper tells the user why; the run that needed the grid fails with that reason.
    const auto fail = [](const std::string& text) {
        // The box comes first and cannot throw a standard exception out of Say, so the failure is
        // reported to the host even when no box can be shown.
        Say(text);
        platform::host::Application::ReportFailure(text);
        return std::nullopt;
    };
    if (!workspace)
        return fail("Cannot create a raster workspace on " + folder);
    const std::string name(sOutName);
    // The two name checks throw instead of returning, so that they and a failing store end in the
    // same handler and give the user a message with the same prefix.
    try {
        if (!IsPlainDatasetName(name))
            throw platform::Error(platform::errors::kInvalidArgument, "QvUtilsGen",
                                  "\"" + name + "\" is not a raster name.");
        if (workspace->Exists(name))
            throw platform::Error(platform::errors::kInvalidArgument, "QvUtilsGen",
                                  "The raster " + name + " already exists in " +
                                      workspace->Path().string() + ".");
        return store(*workspace, name);
    } catch (const std::exception& e) {
        return fail("MakePermanentGrid:" + std::string(e.what()));
    }
}

} // namespace

std::optional<raster::RasterDataset>
QvUtilsGen::MakePermanentGrid(const raster::RasterDataset& pRaster, std::string& sOutPath,
                              std::string_view sOutName) const
{
    return StorePermanent(*this, sOutPath, sOutName,
                          [&](const raster::RasterWorkspace& workspace, const std::string& name) {
                              // The raster is copied from its stored dataset; the other overload
                              // writes cells held in memory and therefore needs the spatial
                              // reference and unit type as arguments.
                              return workspace.Copy(pRaster, name);
                          });
}

std::optional<raster::RasterDataset>
QvUtilsGen::MakePermanentGrid(const raster::AnyGrid& grid, const std::string& wkt,
                              std::string& sOutPath, std::string_view sOutName,
                              const std::string& unitType) const
{
    return StorePermanent(*this, sOutPath, sOutName,
                          [&](const raster::RasterWorkspace& workspace, const std::string& name) {
                              return workspace.Write(name, grid, wkt, unitType);
                          });
}

std::int32_t QvUtilsGen::CountOfRasterLayer(const platform::host::Map& pMap) const
{
    std::int32_t count = 0;
    for (const auto& layer : pMap.Layers())
        if (layer && layer->Kind() == host::LayerKind::Raster)
            ++count;
    return count;
}

void QvUtilsGen::AddRasterLayerToComboBox(platform::ui::Control& cboBox,
                                          const platform::host::Map& pMap) const
{
    try {
        cboBox.Clear();
        // A map without layers leaves the combo cleared, with its enabled state and text not set
        // here.
        if (pMap.LayerCount() == 0)
            return;
        cboBox.SetEnabled(true);
        FillRasterCombo(cboBox, pMap, {});
        if (cboBox.ListCount() > 0) {
            cboBox.SetListIndex(0);
            // The first entry need not be the first layer of the map, so its name is looked up
            // through the stored map index.
            cboBox.SetText(pMap.GetLayer(cboBox.ItemData(0))->Name());
        }
    } catch (const std::exception& e) {
        Say(std::string("Add Layer to ComboBox:") + e.what());
    }
}

void QvUtilsGen::AddRasterLayerToComboBoxEdit(platform::ui::Control& cboBox,
                                              const platform::host::Map& pMap,
                                              std::string_view sText) const
{
    try {
        cboBox.Clear();
        // The caller's text is kept when the map has no layers at all, and further down it takes
        // precedence over the first layer's name. When the map has layers but no raster among
        // them, the text is not set.
        if (pMap.LayerCount() == 0) {
            cboBox.SetText(std::string(sText));
            return;
        }
        cboBox.SetEnabled(true);
        FillRasterCombo(cboBox, pMap, {});
        if (cboBox.ListCount() > 0) {
            cboBox.SetListIndex(0);
            cboBox.SetText(sText.empty() ? pMap.GetLayer(cboBox.ItemData(0))->Name()
                                         : std::string(sText));
        }
    } catch (const std::exception& e) {
        Say(std::string("Add Layer to ComboBox:") + e.what());
    }
}

void QvUtilsGen::AddDirectionRasterLayerToComboBox(platform::ui::Control& cboBox,
                                                   const platform::host::Map& pMap) const
{
    try {
        cboBox.Clear();
        if (pMap.LayerCount() == 0)
            return;
        cboBox.SetEnabled(true);
        FillRasterCombo(cboBox, pMap, [](const host::Layer& layer) {
            // Opening may throw for a layer whose data is missing, which skips that layer only.
            // The integer test stands first, so the attribute table is not asked of a
            // floating-point grid; a grid with 256 or more table rows is refused.
            const raster::RasterDataset grid = RasterOfLayer(layer);
            // Direction codes are whole numbers of few distinct values.
            return grid.IsInteger() && grid.AttributeTable().size() < 256;
        });
        if (cboBox.ListCount() > 0) {
            cboBox.SetListIndex(0);
            cboBox.SetText(pMap.GetLayer(cboBox.ItemData(0))->Name());
        }
    } catch (const std::exception& e) {
        Say(std::string("Add Layer to ComboBox:") + e.what());
    }
}

double QvUtilsGen::GetSizeOfOnePixel(const platform::host::Map& pMap) const
{
    const auto& display = pMap.Display();
    // Guards the division below. The result is in map units per pixel: 1000 units shown across 200
    // pixels give 5.
    if (display.DeviceWidth() <= 0)
        throw platform::Error(platform::errors::kInvalidArgument, "QvUtilsGen.GetSizeOfOnePixel",
                              "The display of the map " + pMap.Name() + " has no width.");
    return display.VisibleBounds().Width() / display.DeviceWidth();
}

std::optional<platform::geometry::Point>
QvUtilsGen::SnapToCellCenter(const platform::geometry::Point& pPoint,
                             const raster::RasterDataset& pRaster) const
{
    try {
        const double width = pRaster.CellSizeX();
        const double height = pRaster.CellSizeY();
        if (width == 0.0 || height == 0.0)
            return std::nullopt;
        const raster::Extent extent = pRaster.GetExtent();
        // Truncation goes towards zero, not downwards. With xMin 100 and width 10, x = 129.9 gives
        // column 2 and the centre 125, x = 95 gives -0.5, hence column 0 and 105, and x = 85 gives
        // column -1 and 95.
        const auto column = static_cast<std::int32_t>(std::trunc((pPoint.x - extent.xMin) / width));
        // Rows are counted upwards from yMin here, unlike the row numbers of a grid, which start
        // at the top.
        const auto row = static_cast<std::int32_t>(std::trunc((pPoint.y - extent.yMin) / height));
        return platform::geometry::Point{extent.xMin + width * (column + 0.5),
                                         extent.yMin + height * (row + 0.5)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace framework
