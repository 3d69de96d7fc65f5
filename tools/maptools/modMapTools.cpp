/*
 * Holds the steps that map tools share between a click and its stored result: resolving layers
 * through the framework, reading the clicked cell, deciding on a snap, delineating, drawing and
 * editing. Failures are both shown to the user and reported to the host application. Two objects
 * carry state that has to be undone: AnalysisDefaults counts the environments it sets until
 * RestoreAll, and EditRun holds an edit operation that is discarded unless Commit is reached.
 */
#include "tools/maptools/modMapTools.h"

#include "basin/params/SupportingData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/raster/RasterDataset.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modQuellithFunctions.h"

#include <cmath>

namespace tools::maptools::modMapTools
{

namespace
{

namespace host = platform::host;
using shell::Quellith9Context;

void Show(const std::string& text, const std::string& title)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

} // namespace

RequestOutcome SendRequest(framework::QvProgWorkMgr& manager, const host::Application& app,
                           const shell::LayerRequest& request, const std::string& title,
                           const std::string& helpTopic)
{
    auto& context = Quellith9Context::Instance();
    // The entries of both vectors are told apart by position only, so adding or moving one shifts
    // what the wrapper gets for those after it. Without a document the map name stays empty.
    const std::vector<std::string> lists = {
        request.tags,         request.inputs,       request.creation,  request.layerTypes,
        request.shapeTypes,   request.featureTypes, request.allowNull, request.names,
        request.descriptions, request.aliases};
    std::string mapName;
    if (app.Document())
        mapName = manager.GetElementName(app.Document()->FocusMap().get());
    const std::vector<std::string> params = {title, context.sHelpFile, helpTopic,
                                             "0",   mapName,           context.sConfigName};
    RequestOutcome outcome;
    const auto result =
        manager.GetQvLayersByWrapper(&manager, lists, params, request.fieldDefinitions);
    // Three endings must stay apart: no result at all, layers under key "0", or no layers with
    // perhaps an error under key "1". Neither layers nor an error counts as a cancel in
    // RequestLayersWp.
    if (!result) {
        outcome.noResult = true;
        return outcome;
    }
    const platform::com::Variant layers = result->GetValue("0");
    outcome.layers = layers.IsObject() ? layers.As<framework::QvLayers>() : nullptr;
    if (!outcome.layers) {
        const platform::com::Variant error = result->GetValue("1");
        outcome.error = error.IsObject() ? error.As<framework::common::QvError>() : nullptr;
    }
    return outcome;
}

// Returns null only after the reason was reported, so a caller can simply stop. The flag
// unresolved becomes false with layers and true when the request ends without them; a missing
// manager or an exception leaves the caller's value, except that an absent result sets it if
// noResultSetsUnresolved is true.
std::shared_ptr<framework::QvLayers>
RequestLayersWp(const host::Application& app, const shell::LayerRequest& request,
                const std::string& title, const std::string& source, const std::string& helpTopic,
                bool& unresolved, bool noResultSetsUnresolved)
{
    auto& context = Quellith9Context::Instance();
    // The report names the error of this request only, never one left by an earlier one.
    context.lastFrameworkError.reset();
    try {
        const auto manager = context.pProgWorkMgr;
        if (!manager) {
            Show(std::string(shell::modConst::kMsgFrameworkNotLoaded), "");
            host::Application::ReportFailure(std::string(shell::modConst::kMsgFrameworkNotLoaded));
            return nullptr;
        }
        const RequestOutcome outcome = SendRequest(*manager, app, request, title, helpTopic);
        if (outcome.noResult) {
            if (noResultSetsUnresolved)
                unresolved = true;
            context.RaiseFrameworkError(20001, source, kNoResultText);
        }
        if (outcome.layers) {
            unresolved = false;
            return outcome.layers;
        }
        unresolved = true;
        // The tool's click ends here: cancelled (or refused), or failed with the request's error.
        if (outcome.error)
            framework::common::ErrorHandling::EndRun(
                *outcome.error, outcome.error->toString() + " " + kNoResultText, title);
        else
            host::Application::ReportCancel("");
        return nullptr;
    } catch (...) {
        ReportRunError(std::current_exception(), title);
        return nullptr;
    }
}

// An error pending in the context takes precedence over the exception passed in. It is dropped at
// the end, so a later failure is not reported with its text; the number of whichever error was
// told is returned.
std::int32_t ReportRunError(std::exception_ptr error, const std::string& title)
{
    namespace handling = framework::common::ErrorHandling;
    auto& context = Quellith9Context::Instance();
    std::int32_t number = 0;
    // What the user is told is how the tool's click ends: failed, or cancelled.
    if (const auto pending = context.lastFrameworkError) {
        number = pending->Number();
        handling::EndRun(*pending, pending->toString(), title);
    } else {
        const auto trapped = handling::TrappedError(error);
        number = trapped.Number();
        handling::EndRun(trapped, std::to_string(trapped.Number()) + ", " + trapped.Description(),
                         title);
    }
    context.lastFrameworkError.reset();
    return number;
}

// Reports the exception itself and, unlike ReportRunError, neither reads nor clears the pending
// framework error. Number 5 with separator ": " gives a text starting "5: ".
void ShowHandlerError(std::exception_ptr error, const std::string& separator,
                      const std::string& title)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    const std::string text = std::to_string(trapped.Number()) + separator + trapped.Description();
    Show(text, title);
    host::Application::ReportFailure(text);
}

