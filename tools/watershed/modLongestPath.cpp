/*
 * Runs the longest-flow-path computation over a set of drainage areas and stores one output
 * feature for each. PathWorker builds an AreaRun, which resolves the layers, reads the areas into
 * memory and opens the edit session, and then hands it to ForEachArea with a callback that
 * supplies each path. The loop replaces an area's earlier features through the run, so deletions
 * and new paths share one edit session. Commit ends that session; a run destroyed before it keeps
 * none of the edits.
 */
#include "tools/watershed/modLongestPath.h"

#include "basin/common/LongestFlowPathTrace.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modWorker.h"

#include <optional>

namespace tools::watershed::modLongestPath
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;
using shell::modConst::kErrGeneralFailure;

constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold for non-ASCII text.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The order matters: layers, fields and spatial references are checked and the areas are read
// before the edit session opens, so a failure in those steps leaves no session behind.
AreaRun::AreaRun(platform::host::Application& app, const framework::QvLayers& layers,
                 const std::string& source, const std::string& areaTag,
                 const std::string& outputTag, const std::string& gridTag)
    : m_app(app), m_source(source)
{
    m_areaLayer = &modWatershed::DefinitionOf(layers, areaTag, source, kBadLayers);
    m_outputLayer = &modWatershed::DefinitionOf(layers, outputTag, source, kBadLayers);
    const auto areas = modWatershed::FeatureClassOf(*m_areaLayer);
    const auto outputRead = modWatershed::FeatureClassOf(*m_outputLayer);
    const std::string idField = modWatershed::FieldName(*m_areaLayer, *areas, "NERINID", source);
    m_drainIdField = modWatershed::FieldName(*m_outputLayer, *outputRead, "DRAINID", source);
    // With an empty gridTag both m_flowDir and m_cells stay empty. FlowDirections, Cells,
    // CellArea, IsOneCell and Inlets dereference them without a check, so they may be called only
    // on a run made with a grid.
    if (!gridTag.empty()) {
        m_flowDir = shell::modWorker::InputRaster(layers, gridTag, source, kBadLayers);
        const std::string& wkt = m_flowDir->GetSpatialReference().wkt;
        // A grid without a reference text is compared as Unknown instead of having empty text
        // parsed.
        const auto reference =
            wkt.empty() ? geo::SpatialReference::Unknown() : geo::SpatialReference::FromWkt(wkt);
        for (const auto& [featureClass, definition] :
             {std::pair{areas.get(), m_areaLayer}, std::pair{outputRead.get(), m_outputLayer}})
            modWatershed::CheckSameReference(*featureClass, *definition, reference,
                                             m_flowDir->Name(), source);
    }

    // The areas are read first, so that no cursor stays open on a store the run writes.
    std::unique_ptr<gdb::Cursor> cursor;
    std::int32_t count = 0;
    if (shell::modQuellithFunctions::GetSelectionOrAllCursor(*m_areaLayer->pLayer(), cursor, count,
                                                             m_selection) != 0)
        shell::modWorker::Raise(kErrGeneralFailure, source,
                                "Could not get the selection set for " + m_areaLayer->Name() +
                                    ",Operation cancelled!");
    // A null identifier is accepted here and rejected only when ForEachArea reaches that area. If
    // the third area has none, the run stops after two were processed, and their edits are dropped
    // with the rest.
    const int idIndex = areas->FindField(idField);
    while (const auto row = cursor->NextRow())
        m_areas.push_back({row->OID(), row->Shape(), row->Value(idIndex)});
    cursor.reset();

    shell::Quellith9Context::Instance().Utils().Try2RegisterAsVersioned(outputRead.get(), true);
    m_edits = std::make_unique<modWatershed::RunEdits>(app);
    m_output = m_edits->Writable(*m_outputLayer->pLayer());
    if (m_flowDir)
        m_cells = m_flowDir->Read();
}

// Defined here and not in the header because InletPoints is only forward-declared there, and
// std::unique_ptr needs the complete type to delete it. Members are destroyed in reverse order, so
// m_edits, declared last, goes before m_output.
AreaRun::~AreaRun() = default;

