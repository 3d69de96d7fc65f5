// "Recalculate 1085 Slope" through the host on hand-made paths: straight 3D lines whose Z rises
// linearly, slope points off the line (and beyond its start) moved onto it, the values written
// to the watershed, the points and the line as the hand computation gives them, the log, a
// rerun that changes nothing, and a failing run that leaves both databases as they were.
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/regression/GageToolsTestData.h"
#include "basin/regression/QRFSlopeReCalc.h"
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;
using params::testing_support::kFoot;

// The path ends and slope points are offsets from this origin. Lengths such as 1024 and 512 and a
// rise of a quarter are exact in binary, so elevations and slopes can be compared with
// EXPECT_DOUBLE_EQ.
constexpr double kX = 500000.0, kY = 4200000.0;

// Fixture whose steps have an order: MakeData writes the classes to disk, StartAll opens them as
// map layers, RunAll clicks through the command, and Feature reopens the database to see what was
// really stored.
class SlopeReCalc : public GageToolsTest
{
  protected:
    /// The watersheds 101 to 103 and their paths: 101 on a bent but straight line of 1024 m
    /// rising 0.25 per metre from 100, 102 on a line rising from 64, 103 with one point only.
    /// The points lie in the database given (the data's unless given).
    void MakeData(const std::string& pointsDatabase = {})
    {
        // NERINID is matched with the DRAINID of paths and points. The two slope fields get no
        // value here, so they start as null and the first log shows empty old values.
        auto watersheds = MakeClass("Watershed", geometry::GeometryType::Polygon,
                                    {gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                                     gdb::Field::Make("SLP1085", gdb::FieldType::Double),
                                     gdb::Field::Make("SLP1085FM", gdb::FieldType::Double)});
        // The squares lie 2000 m apart while the paths all start at kX, so the path of 102 is not
        // inside its watershed. The expected results therefore depend on the ids, not on location.
        for (int i = 0; i < 3; ++i)
            Add(*watersheds,
                geometry::Geometry::MakePolygon(
                    geometry::Envelope{kX + 2000.0 * i, kY, kX + 2000.0 * i + 1000, kY + 1000}),
                {{"NERINID", Variant(std::int32_t(101 + i))}});
        // The six value fields stay null until the command writes them; the lines are added with
        // their DRAINID alone.
        std::vector<gdb::Field> lineFields{gdb::Field::Make("DRAINID", gdb::FieldType::Integer)};
        for (const char* name :
             {"ELEV10", "ELEV85", "ELEV10FT", "ELEV85FT", "SLP1085", "SLP1085FM"})
            lineFields.push_back(gdb::Field::Make(name, gdb::FieldType::Double));
        auto lines =
            MakeClass("LongestFlowPath3D", geometry::GeometryType::Polyline, lineFields, true);
        const auto line = [&](std::int32_t id, std::vector<geometry::Point> path) {
            auto shape = geometry::Geometry::MakePolyline({path});
            shape.SetSpatialReference(sr);
            Add(*lines, shape, {{"DRAINID", Variant(id)}});
        };
        // Both halves climb 128 over 512 m, so the middle vertex leaves the slope at 0.25 but
        // makes the command find points on different segments. Z at a distance d is 100 + d / 4.
        line(101, {{kX, kY, 100}, {kX + 512, kY, 228}, {kX + 1024, kY, 356}});
        line(102, {{kX, kY + 1000, 64}, {kX + 1024, kY + 1000, 320}});
        line(103, {{kX, kY + 2000, 0}, {kX + 1024, kY + 2000, 256}});

        // Kept until the end of the function, because `into` below is a mere reference to
        // whichever workspace was chosen.
        std::shared_ptr<gdb::Workspace> other;
        if (!pointsDatabase.empty())
            other = gdb::Workspace::Create(pointsDatabase);
        auto& into = other ? *other : *data;
        auto points = into.CreateFeatureClass(
            "Slp1085Point",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::MakeShape(geometry::GeometryType::Point, false, false, sr),
                         gdb::Field::Make("DRAINID", gdb::FieldType::Integer),
                         gdb::Field::Make("NAME", gdb::FieldType::String, 10),
                         gdb::Field::Make("ELEV", gdb::FieldType::Double)}));
        const auto point = [&](std::int32_t id, const char* name, double x, double y) {
            auto shape = geometry::Geometry::MakePoint({x, y});
            shape.SetSpatialReference(sr);
            return Add(*points, shape, {{"DRAINID", Variant(id)}, {"NAME", Variant(name)}});
        };
        // Moves to 128 m along the path, where Z is 100 + 128 * 0.25 = 132. The 85 point on the
        // next line lands at 768 m: 228 + 256 * 0.25 = 292.
        point(101, "10PNT", kX + 128, kY + 30);   // 30 m off the line
        point(101, "85PNT", kX + 768, kY - 20);   // on the second segment
        // Watershed 102 gets two 85 points, and the one added later is the one used. Its other
        // names are in lower case, so the names have to be matched without regard to case.
        point(102, "85PNT", kX + 512, kY + 1000); // replaced by the later 85 point
        point(102, "10pnt", kX + 896, kY + 1010);
        point(102, "85pnt", kX - 100, kY + 1000); // beyond the start: onto it
        // A 10 point and a point of another name: 103 never has the pair a slope needs, so it must
        // be passed over without an error.
        point(103, "10PNT", kX + 100, kY + 2000);
        point(103, "Other", kX + 900, kY + 2000);
    }
    /// A metric grid for the feet factor.
    std::shared_ptr<host::Layer> DemLayer()
    {
        // The cells all hold 1, so an elevation wrongly taken from the raster instead of the
        // path's Z would miss the expected values at once.
        platform::raster::Grid<float> grid(platform::raster::GridGeometry{kX, kY + 3000, 30, 4, 4},
                                           1.0f, -9999.0f);
        platform::testkit::WriteGeoTiff(Folder() / "dem.tif", grid, sr->Wkt());
        return params::testing_support::RasterLayer("RawDEM", Folder(), "dem");
    }
    // Call it after MakeData, with the same points database. The inner assertion is wrapped
    // because a fatal failure in a helper only leaves that helper; callers wrap StartAll for the
    // same reason.
    void StartAll(const std::string& pointsDatabase = {})
    {
        Configure();
        ASSERT_NO_FATAL_FAILURE(
            StartWith({DataLayer("WATERSHED", "Watershed"),
                       DataLayer("LongestFlowPath3D", "LongestFlowPath3D"),
                       DataLayer("Slp1085Point", "Slp1085Point", pointsDatabase), DemLayer()}));
    }
    std::shared_ptr<gdb::Row> Feature(const std::string& name, const std::string& where,
                                      std::string gpkg = {})
    {
        // Opened anew on each call, so the row shows what was saved to the file and not what the
        // running application holds.
        auto features =
            gdb::Workspace::Open(gpkg.empty() ? DataPath() : gpkg)->OpenFeatureClass(name);
        const auto filter = gdb::QueryFilter::Where(where);
        // Gives the first match, or null when there is none, so a where clause that fits several
        // rows has to be narrowed by the caller.
        return features->Search(&filter)->NextRow();
    }
    double Number(const std::shared_ptr<gdb::Row>& row, const char* field)
    {
        return row->Value(field).ToDouble();
    }
    /// Runs the command over all watersheds; the log's text when it is asked for.
    std::string RunAll()
    {
        // The answers are queued in the order the boxes appear and before the click, because the
        // command runs to its end inside Click.
        ui().AnswerMessageBox(platform::ui::kOk,
                              "No features are selected on layer WATERSHED\r\nOK       = to "
                              "recalculate slopes for all features on WATERSHED layer.\r\n"
                              "Cancel = to exit.");
        ui().AnswerMessageBox(platform::ui::kOk,
                              "Slope recalculation is completed. \r\nWould you like to see the "
                              "log ? ");
        std::string caption, log;
        // Called before the click although the texts arrive during it: both strings are filled
        // while the command runs and are read only afterwards.
        ReadMessageWindow(caption, log);
        Click<QRFSlopeReCalc>();
        EXPECT_EQ(caption, "Recalculate 1085 Slope");
        // An answer left over would mean that an expected box never appeared.
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        return log;
    }
    static std::string N(double value) { return params::NumberText(value); }
};

