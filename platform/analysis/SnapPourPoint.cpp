/*
 * Moves each pour point by searching the window of cells around it for the highest accumulation.
 * After the inputs are checked, the snap distance is turned into cell widths and into whole rows
 * and columns that bound the window. Points are handled one by one in row-major order, and each
 * looks at the accumulation alone, so earlier moves affect a later point only when both choose the
 * same target.
 */
#include "platform/analysis/SnapPourPoint.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/Cancel.h"
#include "platform/analysis/HydrologyInput.h"

#include <cmath>
#include <limits>

namespace platform::analysis
{

raster::Grid<std::int32_t> SnapPourPoint(const GridRef& pourPoints, const GridRef& accumulation,
                                         double snapDistance)
{
    constexpr const char* kOp = "Snap pour point";
    const std::string pointsName = pourPoints.Name("the pour point raster");
    const std::string accName = accumulation.Name("the accumulation raster");
    detail::RequireCells(accumulation.Geometry(), kOp, accName);
    detail::RequireCells(pourPoints.Geometry(), kOp, pointsName);
    detail::RequireSameLattice(accumulation.Geometry(), accName, pourPoints.Geometry(), pointsName,
                               kOp);
    if (!pourPoints.IsInteger())
        detail::HydrologyError(errors::kNotSupported, kOp,
                               pointsName + " has floating-point cells; pour points are integers.");
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(snapDistance >= 0.0))
        detail::HydrologyError(errors::kInvalidArgument, kOp,
                               "the snap distance must be a number of at least 0.");
    const raster::GridGeometry& g = accumulation.Geometry();
    // Distances in cell widths; a row is `aspect` of them apart.
    const double aspect = g.cellHeight / g.cellWidth;
    // With cells 2 wide and 4 high and a snap distance of 10, aspect is 2 and reachCells 5, so the
    // window spans 5 columns and 2 rows to each side.
    const double reachCells = snapDistance / g.cellWidth;
    const std::int64_t reach = std::int64_t(std::floor(reachCells));
    const std::int64_t rowReach = std::int64_t(std::floor(reachCells / aspect));
    constexpr std::int32_t kNoData = DefaultNoData<std::int32_t>();
    raster::Grid<std::int32_t> out(g, kNoData, kNoData);
    std::visit(
        [&](auto points, auto acc) {
            detail::CancelPoints cancel(kOp);
            for (std::int64_t r = 0; r < g.rows; ++r)
                for (std::int64_t c = 0; c < g.cols; ++c) {
                    if (c == 0)
                        cancel.Check();
                    if (points->IsNoData(r, c))
                        continue;
                    // The point's own cell is the fallback when the window holds no accumulation
                    // data.
                    std::int64_t bestR = r, bestC = c;
                    double best = -std::numeric_limits<double>::infinity();
                    double bestDistance = 0.0;
                    for (std::int64_t nr = std::max<std::int64_t>(0, r - rowReach);
                         nr <= std::min(g.rows - 1, r + rowReach); ++nr)
                        for (std::int64_t nc = std::max<std::int64_t>(0, c - reach);
                             nc <= std::min(g.cols - 1, c + reach); ++nc) {
                            const double distance =
                                std::hypot(double(nr - r) * aspect, double(nc - c));
                            // The window is a rectangle, so its corners can lie too far away: in
                            // the example above, 2 rows and 4 columns off is hypot(4, 4) = 5.66,
                            // more than 5.
                            if (distance > reachCells || acc->IsNoData(nr, nc))
                                continue;
                            const double a = double((*acc)(nr, nc));
                            // Both comparisons are strict, so a full tie keeps the cell met first.
                            if (a > best || (a == best && distance < bestDistance)) {
                                best = a;
                                bestDistance = distance;
                                bestR = nr;
                                bestC = nc;
                            }
                        }
                    // A target already taken is left alone, and the later point is dropped from
                    // the result.
                    if (out(bestR, bestC) == kNoData)
                        out(bestR, bestC) = std::int32_t((*points)(r, c));
                }
        },
        pourPoints.Get(), accumulation.Get());
    return out;
}

} // namespace platform::analysis
