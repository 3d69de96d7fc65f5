// Test support of the terrain commands: the Quellith9 host of the shell's tests, a saved map
// document in the test's own folder (the default target locations beside it), a layer dialog
// that accepts what the request resolved (inputs take the map layer named like the definition), and
// helpers that add GeoTIFF grids to the map and read the outputs back.
#pragma once

#include "framework/ConfigNodes.h"
#include "framework/ILayerRequestDialog.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/RasterDataset.h"
#include "platform/raster/SpatialReference.h"
#include "tools/shell/ShellTestFixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tools::terrain::testing_support
{

namespace fs = std::filesystem;

inline std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// The user's side of the "Select Layers" dialog when every proposal is accepted; cancel makes
/// it stand for the Cancel button.
class AcceptingLayerDialog final : public framework::ILayerRequestDialog
{
  public:
    bool cancel = false;
    std::string refusal; ///< not empty: the dialog is left with this error text
    int shown = 0;
    std::string helpTopic; ///< the help topic of the last request shown

    bool ShowLayerForm(framework::QvProgWorkMgr& manager, framework::QvLayers& resolved,
                       framework::common::dCollection& params, const platform::com::ObjectPtr&,
                       std::string& errorText) override
    {
        ++shown;
        helpTopic = params.GetValueString("HelpTopic");
        errorText.clear();
        if (cancel)
            return false;
        if (!refusal.empty()) {
            errorText = refusal;
            return false;
        }
        for (const auto& layer : resolved) {
            if (!layer)
                continue;
            if (layer->ForInput()) {
                if (layer->pLayer() || !layer->CandidateLayers())
                    continue;
                std::shared_ptr<framework::QvLayer> chosen;
                for (const auto& candidate : *layer->CandidateLayers())
                    if (candidate && candidate->pLayer() &&
                        Upper(candidate->pLayer()->Name()) == Upper(layer->Name()))
                        chosen = candidate;
                if (chosen)
                    layer->SetpLayer(chosen->pLayer());
            } else if (layer->LayerType() == framework::FeatureLayer &&
                       (layer->CanCreate() == framework::E_CanCreateAndClear ||
                        layer->CanCreate() == framework::E_CanCreateOrAppend)) {
                std::shared_ptr<platform::gdb::Workspace> workspace;
                if (manager.pUtils()->CreateFeatureLayerFromQvLayer(layer.get(), workspace) != 0) {
                    errorText = "The output " + layer->TagName() + " could not be prepared.";
                    return false;
                }
            }
        }
        return true;
    }

    std::int16_t CreateMissingOutput(framework::QvProgWorkMgr&, framework::QvLayer&,
                                     std::shared_ptr<platform::gdb::Workspace>&,
                                     const std::shared_ptr<platform::gdb::Workspace>&,
                                     std::string&) override
    {
        return 0;
    }
};

class TerrainCommandTest : public tools::shell::testing_support::QuellithHostTest
{
  protected:
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        fs::create_directories(Folder() / "input");
        app().SaveDocument(Folder() / "terrain.qmd");
        // Binding happens when the first command is created.
        app().GetCommand("Quellith9.clsFlowDirection");
        auto manager = Manager();
        ASSERT_TRUE(manager);
        // The target locations stay unset: the framework then takes the document's folder
        // for grids and a geodatabase beside the document, with its identifier tables.
        if (!WithFrameworkDialog())
            manager->SetLayerDialog(m_dialog);
    }

    /// Whether the requests go through the framework's own "Select Layers" dialog, answered
    /// with its defaults, instead of the accepting stand-in (which picks inputs by name only).
    virtual bool WithFrameworkDialog() const { return false; }

    AcceptingLayerDialog& dialog() { return *m_dialog; }

    /// A UTM 13 N grid of 30 m cells (or cellSize wide and cellHeight, by default as much, high)
    /// written to the input folder and added to the focus map.
    void AddGrid(const std::string& name, const platform::raster::AnyGrid& grid,
                 double cellSize = 30.0, std::optional<double> cellHeight = std::nullopt)
    {
        platform::raster::AnyGrid placed = grid;
        std::visit(
            [&](auto& g) {
                auto geometry = g.Geometry();
                geometry.originX = 500000.0;
                geometry.originY = 4000000.0;
                geometry.cellWidth = cellSize;
                geometry.cellHeight = cellHeight.value_or(cellSize);
                g.SetGeometry(geometry);
            },
            placed);
        const auto path = Folder() / "input" / (name + ".tif");
        platform::raster::RasterDataset::Create(
            path, placed, platform::raster::SpatialReference::FromEpsg(32613).wkt);
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, name,
            platform::host::DataSource{(Folder() / "input").string(), name, "GeoTIFF"}));
    }

    void Run(const std::string& className)
    {
        ui().ClearRecord();
        app().ExecuteCommand("Quellith9." + className);
    }

    /// The map layer of that name (the last one added), or nothing.
    std::shared_ptr<platform::host::Layer> MapLayer(const std::string& name)
    {
        std::shared_ptr<platform::host::Layer> found;
        for (const auto& layer : app().Document()->FocusMap()->AllLayers())
            if (layer && layer->Name() == name)
                found = layer;
        return found;
    }

    /// The grid a map layer shows.
    platform::raster::RasterDataset OutputGrid(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            throw std::runtime_error("no map layer " + layerName);
        return platform::raster::RasterDataset::Open(fs::path(layer->Source().workspace) /
                                                     (layer->Source().dataset + ".tif"));
    }

    /// A tag value of the layer definitions of tag that the configuration keeps for the maps;
    /// nothing when no definition carries it.
    std::optional<std::string> TagValue(const std::string& tag, const std::string& key)
    {
        std::optional<std::string> value;
        framework::ConfigNodes::ForEachDescendant(Manager()->MasterDocument()->DocumentElement(),
                                                  [&](const platform::xml::XmlNode& node) {
                                                      if (node.NodeName() == "QvLayer" &&
                                                          node.GetAttribute("TagName") == tag)
                                                          if (auto found = node.GetAttribute(key))
                                                              value = found;
                                                      return true;
                                                  });
        return value;
    }
    void SetTagValue(const std::string& tag, const std::string& key, const std::string& value)
    {
        framework::ConfigNodes::ForEachDescendant(Manager()->MasterDocument()->DocumentElement(),
                                                  [&](const platform::xml::XmlNode& node) {
                                                      if (node.NodeName() == "QvLayer" &&
                                                          node.GetAttribute("TagName") == tag) {
                                                          platform::xml::XmlNode element = node;
                                                          element.SetAttribute(key, value);
                                                      }
                                                      return true;
                                                  });
    }

  private:
    std::shared_ptr<AcceptingLayerDialog> m_dialog = std::make_shared<AcceptingLayerDialog>();
};

} // namespace tools::terrain::testing_support
