#include "basin/params/SupportingData.h"
#include "basin/params/operations/LFPathTestData.h"
#include "basin/params/operations/modQuellithFunctions_Curve3D.h"
#include "platform/host/Editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace basin::params
{
namespace
{

using namespace testing_support;
namespace mq = modQuellithFunctions;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

geometry::Geometry Profile(const std::vector<std::array<double, 3>>& points)
{
    geometry::Path path;
    for (const auto& [x, y, z] : points)
        path.push_back({x, y, z});
    auto line = geometry::Geometry::MakePolyline({path});
    line.SetZAware(true);
    return line;
}

std::vector<double> Heights(const geometry::Geometry& line)
{
    std::vector<double> z;
    for (const auto& p : line.Points())
        z.push_back(p.z);
    return z;
}

class Curve3D : public ParamsTest
{
};

TEST_F(Curve3D, ProfileTakesTheCellsTheLineCrossesAndNeverDropsToZeroOnNoData)
{
    // Row 2 of a 4 x 8 grid: 120 + 10 x column; the line runs east from column 0.2 to
    // 6.2, so its profile holds the from-point (cell 0), one sample in each of the cells 1 to 5
    // (the sample at 0.7 lies in the from-point's cell) and the to-point (cell 6).
    struct Case {
        std::string name;
        std::vector<int> noDataColumns;
        std::vector<double> expected;
        std::string msg;
    };
    const std::vector<Case> cases{
        {"all valid", {}, {120, 130, 140, 150, 160, 170, 180}, ""},
        {"from-point on NoData",
         {0},
         {130, 130, 140, 150, 160, 170, 180},
         "Null elevation value found for the FromPoint. Elevation from the next downstream point "
         "was used."},
        {"outlet on NoData",
         {6},
         {120, 130, 140, 150, 160, 170, 170},
         "Null elevation value found for ToPoint. Elevation from the next upstream point was "
         "used."},
        // The sample at 3.7 is half a cell from the valid probe at 4.2, a cell from 2.7.
        {"inside on NoData",
         {3},
         {120, 130, 140, 160, 160, 170, 180},
         "Null elevation value found along the line. Elevation from the nearest valid point "
         "along the line was used."},
        {"both ends on NoData",
         {0, 1, 5, 6},
         {140, 140, 140, 150, 160, 160, 160},
         "Null elevation value found for ToPoint. Elevation from the next upstream point was "
         "used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = Folder() / std::to_string(&c - cases.data());
        std::filesystem::create_directories(folder);
        SmallGrid dem(folder, "dem", 4, 8, [&](int r, int col) {
            for (int n : c.noDataColumns)
                if (r == 2 && col == n)
                    return kNaN;
            return (r == 2 ? 120.0 : 1000.0 + r) + 10.0 * col;
        });
        const auto line = dem.Line({{0.2, 2.5}, {6.2, 2.5}});
        geometry::Geometry line3D;
        std::string msg = "earlier";
        ASSERT_TRUE(mq::Create3DCurve(line, *dem.layer, line3D, msg)) << msg;
        EXPECT_TRUE(line3D.HasZ());
        EXPECT_EQ(line3D.PartCount(), 1u);
        EXPECT_EQ(Heights(line3D), c.expected);
        EXPECT_EQ(msg, c.msg);
        EXPECT_TRUE(line3D.FirstPoint().SameXY(line.FirstPoint()));
        EXPECT_TRUE(line3D.LastPoint().SameXY(line.LastPoint()));
    }
}

TEST_F(Curve3D, APathThatLeavesTheWatershedAndComesBackGivesOneProfile)
{
    SmallGrid dem(Folder(), "dem", 4, 8,
                  [](int r, int c) { return r == 2 ? 120.0 + 10.0 * c : 0.0; });
    // Two pieces along row 2: 0.2 to 2.2 and 4.2 to 6.2. The second piece's from-point is not
    // repeated, and its first sample lies in that point's cell.
    auto line = geometry::Geometry::MakePolyline(
        {{dem.At(0.2, 2.5), dem.At(2.2, 2.5)}, {dem.At(4.2, 2.5), dem.At(6.2, 2.5)}});
    line.SetSpatialReference(dem.sr);
    geometry::Geometry line3D;
    std::string msg;
    ASSERT_TRUE(mq::Create3DCurve(line, *dem.layer, line3D, msg)) << msg;
    EXPECT_EQ(line3D.PartCount(), 1u);
    EXPECT_EQ(Heights(line3D), (std::vector<double>{120, 130, 140, 170, 180}));
}

TEST_F(Curve3D, ShortLinesPointsOffTheModelAndLinesWithoutAnyElevation)
{
    SmallGrid dem(Folder(), "dem", 3, 4,
                  [](int r, int c) { return r == 0 ? kNaN : 50.0 + c + 0.5 * r; });
    geometry::Geometry line3D;
    std::string msg;

    // Shorter than a cell and inside one: its two ends only.
    ASSERT_TRUE(mq::Create3DCurve(dem.Line({{1.2, 1.5}, {1.8, 1.5}}), *dem.layer, line3D, msg));
    EXPECT_EQ(Heights(line3D), (std::vector<double>{51.5, 51.5}));

    // The from-point lies west of the model: it is left out.
    // Cells are counted from the model's corner by distance, so the samples west of it and the
    // one at 0.7 count as the from-point's cell.
    ASSERT_TRUE(mq::Create3DCurve(dem.Line({{-0.8, 2.5}, {2.2, 2.5}}), *dem.layer, line3D, msg));
    EXPECT_EQ(Heights(line3D), (std::vector<double>{52, 53}));
    EXPECT_TRUE(line3D.FirstPoint().SameXY(dem.At(1.7, 2.5)));

    // A line along the NoData row has no elevation to lend: no profile.
    msg.clear();
    EXPECT_FALSE(mq::Create3DCurve(dem.Line({{0.2, 0.5}, {3.8, 0.5}}), *dem.layer, line3D, msg));
    EXPECT_EQ(msg, "Create3DCurve error No valid elevation was found along the line.");

    // A layer that shows no raster.
    host::Layer missing(host::LayerKind::Raster, "nothing",
                        host::DataSource{Folder().string(), "nothing", "GeoTIFF"});
    EXPECT_FALSE(mq::Create3DCurve(dem.Line({{1.2, 1.5}, {1.8, 1.5}}), missing, line3D, msg));
    EXPECT_EQ(msg, "Create3DCurve error The elevation model nothing is not a raster layer.");
}

TEST_F(Curve3D, CellTest)
{
    EXPECT_TRUE(mq::CheckSameCell(0, 100, {10, 95}, {29.9, 70.1}, 30));
    EXPECT_FALSE(mq::CheckSameCell(0, 100, {10, 95}, {30, 95}, 30));
    EXPECT_FALSE(mq::CheckSameCell(0, 100, {10, 95}, {10, 70}, 30));
    // Columns and rows count the distance from the corner, so a point west of it or north of it
    // shares the first column or row with its mirror image.
    EXPECT_TRUE(mq::CheckSameCell(0, 100, {-10, 95}, {10, 95}, 30));
    EXPECT_TRUE(mq::CheckSameCell(0, 100, {10, 105}, {10, 95}, 30));
    EXPECT_FALSE(mq::CheckSameCell(0, 100, {-31, 95}, {10, 95}, 30));
}

TEST_F(Curve3D, SmoothingRemovesUphillSteps)
{
    struct Case {
        std::vector<std::array<double, 3>> in;
        std::vector<double> out;
    };
    const std::vector<Case> cases{
        {{{0, 0, 10}, {1, 0, 12}, {2, 0, 11}, {3, 0, 8}}, {10, 9, 8, 8}},
        {{{0, 0, 10}, {1, 0, 12}, {2, 0, 13}}, {10, 10, 10}},
        {{{0, 0, 10}, {1, 0, 10}, {2, 0, 9}}, {10, 10, 9}},
        // Two rises, each spread over the distance to the point before the next lower one.
        {{{0, 0, 10}, {1, 0, 11}, {2, 0, 9}, {3, 0, 9.5}, {4, 0, 7}}, {10, 9, 9, 7, 7}},
        // Unequal spacing: the descent follows the planar distance.
        {{{0, 0, 10}, {3, 4, 14}, {3, 9, 12}, {3, 12, 2}}, {10, 6, 2, 2}},
        // A vertex on top of the rise's start is dropped.
        {{{0, 0, 10}, {0, 0, 12}, {1, 0, 11}, {2, 0, 8}}, {10, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases.data());
        geometry::Geometry out;
        std::string msg = "kept";
        ASSERT_TRUE(mq::SmoothZCurve(Profile(c.in), out, msg));
        EXPECT_EQ(msg, "");
        EXPECT_TRUE(out.HasZ());
        const auto z = Heights(out);
        ASSERT_EQ(z.size(), c.out.size());
        for (std::size_t i = 0; i < z.size(); ++i)
            EXPECT_NEAR(z[i], c.out[i], 1e-12) << i;
    }
}

TEST_F(Curve3D, SmoothedRandomProfilesNeverRiseAndDropOnlyPointsOnTopOfARisesStart)
{
    std::mt19937 random(1085);
    std::uniform_int_distribution<int> count(2, 14), step(0, 3), height(0, 20);
    for (int run = 0; run < 2000; ++run) {
        SCOPED_TRACE(run);
        // Along the x axis, some vertices repeated in place.
        std::vector<std::array<double, 3>> in;
        double x = 0;
        for (int i = count(random); i > 0; --i) {
            in.push_back({x, 0, double(height(random))});
            x += step(random) == 0 ? 0.0 : 1.5 * step(random);
        }
        geometry::Geometry out;
        std::string msg;
        ASSERT_TRUE(mq::SmoothZCurve(Profile(in), out, msg)) << msg;
        const auto points = out.Points();
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front().z, in.front()[2]);
        EXPECT_EQ(points.back().x, in.back()[0]);
        double lowest = in.front()[2];
        for (const auto& p : in)
            lowest = std::min(lowest, p[2]);
        // Walk the input: a vertex is kept at or below its own height, or left out in the
        // place of the kept one before it.
        std::size_t j = 0;
        for (const auto& [px, py, pz] : in) {
            if (j < points.size() && points[j].x == px) {
                EXPECT_LE(points[j].z, pz) << "vertex at " << px;
                ++j;
            } else {
                ASSERT_GT(j, 0u);
                EXPECT_EQ(points[j - 1].x, px) << "left out at " << px;
            }
        }
        EXPECT_EQ(j, points.size());
        for (std::size_t i = 1; i < points.size(); ++i)
            EXPECT_LE(points[i].z, points[i - 1].z) << "rises at " << i;
        EXPECT_EQ(std::min_element(points.begin(), points.end(),
                                   [](const auto& a, const auto& b) { return a.z < b.z; })
                      ->z,
                  lowest);
    }
}

TEST_F(Curve3D, TenEightyFiveSlopeFollowsThePublishedDefinition)
{
    double e10 = 0, e85 = 0, ds = 0, up = 0, slp = 0, slp1085 = -1;
    geometry::Point p10, p85;
    // 1000 units long: 100 at 0.15 from the upstream end, 90 at 0.9.
    ASSERT_TRUE(
        mq::Compute1085Slope(Profile({{0, 0, 105}, {150, 0, 100}, {900, 0, 90}, {1000, 0, 88}}),
                             e10, e85, ds, up, slp, slp1085, p10, p85));
    EXPECT_DOUBLE_EQ(e85, 100);
    EXPECT_DOUBLE_EQ(e10, 90);
    EXPECT_DOUBLE_EQ(up, 105);
    EXPECT_DOUBLE_EQ(ds, 88);
    EXPECT_DOUBLE_EQ(slp, 0.01);
    EXPECT_NEAR(slp1085, 0.0133333333333, 1e-12);
    EXPECT_DOUBLE_EQ(p10.x, 900);
    EXPECT_DOUBLE_EQ(p85.x, 150);

    // A bent path worked by hand: 700 long; 10 % from the outlet is 630 from the top (330 into
    // the second leg: 170 - 330/400 x 60 = 120.5), 85 % from the outlet is 105 from the top
    // (200 - 105/300 x 30 = 189.5); the slope is their difference over 75 % of the length.
    ASSERT_TRUE(mq::Compute1085Slope(Profile({{0, 0, 200}, {300, 0, 170}, {300, 400, 110}}), e10,
                                     e85, ds, up, slp, slp1085, p10, p85));
    EXPECT_DOUBLE_EQ(e10, 120.5);
    EXPECT_DOUBLE_EQ(e85, 189.5);
    EXPECT_DOUBLE_EQ(slp1085, (189.5 - 120.5) / (0.75 * 700));
    EXPECT_DOUBLE_EQ(slp, (189.5 - 120.5) / 700);
    EXPECT_DOUBLE_EQ(p10.y, 330);

    slp1085 = -1;
    EXPECT_FALSE(mq::Compute1085Slope(Profile({{5, 5, 10}, {5, 5, 10}}), e10, e85, ds, up, slp,
                                      slp1085, p10, p85));
    EXPECT_EQ(slp1085, -1);
    EXPECT_EQ(e10, 10);
    EXPECT_FALSE(
        mq::Compute1085Slope(geometry::Geometry(), e10, e85, ds, up, slp, slp1085, p10, p85));
}

TEST_F(Curve3D, StoringAWatershedTwiceKeepsOnePathAndTwoPoints)
{
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    FlowPathOutputs outputs(surface.workspace, surface.sr);
    CountingIds ids;
    auto path = Profile({{surface.At(2, 2).x, surface.At(2, 2).y, 180},
                         {surface.At(8, 9).x, surface.At(8, 9).y, 120}});
    path.SetSpatialReference(surface.sr);
    const auto watershed = watersheds->GetFeature(1);
    for (int pass = 0; pass < 2; ++pass) {
        Variant id;
        std::string msg;
        ASSERT_TRUE(mq::StoreLFPathFeature(&path, *outputs.pathDefinition, *watershed, 130, 170,
                                           120, 180, 0.2, 0.25, id, msg, ids.app.get()))
            << msg;
        EXPECT_EQ(id.ToLong(), 101);
        ASSERT_TRUE(mq::Store1085Points(*outputs.pointDefinition, id, 130, 170, {1, 2}, {3, 4},
                                        ids.app.get()));
    }
    // Another watershed's features stay.
    Variant other;
    std::string msg;
    ASSERT_TRUE(mq::StoreLFPathFeature(&path, *outputs.pathDefinition, *watersheds->GetFeature(2),
                                       1, 2, 3, 4, 5, 6, other, msg, ids.app.get()));
    ASSERT_TRUE(
        mq::Store1085Points(*outputs.pointDefinition, other, 1, 2, {1, 2}, {3, 4}, ids.app.get()));

    const auto stored = outputs.PathsOf(101);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(outputs.PathsOf(102).size(), 1u);
    const auto& feature = *stored.front();
    EXPECT_EQ(feature.Value("SLP1085").ToDouble(), 0.25);
    EXPECT_EQ(feature.Value("SLP").ToDouble(), 0.2);
    EXPECT_EQ(feature.Value("ELEVUP").ToDouble(), 180);
    EXPECT_EQ(feature.Value("ELEVDS").ToDouble(), 120);
    EXPECT_EQ(feature.Value("ELEV10").ToDouble(), 130);
    EXPECT_EQ(feature.Value("ELEV85").ToDouble(), 170);
    EXPECT_TRUE(feature.Shape().HasZ());
    EXPECT_EQ(Heights(feature.Shape()), (std::vector<double>{180, 120}));
    EXPECT_GT(feature.Value("NERINID").ToLong(), 500);

    const auto points = outputs.PointsOf(101);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(outputs.PointsOf(102).size(), 2u);
    EXPECT_EQ(points[0]->Value("NAME").ToString(), "10PNT");
    EXPECT_EQ(points[0]->Value("ELEV").ToDouble(), 130);
    EXPECT_EQ(points[0]->Shape().AsPoint().z, 130);
    EXPECT_EQ(points[0]->Shape().AsPoint().x, 1);
    EXPECT_EQ(points[1]->Value("NAME").ToString(), "85PNT");
    EXPECT_EQ(points[1]->Value("ELEV").ToDouble(), 170);
    EXPECT_NE(points[0]->Value("NERINID").ToLong(), points[1]->Value("NERINID").ToLong());

    // Without a path the watershed's feature carries only its identifiers.
    Variant id;
    ASSERT_TRUE(mq::StoreLFPathFeature(nullptr, *outputs.pathDefinition, *watershed, 0, 0, 0, 0, 0,
                                       0, id, msg, ids.app.get()));
    const auto bare = outputs.PathsOf(101);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare.front()->Shape().IsEmpty());
    EXPECT_TRUE(bare.front()->Value("SLP1085").IsNull());

    // A watershed without an identifier removes nothing of the others.
    auto anonymous = watersheds->CreateFeature();
    anonymous->SetShape(surface.Watersheds()[0]);
    anonymous->Store();
    ASSERT_TRUE(mq::StoreLFPathFeature(&path, *outputs.pathDefinition, *anonymous, 1, 2, 3, 4, 5, 6,
                                       id, msg, ids.app.get()));
    EXPECT_TRUE(id.IsNull());
    ASSERT_TRUE(
        mq::Store1085Points(*outputs.pointDefinition, id, 1, 2, {1, 2}, {3, 4}, ids.app.get()));
    EXPECT_EQ(outputs.paths->FeatureCount(), 3);
    EXPECT_EQ(outputs.points->FeatureCount(), 6);

    // A shape the class cannot hold.
    const auto polygon = surface.Watersheds()[0];
    EXPECT_FALSE(mq::StoreLFPathFeature(&polygon, *outputs.pathDefinition, *watershed, 0, 0, 0, 0,
                                        0, 0, id, msg, ids.app.get()));
    EXPECT_EQ(msg.rfind("Set Shape: ", 0), 0u) << msg;
    EXPECT_EQ(outputs.PathsOf(101).size(), 1u); // the failed replacement removed nothing
}

TEST_F(Curve3D, StoringNeedsTheWatershedIdentifierAndTheFieldsThatKeyTheOutputs)
{
    // Without them an earlier feature of the watershed could never be found again, and every
    // run would add another.
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    FlowPathOutputs outputs(surface.workspace, surface.sr);
    CountingIds ids;
    auto path = Profile({{surface.At(2, 2).x, surface.At(2, 2).y, 180},
                         {surface.At(8, 9).x, surface.At(8, 9).y, 120}});
    path.SetSpatialReference(surface.sr);
    auto bare = surface.workspace->CreateFeatureClass(
        "Bare", ClassFields(geometry::GeometryType::Polygon, surface.sr));
    const auto unnamed = AddFeature(*bare, surface.Watersheds()[0]);
    struct Case {
        std::string name;
        std::shared_ptr<gdb::Row> watershed;
        framework::QvLayer* renamed;
        const char* tag;
        bool pathStored, pointsStored;
        std::string why; // what the failure says
    };
    const std::vector<Case> cases{
        // The points of a null identifier are stored, as for a NERINID without a value.
        {"a watershed without NERINID", unnamed, nullptr, "", false, true,
         "The watershed has no field NERINID."},
        {"a flow-path class without the DRAINID field", watersheds->GetFeature(1),
         outputs.pathDefinition.get(), "DRAINID", false, true, "has no field NOSUCHID"},
        {"a point class without the DrainID field", watersheds->GetFeature(2),
         outputs.pointDefinition.get(), "DrainID", true, false, "has no field NOSUCHID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.renamed)
            c.renamed->Fields()->GetQvFieldByTagName(c.tag)->SetName("NOSUCHID");
        Variant id;
        std::string msg;
        EXPECT_EQ(mq::StoreLFPathFeature(&path, *outputs.pathDefinition, *c.watershed, 1, 2, 3, 4,
                                         5, 6, id, msg, ids.app.get()),
                  c.pathStored);
        std::string why;
        EXPECT_EQ(mq::Store1085Points(*outputs.pointDefinition, id, 1, 2, {1, 2}, {3, 4},
                                      ids.app.get(), &why),
                  c.pointsStored);
        const std::string& told = c.pathStored ? why : msg;
        EXPECT_NE(told.find(c.why), std::string::npos) << told;
        if (c.renamed)
            c.renamed->Fields()->GetQvFieldByTagName(c.tag)->SetName(c.tag);
    }
    EXPECT_EQ(outputs.paths->FeatureCount(), 1);
    EXPECT_EQ(outputs.PathsOf(102).size(), 1u);
    EXPECT_EQ(outputs.PointsOf(101).size(), 2u);
    EXPECT_EQ(outputs.PointsOf(102).size(), 0u);
}

TEST_F(Curve3D, WhileTheUserEditsTheDatabaseTheStoresGoIntoTheUsersSession)
{
    // The user's session has a change not saved yet, so it holds the GeoPackage's write lock.
    TestSurface surface(Folder(), MetricSystem());
    auto watersheds = surface.WatershedClass({});
    FlowPathOutputs outputs(surface.workspace, surface.sr);
    platform::com::ComponentRegistry registry;
    host::ComponentCategories categories;
    platform::outside::RegisterComponents(registry, categories);
    host::RegisterEditor(registry, categories);
    const auto app = host::Application::Create(registry, categories);
    app->Start();
    platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(
        std::make_shared<CountingIdServer>());
    const auto editor = host::FindEditor(*app);
    ASSERT_TRUE(editor);
    editor->StartEditing(gdb::Workspace::Open(surface.workspace->PathName()));
    const auto session = editor->EditWorkspace();
    editor->StartOperation();
    AddFeature(*session->OpenFeatureClass("Slp1085Point"),
               geometry::Geometry::MakePoint(surface.At(1, 1)),
               {{"DRAINID", Variant(std::int32_t(99))}});
    editor->StopOperation("Add point");

    auto path = Profile({{surface.At(2, 2).x, surface.At(2, 2).y, 180},
                         {surface.At(8, 9).x, surface.At(8, 9).y, 120}});
    path.SetSpatialReference(surface.sr);
    Variant id;
    std::string msg;
    ASSERT_TRUE(mq::StoreLFPathFeature(&path, *outputs.pathDefinition, *watersheds->GetFeature(1),
                                       130, 170, 120, 180, 0.2, 0.25, id, msg, app.get()))
        << msg;
    ASSERT_TRUE(
        mq::Store1085Points(*outputs.pointDefinition, id, 130, 170, {1, 2}, {3, 4}, app.get()));
    // A replacement that fails is undone alone: the session keeps the user's point and the path.
    const auto polygon = surface.Watersheds()[0];
    EXPECT_FALSE(mq::StoreLFPathFeature(&polygon, *outputs.pathDefinition,
                                        *watersheds->GetFeature(1), 0, 0, 0, 0, 0, 0, id, msg,
                                        app.get()));
    const auto count = [&](const char* name, const char* where) {
        const gdb::QueryFilter filter = gdb::QueryFilter::Where(where);
        return session->OpenFeatureClass(name)->FeatureCount(&filter);
    };
    EXPECT_EQ(count("LongestFlowPath3D", "DRAINID = 101"), 1);
    EXPECT_EQ(count("Slp1085Point", "DRAINID = 101"), 2);
    EXPECT_EQ(count("Slp1085Point", "DRAINID = 99"), 1);
    EXPECT_EQ(editor->OperationNames(),
              (std::vector<std::string>{"Add point", "Longest flow path", "10-85 slope points"}));

    // Discarding the session discards the stores with the user's own change.
    editor->StopEditing(false);
    EXPECT_EQ(outputs.paths->FeatureCount(), 0);
    EXPECT_EQ(outputs.points->FeatureCount(), 0);
    app->Shutdown();
}

} // namespace
} // namespace basin::params
