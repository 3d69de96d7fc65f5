/*
 * Runs GetLFLine and GetFLine3D over a small synthetic channel surface and compares paths, slopes
 * and stored features with values worked out by hand. Most tests trace the path first and pass it
 * on to GetFLine3D, then read the rows back from the classes the fixture made. The cases cover
 * failure messages, gaps in the elevation model, a store that fails, unit conversion, debug output
 * and an open edit session. The channel's dimensions are shared by the tests, so a change to the
 * surface shifts the expected numbers in several of them.
 */
#include "basin/params/ExtractParams.h"
#include "basin/params/FlowPathTestData.h"
#include "framework/ProgWorkMgr.h"
#include "framework/frmMessage.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace basin::params
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

constexpr double kCell = ChannelSurface::kCell;

// Googletest builds a new fixture for each test, so the grids cached in engine last through the
// calls of one test and not beyond. The class and row members stay null until MakeClasses has run.
class FlowPathTest : public ParamsTest
{
  protected:
    // The watershed class with one feature, NERINID 101, and the flow-path classes of the
    // regression program: the 3D line with its parameters and the two slope points.
    void MakeClasses(const ChannelSurface& s)
    {
        watersheds = s.workspace->CreateFeatureClass("Watersheds", WatershedFields(s.sr));
        watershed = watersheds->CreateFeature();
        watershed->SetShape(s.Watershed());
        // GetFLine3D copies this number into DRAINID, which is why the tests look for 101 in the
        // line and point rows.
        watershed->SetValue("NERINID", Variant(std::int32_t(101)));
        watershed->Store();

        auto lineFields = FieldsOf(gdb::FieldType::Integer, {"DRAINID"});
        for (auto& field : FieldsOf(gdb::FieldType::Double, kLineFields))
            lineFields.push_back(std::move(field));
        lines = s.workspace->CreateFeatureClass(
            "LongestFlowPath3D",
            ClassFields(geometry::GeometryType::Polyline, s.sr, std::move(lineFields), true));
        points = s.workspace->CreateFeatureClass("Slp1085Point", SlopePointFields(s.sr));
    }
    // Makes a new layer at each call from the chdem raster in the test's folder. A test that
    // changes the elevations must write the file before it asks for the layer.
    std::shared_ptr<host::Layer> DemLayer() const { return RasterLayer("DEM", Folder(), "chdem"); }
    // Keeps the order of the cursor; the point checks rely on it when they expect 10PNT before
    // 85PNT.
    static std::vector<std::shared_ptr<gdb::Row>> Rows(const std::shared_ptr<gdb::FeatureClass>& fc)
    {
        std::vector<std::shared_ptr<gdb::Row>> rows;
        auto cursor = fc->Search();
        while (auto row = cursor->NextRow())
            rows.push_back(row);
        return rows;
    }

    inline static const std::vector<std::string> kLineFields = {
        "ELEVDS", "ELEVUP",   "SLP",       "SLPFM",   "ELEV10",    "ELEV10FT",
        "ELEV85", "ELEV85FT", "LONGESTFT", "SLP1085", "SLP1085FM", "LENGTHMI"};
    std::shared_ptr<gdb::FeatureClass> watersheds, lines, points;
    std::shared_ptr<gdb::Row> watershed;
    ExtractParams engine;
};

