/*
 * Recomputes the slope between two stored points on the flow path of each chosen watershed and
 * writes slope and elevations back to the watershed, the points and the path. A click runs
 * Slopw1085Recalc, which asks for the layers, settles which watersheds to process and opens the
 * edits. For each watershed it then projects both points onto the line with Project and reads the
 * elevations from the line there; the DEM supplies only a unit factor. Rows are stored as the loop
 * goes, but the edits are committed once after it, so an exception at one watershed leaves the
 * whole run uncommitted.
 */
#include "basin/regression/QRFSlopeReCalc.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/regression/GageToolClick.h"
#include "basin/regression/WatershedRemovalEdits.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <optional>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
using framework::QvLayers;
using params::NumberText;
using params::Upper;
using platform::com::Variant;

constexpr const char* kTitle = "Recalculate 1085 Slope";

// Unwraps the layer set that the request returns under key "0". A null result, a value that is no
// object and an object of another class all give null, which the caller takes as nothing to do.
std::shared_ptr<QvLayers> LayersOf(const framework::common::dCollection* result)
{
    const Variant value = result ? result->GetValue("0") : Variant();
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    return std::dynamic_pointer_cast<QvLayers>(value.ToObject());
}

// Where a stored point lies on the line: the point of the line nearest to it (with the line's
// elevation there), its fraction of the line's planar length, its distance from the line and
// whether it lies on the line's right.
struct Projection {
    geometry::Point point;
    double fraction = 0;
    double distanceFrom = 0;
    bool rightSide = false;
};

// The fraction is the distance along the line divided by its length: 1000 along a line of 10000
// gives 0.1. A line of zero length gives 0 instead of a division by zero.
Projection Project(const geometry::Geometry& line, const geometry::Point& stored)
{
    const double length = line.Length();
    const auto position = line.NearestPosition(stored);
    Projection projection{position.point, length > 0 ? position.distanceAlong / length : 0.0,
                          position.distanceFrom, false};
    // The line's direction at the projected point comes from two points a tiny step before and
    // after it, clamped to the line's ends so that an end point still has a direction. The sign of
    // the cross product gives the side: on a line running from (0,0) to (10,0), a stored point at
    // (5,-1) gives a negative value and so lies on the right. A point exactly on the line gives no
    // right side.
    const double step = length * 1e-9;
    const auto before = line.PointAlong(std::max(0.0, position.distanceAlong - step));
    const auto after = line.PointAlong(std::min(length, position.distanceAlong + step));
    projection.rightSide = (after.x - before.x) * (stored.y - before.y) -
                               (after.y - before.y) * (stored.x - before.x) <
                           0;
    return projection;
}

// Where a stored slope point lies; a point without a shape has no place to project.
geometry::Point PlaceOf(const gdb::Row& point, const gdb::FeatureClass& points)
{
    const auto& shape = point.Shape();
    if (shape.Parts().empty() || shape.Parts().front().empty())
        throw platform::Error(platform::errors::kInvalidArgument, "QRFSlopeReCalc",
                              "The point " + std::to_string(point.OID()) + " of " +
                                  points.AliasName() + " has no shape.");
    return shape.Parts().front().front();
}

// The point shape of a projected point, in the class's own kind: with Z only where the class
// holds Z.
geometry::Geometry PointShape(const geometry::Point& point, const gdb::Row& feature)
{
    geometry::Point place{point.x, point.y};
    if (feature.Shape().HasZ())
        place.z = point.z;
    auto shape = geometry::Geometry::MakePoint(place);
    shape.SetSpatialReference(feature.Shape().GetSpatialReference());
    return shape;
}

} // namespace

// The cast gives null for a null hook as well as for an object of another class, and both are
// reported here.
void QRFSlopeReCalc::OnCreate(const platform::com::ObjectPtr& hook)
{
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    if (!m_app) {
        const platform::Error error(platform::errors::kTypeMismatch, "QRFSlopeReCalc",
                                    "The hook is not the host application.");
        params::modConst::ShowErrorMessage("QRFSlopeReCalc", "", false, &error);
    }
}

void QRFSlopeReCalc::OnClick()
{
    auto app = m_app ? m_app : platform::host::Application::Running();
    if (!app)
        return;
    if (const auto manager = BeginToolClick(*app, kTitle))
        Slopw1085Recalc(*manager);
}

