// Test support of the layer dialogs' tests only: the framework host of the manager's tests with
// the framework's own layer dialog plugged in, and the Flow Direction tool's request.
#pragma once

#include "framework/LayerRequestDialog.h"
#include "framework/ProgWorkMgrTestHost.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"

namespace framework::testing_support
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::geometry::GeometryType;

// The Flow Direction tool's request in a saved document: a DEM in the map's folder, a wall
// polygon class in the map's feature dataset, and the flow direction grid to be made; the
// framework's own dialog answers whenever the user must choose.
class LayerDialogTest : public FlowDirectionRequestTest
{
  protected:
    void SetUp() override
    {
        FlowDirectionRequestTest::SetUp();
        PlugInFrameworkDialogs(*manager);
    }

    static std::vector<std::string>
    Lists(const std::string& tags = "NerinDEM,ExtWallPoly,FlowDirGrid",
          const std::string& inputs = "1,1,0", const std::string& rules = "0,0,1",
          const std::string& types = "1,0,1", const std::string& shapes = "7,4,7",
          const std::string& nulls = "False,True,True")
    {
        return {tags, inputs, rules, types, shapes, "", nulls, "", "", ""};
    }
    std::vector<std::string> Params(const std::string& title = "Flow Direction",
                                    const std::string& helpFile = "QuellithTools.pdf",
                                    const std::string& verify = "1") const
    {
        return {title, helpFile, "Flow Direction", verify, "Layers", config};
    }
    std::shared_ptr<common::dCollection> Request(const std::vector<std::string>& lists,
                                                 const std::vector<std::string>& params)
    {
        return manager->GetQvLayersByWrapper(manager.get(), lists, params, {});
    }
};

} // namespace framework::testing_support