TEST_F(FlowPathTest, GetLFLineGivesThePathFromTheInletToTheOutletOrSaysWhyNot)
{
    ChannelSurface s(Folder());
    // Text is already present, so the checks show both that success leaves the message alone and
    // that failures append to it.
    std::string msg = "earlier";
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    ASSERT_FALSE(path.IsEmpty()) << msg;
    EXPECT_EQ(msg, "earlier");
    // The arguments of At count cells, column first: the inlet is the centre of column 11 in row
    // 2, and the outlet lies in column 1 of row 4, the cell the NoData test blanks as (4, 1).
    EXPECT_TRUE(path.FirstPoint().SameXY(s.At(11.5, 2.5), 1e-6));
    EXPECT_TRUE(path.LastPoint().SameXY(s.At(1.9, 4.5), 1e-6));
    // Two cells down column 11 and 9.6 cells along row 4 give 11.6 cells, so no step is diagonal.
    EXPECT_NEAR(path.Length(), 11.6 * kCell, 1e-6);
    // The same directions as a 32-bit grid with a NoData of its own give the same path.
    raster::Grid<std::int32_t> wide(s.lattice, 0, std::numeric_limits<std::int32_t>::lowest());
    for (std::int64_t i = 0; i < wide.CellCount(); ++i)
        wide[i] = s.directions[i];
    // One cell away from the path, so the raster really contains its NoData value while the
    // expected path stays the same.
    wide(0, 0) = *wide.NoData();
    const auto wideDataset =
        platform::testkit::WriteGeoTiff(Folder() / "wide.tif", wide, s.sr->Wkt());
    // Another file means another cache key, so this call also makes the engine replace the cells
    // it kept from the first raster.
    EXPECT_EQ(engine.GetLFLine(wideDataset, nullptr, s.Watershed(), msg), path);
    EXPECT_EQ(msg, "earlier");

    const auto holedDataset = s.HoledDirections(Folder());
    // Each case leads to a different outcome of the tracer. The expected text includes the
    // tracer's step number, so renumbering its steps changes these strings.
    struct Case {
        const char* name;
        geometry::Geometry polygon;
        const raster::RasterDataset* raster;
        std::string msg;
    } cases[] = {
        {"smaller than a cell", s.Rectangle(3.1, 3.1, 3.9, 3.9), &*s.dirDataset,
         "earlier\r\nGetLFLine: 0,  lnumber=4"},
        {"no directions inside", s.Rectangle(0.2, 0.2, 3.8, 3.8), &holedDataset,
         "earlier\r\nGetLFLine: The polygon is too small: longest flowpath cannot be computed. "
         "lnumber=16"},
        {"not a polygon", geometry::Geometry::MakePolyline({{s.At(2, 2), s.At(5, 5)}}),
         &*s.dirDataset,
         "earlier\r\nGetLFLine: 3, The watershed shape is not a polygon. lnumber=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "earlier";
        EXPECT_TRUE(engine.GetLFLine(*c.raster, nullptr, c.polygon, text).IsEmpty());
        EXPECT_EQ(text, c.msg);
    }
}

TEST_F(FlowPathTest, GetFLine3DMeasuresTheTenEightyFiveSlopeOnTheCellsThePathCrosses)
{
    ChannelSurface s(Folder());
    MakeClasses(s);
    std::string msg;
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    ASSERT_FALSE(path.IsEmpty()) << msg;
    const auto dem = DemLayer();

    // By hand: the path falls 20 m a cell for 2 cells from 162 m, then 2 m a cell to 104 m at
    // the last centre and reaches 102 m in the next cell at the edge; 11.6 cells, 348 m. The
    // 10 % point lies 10.44 cells from the inlet (106 - 0.88 m), the 85 % point 1.74 cells
    // (142 - 14.8 m).
    const double L = 11.6 * kCell, e10 = 105.12, e85 = 127.2;
    // 22.08 m over 261 m, about 0.0846.
    const double slope1085 = (e85 - e10) / (0.75 * L);
    const double slope = (162.0 - 102.0) / L;
    // The second run has to remove what the first one stored; the row counts after the loop would
    // double otherwise.
    for (int run = 0; run < 2; ++run) {
        // The -7 must be overwritten by the measured slope, and the -1 asks for the elevation
        // model's factor, which is 1 here and comes back through the pointer.
        double dSlp1085 = -7, zScale = -1;
        const auto line3D = engine.GetFLine3D(watershed.get(), path, nullptr, dem.get(), lines,
                                              points, 0.1, 0.85, dSlp1085, true, &zScale, kFoot);
        EXPECT_NEAR(dSlp1085, slope1085, 1e-9);
        EXPECT_EQ(zScale, 1.0);
        // Read from the row in memory, where GetFLine3D sets it without storing the feature.
        EXPECT_NEAR(watershed->Value("SLP1085").ToDouble(), slope1085, 1e-9);
        // Every vertex takes the elevation of the cell it lies in.
        ASSERT_TRUE(line3D.HasZ());
        // Every vertex of this path has coordinates, so none is dropped on the way to 3D.
        ASSERT_EQ(line3D.PointCount(), path.PointCount());
        for (const auto& vertex : line3D.Points()) {
            const auto [row, col] = CellOf(s.lattice, vertex);
            // An exact comparison is possible because the cell's value is only multiplied by a
            // factor of 1.
            EXPECT_DOUBLE_EQ(vertex.z, ChannelSurface::Elevation(int(row), int(col)));
        }
    }
    // Stored twice with the earlier ones removed: one line and two points for the watershed.
    const auto lineRows = Rows(lines);
    ASSERT_EQ(lineRows.size(), 1u);
    const auto& line = *lineRows.front();
    EXPECT_EQ(line.Value("DRAINID").ToLong(), 101);
    const std::pair<const char*, double> expected[] = {{"ELEVDS", 102.0},
                                                       {"ELEVUP", 162.0},
                                                       {"SLP", slope},
                                                       {"SLPFM", slope * 5280},
                                                       {"ELEV10", e10},
                                                       {"ELEV10FT", e10 * kFoot},
                                                       {"ELEV85", e85},
                                                       {"ELEV85FT", e85 * kFoot},
                                                       {"LONGESTFT", L * kFoot},
                                                       {"SLP1085", slope1085},
                                                       {"SLP1085FM", slope1085 * 5280},
                                                       {"LENGTHMI", L * kFoot / 5280}};
    // The tolerance grows with the value: 1e-9 for the slopes, 1e-6 for a length of 1000 feet.
    for (const auto& [field, value] : expected)
        EXPECT_NEAR(line.Value(field).ToDouble(), value, 1e-9 * std::max(1.0, value)) << field;
    EXPECT_TRUE(line.Shape().HasZ());
    // Length stays horizontal for a line with elevations: 348 m, although the line falls 60 m
    // along the way.
    EXPECT_NEAR(line.Shape().Length(), L, 1e-6);

    const auto pointRows = Rows(points);
    ASSERT_EQ(pointRows.size(), 2u);
    // Distances from the inlet in cells: 0.9 and 0.15 of 11.6.
    const std::pair<std::string, double> named[] = {{"10PNT", 10.44}, {"85PNT", 1.74}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& point = *pointRows[i];
        SCOPED_TRACE(named[i].first);
        EXPECT_EQ(point.Value("NAME").ToString(), named[i].first);
        EXPECT_EQ(point.Value("DRAINID").ToLong(), 101);
        const double elevation = i == 0 ? e10 : e85;
        EXPECT_NEAR(point.Value("ELEV").ToDouble(), elevation, 1e-9);
        EXPECT_NEAR(point.Shape().AsPoint().z, elevation, 1e-9);
        // Without the second argument PointAlong takes a distance and not a fraction, hence the
        // multiplication by the cell size.
        EXPECT_TRUE(point.Shape().AsPoint().SameXY(path.PointAlong(named[i].second * kCell), 1e-6));
    }
}

TEST_F(FlowPathTest, NoDataUnderThePathIsBridgedNeverReadAsZero)
{
    ChannelSurface s(Folder());
    // NoData under two channel cells of the path and under the cell of the outlet.
    auto dem = s.dem;
    // The path runs along row 4, so these cells are its vertices 6 and 7, and column 1 holds its
    // last vertex, 12.
    dem(4, 6) = -9999.0f;
    dem(4, 7) = -9999.0f;
    dem(4, 1) = -9999.0f;
    platform::testkit::WriteGeoTiff(Folder() / "chdem.tif", dem, s.sr->Wkt());
    MakeClasses(s);
    std::string msg;
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    double dSlp1085 = 0, zScale = 1;
    // The scale of 1 is given, so no factor is looked up, and the null class for the points means
    // that only the line is stored.
    const auto line3D = engine.GetFLine3D(watershed.get(), path, nullptr, DemLayer().get(), lines,
                                          nullptr, 0.1, 0.85, dSlp1085, false, &zScale, kFoot);
    const auto vertices = line3D.Points();
    // Twelve cell centres, from the inlet to column 2 of row 4, plus the end point at the edge.
    ASSERT_EQ(vertices.size(), 13u);
    // (4,7) and (4,6) lie between 116 m at (4,8) and 110 m at (4,5); the outlet takes the last
    // elevation before it, 104 m.
    EXPECT_NEAR(vertices[6].z, 114.0, 1e-9);
    // Two thirds of the way from 116 m to 110 m; the vertex before it lies one third along, at 114
    // m.
    EXPECT_NEAR(vertices[7].z, 112.0, 1e-9);
    EXPECT_NEAR(vertices[12].z, 104.0, 1e-9);
    // The lowest elevation on the path is above 100 m, so a gap read as 0, or as the NoData number
    // itself, would fail here.
    for (const auto& vertex : vertices)
        EXPECT_GT(vertex.z, 100.0);
    // The stored attribute comes from the filled line too: 104 m, where the complete surface gives
    // 102 m.
    EXPECT_NEAR(Rows(lines).front()->Value("ELEVDS").ToDouble(), 104.0, 1e-9);
}

TEST_F(FlowPathTest, ALineThatCannotBeStoredLeavesTheWatershedsEarlierOne)
{
    // A class whose OWNER must be given: the new line, which has none, cannot be stored.
    ChannelSurface s(Folder());
    MakeClasses(s);
    auto owner = gdb::Field::Make("OWNER", gdb::FieldType::String, 20);
    owner.nullable = false;
    auto strict = s.workspace->CreateFeatureClass(
        "StrictLines",
        ClassFields(geometry::GeometryType::Polyline, s.sr,
                    {gdb::Field::Make("DRAINID", gdb::FieldType::Integer), owner}, true));
    // Has the watershed's DRAINID, so GetFLine3D does select it for removal; it can survive only
    // because the failed store discards the whole replacement.
    AddFeature(*strict, {},
               {{"DRAINID", Variant(std::int32_t(101))}, {"OWNER", Variant("earlier")}});
    std::string msg;
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    ASSERT_FALSE(path.IsEmpty()) << msg;
    double dSlp1085 = 0, zScale = 1;
    // Asks for removal, which puts the earlier line at stake. The class has none of the numeric
    // fields, and those are passed over without an error.
    engine.GetFLine3D(watershed.get(), path, nullptr, DemLayer().get(), strict, points, 0.1, 0.85,
                      dSlp1085, true, &zScale, kFoot);
    const auto kept = Rows(strict);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front()->Value("OWNER").ToString(), "earlier");
    // The points are a store of their own.
    EXPECT_EQ(Rows(points).size(), 2u);
}