void ShowActivationError(std::exception_ptr error)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    const std::string text = "CommandClick:" + trapped.Description();
    Show(text, "");
    host::Application::ReportFailure(text);
}

// Must not return: EditRun uses its editor pointer right after the check that calls this.
void Fail(std::int32_t number, const std::string& source, const std::string& description)
{
    Quellith9Context::Instance().RaiseFrameworkError(number, source, description);
}

void PlaceNamedElement(host::Map& map, const std::shared_ptr<host::GraphicElement>& element,
                       const std::string& name)
{
    // The old elements of this name go first; after the add, the deletion would take the new
    // element too. Repeated clicks thus replace the drawing instead of piling up.
    shell::modQuellithFunctions::DeleteNamedElements(map.Graphics(), name);
    shell::modQuellithFunctions::NameGraphicElement(*element, name);
    map.Graphics().AddElement(element, 0);
}

void DrawPointMarker(host::Map& map, const platform::geometry::Point& point,
                     const std::string& name)
{
    auto& utils = Quellith9Context::Instance().Utils();
    const auto marker = utils.CreateMarkerElement2(platform::geometry::Geometry::MakePoint(point),
                                                   utils.GetRGBColor(255, 0, 0), 6, 0);
    PlaceNamedElement(map, marker, name);
}

std::shared_ptr<host::GraphicElement>
MakeWatershedElement(const platform::geometry::Geometry& polygon)
{
    const std::int32_t red = host::Color{255, 0, 0, true}.Rgb();
    auto element = shell::modQuellithFunctions::CreatePolygonElement(polygon, 0, 2.0, red, 7, red);
    if (!element)
        return nullptr;
    return std::make_shared<host::GraphicElement>(std::move(*element));
}

std::optional<std::string> IdentifyRaster(const host::Layer& layer,
                                          const platform::geometry::Point& point)
{
    const auto results = layer.Identify({point.x, point.y});
    // Nothing identified is kept apart from a cell whose value reads "NoData", since DecideSnap
    // treats the two differently. Of several results only the first counts.
    if (results.empty())
        return std::nullopt;
    return results.front().value;
}

std::string OutsideDataText(const platform::geometry::Point& point)
{
    return "Point: x = " + platform::com::FormatDouble(point.x) +
           ", y = " + platform::com::FormatDouble(point.y) + " is outside of available data!" +
           "\n" + "select a point within the available data.";
}

void RefuseClick(const std::string& text, const std::string& title)
{
    Show(text, title);
    host::Application::ReportFailure(text);
}

void RefuseOutsideData(const platform::geometry::Point& point, const std::string& title)
{
    RefuseClick(OutsideDataText(point), title);
}

double CellsOfConfiguration(const std::string& text, double fallback)
{
    if (!platform::com::IsNumericText(text))
        return fallback;
    return platform::com::Variant(text).ToDouble();
}

