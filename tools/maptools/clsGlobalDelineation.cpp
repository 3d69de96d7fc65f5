/*
 * Delineates the watershed of a clicked point in two parts: the local part from the grids of the
 * cataloging unit it lies in, and the units upstream of it, found by tracing the unit network.
 * Activation reads the configuration and lets the user choose parameters; a left press sends the
 * layer request and starts the worker. The worker calls DelineateLocal, StoreFeatures and
 * ComputeParameters in that order and passes their results along in one Run. Rows are written in a
 * single edit session, committed after the last step and discarded when a step throws.
 */
#include "tools/maptools/clsGlobalDelineation.h"

#include "basin/params/IExtractParams.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/RingCleanUp.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/Path.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/frmSelection.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"

#include <optional>
#include <set>

namespace tools::maptools
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
namespace functions = shell::modQuellithFunctions;
using modMapTools::Fail;
using modMapTools::FieldName;
using platform::com::Variant;

constexpr const char* kTitle = "Global Point Delineation";
constexpr const char* kWrapperSource = "GlobalPointDelineationWp";
constexpr const char* kSource = "GlobalPointDelineationWk";
// Stands in for the field's own length when the class has no such field or gives no length; it
// equals the width in the layer request.
constexpr std::size_t kRelatedOidsWidth = 250;

void Show(const std::string& text, const std::string& title = {})
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

/// The value text of the cell under the point ("NoData" for a cell without data), as a raster
/// layer of the grid identifies it; nothing outside the grid.
std::optional<std::string> IdentifyGrid(const platform::raster::RasterDataset& grid,
                                        const geo::Point& point)
{
    const auto cell = grid.Geometry().CellAt(point.x, point.y);
    // Outside the grid is kept apart from NoData, because DelineateLocal refuses a point outside
    // the flow-direction grid but goes on from a cell without data.
    if (!cell)
        return std::nullopt;
    const auto value = grid.ReadPixel(cell->row, cell->col);
    return value ? platform::com::FormatDouble(*value) : std::string("NoData");
}

std::string PointText(const geo::Point& point)
{
    return "Point: x = " + platform::com::FormatDouble(point.x) +
           ", y = " + platform::com::FormatDouble(point.y);
}

// An empty name and a platform error both become null, so that the caller can name the class in
// its own message. Other exceptions pass through.
std::shared_ptr<gdb::FeatureClass> OpenClassIn(gdb::Workspace& workspace, const std::string& name)
{
    if (name.empty())
        return nullptr;
    try {
        return workspace.OpenFeatureClass(name);
    } catch (const platform::Error&) {
        return nullptr;
    }
}

} // namespace

/// What one run of the worker hands from step to step.
struct clsGlobalDelineation::Run {
    Run(framework::QvProgWorkMgr& m, host::Application& a, std::string t)
        : manager(m), app(a), title(std::move(t))
    {
    }
    // Manager and application are held by reference and must outlive the run.
    framework::QvProgWorkMgr& manager;
    host::Application& app;
    std::string title;
    modMapTools::AnalysisDefaults environments;
    // Filled by StoreFeatures and emptied after the commit, so a value here means that there are
    // edits to discard.
    std::optional<modMapTools::EditRun> edit;
    std::shared_ptr<framework::QvLayer> junctionLayer, edgeLayer, unitLayer, watershedLayer,
        pointLayer;
    // Taken from the layers above. New rows are not created through these but through the classes
    // the edit run opens.
    std::shared_ptr<gdb::FeatureClass> junctions, edges, units, watersheds, points;
    std::optional<platform::raster::RasterDataset> flowDir, streams;
    std::shared_ptr<platform::network::GeometricNetwork> network;
    std::shared_ptr<gdb::RelationshipClass> relationship;
    // Results of DelineateLocal. The watershed is present whenever that returns true; the pour
    // point may be missing, which StoreFeatures tests.
    std::optional<geo::Geometry> localWatershed;
    std::optional<geo::Point> pourPoint;
    /// The cell size of the unit's grid when the point lies in one of its catchments.
    double cellSize = 0;
    std::string unitFolder;
    // Both point to the same row when no unit lies upstream; ComputeParameters compares the
    // pointers to tell the two cases apart.
    std::shared_ptr<gdb::Row> localPart, globalFeature;
    // Object ids of the upstream units, separated by commas; empty when there are none.
    std::string relatedOids;
    // The layers' selectability as it was before the trace. It is set only while something remains
    // to be put back.
    std::shared_ptr<framework::common::dCollection> selectability;
    // Messages gathered while parameters are computed; the worker shows them after the commit.
    std::string engineText, procedureText;
};

void clsGlobalDelineation::OnCreated() { m_unresolved = true; }