// Checks the whole result of a first run from the reopened database, then the log, then that a
// second run on the moved points arrives at the same numbers.
TEST_F(SlopeReCalc, PointsMoveOntoTheLineAndTheSlopesAreTheHandValues)
{
    MakeData();
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const std::string log = RunAll();

    // 101: the points project to 128 m and 768 m of 1024 (Z 132 and 292): 160 m over 640 m.
    // 102: 896 m (Z 288) and the start (Z 64): -224 m over 896 m.
    const struct {
        int id;
        // The slope is Z at 85 minus Z at 10 over an unsigned distance. For 102 the 10 point lies
        // farther along, yet (64 - 288) / 896 stays -0.25; a distance signed along the path would
        // turn it positive.
        double z10, z85, slope;
        geometry::Point at10, at85;
    } expected[] = {{101, 132, 292, 0.25, {kX + 128, kY}, {kX + 768, kY}},
                    {102, 288, 64, -0.25, {kX + 896, kY + 1000}, {kX, kY + 1000}}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const std::string id = std::to_string(e.id);
        const auto watershed = Feature("Watershed", "NERINID=" + id);
        EXPECT_DOUBLE_EQ(Number(watershed, "SLP1085"), e.slope);
        // Feet per mile: 0.25 * 5280 = 1320, and -1320 for watershed 102.
        EXPECT_DOUBLE_EQ(Number(watershed, "SLP1085FM"), e.slope * 5280);
        const auto path = Feature("LongestFlowPath3D", "DRAINID=" + id);
        EXPECT_DOUBLE_EQ(Number(path, "ELEV10"), e.z10);
        EXPECT_DOUBLE_EQ(Number(path, "ELEV85"), e.z85);
        EXPECT_DOUBLE_EQ(Number(path, "ELEV10FT"), e.z10 * kFoot);
        EXPECT_DOUBLE_EQ(Number(path, "ELEV85FT"), e.z85 * kFoot);
        EXPECT_DOUBLE_EQ(Number(path, "SLP1085"), e.slope);
        EXPECT_DOUBLE_EQ(Number(path, "SLP1085FM"), e.slope * 5280);
        for (const auto& [name, z, at] :
             {std::tuple{"10PNT", e.z10, e.at10}, std::tuple{"85PNT", e.z85, e.at85}}) {
            // SQLite's LIKE ignores the case of ASCII letters, so '10PNT' also finds "10pnt". The
            // ELEV condition leaves out the unused 85 point of 102, which would otherwise come
            // first.
            const auto point = Feature("Slp1085Point", "DRAINID=" + id + " AND NAME LIKE '" + name +
                                                           "' AND ELEV IS NOT NULL");
            ASSERT_TRUE(point) << name;
            EXPECT_DOUBLE_EQ(Number(point, "ELEV"), z);
            EXPECT_NEAR(point->Shape().Parts()[0][0].x, at.x, 1e-9);
            // Near 4200000 neighbouring doubles are about 9.3e-10 apart, so this tolerance allows
            // y a single rounding step.
            EXPECT_NEAR(point->Shape().Parts()[0][0].y, at.y, 1e-9);
        }
    }
    // 103 has no 85 point: untouched. The decoy 85 point of 102 keeps its place.
    EXPECT_TRUE(Feature("Watershed", "NERINID=103")->Value("SLP1085").IsNull());
    // Here the name is compared with =, which respects case, so the upper-case point is found and
    // not the "85pnt" that was used.
    EXPECT_TRUE(Feature("Slp1085Point", "DRAINID=102 AND NAME='85PNT'")->Value("ELEV").IsNull());

    // Builds the log text of one watershed. Old values come in as text because a null prints as
    // nothing. The old feet are taken from the new metres, so a non-empty old elevation may be
    // given only where old and new are equal, as in the rerun. The uneven blanks around the signs
    // belong to the expected text.
    const auto entry = [&](int n, int id, const std::string& old10, double z10,
                           const std::string& old85, double z85, double slope,
                           const std::string& oldSlope, const std::string& oldPerMile) {
        const std::string s = N(slope), m = N(slope * 5280);
        return std::to_string(n) + ". Layer Watershed NerinID=" + std::to_string(id) +
               "\r\nSLP1085 =" + oldSlope + "," + s + " : SLP1085FM=" + oldPerMile + ", " + m +
               "\r\nLayer Slp1085Point\r\nELEV10 =" + old10 + "," + N(z10) + " : ELEV85=" + old85 +
               ", " + N(z85) + "\r\nLayer LongestFlowPath3D\r\nELEV10=" + old10 + "," + N(z10) +
               ":ELEV85=" + old85 + ", " + N(z85) +
               "\r\nELEV10FT=" + (old10.empty() ? "" : N(z10 * kFoot)) + "," + N(z10 * kFoot) +
               ":ELEV85FT=" + (old85.empty() ? "" : N(z85 * kFoot)) + ", " + N(z85 * kFoot) +
               "\r\nSLP1085=" + oldSlope + "," + s + ":SLP1085FM=" + oldPerMile + ", " + m;
    };
    const std::string head =
        "ReportFormat: [FieldName=OldValue,NewValue:FieldName=OldValue,NewValue etc]\r\n";
    // Entries are joined by one line break with none after the last, and 103 has no entry, so the
    // numbering ends at 2.
    EXPECT_EQ(log, head + entry(1, 101, "", 132, "", 292, 0.25, "", "") + "\r\n" +
                       entry(2, 102, "", 288, "", 64, -0.25, "", ""));

    // A rerun finds the points on their lines: the same values, the old ones now equal.
    EXPECT_EQ(RunAll(), head + entry(1, 101, "132", 132, "292", 292, 0.25, "0.25", "1320") +
                            "\r\n" + entry(2, 102, "288", 288, "64", 64, -0.25, "-0.25", "-1320"));
    // Also the stored value is unchanged: points already on the path project onto themselves, so
    // repeated runs do not drift.
    EXPECT_DOUBLE_EQ(Number(Feature("Watershed", "NERINID=102"), "SLP1085"), -0.25);
}

