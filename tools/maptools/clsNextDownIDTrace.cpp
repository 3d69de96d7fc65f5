/*
 * Runs a map tool that traces a network of rows linked by NerinID and NextDownID from the feature
 * a user clicks. Activating the tool shows a settings form, and InitTool turns the choices into
 * the map, trace layer, related layers and field indexes that later clicks use. A click picks the
 * nearest feature, marks it, walks the links upstream, downstream or both, then selects the
 * results, zooms to them and logs null IDs. The walk works on the table alone; selection and zoom
 * happen afterwards, in TraceFromFeature. Errors are caught and reported inside the tool's own
 * handlers.
 */
#include "tools/maptools/clsNextDownIDTrace.h"

#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/SiblingFile.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/FeaturePick.h"
#include "tools/maptools/MapToolsContext.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/shell/modUtilsGeneral.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

namespace tools::maptools
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace host = platform::host;
namespace functions = shell::modQuellithFunctions;
using platform::com::Variant;

constexpr const char* kTitle = "Trace By NextDownID";
constexpr const char* kSource = "TraceNextDownIDWk";

void Show(const std::string& text, const std::string& title)
{
    platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
}

std::string BaseName(const std::string& name)
{
    return shell::Quellith9Context::Instance().Utils().GetDatasetBaseName(name, ".");
}

std::string Upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Decides how KeyText compares a key field. Object IDs count as numbers; types that fall to the
// default, such as text, are compared as text.
bool IsNumericType(gdb::FieldType type)
{
    switch (type) {
    case gdb::FieldType::SmallInteger:
    case gdb::FieldType::Integer:
    case gdb::FieldType::Single:
    case gdb::FieldType::Double:
    case gdb::FieldType::OID:
        return true;
    default:
        return false;
    }
}

/// The text a value is compared by with the values of a key field: a number by its value (so
/// 12, 12.0 and "12" meet in a numeric field), anything else by its text. Nothing for a value
/// no key of that field can equal.
std::optional<std::string> KeyText(const Variant& value, bool numericKey)
{
    if (value.IsNull() || value.IsEmpty())
        return std::nullopt;
    if (!numericKey)
        return value.ToString();
    // Text that is not a number cannot match a numeric key, so it yields nothing and the trace
    // branch ends there instead of failing in the conversion.
    if (!value.IsNumeric())
        return std::nullopt;
    return platform::com::FormatDouble(value.ToDouble());
}

geo::Envelope EnvelopeOf(const gdb::Row& row) { return row.Shape().GetEnvelope(); }

} // namespace

void clsNextdownIDTrace::OnClick()
{
    try {
        const auto& app = Application();
        if (!app || !DocumentSaved("Trace by NextDownID"))
            return;
        if (shell::RefusedInLayoutView(*app, Caption()))
            return;
        // InitTool reads this after the modal form closes. Without the reset, a -1 left by an
        // earlier cancel would be taken as a cancel of this run.
        MapToolsContext::Instance().iDialogResult = 0;
        InitTool();
    } catch (...) {
        modMapTools::ShowActivationError(std::current_exception());
    }
}

void clsNextdownIDTrace::GiveWay()
{
    // The host has no pointer tool of its own to hand over to: no tool is current.
    Application()->SetCurrentTool(nullptr);
}

