/*
 * Runs LFPathPreproOp against a small GeoPackage of preprocessed catchments, drainage lines and
 * adjoint paths laid over the channel surface. The fixture creates the feature classes once per
 * test, PreproParameter hangs them as nested layers on the parameter of the base fixture, and
 * Watershed adds the feature to be evaluated. A test then calls Evaluate and reads the outcome
 * from the parameter's value, from MSG and LONGESTFLOWPATH in the shared collection, and from the
 * stored output features. Positions are given in cell units as column and row, so lengths in cells
 * turn into metres through the cell size. Because the collection lives as long as the test, a test
 * that evaluates several times clears or seeds the entries it checks.
 */
#include "basin/params/operations/LFPathOp.h"
#include "basin/params/operations/LFPathPreproOp.h"
#include "basin/params/operations/LFPathTestData.h"

#include <cmath>
#include <optional>

namespace basin::params
{
namespace
{

using namespace testing_support;

/// The preprocessing products on the channel surface: the west catchment (GRIDID 1, NERINID
/// 31) drains the east one (GRIDID 2, NERINID 32), whose whole area is the west catchment's
/// adjoint catchment (NERINID 41) with its stored longest flow path; two more catchments in
/// the east and south lack a drainage line and an adjoint path.
class PreproTest : public LFPathTest
{
  protected:
    void SetUp() override
    {
        // The base fixture has to run first: it creates the surface whose workspace and spatial
        // reference are used from here on.
        LFPathTest::SetUp();
        auto& ws = *surface->workspace;
        const auto withFields = [&](geometry::GeometryType type,
                                    const std::vector<std::string>& integers) {
            return ClassFields(type, surface->sr, FieldsOf(gdb::FieldType::Integer, integers));
        };
        using geometry::GeometryType;
        catchments = ws.CreateFeatureClass(
            "Catchments", withFields(GeometryType::Polygon, {"GRIDID", "NERINID"}));
        adjoints = ws.CreateFeatureClass("AdjCatchments",
                                         withFields(GeometryType::Polygon, {"GRIDID", "NERINID"}));
        lines =
            ws.CreateFeatureClass("DrainageLines", withFields(GeometryType::Polyline, {"DRAINID"}));
        points = ws.CreateFeatureClass("WshPoints", withFields(GeometryType::Point, {"DrainID"}));
        adjointPaths =
            ws.CreateFeatureClass("AdjPaths", withFields(GeometryType::Polyline, {"DRAINID"}));
        preproWatersheds = ws.CreateFeatureClass(
            "PreproWatersheds", withFields(GeometryType::Polygon, {"DRAINID", "NERINID"}));

        const auto ids = [](std::int32_t gridId, std::int32_t nerinId) {
            return std::vector<std::pair<std::string, Variant>>{{"GRIDID", Variant(gridId)},
                                                                {"NERINID", Variant(nerinId)}};
        };
        const auto drainId = [](std::int32_t id) {
            return std::vector<std::pair<std::string, Variant>>{{"DRAINID", Variant(id)}};
        };
        // Edges lie at .9 of a cell so that no cell centre falls on a boundary. From 1.9 to 6.9
        // the centres 2.5 to 6.5 are inside, which gives columns 2 to 6, five cells.
        AddFeature(*catchments, surface->Rectangle(1.9, 1.9, 6.9, 6.9), ids(1, 31));
        AddFeature(*catchments, surface->Rectangle(6.9, 1.9, 11.9, 6.9), ids(2, 32));
        // No drainage line carries DRAINID 33, so a watershed in this catchment stops at the line
        // lookup.
        AddFeature(*catchments, surface->Rectangle(11.9, 1.9, 13.9, 6.9), ids(3, 33));
        AddFeature(*catchments, surface->Rectangle(1.9, 6.9, 6.9, 8.9), ids(4, 34));
        AddFeature(*adjoints, surface->Rectangle(6.9, 1.9, 11.9, 6.9), ids(1, 41));
        AddFeature(*adjoints, surface->Rectangle(6.9, 6.9, 11.9, 8.9), ids(4, 44));
        AddFeature(*lines, surface->Line({{6.9, 4.5}, {1.9, 4.5}}), drainId(31));
        AddFeature(*lines, surface->Line({{11.5, 1.9}, {11.5, 4.5}, {6.9, 4.5}}), drainId(32));
        AddFeature(*lines, surface->Line({{6.9, 7.5}, {1.9, 7.5}}), drainId(34));
        AddFeature(*adjointPaths, surface->Line({{11.5, 2.5}, {11.5, 4.5}, {6.9, 4.5}}),
                   drainId(41));
        // Points 500, 600, 900 and 950 lie in catchments 1, 2, 3 and 4 in that order. Point 700
        // lies far outside all of them, for the case where a point exists but no catchment holds
        // it.
        for (const auto& [id, col, row] :
             {std::tuple{500, 2.5, 4.5}, std::tuple{600, 7.5, 4.5}, std::tuple{700, 30.0, 30.0},
              std::tuple{900, 12.5, 4.5}, std::tuple{950, 3.5, 7.5}}) {
            auto shape = geometry::Geometry::MakePoint(surface->At(col, row));
            shape.SetSpatialReference(surface->sr);
            AddFeature(*points, shape, {{"DrainID", Variant(std::int32_t(id))}});
        }
    }

