/*
 * Runs the delineation and conversion procedures on a small grid of 4 by 4 cells, 10 units wide,
 * whose drainage is simple enough to work out every expected area by hand. The fixture builds new
 * input data for each test, and its helpers make catchment classes keyed by GridID. Results are
 * checked by shape, area and pour point; failures by the message boxes that the host test records.
 * One test leaves the small grid for a lattice in degrees, and the last ones cover dissolving and
 * the shared analysis environment.
 */
#include "basin/params/SupportingData.h"
#include "framework/common/dCollection.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Conversion.h"
#include "platform/geometry/PreparedGeometry.h"
#include "platform/testkit/GeosValidity.h"
#include "tools/shell/HydroTestData.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"

#include <map>

namespace tools::shell
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace functions = modQuellithFunctions;
using basin::params::GeometryOf;
using platform::com::Variant;

// The ring runs clockwise from the lower left corner and repeats its first point to close.
geo::Geometry Rectangle(double x0, double y0, double x1, double y1)
{
    return geo::Geometry::MakePolygon(
        std::vector<geo::Path>{{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}});
}

class Delineation : public testing_support::QuellithHostTest
{
  protected:
    // The base class is set up first, since the data is built in the folder it provides.
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        data.emplace(Folder());
    }
    // Uses the reference of the test data, so the shapes match the watersheds that come from its
    // grids.
    std::shared_ptr<gdb::FeatureClass>
    Polygons(const std::string& name, const std::vector<std::pair<geo::Geometry, Variant>>& rows)
    {
        return Polygons(name, data->sr, rows);
    }
    // Stores one feature per pair. The key is a Variant so that a test can store Null as well as a
    // number.
    std::shared_ptr<gdb::FeatureClass>
    Polygons(const std::string& name, const std::shared_ptr<const geo::SpatialReference>& sr,
             const std::vector<std::pair<geo::Geometry, Variant>>& rows)
    {
        auto fc = data->workspace->CreateFeatureClass(
            name, gdb::Fields({gdb::Field::MakeOid(),
                               gdb::Field::MakeShape(geo::GeometryType::Polygon, false, false, sr),
                               gdb::Field::Make("GridID", gdb::FieldType::Integer)}));
        for (const auto& [shape, key] : rows) {
            auto feature = fc->CreateFeature();
            feature->SetShape(shape);
            feature->SetValue("GridID", key);
            feature->Store();
        }
        return fc;
    }
    // Optional because it can be built only once SetUp has a folder for it.
    std::optional<testing_support::HydroTestData> data;
};

// Code 4 points south and 1 points east. Each column runs down to the bottom row, which runs east
// to the cell at 35, 5, and the areas in the other tests rest on this pattern. The outlet's own
// code is not checked.
TEST_F(Delineation, TheDemDrainsSouthThenEastToTheOutlet)
{
    const auto directions = data->flowDir->ReadAs<std::uint8_t>();
    for (std::int64_t r = 0; r < 3; ++r)
        for (std::int64_t c = 0; c < 4; ++c)
            EXPECT_EQ(directions(r, c), 4) << r << "," << c;
    for (std::int64_t c = 0; c < 3; ++c)
        EXPECT_EQ(directions(3, c), 1) << c;
}

