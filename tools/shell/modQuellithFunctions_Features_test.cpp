#include "platform/gdb/Workspace.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modQuellithFunctions.h"

#include <cmath>
#include <limits>

namespace tools::shell
{
namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace functions = modQuellithFunctions;

geo::Geometry Line3D(const std::vector<geo::Point>& points)
{
    geo::Geometry line = geo::Geometry::MakePolyline({points});
    line.SetZAware(true);
    return line;
}

std::vector<double> Elevations(const geo::Geometry& line)
{
    std::vector<double> z;
    for (const auto& point : line.Points())
        z.push_back(point.z);
    return z;
}

TEST(SmoothZCurve, ProfilesBecomeNonIncreasing)
{
    struct Case {
        const char* name;
        std::vector<geo::Point> points;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"a bump that comes back below",
         {{0, 0, 10}, {1, 0, 12}, {2, 0, 11}, {3, 0, 8}},
         {10, 9, 8, 8}},
        {"a rise that never comes back", {{0, 0, 10}, {1, 0, 12}, {2, 0, 13}}, {10, 10, 10}},
        {"a rise back to the start elevation", {{0, 0, 10}, {1, 0, 12}, {2, 0, 10}}, {10, 10, 10}},
        {"downhill stays", {{0, 0, 10}, {1, 0, 9}, {2, 0, 9}, {3, 0, 1}}, {10, 9, 9, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        geo::Geometry out;
        std::string message;
        ASSERT_TRUE(functions::SmoothZCurve(Line3D(c.points), out, message));
        EXPECT_TRUE(out.HasZ());
        const auto z = Elevations(out);
        ASSERT_EQ(z.size(), c.expected.size());
        for (std::size_t i = 0; i < z.size(); ++i)
            EXPECT_NEAR(z[i], c.expected[i], 1e-12) << i;
        EXPECT_EQ(message, "");
    }

    // A vertex repeating the start of the bump lies at distance 0 and is left out.
    geo::Geometry out;
    std::string message;
    ASSERT_TRUE(functions::SmoothZCurve(Line3D({{0, 0, 10}, {0, 0, 12}, {1, 0, 11}, {2, 0, 8}}),
                                        out, message));
    EXPECT_EQ(Elevations(out), (std::vector<double>{10, 8, 8}));
}

TEST(SmoothZCurve, PartsAreSmoothedSeparately)
{
    geo::Geometry line =
        geo::Geometry::MakePolyline({{{0, 0, 10}, {1, 0, 12}, {2, 0, 8}}, {{5, 5, 3}, {6, 5, 4}}});
    line.SetZAware(true);
    geo::Geometry out;
    std::string message;
    ASSERT_TRUE(functions::SmoothZCurve(line, out, message));
    ASSERT_EQ(out.PartCount(), 2u);
    EXPECT_EQ(out.Part(0).size(), 3u);
    EXPECT_EQ(out.Part(1)[1].z, 3.0);
}

TEST(LongestPart, LaterPartsBeatTheRoundedBestLength)
{
    auto parts = [](double a, double b) {
        return geo::Geometry::MakePolyline({{{0, 0}, {a, 0}}, {{0, 5}, {b, 5}}});
    };
    EXPECT_EQ(functions::GetLongestPart(parts(10.4, 10.45))->Length(), 10.45);
    EXPECT_EQ(functions::GetLongestPart(parts(10.6, 10.9))->Length(), 10.6);
    EXPECT_EQ(functions::GetLongestPart(geo::Geometry::MakePolyline({})), std::nullopt);

    const auto rings = functions::PolygonToPolyline(geo::Geometry::MakePolygon(
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}));
    ASSERT_TRUE(rings.has_value());
    EXPECT_EQ(rings->Type(), geo::GeometryType::Polyline);
    EXPECT_EQ(rings->PartCount(), 2u);
    EXPECT_DOUBLE_EQ(rings->Length(), 48.0);
}

TEST(CoarseResolution, VerticesCloserThanTheCoarseGridMergeIntoAValidPolygon)
{
    // Storage steps of 0.001 map units from (-100, -100): the coarse grid has steps of 0.25.
    auto sr = geo::SpatialReference::FromEpsg(32611);
    sr.SetFalseOriginAndUnits(-100, -100, 1000);
    const auto reference = std::make_shared<const geo::SpatialReference>(sr);
    // A square with a thin spike to the east whose base vertices lie 0.05 apart: on the coarse
    // grid the spike has no width left, and a valid polygon has no spike.
    auto given = geo::Geometry::MakePolygon(std::vector<geo::Path>{
        {{0, 0}, {0, 10}, {10, 10}, {10, 5.1}, {12, 5.05}, {10, 5.0}, {10, 0}, {0, 0}}});
    given.SetSpatialReference(reference);
    const auto before = given;

    const auto simplified = functions::SimplifyAtCoarseResolution(given);
    EXPECT_EQ(simplified.Type(), geo::GeometryType::Polygon);
    EXPECT_DOUBLE_EQ(simplified.Area(), 100.0);
    EXPECT_DOUBLE_EQ(simplified.GetEnvelope().xMax, 10.0);
    for (const auto& point : simplified.Points()) {
        EXPECT_DOUBLE_EQ(std::fmod((point.x + 100) * 4, 1.0), 0.0) << point.x;
        EXPECT_DOUBLE_EQ(std::fmod((point.y + 100) * 4, 1.0), 0.0) << point.y;
    }
    EXPECT_EQ(simplified.Simplify(), simplified);
    // The reference keeps its own resolution, and the given geometry is as it was.
    ASSERT_EQ(simplified.GetSpatialReference(), reference);
    EXPECT_EQ(reference->XYUnits(), 1000.0);
    EXPECT_EQ(given, before);
    EXPECT_GT(given.Area(), 100.0);

    // A geometry the simplification fails on (a vertex at infinity) comes back as it was given.
    auto unbounded = geo::Geometry::MakePolygon(std::vector<geo::Path>{
        {{0, 0}, {0, 10}, {std::numeric_limits<double>::infinity(), 10}, {10, 0}, {0, 0}}});
    unbounded.SetSpatialReference(reference);
    EXPECT_EQ(functions::SimplifyAtCoarseResolution(unbounded), unbounded);
}

class FeatureClassCreation : public testing_support::QuellithHostTest
{
  protected:
    void SetUp() override
    {
        QuellithHostTest::SetUp();
        workspace = gdb::Workspace::Create((Folder() / "walls.gpkg").string());
        sr = std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
    }
    std::shared_ptr<gdb::Workspace> workspace;
    std::shared_ptr<const geo::SpatialReference> sr;
};

TEST_F(FeatureClassCreation, TheFeatureTypeCompletesTheClass)
{
    std::int32_t featureType = 1;
    std::int32_t geometryType = 13;
    std::optional<gdb::Fields> fields;
    std::optional<std::string> classId;
    auto lines =
        functions::CreateFeatureClass(workspace, "WallLines", featureType, geometryType, fields,
                                      classId, "OBJECTID", "Shape", sr, false, false, 0.0);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(geometryType, 3);
    EXPECT_EQ(classId, "korvaneGeoDatabase.Feature");
    EXPECT_EQ(lines->ShapeType(), geo::GeometryType::Polyline);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ((*fields)[0].type, gdb::FieldType::Geometry);
    EXPECT_EQ((*fields)[1].type, gdb::FieldType::OID);
    EXPECT_EQ((*fields)[1].aliasName, "object identifer");

    featureType = 7;
    geometryType = 4;
    classId.reset();
    fields.reset();
    auto junctions =
        functions::CreateFeatureClass(workspace, "Junctions", featureType, geometryType, fields,
                                      classId, "OBJECTID", "Shape", sr, false, false, 0.0);
    ASSERT_NE(junctions, nullptr);
    EXPECT_EQ(junctions->ShapeType(), geo::GeometryType::Point);
    EXPECT_EQ(junctions->GetFeatureType(), gdb::FeatureType::SimpleJunction);

    featureType = 11;
    classId.reset();
    fields.reset();
    EXPECT_EQ(functions::CreateFeatureClass(workspace, "Notes", featureType, geometryType, fields,
                                            classId, "OBJECTID", "Shape", sr, false, false, 0.0),
              nullptr);
    EXPECT_TRUE(ui().MessageBoxes().empty());
    EXPECT_FALSE(workspace->Exists("Notes"));
}

TEST_F(FeatureClassCreation, FieldsAreAddedAsAsked)
{
    auto table = workspace->CreateTable(
        "Targets", gdb::Fields({gdb::Field::Make("Shape_Length", gdb::FieldType::Double)}));
    functions::AddField(*table, "Weight", true, 3, 8, 0, 0);
    const auto& field = table->GetFields()[table->FindField("Weight")];
    EXPECT_EQ(field.type, gdb::FieldType::Double);
    EXPECT_EQ(field.precision, 0);

    functions::AddField(*table, "Weight", true, 3, 8, 0, 0);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text.rfind("dbUtil.AddField: ", 0), 0u);

