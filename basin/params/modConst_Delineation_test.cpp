// Delineation from a point on GeoTIFF grids: a valley DEM with its flow directions and streams,
// catchments and adjoint catchments in a GeoPackage, and hand-made direction grids for the
// shapes a raster-to-polygon conversion gives (corner contacts, holes). Merged polygons are
// checked with GEOS itself; the expected cells come from a plain downstream walk.
#include "basin/common/PathCandidates.h"
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/D8.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Row.h"
#include "platform/sys/SystemFolders.h"
#include "platform/sys/TemporaryFiles.h"

#include <geos_c.h>
#include <set>
#include <utility>

namespace basin::params
{
namespace
{

using namespace testing_support;
using platform::com::Variant;
namespace analysis = platform::analysis;
namespace fs = std::filesystem;

using Cell = std::pair<int, int>; // row, column

/// GEOS's own view of a geometry given as WKT.
class GeosView
{
  public:
    // The shape goes to GEOS as WKT, so the checks don't rest on the geometry code under test.
    // Each view has a context of its own. Text that GEOS cannot parse leaves m_geometry null.
    explicit GeosView(const geometry::Geometry& shape) : m_context(GEOS_init_r())
    {
        GEOSWKTReader* reader = GEOSWKTReader_create_r(m_context);
        m_geometry = GEOSWKTReader_read_r(m_context, reader, shape.ToWkt().c_str());
        GEOSWKTReader_destroy_r(m_context, reader);
    }
    ~GeosView()
    {
        // The geometry belongs to the context and must be destroyed before the context is
        // finished. It is null when the text could not be read.
        if (m_geometry)
            GEOSGeom_destroy_r(m_context, m_geometry);
        GEOS_finish_r(m_context);
    }
    // A copy would destroy the same geometry and context twice.
    GeosView(const GeosView&) = delete;
    GeosView& operator=(const GeosView&) = delete;

    /// "Valid Geometry", or the reason GEOS gives.
    std::string Validity() const
    {
        // GEOS allocates the text and the caller must give it back through GEOSFree_r, so it is
        // copied into a string first. A null pointer means that GEOS could not judge the geometry
        // at all.
        char* reason = GEOSisValidReason_r(m_context, m_geometry);
        std::string text = reason ? reason : "unreadable";
        GEOSFree_r(m_context, reason);
        return text;
    }
    double Area() const
    {
        double area = 0;
        GEOSArea_r(m_context, m_geometry, &area);
        return area;
    }
    int Parts() const { return GEOSGetNumGeometries_r(m_context, m_geometry); }
    int Holes() const
    {
        int holes = 0;
        // The ring count works on one polygon, so the parts are added up. GEOSGetGeometryN_r
        // returns a pointer into the parent geometry, which must not be destroyed here.
        for (int i = 0; i < Parts(); ++i)
            holes +=
                GEOSGetNumInteriorRings_r(m_context, GEOSGetGeometryN_r(m_context, m_geometry, i));
        return holes;
    }

  private:
    GEOSContextHandle_t m_context;
    GEOSGeometry* m_geometry = nullptr;
};

/// The cells whose downstream walk reaches the outlet, the outlet included.
std::set<Cell> Upstream(const raster::Grid<std::uint8_t>& directions, Cell outlet)
{
    // Deliberately the plain way: every cell is followed downstream until it meets the outlet,
    // stops or leaves the grid. Slow on a large grid, but it shares no step with the watershed
    // function it is compared with.
    std::set<Cell> cells;
    const auto rows = int(directions.Rows()), cols = int(directions.Cols());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Cell at{r, c};
            // The bound ends a walk caught in a circle. A path without repetition visits at most
            // rows * cols cells, 25 on a 5 x 5 grid, so anything longer cannot reach the outlet
            // any more.
            for (int step = 0; step <= rows * cols; ++step) {
                // Tested before the direction is read, so the outlet counts as its own upstream
                // cell even when it has no direction.
                if (at == outlet) {
                    cells.insert({r, c});
                    break;
                }
                const int k = analysis::d8::IndexOf(directions(at.first, at.second));
                // A negative index means that the cell's code is no direction: the water stays
                // here and the walk ends.
                if (k < 0)
                    break;
                at = {at.first + analysis::d8::kRow[k], at.second + analysis::d8::kCol[k]};
                if (at.first < 0 || at.second < 0 || at.first >= rows || at.second >= cols)
                    break;
            }
        }
    return cells;
}

// The first set is taken by value, so erasing from it leaves the caller's set alone.
std::set<Cell> Minus(std::set<Cell> cells, const std::set<Cell>& taken)
{
    for (const Cell& cell : taken)
        cells.erase(cell);
    return cells;
}

/// Grids on one lattice written as GeoTIFFs, and the catchment classes of a GeoPackage.
struct World {
    // The usual lattice lies in a projected system in metres with its upper left corner at 500000,
    // 4200000. With 30 m cells the centre of cell (0, 0) is at 500015, 4199985, and rows count
    // southwards.
    World(const fs::path& folder, int rows, int cols, double cellSize = 30.0)
        : World(folder, geometry::SpatialReference::FromWkt("EPSG:32611"),
                {500000.0, 4200000.0, cellSize, cols, rows})
    {
    }
    World(const fs::path& folder, const geometry::SpatialReference& reference,
          const raster::GridGeometry& cells)
        : sr(std::make_shared<const geometry::SpatialReference>(reference)), lattice(cells),
          directions(lattice, analysis::d8::kNone, analysis::d8::kNoData), folder(folder)
    {
        workspace = gdb::Workspace::Create((folder / "basin.gpkg").string());
    }

