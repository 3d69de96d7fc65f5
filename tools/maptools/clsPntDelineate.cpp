/*
 * Delineates the area draining to a clicked map point and stores it, with its outlet, as a
 * watershed and a watershed point. OnMouseDown drives a click: PointDelineationWp resolves the
 * layers, the stream grid decides about snapping, and PointDelineationWk does the computing,
 * naming and storing. These steps share members: the layer set, the clicked point and the snap
 * choices must be set before PointDelineationWk runs. The result is drawn as provisional graphics
 * first and reaches the data only once the user has accepted the name form, with both features in
 * one edit.
 */
#include "tools/maptools/clsPntDelineate.h"

#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"

namespace tools::maptools
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
namespace functions = shell::modQuellithFunctions;
using modMapTools::Fail;
using modMapTools::FeatureAt;
using modMapTools::FieldName;
using modMapTools::GeometryUnder;
using platform::com::Variant;

constexpr const char* kTitle = "Point Delineation";
constexpr const char* kWrapperSource = "PointDelineationWp";
constexpr const char* kSource = "PointDelineationWk";

// Puts the title ahead of the style, the reverse of MsgBox, so that callers can give a title and
// leave the style at a plain OK box.
void Show(const std::string& text, const std::string& title = {}, int style = platform::ui::kOkOnly)
{
    platform::ui::MsgBox(text, style, title);
}

/// Whether the files of a class's workspace can be written (the platform's stand-in for the
/// host's "can this dataset be edited" of licence and locks).
bool CanEdit(const gdb::FeatureClass& featureClass)
{
    const auto workspace = featureClass.GetWorkspace();
    // A class without a workspace, or one in a multi-user database, has no single file whose
    // permissions could be read, so it counts as editable here.
    if (!workspace || workspace->Kind() == gdb::WorkspaceKind::MultiUserDatabase)
        return true;
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined ends as
    // "not editable" and the caller reports it in its own words.
    const auto status = std::filesystem::status(workspace->PathName(), error);
    if (error)
        return false;
    // Looks at the owner's write bit alone: a file with mode 0444 is refused, one with 0644
    // passes.
    return (status.permissions() & std::filesystem::perms::owner_write) !=
           std::filesystem::perms::none;
}

} // namespace

void clsPntDelineate::OnCreated()
{
    m_snapCells = ConfiguredSnapCells();
    // Starts as unresolved, so a click goes no further than the layer request until that request
    // clears the flag.
    m_unresolved = true;
}

double clsPntDelineate::ConfiguredSnapCells()
{
    return modMapTools::CellsOfConfiguration(FunctionParam("SnapToleranceNumCells"), 5);
}

// Moves the element built by modQuellithFunctions into shared ownership. When none could be built
// the result is null, which callers have to test for.
std::shared_ptr<host::GraphicElement>
clsPntDelineate::CreatePolygonElement(const geo::Geometry& ppolygon, std::int32_t lOutLineStyle,
                                      double lOutLineWidth, std::int32_t pColorOutLine,
                                      std::int32_t lFillStyle, std::int32_t pColorFill)
{
    auto element = functions::CreatePolygonElement(ppolygon, lOutLineStyle, lOutLineWidth,
                                                   pColorOutLine, lFillStyle, pColorFill);
    if (!element)
        return nullptr;
    return std::make_shared<host::GraphicElement>(std::move(*element));
}

void clsPntDelineate::OnClick() { ActivateWithSaveReminder(kTitle); }

void clsPntDelineate::OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    // Set again on each move, which also brings the crosshair back after a run has left the busy
    // cursor showing.
    SetCursor(host::kCursorCrosshair);
}

