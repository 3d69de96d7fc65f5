#include "tools/terrain/clsStreamSegmentlinePro.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/StreamToFeature.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/attributes/NextDownLines.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace gdb = platform::gdb;
using platform::com::Variant;

constexpr const char* kSource = "DrainageLineProcWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kNotCreated =
    "Could not create the DrainageLine feature class in the target dataset.";

// The lines of the link grid as a class of the temporary geodatabase, with the fields the
// conversion gives every line.
std::shared_ptr<gdb::FeatureClass> ConvertStreams(const platform::raster::RasterDataset& links,
                                                  const platform::raster::RasterDataset& directions,
                                                  const analysis::AnalysisEnvironment& environment,
                                                  const std::shared_ptr<gdb::Workspace>& scratch,
                                                  const std::string& name)
{
    const auto linkGrid = modTerrain::ReadAligned(links, environment);
    const auto codes =
        analysis::AsFlowDirectionInPlace(modTerrain::ReadAligned(directions, environment));
    const auto lines = analysis::StreamToFeature(analysis::GridRef(linkGrid, links.Name()), codes);

    const std::string wkt = links.GetSpatialReference().wkt;
    const auto reference = modTerrain::ReferenceOfWkt(wkt);
    auto featureClass =
        modTerrain::CreateScratchClass(scratch, name, platform::geometry::GeometryType::Polyline,
                                       reference, {"GRID_CODE", "FROM_NODE", "TO_NODE"});
    shell::WorkspaceEditScope edit(scratch);
    auto insert = featureClass->Insert(true);
    const int gridCode = featureClass->FindField("GRID_CODE");
    const int fromNode = featureClass->FindField("FROM_NODE");
    const int toNode = featureClass->FindField("TO_NODE");
    for (const auto& line : lines) {
        platform::geometry::Path path;
        for (const auto& vertex : line.vertices)
            path.push_back({vertex.x, vertex.y});
        auto shape = platform::geometry::Geometry::MakePolyline({std::move(path)});
        shape.SetSpatialReference(reference);
        auto feature = insert->CreateRowBuffer();
        feature->SetShape(std::move(shape));
        feature->SetValue(gridCode, Variant(line.gridCode));
        feature->SetValue(fromNode, Variant(line.fromNode));
        feature->SetValue(toNode, Variant(line.toNode));
        insert->InsertRow(*feature);
    }
    insert->Flush();
    insert.reset();
    edit.Commit("Stream to Feature");
    return featureClass;
}

} // namespace

LayerRequest clsStreamSegmentlinePro::Request() const
{
    LayerRequest request;
    request.tags = "LinkGrid,FlowDirGrid,DrainageLine";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,1,0";
    request.shapeTypes = "7,7,3";
    request.names = "LinkGrid,FlowDirGrid,DrainageLine";
    request.descriptions = "Stream Link Grid, Flow Direction Grid ,Drainage Line ";
    request.aliases = "Stream Link Grid, Flow Direction Grid, Drainage Line ";
    request.fieldDefinitions = {
        "DrainageLine, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainageLine, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainageLine, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "DrainageLine, FROMNODE, 0, 1, 8, 0, 1, FROM_NODE, FROM_NODE, FROM_NODE",
        "DrainageLine, TONODE, 0, 1, 8, 0, 1, TO_NODE, TO_NODE, TO_NODE"};
    return request;
}

DriverTexts clsStreamSegmentlinePro::Texts() const
{
    return {"Drainage Line Processing", "DrainageLineProcWp",
            "Drainage line processing successfully completed!",
            "Error occurred while drainage line processing!"};
}

std::int32_t clsStreamSegmentlinePro::Worker(framework::QvProgWorkMgr& manager,
                                             const std::shared_ptr<framework::QvLayers>& layers,
                                             const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int32_t status = 0;
    std::shared_ptr<gdb::Workspace> scratch;
    std::string lineName;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        const auto links = modTerrain::InputRaster(*layers, "LinkGrid", kSource, kBadLayers);
        const std::string threshold =
            modTerrain::LayerOf(*layers, "LinkGrid")->GetTagValue("Threshold");
        const auto directions =
            modTerrain::InputRaster(*layers, "FlowDirGrid", kSource, kBadLayers);
        const auto& environment = run.SetEnvironment(manager, directions);
        const auto output = modTerrain::LayerOf(*layers, "DrainageLine");
        if (!output)
            modTerrain::Raise(20003, kSource, kBadLayers);
        std::string location = output->TargetLocation();
        const auto target = utils.OpenVectorWorkSpace(location, app->hWnd());
        scratch = modTerrain::TemporaryGeodatabase();
        if (!target || !scratch)
            modTerrain::Raise(20003, kSource, kNotCreated);

        run.Busy();
        utils.SetMsg("Converting Stream Grid into DrainageLine ..");
        lineName = modTerrain::FreeTemporaryClassName(scratch, "xxstr");
        std::shared_ptr<gdb::FeatureClass> converted;
        try {
            converted = ConvertStreams(links, directions, environment, scratch, lineName);
        } catch (const std::exception&) {
            converted.reset();
        }
        if (!converted)
            modTerrain::Raise(20003, kSource, "Could not convert stream grid to Feature Class!");

        const std::int32_t cleaned = fns::CleanUpStreamFeatures(app.get(), *converted, "GRID_CODE");
        // Esc here ends the run: nothing of it is written yet.
        if (cleaned == 20000)
            modTerrain::Raise(20000, kSource, std::string(shell::modConst::kMsgCancelledByUser));
        if (cleaned != 0)
            modTerrain::Raise(20003, kSource, "Could not cleanup stream features!");

        const auto created = modTerrain::CreateTargetClass(manager, *output, target,
                                                           links.GetSpatialReference().wkt);
        if (!created)
            modTerrain::Raise(20003, kSource, kNotCreated);
        modTerrain::SetUpTargetClass(*app, *output, created, "GRID_CODE", output->Name());
        output->SetTagValue("Threshold", threshold);

        std::string targetName = output->Name();
        auto targetWorkspace = target;
        utils.CopyFeatureClassWithData(app.get(), converted, output->TargetDatasets(), targetName,
                                       targetWorkspace, 2);
        converted.reset();
        modTerrain::DeleteClassQuietly(scratch, lineName);
        const auto written = modTerrain::TargetClass(*output, target);
        if (!written)
            modTerrain::Raise(20003, kSource, kNotCreated);
        output->SetpLayer(modTerrain::FeatureLayerOn(written));

        std::shared_ptr<gdb::Table> table = written;
        status = fns::AssignNerinIDGridID(app.get(), *output, table, "GRID_CODE");
        if (status != 0 && status != 20000)
            modTerrain::Raise(20003, kSource, "Could not populate NerinID GridID!");
        // After Esc every NerinID is unset: the next-downstream step would only write nulls.
        if (status == 0)
            status = FindNextDownstreamIDSameFCWk(manager, layers, title);
        modTerrain::DeleteFirstFieldOf(*written, {"GRID_CODE", "GRIDCODE"});
        output->SetTagValue("Threshold", threshold);
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
        modTerrain::DeleteClassQuietly(scratch, lineName);
    }
    return status;
}

