#include "tools/terrain/clsWatershedPolyPro.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/Conversion.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

constexpr const char* kSource = "CatchmentPolyProcWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The catchment grid as one polygon per value ("GRIDCODE") in a new class of the temporary
// geodatabase: what the dissolve by GRIDCODE of its polygons per area would give, made from the
// grid's rings directly. Areas of one value never share an edge, so their union is the set of
// their polygons (touching at most at corners); uniting them as geometries took time quadratic
// in a catchment's parts (10 s on a flat grid of 200 x 200 cells, whose 788 catchments have some
// 30,000 parts), this takes time linear in the cells and parts.
std::shared_ptr<platform::gdb::FeatureClass>
DissolvedCatchments(const platform::raster::RasterDataset& grid,
                    const std::shared_ptr<platform::gdb::Workspace>& scratch,
                    const std::string& name)
{
    namespace analysis = platform::analysis;
    namespace geometry = platform::geometry;
    const auto polygons = analysis::RasterToPolygonPerValue(
        analysis::GridRef(grid.Read(), grid.Name()), analysis::AnalysisEnvironment{});
    const auto reference = modTerrain::ReferenceOfWkt(grid.GetSpatialReference().wkt);
    auto featureClass = modTerrain::CreateScratchClass(
        scratch, name, geometry::GeometryType::Polygon, reference, {"GRIDCODE"});
    shell::WorkspaceEditScope edit(scratch);
    auto insert = featureClass->Insert(true);
    const int gridCode = featureClass->FindField("GRIDCODE");
    for (const auto& polygon : polygons) {
        // Each area's outer ring (counter-clockwise) starts a part; its holes follow it.
        std::vector<std::vector<geometry::Path>> parts;
        for (const auto& ring : polygon.rings) {
            geometry::Path path;
            path.reserve(ring.points.size());
            double twice = 0;
            for (std::size_t k = 0; k < ring.points.size(); ++k) {
                const auto& p = ring.points[k];
                const auto& q = ring.points[(k + 1) % ring.points.size()];
                twice += p.x * q.y - q.x * p.y;
                path.push_back({p.x, p.y});
            }
            if (twice > 0 || parts.empty())
                parts.emplace_back();
            parts.back().push_back(std::move(path));
        }
        auto shape = geometry::Geometry::MakePolygonOfParts(std::move(parts));
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridCode, platform::com::Variant(std::int32_t(polygon.value)));
        insert->InsertRow(*feature);
    }
    insert->Flush();
    insert.reset();
    edit.Commit("Raster to Polygon");
    return featureClass;
}

} // namespace

LayerRequest clsWatershedPolyPro::Request() const
{
    LayerRequest request;
    request.tags = "CatchmentGrid,Catchment";
    request.inputs = "1,0";
    request.creation = "0,1";
    request.layerTypes = "1,0";
    request.shapeTypes = "7,4";
    request.names = "CatchmentGrid,Catchment";
    request.fieldDefinitions = {"Catchment, NerinID, 0 , 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "Catchment, GridID, 0, 1, 8, 0, 1, GridID, GridID, GridID"};
    return request;
}

DriverTexts clsWatershedPolyPro::Texts() const
{
    return {"Catchment Polygon Processing", "WatershedPolyProcWp",
            "Catchment polygon processing successfully completed!",
            "Error occurred while Catchment polygon processing!"};
}

std::int32_t clsWatershedPolyPro::Worker(framework::QvProgWorkMgr& manager,
                                         const std::shared_ptr<framework::QvLayers>& layers,
                                         const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    std::shared_ptr<platform::gdb::Workspace> scratch;
    std::string dissolveName;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto grid = modTerrain::InputRaster(*layers, "CatchmentGrid", kSource, kBadLayers);
        run.SetEnvironment(manager, grid);
        const auto output = modTerrain::LayerOf(*layers, "Catchment");
        if (!output)
            modTerrain::Raise(20003, kSource, kBadLayers);
        std::string location = output->TargetLocation();
        const auto target = utils.OpenVectorWorkSpace(location, app->hWnd());
        scratch = modTerrain::TemporaryGeodatabase();
        if (!target || !scratch)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the Catchment feature class in the target dataset.");

        run.Busy();
        utils.SetMsg("Converting Catchment Grid to Polygon ..");
        utils.SetMsg("Dissolving Catchment Polygon ..");
        dissolveName = modTerrain::FreeTemporaryClassName(scratch, "xxdis");
        std::shared_ptr<platform::gdb::FeatureClass> dissolved;
        try {
            dissolved = DissolvedCatchments(grid, scratch, dissolveName);
        } catch (const std::exception& e) {
            platform::ui::MsgBox(e.what());
        }
        if (!dissolved)
            modTerrain::Raise(20003, kSource, "Could not convert Grid to Polygon!");

        const auto created =
            modTerrain::CreateTargetClass(manager, *output, target, grid.GetSpatialReference().wkt);
        if (!created)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the Catchment feature class in the target dataset.");
        // The fields go in through the target's own connection, which copies into it next.
        modTerrain::SetUpTargetClass(*app, *output, created, "GRIDCODE", output->Alias());

        std::string targetName = output->Name();
        auto targetWorkspace = target;
        utils.CopyFeatureClassWithData(app.get(), dissolved, output->TargetDatasets(), targetName,
                                       targetWorkspace, 2);
        const auto written = modTerrain::TargetClass(*output, target);
        if (!written)
            modTerrain::Raise(
                20003, kSource,
                "Could not create the Catchment feature class in the target dataset.");
        modTerrain::DeleteClassQuietly(scratch, dissolveName);
        output->SetpLayer(modTerrain::FeatureLayerOn(written));

        std::shared_ptr<platform::gdb::Table> table = written;
        status = fns::AssignNerinIDGridID(app.get(), *output, table, "GRIDCODE");
        if (status != 0 && status != 20000)
            modTerrain::Raise(20003, kSource, "Could not populate NerinID and GridID!");
        modTerrain::DeleteFirstFieldOf(*written, {"GRIDCODE", "GRID_CODE"});
        if (const auto source = modTerrain::LayerOf(*layers, "CatchmentGrid"))
            output->SetTagValue("Threshold", source->GetTagValue("Threshold"));
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
        modTerrain::DeleteClassQuietly(scratch, dissolveName);
    }
    return status;
}

} // namespace tools::terrain