std::int16_t CellCount(double cells, const std::string& what)
{
    const double rounded = std::nearbyint(cells); // halves to the even neighbour
    // NaN needs its own test, as it fails both range comparisons and would reach the cast. At the
    // top 32767.4 passes, while 32767.5 rounds to 32768 and is refused; 0.4 and negative values
    // are raised to 1.
    if (rounded > 32767 || std::isnan(rounded))
        throw platform::Error(platform::errors::kInvalidArgument, "modMapTools",
                              what + " is " + platform::com::FormatDouble(cells) +
                                  " cells, more than the 32767 cells a snap can reach.");
    return static_cast<std::int16_t>(rounded < 1 ? 1 : rounded);
}

void AnalysisDefaults::Set(framework::QvProgWorkMgr& manager,
                           const platform::raster::RasterDataset& grid,
                           const platform::geometry::Envelope* extent)
{
    if (!manager.pUtils()->SetAnalysisEnvironment(&grid, extent, manager.pMap().get()))
        throw platform::Error(platform::errors::kInvalidArgument, "modMapTools",
                              "No analysis environment could be set from " + grid.Name() + ".");
    // Counted only once the environment is set, so RestoreAll goes back one step for each
    // successful call and no further.
    ++m_made;
}

void AnalysisDefaults::RestoreAll() noexcept
{
    for (; m_made > 0; --m_made) {
        try {
            platform::analysis::AnalysisContext::Instance().RestorePreviousDefault();
        } catch (const std::exception&) {
            m_made = 0; // the previous defaults are gone already
            return;
        }
    }
}

// Gives the first feature the search returns, or null when none meets the point; on a shared
// boundary the order of the search decides.
std::shared_ptr<platform::gdb::Row> FeatureAt(platform::gdb::FeatureClass& featureClass,
                                              const platform::geometry::Point& point)
{
    const auto filter = platform::gdb::QueryFilter::Spatial(
        platform::geometry::Geometry::MakePoint(point), platform::gdb::SpatialRelation::Intersects);
    auto cursor = featureClass.Search(&filter, false);
    return cursor->NextRow();
}

std::optional<platform::geometry::Geometry>
GeometryUnder(const framework::common::dCollection& result, const std::string& key)
{
    auto geometry = basin::params::GeometryOf(result.GetValue(key));
    if (!geometry || geometry->IsEmpty())
        return std::nullopt;
    return geometry;
}

// Without a catchment the delineation uses the flow direction grid's environment and no snap; with
// one, the environment is limited to the catchment's extent and the stored catchments and adjoints
// are used as well. The environment set here stays in force until RestoreAll is called on
// environments.
std::shared_ptr<framework::common::dCollection>
DelineatePoint(framework::QvProgWorkMgr& manager, AnalysisDefaults& environments,
               host::Application& app, const platform::raster::RasterDataset& flowDir,
               const platform::raster::RasterDataset& streams,
               const platform::geometry::Point& point, platform::gdb::FeatureClass& catchments,
               platform::gdb::FeatureClass& adjoints, std::shared_ptr<platform::gdb::Row> catchment,
               const std::string& catchmentKey, const std::string& adjointKey, double snapDistance,
               std::int16_t& onStream)
{
    namespace functions = shell::modQuellithFunctions;
    if (!catchment) {
        environments.Set(manager, flowDir);
        return functions::WshDelineateFromPoint(flowDir, streams, point, &app, 0.0);
    }
    if (snapDistance != 0.0) {
        // This trial snap only finds the catchment that holds the snapped point, which may lie
        // across a boundary, so that the extent fits it. It works on a copy of onStream, and the
        // unsnapped point goes on to the delineation together with snapDistance. If no catchment
        // holds the snapped point, the given one stays.
        std::int16_t snappedOnStream = onStream;
        if (const auto snapped =
                functions::SnapPourPointToStream(point, streams, snapDistance, snappedOnStream))
            if (auto holding = FeatureAt(catchments, *snapped))
                catchment = std::move(holding);
    }
    const platform::geometry::Envelope extent = catchment->Shape().GetEnvelope();
    environments.Set(manager, streams, &extent);
    return functions::WshDelineateFromPointAndAggWsh(flowDir, streams, point, &app, catchments,
                                                     adjoints, catchmentKey, adjointKey,
                                                     snapDistance, onStream);
}