// Each return gives 0, whether the run finished, was cancelled or failed, so the caller cannot
// tell them apart. Failures derived from std::exception are reported here and do not reach the
// caller.
std::int32_t QRFSlopeReCalc::Slopw1085Recalc(framework::QvProgWorkMgr& manager)
{
    // Stage number for the error text. It changes only at the assignments below, so a failure
    // while rows are stored or edits are committed after a completed calculation reports 30. These
    // variables are declared outside the try because the handler or the selection step after it
    // needs them.
    int marker = 0;
    std::shared_ptr<platform::host::Layer> watershedLayer;
    std::vector<std::int64_t> selection;
    const auto document = m_app->Document();
    const auto map = document ? document->FocusMap() : nullptr;
    try {
        const auto& utils = *manager.pUtils();
        // Debug level 0 shows the busy cursor, and levels above 1 draw the geometry and show the
        // projection values. Level 1 does neither.
        const std::int16_t debug = manager.iProgDebug();
        const bool busyCursor = debug == 0;
        if (busyCursor)
            m_app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);

        QvLayers request;
        const struct {
            const char* tag;
            std::int32_t layerType, canCreate, shape;
        } definitions[] = {{"WATERSHED", 0, 2, 4},
                           {"LongestFlowPath3D", 0, 2, 3},
                           {"Slp1085Point", 0, 2, 1},
                           {"RawDEM", 1, 0, 1}};
        for (const auto& d : definitions)
            request.Add(
                QvLayers::Create(d.tag, true, d.layerType, d.canCreate, nullptr, d.shape, 1, false),
                d.tag);
        marker = 5;
        framework::common::dCollection parameters;
        parameters.Add(Variant(std::string("Choose the source layer:")), manager.GetResString(101));
        parameters.Add(Variant(std::string()), manager.GetResString(136));
        parameters.Add(Variant(std::string(
                           "Choose the layers needed for slope recalculation.\r\n(1) Watershed - "
                           "operation apply to the selected features.\r\n(2) Longest Flow Path "
                           "Line - to get the distance between the points.\r\n(3) Point - to get "
                           "10 and 85 points.\r\n(4) DEM - to get the scale info.")),
                       manager.GetResString(102));
        parameters.Add(Variant(std::int16_t(0)), manager.GetResString(105));
        parameters.Add(Variant(manager.GetElementName(map.get())), manager.GetResString(103));
        parameters.Add(Variant(params::Basinkit9Context::Instance().sConfigName),
                       manager.GetResString(132));
        marker = 10;
        const auto result = manager.GetQvLayersByCollection(request, parameters);
        const auto layers = LayersOf(result.get());
        if (!layers)
            return 0;
        const auto layerOf = [&](const char* tag) {
            const auto definition = layers->GetQvLayerByTagName(tag);

            return definition ? definition->pLayer() : nullptr;
        };
        // Turns a missing layer into an exception that names the tag. Once this has succeeded for
        // a tag, the code below dereferences that layer without testing it again.
        const auto classOf = [&](const char* tag) -> std::shared_ptr<gdb::FeatureClass> {
            const auto layer = layerOf(tag);
            auto features = layer ? params::FeatureClassOfLayer(*layer) : nullptr;
            if (!features)
                throw platform::Error(platform::errors::kNotFound, "QRFSlopeReCalc",
                                      std::string("The layer ") + tag + " has no feature class.");
            return features;
        };
        watershedLayer = layerOf("WATERSHED");
        auto watersheds = classOf("WATERSHED");
        auto points = classOf("Slp1085Point");
        auto lines = classOf("LongestFlowPath3D");
        // The DEM is the one optional layer: without it the run goes on with no raster.
        const auto demLayer = layerOf("RawDEM");
        const auto dem = demLayer ? params::RasterOfLayer(*demLayer) : std::nullopt;
        const std::string name = layers->GetQvLayerByTagName("WATERSHED")->Name();

        marker = 18;
        if (!utils.ChkEditState(m_app.get()))
            return 0;

        marker = 20;
        // The selection is kept apart from the working list. When nothing is selected, chosen is
        // filled with every object ID while selection stays empty, so the last step does not turn
        // a run over all features into a selection of them.
        selection = watershedLayer->Selection();
        std::vector<std::int64_t> chosen = selection;
        if (chosen.empty()) {
            if (watersheds->FeatureCount() == 0) {
                platform::ui::MsgBox("No feature to process in layer: " + name);
                return 0;
            }
            if (platform::ui::MsgBox("No features are selected on layer " + name +
                                         "\r\nOK       = to recalculate slopes for all features "
                                         "on " +
                                         name + " layer.\r\nCancel = to exit.",
                                     platform::ui::kOkCancel) != platform::ui::kOk)
                return 0;
            auto cursor = watersheds->Search();
            while (const auto row = cursor->NextRow())
                chosen.push_back(row->OID());
        }

        // The host's editor edits the watersheds' workspace; the points and lines join it, or
        // get a session of their own when they lie elsewhere, all kept or discarded together.
        const auto editor = platform::host::FindEditor(*m_app);
        if (!editor)
            throw platform::Error(platform::errors::kNotFound, "QRFSlopeReCalc",
                                  "The editor korvaneEditor.Editor is not loaded.");
        // Declared inside the try, so an exception destroys it before the handler runs. From here
        // on the three classes are the ones Writable returns, and the rows changed below must be
        // read from those.
        WatershedRemovalEdits edits(editor, watersheds->GetWorkspace());
        watersheds = edits.Writable(*watershedLayer);
        points = edits.Writable(*layerOf("Slp1085Point"));
        lines = edits.Writable(*layerOf("LongestFlowPath3D"));

        marker = 22;
        // Without a DEM the factor stays 1.0, and ELEV10FT and ELEV85FT then receive the same
        // numbers as ELEV10 and ELEV85.
        double feet = 1.0;
        if (dem)
            params::ExtractParams::GetDatasetLinearUnitConv(*dem, "FT", feet);

        marker = 24;
        std::int64_t counter = 0;
        std::string log;
        const auto line = [&log](const std::string& text) {
            log += (log.empty() ? "" : "\r\n") + text;
        };
        const auto old = [&utils](const gdb::Row& row, const char* field) {
            return utils.GetValue(&row, field);
        };
        const auto set = [&utils](gdb::Row& row, const char* field, double value) {
            utils.SetValue(&row, field, Variant(value));
        };
        for (const std::int64_t oid : chosen) {
            if (busyCursor)
                m_app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
            const auto watershed = watersheds->GetFeature(oid);
            const std::int32_t id = utils.GetNerinID(watershed.get(), "NERINID");
            // The watershed's id links the three layers: id 12 searches lines and points with
            // DRAINID=12. Only the first line found is used, and a watershed without one is passed
            // over with no log entry.
            const auto filter = gdb::QueryFilter::Where("DRAINID=" + std::to_string(id));
            auto lineCursor = lines->Search(&filter);
            const auto path = lineCursor->NextRow();
            if (!path)
                continue;
            std::shared_ptr<gdb::Row> point10, point85;
            auto pointCursor = points->Search(&filter);
            // Names are compared in upper case, so "10pnt" matches too. If several points share a
            // name, the last one read wins.
            while (auto point = pointCursor->NextRow()) {
                const std::string pointName = Upper(utils.GetValue(point.get(), "NAME"));
                if (pointName == "10PNT")
                    point10 = point;
                else if (pointName == "85PNT")
                    point85 = point;
            }
            if (!point10 || !point85)
                continue;
            const auto& curve = path->Shape();
            marker = 26;
            if (debug > 1 && map) {
                utils.AddGraphicLine(&curve, *map, 2, nullptr, 0, "line", false, 0, false);
                for (const auto* point : {point10.get(), point85.get()})
                    utils.AddGraphicPoint(&point->Shape(), *map, 6, nullptr, 0, "pnt", false, 0,
                                          false);
            }
            const auto at10 = Project(curve, PlaceOf(*point10, *points));
            const auto at85 = Project(curve, PlaceOf(*point85, *points));
            if (debug > 1) {
                platform::ui::MsgBox("dR10=" + NumberText(at10.fraction) +
                                     ", dr85=" + NumberText(at85.fraction) +
                                     "\r\ndfromcurve=" + NumberText(at85.distanceFrom) +
                                     ", bReightSide=" + (at85.rightSide ? "True" : "False"));
                const auto xyz = [](const geometry::Point& p) {
                    return NumberText(p.x) + ", " + NumberText(p.y) + ", " + NumberText(p.z);
                };
                platform::ui::MsgBox(xyz(at10.point) + "\r\n" + xyz(at85.point));
            }
            marker = 28;
            marker = 30;
            // The absolute difference makes the distance independent of the direction in which the
            // line was drawn: fractions 0.1 and 0.85 on a length of 10000 give 7500.
            const double distance = std::fabs(at85.fraction - at10.fraction) * curve.Length();
            // Written as a negation so that a NaN distance is skipped like a zero one, before the
            // division below. The counter comes after this test and therefore numbers only the
            // watersheds that are written.
            if (!(distance > 0.0))
                continue;
            ++counter;
            const double z10 = at10.point.z, z85 = at85.point.z;
            // With elevations 100 and 130 over a distance of 7500 the slope is 0.004 and perMile
            // is 21.12. The slope is negative when the 85 point lies lower than the 10 point.
            const double slope = (z85 - z10) / distance, perMile = slope * 5280;
            if (counter == 1)
                line("ReportFormat: [FieldName=OldValue,NewValue:FieldName=OldValue,NewValue "
                     "etc]");
            line(std::to_string(counter) + ". Layer " + watersheds->AliasName() +
                 " NerinID=" + std::to_string(id));
            // Each log line must be built before the matching fields are set, because it reads the
            // old value from the same row that is about to be overwritten.
            line("SLP1085 =" + old(*watershed, "SLP1085") + "," + NumberText(slope) +
                 " : SLP1085FM=" + old(*watershed, "SLP1085FM") + ", " + NumberText(perMile));
            set(*watershed, "SLP1085", slope);
            set(*watershed, "SLP1085FM", perMile);
            watershed->Store();

            line("Layer " + points->AliasName());
            line("ELEV10 =" + old(*point10, "ELEV") + "," + NumberText(z10) +
                 " : ELEV85=" + old(*point85, "ELEV") + ", " + NumberText(z85));
            set(*point10, "ELEV", z10);
            set(*point85, "ELEV", z85);
            // Moves both stored points onto the line, so their shapes agree with the elevations
            // just written. A later run then projects them from these new places.
            point10->SetShape(PointShape(at10.point, *point10));
            point85->SetShape(PointShape(at85.point, *point85));
            point10->Store();
            point85->Store();

            line("Layer " + lines->AliasName());
            line("ELEV10=" + old(*path, "ELEV10") + "," + NumberText(z10) +
                 ":ELEV85=" + old(*path, "ELEV85") + ", " + NumberText(z85));
            line("ELEV10FT=" + old(*path, "ELEV10FT") + "," + NumberText(z10 * feet) +
                 ":ELEV85FT=" + old(*path, "ELEV85FT") + ", " + NumberText(z85 * feet));
            line("SLP1085=" + old(*path, "SLP1085") + "," + NumberText(slope) +
                 ":SLP1085FM=" + old(*path, "SLP1085FM") + ", " + NumberText(perMile));
            set(*path, "ELEV10", z10);
            set(*path, "ELEV85", z85);
            set(*path, "ELEV10FT", z10 * feet);
            set(*path, "ELEV85FT", z85 * feet);
            set(*path, "SLP1085", slope);
            set(*path, "SLP1085FM", perMile);
            path->Store();
        }
        // Reached only when the loop ends without an exception, and also when every watershed was
        // skipped; the log is then empty.
        edits.Commit();
        if (platform::ui::MsgBox("Slope recalculation is completed. \r\nWould you like to see the "
                                 "log ? ",
                                 platform::ui::kOkCancel, kTitle) == platform::ui::kOk)
            manager.ShowMsgBox(log, kTitle, 1);
    } catch (const std::exception& e) {
        // The run's edits were discarded as the error left them; the run failed.
        const std::string text =
            "QRFSlopeReCalc.Slopw1085Recalc: " + std::to_string(basin::common::ErrorNumberOf(e)) +
            ", " + basin::common::ErrorDescriptionOf(e) + " lnumber=" + std::to_string(marker);
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
    }
    // Stands after the handler so that the user's selection is put back after a failed run as well
    // as a completed one.
    if (watershedLayer && !selection.empty())
        manager.pUtils()->ReApplySelection(watershedLayer.get(), selection, map.get(), true);
    return 0;
}

} // namespace basin::regression
