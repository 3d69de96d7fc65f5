#include "tools/terrain/clsFlowDirection.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/TemporaryFiles.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

#include <vector>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;

constexpr const char* kSource = "FlowDirectionWk";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";

// The wall polygons as the conversion reads them, each with its object id.
std::vector<analysis::VectorPolygon> WallPolygons(platform::gdb::Cursor& cursor)
{
    std::vector<analysis::VectorPolygon> polygons;
    while (const auto row = cursor.NextRow()) {
        analysis::VectorPolygon polygon;
        polygon.objectId = row->OID();
        polygon.value = static_cast<double>(row->OID());
        for (const auto& ring : row->Shape().Parts()) {
            analysis::VectorRing converted;
            for (const auto& point : ring)
                converted.points.push_back({point.x, point.y});
            polygon.rings.push_back(std::move(converted));
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

} // namespace

LayerRequest clsFlowDirection::Request() const
{
    LayerRequest request;
    request.tags = "NerinDEM,ExtWallPoly,FlowDirGrid";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,0,1";
    request.shapeTypes = "7,4,7";
    request.allowNull = "False,True,True";
    return request;
}

DriverTexts clsFlowDirection::Texts() const
{
    return {"Flow Direction", "FlowDirection", "Flow direction operation successfully completed!",
            "Error occurred while computing flow directions!"};
}

std::int32_t clsFlowDirection::Worker(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto surface = modTerrain::InputRaster(*layers, "NerinDEM", kSource, kBadLayers);
        const auto wall = modTerrain::LayerOf(*layers, "ExtWallPoly");
        const auto& environment = run.SetEnvironment(manager, surface);
        // The steepest drops of a geographic grid are over its cells' lengths on the ground.
        if (surface.Geometry().IsGeographic())
            shell::Quellith9Context::Instance().Utils().SetMsg(
                surface.Name() +
                " is a geographic grid: distances between its cells are measured on its "
                "ellipsoid.");

        run.Busy();
        platform::raster::AnyGrid directions;
        {
            const auto dem = modTerrain::ReadAligned(surface, environment);
            directions = analysis::FlowDirection(analysis::GridRef(dem));
        } // the DEM is let go before the wall grid is made

        if (wall && wall->pLayer()) {
            auto& utils = shell::Quellith9Context::Instance().Utils();
            const std::string temporary = framework::modUtils::ReturnTempPath();
            const auto wallName = utils.GetUniqueName("extwallstemp", temporary);
            std::unique_ptr<platform::gdb::Cursor> cursor;
            std::int32_t count = 0;
            std::vector<std::int64_t> selection;
            if (shell::modQuellithFunctions::GetSelectionOrAllCursor(*wall->pLayer(), cursor, count,
                                                                     selection) != 0 ||
                !cursor)
                modTerrain::Raise(20003, kSource,
                                  "Problem with input layer for Outer Wall: " + wall->Name() + ".");
            const auto polygons = WallPolygons(*cursor);
            const auto wallGrid =
                analysis::PolygonsToRaster(polygons, analysis::FeatureValue::ObjectId, environment);
            // The wall grid is a dataset of the run's own, gone with the run's clean-up.
            const auto workspace = platform::raster::RasterWorkspace::Open(temporary);
            platform::sys::RegisterTemporary(workspace.DatasetPath(wallName).string());
            workspace.Write(wallName, wallGrid, environment.outputSpatialReference);
            const auto outside = analysis::IsNull(wallGrid, environment);
            directions = analysis::Con(outside, wallGrid, directions, environment);
        }

        status = modTerrain::WriteOutputGrid(*Application(), *layers, "FlowDirGrid", directions,
                                             environment, "fdrtemp",
                                             "FromFlowDirection: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