    // Starts from the parameter of the base fixture, which already holds the flow directions, the
    // DEM and the two output layers, and adds the five preprocessing layers to the same nested
    // collection. A test can remove one of them again by its tag.
    std::shared_ptr<framework::QvField> PreproParameter(const std::string& params,
                                                        const std::string& dem = "chdem")
    {
        auto field = Parameter(params, dem);
        const std::string gpkg = surface->workspace->PathName();
        const auto layer = [&](const std::string& dataset) {
            return FeatureLayer(dataset, gpkg, dataset);
        };
        auto& nested = *field->QvLayers();
        nested.Add(LayerDefinition("Catchment", 0, layer("Catchments"), {"GRIDID", "NERINID"}),
                   "Catchment");
        nested.Add(
            LayerDefinition("AdjointCatchment", 0, layer("AdjCatchments"), {"GRIDID", "NERINID"}),
            "AdjointCatchment");
        nested.Add(LayerDefinition("DrainageLine", 0, layer("DrainageLines"), {"DRAINID"}),
                   "DrainageLine");
        nested.Add(LayerDefinition("WatershedPoint", 0, layer("WshPoints")), "WatershedPoint");
        nested.Add(LayerDefinition("LongestFlowPathAdjCat", 0, layer("AdjPaths"), {"DRAINID"}),
                   "LongestFlowPathAdjCat");
        return field;
    }

    // The identifiers are passed as variants so that a test can leave either of them null.
    std::shared_ptr<gdb::Row> Watershed(const geometry::Geometry& shape, const Variant& drainId,
                                        const Variant& nerinId)
    {
        return AddFeature(*preproWatersheds, shape, {{"DRAINID", drainId}, {"NERINID", nerinId}});
    }

