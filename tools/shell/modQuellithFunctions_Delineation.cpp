// Watershed delineation procedures.
#include "basin/common/PathCandidates.h"
#include "basin/params/SupportingData.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modQuellithFunctions.h"

#include <cmath>
#include <optional>

namespace tools::shell::modQuellithFunctions
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace analysis = platform::analysis;
namespace raster = platform::raster;
using basin::params::AsVariant;
using framework::common::dCollection;
using platform::com::Variant;

namespace
{

// A raster without a reference text gets the unknown reference, so the returned pointer can be
// dereferenced without a null check, as DelineatePourPoint does.
std::shared_ptr<const geo::SpatialReference> ReferenceOf(const raster::RasterDataset& dataset)
{
    const std::string& wkt = dataset.GetSpatialReference().wkt;
    return std::make_shared<const geo::SpatialReference>(
        wkt.empty() ? geo::SpatialReference::Unknown() : geo::SpatialReference::FromWkt(wkt));
}

// 1 on the cells of the stream grid that hold a value.
raster::Grid<std::uint8_t> StreamCells(const raster::AnyGrid& streams)
{
    // The visit handles whatever cell type the file has. Cell values are not looked at: a stream
    // cell that holds 0 is marked like one that holds 7, and no-data cells alone stay unmarked.
    return std::visit(
        [](const auto& g) {
            raster::Grid<std::uint8_t> mask(g.Geometry(), 0, std::uint8_t(0));
            for (std::int64_t i = 0; i < g.CellCount(); ++i)
                if (!g.IsNoData(i))
                    mask[i] = 1;
            return mask;
        },
        streams);
}

// A window of a grid's cells read alone from its file (the whole grid for the whole window).
raster::AnyGrid ReadCells(const raster::RasterDataset& grid, const analysis::CellWindow& window)
{
    const auto& g = grid.Geometry();
    if (window.row == 0 && window.col == 0 && window.rows == g.rows && window.cols == g.cols)
        return grid.Read();
    // An empty window is refused here with the grid's name, before a read of no cells is tried.
    if (window.rows <= 0 || window.cols <= 0)
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The analysis extent holds no cell of " + grid.Name() + ".");
    return grid.ReadWindow(window.row, window.col, window.rows, window.cols);
}

// The grids of a delineation, read inside a window of their lattice.
DelineationGrids ReadGrids(const raster::RasterDataset& pFlowDir,
                           const raster::RasterDataset& pStreamRaster,
                           const std::optional<analysis::CellWindow>& window)
{
    DelineationGrids grids;
    grids.directionsName = pFlowDir.Name();
    grids.streamsName = pStreamRaster.Name();
    // A point is snapped on the stream grid and then looked up in the directions, and both are
    // read through one window, so row and column must mean the same cell in each. The check needs
    // the geometries alone and comes before cells are read.
    if (!pFlowDir.Geometry().SameCells(pStreamRaster.Geometry()))
        throw platform::Error(platform::errors::kInvalidArgument, "ReadDelineationGrids",
                              "The stream grid " + pStreamRaster.Name() +
                                  " does not lie on the cells of the flow-direction grid " +
                                  pFlowDir.Name() + ".");
    const auto part = window.value_or(analysis::CellWindow::Whole(pFlowDir.Geometry()));
    // The stream grid first: its cells in their own type (often 32-bit) are dropped once the
    // mask is made, before the directions are read.
    grids.streams = StreamCells(ReadCells(pStreamRaster, part));
    grids.directions = analysis::AsFlowDirectionInPlace(ReadCells(pFlowDir, part), pFlowDir.Name());
    // The flow-direction grid supplies the reference for the watershed and the pour point; that of
    // the stream grid is not consulted.
    grids.reference = ReferenceOf(pFlowDir);
    return grids;
}

// Shows the error as its number, a blank and its description, with the name of the failing
// procedure as the box title.
void ShowFailure(std::exception_ptr error, const char* title)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    platform::ui::MsgBox(std::to_string(trapped.Number()) + " " + trapped.Description(),
                         platform::ui::kOkOnly, title);
}

