#include "tools/terrain/clsDrainagePoint.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Zonal.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
using platform::com::Variant;

constexpr const char* kSource = "DrainagePointProcWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kCancelled = "Operation cancelled by the user!";

// The points of the drainage-point grid as a class of the temporary geodatabase, the cell value
// in "GRID_CODE".
std::shared_ptr<gdb::FeatureClass> ConvertPoints(const platform::raster::AnyGrid& grid,
                                                 const analysis::AnalysisEnvironment& environment,
                                                 const std::shared_ptr<gdb::Workspace>& scratch,
                                                 const std::string& name)
{
    const auto points = analysis::RasterToPoint(analysis::GridRef(grid), environment);
    const std::string& wkt = environment.outputSpatialReference;
    const auto reference = modTerrain::ReferenceOfWkt(wkt);
    auto featureClass = modTerrain::CreateScratchClass(
        scratch, name, platform::geometry::GeometryType::Point, reference, {"GRID_CODE"});
    shell::WorkspaceEditScope edit(scratch);
    auto insert = featureClass->Insert(true);
    const int gridCode = featureClass->FindField("GRID_CODE");
    for (const auto& point : points) {
        auto shape = platform::geometry::Geometry::MakePoint({point.point.x, point.point.y});
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridCode, Variant(static_cast<std::int32_t>(point.value)));
        insert->InsertRow(*feature);
    }
    insert->Flush();
    insert.reset();
    edit.Commit("Raster to Point");
    return featureClass;
}

} // namespace

LayerRequest clsDrainagePoint::Request() const
{
    LayerRequest request;
    request.tags = "FlowAccGrid,CatchmentGrid,Catchment,DrainagePoint";
    request.inputs = "1,1,1,0";
    request.creation = "0,0,0,3";
    request.layerTypes = "1,1,0,0";
    request.shapeTypes = "7,7,4,1";
    request.names = "FlowAccGrid,CatchmentGrid,Catchment,DrainagePoint";
    request.fieldDefinitions = {"DrainagePoint, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "DrainagePoint, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
                                "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
                                "Catchment, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID"};
    return request;
}

DriverTexts clsDrainagePoint::Texts() const
{
    return {"Drainage Point Processing", "DrainagePointProcWp",
            "Drainage Point processing successfully completed!",
            "Error occurred while Drainage Point processing!"};
}

void clsDrainagePoint::Run()
{
    if (const auto app = Application())
        app->DoEvents();
    Driver(false);
}