std::int16_t clsStreamSegmentlinePro::FindNextDownstreamIDSameFCWk(
    framework::QvProgWorkMgr& manager, const std::shared_ptr<framework::QvLayers>& layers,
    const std::string& title)
{
    constexpr const char* kStepSource = "FindNextDownstreamIDSameFCWk";
    const auto app = Application();
    auto& progressor = app->GetStatusBar().Progressor();
    auto& utils = shell::Quellith9Context::Instance().Utils();
    std::int16_t status = 0;
    try {
        modTerrain::CheckLayers(layers, kStepSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto lines = modTerrain::LayerOf(*layers, "DrainageLine");
        const auto table = lines ? utils.TableOfDefinition(*lines) : nullptr;
        const auto idDefinition =
            lines && lines->Fields() ? lines->Fields()->GetQvFieldByTagName("NERINID") : nullptr;
        if (!table || !idDefinition)
            modTerrain::Raise(20002, kStepSource,
                              "Problem with the field definition,Operation cancelled!");
        framework::QvFields nextDown;
        nextDown.Add(framework::QvFields::Create("NEXTDOWNID", 3, 3, "NextDownID", "NextDownID", 8,
                                                 0, "NextDownID", 0),
                     "NextDownID");
        utils.AddMissingFields(*table, nextDown);
        const int fromIndex = table->FindField("FROM_NODE");
        const int toIndex = table->FindField("TO_NODE");
        const int idIndex = table->FindField(idDefinition->Name());
        const int nextIndex = table->FindField("NextDownID");
        if (fromIndex < 0 || toIndex < 0 || idIndex < 0 || nextIndex < 0)
            modTerrain::Raise(20002, kStepSource,
                              "Problem with the field definition,Operation cancelled!");

        progressor.Show();
        const std::int64_t count = table->RowCount();
        if (count > 0) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(static_cast<int>(count));
            progressor.SetMessage("Finding next down.");
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
        }
        progressor.SetMessage("Finding next downstream for  " + table->AliasName());

        // The line each line flows into, by the rule of the next-downstream line tool: of the
        // lines starting where it ends, the one of the lowest object id; read once for all lines.
        attributes::NextDownLines startsAt;
        {
            auto reader = table->Search();
            while (const auto row = reader->NextRow()) {
                const Variant from = row->Value(fromIndex);
                if (from.IsNull() || row->Value(toIndex).IsNull())
                    modTerrain::Raise(20002, kStepSource, "Null value found,Operation cancelled!");
                startsAt.Add(row->OID(), from.ToDouble(), row->Value(idIndex));
            }
        }

        shell::WorkspaceEditScope edit(table->GetWorkspace());
        auto cursor = table->Update();
        app->GetMouseCursor().SetCursor(2);
        utils.SetMsg("Finding the next downstream ..");
        auto& cancel = app->GetCancelTracker();
        std::int64_t done = 0;
        while (const auto row = cursor->NextRow()) {
            if (!cancel.Continue())
                modTerrain::Raise(20000, kStepSource,
                                  std::string(shell::modConst::kMsgCancelledByUser));
            const Variant* next = startsAt.NextOf(row->OID(), row->Value(toIndex).ToDouble());
            row->SetValue(nextIndex, next ? *next : Variant(std::int32_t(-1)));
            cursor->UpdateRow(*row);
            progressor.Step();
            progressor.SetMessage("Finding downstream " + std::to_string(++done) +
                                  ".. Hit Esc to Cancel");
        }
        cursor.reset();
        edit.Commit("NEXTDOWN");
        progressor.Hide();
        return 0;
    } catch (...) {
        status = static_cast<std::int16_t>(
            modTerrain::ReportWorkerError(std::current_exception(), title, status));
        progressor.Hide();
    }
    return status;
}

} // namespace tools::terrain