    // Writes the directions as they stand at this moment, so a test fills them first. The two
    // datasets are empty until this has run, and Delineate dereferences them without asking.
    void WriteGrids(const std::set<Cell>& streamCells)
    {
        // -1 serves as both the fill and the NoData value, so the grid holds data in the given
        // stream cells alone, and only those can become points to snap to.
        raster::Grid<std::int32_t> streams(lattice, -1, -1);
        for (const auto& [r, c] : streamCells)
            streams(r, c) = 1;
        flowDir = platform::testkit::WriteGeoTiff(folder / "fdr.tif", directions, sr->Wkt());
        streamGrid = platform::testkit::WriteGeoTiff(folder / "str.tif", streams, sr->Wkt());
    }

    geometry::Point Centre(Cell cell) const
    {
        // A Cell is row then column, while x depends on the column and y on the row, hence the
        // crossed order.
        return {lattice.CellCenterX(cell.second), lattice.CellCenterY(cell.first)};
    }
    geometry::Geometry PointAt(geometry::Point p) const
    {
        auto shape = geometry::Geometry::MakePoint(p);
        shape.SetSpatialReference(sr);
        return shape;
    }
    /// The rectangle of whole cells from (row0, col0) to (row1, col1), both included.
    geometry::Envelope Block(Cell from, Cell to) const
    {
        // The edges are in the order xMin, yMin, xMax, yMax. As rows run south, the lower edge is
        // that of the row after the last. Block({0, 0}, {10, 5}) with 30 m cells spans 500000 to
        // 500180 in x and 4199670 to 4200000 in y.
        return {lattice.EdgeX(from.second), lattice.EdgeY(to.first + 1),
                lattice.EdgeX(to.second + 1), lattice.EdgeY(from.first)};
    }

    /// A class of polygons with a GRIDID field, on the grids' coordinate system with its XY
    /// steps per unit when they are given.
    std::shared_ptr<gdb::FeatureClass>
    GridIdClass(const std::string& name, const std::string& alias,
                const std::vector<std::pair<std::int32_t, geometry::Envelope>>& polygons,
                std::optional<double> xyUnits = {})
    {
        std::vector<std::pair<std::int32_t, geometry::Geometry>> shapes;
        for (const auto& [id, envelope] : polygons)
            shapes.emplace_back(id, geometry::Geometry::MakePolygon(envelope));
        return ShapeClass(name, alias, shapes, xyUnits);
    }
    std::shared_ptr<gdb::FeatureClass>
    ShapeClass(const std::string& name, const std::string& alias,
               const std::vector<std::pair<std::int32_t, geometry::Geometry>>& polygons,
               std::optional<double> xyUnits = {})
    {
        auto reference = sr;
        if (xyUnits) {
            // A copy gets the other step size, so the world's shared reference and the grids
            // written with it stay as they were. The false origin is kept.
            auto custom = *sr;
            custom.SetFalseOriginAndUnits(sr->FalseOriginX(), sr->FalseOriginY(), *xyUnits);
            reference = std::make_shared<const geometry::SpatialReference>(custom);
        }
        auto fc = workspace->CreateFeatureClass(
            name,
            gdb::Fields(
                {gdb::Field::MakeOid(),
                 gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, reference),
                 gdb::Field::Make("GRIDID", gdb::FieldType::Integer)}),
            gdb::FeatureType::Simple, "", alias);
        for (const auto& [id, polygon] : polygons) {
            auto feature = fc->CreateFeature();
            auto shape = polygon;
            // The shape takes the reference of the class, which differs from the world's when
            // other XY steps were asked for.
            shape.SetSpatialReference(reference);
            feature->SetShape(shape);
            feature->SetValue("GRIDID", Variant(id));
            feature->Store();
        }
        return fc;
    }

    std::shared_ptr<const geometry::SpatialReference> sr;
    // Must stay declared before directions: members are initialized in the order of declaration,
    // and the grid of directions is built from this lattice.
    raster::GridGeometry lattice;
    raster::Grid<std::uint8_t> directions;
    fs::path folder;
    std::shared_ptr<gdb::Workspace> workspace;
    std::optional<raster::RasterDataset> flowDir, streamGrid;
};