// The adjoint catchment upstream of the catchment that holds the pour point, found by the
// catchment's key (Null counts as 0), in the adjoint class's spatial reference.
struct UpstreamAdjoint {
    bool held = false;                  ///< a catchment holds the point
    std::optional<geo::Geometry> shape; ///< none when no adjoint catchment has its key
};
// Works in two lookups: the point finds its catchment, and that catchment's key finds the adjoint
// row. Callers must tell three results apart: no catchment holds the point, a catchment without an
// adjoint, and a catchment with the adjoint's shape.
UpstreamAdjoint AdjointAbove(gdb::FeatureClass& pCatchments, gdb::FeatureClass& pAdjointCatchments,
                             const geo::Geometry& pPourPoint, const std::string& sCatchmentKey,
                             const std::string& sAdjointKey)
{
    UpstreamAdjoint above;
    const auto within = gdb::QueryFilter::Spatial(pPourPoint, gdb::SpatialRelation::Within);
    auto catchments = pCatchments.Search(&within, false);
    // The first row found decides, should the point lie within more than one catchment.
    const auto catchment = catchments->NextRow();
    if (!catchment)
        return above;
    above.held = true;
    const Variant keyValue = catchment->Value(sCatchmentKey);
    const std::int32_t key = keyValue.IsNull() ? 0 : keyValue.ToLong();
    // Checked before the query is built, so a wrong field name is reported by name together with
    // its class.
    if (pAdjointCatchments.FindField(sAdjointKey) < 0)
        throw platform::Error(platform::errors::kNotFound, "UnionWithAdjointCatchment",
                              "The field " + sAdjointKey + " is not a field of " +
                                  pAdjointCatchments.Name() + ".");
    const auto byKey = gdb::QueryFilter::Where(gdb::Where::Equals(sAdjointKey, Variant(key)));
    auto adjoints = pAdjointCatchments.Search(&byKey, false);
    if (const auto adjoint = adjoints->NextRow()) {
        above.shape = adjoint->Shape();
        above.shape->SetSpatialReference(pAdjointCatchments.GetSpatialReference());
    }
    return above;
}

} // namespace

// Marks the cells that drain to the point's cell, turns the mask into polygons and merges them
// into one shape. It throws instead of showing a message, which leaves reporting to the caller,
// and it needs grids.reference to be set.
PourPointWatershed DelineatePourPoint(const DelineationGrids& grids, const geo::Point& point,
                                      const analysis::CellWindow& window)
{
    const raster::GridGeometry& lattice = grids.directions.Geometry();
    // A point off the lattice is carried on as cell -1, -1 instead of being rejected here; a
    // watershed without cells is reported by the check that follows.
    const auto [row, col] =
        lattice.CellAt(point.x, point.y).value_or(platform::raster::GridCell{-1, -1});
    const auto mask = analysis::WatershedOfCell(grids.directions, row, col, window);
    if (mask.CellCount() == 0)
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The watershed of the point holds no cell of " +
                                  grids.directionsName + ".");
    // The environment is built from the mask's own lattice and the grids' reference, and is passed
    // in explicitly.
    const auto polygons = analysis::RasterToPolygon(
        analysis::GridRef(mask, "the watershed"),
        analysis::AnalysisEnvironment::FromGrid(mask.Geometry(), grids.reference->Wkt()));
    std::vector<geo::Geometry> shapes;
    shapes.reserve(polygons.size());
    for (const auto& polygon : polygons) {
        std::vector<geo::Path> rings;
        for (const auto& ring : polygon.rings) {
            geo::Path path;
            path.reserve(ring.points.size());
            for (const auto& p : ring.points)
                path.push_back({p.x, p.y});
            rings.push_back(std::move(path));
        }
        shapes.push_back(geo::Geometry::MakePolygon(std::move(rings)));
    }
    PourPointWatershed local;
    // Cells of a watershed that touch only at a corner are separate areas of the conversion.
    local.watershed =
        shapes.size() == 1 ? std::move(shapes.front()) : geo::Geometry::UnionAll(shapes);
    local.watershed.SetSpatialReference(grids.reference);
    // The pour point returned is the centre of its cell, not the point given. With cells of 10
    // units, the point 12, 18 comes back as 15, 15.
    local.pourPoint =
        geo::Geometry::MakePoint({lattice.CellCenterX(col), lattice.CellCenterY(row)});
    local.pourPoint.SetSpatialReference(grids.reference);
    return local;
}

// Reads both grids whole. The result is not changed by the overloads that take grids, so one read
// can serve many points, each with its own window.
DelineationGrids ReadDelineationGrids(const raster::RasterDataset& pFlowDir,
                                      const raster::RasterDataset& pStreamRaster)
{
    return ReadGrids(pFlowDir, pStreamRaster, std::nullopt);
}

