// Test support of the map tools: the terrain commands' host with the framework's own layer
// dialog (answered with its defaults), the raster layers' identify connected as the host
// connects it, the terrain chain run on a DEM through the host, map input at map points, and
// the outputs read back.
#pragma once

#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/MapInput.h"
#include "platform/host/RasterIdentify.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/units/Upstream.h"
#include "tools/maptools/MapToolsContext.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tools::maptools::testing_support
{

namespace fs = std::filesystem;

class MapToolTest : public terrain::testing_support::TerrainCommandTest
{
  protected:
    bool WithFrameworkDialog() const override { return true; }

    void SetUp() override
    {
        MapToolsContext::Instance().Reset();
        TerrainCommandTest::SetUp();
        app().SetIdentifyFunction(platform::host::MakeRasterIdentify());
    }
    void TearDown() override
    {
        TerrainCommandTest::TearDown();
        MapToolsContext::Instance().Reset();
    }

    /// Runs the terrain chain on the filled DEM (layer "NerinDEM"): flow direction and
    /// accumulation, streams, links, catchment grid and polygons, drainage lines and adjoint
    /// catchments, each expected to succeed.
    void PrepareTerrain(const platform::raster::Grid<float>& dem)
    {
        AddGrid("NerinDEM", dem);
        for (const auto& [command, message] : std::vector<std::pair<std::string, std::string>>{
                 {"clsFlowDirection", "Flow direction operation successfully completed!"},
                 {"clsFlowAccumulation", "Flow accumulation operation successfully completed!"},
                 {"clsStreamDefinition", "Stream definition operation successfully completed!"},
                 {"clsStreamSegmentation", "Stream segmentation operation successfully completed!"},
                 {"clsWatershedDelineation",
                  "Catchment grid delineation operation successfully completed!"},
                 {"clsWatershedPolyPro", "Catchment polygon processing successfully completed!"},
                 {"clsStreamSegmentlinePro", "Drainage line processing successfully completed!"},
                 {"clsAggregatedWatershed",
                  "Computing Adjoint Catchment successfully completed!"}}) {
            Run(command);
            ASSERT_EQ(Messages(), std::vector<std::string>{message}) << command;
        }
        ui().ClearRecord();
        ShowWholeGrid("FlowDirGrid");
    }

    /// The map shows the whole grid of a layer.
    void ShowWholeGrid(const std::string& layerName)
    {
        const auto extent = OutputGrid(layerName).GetExtent();
        app().Document()->FocusMap()->SetExtent(
            {extent.xMin, extent.yMin, extent.xMax, extent.yMax});
    }

    /// Chooses a tool on the toolbar.
    void ChooseTool(const std::string& className)
    {
        app().ExecuteCommand("Quellith9." + className);
    }
    platform::host::MapInput Input() { return platform::host::MapInput(app()); }

    /// The feature class of a map layer's output.
    std::shared_ptr<platform::gdb::FeatureClass> OutputClass(const std::string& layerName)
    {
        const auto layer = MapLayer(layerName);
        if (!layer)
            return nullptr;
        return platform::gdb::Workspace::Open(layer->Source().workspace)
            ->OpenFeatureClass(layer->Source().dataset);
    }
    /// Every row of a class, in storage order.
    static std::vector<std::shared_ptr<platform::gdb::Row>> Rows(platform::gdb::Table& table)
    {
        std::vector<std::shared_ptr<platform::gdb::Row>> rows;
        auto cursor = table.Search();
        while (auto row = cursor->NextRow())
            rows.push_back(std::move(row));
        return rows;
    }
    std::size_t Graphics(const std::string& name)
    {
        std::size_t count = 0;
        for (const auto& element : app().Document()->FocusMap()->Graphics().Elements())
            count += element->name == name;
        return count;
    }
};

} // namespace tools::maptools::testing_support
