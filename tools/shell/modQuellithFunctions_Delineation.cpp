// Watershed delineation procedures.
#include "basin/params/SupportingData.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/Conversion.h"
#include "platform/analysis/Watershed.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cmath>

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

std::shared_ptr<const geo::SpatialReference> ReferenceOf(const raster::RasterDataset& dataset)
{
    const std::string& wkt = dataset.GetSpatialReference().wkt;
    return std::make_shared<const geo::SpatialReference>(
        wkt.empty() ? geo::SpatialReference::Unknown() : geo::SpatialReference::FromWkt(wkt));
}

/// What both delineations compute: the pour point's one-cell source, its watershed and the
/// watershed's polygons.
struct LocalWatershed {
    std::vector<analysis::VectorPolygon> polygons;
    std::vector<analysis::VectorPoint> pourPoints;
};

/// The cells of a grid (first row, first column, rows, columns) that an extent covers, cut to
/// the grid; nothing when they do not meet.
struct Window {
    std::int64_t row = 0, col = 0, rows = 0, cols = 0;
};
std::optional<Window> WindowOf(const raster::GridGeometry& g, double xMin, double yMin, double xMax,
                               double yMax)
{
    const double north = g.southUp ? g.originY + double(g.rows) * g.cellHeight : g.originY;
    const auto first = [](double v) { return std::int64_t(std::floor(v)); };
    const auto last = [](double v) { return std::int64_t(std::ceil(v)) - 1; };
    const std::int64_t c0 = std::max<std::int64_t>(0, first((xMin - g.originX) / g.cellWidth));
    const std::int64_t c1 = std::min(g.cols - 1, last((xMax - g.originX) / g.cellWidth));
    const std::int64_t r0 = std::max<std::int64_t>(0, first((north - yMax) / g.cellHeight));
    const std::int64_t r1 = std::min(g.rows - 1, last((north - yMin) / g.cellHeight));
    if (c1 < c0 || r1 < r0)
        return std::nullopt;
    return Window{r0, c0, r1 - r0 + 1, c1 - c0 + 1};
}

/// The part of a grid the default analysis environment's extent covers, read alone from its
/// file (the whole grid without an extent). Throws platform::Error naming the grid when the
/// extent misses it.
raster::AnyGrid ReadEnvironmentWindow(const raster::RasterDataset& grid)
{
    const auto environment = analysis::DefaultEnvironment();
    if (!environment.extent)
        return grid.Read();
    const auto& e = *environment.extent;
    const auto window = WindowOf(grid.Geometry(), e.xMin, e.yMin, e.xMax, e.yMax);
    if (!window)
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The analysis extent holds no cell of " + grid.Name() + ".");
    return grid.ReadWindow(window->row, window->col, window->rows, window->cols);
}

LocalWatershed Delineate(const raster::RasterDataset& flowDir, const geo::Point& point)
{
    // Only the environment's extent is read and walked: a catchment's, not the whole grid.
    const raster::AnyGrid directions = ReadEnvironmentWindow(flowDir);
    const auto lattice = analysis::AnalysisEnvironment::FromGrid(
        std::visit([](const auto& g) { return g.Geometry(); }, directions),
        flowDir.GetSpatialReference().wkt);
    const analysis::Point2 at{point.x, point.y};
    const raster::AnyGrid source = analysis::ExtractByPoints(
        analysis::GridRef(directions, flowDir.Name()), std::span(&at, 1), lattice);
    const auto directionCells = raster::ConvertGrid<std::uint8_t>(directions);
    const auto watershed =
        analysis::Watershed(directionCells, analysis::GridRef(source, "the pour point"));
    LocalWatershed local;
    local.polygons =
        analysis::RasterToPolygon(analysis::GridRef(watershed, "the watershed"), lattice);
    local.pourPoints =
        analysis::RasterToPoint(analysis::GridRef(source, "the pour point"), lattice);
    if (local.polygons.empty())
        throw platform::Error(platform::errors::kNotFound, "modQuellithFunctions",
                              "The watershed of the point holds no cell of " + flowDir.Name() +
                                  ".");
    return local;
}