// Shows the settings form and stores its choices in the members that clicks work from. It runs on
// activation and again on a click with shift equal to 1, so it replaces earlier layers and indexes
// instead of adding to them.
void clsNextdownIDTrace::InitTool()
{
    try {
        const auto map = FocusMap();
        m_form.sHelpFileName = shell::Quellith9Context::Instance().sHelpFile;
        m_form.sHelpTopic = sHelpTopic();
        m_form.m_pGraphCont = map ? &map->Graphics() : nullptr;
        m_form.InitializeForm();
        if (m_form.cboLayers.ListCount() == 0) {
            const std::string text =
                "There are no layers with NextDownID and NerinID attributes in the map.";
            Show(text, "Trace By NextDownID Attribute");
            host::Application::ReportFailure(text);
            GiveWay();
            return;
        }
        m_form.Show(platform::ui::kModal);
        if (MapToolsContext::Instance().iDialogResult == -1) {
            host::Application::ReportCancel(""); // the trace settings were cancelled
            GiveWay();
            return;
        }
        // Members change only from here on, so a cancelled form or an empty layer list leaves the
        // previous map, layers and field indexes as they were.
        m_pTraceMap = map;
        m_pTraceLayer.reset();
        const std::string chosen = m_form.cboLayers.Text();
        // Matches the chosen text to a feature layer by base name, ignoring case, and stops at the
        // first hit. A trace layer is therefore set only when there is a map, and it comes from
        // that map.
        if (map && !chosen.empty())
            for (const auto& layer : map->Layers())
                if (layer->Kind() == host::LayerKind::Feature &&
                    Upper(BaseName(layer->Name())) == Upper(BaseName(chosen))) {
                    m_pTraceLayer = layer;
                    break;
                }
        // Holds the layers whose selections are cleared before each new trace: the trace layer
        // first, then the related layers ticked in the form.
        m_layers.clear();
        if (m_pTraceLayer)
            m_layers.push_back(m_pTraceLayer);
        for (int i = 0; map && i < m_form.lboRelLayer.ListCount(); ++i)
            if (m_form.lboRelLayer.Selected(i))
                if (auto layer = functions::GetLayerByName(*map, m_form.lboRelLayer.List(i)))
                    m_layers.push_back(std::move(layer));
        // Starting at -1 lets CheckTraceTarget treat a layer without a class and a class without
        // the field alike, by testing for a negative index.
        m_lNextDownID = m_lNerinID = -1;
        if (const auto featureClass = modMapTools::ClassOfLayer(m_pTraceLayer.get())) {
            m_lNextDownID = featureClass->FindField("NextDownID");
            m_lNerinID = featureClass->FindField("NerinID");
        }
        if (map) {
            map->PartialRefresh(host::kPhaseGeoSelection);
            if (m_pTraceLayer)
                m_pTraceLayer->ClearSelection();
            map->PartialRefresh(host::kPhaseGeoSelection);
        }
        CheckTraceTarget();
    } catch (...) {
        modMapTools::ReportRunError(std::current_exception(), "");
    }
}

// Returns 0 when the tool is ready to trace, or 20003 after showing the first problem found. The
// tests run from map to layer to fields because each depends on the one before: with no map there
// is no layer, and with no layer both indexes stay at -1.
std::int32_t clsNextdownIDTrace::CheckTraceTarget()
{
    std::string problem;
    if (!m_pTraceMap)
        problem = "No map found in the document!";
    else if (!m_pTraceLayer)
        problem = "No layer found in the map!";
    else if (m_lNerinID < 0 || m_lNextDownID < 0)
        problem = "NerinID or NextDownID field not found!";
    if (problem.empty())
        return 0;
    Show(problem, kTitle);
    return 20003;
}

void clsNextdownIDTrace::OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                                     std::int32_t y)
{
    try {
        if (!DocumentSaved("Trace by NextDownID"))
            return;
        // Tested before the button, so such a click reopens the settings whichever button was
        // pressed, and does no trace itself.
        if (shift == 1) {
            m_form.Unload();
            MapToolsContext::Instance().iDialogResult = 0;
            InitTool();
            return;
        }
        SetCursor(host::kCursorCrosshair);
        if (button != 1)
            return;
        // TraceFromFeature only adds to selections, so results of the previous click would stay
        // mixed with the new ones if they were not cleared first.
        for (const auto& layer : m_layers)
            if (layer->Kind() == host::LayerKind::Feature)
                layer->ClearSelection();
        if (m_pTraceMap)
            m_pTraceMap->PartialRefresh(host::kPhaseGeoSelection);
        TraceNextDownIDWk(x, y);
    } catch (...) {
        modMapTools::ReportRunError(std::current_exception(), kTitle);
    }
}

