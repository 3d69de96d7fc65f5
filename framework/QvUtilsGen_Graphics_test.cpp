/*
 * Draws points, polygons, lines and extents on a host map and checks what the utilities leave
 * there: symbols, names, refresh requests and crossing points. Each test gets a new fixture and so
 * a map with no graphics from another test. Results are read back from the returned element, the
 * map's element list or its refresh list, and from optionals that the calls fill or clear.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;

class Graphics : public testing_support::UtilsGenTest
{
  protected:
    host::Map m_map{"Layers"};
    std::size_t Named(const std::string& name)
    {
        std::size_t count = 0;
        for (const auto& element : m_map.Graphics().Elements())
            count += element->name == name;
        return count;
    }
};

TEST_F(Graphics, PointsAreRedCirclesByDefaultAndOneOfANameWhenAsked)
{
    const auto point = geometry::Geometry::MakePoint({5, 5});
    std::optional<host::Color> colour;
    // The 0 and the 9 passed here end up as size 6 and style 0, and the empty optional comes back
    // holding the colour that was used.
    auto element = utils.AddGraphicPoint(&point, m_map, 0, &colour, 9);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->name, "pnt");
    EXPECT_EQ(element->symbol->size, 6);
    EXPECT_EQ(element->symbol->style, 0);
    ASSERT_TRUE(colour);
    EXPECT_EQ(*colour, (host::Color{255, 0, 0, true}));
    // With true as last argument a call replaces the element of that name, so three calls leave
    // one. The two calls with false below each add one: 1 + 2 = 3.
    for (int i = 0; i < 3; ++i)
        utils.AddGraphicPoint(&point, m_map, 6, nullptr, 0, "DelineationPnt", true);
    EXPECT_EQ(Named("DelineationPnt"), 1u);
    for (int i = 0; i < 2; ++i)
        utils.AddGraphicPoint(&point, m_map, 6, nullptr, 0, "DelineationPnt", false);
    EXPECT_EQ(Named("DelineationPnt"), 3u);
    EXPECT_FALSE(utils.AddGraphicPoint(nullptr, m_map));

    const auto square = geometry::Geometry::MakePolygon(geometry::Envelope::Of(0, 0, 1, 1));
    auto polygon = utils.AddGraphicPolygon(&square, m_map);
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->symbol->style, 7);
    EXPECT_EQ(polygon->symbol->outline->width, 2);
    EXPECT_EQ(polygon->symbol->color, (host::Color{255, 0, 0, true}));
    EXPECT_TRUE(polygon->ringStarts.empty());
    // A ring and its hole: the element keeps where the hole starts, so it is drawn as a hole.
    const auto holed = geometry::Geometry::MakePolygon(std::vector<geometry::Path>{
        {{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}});
    const auto withHole = utils.CreatePolygonElement(holed, 0, 2, utils.GetRGBColor(255, 0, 0), 7,
                                                     utils.GetRGBColor(255, 0, 0));
    ASSERT_TRUE(withHole);
    // Both rings count their closing point, 5 + 5 = 10, so the hole starts at index 5.
    EXPECT_EQ(withHole->points.size(), 10u);
    EXPECT_EQ(withHole->ringStarts, (std::vector<std::size_t>{0, 5}));
    const auto line = geometry::Geometry::MakePolyline({{{0, 0}, {1, 1}}});
    EXPECT_EQ(utils.AddGraphicLine(&line, m_map)->symbol->width, 2);

    std::string name;
    const geometry::Envelope box{0, 0, 10, 10};
    utils.DrawExtent(&box, m_map, false, &name);
    EXPECT_EQ(name, "ExtentRect");
    utils.DrawExtent(&box, m_map, false, &name, true);
    EXPECT_EQ(Named("ExtentRect"), 1u);
}

TEST_F(Graphics, ErasingRedrawsTheLayersAroundTheDrawing)
{
    // A frame of 100 by 100 over an extent of 100 by 100 makes one device unit equal one map unit.
    m_map.Display().SetDeviceFrame(100, 100);
    m_map.SetExtent({0, 0, 100, 100});
    std::optional<geometry::Geometry> none;
    utils.ErasePoint(m_map, none);
    EXPECT_TRUE(m_map.Refreshes().empty());
    std::optional<geometry::Geometry> point = geometry::Geometry::MakePoint({50, 50});
    utils.ErasePoint(m_map, point);
    EXPECT_FALSE(point);
    ASSERT_EQ(m_map.Refreshes().size(), 1u);
    const auto& refresh = m_map.Refreshes()[0];
    EXPECT_TRUE(refresh.partial);
    EXPECT_EQ(refresh.phases, 2);
    // A point has no width of its own, so all 20 units are margin around it.
    EXPECT_DOUBLE_EQ(refresh.envelope.Width(), 20);
}

TEST_F(Graphics, DistancesAndCrossings)
{
    const geometry::Point a{0, 0}, b{3, 4};
    EXPECT_DOUBLE_EQ(utils.GetPointDistance(&a, &b), 5);
    // A missing point gives -9999, which no real distance can equal.
    EXPECT_EQ(utils.GetPointDistance(&a, nullptr), -9999);

    const std::string path = WorkspacePath(gdb::WorkspaceKind::PersonalGeodatabase, "lines");
    auto lines = gdb::Workspace::Create(path)->CreateFeatureClass(
        "Streams", gdb::Fields({gdb::Field::MakeShape(geometry::GeometryType::Polyline, false,
                                                      false, nullptr)}));
    auto feature = lines->CreateFeature();
    feature->SetShape(geometry::Geometry::MakePolyline({{{5, -10}, {5, 10}}}));
    // The layer below knows just the path and the class name, so the feature must be stored to be
    // found.
    feature->Store();
    host::Layer layer(host::LayerKind::Feature, "Streams",
                      host::DataSource{path, "Streams", "GeoPackage"});
    // The point already in the list stays first, and the crossing at (5, 0) is appended at index
    // 1.
    std::optional<std::vector<geometry::Point>> points = std::vector<geometry::Point>{{1, 1}};
    EXPECT_TRUE(utils.GetIntersectPoints(
        layer, geometry::Geometry::MakePolyline({{{0, 0}, {10, 0}}}), points));
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 2u);
    EXPECT_DOUBLE_EQ((*points)[1].x, 5);
    // Without a crossing the whole optional is emptied, earlier points included.
    EXPECT_FALSE(utils.GetIntersectPoints(
        layer, geometry::Geometry::MakePolyline({{{0, 20}, {10, 20}}}), points));
    EXPECT_FALSE(points);
}

} // namespace
} // namespace framework