void clsPntDelineate::OnMouseDown(std::int32_t button, std::int32_t, std::int32_t x, std::int32_t y)
{
    if (button != 1)
        return;
    try {
        // Read again at each click, so a changed SnapToleranceNumCells takes effect without
        // choosing the tool anew.
        m_snapCells = ConfiguredSnapCells();
        PointDelineationWp();
        if (m_unresolved)
            return;
        // The two output layers are tested here, before anything is drawn or asked, so that a
        // missing target ends the click with a message naming the class concerned.
        const auto watershed = modMapTools::LayerOf(*m_layers, "Watershed");
        if (!watershed || !watershed->pLayer()) {
            Show("Could not create the Watershed feature class in the target dataset.",
                 "PointDelineation");
            return;
        }
        const auto point = modMapTools::LayerOf(*m_layers, "WatershedPoint");
        if (!point || !point->pLayer()) {
            Show("Could not create the WatershedPoint feature class in the target dataset.",
                 "PointDelineation");
            return;
        }
        // Kept in a member because PointDelineationWk takes no point argument; it reads the flow
        // direction, finds the catchment and delineates at this same location.
        m_point = MapPointAt(x, y);
        const auto map = FocusMap();
        // The marker is drawn and the events are pumped before the snapping question, so the user
        // can see the place being asked about.
        modMapTools::DrawPointMarker(*map, m_point, "DelineationPnt");
        map->Refresh();
        Application()->DoEvents();

        // Snapping: a point on a stream cell needs none, a point off the stream grid none
        // either; a point on a cell without a stream is the user's choice.
        modMapTools::CellCount(m_snapCells, "The snap tolerance SnapToleranceNumCells");
        const auto streams = modMapTools::LayerOf(*m_layers, "StreamGrid");
        // No value comes out both when the stream layer is missing and when the point lies off the
        // grid; DecideSnap treats the two alike.
        const auto value = streams && streams->pLayer()
                               ? modMapTools::IdentifyRaster(*streams->pLayer(), m_point)
                               : std::nullopt;
        // Fills m_snap and m_onStream for the delineation; a false result ends the click before
        // any computing starts.
        if (!modMapTools::DecideSnap(value, m_snapForm, m_snapCells, m_snap, m_onStream))
            return;
        PointDelineationWk(*shell::Quellith9Context::Instance().pProgWorkMgr, m_layers, kTitle);
    } catch (...) {
        // Errors from any step end here as a message, so none travels on into the host's event
        // dispatch.
        modMapTools::ShowHandlerError(std::current_exception());
    }
}