// Turns a click into a traced feature: converts the screen position to a map point, picks the
// nearest feature of the trace layer within the document's search tolerance, selects and marks it,
// then hands it to TraceFromFeature. A position with no map point ends the click without a trace.
void clsNextdownIDTrace::TraceNextDownIDWk(std::int32_t x, std::int32_t y)
{
    try {
        SetCursor(host::kCursorBusy);
        if (m_pTraceMap)
            for (const auto& layer : m_pTraceMap->AllLayers())
                if (layer->Kind() == host::LayerKind::Feature)
                    layer->SetSelectable(true);
        const auto point = DataPointAt(x, y, kTitle);
        if (!point)
            return;
        // The failure call must not return, as the class is dereferenced just below. Having a
        // class also means m_pTraceMap is set, because InitTool takes the layer from that map, so
        // the code below uses the map without testing it.
        const auto featureClass = modMapTools::ClassOfLayer(m_pTraceLayer.get());
        if (!featureClass)
            modMapTools::Fail(0, kSource, "No layer selected for tracing!");

        const std::shared_ptr<gdb::Row> feature =
            NearestFeature(*featureClass, *point, Application()->Document()->SearchTolerance());
        if (!feature) {
            // Nothing to trace from: the click makes nothing.
            m_pTraceLayer->ClearSelection();
            modMapTools::RefuseClick("No feature from layer " + m_pTraceLayer->Name() +
                                         " found at the selected location.",
                                     kTitle);
            return;
        }
        // Replaces the selection with the picked feature alone. Traced rows are added later, so
        // the start feature stays selected even when selecting all results is off.
        m_pTraceLayer->SetSelection({feature->OID()});

        auto& utils = shell::Quellith9Context::Instance().Utils();
        const auto red = utils.GetRGBColor(255, 0, 0);
        const auto& shape = feature->Shape();
        std::shared_ptr<host::GraphicElement> marker;
        // Shapes other than point, polyline and polygon get no marker, but the trace still runs
        // for them.
        switch (shape.Type()) {
        case geo::GeometryType::Point:
            marker = utils.CreateMarkerElement2(shape, red, 10, 0);
            break;
        case geo::GeometryType::Polyline:
            marker = utils.CreateLineElement(shape, 0, red, 4);
            break;
        case geo::GeometryType::Polygon:
            if (auto polygon =
                    functions::CreatePolygonElement(shape, 0, 2.0, red.Rgb(), 7, red.Rgb()))
                marker = std::make_shared<host::GraphicElement>(std::move(*polygon));
            break;
        default:
            break;
        }
        // The order matters: the old marker is deleted by name while the new one is still unnamed.
        // Naming the new element first would make the deletion remove it too.
        if (marker) {
            auto& graphics = m_pTraceMap->Graphics();
            graphics.AddElement(marker, 0);
            functions::DeleteNamedElements(graphics, "TraceFeature");
            functions::NameGraphicElement(*marker, "TraceFeature");
        }
        m_pTraceMap->Refresh();
        // Lets pending events, such as the redraw showing the marker, run before the trace
        // occupies the thread. Handling them can change the cursor, so it is set to busy again.
        Application()->DoEvents();
        SetCursor(host::kCursorBusy);
        TraceFromFeature(feature);
    } catch (...) {
        modMapTools::ReportRunError(std::current_exception(), kTitle);
    }
}