// In square units of the grid's reference: cells of 30 by 30 give 900. Needs a run made with a
// grid.
double AreaRun::CellArea() const { return m_flowDir->CellSizeX() * m_flowDir->CellSizeY(); }

bool AreaRun::IsOneCell(const geo::Geometry& area) const
{
    const auto [rounded, cell] = basin::common::RoundedAreas(area.Area(), CellArea());
    return rounded == cell;
}

// Clearing goes through m_output, inside the edit session, so a later failure or cancel undoes it
// as well. The constructor must therefore have finished before this is called.
void AreaRun::AskAboutExistingOutput(const std::string& function)
{
    const std::string stored = m_outputLayer->GetTagValue("DrainageArea");
    const std::string& alias = m_areaLayer->Alias();
    int answer = platform::ui::kYes;
    if (!stored.empty()) {
        // The same drainage area as last time, ignoring case, needs no question, and the existing
        // features stay; ForEachArea then replaces them area by area.
        if (Upper(stored) == Upper(alias))
            return;
        answer = platform::ui::MsgBox(
            stored + " is being used as " + m_areaLayer->TagName() + "\nDo you want to use " +
                alias + " for " + m_outputLayer->TagName() + " and overwrite the layer " +
                m_outputLayer->Alias() +
                "?\n(Yes- Clear all the records, No- Cancel the operation)",
            platform::ui::kYesNo, "");
        // This question has no separate cancel button, so No is turned into the cancel that is
        // raised below. In the other question No means going on without clearing.
        if (answer != platform::ui::kYes)
            answer = platform::ui::kCancel;
    } else {
        answer = platform::ui::MsgBox(
            "'DrainageArea' tag is not assigned for the " + function +
                " function.\nDo you want to use " + alias + " as Drainage Area for " + function +
                " computations?\n(Yes- Clear all existing " + function +
                " records(if any), No- Do not clear, Cancel- Cancel the operation)",
            platform::ui::kYesNoCancel, "");
    }
    if (answer == platform::ui::kCancel)
        shell::modWorker::Raise(20000, m_source, std::string(shell::modConst::kMsgCancelledByUser));
    if (answer == platform::ui::kYes)
        m_output->DeleteRows(nullptr);
}

void AreaRun::DeleteEarlier(const Variant& nerinId)
{
    const auto filter = gdb::QueryFilter::Where(gdb::Where::Equals(m_drainIdField, nerinId));
    m_output->DeleteRows(&filter);
}

// An empty shape still stores a feature carrying the identifier, so a one-cell area has a record
// in the output even though it has no path.
void AreaRun::Store(const Variant& nerinId, const std::optional<geo::Geometry>& shape)
{
    auto feature = m_output->CreateFeature();
    if (shape)
        feature->SetShape(*shape);
    feature->SetValue(m_drainIdField, nerinId);
    feature->Store();
}

void AreaRun::ShowTraceGrids(framework::QvProgWorkMgr& manager,
                             const basin::common::TraceGrids& grids) const
{
    const auto debug = shell::modWorker::DebugGrids::Of(manager);
    if (!debug.on || !m_flowDir)
        return;
    auto environment = platform::analysis::AnalysisContext::Instance().Default();
    const std::pair<const char*, const std::optional<platform::raster::AnyGrid>*> shown[] = {
        {"Boundary", &grids.boundary},
        {"FlowDir", &grids.clippedDirections},
        {"FlowLength", &grids.flowLength},
        {"MaxFlowLength", &grids.maximumFlowLength},
        {"Inlet", &grids.inlet}};
    // A trace need not fill all of its grids; the empty ones are skipped.
    for (const auto& [name, grid] : shown)
        if (*grid)
            shell::modWorker::ShowIntermediateGrid(debug, m_app, **grid, environment, name, name);
}

// While the session is open, reading goes through it; after Commit has released m_edits, the class
// comes directly from the layer definition.
std::shared_ptr<gdb::FeatureClass> AreaRun::Readable(const framework::QvLayer& definition)
{
    return m_edits ? m_edits->Readable(*definition.pLayer())
                   : modWatershed::FeatureClassOf(definition);
}