TEST_F(Delineation, SnappingTakesTheNearestStreamCellStrictlyWithinTheDistance)
{
    struct Case {
        const char* name;
        geo::Point point;
        double distance;
        geo::Point expected;
        std::int16_t onStream;
    };
    // The stream centres that matter lie at 5, 5 and 15, 5. From 15, 15 the nearer one is exactly
    // 10 away, which a distance of 15 reaches and a distance of 10 does not. From 10, 5 both are 5
    // away, and the one further west is scanned first.
    const std::vector<Case> cases = {
        {"moved to the cell below", {15, 15}, 15, {15, 5}, 1},
        {"exactly at the distance: not moved", {15, 15}, 10, {15, 15}, 0},
        {"a distance of 0 never moves", {15, 5.5}, 0, {15, 5.5}, 0},
        {"of two equally near cells the first wins", {10, 5}, 6, {5, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value the function does not set, so an expected 0 proves that it was
        // written.
        std::int16_t onStream = -1;
        const auto snapped =
            functions::SnapPourPointToStream(c.point, *data->streamGrid, c.distance, onStream);
        ASSERT_TRUE(snapped.has_value());
        EXPECT_EQ(snapped->x, c.expected.x);
        EXPECT_EQ(snapped->y, c.expected.y);
        EXPECT_EQ(onStream, c.onStream);
    }
}

TEST_F(Delineation, WatershedOfAPourPointAndItsCell)
{
    struct Case {
        const char* name;
        geo::Point point;
        double snap;
        double area;
        geo::Point pour;
    };
    // A cell covers 100 square units. The outlet collects all 16 cells; 15, 5 collects the two
    // western columns, 8 cells; 12, 18 lies in the third cell from the top of its column and
    // collects 3.
    const std::vector<Case> cases = {
        {"the outlet drains the whole grid", {35, 5}, 0, 1600, {35, 5}},
        {"snapped to the stream: two columns", {15, 15}, 15, 800, {15, 5}},
        {"not snapped: three cells of one column", {12, 18}, 0, 300, {15, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = functions::WshDelineateFromPoint(*data->flowDir, *data->streamGrid, c.point,
                                                       &app(), c.snap);
        ASSERT_NE(result, nullptr);
        const auto watershed = GeometryOf(result->GetValue("PourWSh")); // keys ignore case
        ASSERT_TRUE(watershed.has_value());
        EXPECT_DOUBLE_EQ(watershed->Area(), c.area);
        const auto pour = GeometryOf(result->GetValue("PourPnt"));
        ASSERT_TRUE(pour.has_value());
        EXPECT_EQ(pour->AsPoint().x, c.pour.x);
        EXPECT_EQ(pour->AsPoint().y, c.pour.y);
    }
    // Nothing was written beside the inputs.
    EXPECT_EQ(data->workspace->Datasets(gdb::DatasetType::Any).size(), 0u);
    EXPECT_TRUE(ui().MessageBoxes().empty());
}

// The grid ends at 40, so 500, 500 is far outside. With a snap distance of 0 the point reaches the
// delineation unmoved, and exactly one message must follow, titled with the procedure's name.
TEST_F(Delineation, APointOutsideTheGridFailsWithItsMessage)
{
    EXPECT_EQ(
        functions::WshDelineateFromPoint(*data->flowDir, *data->streamGrid, {500, 500}, &app(), 0),
        nullptr);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].title, "WshDelineateFromPoint");
}

TEST_F(Delineation, OnAStreamTheAdjointCatchmentUpstreamIsJoined)
{
    // The two catchments split the grid in halves, the eastern one with a Null key. The adjoint
    // catchments lie above the grid, with areas of 20 by 20 = 400 for key 1 and 20 by 30 = 600 for
    // key 0.
    auto catchments = Polygons("Catchment", {{Rectangle(0, 0, 20, 40), Variant(std::int32_t{1})},
                                             {Rectangle(20, 0, 40, 40), Variant::Null()}});
    auto adjoints =
        Polygons("AdjointCatchment", {{Rectangle(0, 40, 20, 60), Variant(std::int32_t{1})},
                                      {Rectangle(20, 40, 40, 70), Variant(std::int32_t{0})}});
    struct Case {
        const char* name;
        geo::Point point;
        std::int16_t onStream;
        double area;
    };
    // The snap distance is 0 in each case, so the flag passed in decides about the join. The point
    // 25, 5 collects three columns, 1200, and its Null key leads to the adjoint catchment of 600.
    const std::vector<Case> cases = {
        {"on the stream: joined with its adjoint catchment", {15, 5}, 1, 800 + 400},
        {"a Null key looks for the adjoint catchment of key 0", {25, 5}, 1, 1200 + 600},
        {"off the stream: the local watershed", {15, 5}, 0, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the function takes the flag by reference and the case must keep its
        // expected value.
        std::int16_t onStream = c.onStream;
        auto result = functions::WshDelineateFromPointAndAggWsh(
            *data->flowDir, *data->streamGrid, c.point, &app(), *catchments, *adjoints, "GridID",
            "GridID", 0, onStream);
        ASSERT_NE(result, nullptr);
        const auto watershed = GeometryOf(result->GetValue("PourWsh"));
        ASSERT_TRUE(watershed.has_value());
        EXPECT_NEAR(watershed->Area(), c.area, 1e-6);
        EXPECT_EQ(onStream, c.onStream);
    }

    // No adjoint catchment of the key: the local watershed, unsimplified.
    auto lonely = Polygons("Lonely", {{Rectangle(0, 40, 20, 60), Variant(std::int32_t{9})}});
    // The catchment at 15, 5 has key 1 and the one adjoint row has key 9, so the flag asks for a
    // join but nothing is found to join with.
    std::int16_t onStream = 1;
    auto result = functions::WshDelineateFromPointAndAggWsh(*data->flowDir, *data->streamGrid,
                                                            {15, 5}, &app(), *catchments, *lonely,
                                                            "GridID", "GridID", 0, onStream);
    ASSERT_NE(result, nullptr);
    EXPECT_DOUBLE_EQ(GeometryOf(result->GetValue("PourWSh"))->Area(), 800);
}

// 3 arc-second cells, whose corners the coarse grid moves: the adjoint catchment as stored (its
// corners moved) and the local watershed of the cells beside it (not moved yet) are joined
// without a cell lost, also where cells of the two meet only at a corner.
TEST_F(Delineation, OnADegreeLatticeTheJoinedWatershedKeepsEveryCell)
{
    const auto sr =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(4326));
    const platform::raster::GridGeometry lattice(-106.000416666671711, 38.000416690891143,
                                                 0.000833333343423, 0.000833333353512, 4, 4);
    // 1: the adjoint catchment's cells, 2: the local watershed's.
    const int cells[4][4] = {{2, 2, 1, 1}, {2, 2, 2, 2}, {2, 1, 1, 2}, {1, 2, 2, 1}};
    // In the bottom two rows, cells 2, 1 and 3, 0 of zone 1 touch only at a corner, as do 2, 2 and
    // 3, 3. These are the places where a joined outline could break or lose a cell.
    platform::raster::Grid<std::int32_t> zones(lattice, 0, -1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            zones(r, c) = cells[r][c];
    // Holds one shape per zone value, so the conversion has to gather all parts of a zone into one
    // polygon record.
    std::map<double, geo::Geometry> shapes;
    for (const auto& polygon :
         platform::analysis::RasterToPolygonPerValue(platform::analysis::GridRef(zones, "zones"),
                                                     platform::analysis::AnalysisEnvironment{})) {
        std::vector<geo::Path> rings;
        for (const auto& ring : polygon.rings) {
            auto& path = rings.emplace_back();
            for (const auto& p : ring.points)
                path.push_back({p.x, p.y});
        }
        shapes[polygon.value] = geo::Geometry::MakePolygon(std::move(rings));
        shapes[polygon.value].SetSpatialReference(sr);
    }
    const auto stored = functions::SimplifyAtCoarseResolution(shapes.at(1));
    // One catchment covers the whole lattice, so it is sure to hold the pour point, and its key 7
    // leads to the stored adjoint shape.
    auto everything = geo::Geometry::MakePolygon(
        geo::Envelope{lattice.MinX(), lattice.EdgeY(4), lattice.EdgeX(4), lattice.EdgeY(0)});
    everything.SetSpatialReference(sr);
    auto catchments = Polygons("Catchment", sr, {{everything, Variant(std::int32_t{7})}});
    auto adjoints = Polygons("AdjointCatchment", sr, {{stored, Variant(std::int32_t{7})}});
    // The centre of the last cell in the second row, which belongs to the local watershed.
    auto pourPoint = geo::Geometry::MakePoint({lattice.CellCenterX(3), lattice.CellCenterY(1)});
    pourPoint.SetSpatialReference(sr);

    // The join is called directly with a watershed built by hand, so neither flow directions nor
    // snapping play a part in the result.
    const auto watershed = functions::JoinedWithAdjointCatchment(
        {shapes.at(2), pourPoint}, *catchments, *adjoints, "GridID", "GridID");
    // Validity is judged by GEOS, independently of the code that made the union.
    EXPECT_EQ(platform::testkit::GeosValidity(watershed.ToWkt()), "Valid Geometry");
    const geo::PreparedGeometry prepared(watershed);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(prepared.Contains({lattice.CellCenterX(c), lattice.CellCenterY(r)}))
                << "cell " << r << ", " << c;
    // The centres above prove that no cell is missing; the area, held to a thousandth of one cell,
    // also rules out slivers and overlaps along the shared edges.
    EXPECT_NEAR(watershed.Area(), 16 * lattice.CellArea(), 1e-3 * lattice.CellArea());
}

TEST_F(Delineation, RasterToPolygonsAndDissolveByGridCode)
{
    auto polygons =
        functions::ConvertRasterToPolygons(*data->catchmentGrid, data->workspace, "CatPoly", false);
    ASSERT_NE(polygons, nullptr);
    EXPECT_EQ(polygons->RowCount(), 2);
    EXPECT_GE(polygons->FindField("GRIDCODE"), 0);

    // The same raster goes into a shapefile folder, where the value field must carry its other
    // name.
    auto shapefiles = gdb::Workspace::Create((Folder() / "shapes").string());
    auto inFolder =
        functions::ConvertRasterToPolygons(*data->catchmentGrid, shapefiles, "CatPoly", false);
    ASSERT_NE(inFolder, nullptr);
    EXPECT_GE(inFolder->FindField("GRID_CODE"), 0);

    // A name the workspace refuses: the message and no class.
    EXPECT_EQ(functions::ConvertRasterToPolygons(*data->catchmentGrid, data->workspace, "../escape",
                                                 false),
              nullptr);
    // A count of one also shows that the two conversions before it raised no message.
    EXPECT_EQ(ui().MessageBoxes().size(), 1u);

    platform::host::Layer layer(platform::host::LayerKind::Feature, "CatPoly",
                                {data->workspace->PathName(), "CatPoly", "GeoPackage"});
    layer.SetSelection({1}); // the dissolve takes every feature, selected or not
    // The Dissolve item is skipped by the parser, which leaves Minimum.GRIDCODE as the one
    // summary, written as Minimum_GRIDCODE.
    auto dissolved = functions::DissolveFeatureLayer(layer, data->workspace, "GRIDCODE",
                                                     "Dissolve.Shape,Minimum.GRIDCODE", "CatDis");
    ASSERT_TRUE(dissolved.has_value());
    EXPECT_EQ(dissolved->Name(), "CatDis");
    auto result = data->workspace->OpenFeatureClass("CatDis");
    ASSERT_EQ(result->RowCount(), 2);
    auto cursor = result->Search();
    auto first = cursor->NextRow();
    // Groups are written in the order they were first read, so code 1 is expected first. Its
    // minimum is the code itself, and its area is half the grid, 800.
    EXPECT_EQ(first->Value("GRIDCODE").ToLong(), 1);
    EXPECT_EQ(first->Value("Minimum_GRIDCODE").ToDouble(), 1.0);
    EXPECT_DOUBLE_EQ(first->Shape().Area(), 800);
    // Into a shapefile folder, too, the summary is found by its own name.
    ASSERT_TRUE(functions::DissolveFeatureLayer(layer, shapefiles, "GRIDCODE",
                                                "Dissolve.Shape,Minimum.GRIDCODE", "CatDis")
                    .has_value());
    auto inShapes = shapefiles->OpenFeatureClass("CatDis");
    ASSERT_GE(inShapes->FindField("Minimum_GRIDCODE"), 0);
    EXPECT_EQ(inShapes->Search()->NextRow()->Value("Minimum_GRIDCODE").ToDouble(), 1.0);

    // The missing field is found before the output class is created, so the message begins with
    // "error" and no CatDis2 is left behind.
    EXPECT_FALSE(functions::DissolveFeatureLayer(layer, data->workspace, "NOSUCHFIELD",
                                                 "Dissolve.Shape", "CatDis2")
                     .has_value());
    EXPECT_EQ(ui().MessageBoxes().back().text.rfind("error", 0), 0u);
    EXPECT_FALSE(data->workspace->Exists("CatDis2"));
}

TEST_F(Delineation, AnalysisEnvironmentFromARaster)
{
    // The context is shared by the whole process, so the depth of its defaults is checked step by
    // step: still 0 after a null raster, 1 after a real one.
    auto& context = platform::analysis::AnalysisContext::Instance();
    EXPECT_EQ(functions::GetRasterAnalysisEnv(nullptr), std::nullopt);
    EXPECT_EQ(context.DefaultDepth(), 0u);
    const auto environment = functions::GetRasterAnalysisEnv(&*data->flowDir);
    ASSERT_TRUE(environment.has_value());
    EXPECT_EQ(context.DefaultDepth(), 1u);
    EXPECT_EQ(context.Default().cellSize, 10.0);
    // The raster file lies directly in the test folder, and its parent folder becomes the output
    // workspace.
    EXPECT_EQ(context.Default().outputWorkspace, Folder().string());
    EXPECT_EQ(context.Default().extent->xMax, 40.0);
    // Takes back the default set by this test; otherwise its extent would limit the cells read by
    // later tests in the same process.
    context.RestorePreviousDefault();
}

} // namespace
} // namespace tools::shell