    std::shared_ptr<gdb::FeatureClass> catchments, adjoints, lines, points, adjointPaths,
        preproWatersheds;
};

TEST_F(PreproTest, TheAdjointPathJoinedToTheDrainageLineBeatsTheShorterLocalTrace)
{
    // DRAINID 500 selects the watershed point in the west catchment, while NERINID 7 differs from
    // it on purpose: the checks on the outputs below can then tell which of the two was used as
    // the key.
    const auto whole = Watershed(surface->Watershed(), Variant(500), Variant(7));
    auto field = PreproParameter("");
    LFPathPreproOp op;
    ASSERT_EQ(Evaluate(op, *field, whole), 0) << data.GetValueString("MSG");
    EXPECT_EQ(data.GetValueString("MSG"), "");
    // The joined path runs where the whole watershed's longest flow path runs, so its slope is
    // the hand-computed one of the channel watershed.
    const auto path = StoredPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->FirstPoint().SameXY(surface->At(11.5, 2.5), 1e-6));
    EXPECT_TRUE(path->LastPoint().SameXY(surface->At(1.9, 4.5), 1e-6));
    // Length in cells with the corner at (11.5, 4.5) cut by half a cell each way: 0.5 + 1.0 down
    // the column, the diagonal of 0.7071, then 9.1 west from column 11.0 to 1.9. The sum is about
    // 11.307 cells instead of 11.6 along the uncut line.
    const double cells = 0.5 + 1.0 + std::sqrt(0.5) + 9.0 + 0.1;
    // Column of the point at 10 % of the length from the outlet. It lies 0.9 x 11.307 = 10.176
    // cells from the start, of which 2.207 are used up when the diagonal reaches column 11.0, so
    // the column is 11.0 - 7.969 = 3.031.
    const double x10 = 11.0 - (0.9 * cells - (0.5 + 1.0 + std::sqrt(0.5)));
    // The 85 % point lies about 1.70 cells from the start, on the diagonal, where the height is
    // 122. The 10 % point has 106 + 2 x 0.031 = 106.061. Over 75 % of the length, 254.41 m, this
    // gives a slope of about 0.0626.
    const double expected = (122.0 - (106.0 + 2.0 * (x10 - 3.0))) / (0.75 * cells * 30.0);
    EXPECT_NEAR(std::stod(field->Value()), expected, 1e-9);
    EXPECT_NEAR(std::stod(field->Value()), PublishedSlope(*path), 1e-9);
    // The local watershed's identifier keys the stored path and points.
    EXPECT_EQ(outputs->PathsOf(7).size(), 1u);
    EXPECT_EQ(outputs->PointsOf(7).size(), 2u);

    // The same through the operation LFPathOp, which traces across the whole watershed.
    auto traced = Parameter("");
    LFPathOp whole2;
    ASSERT_EQ(Evaluate(whole2, *traced, whole), 0) << data.GetValueString("MSG");
    EXPECT_NEAR(std::stod(traced->Value()), std::stod(field->Value()), 1e-9);
}

TEST_F(PreproTest, AHeadwaterCatchmentComparesItsDrainageLineWithTheTrace)
{
    // No DRAINID: the point is found by NERINID. The drainage line (7.2 cells from the north
    // edge) is longer than the trace on the catchment's own cells.
    const auto east =
        Watershed(surface->Rectangle(6.9, 1.9, 11.9, 6.9), Variant::Null(), Variant(600));
    // This catchment has GRIDID 2, for which there is no adjoint catchment, so the result comes
    // from the drainage line or the trace alone.
    auto field = PreproParameter("SMOOTH=0");
    LFPathPreproOp op;
    ASSERT_EQ(Evaluate(op, *field, east), 0) << data.GetValueString("MSG");
    const auto path = StoredPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->FirstPoint().SameXY(surface->At(11.5, 1.9), 1e-6));
    EXPECT_NEAR(std::stod(field->Value()), PublishedSlope(*path), 1e-9);

    // A drainage line that misses the local area leaves the trace alone: it starts at a cell
    // centre.
    const gdb::QueryFilter line32 = gdb::QueryFilter::Where("DRAINID = 32");
    // The row stays usable after the temporary cursor is gone at the end of this statement, so it
    // can be edited and stored below.
    auto moved = lines->Search(&line32, false)->NextRow();
    moved->SetShape(surface->Line({{20, 20}, {25, 20}}));
    moved->Store();
    ASSERT_EQ(Evaluate(op, *field, east), 0) << data.GetValueString("MSG");
    EXPECT_TRUE(StoredPath()->FirstPoint().SameXY(surface->At(11.5, 2.5), 1e-6));
}