// Three clicks in one session: a cancelled question, a run for one watershed, and a run that fails
// at its second. The points are in a file of their own, so keeping or discarding has to work
// across two databases.
TEST_F(SlopeReCalc, OnlyTheChosenWatershedsAndAFailureKeepsBothDatabases)
{
    // The same path goes to MakeData, StartAll and Feature; with the default, the points would be
    // looked for in the main database.
    const std::string points = (Folder() / "points.gpkg").string();
    MakeData(points);
    // 102's 10 point loses its shape: the run fails at the second watershed.
    {
        // The block lets go of the file before StartAll opens it as a layer.
        auto features = gdb::Workspace::Open(points)->OpenFeatureClass("Slp1085Point");
        const auto filter = gdb::QueryFilter::Where("DRAINID=102 AND NAME='10pnt'");
        auto row = features->Search(&filter)->NextRow();
        row->SetShape(geometry::Geometry());
        row->Store();
    }
    ASSERT_NO_FATAL_FAILURE(StartAll(points));

    // Nothing selected and the question cancelled: nothing is written.
    ui().AnswerMessageBox(platform::ui::kCancel,
                          "No features are selected on layer WATERSHED\r\nOK       = to "
                          "recalculate slopes for all features on WATERSHED layer.\r\n"
                          "Cancel = to exit.");
    Click<QRFSlopeReCalc>();
    EXPECT_TRUE(Feature("Watershed", "NERINID=101")->Value("SLP1085").IsNull());

    // Only 101 selected: done, in both databases; the selection stays.
    MapLayer("WATERSHED")->SetSelection({1});
    // Cancel here only turns down the log; the run has already been completed and its values must
    // be stored.
    ui().AnswerMessageBox(platform::ui::kCancel,
                          "Slope recalculation is completed. \r\nWould you like to see the "
                          "log ? ");
    Click<QRFSlopeReCalc>();
    EXPECT_DOUBLE_EQ(Number(Feature("Watershed", "NERINID=101"), "SLP1085"), 0.25);
    EXPECT_DOUBLE_EQ(
        Number(Feature("Slp1085Point", "DRAINID=101 AND NAME='85PNT'", points), "ELEV"), 292);
    EXPECT_EQ(MapLayer("WATERSHED")->Selection(), std::vector<std::int64_t>{1});

    // 101 then 102 selected, with 101's values spoiled first: the failure at 102 discards
    // 101's writes in both databases.
    {
        // Without the -1 the discard could not be seen: a run that wrongly kept its writes would
        // leave the same 292 as the earlier successful one.
        auto features = gdb::Workspace::Open(points)->OpenFeatureClass("Slp1085Point");
        const auto filter = gdb::QueryFilter::Where("DRAINID=101");
        auto cursor = features->Search(&filter);
        while (auto row = cursor->NextRow()) {
            row->SetValue("ELEV", Variant(-1.0));
            row->Store();
        }
    }
    MapLayer("WATERSHED")->SetSelection({1, 2});
    // Point 4 is the "10pnt" of 102, the fourth point added, whose shape was taken away above.
    ui().AnswerMessageBox(platform::ui::kOk,
                          "QRFSlopeReCalc.Slopw1085Recalc: 3, The point 4 of Slp1085Point has no "
                          "shape. lnumber=26");
    Click<QRFSlopeReCalc>();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // Still the spoiled value and not 292, so the write made for 101 in the points database was
    // discarded although its own data were good.
    EXPECT_DOUBLE_EQ(
        Number(Feature("Slp1085Point", "DRAINID=101 AND NAME='85PNT'", points), "ELEV"), -1.0);
    EXPECT_TRUE(Feature("Watershed", "NERINID=102")->Value("SLP1085").IsNull());
    EXPECT_EQ(MapLayer("WATERSHED")->Selection(), (std::vector<std::int64_t>{1, 2}));
}

// The classes exist but hold no rows, and they lack the slope, name and elevation fields, so the
// refusal has to come before those are needed.
TEST_F(SlopeReCalc, AnEmptyWatershedClassIsSaidSo)
{
    MakeClass("Watershed", geometry::GeometryType::Polygon,
              {gdb::Field::Make("NERINID", gdb::FieldType::Integer)});
    MakeClass("LongestFlowPath3D", geometry::GeometryType::Polyline,
              {gdb::Field::Make("DRAINID", gdb::FieldType::Integer)}, true);
    MakeClass("Slp1085Point", geometry::GeometryType::Point,
              {gdb::Field::Make("DRAINID", gdb::FieldType::Integer)});
    ASSERT_NO_FATAL_FAILURE(StartAll());
    // The only answer queued: the empty class is noticed before the question about processing all
    // features would be asked.
    ui().AnswerMessageBox(platform::ui::kOk, "No feature to process in layer: WATERSHED");
    Click<QRFSlopeReCalc>();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

} // namespace
} // namespace basin::regression