geo::Geometry PolygonOf(const analysis::VectorPolygon& polygon,
                        const std::shared_ptr<const geo::SpatialReference>& sr)
{
    std::vector<geo::Path> rings;
    for (const auto& ring : polygon.rings) {
        geo::Path path;
        for (const auto& p : ring.points)
            path.push_back({p.x, p.y});
        rings.push_back(std::move(path));
    }
    geo::Geometry shape = geo::Geometry::MakePolygon(rings);
    shape.SetSpatialReference(sr);
    return shape;
}

geo::Geometry UnionOf(const std::vector<analysis::VectorPolygon>& polygons,
                      const std::shared_ptr<const geo::SpatialReference>& sr)
{
    geo::Geometry shape = PolygonOf(polygons.front(), sr);
    for (std::size_t i = 1; i < polygons.size(); ++i)
        shape = shape.Union(PolygonOf(polygons[i], sr));
    return shape;
}

geo::Geometry PointOf(const analysis::VectorPoint& point,
                      const std::shared_ptr<const geo::SpatialReference>& sr)
{
    geo::Geometry shape = geo::Geometry::MakePoint({point.point.x, point.point.y});
    shape.SetSpatialReference(sr);
    return shape;
}

void ShowFailure(std::exception_ptr error, const char* title)
{
    const auto trapped = framework::common::ErrorHandling::TrappedError(error);
    platform::ui::MsgBox(std::to_string(trapped.Number()) + " " + trapped.Description(),
                         platform::ui::kOkOnly, title);
}

} // namespace