TEST_F(FlowPathTest, EqualFractionsKeepTheCallersSlopeAndTheZFactorComesFromTheDem)
{
    // Feet across, metres up: the elevations are brought into feet by the DEM's Z factor.
    ChannelSurface s(Folder(), FeetOverMetresSystem());
    MakeClasses(s);
    std::string msg;
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    ASSERT_FALSE(path.IsEmpty()) << msg;
    // Feet to the metre for the US survey foot, about 3.28083, so the inlet's 162 m become about
    // 531.5 feet.
    const double metresToFeet = 3937.0 / 1200.0;

    double dSlp1085 = 0, zScale = -1;
    // Neither class is given: this test looks only at the returned line, the slope and the scale.
    const auto line3D = engine.GetFLine3D(watershed.get(), path, nullptr, DemLayer().get(), nullptr,
                                          nullptr, 0.1, 0.85, dSlp1085, false, &zScale, 1.0);
    EXPECT_NEAR(zScale, metresToFeet, 1e-9);
    EXPECT_NEAR(line3D.FirstPoint().z, 162.0 * metresToFeet, 1e-9);
    // Rise and distance are both in feet here: about 72.44 over 261, a slope of roughly 0.2776.
    // Without the factor it would be the 0.0846 of the metric surface.
    EXPECT_NEAR(dSlp1085, (127.2 - 105.12) * metresToFeet / (0.75 * 11.6 * kCell), 1e-9);

    // Equal fractions leave no distance to divide by, so the value passed in must come back
    // untouched. zScale is positive after the first call, so the factor is reused and not looked
    // up again.
    double kept = 42;
    engine.GetFLine3D(watershed.get(), path, nullptr, DemLayer().get(), nullptr, nullptr, 0.5, 0.5,
                      kept, false, &zScale, 1.0);
    EXPECT_EQ(kept, 42);
}

