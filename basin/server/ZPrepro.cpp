/*
 * Runs the loop that the 3D preparation commands share and holds the raster helpers their draping
 * uses. Worker gets its tags and texts from RoleNames, then takes each feature through
 * QueryGeometry to find its unit, opens that unit's raster and hands both to Drape. Skipped
 * features only add to the report, while RunEnd or another exception leaves the loop before the
 * edit is stopped and saved. The result is 0 for a run that reaches its end, even with skipped
 * features, and otherwise nonzero.
 */
#include "basin/server/ZPrepro.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modUtilsGeneral.h"
#include "basin/server/RequestSupport.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Color.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StatusBar.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/Path.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <set>

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

/// Ends a run after its message: with 1, or with 20000 when the user cancelled it.
struct RunEnd {
    // Empty when the report needs no closing entry, as after a cancel that has already shown its
    // own box.
    std::string report;
    std::int32_t result = 1;
};

// Puts the line break before an entry, not after it, so the report neither starts nor ends with
// one; an empty entry adds nothing.
void AddEntry(std::string& report, const std::string& entry)
{
    if (!entry.empty())
        report += (report.empty() ? "" : "\r\n") + entry;
}

/// The column of a field tag of a resolved definition (by its name), -1 when absent.
int FieldIndex(const framework::QvLayer& definition, const gdb::Table& table, const char* tag)
{
    // The resolved name wins because the user's column may be called something else than the tag.
    // The tag itself is tried as a column name when there is no such field or its column is not in
    // the table.
    if (definition.Fields())
        if (const auto field = definition.Fields()->GetQvFieldByTagName(tag))
            if (const int index = table.FindField(field->Name()); index >= 0)
                return index;
    return table.FindField(tag);
}

} // namespace

bool ZPreproCommand::CheckSameCell(double dXMin, double dYMax, const geo::Point& pPoint1,
                                   const geo::Point& pPoint2, double dCellSize)
{
    // Counts whole cells from the left edge: with dXMin 0 and a cell of 10, x = 12 and x = 18 both
    // give 1, but x = 21 gives 2.
    const auto column = [&](const geo::Point& p) {
        return std::trunc(std::abs(p.x - dXMin) / dCellSize);
    };
    // Y falls from the top edge down, so the difference is negative inside the grid and abs makes
    // it a row count: dYMax 40, y 25 and a cell of 10 give row 1.
    const auto row = [&](const geo::Point& p) {
        return std::trunc(std::abs(p.y - dYMax) / dCellSize);
    };
    return column(pPoint1) == column(pPoint2) && row(pPoint1) == row(pPoint2);
}

ZPreproCommand::Elevation ZPreproCommand::ElevationAt(const platform::raster::RasterDataset& dem,
                                                      const geo::Point& point)
{
    const auto text = params::IdentifyRaster(dem, point.x, point.y);
    Elevation elevation;
    // A missing text means the point is off the raster. A text without a number leaves only the
    // value empty, so callers test inside first to tell the two cases apart.
    elevation.inside = text.has_value();
    if (text)
        elevation.value = params::NumberOf(*text);
    return elevation;
}

void ZPreproCommand::Mark(const geo::Point& point, const platform::host::Color& colour)
{
    // A marker is only an aid on the map: without a document, focus map or utilities it is left
    // out and the draping continues.
    if (!m_app || !m_app->Document() || !m_app->Document()->FocusMap() || !m_manager->pUtils())
        return;
    const geo::Geometry shape = geo::Geometry::MakePoint(point);
    std::optional<platform::host::Color> chosen = colour;
    m_manager->pUtils()->AddGraphicPoint(&shape, *m_app->Document()->FocusMap(), 6, &chosen, 0,
                                         "pnt", false, 0, false);
}