// Changes the polygon in place and returns the same object, not a copy.
geo::Geometry& clsGlobalDelineation::polygonCleanUp(geo::Geometry& polygon)
{
    try {
        geo::KeepLongestRings(polygon);
    } catch (const std::exception&) {
        // The polygon comes back as it was given.
    }
    return polygon;
}

geo::Geometry clsGlobalDelineation::JoinedWatershed(const std::vector<geo::Geometry>& parts,
                                                    const geo::SpatialReference* reference)
{
    return geo::JoinedPolygon(parts, reference);
}

// Both tolerances are counts of cells. They become map distances only once a grid's cell size is
// known: 6 cells of 30 units make 180.
void clsGlobalDelineation::ReadConfiguration()
{
    m_snapCells = modMapTools::CellsOfConfiguration(FunctionParam("SnapToleranceNumCells"), 6);
    m_searchCells =
        modMapTools::CellsOfConfiguration(FunctionParam("SearchToleranceNumCells"), 0.5);
    // Read anew at each activation. DelineateLocal writes the folder it has used back to the
    // configuration under this name.
    m_dataPath = FunctionParam("DataPath");
    m_flowDirGrid = FunctionParam("FlowDirGrid");
    m_streamGrid = FunctionParam("StreamGrid");
    m_catchment = FunctionParam("Catchment");
    m_adjointCatchment = FunctionParam("AdjointCatchment");
    m_networkName = FunctionParam("NetworkName");
    m_relationshipName = FunctionParam("RelationshipName");
}

void clsGlobalDelineation::OnClick()
{
    try {
        const auto& app = Application();
        if (!app || !DocumentSaved(kTitle))
            return;
        if (shell::RefusedInLayoutView(*app, Caption()))
            return;
        ReadConfiguration();
        // A snap distance of the configuration the snap form cannot take is said now.
        modMapTools::CellCount(m_snapCells, "The snap tolerance SnapToleranceNumCells");

        // Emptied before the form opens: after a cancel the tool still delineates, but computes no
        // parameters.
        m_chosen = std::make_shared<framework::QvFields>();
        auto& context = shell::Quellith9Context::Instance();
        std::shared_ptr<framework::QvFields> definitions;
        if (const auto manager = context.pProgWorkMgr) {
            std::string config = context.sConfigName;
            if (const auto node = manager->GetFunctionParamNode(config, "WshParams", "QvFields"))
                definitions = manager->GetQvFields(node);
        }
        // Without a WshParams node the form opens on an empty list instead of on null.
        if (!definitions)
            definitions = std::make_shared<framework::QvFields>();
        shell::frmSelection selection;
        selection.Init(definitions, 1);
        selection.Show(platform::ui::kModal);
        if (selection.bCancelled)
            return;
        const auto chosen = selection.cQvFields;
        selection.Unload();
        // Only definitions marked as required are kept, under their tag names; the layer request
        // and ComputeParameters both work from this list.
        if (chosen)
            for (const auto& field : *chosen)
                if (field && field->Required())
                    m_chosen->Add(field, field->TagName());
    } catch (...) {
        modMapTools::ShowActivationError(std::current_exception());
    }
}

void clsGlobalDelineation::OnMouseMove(std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    SetCursor(host::kCursorCrosshair);
}

void clsGlobalDelineation::OnMouseDown(std::int32_t button, std::int32_t, std::int32_t x,
                                       std::int32_t y)
{
    try {
        if (!DocumentSaved(kTitle) || button != 1)
            return;
        m_point = MapPointAt(x, y);
        GlobalPointDelineationWp();
        // Tested before the marker is drawn, so a request that was not resolved leaves nothing on
        // the map.
        if (m_unresolved)
            return;
        const auto map = FocusMap();
        modMapTools::DrawPointMarker(*map, m_point, "DelineationPnt");
        map->Refresh();
        // Lets the host handle its pending events, so that the marker can appear before the long
        // run begins.
        Application()->DoEvents();
        GlobalPointDelineationWk(*shell::Quellith9Context::Instance().pProgWorkMgr, m_layers,
                                 kTitle);
    } catch (...) {
        modMapTools::ShowHandlerError(std::current_exception());
    }
}