TEST_F(PreproTest, ALocalAreaOfLessThanACellTakesThePreprocessedPath)
{
    // The east catchment and a notch of 0.8 x 0.8 cells of the west one, which holds the
    // watershed point: the trace inside the notch has no length, the adjoint path joined to the
    // drainage line in the notch runs 2 + 4.6 + 0.8 cells.
    const auto notched = Watershed(surface->Polygon({{{6.9, 1.9},
                                                      {11.9, 1.9},
                                                      {11.9, 6.9},
                                                      {6.9, 6.9},
                                                      {6.9, 4.9},
                                                      {6.1, 4.9},
                                                      {6.1, 4.1},
                                                      {6.9, 4.1}}}),
                                   Variant(500), Variant(7));
    // The polygon's notch spans 6.1 to 6.9 by 4.1 to 4.9 and therefore holds one cell centre of
    // the west catchment, (6.5, 4.5).
    auto field = PreproParameter("SMOOTH=0");
    LFPathPreproOp op;
    ASSERT_EQ(Evaluate(op, *field, notched), 0) << data.GetValueString("MSG");
    const auto path = StoredPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->FirstPoint().SameXY(surface->At(11.5, 2.5), 1e-6));
    EXPECT_TRUE(path->LastPoint().SameXY(surface->At(6.1, 4.5), 1e-6));
    // The profile keeps one sample per cell, so it cuts the corner by half a cell each way.
    EXPECT_NEAR(path->Length(), (7.4 - 1.0 + std::sqrt(0.5)) * ChannelSurface::kCell, 1e-6);
    EXPECT_NEAR(std::stod(field->Value()), PublishedSlope(*path), 1e-9);
}

TEST_F(PreproTest, SmoothingDecidesWhatTheLocalPathHolds)
{
    // Puts 150 into a channel cell of the west catchment. The channel heights used in the slope
    // computed by hand lie between 106 and 122, so an unsmoothed path has to climb there.
    WriteBumpedDem();
    const auto whole = Watershed(surface->Watershed(), Variant(500), Variant(7));
    // Smoothing is on by default and with 1. The blanks around the 0 check that the setting is
    // still read as zero.
    for (const auto& [smooth, rises] :
         {std::pair{"", false}, std::pair{"SMOOTH=1", false}, std::pair{"SMOOTH= 0 ", true}}) {
        SCOPED_TRACE(smooth);
        auto field = PreproParameter(smooth, "bumped");
        LFPathPreproOp op;
        ASSERT_EQ(Evaluate(op, *field, whole), 0) << data.GetValueString("MSG");
        // MaxRise returns exactly 0 for a path that never climbs, so a comparison without a
        // tolerance is enough.
        EXPECT_EQ(MaxRise(*StoredPath()) > 0, rises);
    }
}