    const gdb::Fields source({gdb::Field::MakeOid(),
                              gdb::Field::Make("Elev", gdb::FieldType::Double),
                              gdb::Field::Make("Weight", gdb::FieldType::Double)});
    EXPECT_TRUE(functions::AddMissingAttributeFields(*table, source));
    EXPECT_GE(table->FindField("Elev"), 0);
    EXPECT_EQ(table->GetFields().Count(), 4); // OBJECTID, Shape_Length, Weight, Elev
}

TEST(ArrayRows, RowsWhoseFirstItemMatches)
{
    using platform::com::Variant;
    const std::vector<std::vector<Variant>> rows = {{Variant(std::int32_t{5}), Variant("a")},
                                                    {},
                                                    {Variant(std::int32_t{5})},
                                                    {Variant(std::int32_t{6})}};
    EXPECT_EQ(functions::FindArrayRowsByValue(rows, Variant(std::int32_t{5}), 0, 3),
              (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(functions::FindArrayRowsByValue(rows, Variant(std::int32_t{5}), 3, 2),
              std::vector<std::int32_t>{});
    EXPECT_EQ(functions::FindArrayRowsByValue(rows, Variant(std::int32_t{5}), 0, 9), std::nullopt);
}

} // namespace
} // namespace tools::shell