void clsGlobalDelineation::GlobalPointDelineationWp()
{
    // The lists run parallel to the five tags, so an entry must keep its position in each of them.
    // The third entries, for instance, describe CUPolygon: input 1, creation 0, shape type 4. The
    // first three layers are inputs, the last two outputs.
    shell::LayerRequest request;
    request.tags = "CUJunction,CUEdge,CUPolygon,GlobalWatershed,GlobalWatershedPoint";
    request.inputs = "1,1,1,0,0";
    request.creation = "0,0,0,2,2";
    request.layerTypes = "0,0,0,0,0";
    request.shapeTypes = "1,3,4,4,1";
    request.names = request.tags;
    request.descriptions = request.tags;
    request.aliases = request.tags;
    // A definition gives the layer tag and the field tag, then must-exist, type, width, decimals
    // and allow-null, then name, alias and description. NAME of GlobalWatershed thus need not
    // exist beforehand, has type 4, width 25 and no decimals, and may be Null.
    request.fieldDefinitions = {
        "CUPolygon, NAME, 1, 4, 25, 0, 1, Name, Name, Name",
        "GlobalWatershedPoint, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "GlobalWatershedPoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "GlobalWatershedPoint, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "GlobalWatershedPoint, DESCRIPTION, 0, 4, 25, 0, 1, Descript, Descript, Description",
        "GlobalWatershed, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "GlobalWatershed, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "GlobalWatershed, NAME, 0, 4, 25, 0, 1, Name, Name, Name",
        "GlobalWatershed, DESCRIPTION, 0, 4, 25, 0, 1, Descript, Descript, Description",
        "GlobalWatershed, GLOBALWSHD, 0, 1, 8, 0, 1, GlobalWshd, GlobalWshd, GlobalWshd",
        "GlobalWatershed, RELATEDOIDS, 0, 4, 250, 0, 1, RELATEDOIDS,RELATEDOIDS, RELATEDOIDS"};
    // The chosen parameters become fields of GlobalWatershed, where ComputeParameters later looks
    // for a column by name or alias. The list is null until an activation has got as far as
    // creating it.
    if (m_chosen)
        for (const auto& field : *m_chosen)
            request.fieldDefinitions.push_back(
                "GlobalWatershed, " + field->TagName() + ", " + std::to_string(field->MustExist()) +
                ", " + std::to_string(field->FieldType()) + ", " +
                std::to_string(field->FieldWidth()) + ", " + std::to_string(field->Decimals()) +
                ", " + std::to_string(field->AllowNull()) + ", " + field->Name() + ", " +
                field->Alias() + ", " + field->Desc());
    // A request without a result leaves the earlier layers in place; the caller must go by
    // m_unresolved, not by m_layers.
    if (auto layers = modMapTools::RequestLayersWp(*Application(), request, kTitle, kWrapperSource,
                                                   sHelpTopic(), m_unresolved, true))
        m_layers = std::move(layers);
}

// Runs one delineation from the checks to the closing message. It returns 0 on success and also
// when the point lies outside the unit's grid, otherwise what ReportRunError gives. Errors of the
// steps arrive as exceptions and are dealt with in the one catch below.
std::int32_t
clsGlobalDelineation::GlobalPointDelineationWk(framework::QvProgWorkMgr& manager,
                                               const std::shared_ptr<framework::QvLayers>& layers,
                                               const std::string& title)
{
    auto& context = shell::Quellith9Context::Instance();
    Run run(manager, *Application(), title);
    std::int32_t result = 0;
    const auto map = FocusMap();
    try {
        if (!shell::modWorker::UniqueIdManagerRuns(run.app))
            Fail(20003, kSource, std::string(shell::modConst::kMsgTallyholdNotFound));
        if (!context.pProgWorkMgr) {
            Show(std::string(shell::modConst::kMsgFrameworkNotLoaded));
            return 0;
        }
        shell::modWorker::CheckLayers(layers, kSource,
                                      "Problem with the input layers,Operation cancelled!",
                                      "Problem with input layers,Operation cancelled!");
        shell::modWorker::ShowDebugListing(manager, *layers, title);
        run.junctionLayer = modMapTools::LayerOf(*layers, "CUJunction");
        run.edgeLayer = modMapTools::LayerOf(*layers, "CUEdge");
        run.unitLayer = modMapTools::LayerOf(*layers, "CUPolygon");
        run.watershedLayer = modMapTools::LayerOf(*layers, "GlobalWatershed");
        run.pointLayer = modMapTools::LayerOf(*layers, "GlobalWatershedPoint");

        if (!DelineateLocal(run))
            return 0; // the point lies outside the unit's grid: told; the marker stays
        StoreFeatures(run);
        // Parameters are optional: without a choice the watershed and its point are stored all the
        // same.
        if (m_chosen && m_chosen->Count() > 0)
            ComputeParameters(run);

        run.app.DoEvents();
        map->Refresh();
        SetCursor(host::kCursorBusy);
        // Committed only now, so that an error while computing parameters also takes back the
        // features stored before. The reset then keeps the catch below from discarding what is
        // already committed.
        run.edit->Commit("PourWsh");
        run.edit.reset();
        functions::RestoreLayerSelectability(*map, *run.selectability);
        // Emptied after restoring, so that a later error does not restore a second time.
        run.selectability.reset();

        // Shown after the commit: the features are stored even when some parameters could not be
        // computed.
        if (!run.engineText.empty())
            Show(run.engineText + "\r\nSome parameters may not have been computed!", title);
        if (!run.procedureText.empty())
            manager.ShowMsgBox("WARNING\r\n" + run.procedureText, title, true);
        else
            Show("Global Point Delineation operation successfully completed.", title);
    } catch (...) {
        result = modMapTools::ReportRunError(std::current_exception(), title);
        // The form is a member and outlives the run, so a failed run has to unload it just as
        // StoreFeatures does at its end.
        m_nameForm.Unload();
        // Empty if the error came before StoreFeatures opened the session or after the commit.
        if (run.edit)
            run.edit->Discard();
        if (run.selectability)
            functions::RestoreLayerSelectability(*map, *run.selectability);
    }
    // After a complete run this is the second call, as StoreFeatures has restored the defaults
    // already; it matters for runs that failed earlier.
    run.environments.RestoreAll();
    // A successful run has removed both graphics in StoreFeatures; these calls clear them after an
    // error.
    functions::DeleteNamedElements(map->Graphics(), "DelineationPnt");
    functions::DeleteNamedElements(map->Graphics(), "DelineationWsh");
    if (manager.pUtils())
        manager.pUtils()->try2RemoveTempRasters(nullptr, "");
    return result;
}

