// The candidates of a watershed's longest flow path on hand-made geometries.
#include "basin/common/PathCandidates.h"
#include "platform/geometry/ClipAlongFlow.h"
#include "platform/geometry/PreparedGeometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/testkit/GeosValidity.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace basin::common
{
namespace
{

namespace geo = platform::geometry;

geo::Geometry Line(geo::Path path) { return geo::Geometry::MakePolyline({std::move(path)}); }
geo::Geometry Square(double x0, double y0, double x1, double y1)
{
    return geo::Geometry::MakePolygon(
        std::vector<geo::Path>{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
}

TEST(PathCandidates, DrainageLinePieceRunsTheLinesWay)
{
    const auto area = Square(0, 0, 100, 100);
    struct Case {
        const char* what;
        geo::Geometry line;
        std::optional<geo::Path> piece;
    };
    const Case cases[] = {
        {"leaving the area", Line({{50, 50}, {50, 150}}), geo::Path{{50, 50}, {50, 100}}},
        {"entering it", Line({{50, 150}, {50, 50}}), geo::Path{{50, 100}, {50, 50}}},
        {"inside it", Line({{10, 10}, {20, 20}}), geo::Path{{10, 10}, {20, 20}}},
        {"outside it", Line({{150, 10}, {150, 20}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto piece = DrainageLinePiece(area, c.line);
        ASSERT_EQ(piece.has_value(), c.piece.has_value());
        if (piece) {
            EXPECT_TRUE(piece->FirstPoint().SameXY(c.piece->front()));
            EXPECT_TRUE(piece->LastPoint().SameXY(c.piece->back()));
        }
    }
}

TEST(PathCandidates, JoinedPathBridgesToThePieceAndTheTraceWinsATie)
{
    const auto piece = Line({{0, 0}, {0, -30}});
    // Ending on the piece's first point: joined as it is.
    auto joined = JoinedPath(Line({{0, 60}, {0, 30}, {0, 0}}), piece);
    ASSERT_EQ(joined.Parts().size(), 1u);
    EXPECT_DOUBLE_EQ(joined.Length(), 90);
    EXPECT_TRUE(joined.FirstPoint().SameXY({0, 60}));
    EXPECT_TRUE(joined.LastPoint().SameXY({0, -30}));
    // Ending beside it: a straight segment bridges the gap.
    joined = JoinedPath(Line({{40, 60}, {30, 0}}), piece);
    ASSERT_EQ(joined.Parts().size(), 1u);
    EXPECT_DOUBLE_EQ(joined.Length(), std::hypot(10, 60) + 30 + 30);

    const auto traced = Line({{0, 0}, {0, 50}});
    EXPECT_FALSE(JoinedIsLonger(Line({{5, 0}, {5, 50}}), traced)); // a tie keeps the trace
    EXPECT_TRUE(JoinedIsLonger(Line({{5, 0}, {5, 51}}), traced));
    EXPECT_FALSE(JoinedIsLonger(std::nullopt, traced)); // no piece: only the trace
}

// Cells of a lattice joined into one polygon keep every part and every corner, also a part that
// touches the rest only at a corner and corners off the coarse grid's steps.
TEST(PathCandidates, CoarseSimplificationKeepsLatticePolygonsWhole)
{
    auto reference =
        std::make_shared<geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    reference->SetFalseOriginAndUnits(500000, 3996400, 477219);
    const double x = 500285, y = 3996805;
    auto cells = geo::Geometry::UnionAll({Square(x, y, x + 30, y + 60),
                                          Square(x + 30, y + 60, x + 60, y + 90),
                                          Square(x - 90, y - 30, x + 30, y)});
    cells.SetSpatialReference(reference);
    const auto simplified = SimplifyAtCoarseResolution(cells);
    EXPECT_DOUBLE_EQ(simplified.Area(), cells.Area());
    EXPECT_DOUBLE_EQ(simplified.Area(), 30.0 * 60 + 30 * 30 + 120 * 30);
    EXPECT_EQ(simplified.GetEnvelope().xMax, x + 60);
}

// 90 m cells at a non-round origin, put on the coarse grid of a reference whose false origin is
// a cell corner (a domain made for the grid) and of one whose is not (the default domain a
// shapefile's reference reads with): both keep every cell corner, and are valid.
TEST(PathCandidates, LatticePolygonsOfWholeStepsKeepTheirCellCornersWhateverTheFalseOrigin)
{
    const double x0 = 398765.4321, y0 = 4201234.5678, w = 90, h = 90;
    const auto cell = [&](int col, int row) {
        return Square(x0 + col * w, y0 + row * h, x0 + (col + 1) * w, y0 + (row + 1) * h);
    };
    auto gridDomain =
        std::make_shared<geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    gridDomain->SetDomain(x0, x0 + 60 * w, y0, y0 + 45 * h);
    const auto defaultDomain =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
    for (const auto& reference :
         {std::shared_ptr<const geo::SpatialReference>(gridDomain), defaultDomain}) {
        SCOPED_TRACE("false origin " + std::to_string(reference->FalseOriginX()));
        auto cells = geo::Geometry::UnionAll(
            {cell(0, 0), cell(1, 0), cell(2, 1), cell(0, 2), cell(1, 2), cell(2, 2), cell(0, 1)});
        cells.SetSpatialReference(reference);
        const auto rounded = LatticePolygonAtCoarseResolution(cells, w, h);
        EXPECT_EQ(platform::testkit::GeosValidity(rounded.ToWkt()), "Valid Geometry");
        EXPECT_DOUBLE_EQ(rounded.Area(), 7 * w * h);
        for (const auto& ring : rounded.Parts())
            for (const auto& p : ring) {
                const double col = (p.x - x0) / w, row = (p.y - y0) / h;
                EXPECT_EQ(p.x, x0 + std::round(col) * w) << p.x;
                EXPECT_EQ(p.y, y0 + std::round(row) * h) << p.y;
            }
    }
}

// A union of 3 arc-second cells, whose corners the coarse grid moves, touching at a corner: put on
// the coarse grid alone it is what the coarse simplification gives, and valid.
TEST(PathCandidates, LatticePolygonsGoToTheCoarseGridAsTheSimplificationTakesThem)
{
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(4326));
    const double x0 = -106.000416666671711, y0 = 38.000416690891143, w = 0.000833333343423,
                 h = 0.000833333353512;
    const auto cell = [&](int col, int row) {
        return Square(x0 + col * w, y0 - (row + 1) * h, x0 + (col + 1) * w, y0 - row * h);
    };
    auto cells = geo::Geometry::UnionAll(
        {cell(0, 0), cell(1, 0), cell(2, 1), cell(0, 2), cell(1, 2), cell(2, 2), cell(0, 1)});
    cells.SetSpatialReference(reference);
    const auto simplified = SimplifyAtCoarseResolution(cells);
    const auto rounded = LatticePolygonAtCoarseResolution(cells, w, h);
    EXPECT_EQ(platform::testkit::GeosValidity(rounded.ToWkt()), "Valid Geometry");
    EXPECT_TRUE(rounded.Equals(simplified));
    EXPECT_NE(rounded.GetEnvelope().xMin, cells.GetEnvelope().xMin); // the corners moved
    // Cells of less than two steps are simplified as the coarse simplification does.
    EXPECT_EQ(LatticePolygonAtCoarseResolution(cells, 1e-7, 1e-7), simplified);
}

// A watershed stored on the coarse grid cut by its outlet catchment as stored, with the exact
// corners of 3 arc-second cells (which the coarse grid moves): the local area holds exactly the
// cells in both, whatever their shapes, corner contacts included. The cells come from masks drawn
// at random; the expected ones are found cell by cell from the masks.
TEST(PathCandidates, TheLocalAreaOnADegreeLatticeIsTheCellsInBoth)
{
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(4326));
    const double x0 = -61.9, y0 = 10.9, w = 1.0 / 1200, h = 1.0 / 1200;
    constexpr int n = 6;
    const auto cell = [&](int row, int col) {
        return Square(x0 + col * w, y0 - (row + 1) * h, x0 + (col + 1) * w, y0 - row * h);
    };
    const auto united = [&](const std::vector<geo::Geometry>& cells) {
        auto shape = geo::Geometry::UnionAll(cells);
        shape.SetSpatialReference(reference);
        return shape;
    };
    std::mt19937 draw(7);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("masks " + std::to_string(trial));
        bool expected[n][n];
        std::vector<geo::Geometry> inWatershed, inCatchment, inBoth;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const bool upstream = draw() % 3 != 0, inside = draw() % 3 != 0;
                expected[r][c] = upstream && inside;
                if (upstream)
                    inWatershed.push_back(cell(r, c));
                if (inside)
                    inCatchment.push_back(cell(r, c));
                if (upstream && inside)
                    inBoth.push_back(cell(r, c));
            }
        if (inBoth.empty())
            continue;
        const auto stored = SimplifyAtCoarseResolution(united(inWatershed));
        const auto local = LocalArea(stored, united(inCatchment));
        ASSERT_EQ(platform::testkit::GeosValidity(local.ToWkt()), "Valid Geometry");
        const geo::PreparedGeometry prepared(local);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                EXPECT_EQ(prepared.Contains({x0 + (c + 0.5) * w, y0 - (r + 0.5) * h}),
                          expected[r][c])
                    << "cell " << r << ", " << c;
        // No sliver either: the cells' own union on the coarse grid, to a millionth of a cell.
        const auto cells = SimplifyAtCoarseResolution(united(inBoth));
        EXPECT_NEAR(local.Difference(cells).Area() + cells.Difference(local).Area(), 0.0,
                    1e-6 * w * h);
        // The coarse grid moves each corner by less than a thousandth of a cell.
        const double area = inBoth.size() * w * h;
        EXPECT_NEAR(platform::testkit::GeosArea(local.ToWkt()), area, 1e-3 * area);
    }
}

// Flow walks over the cells of a grid whose corners the coarse grid moves, each inside a
// watershed of its cells and others drawn at random, stored on the coarse grid: the trace cut to
// the stored watershed with the join of the coarse outline is one line along the trace, wherever
// its diagonal steps cross a moved corner. The grids: the real DEM's 3 arc-second cells under the
// domain a map of them 0.33 degrees wide gives its classes, and cells of 27.3 m by 19.1 m at the
// demo's UTM corner under the default domain; each walk in a window of 10 x 10 cells somewhere on
// the grid. A walk that leaves the watershed for a cell outside parts it.
TEST(PathCandidates, ATraceInsideACoarseOutlineIsOneLine)
{
    struct Lattice {
        const char* what;
        int epsg;
        double x0, y0, w, h;
        bool domain;
    };
    const Lattice lattices[] = {
        {"degrees", 4326, -105.3337499919335, 37.66708334343275, 0.000833333343423,
         0.000833333353512, true},
        {"27.3 m by 19.1 m", 32613, 491985.114858932, 4147833.3857440045, 27.3, 19.1, false},
    };
    constexpr int n = 10;
    for (const Lattice& lattice : lattices) {
        SCOPED_TRACE(lattice.what);
        auto reference =
            std::make_shared<geo::SpatialReference>(geo::SpatialReference::FromEpsg(lattice.epsg));
        if (lattice.domain)
            reference->SetDomain(lattice.x0, lattice.x0 + 0.33, lattice.y0 - 0.25,
                                 lattice.y0 + 0.08);
        std::mt19937 draw(11);
        int diagonalCorners = 0;
        for (int trial = 0; trial < 300; ++trial) {
            SCOPED_TRACE("walk " + std::to_string(trial));
            const int col0 = int(draw() % 390), row0 = int(draw() % 290);
            const platform::raster::GridGeometry cells(lattice.x0, lattice.y0, lattice.w, lattice.h,
                                                       400, 300);
            const auto square = [&](int row, int col) {
                return Square(lattice.x0 + (col0 + col) * lattice.w,
                              lattice.y0 - (row0 + row + 1) * lattice.h,
                              lattice.x0 + (col0 + col + 1) * lattice.w,
                              lattice.y0 - (row0 + row) * lattice.h);
            };
            const auto centre = [&](std::pair<int, int> cell) {
                return geo::Point{lattice.x0 + (col0 + cell.second + 0.5) * lattice.w,
                                  lattice.y0 - (row0 + cell.first + 0.5) * lattice.h};
            };
            // A walk of a flow: it never comes back to a cell.
            std::vector<std::pair<int, int>> walk{{int(draw() % n), int(draw() % n)}};
            std::set<std::pair<int, int>> visited{walk.front()};
            for (int step = 0; step < 30; ++step) {
                std::vector<std::pair<int, int>> next;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const std::pair<int, int> to{walk.back().first + dr,
                                                     walk.back().second + dc};
                        // Nor does it cross a diagonal step of its own.
                        const bool crossing =
                            dr && dc &&
                            visited.contains({walk.back().first + dr, walk.back().second}) &&
                            visited.contains({walk.back().first, walk.back().second + dc});
                        if ((dr || dc) && to.first >= 0 && to.first < n && to.second >= 0 &&
                            to.second < n && !visited.contains(to) && !crossing)
                            next.push_back(to);
                    }
                if (next.empty())
                    break;
                walk.push_back(next[draw() % next.size()]);
                visited.insert(walk.back());
            }
            if (walk.size() < 2)
                continue;
            // The walk's cells and a third of the others; one cell of the walk left out parts it.
            const bool leaves = walk.size() >= 3 && trial % 5 == 0;
            const auto outside = walk[walk.size() / 2];
            std::vector<geo::Geometry> inWatershed;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    const bool onWalk = visited.contains({r, c});
                    if ((onWalk || draw() % 3 == 0) && !(leaves && outside == std::pair{r, c}))
                        inWatershed.push_back(square(r, c));
                }
            auto united = geo::Geometry::UnionAll(inWatershed);
            united.SetSpatialReference(reference);
            const auto stored = SimplifyAtCoarseResolution(united);
            geo::Path trace;
            for (const auto& cell : walk)
                trace.push_back(centre(cell));
            for (std::size_t i = 1; i < walk.size(); ++i)
                diagonalCorners +=
                    walk[i].first != walk[i - 1].first && walk[i].second != walk[i - 1].second;
            const auto clipped =
                geo::ClipAlongFlow(Line(trace), stored, CoarseOutlineJoin(stored, cells));
            ASSERT_EQ(clipped.PartCount(), leaves ? 2u : 1u) << clipped.ToWkt();
            if (leaves)
                continue;
            // Along the trace from its first centre to its last, every centre on it.
            const geo::Path& path = clipped.Part(0);
            EXPECT_TRUE(path.front().SameXY(trace.front()));
            EXPECT_TRUE(path.back().SameXY(trace.back()));
            EXPECT_NEAR(clipped.Length(), Line(trace).Length(), 1e-9 * lattice.w);
            std::size_t found = 0;
            for (const auto& p : path)
                found += found < trace.size() && p.SameXY(trace[found]);
            EXPECT_EQ(found, trace.size());
        }
        EXPECT_GT(diagonalCorners, 1000);
    }
}

} // namespace
} // namespace basin::common