// Made at the first call with the grid's reference and reused afterwards. The run owns the object,
// so the returned reference must not outlive the run.
basin::common::InletPoints& AreaRun::Inlets(framework::QvProgWorkMgr& manager)
{
    if (!m_inlets)
        m_inlets = std::make_unique<basin::common::InletPoints>(
            &manager, m_flowDir->GetSpatialReference().wkt);
    return *m_inlets;
}

// Releasing m_edits makes a second call do nothing. If saving throws, the release is not reached
// and the session lasts until the run is destroyed.
void AreaRun::Commit(const std::string& operationName)
{
    if (m_edits)
        m_edits->Commit(operationName);
    m_edits.reset();
}

void AreaRun::RestoreSelection() const
{
    m_areaLayer->pLayer()->SetSelection(m_selection);
    if (const auto document = m_app.Document())
        if (const auto map = document->FocusMap()) {
            map->SelectionChanged();
            map->Refresh();
        }
}

// The run must have been made with a grid, because the one-cell test needs the cell size.
// Identifiers should be unique among the areas: a second area with the same one would match and
// delete the path stored for the first.
void ForEachArea(platform::host::Application& app, AreaRun& run, const std::string& source,
                 const std::string& rangeText,
                 const std::function<geo::Geometry(const Area& area)>& fn)
{
    const auto count = static_cast<std::int64_t>(run.Areas().size());
    shell::modWorker::Progress progress(app);
    if (count > 1)
        progress.Range(count, rangeText);
    app.GetMouseCursor().SetCursor(platform::host::kCursorBusy);
    app.GetStatusBar().SetMessage(0, "Computing longest flow path..");
    auto& cancel = app.GetCancelTracker();
    cancel.Reset();
    std::int64_t index = 0;
    for (const Area& area : run.Areas()) {
        ++index;
        if (!cancel.Continue())
            shell::modWorker::Raise(20000, source,
                                    std::string(shell::modConst::kMsgCancelledByUser));
        // This test precedes DeleteEarlier, since the deletion filter compares the output with
        // this very value.
        if (area.nerinId.IsNull())
            shell::modWorker::Raise(kErrGeneralFailure, source,
                                    "NerinID is not assigned to the drainage feature!");
        run.DeleteEarlier(area.nerinId);
        // fn is not called for a one-cell area, so a callback can count on getting larger or
        // differently sized areas only.
        if (run.IsOneCell(area.shape))
            run.Store(area.nerinId, std::nullopt);
        else
            run.Store(area.nerinId, fn(area));
        if (count > 1)
            progress.Step("Computing longest flow path " + std::to_string(index));
    }
}

std::int32_t PathWorker(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                        const std::shared_ptr<framework::QvLayers>& layers,
                        const std::string& title, const PathWork& work)
{
    constexpr const char* kOperation = "Longest Flow Path";
    std::int32_t status = 0;
    // Declared outside the try block, the run is still alive in the catch and is destroyed on
    // return, while raster is destroyed on leaving the try block. If the constructor throws, the
    // optional simply stays empty.
    std::optional<AreaRun> run;
    try {
        shell::modWorker::OpenVectorWorker(app, manager, layers, title, work.source);
        run.emplace(app, *layers, work.source, work.areaTag, "LongestFlowPath", "FlowDirGrid");
        if (work.drainageArea)
            run->AskAboutExistingOutput("Longest Flow Path");
        shell::modWorker::RasterRun raster(&app);
        raster.SetEnvironment(manager, run->FlowDirections());
        // The prepare call is evaluated once, before the loop starts and after the raster
        // environment is set. It is not tested for being empty, so each command must supply it.
        ForEachArea(app, *run, work.source, work.rangeText, work.prepare(*run));
        // The alias recorded here is what AskAboutExistingOutput compares next time; a later run
        // on the same drainage area then asks nothing.
        if (work.drainageArea)
            run->OutputLayer().SetTagValue("DrainageArea", run->AreaLayer().Alias());
        run->Commit(kOperation);
        if (work.restoreSelection)
            run->RestoreSelection();
    } catch (...) {
        // The run's edits are discarded with it: a stopped run leaves the paths as they were.
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed::modLongestPath