// Finds the unit of the point, opens its grids and classes and delineates the local watershed into
// the run. It returns false only when the point lies outside the flow-direction grid, which the
// user has then been told; other failures and cancels are thrown. No edit session is open yet, so
// there are no stored features to take back.
bool clsGlobalDelineation::DelineateLocal(Run& run)
{
    auto& context = shell::Quellith9Context::Instance();
    auto& utils = context.Utils();

    // The folder of the units: the stored one unless it failed before, else the user's choice.
    bool opened = !m_dataPath.empty() && !m_dataPathSuspect &&
                  utils.OpenRasterWorkspace(platform::sys::NormalizePath(m_dataPath)) != nullptr;
    if (!opened) {
        std::string location = m_dataPath;
        std::string path;
        std::shared_ptr<gdb::Workspace> workspace;
        const std::int32_t error = functions::BrowseForDataPath(
            run.app.hWnd(), location, path,
            "Select the data path to the preprocessed cataloging units", workspace);
        // A missing workspace with an error code means an unusable folder, without one a cancel.
        // In this file Fail gets 20000 for a cancel by the user and 20003 for the other failures.
        if (!workspace) {
            if (error != 0)
                Fail(20003, kSource, "Invalid DataPath");
            Fail(20000, kSource, "Operation cancelled by the user!");
        }
        m_dataPath = path;
    }
    // The unit's name is appended directly to this path: without the separator, /data/units and
    // 0102 would give /data/units0102.
    m_dataPath = platform::sys::WithTrailingSeparator(m_dataPath);
    // Written back before the folder's contents are checked. If they prove incomplete,
    // m_dataPathSuspect makes the next run ask for a folder instead of reusing this one.
    run.manager.SetFunctionParam(context.sConfigName, "GlobalPointDelineation", "DataPath",
                                 m_dataPath);

    // A missing layer gives a null class, so the tests below cover missing layers and missing
    // classes together.
    const auto classOf = [](const std::shared_ptr<framework::QvLayer>& layer) {
        return layer ? modMapTools::ClassOfLayer(layer->pLayer().get()) : nullptr;
    };
    run.junctions = classOf(run.junctionLayer);
    run.edges = classOf(run.edgeLayer);
    run.units = classOf(run.unitLayer);
    run.watersheds = classOf(run.watershedLayer);
    if (!run.watersheds)
        Fail(20003, kSource,
             "Could not create the GlobalWatershed feature class in the target dataset.");
    run.points = classOf(run.pointLayer);
    if (!run.points)
        Fail(20003, kSource,
             "Could not create the GlobalWatershedPoint feature class in the target dataset.");
    if (!run.junctions || !run.edges || !run.units)
        Fail(20003, kSource, "Problem with input layers,Operation cancelled!");

    // The unit of the point, by its name.
    const std::string nameField = FieldName(*run.unitLayer, "NAME");
    const auto unit = modMapTools::FeatureAt(*run.units, m_point);
    if (!unit)
        Fail(20003, kSource, "Could not find the corresponding Cataloging Unit Polygon!");
    // Null and an empty text are treated alike: neither can name a folder.
    const Variant unitName = unit->Value(nameField);
    m_unitName = unitName.IsNull() ? std::string() : unitName.ToString();
    if (m_unitName.empty())
        Fail(20003, kSource, "Null value found for " + nameField + " in " + run.unitLayer->Name());
    // The name comes from data: it may only name one folder inside the data path.
    const std::filesystem::path dataFolder(m_dataPath);
    // A name such as ../x or a/b is refused here, before it is used to open anything.
    if (!platform::sys::IsPlainPathComponent(m_unitName) ||
        !platform::sys::LiesInside(dataFolder / m_unitName, dataFolder))
        Fail(20003, kSource,
             "The Cataloging Unit name " + m_unitName + " in " + run.unitLayer->Name() +
                 " is not the name of one folder in " + m_dataPath + "!");

    // The unit's grids.
    run.unitFolder = m_dataPath + m_unitName;
    if (!utils.OpenRasterWorkspace(run.unitFolder))
        Fail(20003, kSource,
             "The point of interest is in Cataloging Unit " + run.unitFolder +
                 " for which there are no supporting data for local delineation!");
    // An empty or missing grid marks the data path as suspect before failing, so that the next
    // press lets the user choose another folder rather than fail in the same way.
    const auto openGrid = [&](const std::string& name) {
        auto grid = name.empty() ? std::nullopt : utils.OpenRasterDataset(name, run.unitFolder);
        if (!grid) {
            m_dataPathSuspect = true;
            Fail(20003, kSource, "Could not find " + name);
        }
        return grid;
    };
    run.flowDir = openGrid(m_flowDirGrid);
    // The analysis defaults follow the flow-direction grid from here until StoreFeatures has the
    // pour point and restores them.
    run.environments.Set(run.manager, *run.flowDir);
    run.streams = openGrid(m_streamGrid);

    // The unit's database and its catchments.
    const std::string database = run.unitFolder + "/" + m_unitName + ".gpkg";
    // The database bears the unit's name inside the unit's folder: for unit 0102 under
    // /data/units/ it is /data/units/0102/0102.gpkg.
    const auto unitWorkspace =
        std::filesystem::is_regular_file(database) ? utils.OpenFeatureWorkspace(database) : nullptr;
    if (!unitWorkspace) {
        m_dataPathSuspect = true;
        Fail(20003, kSource, "Could not open " + database);
    }
    const auto openClass = [&](const std::string& name) {
        auto featureClass = OpenClassIn(*unitWorkspace, name);
        if (!featureClass) {
            m_dataPathSuspect = true;
            Fail(20003, kSource, "Could not find " + name);
        }
        return featureClass;
    };
    const auto catchments = openClass(m_catchment);
    const auto adjoints = openClass(m_adjointCatchment);

    // The unit network and the relationship of its junctions to the units.
    run.network = functions::FindGeometricNetwork(run.edges->GetWorkspace(), m_networkName);
    if (!run.network)
        Fail(20003, kSource, "Could not find the network " + m_networkName);
    // Network and relationship are looked up in the workspace of the edge class, not in the unit's
    // own database opened above.
    run.relationship =
        functions::FindRelationshipClass(run.edges->GetWorkspace(), m_relationshipName);
    if (!run.relationship)
        Fail(20003, kSource, "Could not find the relation " + m_relationshipName);
    const auto origin = run.relationship->OriginClass();
    const auto destination = run.relationship->DestinationClass();
    // StoreFeatures asks this relationship for the objects related to a junction and takes them
    // for units. That holds only with the units as origin and the junctions as destination.
    if (!origin || !destination || origin->AliasName() != run.units->AliasName() ||
        destination->AliasName() != run.junctions->AliasName()) {
        m_dataPathSuspect = true;
        Fail(20003, kSource,
             "The relationship does not have " + run.unitLayer->Name() + " and " +
                 run.junctionLayer->Name() + " as origin and destination classes respectively!");
    }

    // A NoData cell passes this test, since IdentifyGrid returns a text for it.
    if (!IdentifyGrid(*run.flowDir, m_point)) {
        modMapTools::RefuseOutsideData(m_point, run.title);
        return false;
    }
    // Both output classes are edited in one session: they must share a workspace.
    if (!host::IsSameWorkspace(*run.points->GetWorkspace(), *run.watersheds->GetWorkspace()))
        Fail(20003, kSource,
             "The " + run.pointLayer->Name() + " and " + run.watershedLayer->Name() +
                 " layers lie in two workspaces (" + run.points->GetWorkspace()->PathName() +
                 " and " + run.watersheds->GetWorkspace()->PathName() +
                 "): both are stored in one edit session of one workspace.");

    // The snap decision.
    if (!modMapTools::DecideSnap(IdentifyGrid(*run.streams, m_point), m_snapForm, m_snapCells,
                                 m_snap, m_onStream))
        Fail(20000, kSource, "Operation cancelled by the user!");

    // Null when no preprocessed catchment covers the point. The user may still go on, without
    // snapping and with run.cellSize left at 0.
    const auto catchment = modMapTools::FeatureAt(*catchments, m_point);
    if (!catchment) {
        const int answer = platform::ui::MsgBox(
            PointText(m_point) +
                " is outside of preprocessed data!\nCatchment delineation will not be "
                "optimized and might take long time.",
            platform::ui::kOkCancel, run.title);
        if (answer == platform::ui::kCancel)
            Fail(20000, kSource, "Operation cancelled!");
    }
    SetCursor(host::kCursorBusy);
    if (catchment)
        run.cellSize = run.flowDir->CellSizeX();
    // With 6 snap cells of 30 units the distance is 180; without a catchment, or when snapping was
    // not chosen, it is 0.
    const double snapDistance = catchment && m_snap ? m_snapCells * run.cellSize : 0.0;
    const auto delineated = modMapTools::DelineatePoint(
        run.manager, run.environments, run.app, *run.flowDir, *run.streams, m_point, *catchments,
        *adjoints, catchment, "GRIDID", "GRIDID", snapDistance, m_onStream);
    if (!delineated)
        Fail(20003, kSource, "Problem delineating Catchment!");
    run.localWatershed = modMapTools::GeometryUnder(*delineated, "PourWSh");
    if (!run.localWatershed)
        Fail(20003, kSource, "No delineated Catchment returned!");
    // A missing pour point does not fail here; StoreFeatures refuses it.
    if (const auto pour = modMapTools::GeometryUnder(*delineated, "PourPnt"))
        run.pourPoint = pour->AsPoint();
    return true;
}