// Gives the cells that the default environment's extent covers, or the whole lattice when no
// extent is set. GetRasterAnalysisEnv is one way that extent gets set, so calling it first changes
// what is read here.
analysis::CellWindow DefaultWindow(const raster::GridGeometry& geometry)
{
    const auto environment = analysis::AnalysisContext::Instance().Default();
    if (!environment.extent)
        return analysis::CellWindow::Whole(geometry);
    const auto& e = *environment.extent;
    return analysis::WindowOfExtent(geometry, e.xMin, e.yMin, e.xMax, e.yMax);
}

// Returns the centre of the nearest stream cell with iOnStream 1, or the point unmoved with
// iOnStream 0 when none is near enough. An empty result means a failure that was already shown,
// and iOnStream is then left as it was.
std::optional<geo::Point> SnapPourPointToStream(const geo::Point& pPoint,
                                                const DelineationGrids& grids, double dSnapDistance,
                                                std::int16_t& iOnStream)
{
    try {
        std::optional<geo::Point> nearest;
        // A zero, negative, infinite or NaN distance skips the search, so the point stays where it
        // is.
        if (dSnapDistance > 0 && std::isfinite(dSnapDistance)) {
            const raster::GridGeometry& g = grids.streams.Geometry();
            // The cells whose centre may lie within the distance, scanned row by row.
            const auto window =
                analysis::WindowOfExtent(g, pPoint.x - dSnapDistance, pPoint.y - dSnapDistance,
                                         pPoint.x + dSnapDistance, pPoint.y + dSnapDistance);
            // Starting from the limit and comparing with a strict less-than does two things: a
            // centre exactly at the distance is not taken, and of equally near cells the first one
            // scanned wins. From 15, 15 the centre 15, 5 is 10 away: a distance of 15 reaches it,
            // a distance of 10 does not.
            double best = dSnapDistance;
            for (std::int64_t r = window.row; r < window.row + window.rows; ++r)
                for (std::int64_t c = window.col; c < window.col + window.cols; ++c) {
                    if (grids.streams(r, c) != 1)
                        continue;
                    const double x = g.CellCenterX(c), y = g.CellCenterY(r);
                    const double d = std::hypot(x - pPoint.x, y - pPoint.y);
                    if (d < best) {
                        best = d;
                        nearest = geo::Point{x, y};
                    }
                }
        }
        iOnStream = nearest ? 1 : 0;
        return nearest ? *nearest : pPoint;
    } catch (...) {
        const auto trapped =
            framework::common::ErrorHandling::TrappedError(std::current_exception());
        platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description());
        return std::nullopt;
    }
}

std::optional<geo::Point> SnapPourPointToStream(const geo::Point& pPoint,
                                                const raster::RasterDataset& pStreamRaster,
                                                double dSnapDistance, std::int16_t& iOnStream)
{
    // Just the stream cells and their name are filled in, which is all that the snapping overload
    // uses; directions and reference stay empty.
    DelineationGrids grids;
    try {
        grids.streamsName = pStreamRaster.Name();
        // The cells within the distance alone are read.
        const auto& g = pStreamRaster.Geometry();
        const bool near = dSnapDistance > 0 && std::isfinite(dSnapDistance);
        const auto window =
            near ? analysis::WindowOfExtent(g, pPoint.x - dSnapDistance, pPoint.y - dSnapDistance,
                                            pPoint.x + dSnapDistance, pPoint.y + dSnapDistance)
                 : analysis::CellWindow{};
        // With no cell to look at, the point is returned unmoved and nothing is read from the
        // file.
        if (window.rows <= 0 || window.cols <= 0) {
            iOnStream = 0;
            return pPoint;
        }
        grids.streams =
            StreamCells(pStreamRaster.ReadWindow(window.row, window.col, window.rows, window.cols));
    } catch (...) {
        const auto trapped =
            framework::common::ErrorHandling::TrappedError(std::current_exception());
        platform::ui::MsgBox(std::to_string(trapped.Number()) + ", " + trapped.Description());
        return std::nullopt;
    }
    // Called outside the try because it reports its own failures. It works out its window again,
    // this time on the geometry of the part that was read.
    return SnapPourPointToStream(pPoint, grids, dSnapDistance, iOnStream);
}