void clsPntDelineate::PointDelineationWp()
{
    // The comma-separated lists run in parallel: the entry at one position in each describes the
    // tag at that position. StreamGrid, second in tags, has 1 in inputs, 0 in creation, 1 in
    // layerTypes and 7 in shapeTypes. Adding or moving a tag means changing every list at the same
    // position.
    shell::LayerRequest request;
    request.tags = "FlowDirGrid,StreamGrid,Catchment,AdjointCatchment,Watershed,WatershedPoint";
    request.inputs = "1,1,1,1,0,0";
    request.creation = "0,0,0,0,2,2";
    request.layerTypes = "1,1,0,0,0,0";
    request.shapeTypes = "7,7,4,4,4,1";
    request.names = "FlowDirGrid,StreamGrid,Catchment,AdjointCatchment,Watershed,WatershedPoint";
    request.descriptions =
        "FlowDirectionGrid,StreamGrid,Catchment,AdjointCatchment,Watershed,WatershedPoint";
    request.aliases = request.descriptions;
    // Each definition names its layer by tag in the first item, so these entries do not depend on
    // the order of the lists above.
    request.fieldDefinitions = {
        "Catchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "AdjointCatchment, GRIDID, 1, 1, 8, 0, 1, GridID, GridID, GridID",
        "WatershedPoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "WatershedPoint, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "WatershedPoint, DESCRIPTION, 0, 4, 25, 4, 1, Descript, Descript, Description",
        "Watershed, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "Watershed, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID"};
    // An empty result leaves the earlier layer set in place; it is m_unresolved, not m_layers,
    // that tells the caller whether to go on.
    if (auto layers = modMapTools::RequestLayersWp(*Application(), request, kTitle, kWrapperSource,
                                                   sHelpTopic(), m_unresolved))
        m_layers = std::move(layers);
}

// Runs the delineation for m_point and returns 0 on success and on a refused click, or the code
// from ReportRunError when a step fails.
std::int32_t clsPntDelineate::PointDelineationWk(framework::QvProgWorkMgr& manager,
                                                 const std::shared_ptr<framework::QvLayers>& layers,
                                                 const std::string& title)
{
    auto& app = *Application();
    auto& context = shell::Quellith9Context::Instance();
    // Declared outside the try block, like the edit run, so that the failure path and the closing
    // lines can still restore and discard.
    modMapTools::AnalysisDefaults environments;
    std::optional<modMapTools::EditRun> edit;
    std::int32_t result = 0;
    try {
        if (!shell::modWorker::UniqueIdManagerRuns(app))
            Fail(20003, kSource, std::string(shell::modConst::kMsgTallyholdNotFound));
        if (!context.pProgWorkMgr) {
            Show(std::string(shell::modConst::kMsgFrameworkNotLoaded));
            return 0;
        }
        shell::modWorker::CheckLayers(layers, kSource,
                                      "Problem with the input layers,Operation cancelled!",
                                      "Problem with input layers,Operation cancelled!");
        shell::modWorker::ShowDebugListing(manager, *layers, title);

        const std::string badLayers = "Problem with input layers,Operation cancelled!";
        const auto flowDirLayer = modMapTools::LayerOf(*layers, "FlowDirGrid");
        const auto flowDir =
            shell::modWorker::InputRaster(*layers, "FlowDirGrid", kSource, badLayers);
        const auto streams =
            shell::modWorker::InputRaster(*layers, "StreamGrid", kSource, badLayers);
        const auto catchmentLayer = modMapTools::LayerOf(*layers, "Catchment");
        const auto adjointLayer = modMapTools::LayerOf(*layers, "AdjointCatchment");
        const auto watershedLayer = modMapTools::LayerOf(*layers, "Watershed");
        const auto pointLayer = modMapTools::LayerOf(*layers, "WatershedPoint");
        const auto catchments = modMapTools::ClassOfLayer(catchmentLayer->pLayer().get());
        const auto adjoints = modMapTools::ClassOfLayer(adjointLayer->pLayer().get());
        const auto watersheds = modMapTools::ClassOfLayer(watershedLayer->pLayer().get());
        const auto points = modMapTools::ClassOfLayer(pointLayer->pLayer().get());
        if (!catchments || !adjoints || !watersheds || !points)
            Fail(20003, kSource, badLayers);

        // Three outcomes are told apart: no value means the point is outside the grid, the text
        // "NoData" means an empty cell, and anything else is a direction to work with.
        const auto direction = modMapTools::IdentifyRaster(*flowDirLayer->pLayer(), m_point);
        if (!direction) {
            modMapTools::RefuseOutsideData(m_point, title);
            return 0;
        }
        if (*direction == "NoData") {
            // Nothing drains from there: the click delineates nothing.
            modMapTools::RefuseClick("The selected Flow direction grid " + flowDirLayer->Alias() +
                                         " has the value NoData at the selected location.\nThe "
                                         "delineation could not be performed.",
                                     title);
            return 0;
        }

        auto& utils = context.Utils();
        utils.Try2RegisterAsVersioned(points.get(), true);
        const std::string licence = "Additional license may be required to edit \r\n";
        // Write access is checked before the delineation, so a long computation is not spent on a
        // result that could not be stored.
        if (!CanEdit(*points))
            Fail(20003, kSource,
                 licence + pointLayer->Name() + " layer or there may be a lock conflict!");
        if (!CanEdit(*watersheds))
            Fail(20003, kSource,
                 licence + watershedLayer->Name() + " layer or there may be a lock conflict!");
        // Both features are stored in one edit session: the two classes must share a workspace.
        if (!host::IsSameWorkspace(*points->GetWorkspace(), *watersheds->GetWorkspace()))
            Fail(20003, kSource,
                 "The " + pointLayer->Name() + " and " + watershedLayer->Name() +
                     " layers lie in two workspaces (" + points->GetWorkspace()->PathName() +
                     " and " + watersheds->GetWorkspace()->PathName() +
                     "): both are stored in one edit session of one workspace.");

        // Set only after the refusals above, which return directly and therefore have no analysis
        // settings to put back.
        environments.Set(manager, streams);
        auto catchment = FeatureAt(*catchments, m_point);
        if (!catchment) {
            // Lying outside the catchments is not an error: on OK the run continues with a null
            // catchment. Cancel fails with 20000, as cancelling the name form does, while the
            // other failures here use 20003.
            const int answer = platform::ui::MsgBox(
                "Point: x = " + platform::com::FormatDouble(m_point.x) +
                    ", y = " + platform::com::FormatDouble(m_point.y) +
                    " is outside of preprocessed data!\nCatchment delineation will not be "
                    "optimized and might take long time.",
                platform::ui::kOkCancel, title);
            if (answer == platform::ui::kCancel)
                Fail(20000, kSource, "Operation cancelled!");
        }
        SetCursor(host::kCursorBusy);

        // Turns the tolerance from cells into map units: 5 cells of a 30-unit grid give 150. It is
        // 0 when snapping was not chosen or no catchment was found, whatever the configured
        // tolerance.
        const double snapDistance = catchment && m_snap ? m_snapCells * flowDir.CellSizeX() : 0.0;
        const auto delineated = modMapTools::DelineatePoint(
            manager, environments, app, flowDir, streams, m_point, *catchments, *adjoints,
            catchment, FieldName(*catchmentLayer, "GRIDID"), FieldName(*adjointLayer, "GRIDID"),
            snapDistance, m_onStream);
        if (!delineated)
            Fail(20003, kSource, "Problem delineating Catchment!");
        const auto polygon = GeometryUnder(*delineated, "PourWSh");
        if (!polygon)
            Fail(20003, kSource, "No delineated Catchment returned!");

        const auto map = FocusMap();
        // Without an element only the zoom and the drawing are skipped; the polygon itself is
        // still stored.
        if (const auto element = modMapTools::MakeWatershedElement(*polygon)) {
            map->SetExtent([&] {
                const auto envelope = utils.EnvelopeExpand(polygon->GetEnvelope(), 1.2);
                return host::Extent{envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax};
            }());
            modMapTools::PlaceNamedElement(*map, element, "DelineationWsh");
        }
        // Shows the provisional watershed before the modal form opens, so the user can judge it
        // before naming or cancelling.
        map->Refresh();
        app.DoEvents();

        const auto pourPoint = GeometryUnder(*delineated, "PourPnt");
        if (!pourPoint)
            Fail(20003, kSource, "No delineated point returned!");
        // Restored before the form appears, so the changed analysis settings are not in force
        // while the user is typing.
        environments.RestoreAll();

        m_nameForm.Show(platform::ui::kModal);
        if (m_nameForm.bCancelled) {
            // The catch block does not remove graphics, so the provisional watershed has to be
            // taken off the map before failing.
            functions::DeleteNamedElements(map->Graphics(), "DelineationWsh");
            map->Refresh();
            Fail(20000, kSource, "Operation cancelled!");
        }
        const std::string name = m_nameForm.txtName.Text();
        const std::string comment = m_nameForm.txtComment.Text();

        // The edit starts only after the form is accepted, so no edit session stays open while the
        // dialog waits.
        edit.emplace(app, watersheds->GetWorkspace(), kSource);
        // Both classes are opened again through the edit run, so the new features belong to the
        // edit that Commit or Discard settles.
        const auto watershedClass = edit->OpenClass(watersheds->Name());
        const auto pointClass = edit->OpenClass(points->Name());
        auto watershed = watershedClass->CreateFeature();
        watershed->SetShape(*polygon);
        // An empty text is not written, which leaves the field as CreateFeature set it up.
        if (!name.empty())
            watershed->SetValue(FieldName(*watershedLayer, "NAME"), Variant(name));
        if (!comment.empty())
            utils.SetValue(watershed.get(), "DESCRIPTION", comment);
        watershed->Store();
        const std::int64_t oid = watershed->OID();
        // No value is assigned to NERINID here; it is read back after Store and becomes the
        // outlet's DRAINID, which links the point to its watershed. The watershed must therefore
        // be stored first.
        const Variant nerinId = watershed->Value(FieldName(*watershedLayer, "NERINID"));

        auto outlet = pointClass->CreateFeature();
        outlet->SetShape(*pourPoint);
        if (!name.empty())
            outlet->SetValue(FieldName(*pointLayer, "NAME"), Variant(name));
        if (!comment.empty())
            outlet->SetValue(FieldName(*pointLayer, "DESCRIPTION"), Variant(comment));
        outlet->Store();
        outlet->SetValue(FieldName(*pointLayer, "DRAINID"), nerinId);
        outlet->Store();

        functions::DeleteNamedElements(map->Graphics(), "DelineationPnt");
        functions::DeleteNamedElements(map->Graphics(), "DelineationWsh");
        app.DoEvents();
        map->Refresh();
        m_nameForm.Unload();
        edit->Commit("PourWsh");
        // Emptied after the commit so that a later error, for example while selecting, does not
        // make the catch block discard an edit that is already complete.
        edit.reset();

        // The selection is a convenience: when the map has no layer for the class, the stored
        // features stay and the run still counts as done.
        if (const auto layer = utils.GetpLayerByFeatureClassName(*map, watersheds->AliasName())) {
            // This text serves the progress message only; the selection below goes by the object
            // id.
            const std::string where = watersheds->OIDFieldName() + "=" + std::to_string(oid);
            manager.SetMsg("Apply selection on " + where);
            layer->SetSelection({oid});
            map->SelectionChanged();
            map->Refresh();
        }
    } catch (...) {
        // The error becomes a message and a return code and is not thrown on, so the cleanup after
        // the block runs for failures too.
        result = modMapTools::ReportRunError(std::current_exception(), title);
        m_nameForm.Unload();
        // Drops the watershed and its point together, so a failure between the two stores leaves
        // neither behind.
        if (edit)
            edit->Discard();
    }
    // Covers runs that failed before the earlier restore; after a successful run this is a second
    // call.
    environments.RestoreAll();
    if (manager.pUtils())
        manager.pUtils()->try2RemoveTempRasters(nullptr, "");
    return result;
}

} // namespace tools::maptools