// Stores the local watershed, joins it with the units upstream, asks for name and comment and
// stores the outlet point. Rows are stored early because ids are read back from them, and again
// once their attributes are known. The session stays open at the end for ComputeParameters; the
// worker commits it.
void clsGlobalDelineation::StoreFeatures(Run& run)
{
    auto& utils = shell::Quellith9Context::Instance().Utils();
    const auto& map = FocusMap();
    const auto field = [&](const std::shared_ptr<framework::QvLayer>& layer, const char* tag) {
        return FieldName(*layer, tag);
    };

    // From here on an exception leads to a discard of everything written in the session.
    run.edit.emplace(run.app, run.watersheds->GetWorkspace(), kSource);
    const auto watershedClass = run.edit->OpenClass(run.watersheds->Name());
    const auto pointClass = run.edit->OpenClass(run.points->Name());
    run.localPart = watershedClass->CreateFeature();
    run.localPart->SetShape(*run.localWatershed);
    run.localPart->Store();
    // The simplified shape exists only in the row object until the next Store, which follows after
    // the name form. The union below reads it from that object.
    run.localPart->SetShape(run.localPart->Shape().Simplify());

    if (!run.pourPoint)
        Fail(20003, kSource, "No delineated point returned!");
    const geo::Point pour = *run.pourPoint;
    // The point takes the watershed's spatial reference, so that the search area and the stored
    // outlet are in the same system as the polygon.
    const auto pourGeometry = [&] {
        auto point = geo::Geometry::MakePoint(pour);
        point.SetSpatialReference(run.localWatershed->GetSpatialReference());
        return point;
    }();
    run.environments.RestoreAll();

    // The units upstream of the pour point on the unit network. Without a catchment the cell
    // size of the unit's grid still measures the search (a distance of 0 finds only edges
    // through the point itself).
    run.selectability = std::make_shared<framework::common::dCollection>();
    // Saved before the trace; putting it back is left to the worker, after the commit or in its
    // catch.
    functions::SaveLayerSelectability(*map, *run.selectability);
    // With 0.5 search cells and a cell of 30 units, edges within 15 units of the pour point count
    // as reached.
    const double searchDistance =
        (run.cellSize > 0 ? run.cellSize : run.flowDir->CellSizeX()) * m_searchCells;
    const auto area = pourGeometry.Buffer(searchDistance);
    const auto filter = gdb::QueryFilter::Spatial(area, gdb::SpatialRelation::Intersects);
    std::vector<geo::Geometry> upstream;
    std::vector<std::int64_t> unitIds;
    // Without an edge in reach the point is off the network: no unit is traced, and the watershed
    // consists of the local part alone.
    if (run.edges->Search(&filter, false)->NextRow()) {
        if (functions::TraceNetworkFromPoint(run.app, run.network, pour, 0, 0, searchDistance) != 0)
            Fail(20003, kSource, "Error occured during tracing upstream!");
        SetCursor(host::kCursorBusy);
        std::set<std::int64_t> seen;
        // The trace leaves its result as the selection of the junction layer, so nothing may
        // change that selection in between.
        for (const std::int64_t junctionId : run.junctionLayer->pLayer()->Selection()) {
            const auto junction = run.junctions->GetRow(junctionId);
            if (!junction)
                continue;
            // A unit reached through two junctions is one unit: listed and united once.
            for (const auto& unit : run.relationship->RelatedObjects(*junction))
                if (unit && seen.insert(unit->OID()).second) {
                    unitIds.push_back(unit->OID());
                    upstream.push_back(unit->Shape());
                }
        }
    }
    // Units 12, 7 and 31 give the text 12,7,31, in the order in which they were found.
    for (const auto oid : unitIds)
        run.relatedOids += (run.relatedOids.empty() ? "" : ",") + std::to_string(oid);
    // The list must fit the field's width (250 characters as the request makes it): a list
    // cut short would name the wrong units.
    const std::string relatedField = field(run.watershedLayer, "RELATEDOIDS");
    // The length is read from the class itself, since an existing GlobalWatershed class may have
    // another width than the request asks for.
    const int relatedIndex = watershedClass->GetFields().FindField(relatedField);
    const std::size_t width =
        relatedIndex >= 0 && watershedClass->GetFields()[relatedIndex].length > 0
            ? static_cast<std::size_t>(watershedClass->GetFields()[relatedIndex].length)
            : kRelatedOidsWidth;
    // With five-digit ids and a width of 250, 41 units take 245 characters and fit, while 42 take
    // 251 and are refused. The test comes before the name form, so the user does not type a name
    // in vain.
    if (run.relatedOids.size() > width)
        Fail(20003, kSource,
             "The " + std::to_string(unitIds.size()) + " upstream units of the point (" +
                 std::to_string(run.relatedOids.size()) + " characters) do not fit in the " +
                 std::to_string(width) + " characters of " + relatedField +
                 "; nothing was stored.");

    // One row then serves as both local and global watershed; otherwise a second row is created
    // for the union.
    if (upstream.empty()) {
        run.globalFeature = run.localPart;
    } else {
        SetCursor(host::kCursorBusy);
        // The local part joins the list of unit shapes, as the union is to cover the units and the
        // local part together.
        upstream.push_back(run.localPart->Shape());
        const geo::Geometry joined =
            JoinedWatershed(upstream, run.watersheds->GetSpatialReference().get());
        run.globalFeature = watershedClass->CreateFeature();
        run.globalFeature->SetShape(joined);
        run.globalFeature->Store();
    }

    if (const auto element = modMapTools::MakeWatershedElement(run.globalFeature->Shape())) {
        modMapTools::PlaceNamedElement(*map, element, "DelineationWsh");
        const auto envelope = utils.EnvelopeExpand(run.globalFeature->Shape().GetEnvelope(), 1.2);
        map->SetExtent({envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax});
        modMapTools::PlaceNamedElement(*map, element, "DelineationWsh");
    }
    map->Refresh();
    // Lets the map redraw, so that the outline can be seen while the modal form asks for a name.
    run.app.DoEvents();

    m_nameForm.Show(platform::ui::kModal);
    // A cancel here takes back the watershed rows already stored, because the exception makes the
    // worker discard the session.
    if (m_nameForm.bCancelled) {
        functions::DeleteNamedElements(map->Graphics(), "DelineationWsh");
        map->Refresh();
        Fail(20000, kSource, "Operation cancelled!");
    }
    SetCursor(host::kCursorBusy);
    // Both texts are copied before the form is unloaded further down.
    const std::string name = m_nameForm.txtName.Text();
    const std::string comment = m_nameForm.txtComment.Text();
    const auto& local = run.localPart;
    const auto& global = run.globalFeature;
    const auto watershedField = [&](const char* tag) { return field(run.watershedLayer, tag); };
    // The local row gets 0 first and the global row 1 afterwards. The order matters when both are
    // one row: it must end up as 1.
    local->SetValue(watershedField("GLOBALWSHD"), Variant(std::int32_t{0}));
    local->Store();
    if (!name.empty())
        global->SetValue(watershedField("NAME"), Variant(name));
    if (!comment.empty())
        global->SetValue(watershedField("DESCRIPTION"), Variant(comment));
    // For a joined watershed this value is provisional and replaced below by the id of the local
    // row.
    global->SetValue(watershedField("RELATEDOIDS"), Variant(run.relatedOids));
    global->SetValue(watershedField("GLOBALWSHD"), Variant(std::int32_t{1}));
    global->Store();
    // The id is not assigned here but read back from the stored row, so the Store above must come
    // first.
    const Variant globalId = global->Value(watershedField("NERINID"));
    // Global row, local row and outlet point all get the global row's NERINID as their DRAINID,
    // which ties the three together.
    global->SetValue(watershedField("DRAINID"), globalId);
    // Copied from the global row, so that an empty name or comment leaves the same value in both.
    // With a single row this assigns the row its own values.
    local->SetValue(watershedField("NAME"), global->Value(watershedField("NAME")));
    local->SetValue(watershedField("DESCRIPTION"), global->Value(watershedField("DESCRIPTION")));
    local->SetValue(watershedField("DRAINID"), globalId);
    // The list is non-empty exactly when there are two rows. With units 12 and 7 upstream and a
    // local row of id 40, the local row gets 12,7 and the global row gets 40.
    if (!run.relatedOids.empty()) {
        local->SetValue(watershedField("RELATEDOIDS"), Variant(run.relatedOids));
        global->SetValue(watershedField("RELATEDOIDS"), Variant(std::to_string(local->OID())));
    }
    global->Store();
    local->Store();

    // The outlet is stored at the pour point of the delineation, not at the pressed point m_point.
    auto outlet = pointClass->CreateFeature();
    outlet->SetShape(pourGeometry);
    if (!name.empty())
        outlet->SetValue(field(run.pointLayer, "NAME"), Variant(name));
    if (!comment.empty())
        outlet->SetValue(field(run.pointLayer, "DESCRIPTION"), Variant(comment));
    outlet->SetValue(field(run.pointLayer, "DRAINID"), globalId);
    outlet->Store();

    functions::DeleteNamedElements(map->Graphics(), "DelineationPnt");
    functions::DeleteNamedElements(map->Graphics(), "DelineationWsh");
    run.app.DoEvents();
    map->Refresh();
    m_nameForm.Unload();
    SetCursor(host::kCursorBusy);
}