TEST_F(PreproTest, StopsNameWhatIsMissing)
{
    // A watershed that cannot be evaluated and the complete text expected in MSG.
    struct Case {
        std::shared_ptr<gdb::Row> watershed;
        std::string msg;
    };
    const std::string head = "Error when computing parameter SLP1085 for the local watershed. \r\n";
    // Created ahead of the table because its object identifier is part of the expected text.
    const auto anonymous =
        Watershed(surface->Rectangle(2, 2, 5, 5), Variant::Null(), Variant::Null());
    // The cases follow the order of the lookups, so each one gets past the stops before it:
    // identifier, watershed point, catchment, drainage line, adjoint path, size. In the last case
    // the watershed reaches only from 6.6 to 6.9 into the west catchment. The nearest cell centres
    // there are at column 6.5, so the strip holds none.
    const std::vector<Case> cases{
        {anonymous, head + "DrainID and NerinID fieldS are not populated for watershed with OID " +
                        std::to_string(anonymous->OID()) + "."},
        {Watershed(surface->Watershed(), Variant(800), Variant(8)),
         head + "No corresponding watershed point found for watershed 800."},
        {Watershed(surface->Watershed(), Variant(700), Variant(8)),
         head + "No corresponding catchment found for watershed!"},
        {Watershed(surface->Rectangle(11.9, 1.9, 13.9, 6.9), Variant(900), Variant(8)),
         head + "No corresponding drainage line found for watershed!"},
        {Watershed(surface->Rectangle(1.9, 6.9, 6.9, 8.9), Variant(950), Variant(8)),
         head + "No corresponding adjoint flow path found for watershed!"},
        {Watershed(surface->Rectangle(6.6, 1.9, 11.9, 6.9), Variant(500), Variant(8)),
         "\r\nThe polygon is too small: slope 10-85 cannot be computed.\r\n" + head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        auto field = PreproParameter("");
        // A stop must leave an earlier value in place, so a recognisable one is seeded here.
        field->SetValue("kept");
        // MSG outlives an evaluation in the shared collection. Without this reset the text of the
        // previous case would still be in it.
        data.SetValue(Variant(""), "MSG");
        // Seeds a path as an earlier watershed would leave it. It has to be gone after the
        // failure, or a later reader would take it for the path of this watershed.
        data.SetValue(AsVariant(surface->Line({{2, 2}, {3, 3}})), "LONGESTFLOWPATH");
        LFPathPreproOp op;
        EXPECT_EQ(Evaluate(op, *field, c.watershed), 1);
        EXPECT_EQ(data.GetValueString("MSG"), c.msg);
        EXPECT_EQ(field->Value(), "kept");
        EXPECT_FALSE(StoredPath()) << "an earlier watershed's path is left behind";
    }
    // A catchment without its NERINID finds no drainage line, not one that lacks its DRAINID.
    AddFeature(*catchments, surface->Rectangle(11.9, 6.9, 13.9, 8.9),
               {{"GRIDID", Variant(std::int32_t(5))}, {"NERINID", Variant::Null()}});
    AddFeature(*lines, surface->Line({{13.5, 7.5}, {11.9, 7.5}}), {{"DRAINID", Variant::Null()}});
    auto shape = geometry::Geometry::MakePoint(surface->At(12.5, 7.5));
    shape.SetSpatialReference(surface->sr);
    // The point lies in the catchment just added, so the lookup gets as far as the drainage line.
    AddFeature(*points, shape, {{"DrainID", Variant(std::int32_t(960))}});
    {
        auto field = PreproParameter("");
        field->SetValue("kept");
        // The wording expected below is the one for an empty MSG. With earlier text in it the
        // error line would start with a line break and leave out the words about the local
        // watershed.
        data.SetValue(Variant(""), "MSG");
        LFPathPreproOp op;
        EXPECT_EQ(
            Evaluate(op, *field,
                     Watershed(surface->Rectangle(11.9, 6.9, 13.9, 8.9), Variant(960), Variant(8))),
            1);
        EXPECT_EQ(data.GetValueString("MSG"),
                  "Error when computing parameter SLP1085 for the local watershed: The value to "
                  "look up in DRAINID of DrainageLine is empty line= 35.");
        EXPECT_EQ(field->Value(), "kept");
    }

    // A missing layer ends in the general error text.
    auto field = PreproParameter("");
    field->QvLayers()->Remove("Catchment");
    data.SetValue(Variant(""), "MSG");
    LFPathPreproOp op;
    // With its layers complete this watershed stops because point 800 does not exist. The text
    // expected here shows that the absent layer is noticed before any point is looked up.
    EXPECT_EQ(Evaluate(op, *field, cases[1].watershed), 1);
    EXPECT_EQ(data.GetValueString("MSG"),
              "Error when computing parameter SLP1085 for the local watershed: Input Catchment is "
              "not defined in the XML line= 15.");
}

TEST_F(PreproTest, AtADebugLevelTheGridsOfTheLocalTraceAreShownOnTheMap)
{
    const auto whole = Watershed(surface->Watershed(), Variant(500), Variant(7));
    auto field = PreproParameter("");
    const auto map = app->Document()->FocusMap();
    LFPathPreproOp op;
    ASSERT_EQ(Evaluate(op, *field, whole), 0) << data.GetValueString("MSG");
    EXPECT_EQ(map->LayerCount(), 0);
    // Kept to show that writing the grids at the debug level does not change the computed value.
    const std::string value = field->Value();

    // The local area is the west catchment's 5 x 5 cells (rows and columns 2 to 6); its north
    // and south rows flow two cells to the channel, which leaves the area westward. The
    // farthest boundary cells are the east corners, 2 + 4 cells from where the flow leaves.
    manager->SetiProgDebug(1);
    ASSERT_EQ(Evaluate(op, *field, whole), 0) << data.GetValueString("MSG");
    EXPECT_EQ(field->Value(), value);
    ASSERT_EQ(map->LayerCount(), 4);
    // Each new layer goes on top of the map.
    const char* names[] = {"FlowDir", "FlowLength", "MaxFlowLength", "Inlet"};
    std::vector<raster::Grid<double>> grids;
    for (int i = 0; i < 4; ++i) {
        // Index 0 is the top of the map, so the layer added first, FlowDir, is found at index 3.
        const auto layer = map->GetLayer(3 - i);
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(layer->Name(), names[i]);
        EXPECT_EQ(layer->Kind(), host::LayerKind::Raster);
        EXPECT_TRUE(layer->Visible());
        const auto dataset = RasterOfLayer(*layer);
        ASSERT_TRUE(dataset);
        grids.push_back(dataset->ReadAs<double>());
        ASSERT_EQ(grids.back().Geometry().cellWidth, ChannelSurface::kCell);
    }
    // The reference points into the vector, so it is taken only after the last push_back.
    const auto& g = grids[0].Geometry();
    // Translates a row and column of the surface into the cell of the local grid through the map
    // position of the cell centre, since the local grid need not start at the surface's first
    // cell. NoData becomes an empty optional.
    const auto at = [&](const raster::Grid<double>& grid, int row, int col) {
        const auto [r, c] = CellOf(g, surface->At(col + 0.5, row + 0.5));
        return grid.IsNoData(r, c) ? std::optional<double>() : std::optional<double>(grid(r, c));
    };
    for (int row = 0; row < ChannelSurface::kRows; ++row)
        for (int col = 0; col < ChannelSurface::kCols; ++col) {
            SCOPED_TRACE(std::to_string(row) + ", " + std::to_string(col));
            const auto [r, c] = CellOf(g, surface->At(col + 0.5, row + 0.5));
            // The local grid can be smaller than the surface, and cells outside it have nothing to
            // compare.
            if (!grids[0].Contains(r, c))
                continue;
            const bool inside = row >= 2 && row <= 6 && col >= 2 && col <= 6;
            const bool boundary = inside && (row == 2 || row == 6 || col == 2 || col == 6);
            const bool inlet = (row == 2 || row == 6) && col == 6;
            EXPECT_EQ(at(grids[0], row, col),
                      inside ? std::optional<double>(surface->directions(row, col)) : std::nullopt);
            // Cells are counted along the channel in row 4 to column 2. For row 2, column 6 that
            // is 2 + 4 = 6 cells, or 180 m.
            EXPECT_EQ(at(grids[1], row, col),
                      inside ? std::optional<double>(30.0 * (std::abs(row - 4) + col - 2))
                             : std::nullopt);
            // The grid repeats the greatest length found on the boundary, 180, on the whole
            // boundary ring, and inner cells hold NoData.
            EXPECT_EQ(at(grids[2], row, col),
                      boundary ? std::optional<double>(180.0) : std::nullopt);
            // Only the boundary cells whose own length equals that maximum remain: rows 2 and 6 in
            // column 6.
            EXPECT_EQ(at(grids[3], row, col), inlet ? std::optional<double>(180.0) : std::nullopt);
        }
    // The grids stay in the temporary folder with their layers.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(RasterOfLayer(*map->GetLayer(i)));
}

TEST_F(PreproTest, AOneCellWatershedStoresNoPath)
{
    const auto whole = Watershed(surface->Watershed(), Variant(500), Variant(7));
    auto field = PreproParameter("");
    LFPathPreproOp op;
    // This first run stores a path and points under identifier 7, so the second run has something
    // to replace.
    ASSERT_EQ(Evaluate(op, *field, whole), 0) << data.GetValueString("MSG");
    const auto cell = Watershed(surface->Rectangle(3, 3, 4, 4), Variant(500), Variant(7));
    // Emptied so that the check for an empty value shows that the second run wrote none. The run
    // itself counts as a success and returns 0.
    field->SetValue("");
    ASSERT_EQ(Evaluate(op, *field, cell), 0) << data.GetValueString("MSG");
    ExpectNoPathFor(*field, 7);
}

} // namespace
} // namespace basin::params