TEST_F(FlowPathTest, AtTheDebugLevelsThePointsAreMarkedAndTheVerticesListed)
{
    ChannelSurface s(Folder());
    std::string msg;
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    // Level 1 is enough for both outputs: the markers need any level but 0, the listing 1 or more.
    DebugHost debugHost(1);
    const auto& manager = debugHost.manager;
    auto map = debugHost.app->Document()->FocusMap();

    double dSlp1085 = 0, zScale = 1;
    // No watershed row and no classes are passed, so the call draws and lists but stores nothing,
    // and MakeClasses is not needed.
    engine.GetFLine3D(nullptr, path, manager.get(), DemLayer().get(), nullptr, nullptr, 0.1, 0.85,
                      dSlp1085, false, &zScale, kFoot);
    // The 10 and 85 percent points, the from-point and the to-point, each in its own colour.
    const auto& elements = map->Graphics().Elements();
    ASSERT_EQ(elements.size(), 4u);
    // In the order GetFLine3D draws them. The fractions run from the inlet, so the 10 percent
    // point is at 0.9 and the 85 percent point at 0.15.
    const geometry::Point expected[] = {path.PointAlong(0.9, true), path.PointAlong(0.15, true),
                                        path.FirstPoint(), path.LastPoint()};
    // A set drops duplicates, so four entries at the end prove four different colours without
    // fixing which ones.
    std::set<std::tuple<int, int, int>> colours;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(elements[i]->name, "pnt");
        ASSERT_EQ(elements[i]->points.size(), 1u);
        EXPECT_NEAR(elements[i]->points[0].x, expected[i].x, 1e-6);
        EXPECT_NEAR(elements[i]->points[0].y, expected[i].y, 1e-6);
        ASSERT_TRUE(elements[i]->symbol);
        const auto& c = elements[i]->symbol->color;
        colours.insert({c.red, c.green, c.blue});
    }
    EXPECT_EQ(colours.size(), 4u);
    const auto window = framework::frmMessage::Shared();
    EXPECT_EQ(window->Caption(), "ExtraParams.GetFLine3DWk");
    const std::string listing = window->txtMessage.Text();
    EXPECT_EQ(listing.rfind("\r\n0. x,y,z=", 0), 0u) << listing;
    EXPECT_NE(listing.find("\r\n12. x,y,z="), std::string::npos);
    // The inlet's elevation followed by the scale, which closes each line of the listing.
    EXPECT_NE(listing.find(", 162, 1"), std::string::npos);
}

