/*
 * Builds message texts, finds the data behind map layers and turns numbers into text and back. A
 * layer of the wrong kind, one without a dataset name or one whose opening throws a std::exception
 * gives an empty result, so callers test the result. FeatureClassOfLayer sends what it opened
 * through ThroughEditor, and IdentifyRaster words its cell values with NumberText.
 */
#include "basin/params/SupportingData.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/GridRef.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace basin::params
{

void AppendLine(std::string& text, std::string_view line)
{
    // "A" then "B" gives "A\r\nB"; an empty line added to an empty text leaves no trace.
    if (!text.empty())
        text += "\r\n";
    text += line;
}

void AppendToMsg(framework::common::dCollection& data, std::string_view line)
{
    std::string msg = data.GetValueString("MSG");
    AppendLine(msg, line);
    // msg is a local copy, so the collection keeps the old text until this call.
    data.SetValue(platform::com::Variant(msg), "MSG");
}

// A connection of its own would wait for the lock the user's session holds, and what it wrote
// would lie outside that session.
std::shared_ptr<platform::gdb::FeatureClass>
ThroughEditor(std::shared_ptr<platform::gdb::FeatureClass> features,
              const platform::host::Application* app)
{
    if (!features)
        return features;
    const auto workspace = features->GetWorkspace();
    const auto edited = platform::host::WorkspaceToWrite(app, workspace);
    // Reopening by name is needed only when the editor works through a different workspace object.
    if (!edited || edited == workspace)
        return features;
    return edited->OpenFeatureClass(features->Name());
}

std::shared_ptr<platform::gdb::FeatureClass>
FeatureClassOfLayer(const platform::host::Layer& layer, const platform::host::Application* app)
{
    if (layer.Kind() != platform::host::LayerKind::Feature || layer.Source().dataset.empty())
        return nullptr;
    // The try also covers the reopening inside ThroughEditor, whose exceptions reach its direct
    // callers.
    try {
        return ThroughEditor(platform::gdb::Workspace::Open(layer.Source().workspace)
                                 ->OpenFeatureClass(layer.Source().dataset),
                             app);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<platform::raster::RasterDataset> RasterOfLayer(const platform::host::Layer& layer)
{
    if (layer.Kind() != platform::host::LayerKind::Raster || layer.Source().dataset.empty())
        return std::nullopt;
    std::filesystem::path path = std::filesystem::path(layer.Source().workspace);
    std::string name = layer.Source().dataset;
    // A workspace that is itself a .tif is opened as it stands and the dataset name dropped.
    // Otherwise folder "d" with "dem" or "dem.tif" gives "d/dem.tif", and "dem.v2" becomes
    // "dem.v2.tif", as the ending is added, not exchanged.
    if (path.extension() == ".tif")
        name.clear();
    else if (std::filesystem::path(name).extension() != ".tif")
        name += ".tif";
    try {
        return platform::raster::RasterDataset::Open(name.empty() ? path : path / name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> IdentifyRaster(const platform::raster::RasterDataset& raster, double x,
                                          double y)
{
    const auto cell = CellUnder(raster, x, y);
    if (!cell)
        return std::nullopt;
    const auto value = raster.ReadPixel(cell->first, cell->second);
    if (!value)
        return std::string("NoData");
    return NumberText(*value);
}

void Diagnose(framework::QvProgWorkMgr& manager, const std::string& text, const std::string& title)
{
    manager.ShowMsgBox(text, title, 0);
}

std::string NumberText(double value) { return platform::com::Variant(value).ToString(); }

std::optional<double> NumberOf(std::string_view text)
{
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    return platform::com::Variant(text).ToDouble();
}

} // namespace basin::params