// Computes the chosen parameters for the local part and writes them to its row; for a joined
// watershed it then combines them with those of the upstream units. It runs inside the session
// StoreFeatures opened and needs the flow-direction grid from DelineateLocal.
void clsGlobalDelineation::ComputeParameters(Run& run)
{
    auto& context = shell::Quellith9Context::Instance();
    SetCursor(host::kCursorBusy);
    std::shared_ptr<framework::common::dCollection> supporting;
    std::shared_ptr<framework::common::dCollection> parameters;
    functions::SetupWshParameters(&run.app, *m_chosen, FocusMap(), run.globalFeature, run.localPart,
                                  *run.watershedLayer, *run.unitLayer, run.procedureText,
                                  supporting, parameters, m_dataPath, m_unitName);
    // The setup may leave the collection null, but the entries below and the aggregation need one.
    if (!supporting)
        supporting = std::make_shared<framework::common::dCollection>();
    supporting->SetValue(Variant(context.pProgWorkMgr), "PROGMGR");
    supporting->SetValue(Variant(run.unitLayer), "HUCPOLYLAYER");

    const auto extract = std::dynamic_pointer_cast<basin::params::IExtractParams>(
        functions::CreateObjectByProgID("Basinkit9.ExtractParams"));
    // Null if the object could not be created or does not offer this interface. The failure
    // discards the stored watershed too.
    if (!extract)
        Fail(20003, kSource, "Basinkit9.ExtractParams could not be created.");
    // The loop below picks up the results from the Value of the chosen definitions.
    extract->ExtParametersByFeatureG(&run.manager, *run.localPart, &*run.flowDir, *m_chosen,
                                     run.engineText, parameters.get(), supporting.get());

    const bool joined = run.globalFeature != run.localPart;
    for (const auto& definition : *m_chosen) {
        if (!definition->Required())
            continue;
        // A value of blanks alone counts as not computed.
        const std::string value = framework::modUtils::Trim(definition->Value());
        if (value.empty()) {
            // Nothing computed: the aggregation leaves the parameter out.
            definition->SetRequired(false);
            continue;
        }
        // The column is sought by name, then by alias. A parameter with neither is skipped here
        // but stays required for the aggregation.
        const auto& fields = run.localPart->GetFields();
        int index = fields.FindField(definition->Name());
        if (index < 0)
            index = fields.FindField(definition->Alias());
        if (index < 0)
            continue;
        run.localPart->SetValue(index, Variant(value));
        if (!joined)
            run.globalFeature->SetValue(index, Variant(value));
    }
    // The rows are stored with their local values before the aggregation receives them.
    run.localPart->Store();
    if (joined)
        run.globalFeature->Store();
    SetCursor(host::kCursorBusy);

    // A watershed without upstream units has its final values already.
    if (joined) {
        functions::AggregateGlobalParameters(*m_chosen, run.globalFeature, run.localPart,
                                             run.relatedOids, *run.units, *run.watershedLayer,
                                             *run.unitLayer, run.procedureText, *supporting);
        // The aggregation shares the supporting collection, and its notes are read from there.
        // They are shown while the session is still open, before the worker commits.
        const std::string notes = supporting->GetValueString("MSG");
        if (!notes.empty())
            Show(notes);
    }
    SetCursor(host::kCursorBusy);
}

} // namespace tools::maptools