std::optional<geo::Point> SnapPourPointToStream(const geo::Point& pPoint,
                                                const raster::RasterDataset& pStreamRaster,
                                                double dSnapDistance, std::int16_t& iOnStream)
{
    try {
        // The stream cells are measured in memory, those within the distance alone read: no
        // temporary point class is written.
        std::optional<geo::Point> nearest;
        const auto window = dSnapDistance > 0 && std::isfinite(dSnapDistance)
                                ? WindowOf(pStreamRaster.Geometry(), pPoint.x - dSnapDistance,
                                           pPoint.y - dSnapDistance, pPoint.x + dSnapDistance,
                                           pPoint.y + dSnapDistance)
                                : std::nullopt;
        std::vector<analysis::VectorPoint> cells;
        if (window) {
            const raster::AnyGrid streams =
                pStreamRaster.ReadWindow(window->row, window->col, window->rows, window->cols);
            cells =
                analysis::RasterToPoint(analysis::GridRef(streams, pStreamRaster.Name()),
                                        analysis::AnalysisEnvironment::FromGrid(std::visit(
                                            [](const auto& g) { return g.Geometry(); }, streams)));
        }
        double best = dSnapDistance;
        for (const auto& cell : cells) {
            const double d = std::hypot(cell.point.x - pPoint.x, cell.point.y - pPoint.y);
            if (d < dSnapDistance && d < best) {
                best = d;
                nearest = geo::Point{cell.point.x, cell.point.y};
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

std::shared_ptr<dCollection> WshDelineateFromPoint(const raster::RasterDataset& pFlowDir,
                                                   const raster::RasterDataset& pStreamRaster,
                                                   const geo::Point& pPoint,
                                                   platform::host::Application* pApp,
                                                   double dSnapDistance)
{
    try {
        std::int16_t onStream = 0;
        const auto snapped = SnapPourPointToStream(pPoint, pStreamRaster, dSnapDistance, onStream);
        if (!snapped)
            throw platform::Error(platform::errors::kGeneric, "WshDelineateFromPoint",
                                  "The point could not be snapped to " + pStreamRaster.Name() +
                                      ".");
        const auto sr = ReferenceOf(pFlowDir);
        const LocalWatershed local = Delineate(pFlowDir, *snapped);
        auto result = std::make_shared<dCollection>();
        result->SetValue(AsVariant(UnionOf(local.polygons, sr)), "PourWsh");
        for (const auto& point : local.pourPoints)
            result->SetValue(AsVariant(PointOf(point, sr)), "PourPnt");
        if (pApp)
            pApp->DoEvents();
        return result;
    } catch (...) {
        ShowFailure(std::current_exception(), "WshDelineateFromPoint");
        return nullptr;
    }
}

std::shared_ptr<dCollection> WshDelineateFromPointAndAggWsh(
    const raster::RasterDataset& pFlowDir, const raster::RasterDataset& pStreamRaster,
    const geo::Point& pPoint, platform::host::Application* pApp, gdb::FeatureClass& pCatchments,
    gdb::FeatureClass& pAdjointCatchments, const std::string& sCatchmentKey,
    const std::string& sAdjointKey, double dSnapDistance, std::int16_t& iOnStream)
{
    try {
        geo::Point point = pPoint;
        if (dSnapDistance != 0.0) {
            const auto snapped =
                SnapPourPointToStream(pPoint, pStreamRaster, dSnapDistance, iOnStream);
            if (!snapped)
                throw platform::Error(platform::errors::kGeneric, "WshDelineateFromPointAndAggWsh",
                                      "The point could not be snapped to " + pStreamRaster.Name() +
                                          ".");
            point = *snapped;
        }
        const auto sr = ReferenceOf(pFlowDir);
        const LocalWatershed local = Delineate(pFlowDir, point);
        const geo::Geometry localShape = UnionOf(local.polygons, sr);
        const auto value = static_cast<std::int32_t>(local.polygons.front().value);
        auto result = std::make_shared<dCollection>();
        const analysis::VectorPoint* match = nullptr;
        for (const auto& pour : local.pourPoints)
            if (static_cast<std::int32_t>(pour.value) == value && !match)
                match = &pour;
        if (match) {
            std::optional<geo::Geometry> watershed = localShape;
            if (iOnStream == 1) {
                watershed =
                    UnionWithAdjointCatchment(pCatchments, pAdjointCatchments, localShape,
                                              PointOf(*match, sr), sCatchmentKey, sAdjointKey);
                if (!watershed)
                    throw platform::Error(
                        platform::errors::kNotFound, "WshDelineateFromPointAndAggWsh",
                        "No catchment of " + pCatchments.Name() + " holds the pour point.");
                if (!localShape.Contains(*watershed))
                    watershed = SimplifyAtCoarseResolution(*watershed);
            }
            result->SetValue(AsVariant(*watershed), "PourWSh");
        }
        for (const auto& pour : local.pourPoints)
            result->SetValue(AsVariant(PointOf(pour, sr)), "PourPnt");
        if (pApp)
            pApp->DoEvents();
        return result;
    } catch (...) {
        ShowFailure(std::current_exception(), "WshDelineateFromPointAndAggWsh");
        return nullptr;
    }
}

std::optional<geo::Geometry>
UnionWithAdjointCatchment(gdb::FeatureClass& pCatchments, gdb::FeatureClass& pAdjointCatchments,
                          const geo::Geometry& pLocalWatershed, const geo::Geometry& pPourPoint,
                          const std::string& sCatchmentKey, const std::string& sAdjointKey)
{
    try {
        const auto within = gdb::QueryFilter::Spatial(pPourPoint, gdb::SpatialRelation::Within);
        auto catchments = pCatchments.Search(&within, false);
        const auto catchment = catchments->NextRow();
        if (!catchment)
            return std::nullopt;
        const Variant keyValue = catchment->Value(sCatchmentKey);
        const std::int32_t key = keyValue.IsNull() ? 0 : keyValue.ToLong();
        if (pAdjointCatchments.FindField(sAdjointKey) < 0)
            throw platform::Error(platform::errors::kNotFound, "UnionWithAdjointCatchment",
                                  "The field " + sAdjointKey + " is not a field of " +
                                      pAdjointCatchments.Name() + ".");
        const auto byKey = gdb::QueryFilter::Where(gdb::Where::Equals(sAdjointKey, Variant(key)));
        auto adjoints = pAdjointCatchments.Search(&byKey, false);
        const auto adjoint = adjoints->NextRow();
        if (!adjoint)
            return pLocalWatershed;
        const auto sr = pAdjointCatchments.GetSpatialReference();
        geo::Geometry local = pLocalWatershed;
        local.SetSpatialReference(sr);
        geo::Geometry upstream = adjoint->Shape();
        upstream.SetSpatialReference(sr);
        return upstream.SnappedToGrid(*sr).Union(local.SnappedToGrid(*sr));
    } catch (...) {
        platform::ui::MsgBox(
            "error" +
            framework::common::ErrorHandling::TrappedError(std::current_exception()).Description());
        return std::nullopt;
    }
}

} // namespace tools::shell::modQuellithFunctions