std::int32_t clsDrainagePoint::Worker(framework::QvProgWorkMgr& manager,
                                      const std::shared_ptr<framework::QvLayers>& layers,
                                      const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    std::shared_ptr<gdb::Workspace> scratch;
    std::string pointName;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        run.Busy();
        const auto accumulation =
            modTerrain::InputRaster(*layers, "FlowAccGrid", kSource, kBadLayers);
        const auto zones = modTerrain::InputRaster(*layers, "CatchmentGrid", kSource, kBadLayers);
        const auto output = modTerrain::LayerOf(*layers, "DrainagePoint");
        if (!output || !output->pLayer())
            modTerrain::Raise(
                20003, kSource,
                "Could not create the DrainagePoint feature class in the target dataset.");
        const auto& environment = run.SetEnvironment(manager, zones);

        utils.SetMsg("Computing Drainage Point Grid..");
        const auto zoneGrid = modTerrain::ReadAligned(zones, environment);
        const auto facGrid = modTerrain::ReadAligned(accumulation, environment);
        const auto zoneMaximum = analysis::ZonalStatistics(
            zoneGrid, facGrid, analysis::ZonalStatistic::Maximum, true, environment);
        const auto below = analysis::NotEqual(zoneMaximum, facGrid, environment);
        const auto points = analysis::SetNull(below, zoneGrid, environment);
        if (manager.iProgDebug() > 0) {
            modTerrain::ShowIntermediateGrid(*app, below, environment, "dpcmp", "DrainagePoint");
            modTerrain::ShowIntermediateGrid(*app, points, environment, "dpset",
                                             "DrainagePointSetNull");
        }

        scratch = modTerrain::TemporaryGeodatabase();
        if (!scratch)
            modTerrain::Raise(20003, kSource,
                              "Could not convert Drainage point grid to Feature Class!");
        utils.SetMsg("Converting Drainage Point Grid into points ..");
        pointName = modTerrain::FreeTemporaryClassName(scratch, "DrainagePnts");
        std::shared_ptr<gdb::FeatureClass> converted;
        try {
            converted = ConvertPoints(points, environment, scratch, pointName);
        } catch (const std::exception&) {
            converted.reset();
        }
        if (!converted)
            modTerrain::Raise(20003, kSource,
                              "Could not convert Drainage point grid to Feature Class!");

        const std::int32_t copied =
            fns::CopyFeaturesToEmptyFeatureClass(app.get(), *output, *converted, "GRID_CODE");
        if (copied == 20000)
            modTerrain::Raise(20000, kSource, kCancelled);
        if (copied != 0)
            modTerrain::Raise(20003, kSource, "Could not copy the features in to the dataset!");

        auto table = utils.TableOfDefinition(*output);
        status = fns::AssignNerinIDGridID(app.get(), *output, table, "");
        if (status != 0 && status != 20000)
            modTerrain::Raise(20003, kSource, "Could not populate NerinID and GridID!");

        // DrainID: the NerinID of the catchment polygon each point lies in.
        const auto catchmentLayer = modTerrain::LayerOf(*layers, "Catchment");
        if (!catchmentLayer || !catchmentLayer->pLayer())
            modTerrain::Raise(20003, kSource, kBadLayers);
        const auto catchments = fns::FeatureClassOfLayer(*catchmentLayer->pLayer());
        const auto catchmentId = catchmentLayer->Fields()
                                     ? catchmentLayer->Fields()->GetQvFieldByTagName("NERINID")
                                     : nullptr;
        const auto drainId =
            output->Fields() ? output->Fields()->GetQvFieldByTagName("DRAINID") : nullptr;
        if (!catchmentId || !drainId)
            modTerrain::Raise(20002, kSource,
                              "Problem with the field definition,Operation cancelled!");
        table = utils.TableOfDefinition(*output);
        utils.AddMissingFields(*table, *output->Fields());
        const int nerinIndex = catchments->FindField(catchmentId->Name());
        const int drainIndex = table->FindField(drainId->Name());
        if (nerinIndex < 0 || drainIndex < 0)
            modTerrain::Raise(20002, kSource,
                              "Problem with the field definition,Operation cancelled!");
        auto& progressor = app->GetStatusBar().Progressor();
        progressor.Show();
        auto& cancel = app->GetCancelTracker();
        {
            shell::WorkspaceEditScope edit(table->GetWorkspace());
            auto cursor = table->Update();
            std::int64_t done = 0;
            while (const auto row = cursor->NextRow()) {
                if (!cancel.Continue()) {
                    progressor.Hide();
                    modTerrain::Raise(20000, kSource, kCancelled);
                }
                auto filter =
                    gdb::QueryFilter::Spatial(row->Shape(), gdb::SpatialRelation::Intersects);
                filter.geometryField = "SHAPE";
                auto found = catchments->Search(&filter);
                if (const auto catchment = found->NextRow()) {
                    row->SetValue(drainIndex, catchment->Value(nerinIndex));
                    cursor->UpdateRow(*row);
                }
                progressor.Step();
                progressor.SetMessage("Assigning DrainID " + std::to_string(++done) +
                                      ".. Hit Esc to Cancel");
            }
            cursor.reset();
            progressor.Hide();
            edit.Commit("DrainID");
        }
        converted.reset();
        modTerrain::DeleteClassQuietly(scratch, pointName);
        if (const auto shown = std::dynamic_pointer_cast<gdb::FeatureClass>(table))
            modTerrain::ShowOutputInMap(*app, *output, shown);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
        modTerrain::DeleteClassQuietly(scratch, pointName);
    }
    return status;
}

} // namespace tools::terrain