std::int32_t ZPreproCommand::Worker(framework::QvProgWorkMgr& manager,
                                    const std::shared_ptr<framework::QvLayers>& layers)
{
    const Roles roles = RoleNames();
    std::string report;
    std::int32_t result = 0;
    try {
        // Ends with result 1 and adds nothing to the report.
        if (!InputsOk(&manager, layers))
            throw RunEnd{};
        auto& cursor = m_app->GetMouseCursor();
        if (manager.iProgDebug() == 0)
            cursor.SetCursor(platform::host::kCursorBusy);
        // Throws instead of returning null, so the code after it can use pLayer() unchecked; the
        // outer handler shows the error.
        const auto definition = [&](const char* tag) {
            const auto layer = layers->GetQvLayerByTagName(tag);
            if (!layer || !layer->pLayer())
                throw platform::Error(platform::errors::kNotFound, roles.workerTitle,
                                      std::string("The layer ") + tag + " is not resolved.");
            return layer;
        };
        const auto inputDefinition = definition(roles.input);
        const auto unitDefinition = definition("CUPolygon");
        const auto outputDefinition = definition(roles.output);
        const auto units = params::FeatureClassOfLayer(*unitDefinition->pLayer());
        const auto outputs = params::FeatureClassOfLayer(*outputDefinition->pLayer());
        if (!units || !outputs)
            throw platform::Error(platform::errors::kNotFound, roles.workerTitle,
                                  "The unit or output class does not open.");
        std::unique_ptr<gdb::Cursor> features;
        std::int32_t count = 0;
        // The count rejects an empty input here and later serves as the total in the status text.
        if (params::modQuellithFunctions::GetSelectionOrAllCursor(*inputDefinition->pLayer(),
                                                                  features, count) != 0 ||
            !features || count <= 0)
            throw RunEnd{"Could not get the selection set for " +
                         inputDefinition->pLayer()->Name() + ",Operation cancelled!"};
        const int nameIndex = FieldIndex(*unitDefinition, *units, "NAME");
        const int outputIdIndex = FieldIndex(*outputDefinition, *outputs, roles.outputField);
        // Stays -1 until the first row arrives, as the column is looked up in the table that row
        // belongs to.
        int inputIdIndex = -1;

        const std::string config = params::Basinkit9Context::Instance().sConfigName;
        std::string demName = params::Trim(
            manager.GetFunctionParam(std::string_view(config), "GlobalPointDelineation", "RawDEM"));
        // A blank parameter falls back to the raster name "DEM".
        if (demName.empty())
            demName = "DEM";
        const auto dataPath = ResolveDataPath(manager, config);
        if (!dataPath)
            throw RunEnd{};

        manager.pUtils()->Try2RegisterAsVersioned(outputs.get(), true);
        // Both objects live until the try block is left. An exception from here on unwinds them
        // without Stop and Save, which is why rows already stored are not kept.
        gdb::EditSession session(outputs->GetWorkspace());
        gdb::EditOperation operation(outputs->GetWorkspace());
        manager.SetMsg(roles.statusStart);
        auto& tracker = m_app->GetCancelTracker();
        tracker.Reset();
        if (manager.iProgDebug() == 0)
            cursor.SetCursor(platform::host::kCursorBusy);
        // Units already reported as lacking data, so that many features in one such unit give one
        // entry.
        std::set<std::string> reportedUnits;
        int n = 0;
        while (const auto feature = features->NextRow()) {
            // Counts skipped features too, so the status text can reach the total.
            ++n;
            manager.SetMsg(std::string("Processing ") + roles.feature + " " + std::to_string(n) +
                           " of " + std::to_string(count) + roles.statusEnd);
            // Asked before each feature is worked on, so a cancel takes effect between features
            // and never halfway through one.
            if (!tracker.Continue()) {
                platform::ui::MsgBox("Operation cancelled by the user!");
                throw RunEnd{"", 20000};
            }
            if (inputIdIndex < 0)
                inputIdIndex = FieldIndex(*inputDefinition, *feature->GetTable(), "NERINID");
            const std::string oid = std::to_string(feature->OID());
            const auto unit = FirstIntersecting(*units, QueryGeometry(feature->Shape()));
            if (!unit) {
                // The longer wording depends on the report being empty, not on this being the
                // first feature without a unit. If an earlier feature has left a note, the short
                // form is used.
                AddEntry(report, report.empty()
                                     ? "Cataloging Unit Polygon polygon not found for OID: " + oid +
                                           roles.noUnitFirst
                                     : "Cataloging Unit Polygon not found for OID: " + oid + ".");
                continue;
            }
            // A missing column, a null and an empty value all end as an empty name, which the next
            // test reports.
            const Variant nameValue = nameIndex >= 0 ? unit->Value(nameIndex) : Variant::Null();
            const std::string name =
                nameValue.IsNull() || nameValue.IsEmpty() ? std::string() : nameValue.ToString();
            if (params::Trim(name).empty()) {
                AddEntry(report, "Null value found for " +
                                     (nameIndex >= 0 ? units->GetFields()[nameIndex].name
                                                     : std::string("NAME")) +
                                     " in " + unitDefinition->pLayer()->Name() + " for feature " +
                                     std::to_string(unit->OID()) + ".");
                continue;
            }
            // The name comes from data: it may only name one folder of the data path.
            const std::string folder = *dataPath + name;
            // The name is tested first, and the || keeps a name that fails from being opened as a
            // folder. No separator is put between path and name, so the data path has to end with
            // one.
            if (!platform::sys::IsPlainPathComponent(name) ||
                !manager.pUtils()->OpenRasterWorkspace(folder)) {
                if (reportedUnits.insert(name).second)
                    AddEntry(report,
                             "Cataloging Unit: " + name + " does not have supporting data.");
                continue;
            }
            const auto dem = manager.pUtils()->OpenRasterDataset(demName, folder);
            if (!dem) {
                AddEntry(report, "Could not find " + demName + " in " + folder + ".");
                continue;
            }
            geo::Geometry draped;
            std::string message;
            // A message does not mean failure: a draped shape can carry a note, such as the one on
            // the Z unit, so the text is reported before the result is looked at.
            const bool made = Drape(feature->Shape(), *dem, draped, message);
            if (!message.empty())
                AddEntry(report, "OID " + oid + " " + message);
            if (!made)
                continue;
            // Created only after draping has succeeded, so a failed feature leaves no row behind.
            auto output = outputs->CreateFeature();
            // Without either identifier column the shape is still written, just with no link to
            // its source.
            if (outputIdIndex >= 0 && inputIdIndex >= 0)
                output->SetValue(outputIdIndex, feature->Value(inputIdIndex));
            // An error in this block becomes a report entry and the run continues, whereas one
            // from Store goes to the outer handler and ends the run.
            try {
                draped.SetSpatialReference(outputs->GetSpatialReference());
                output->SetShape(draped);
            } catch (const std::exception& e) {
                AddEntry(report, "OID " + oid + " Set Shape: " + e.what());
            }
            output->Store();
        }
        // Reached only when the cursor has run out; the operation is closed before the session
        // that contains it is saved.
        operation.Stop(roles.reportTitle);
        session.Save();
        if (m_app->Document() && m_app->Document()->FocusMap())
            m_app->Document()->FocusMap()->Refresh();
    } catch (const RunEnd& end) {
        // Entries gathered before the stop are kept, and the closing text follows them.
        AddEntry(report, end.report);
        result = end.result;
    } catch (...) {
        const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
        platform::ui::MsgBox(std::to_string(error.Number()) + ", " + error.Description(),
                             platform::ui::kOkOnly, roles.workerTitle);
        // An error numbered 0 becomes 1, so a failure cannot pass for success.
        result = error.Number() != 0 ? error.Number() : 1;
    }
    // Shown after failed and cancelled runs as well, since both handlers come back here.
    if (!params::Trim(report).empty())
        manager.ShowMsgBox(report, roles.reportTitle, 1);
    return result;
}

} // namespace basin::server