class Delineation : public ParamsTest
{
  protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        manager = std::make_shared<framework::QvProgWorkMgr>();
    }

    /// The delineation as the watershed server calls it, with the analysis extent limited to
    /// the catchment of the point.
    std::shared_ptr<framework::common::dCollection>
    Delineate(World& world, const geometry::Geometry& point, const geometry::Envelope& extent,
              const std::shared_ptr<gdb::FeatureClass>& catchments,
              const std::shared_ptr<gdb::FeatureClass>& adjoints, double snapDistance,
              std::int16_t& onStream, std::string& msg, std::string adjointField = "GRIDID")
    {
        // An empty extent leaves the analysis environment unset.
        std::optional<analysis::ScopedDefaultEnvironment> scope;
        // The delineation reads the default environment, so this object has to live until the call
        // below has returned. That is why it sits in an optional outside the condition.
        if (!extent.IsEmpty())
            scope.emplace(analysis::AnalysisEnvironment::FromGrid(
                world.lattice, world.sr->Wkt(),
                raster::Extent{extent.xMin, extent.yMin, extent.xMax, extent.yMax}));
        // The workspace, the name "Watersheds" and the null pointer land in parameters that the
        // delineation leaves unnamed and unused.
        return modConst::WshDelineateFromPointAndAggWsh(
            *manager, world.workspace, "Watersheds", *world.flowDir, *world.streamGrid, point,
            nullptr, catchments, adjoints, "GRIDID", adjointField, snapDistance, onStream, msg);
    }

    /// Nothing of a call stays in the temporary folder.
    static void ExpectNothingLeftBehind()
    {
        // This looks at the whole temporary folder and not at one call's part of it, so it holds
        // only while nothing else writes there during the test. The second check covers the
        // registrations, which must go together with the folders.
        EXPECT_TRUE(fs::is_empty(platform::sys::TempPath()));
        EXPECT_TRUE(platform::sys::RegisteredTemporaries().empty());
    }

    /// The polygon is valid for GEOS and covers exactly the centres of the expected cells.
    static void ExpectCells(const World& world, const geometry::Geometry& polygon,
                            const std::set<Cell>& expected, int holes = 0)
    {
        const GeosView geos(polygon);
        EXPECT_EQ(geos.Validity(), "Valid Geometry");
        EXPECT_EQ(geos.Holes(), holes);
        const double cellArea = world.lattice.CellArea();
        // Area and centres complete each other. A missing strip or an overlap between two parts
        // changes the area without touching a centre, while a wrong cell in place of a right one
        // keeps the area and is found by the loop.
        EXPECT_DOUBLE_EQ(geos.Area(), double(expected.size()) * cellArea);
        EXPECT_DOUBLE_EQ(polygon.Area(), double(expected.size()) * cellArea);
        // Cells outside the expected set are tested as well and must not be covered. A hole's cell
        // is one of them.
        for (int r = 0; r < world.lattice.rows; ++r)
            for (int c = 0; c < world.lattice.cols; ++c)
                EXPECT_EQ(polygon.Intersects(world.PointAt(world.Centre({r, c}))),
                          expected.count({r, c}) == 1)
                    << "cell " << r << ", " << c;
    }

    static std::optional<geometry::Geometry> Get(const framework::common::dCollection& result,
                                                 const std::string& key)
    {
        // A key that is not in the collection comes back as an empty optional, which the tests use
        // to tell a missing watershed from a present one.
        return GeometryOf(result.GetValue(key));
    }

    std::shared_ptr<framework::QvProgWorkMgr> manager;
};

/// An 11 x 12 valley draining east along its middle row: its two halves are the catchments
/// 1 (west) and 2 (east), and the adjoint catchment of 2 is catchment 1.
struct Valley : World {
    static constexpr int kRows = 11, kCols = 12, kMiddle = 5;

    explicit Valley(const fs::path& folder) : World(folder, kRows, kCols)
    {
        raster::Grid<float> dem(lattice, 0.0f, -9999.0f);
        // The slope towards the middle row is 10 per cell and eastwards 2 per cell. A cell beside
        // the valley falls 10 over 30 m to the middle, but only 12 over about 42 m diagonally, so
        // it drains straight to row 5, and row 5 drains east. Cell (2, 8) has the height 100 + 30
        // + 6 = 136.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                dem(r, c) = float(100 + 10 * std::abs(r - kMiddle) + 2 * (kCols - 1 - c));
        platform::testkit::WriteGeoTiff(folder / "dem.tif", dem, sr->Wkt());
        directions = analysis::FlowDirection(dem);
        std::set<Cell> streams;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                if (Upstream(directions, {r, c}).size() >= 8)
                    streams.insert({r, c});
        // Comes after the directions are replaced, because the files are written from the member.
        WriteGrids(streams);
        west = Block({0, 0}, {kRows - 1, 5});
        east = Block({0, 6}, {kRows - 1, kCols - 1});
        catchments = GridIdClass("Catchment", "Catchments", {{1, west}, {2, east}});
        // The id of an adjoint catchment is that of the catchment it drains into. The west half is
        // stored under 2, and there is no entry for 1, which makes the west a headwater catchment.
        adjoints = GridIdClass("AdjointCatchment", "Adjoint catchments", {{2, west}});
    }

