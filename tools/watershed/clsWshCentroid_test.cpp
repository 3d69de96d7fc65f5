// Drainage Area Centroid through the host: GEOS's centroid of each polygon, or the point of its
// boundary nearest to it when it lies outside; the question about the output's earlier features.
#include "platform/ui/MsgBox.h"
#include "tools/watershed/WatershedTestFixture.h"

#include <gtest/gtest.h>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

geo::Geometry Polygon(std::vector<geo::Path> rings)
{
    return geo::Geometry::MakePolygon(std::move(rings));
}

class WshCentroid : public WatershedTest
{
  protected:
    void SetUp() override
    {
        WatershedTest::SetUp();
        reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
        folder = (Folder() / "areas.gpkg").string();
        auto areas = NewClass("DrainageArea", geo::GeometryType::Polygon,
                              {gdb::Field::Make("NerinID", gdb::FieldType::Integer)}, folder);
        const double x = 500000, y = 4000000;
        const std::vector<std::pair<geo::Geometry, Variant>> shapes = {
            // convex: the centroid itself
            {Polygon({{{x, y}, {x + 300, y}, {x + 300, y + 200}, {x, y + 200}}}), Variant(11)},
            // a C opening east: its centroid lies in the opening
            {Polygon({{{x + 1000, y},
                       {x + 1300, y},
                       {x + 1300, y + 50},
                       {x + 1050, y + 50},
                       {x + 1050, y + 250},
                       {x + 1300, y + 250},
                       {x + 1300, y + 300},
                       {x + 1000, y + 300}}}),
             Variant(12)},
            // a ring: its centroid lies in the hole
            {Polygon({{{x, y + 1000}, {x + 400, y + 1000}, {x + 400, y + 1400}, {x, y + 1400}},
                      {{x + 50, y + 1050},
                       {x + 350, y + 1050},
                       {x + 350, y + 1350},
                       {x + 50, y + 1350}}}),
             Variant(13)},
            // no NerinID: a centroid with a Null DrainID, no earlier one replaced
            {Polygon({{{x + 2000, y}, {x + 2100, y}, {x + 2100, y + 100}, {x + 2000, y + 100}}}),
             Variant::Null()}};
        for (const auto& [shape, id] : shapes) {
            auto feature = areas->CreateFeature();
            auto s = shape;
            s.SetSpatialReference(reference);
            feature->SetShape(s);
            feature->SetValue("NerinID", id);
            feature->Store();
        }
        SelectLayersByName();
    }

    /// The centroids by DrainID ("" for Null).
    std::map<std::string, std::vector<geo::Point>> Centroids()
    {
        std::map<std::string, std::vector<geo::Point>> found;
        auto cursor = ClassOfLayer("Centroid")->Search();
        while (const auto row = cursor->NextRow())
            found[row->Value("DrainID").IsNull() ? "" : row->Value("DrainID").ToString()].push_back(
                row->Shape().AsPoint());
        return found;
    }

    std::string folder;
};

TEST_F(WshCentroid, ConvexCShapeRingAndNullIdentifier)
{
    ui().AnswerMessageBox(
        platform::ui::kYes,
        "'DrainageArea' tag is not assigned for the Centroid function.\nDo you "
        "want to use DrainageArea as Drainage Area for Centroid "
        "computations?\n(Yes- Clear all existing Centroid records(if any), No- Do "
        "not clear, Cancel- Cancel the operation)");
    Run("clsWshCentroid");
    ASSERT_EQ(Messages().back(), "Centroid computation successfully completed!");
    EXPECT_EQ(TagValue("Centroid", "DrainageArea"), "DrainageArea");
    const auto centroids = Centroids();
    Geos geos;
    int outside = 0;
    auto cursor = ClassOfLayer("DrainageArea")->Search();
    while (const auto area = cursor->NextRow()) {
        const std::string id =
            area->Value("NerinID").IsNull() ? "" : area->Value("NerinID").ToString();
        SCOPED_TRACE("NerinID " + id);
        ASSERT_EQ(centroids.at(id).size(), 1u);
        const geo::Point got = centroids.at(id).front();
        auto* polygon = geos.Read(area->Shape());
        auto* centre = geos.Centroid(polygon);
        const auto [cx, cy] = geos.XY(centre);
        auto* point = geos.Read(geo::Geometry::MakePoint(got));
        if (geos.Within(centre, polygon)) {
            EXPECT_NEAR(got.x, cx, 1e-6);
            EXPECT_NEAR(got.y, cy, 1e-6);
        } else {
            // On the boundary, as near to GEOS's centroid as the boundary comes.
            const double toBoundary =
                area->Shape().RingsAsPolyline().Distance(geo::Geometry::MakePoint({cx, cy}));
            EXPECT_NEAR(std::hypot(got.x - cx, got.y - cy), toBoundary, 1e-6);
            EXPECT_NEAR(area->Shape().RingsAsPolyline().Distance(geo::Geometry::MakePoint(got)), 0,
                        1e-6);
            EXPECT_FALSE(geos.Within(point, polygon));
            ++outside;
        }
    }
    EXPECT_EQ(outside, 2); // the C and the ring

    // The same layer again: no question; only the processed areas' centroids are replaced.
    MapLayer("DrainageArea")->SetSelection({1, 3});
    Run("clsWshCentroid");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Centroid computation successfully completed!"});
    const auto again = Centroids();
    EXPECT_EQ(again.at("11").size(), 1u);
    EXPECT_EQ(again.at("13").size(), 1u);
    EXPECT_EQ(again.at("").size(), 1u);
    EXPECT_EQ((MapLayer("DrainageArea")->Selection()), (std::vector<std::int64_t>{1, 3}));
}

TEST_F(WshCentroid, AnotherDrainageAreaAsksAndNoOrEscLeavesEverythingAsItWas)
{
    ui().AnswerMessageBox(platform::ui::kYes);
    Run("clsWshCentroid");
    ASSERT_EQ(ClassOfLayer("Centroid")->RowCount(), 4);
    const std::string question =
        "Basins is being used as DrainageArea\nDo you want to use "
        "DrainageArea for Centroid and overwrite the layer Centroid?\n(Yes- "
        "Clear all the records, No- Cancel the operation)";
    SetTagValue("Centroid", "DrainageArea", "Basins");
    ui().AnswerMessageBox(platform::ui::kNo, question);
    Run("clsWshCentroid");
    EXPECT_EQ(Messages(), std::vector<std::string>{question});
    EXPECT_EQ(ClassOfLayer("Centroid")->RowCount(), 4);

    // Esc after the first polygon, with the output cleared by Yes: nothing of the run stays.
    ui().AnswerMessageBox(platform::ui::kYes, question);
    app().GetCancelTracker().ScheduleEscape(2);
    Run("clsWshCentroid");
    EXPECT_EQ(Messages(), std::vector<std::string>{question});
    EXPECT_EQ(ClassOfLayer("Centroid")->RowCount(), 4);
    EXPECT_EQ(TagValue("Centroid", "DrainageArea"), "Basins");
}

} // namespace
} // namespace tools::watershed