TEST_F(FlowPathTest, WhileTheUserEditsTheDatabaseTheLineAndPointsGoIntoTheUsersSession)
{
    // The user's session has a change not saved yet, so it holds the GeoPackage's write lock.
    ChannelSurface s(Folder());
    MakeClasses(s);
    platform::com::ComponentRegistry registry;
    host::ComponentCategories categories;
    host::RegisterEditor(registry, categories);
    const auto app = host::Application::Create(registry, categories);
    app->Start();
    const auto manager = std::make_shared<framework::QvProgWorkMgr>();
    manager->SetpApp(app);
    const auto editor = host::FindEditor(*app);
    ASSERT_TRUE(editor);
    editor->StartEditing(gdb::Workspace::Open(s.workspace->PathName()));
    const auto session = editor->EditWorkspace();
    // The user's operation is closed again before GetFLine3D opens operations of its own in the
    // same session.
    editor->StartOperation();
    // DRAINID 99 belongs to no watershed of this test, so the removal for 101 must leave this
    // point in place.
    AddFeature(*session->OpenFeatureClass("Slp1085Point"),
               geometry::Geometry::MakePoint(s.At(1, 1)), {{"DRAINID", Variant(std::int32_t(99))}});
    editor->StopOperation("Add point");

    std::string msg;
    const auto path = engine.GetLFLine(*s.dirDataset, nullptr, s.Watershed(), msg);
    ASSERT_FALSE(path.IsEmpty()) << msg;
    double dSlp1085 = 0, zScale = 1;
    // The second pass has to find and remove, inside the open session, what the first pass stored
    // there unsaved.
    for (int pass = 0; pass < 2; ++pass)
        engine.GetFLine3D(watershed.get(), path, manager.get(), DemLayer().get(), lines, points,
                          0.1, 0.85, dSlp1085, true, &zScale, kFoot);
    EXPECT_EQ(session->OpenFeatureClass("LongestFlowPath3D")->FeatureCount(), 1);
    // The user's point and the two from the second pass; 5 would mean that the first pair was not
    // removed.
    EXPECT_EQ(session->OpenFeatureClass("Slp1085Point")->FeatureCount(), 3);

    // Discarding the session discards them with the user's own change.
    editor->StopEditing(false);
    EXPECT_TRUE(Rows(lines).empty());
    EXPECT_TRUE(Rows(points).empty());
    app->Shutdown();
}

} // namespace
} // namespace basin::params