    std::set<Cell> Cells(const geometry::Envelope& block) const
    {
        std::set<Cell> cells;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const auto p = Centre({r, c});
                // Centres lie half a cell away from the block's edges, so the strict comparisons
                // never have to decide a tie.
                if (p.x > block.xMin && p.x < block.xMax && p.y > block.yMin && p.y < block.yMax)
                    cells.insert({r, c});
            }
        return cells;
    }

    geometry::Envelope west, east;
    std::shared_ptr<gdb::FeatureClass> catchments, adjoints;
};

TEST_F(Delineation, PointsOnAndOffTheStreamGiveTheLocalWatershedJoinedWithTheCatchmentsUpstream)
{
    Valley valley(Folder());
    // Moves a point north of a cell's centre. 40 m from the centre of (5, 9) is already inside
    // cell (4, 9), which begins 15 m north of that centre.
    const auto near = [&](Cell cell, double north) {
        auto p = valley.Centre(cell);
        p.y += north;
        return p;
    };
    // onStreamIn is what the caller claims and onStreamOut what the call leaves. They can differ
    // only where there is a snap distance. merged tells whether the adjoint catchment is expected
    // in the result.
    struct Case {
        std::string name;
        geometry::Point point;
        bool inEast;
        double snap;
        std::int16_t onStreamIn, onStreamOut;
        Cell pourCell;
        bool merged;
    };
    // The two snapping cases use the same point, 40 m from the stream cell. A reach of 45 takes it
    // to (5, 9), while the next stream cell (5, 8) is 50 m away. A reach of 35 leaves it in (4, 9)
    // and turns the claimed 1 into 0. The last case asks for a join, but catchment 1 has no
    // adjoint, so the local watershed comes back alone.
    const std::vector<Case> cases{
        {"on the stream", valley.Centre({5, 9}), true, 0, 1, 1, {5, 9}, true},
        {"off the stream", valley.Centre({2, 8}), true, 0, 0, 0, {2, 8}, false},
        {"snapped to the stream", near({5, 9}, 40), true, 45, 0, 1, {5, 9}, true},
        {"out of snapping reach", near({5, 9}, 40), true, 35, 1, 0, {4, 9}, false},
        {"in the headwater catchment", valley.Centre({5, 3}), false, 0, 1, 1, {5, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int16_t onStream = c.onStreamIn;
        std::string msg;
        // The extent stops the local watershed at the border of the point's own catchment. What
        // lies beyond can then reach the result only through the join.
        const auto& extent = c.inEast ? valley.east : valley.west;
        const auto result = Delineate(valley, valley.PointAt(c.point), extent, valley.catchments,
                                      valley.adjoints, c.snap, onStream, msg);
        ASSERT_TRUE(result) << msg;
        EXPECT_EQ(msg, "");
        EXPECT_EQ(onStream, c.onStreamOut);
        const auto pour = Get(*result, "PourPnt");
        ASSERT_TRUE(pour);
        EXPECT_EQ(pour->AsPoint().x, valley.Centre(c.pourCell).x);
        EXPECT_EQ(pour->AsPoint().y, valley.Centre(c.pourCell).y);

        const auto upstream = Upstream(valley.directions, c.pourCell);
        // For (5, 9) the whole watershed has 110 cells, ten columns of 11. Without the 66 of the
        // west half, 44 are left for the local part.
        const auto local = c.merged ? Minus(upstream, valley.Cells(valley.west)) : upstream;
        ASSERT_FALSE(local.empty());
        const auto watershed = Get(*result, "PourWSh");
        ASSERT_TRUE(watershed);
        ExpectCells(valley, *watershed, upstream);
        // The local part and the adjoint catchment meet without overlap or gap.
        const double adjointArea =
            c.merged ? geometry::Geometry::MakePolygon(valley.west).Area() : 0;
        // Adds the two parts separately: 44 * 900 + 66 * 900 = 99000 for the merged case at (5,
        // 9). An overlap would make the united area smaller than this sum, a gap in the adjoint
        // part as well.
        EXPECT_DOUBLE_EQ(watershed->Area(), double(local.size()) * 900.0 + adjointArea);
        ExpectNothingLeftBehind();
    }
}

TEST_F(Delineation, StepsAreTracedAtDebugLevelFourOnly)
{
    Valley valley(Folder());
    // Level 1 stands for the values that are not 4: a trace at any level above 0 would fail here.
    for (const std::int16_t level : {0, 1, 4}) {
        SCOPED_TRACE(level);
        manager->SetiProgDebug(level);
        std::int16_t onStream = 1;
        // Starts with text of its own, to show that the steps are appended to a reply and do not
        // replace it.
        std::string msg = "reply";
        const auto result = Delineate(valley, valley.PointAt(valley.Centre({5, 9})), valley.east,
                                      valley.catchments, valley.adjoints, 0, onStream, msg);
        ASSERT_TRUE(result) << msg;
        if (level != 4) {
            EXPECT_EQ(msg, "reply");
            continue;
        }
        // The call's folder lies in the temporary folder and has gone again.
        const std::string temp = platform::sys::TempPath();
        ASSERT_TRUE(msg.starts_with("reply<BR>" + temp + "delineate-")) << msg;
        // "reply<BR>" is 9 characters long, so the folder's name starts at index 9 and runs up to
        // the first ", ". The name differs with every call and has to be read from the message
        // before the rest can be compared.
        const std::string location = msg.substr(9, msg.find(", ") - 9);
        EXPECT_FALSE(fs::exists(location));
        // The workspace names its folder without the trailing separator.
        const std::string workspacePath = location.substr(0, location.size() - 1);
        // The "nothing" flags are negations: False says that the workspace, the point and the
        // source cell are there. TMPPLY alone shows True, since a folder made for this call can
        // hold no leftover.
        EXPECT_EQ(msg, "reply<BR>" + location +
                           ", False<BR>pPoint is nothing=False"
                           "<BR>pSrcGDS is nothing=False<BR>TmpWorkSpace=" +
                           workspacePath +
                           "<BR>TMPPLY is nothing=True<BR>TmpName=TMPPLY"
                           "<BR>Catchments, Adjoint catchments");
        ExpectNothingLeftBehind();
    }
}

TEST_F(Delineation, MissingCatchmentsAndAdjointsAndFailuresAreReportedInTheReply)
{
    Valley valley(Folder());
    // Catchment 7 covers four cells in the north-west corner. As the catchment class it does not
    // contain the point at (5, 9), and as the adjoint class it has no entry for id 2, so one class
    // serves two cases.
    auto elsewhere =
        valley.GridIdClass("Elsewhere", "Elsewhere", {{7, valley.Block({0, 0}, {1, 1})}});
    const auto onStreamPoint = valley.PointAt(valley.Centre({5, 9}));
    struct Case {
        std::string name;
        geometry::Point point;
        std::shared_ptr<gdb::FeatureClass> catchments, adjoints;
        std::string adjointField;
        std::int16_t debug;
        bool result, watershed;
        std::string msg;
    };
    // A result without a watershed is still a success that carries the pour point. The expected
    // messages begin with "<BR>" although the reply starts out empty. The same missing class
    // appears twice: at level 0 the join reports it, at level 4 the trace fails on it first and
    // there is no result.
    const std::vector<Case> cases{
        {"the point in no catchment", onStreamPoint.AsPoint(), elsewhere, valley.adjoints, "GRIDID",
         0, true, false, ""},
        {"a catchment without adjoint", onStreamPoint.AsPoint(), valley.catchments, elsewhere,
         "GRIDID", 0, true, true, ""},
        {"no catchment class", onStreamPoint.AsPoint(), nullptr, valley.adjoints, "GRIDID", 0, true,
         false, "<BR>FromMergePolyFeature:3,The catchment class is missing."},
        {"no catchment class to trace", onStreamPoint.AsPoint(), nullptr, valley.adjoints, "GRIDID",
         4, false, false,
         "<BR>FromWshDelineateFromPointAndAggWsh:3,The catchment class is missing."},
        {"an unknown adjoint field", onStreamPoint.AsPoint(), valley.catchments, valley.adjoints,
         "NOSUCHID", 0, true, false,
         "<BR>FromMergePolyFeature:2,The field \"NOSUCHID\" of the where clause \"NOSUCHID = 2\" "
         "is not a field of \"AdjointCatchment\"."},
        {"a point beside the grid",
         {valley.lattice.originX - 45, valley.lattice.originY - 45},
         valley.catchments,
         valley.adjoints,
         "GRIDID",
         0,
         false,
         false,
         "<BR>FromWshDelineateFromPointAndAggWsh:2,The watershed of the point holds no cell of "
         "fdr with a flow direction."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->SetiProgDebug(c.debug);
        // Claims a point on the stream without a snap distance, so each case with a watershed goes
        // through the join.
        std::int16_t onStream = 1;
        std::string msg;
        const auto result =
            Delineate(valley, valley.PointAt(c.point), valley.Block({0, 0}, {10, 11}), c.catchments,
                      c.adjoints, 0, onStream, msg, c.adjointField);
        // At level 4 the steps before the failure are in the reply too. Cutting at the last "<BR>"
        // leaves the error.
        if (c.debug == 4) // only the failure after the traced steps
            msg = msg.substr(msg.rfind("<BR>"));
        EXPECT_EQ(bool(result), c.result);
        EXPECT_EQ(msg, c.msg);
        if (result) {
            EXPECT_TRUE(Get(*result, "PourPnt"));
            EXPECT_EQ(bool(Get(*result, "PourWSh")), c.watershed);
            if (c.watershed) // the whole-grid extent: the local watershed is the whole one
                ExpectCells(valley, *Get(*result, "PourWSh"), Upstream(valley.directions, {5, 9}));
        }
        ExpectNothingLeftBehind();
    }

    // A snapping that fails leaves no point to delineate from, and nothing behind.
    manager->SetiProgDebug(0);
    std::int16_t onStream = 1;
    std::string msg;
    // A line is not a point, so the snap rejects it before it creates a class. The distance of 45
    // matters: with 0 the snap would be skipped and only the second message would appear.
    auto line = geometry::Geometry::MakePolyline({{valley.Centre({5, 8}), valley.Centre({5, 9})}});
    line.SetSpatialReference(valley.sr);
    EXPECT_FALSE(Delineate(valley, line, valley.east, valley.catchments, valley.adjoints, 45,
                           onStream, msg));
    EXPECT_EQ(msg, "<BR>SnapToGrid: 3, There is no point to snap."
                   "<BR>FromWshDelineateFromPointAndAggWsh:3,There is no point to delineate from.");
    ExpectNothingLeftBehind();
}

TEST_F(Delineation, TheJoinedWatershedIsSimplifiedOnAGridOfAQuarterOfItsStepsPerUnitOrOne)
{
    Valley valley(Folder());
    // The adjoint catchment's west edge lies 0.3 m inside the grid's.
    auto west = valley.west;
    // The shift shows which grid the join works on. With 1000 steps per metre, 250 steps are 0.25
    // m, and an edge at 0.3 moves to 0.25. With 100 steps per metre the coarse step is too wide to
    // keep the 0.3 m, and the edge falls back to 0.
    west.xMin += 0.3;
    for (const auto& [units, edge] : {std::pair{1000.0, 0.25}, std::pair{100.0, 0.0}}) {
        SCOPED_TRACE(units);
        // Both classes go into the same workspace, so the step size is part of the name.
        auto adjoints = valley.GridIdClass("Adjoint" + std::to_string(int(units)), "Adjoints",
                                           {{2, west}}, units);
        std::int16_t onStream = 1;
        std::string msg;
        const auto result = Delineate(valley, valley.PointAt(valley.Centre({5, 9})), valley.east,
                                      valley.catchments, adjoints, 0, onStream, msg);
        ASSERT_TRUE(result) << msg;
        const auto watershed = Get(*result, "PourWSh");
        ASSERT_TRUE(watershed);
        EXPECT_DOUBLE_EQ(watershed->GetEnvelope().xMin, valley.lattice.originX + edge);
        // The joined shape carries the reference of the adjoint catchment, not the one of the
        // flow-direction grid.
        EXPECT_EQ(watershed->GetSpatialReference()->XYUnits(), units);
        EXPECT_EQ(GeosView(*watershed).Validity(), "Valid Geometry");
        ExpectNothingLeftBehind();
    }
}

TEST_F(Delineation, CellsTouchingAtCornersAreUnitedIntoOneWatershed)
{
    // A diagonal chain of three cells: the conversion makes three polygons of it.
    World world(Folder(), 5, 5);
    // (0, 0) drains to (1, 1), that to (2, 2), and that east out of the chain. The three cells
    // share corners but no edge.
    world.directions(0, 0) = analysis::d8::kSouthEast;
    world.directions(1, 1) = analysis::d8::kSouthEast;
    world.directions(2, 2) = analysis::d8::kEast;
    world.WriteGrids({});
    auto catchments = world.GridIdClass("Catchment", "Catchments", {});
    std::int16_t onStream = 0;
    std::string msg;
    // The empty extent leaves the environment unset. With no snap distance and onStream 0, neither
    // the stream grid nor the empty catchment class decides anything here.
    const auto result = Delineate(world, world.PointAt(world.Centre({2, 2})), geometry::Envelope{},
                                  catchments, catchments, 0, onStream, msg);
    ASSERT_TRUE(result) << msg;
    const auto watershed = Get(*result, "PourWSh");
    ASSERT_TRUE(watershed);
    ExpectCells(world, *watershed, {{0, 0}, {1, 1}, {2, 2}});
    // One geometry holds all three cells, yet its parts stay apart, since a common corner does not
    // join two polygons into one ring.
    EXPECT_EQ(GeosView(*watershed).Parts(), 3);
    ExpectNothingLeftBehind();
}

TEST_F(Delineation, AHoleOfTheLocalWatershedStaysAHoleWhenItIsJoinedUpstream)
{
    // Everything drains south to the bottom row and along it east, but for a sink cell that
    // nothing drains into: the watershed of the outlet has a hole there.
    World world(Folder(), 6, 8);
    // The direction of the last row is set in the same pass: it runs east to the outlet at (5, 7).
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            world.directions(r, c) = r == 5 ? analysis::d8::kEast : analysis::d8::kSouth;
    world.directions(2, 5) = analysis::d8::kNone;
    // The cell above the sink is turned west, so that it and (0, 5) pass round the sink through
    // column 4. Otherwise both would drain into it and the hole would be three cells large.
    world.directions(1, 5) = analysis::d8::kWest;
    std::set<Cell> bottom;
    for (int c = 0; c < 8; ++c)
        bottom.insert({5, c});
    world.WriteGrids(bottom);
    // The sink in column 5 lies in the east half. The hole therefore belongs to the local
    // watershed and has to survive the union with the west.
    const auto west = world.Block({0, 0}, {5, 3}), east = world.Block({0, 4}, {5, 7});
    auto catchments = world.GridIdClass("Catchment", "Catchments", {{1, west}, {2, east}});
    auto adjoints = world.GridIdClass("AdjointCatchment", "Adjoints", {{2, west}});
    std::int16_t onStream = 1;
    std::string msg;
    const auto result = Delineate(world, world.PointAt(world.Centre({5, 7})), east, catchments,
                                  adjoints, 0, onStream, msg);
    ASSERT_TRUE(result) << msg;
    const auto watershed = Get(*result, "PourWSh");
    ASSERT_TRUE(watershed);
    const auto expected = Upstream(world.directions, {5, 7});
    // 48 cells less the sink. Checked first, so that a mistake in the directions is not taken for
    // one of the delineation.
    ASSERT_EQ(expected.size(), 47u);
    ExpectCells(world, *watershed, expected, 1);
    ExpectNothingLeftBehind();
}

// 3 arc-second cells, whose corners the coarse grid moves: the local watershed of an outlet (the
// cells marked 2) joined with the adjoint catchment as it is stored (the cells marked 1, corners
// moved) keeps every cell, also where cells of the two meet only at a corner.
TEST_F(Delineation, OnADegreeLatticeTheJoinedWatershedKeepsEveryCell)
{
    World world(
        Folder(), geometry::SpatialReference::FromEpsg(4326),
        {-106.000416666671711, 38.000416690891143, 0.000833333343423, 0.000833333353512, 4, 4});
    const int marks[4][4] = {{2, 2, 1, 1}, {2, 2, 2, 2}, {2, 1, 1, 2}, {1, 2, 2, 1}};
    namespace d8 = analysis::d8;
    // The cells marked 2 drain to the outlet (1, 3); those marked 1 keep no direction.
    const std::uint8_t towards[4][4] = {{d8::kEast, d8::kSouthEast, 0, 0},
                                        {d8::kEast, d8::kEast, d8::kEast, d8::kEast},
                                        {d8::kNorthEast, 0, 0, d8::kNorth},
                                        {0, d8::kNorthWest, d8::kNorthEast, 0}};
    std::set<Cell> all, marked1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            world.directions(r, c) = towards[r][c];
            all.insert({r, c});
            if (marks[r][c] == 1)
                marked1.insert({r, c});
        }
    world.WriteGrids({{1, 3}});
    // The squares are built without a reference and united first, and the reference is set once on
    // the result.
    std::vector<geometry::Geometry> squares;
    for (const Cell& cell : marked1)
        squares.push_back(geometry::Geometry::MakePolygon(world.Block(cell, cell)));
    auto cells1 = geometry::Geometry::UnionAll(squares);
    cells1.SetSpatialReference(world.sr);
    // One catchment over the whole lattice, so the outlet lies inside it and its id 7 leads to the
    // adjoint class.
    auto catchments =
        world.GridIdClass("Catchment", "Catchments", {{7, world.Block({0, 0}, {3, 3})}});
    auto adjoints = world.ShapeClass("AdjointCatchment", "Adjoints",
                                     {{7, basin::common::SimplifyAtCoarseResolution(cells1)}});
    // Makes sure that the directions and the marks describe the same split before anything is
    // concluded from the join: 10 cells drain to the outlet and 6 do not.
    ASSERT_EQ(Minus(all, Upstream(world.directions, {1, 3})), marked1);

    std::int16_t onStream = 1;
    std::string msg;
    const auto result = Delineate(world, world.PointAt(world.Centre({1, 3})), geometry::Envelope{},
                                  catchments, adjoints, 0, onStream, msg);
    ASSERT_TRUE(result) << msg;
    const auto watershed = Get(*result, "PourWSh");
    ASSERT_TRUE(watershed);
    EXPECT_EQ(GeosView(*watershed).Validity(), "Valid Geometry");
    // Only coverage is asked for here. The marked cells together fill the lattice, so no cell is
    // left that should stay outside.
    for (const Cell& cell : all)
        EXPECT_TRUE(watershed->Intersects(world.PointAt(world.Centre(cell))))
            << "cell " << cell.first << ", " << cell.second;
    // The coarse grid moves the corners, so the area is compared with a tolerance of a thousandth
    // of a cell instead of exactly. One lost cell would exceed that a thousand times.
    EXPECT_NEAR(GeosView(*watershed).Area(), 16 * world.lattice.CellArea(),
                1e-3 * world.lattice.CellArea());
    ExpectNothingLeftBehind();
}

class Snapping : public Delineation
{
  protected:
    /// A 5 x 5 stream grid of 10 m cells.
    std::optional<geometry::Geometry> Snap(const std::set<Cell>& streams, double distance,
                                           std::int16_t& snapped, std::string& msg,
                                           const std::shared_ptr<gdb::Workspace>& target)
    {
        // Each run gets a numbered folder, because a world writes its grids and its GeoPackage
        // under fixed names. The point is the centre of the middle cell, so neighbours are 10 m
        // away, cells two steps off along a row or column 20 m, and the corners about 28 m.
        m_world = std::make_unique<World>(Folder() / std::to_string(++m_run), 5, 5, 10.0);
        m_world->WriteGrids(streams);
        return modConst::SnapToGrid(*manager, m_world->PointAt(m_world->Centre({2, 2})),
                                    *m_world->streamGrid, distance, target, snapped, msg);
    }
    const World& Last() const { return *m_world; }

  private:
    int m_run = 0;
    // Kept after the call so that Last() can give cell centres on the same lattice as the run just
    // made.
    std::unique_ptr<World> m_world;
};

TEST_F(Snapping, TheNearestStreamCellStrictlyWithinTheDistanceFirstFoundAmongEquals)
{
    struct Case {
        std::string name;
        std::set<Cell> streams;
        double distance;
        std::optional<Cell> snappedTo;
    };
    // "First" means first in the grid, from the top row down and from left to right. The order in
    // the braces has no effect, as the cells are written into a raster before they are read back.
    // In the third case (0, 2) at 20 m is found first and must give way to (2, 3) at 10 m.
    const std::vector<Case> cases{
        {"two at 10 within 30: the first", {{2, 1}, {2, 3}}, 30, Cell{2, 1}},
        {"two at 10 above and below: the first", {{3, 2}, {1, 2}}, 30, Cell{1, 2}},
        {"the nearer one found second", {{0, 2}, {2, 3}}, 30, Cell{2, 3}},
        {"a cell at exactly the distance", {{2, 1}, {2, 3}}, 10, std::nullopt},
        {"no cell within the distance", {{2, 4}, {0, 0}}, 15, std::nullopt},
        {"the point's own cell", {{2, 2}, {2, 3}}, 30, Cell{2, 2}},
    };
    auto target = gdb::Workspace::Create((Folder() / "target.gpkg").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither 0 nor 1, so the check below fails if the call leaves the value alone.
        std::int16_t snapped = 7;
        std::string msg;
        const auto point = Snap(c.streams, c.distance, snapped, msg, target);
        ASSERT_TRUE(point) << msg;
        EXPECT_EQ(msg, "");
        EXPECT_EQ(snapped, c.snappedTo ? 1 : 0);
        const auto expected = Last().Centre(c.snappedTo.value_or(Cell{2, 2}));
        EXPECT_EQ(point->AsPoint().x, expected.x);
        EXPECT_EQ(point->AsPoint().y, expected.y);
        // All cases share one workspace. A class that stayed would meet the next case as a
        // leftover, so its removal is checked each time.
        EXPECT_FALSE(target->Exists("StrPt"));
    }
}

TEST_F(Snapping, ALeftoverStreamPointClassIsReplacedAndAMissingWorkspaceReported)
{
    // A GeoPackage and a shapefile folder, because the search for a leftover asks differently in
    // the two kinds of workspace.
    for (const std::string location : {"target.gpkg", "shapefiles"}) {
        SCOPED_TRACE(location);
        auto target = gdb::Workspace::Create((Folder() / location).string());
        {
            // A leftover whose point would win at the point itself.
            World old(Folder() / "old", 5, 5);
            auto fc = target->CreateFeatureClass(
                "StrPt", gdb::Fields({gdb::Field::MakeOid(),
                                      gdb::Field::MakeShape(geometry::GeometryType::Point, false,
                                                            false, old.sr)}));
            auto feature = fc->CreateFeature();
            // The old world has 30 m cells, but 25 m east and south of the origin is the centre of
            // cell (2, 2) on the 10 m lattice of the snap. The leftover lies at distance 0 and
            // would beat the stream cell 10 m away if it were still read.
            feature->SetShape(old.PointAt({old.lattice.originX + 25, old.lattice.originY - 25}));
            feature->Store();
        }
        std::int16_t snapped = 0;
        std::string msg;
        const auto point = Snap({{2, 3}}, 30, snapped, msg, target);
        ASSERT_TRUE(point) << msg;
        EXPECT_EQ(point->AsPoint().x, Last().Centre({2, 3}).x);
        EXPECT_EQ(snapped, 1);
        EXPECT_FALSE(target->Exists("StrPt"));
        // Nothing under any name may remain, which also covers a class that had taken a numbered
        // one.
        EXPECT_TRUE(target->Datasets(gdb::DatasetType::Any).empty());
    }

    // The value 5 must survive: on a failure the flag is not written, and a caller cannot read it
    // as an answer.
    std::int16_t snapped = 5;
    std::string msg = "reply";
    EXPECT_FALSE(Snap({{2, 3}}, 30, snapped, msg, nullptr));
    EXPECT_EQ(msg, "reply<BR>SnapToGrid: 3, No workspace is given for the stream points.");
    EXPECT_EQ(snapped, 5);
}

} // namespace
} // namespace basin::params