// Snaps the point, delineates from where it lands and returns the two shapes under "PourWsh" and
// "PourPnt". A null result means that a failure was shown.
std::shared_ptr<dCollection> WshDelineateFromPoint(const DelineationGrids& grids,
                                                   const geo::Point& pPoint,
                                                   platform::host::Application* pApp,
                                                   double dSnapDistance,
                                                   const analysis::CellWindow& window)
{
    try {
        // Needed for the call alone: this procedure does not tell its caller whether a stream was
        // met.
        std::int16_t onStream = 0;
        const auto snapped = SnapPourPointToStream(pPoint, grids, dSnapDistance, onStream);
        // The snapping has already shown its own message; this error ends the procedure and goes
        // through ShowFailure under its name.
        if (!snapped)
            throw platform::Error(platform::errors::kGeneric, "WshDelineateFromPoint",
                                  "The point could not be snapped to " + grids.streamsName + ".");
        const PourPointWatershed local = DelineatePourPoint(grids, *snapped, window);
        auto result = std::make_shared<dCollection>();
        result->SetValue(AsVariant(local.watershed), "PourWsh");
        result->SetValue(AsVariant(local.pourPoint), "PourPnt");
        if (pApp)
            pApp->DoEvents();
        return result;
    } catch (...) {
        ShowFailure(std::current_exception(), "WshDelineateFromPoint");
        return nullptr;
    }
}

std::shared_ptr<dCollection> WshDelineateFromPoint(const raster::RasterDataset& pFlowDir,
                                                   const raster::RasterDataset& pStreamRaster,
                                                   const geo::Point& pPoint,
                                                   platform::host::Application* pApp,
                                                   double dSnapDistance)
{
    DelineationGrids grids;
    try {
        // Only the default environment's extent is read (a catchment's, not the whole grid).
        grids = ReadGrids(pFlowDir, pStreamRaster, DefaultWindow(pFlowDir.Geometry()));
    } catch (...) {
        ShowFailure(std::current_exception(), "WshDelineateFromPoint");
        return nullptr;
    }
    // The grids are already the part that was read, so the window is the whole of their own
    // lattice. The rows and columns from DefaultWindow count from the full raster and would not
    // fit here.
    return WshDelineateFromPoint(grids, pPoint, pApp, dSnapDistance,
                                 analysis::CellWindow::Whole(grids.directions.Geometry()));
}

// iOnStream goes both ways. With a distance of 0 the caller's value stands and decides whether the
// adjoint catchment is joined; with another distance the snapping overwrites it.
std::shared_ptr<dCollection> WshDelineateFromPointAndAggWsh(
    const DelineationGrids& grids, const geo::Point& pPoint, platform::host::Application* pApp,
    gdb::FeatureClass& pCatchments, gdb::FeatureClass& pAdjointCatchments,
    const std::string& sCatchmentKey, const std::string& sAdjointKey, double dSnapDistance,
    std::int16_t& iOnStream, const analysis::CellWindow& window)
{
    try {
        geo::Point point = pPoint;
        // A negative distance also enters this branch; the snapping then leaves the point in place
        // and sets iOnStream to 0, so nothing is joined.
        if (dSnapDistance != 0.0) {
            const auto snapped = SnapPourPointToStream(pPoint, grids, dSnapDistance, iOnStream);
            if (!snapped)
                throw platform::Error(platform::errors::kGeneric, "WshDelineateFromPointAndAggWsh",
                                      "The point could not be snapped to " + grids.streamsName +
                                          ".");
            point = *snapped;
        }
        const PourPointWatershed local = DelineatePourPoint(grids, point, window);
        // The join is made for a point on a stream. Elsewhere the local watershed is the answer
        // and the catchment classes are not queried.
        const geo::Geometry watershed =
            iOnStream == 1 ? JoinedWithAdjointCatchment(local, pCatchments, pAdjointCatchments,
                                                        sCatchmentKey, sAdjointKey)
                           : local.watershed;
        auto result = std::make_shared<dCollection>();
        result->SetValue(AsVariant(watershed), "PourWSh");
        result->SetValue(AsVariant(local.pourPoint), "PourPnt");
        if (pApp)
            pApp->DoEvents();
        return result;
    } catch (...) {
        ShowFailure(std::current_exception(), "WshDelineateFromPointAndAggWsh");
        return nullptr;
    }
}

