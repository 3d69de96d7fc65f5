/*
 * Stores one point for each drainage area: its centroid or, when that falls outside the polygon,
 * the nearest boundary position. Worker opens the run, replaces the earlier point of each area in
 * turn and commits once after the last one. An exception, including the one raised on cancel,
 * skips the commit and is turned into the returned status.
 */
#include "tools/watershed/clsWshCentroid.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/MouseCursor.h"
#include "tools/shell/modConst.h"
#include "tools/shell/modWorker.h"
#include "tools/watershed/modLongestPath.h"

#include <optional>

namespace tools::watershed
{

namespace
{

namespace geo = platform::geometry;
constexpr const char* kSource = "DrainageAreaCentroidWk";
constexpr const char* kOperation = "centroid";

} // namespace

shell::LayerRequest clsWshCentroid::Request() const
{
    shell::LayerRequest request;
    request.tags = "DrainageArea,Centroid";
    request.inputs = "1,0";
    request.creation = "0,2";
    request.layerTypes = "0,0";
    request.shapeTypes = "4,1";
    request.featureTypes = "1,1";
    request.names = "DrainageArea,Centroid";
    request.descriptions = "DrainageArea,Centroid";
    request.aliases = "DrainageArea,Centroid";
    request.fieldDefinitions = {"DrainageArea, NERINID, 1, 1, 8, 0, 1, NerinID, NerinID, NerinID",
                                "Centroid, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    return request;
}

shell::DriverTexts clsWshCentroid::Texts() const
{
    return {"Drainage Area Centroid", "DrainageAreaCentroidWp",
            "Centroid computation successfully completed!",
            "Error occurred while Centroid computation!"};
}

std::int32_t clsWshCentroid::Worker(framework::QvProgWorkMgr& manager,
                                    const std::shared_ptr<framework::QvLayers>& layers,
                                    const std::string& title)
{
    const auto app = Application();
    std::int32_t status = 0;
    try {
        shell::modWorker::OpenVectorWorker(*app, manager, layers, title, kSource);
        // A failed or cancelled run keeps nothing: the run's edits go with it.
        modLongestPath::AreaRun run(*app, *layers, kSource, "DrainageArea", "Centroid", "");
        run.AskAboutExistingOutput("Centroid");
        app->DoEvents();
        const auto count = static_cast<std::int64_t>(run.Areas().size());
        shell::modWorker::Progress progress(*app);
        // A single area gets neither a progress range nor steps.
        if (count > 1)
            progress.Range(count, "Computing centroid.");
        app->GetMouseCursor().SetCursor(platform::host::kCursorBusy);
        app->GetStatusBar().SetMessage(0, "Computing centroid..");
        auto& cancel = app->GetCancelTracker();
        // Reset before the loop, so that a cancel left from earlier work does not stop this run at
        // its first area.
        cancel.Reset();
        std::int64_t done = 0;
        for (const auto& area : run.Areas()) {
            if (!cancel.Continue())
                shell::modWorker::Raise(20000, kSource,
                                        std::string(shell::modConst::kMsgCancelledByUser));
            // A null identifier matches no earlier point, so nothing is deleted, yet the new point
            // is still stored.
            if (!area.nerinId.IsNull())
                run.DeleteEarlier(area.nerinId);
            // The centroid, the test and the fallback all use this simplified shape, so they agree
            // on one boundary.
            const geo::Geometry polygon = area.shape.Simplify();
            // A C-shape of 10 by 10 with a notch from x 2 to 10 and y 2 to 8 has its centroid at
            // about (4.08, 5), inside the notch; the stored point is then (2, 5) on the notch's
            // back edge.
            geo::Geometry point = geo::Geometry::MakePoint(polygon.Centroid());
            // A centroid outside the polygon (a C-shape, a ring) gives way to the nearest point
            // of the boundary.
            if (polygon.Disjoint(point))
                point = geo::Geometry::MakePoint(polygon.NearestPosition(point.AsPoint()).point);
            // Set after the fallback, which builds a new point and would lose a reference set
            // earlier.
            point.SetSpatialReference(area.shape.GetSpatialReference());
            run.Store(area.nerinId, point);
            ++done;
            if (count > 1)
                progress.Step("Computing centroid " + std::to_string(done) +
                              ".. Hit Esc to Cancel");
        }
        // Reached only when all areas are done, so a cancel at the last area still keeps none of
        // the points.
        run.Commit(kOperation);
        run.RestoreSelection();
        run.OutputLayer().SetTagValue("DrainageArea", run.AreaLayer().Alias());
    } catch (...) {
        // Errors and cancellation both end here, so no exception from the run's body passes to the
        // caller directly.
        status = shell::modWorker::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::watershed
