/*
 * Checks zooming, scaling, page placement and full extents on a map document held in memory. The
 * fixture gives the map a square view from 0 to 100, and ExpectView compares the map's extent
 * after each step. Steps within the zoom test build on the view left by the one before, so their
 * order matters.
 */
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsGen_TestFixture.h"
#include "platform/host/GraphicElement.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/testkit/GeoTiff.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace geometry = platform::geometry;
namespace host = platform::host;

class Extents : public testing_support::UtilsGenTest
{
  protected:
    void SetUp() override
    {
        UtilsGenTest::SetUp();
        m_map = m_document.FocusMap();
        // The device frame is square, like the views expected in the zoom test, so width and
        // height keep the same proportion.
        m_map->Display().SetDeviceFrame(100, 100);
        m_map->SetExtent({0, 0, 100, 100});
    }
    void ExpectView(double xMin, double yMin, double xMax, double yMax)
    {
        const auto view = m_map->GetExtent();
        EXPECT_DOUBLE_EQ(view.xMin, xMin);
        EXPECT_DOUBLE_EQ(view.yMin, yMin);
        EXPECT_DOUBLE_EQ(view.xMax, xMax);
        EXPECT_DOUBLE_EQ(view.yMax, yMax);
    }
    host::MapDocument m_document;
    std::shared_ptr<host::Map> m_map;
};

TEST_F(Extents, TheViewMovesOntoTheGeometry)
{
    const auto square = geometry::Geometry::MakePolygon(geometry::Envelope::Of(10, 10, 20, 20));
    utils.Zoom2Geometry(square, *m_map);
    ExpectView(10, 10, 20, 20);
    // Three times the shape's width of 10 is 30, centred on 15, which gives 0 to 30.
    utils.Zoom2Geometry(square, *m_map, 0, 3);
    ExpectView(0, 0, 30, 30);
    // Half the shape would not show all of it, so the fallback of 1.5 applies: 15 wide about 15.
    utils.Zoom2Geometry(square, *m_map, 0, 0.5);
    ExpectView(7.5, 7.5, 22.5, 22.5);
    // The next ratio scales the current view, so a known width is set first: 100 * 2 = 200 about
    // 15 gives -85 to 115.
    m_map->SetExtent({0, 0, 100, 100});
    utils.Zoom2Geometry(square, *m_map, 2);
    ExpectView(-85, -85, 115, 115);
    // A point has no size of its own, so the 200 wide view of the previous step is kept and only
    // moved.
    utils.Zoom2Geometry(geometry::Geometry::MakePoint({50, 60}), *m_map);
    ExpectView(-50, -40, 150, 160);
    EXPECT_FALSE(m_map->Refreshes().empty());
}

TEST_F(Extents, EnvelopesScaleAboutTheirCentre)
{
    const geometry::Envelope box{0, 0, 10, 20};
    const auto wide = utils.EnvelopeExpand(box, 2);
    EXPECT_DOUBLE_EQ(wide.xMin, -5);
    EXPECT_DOUBLE_EQ(wide.yMin, -10);
    EXPECT_DOUBLE_EQ(wide.xMax, 15);
    EXPECT_DOUBLE_EQ(wide.yMax, 30);
    // Zero and negative ratios must hand the box back unchanged.
    for (const double ratio : {0.0, -1.0}) {
        const auto same = utils.EnvelopeExpand(box, ratio);
        EXPECT_DOUBLE_EQ(same.xMax, 10);
        EXPECT_DOUBLE_EQ(same.yMax, 20);
    }
}

TEST_F(Extents, PageExtentsGoThroughTheMapsFrame)
{
    auto frame = m_document.Layout().FindFrame(*m_map);
    ASSERT_TRUE(frame);
    // A frame 4 by 4 with its corner at (1, 2), so offset and scale both show in the result.
    frame->bounds = {1, 2, 5, 6};
    EXPECT_EQ(utils.FindElementByName(&m_document.Layout().Graphics(), "LAYERS"), frame);
    // The same name fails once case counts, so the match above depends on ignoring case.
    EXPECT_FALSE(utils.FindElementByName(&m_document.Layout().Graphics(), "LAYERS", true, true));
    // Case and surrounding spaces do not hinder the map lookup. The whole view is then used as the
    // source, so its page extent must equal the frame.
    const auto shown = *utils.GetMapExtentByName(m_document, " layers ");
    const auto page = utils.GetPlotExtent(m_document, *m_map, shown);
    ASSERT_TRUE(page);
    EXPECT_DOUBLE_EQ(page->xMin, 1);
    EXPECT_DOUBLE_EQ(page->yMin, 2);
    EXPECT_DOUBLE_EQ(page->xMax, 5);
    EXPECT_DOUBLE_EQ(page->yMax, 6);
    EXPECT_FALSE(utils.GetMapExtentByName(m_document, "Other"));
}

TEST_F(Extents, TheFullExtentCoversTheRastersOfTheMap)
{
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    host::Map empty("Empty");
    EXPECT_FALSE(utils.GetMapExtentFull(empty, xMin, xMax, yMin, yMax));
    fs::create_directories(Folder() / "grids");
    platform::testkit::WriteGeoTiff(Folder() / "grids" / "dem.tif", SmallGrid());
    // The dataset is named without the file's extension, and the folder serves as the workspace.
    m_map->AddLayer(std::make_shared<host::Layer>(
        host::LayerKind::Raster, "dem",
        host::DataSource{(Folder() / "grids").string(), "dem", "GeoTIFF"}));
    EXPECT_TRUE(utils.GetMapExtentFull(*m_map, xMin, xMax, yMin, yMax));
    // The variables still held zeros before the call; a minimum of 100 shows that those were
    // replaced and not merged into the box.
    EXPECT_DOUBLE_EQ(xMin, 100);
    EXPECT_DOUBLE_EQ(xMax, 130);
    EXPECT_DOUBLE_EQ(yMin, 100);
    EXPECT_DOUBLE_EQ(yMax, 130);
}

} // namespace
} // namespace framework