std::shared_ptr<dCollection> WshDelineateFromPointAndAggWsh(
    const raster::RasterDataset& pFlowDir, const raster::RasterDataset& pStreamRaster,
    const geo::Point& pPoint, platform::host::Application* pApp, gdb::FeatureClass& pCatchments,
    gdb::FeatureClass& pAdjointCatchments, const std::string& sCatchmentKey,
    const std::string& sAdjointKey, double dSnapDistance, std::int16_t& iOnStream)
{
    // Declared outside the try so that the call below, which has a handler of its own, stays out
    // of this one. If the read fails, iOnStream keeps the caller's value.
    DelineationGrids grids;
    try {
        // Only the default environment's extent is read (a catchment's, not the whole grid).
        grids = ReadGrids(pFlowDir, pStreamRaster, DefaultWindow(pFlowDir.Geometry()));
    } catch (...) {
        ShowFailure(std::current_exception(), "WshDelineateFromPointAndAggWsh");
        return nullptr;
    }
    return WshDelineateFromPointAndAggWsh(grids, pPoint, pApp, pCatchments, pAdjointCatchments,
                                          sCatchmentKey, sAdjointKey, dSnapDistance, iOnStream,
                                          analysis::CellWindow::Whole(grids.directions.Geometry()));
}

// Joins the local watershed with the adjoint catchment upstream. Having no catchment at the pour
// point is an error here, whereas AdjointUnion answers it with an empty result. Without an adjoint
// row the local watershed is returned unchanged.
geo::Geometry JoinedWithAdjointCatchment(const PourPointWatershed& local,
                                         gdb::FeatureClass& pCatchments,
                                         gdb::FeatureClass& pAdjointCatchments,
                                         const std::string& sCatchmentKey,
                                         const std::string& sAdjointKey)
{
    const auto above =
        AdjointAbove(pCatchments, pAdjointCatchments, local.pourPoint, sCatchmentKey, sAdjointKey);
    if (!above.held)
        throw platform::Error(platform::errors::kNotFound, "WshDelineateFromPointAndAggWsh",
                              "No catchment of " + pCatchments.Name() + " holds the pour point.");
    if (!above.shape)
        return local.watershed;
    // Both shapes take the adjoint's reference and are snapped to that one grid, so they enter the
    // union with coordinates of the same resolution. The containment test still uses the local
    // watershed as it came, before snapping.
    const auto& sr = above.shape->GetSpatialReference();
    geo::Geometry watershed = local.watershed;
    watershed.SetSpatialReference(sr);
    const geo::Geometry upstream = above.shape->SnappedToGrid(*sr);
    watershed = watershed.SnappedToGrid(*sr);
    // The local watershed holds the union when it holds the adjoint catchment.
    if (local.watershed.Contains(upstream))
        return upstream.Union(watershed);
    // Used when the adjoint catchment reaches outside the local watershed. Stored catchments may
    // have their corners moved to the coarse grid while the local cells have not, and a shared
    // edge must still close.
    return basin::common::UnionAtCoarseResolution(upstream, watershed);
}

// Adds a message to AdjointUnion. An empty result therefore has two meanings: a failure, which was
// shown, or no catchment at the pour point, which is silent.
std::optional<geo::Geometry>
UnionWithAdjointCatchment(gdb::FeatureClass& pCatchments, gdb::FeatureClass& pAdjointCatchments,
                          const geo::Geometry& pLocalWatershed, const geo::Geometry& pPourPoint,
                          const std::string& sCatchmentKey, const std::string& sAdjointKey)
{
    try {
        return AdjointUnion(pCatchments, pAdjointCatchments, pLocalWatershed, pPourPoint,
                            sCatchmentKey, sAdjointKey);
    } catch (...) {
        platform::ui::MsgBox(
            "error" +
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
        return std::nullopt;
    }
}

// Takes the watershed and pour point as plain shapes and lets errors through to the caller. It
// unites the snapped shapes directly, without the containment test and the coarse union of
// JoinedWithAdjointCatchment.
std::optional<geo::Geometry>
AdjointUnion(gdb::FeatureClass& pCatchments, gdb::FeatureClass& pAdjointCatchments,
             const geo::Geometry& pLocalWatershed, const geo::Geometry& pPourPoint,
             const std::string& sCatchmentKey, const std::string& sAdjointKey)
{
    const auto above =
        AdjointAbove(pCatchments, pAdjointCatchments, pPourPoint, sCatchmentKey, sAdjointKey);
    if (!above.held)
        return std::nullopt;
    if (!above.shape)
        return pLocalWatershed;
    const auto& sr = above.shape->GetSpatialReference();
    // A copy is needed because the parameter is const and its reference is replaced by the
    // adjoint's.
    geo::Geometry local = pLocalWatershed;
    local.SetSpatialReference(sr);
    return above.shape->SnappedToGrid(*sr).Union(local.SnappedToGrid(*sr));
}

} // namespace tools::shell::modQuellithFunctions