// Returns false only on a cancel, with snap, snapCells and onStream untouched. A stream value of
// "17" gives no snap and onStream 1 without a question, and no value gives onStream 0; "NoData"
// opens the form, where Yes with 5 cells gives snap true, onStream 1 and snapCells 5, and No keeps
// snapCells.
bool DecideSnap(const std::optional<std::string>& streamValue, frmSnapPoint& form,
                double& snapCells, bool& snap, std::int16_t& onStream)
{
    if (!streamValue || *streamValue != "NoData") {
        snap = false;
        onStream = streamValue ? 1 : 0;
        return true;
    }
    // CellCount throws on a proposal beyond its limit before the form is shown. Setting the
    // proposal loads the form, whose load handler starts it as cancelled.
    form.SetdMinSnapTolerance(CellCount(snapCells, "The snap tolerance"));
    form.Show(platform::ui::kModal);
    if (form.bCancelled) {
        form.Unload();
        return false;
    }
    snap = form.optSnapYes.Value() != 0;
    onStream = snap ? 1 : 0;
    if (snap)
        snapCells = form.SnapCells();
    form.Unload();
    return true;
}

std::string FieldName(const framework::QvLayer& layer, std::string_view tag)
{
    if (layer.Fields())
        if (const auto field = layer.Fields()->GetQvFieldByTagName(tag))
            return field->Name();
    return std::string(tag);
}

std::shared_ptr<platform::gdb::FeatureClass> ClassOfLayer(const host::Layer* layer)
{
    if (!layer || layer->Kind() != host::LayerKind::Feature)
        return nullptr;
    // A layer whose class cannot be opened counts as having none, so one null test covers it;
    // exceptions other than platform::Error pass through.
    try {
        return shell::modQuellithFunctions::FeatureClassOfLayer(*layer);
    } catch (const platform::Error&) {
        return nullptr;
    }
}

// Opens an edit operation, in the running session if that edits this workspace, else in a session
// of its own. m_ownSession records which, and so decides whether Commit and Discard may end the
// session.
EditRun::EditRun(host::Application& app, std::shared_ptr<platform::gdb::Workspace> workspace,
                 const std::string& source)
{
    m_editor = host::FindEditor(app);
    if (!m_editor)
        Fail(20003, source, "The host has no editor to store the features with.");
    if (m_editor->GetEditState() == host::EditState::Editing) {
        if (!m_editor->IsEditing(*workspace))
            Fail(20003, source,
                 "The editor edits " + m_editor->EditWorkspace()->PathName() +
                     ": stop editing it before storing features in " + workspace->PathName() + ".");
    } else {
        m_editor->StartEditing(workspace);
        m_ownSession = true;
    }
    // The workspace is taken from the editor, not from the argument, so that OpenClass opens its
    // classes in the workspace being edited.
    m_workspace = m_editor->EditWorkspace();
    m_editor->StartOperation();
    m_open = true;
}

EditRun::~EditRun() { Discard(); }

std::shared_ptr<platform::gdb::FeatureClass> EditRun::OpenClass(const std::string& name) const
{
    return m_workspace->OpenFeatureClass(name);
}

void EditRun::Commit(const std::string& operationName)
{
    // Each flag is cleared only after its step succeeded, so if one throws, the destructor still
    // discards what remains. Only a session started here is saved and ended; one that was already
    // running stays open with its saving undecided.
    m_editor->StopOperation(operationName);
    m_open = false;
    if (m_ownSession) {
        m_editor->StopEditing(true);
        m_ownSession = false;
    }
}

void EditRun::Discard()
{
    // The operation is aborted before the session is stopped without saving. After a complete
    // Commit both flags are false and nothing happens here, so the destructor can call this each
    // time; exceptions are caught because a destructor must not let them out.
    try {
        if (m_open && m_editor->IsInOperation())
            m_editor->AbortOperation();
        m_open = false;
        if (m_ownSession && m_editor->GetEditState() == host::EditState::Editing)
            m_editor->StopEditing(false);
        m_ownSession = false;
    } catch (const std::exception&) {
        // A session that cannot be stopped keeps what the editor holds; nothing was saved.
    }
}

} // namespace tools::maptools::modMapTools