// Breadth-first walk over the ID links, returning rows in the order they are reached. With rows A
// (NerinID 1, NextDownID 2), B (2, 3) and C (3, null), upstream from C looks for NextDownID 3 and
// finds B, then 2 and finds A. Downstream from A finds B, then C, whose null goes into colNullIDs.
// Both field arguments must be real field positions, since they index the field list directly.
std::vector<std::shared_ptr<gdb::Row>>
clsNextdownIDTrace::TraceByIDs(const std::shared_ptr<gdb::Row>& pRow, std::int32_t lIDFld,
                               std::int32_t lDownIDFld, bool bUpstream,
                               std::vector<std::int64_t>& colNullIDs)
{
    if (!pRow) {
        Show("pRow is nothing. No feature selected!", "TraceByIDs Routine");
        return {};
    }
    const auto table = pRow->GetTable();
    // A row leads on to the rows whose key field equals its own value field. Going upstream, its
    // NerinID is looked up among the NextDownID values; going downstream, the roles swap.
    const int keyField = bUpstream ? lDownIDFld : lIDFld;
    const int valueField = bUpstream ? lIDFld : lDownIDFld;
    const bool numericKey = IsNumericType(table->GetFields()[keyField].type);

    // The relation, read once: the rows of each key, and the value each row leads on with.
    std::unordered_map<std::string, std::vector<std::int64_t>> rowsOfKey;
    std::unordered_map<std::int64_t, std::shared_ptr<gdb::Row>> rowOfId;
    {
        // Reads the whole table without a filter, so each step of the walk is a map lookup instead
        // of a query. Tracing both ways reads it twice. The rows are kept after the cursor moves
        // on, so each must be an object of its own.
        auto cursor = table->Search(nullptr, false);
        while (auto row = cursor->NextRow()) {
            if (const auto key = KeyText(row->Value(keyField), numericKey))
                rowsOfKey[*key].push_back(row->OID());
            // The pointer is handed over only inside emplace, after row->OID() has been evaluated,
            // so the row is still valid when its ID is read.
            rowOfId.emplace(row->OID(), std::move(row));
        }
    }
    // Guarantees an entry for the start row even if the search did not return it; otherwise the
    // at() lookup in the walk would throw. An entry already there is kept.
    rowOfId.try_emplace(pRow->OID(), pRow);

    std::vector<std::shared_ptr<gdb::Row>> reached;
    // Two sets are needed: inResult keeps a row from being returned twice, visited keeps it from
    // being expanded twice. Loops in the data therefore end. If A leads to B and B back to A, the
    // start row A also appears in the result.
    std::unordered_set<std::int64_t> inResult, visited;
    std::deque<std::int64_t> queue{pRow->OID()};
    while (!queue.empty()) {
        const std::int64_t id = queue.front();
        queue.pop_front();
        if (!visited.insert(id).second)
            continue;
        const auto& row = rowOfId.at(id);
        const Variant value = row->Value(valueField);
        // Only a true null is recorded. An empty value, or one that cannot match the key type,
        // ends the branch below without being listed.
        if (value.IsNull()) {
            if (std::find(colNullIDs.begin(), colNullIDs.end(), id) == colNullIDs.end())
                colNullIDs.push_back(id);
            continue;
        }
        // The value is normalised by the type of the key field, not of its own field, so that both
        // sides of the lookup have the same form.
        const auto key = KeyText(value, numericKey);
        if (!key)
            continue;
        const auto found = rowsOfKey.find(*key);
        if (found == rowsOfKey.end())
            continue;
        for (const std::int64_t next : found->second) {
            if (inResult.insert(next).second)
                reached.push_back(rowOfId.at(next));
            queue.push_back(next);
        }
    }
    return reached;
}

// Runs the trace in the directions chosen in the form, selects rows and related objects, and zooms
// to them. Returns 0, or the code from ReportRunError if anything throws.
std::int32_t clsNextdownIDTrace::TraceFromFeature(const std::shared_ptr<gdb::Row>& feature)
{
    try {
        // The extent grows from the picked feature, so it is always in view, even when nothing is
        // reached.
        geo::Envelope zoom = EnvelopeOf(*feature);
        std::vector<std::int64_t> upstreamNulls, downstreamNulls;
        std::vector<std::shared_ptr<gdb::Row>> upstream, downstream;
        const bool both = m_form.optBoth.Value() != 0;
        if (both || m_form.optUpstream.Value() != 0)
            upstream = TraceByIDs(feature, m_lNerinID, m_lNextDownID, true, upstreamNulls);
        if (both || m_form.optDownstream.Value() != 0)
            downstream = TraceByIDs(feature, m_lNerinID, m_lNextDownID, false, downstreamNulls);
        // Controls only the traced rows themselves. With it off they neither get selected nor
        // widen the zoom, yet their related objects below still do both.
        if (m_form.optSelAll.Value() != 0)
            for (const auto* set : {&upstream, &downstream})
                for (const auto& row : *set) {
                    m_pTraceLayer->AddToSelection(row->OID());
                    zoom.Union(EnvelopeOf(*row));
                }

        const auto traceClass = modMapTools::ClassOfLayer(m_pTraceLayer.get());
        // Handles each relationship of the trace class that has a layer in the map for both ends
        // and a ticked form entry naming one of them; others are skipped.
        for (const auto& relationship : traceClass->RelationshipClasses()) {
            const auto originLayer = functions::GetFeatureLayerByClassName(
                *m_pTraceMap, relationship->OriginClass()->AliasName());
            const auto destinationLayer = functions::GetFeatureLayerByClassName(
                *m_pTraceMap, relationship->DestinationClass()->AliasName());
            if (!originLayer || !destinationLayer)
                continue;
            const std::string origin = Upper(BaseName(originLayer->Name()));
            const std::string destination = Upper(BaseName(destinationLayer->Name()));
            std::string entry;
            // Takes the first ticked entry equal to either end's name, ignoring case. The entry is
            // compared as it stands, while the layer names are first cut to their base names.
            for (int i = 0; entry.empty() && i < m_form.lboRelLayer.ListCount(); ++i) {
                const std::string text = Upper(m_form.lboRelLayer.List(i));
                if (m_form.lboRelLayer.Selected(i) && (text == destination || text == origin))
                    entry = m_form.lboRelLayer.List(i);
            }
            if (entry.empty())
                continue;
            const auto layer = functions::GetLayerByName(*m_pTraceMap, entry);
            if (!layer)
                continue;
            // Selects in the matched layer the objects related to one row and widens the zoom to
            // include them. It applies to the picked feature as well as to the traced rows.
            const auto selectRelated = [&](const gdb::Row& row) {
                for (const auto& related : relationship->RelatedObjects(row)) {
                    layer->AddToSelection(related->OID());
                    zoom.Union(EnvelopeOf(*related));
                }
            };
            selectRelated(*feature);
            for (const auto* set : {&downstream, &upstream})
                for (const auto& row : *set)
                    selectRelated(*row);
        }
        // Announced once, after the selections of all layers are complete, instead of after each
        // addition.
        m_pTraceMap->SelectionChanged();

        const auto expanded = shell::Quellith9Context::Instance().Utils().EnvelopeExpand(zoom, 1.2);
        m_pTraceMap->SetExtent({expanded.xMin, expanded.yMin, expanded.xMax, expanded.yMax});
        m_pTraceMap->Refresh();
        // Comes last, so the map already shows the result when the message box opens, and a
        // failure to write the log leaves selection and extent in place. The upstream list fits
        // the report's wording, because NerinID is the field an upstream trace reads from each
        // row.
        ReportNulls(upstreamNulls);
        return 0;
    } catch (...) {
        return modMapTools::ReportRunError(std::current_exception(), kTitle);
    }
}

// Writes the IDs to a log in the document's folder and tells the user where it is. IDs 4 and 9
// give the line "4 9 " under the heading. With no nulls it does nothing, so a log from an earlier
// trace stays.
void clsNextdownIDTrace::ReportNulls(const std::vector<std::int64_t>& nullIds)
{
    if (nullIds.empty())
        return;
    const std::string field =
        modMapTools::ClassOfLayer(m_pTraceLayer.get())->GetFields()[m_lNerinID].name;
    std::string report =
        "The following ObjectIDs represent features whose " + field + " values were <Null>\r\n";
    for (const std::int64_t id : nullIds)
        report += std::to_string(id) + " ";
    // Written beside the log and put in its place in one step: a link in a shared folder
    // cannot redirect the write, and a reader never sees half a report.
    const std::filesystem::path log =
        std::filesystem::path(shell::modUtilsGeneral::GetDocumentPath(*Application(), true)) /
        "TraceByAttributes.log";
    platform::sys::SiblingFile file(log, "The trace log " + log.string() + ":");
    {
        // Binary mode keeps the \r\n in the text as written; text mode on Windows would expand it
        // to \r\r\n.
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        out << report;
        // Closing before the test flushes buffered text, so the one check covers failures in
        // opening, writing and flushing. Throwing here skips the commit.
        out.close();
        if (!out)
            throw platform::Error(platform::errors::kIo, kSource,
                                  "The trace log " + log.string() + " cannot be written.");
    }
    // Must follow the block above, so that the stream is closed and its content complete before
    // the file takes the log's place.
    file.Commit();
    Show("Some " + field + " values were <Null>, preventing trace operation\r\n\r\nThe ObjectIDs " +
             "of these features have been written to " + log.string(),
         kTitle);
}

} // namespace tools::maptools
