#include "platform/host/Map.h"

#include <gtest/gtest.h>

namespace platform::host
{
namespace
{

TEST(MapScaleTest, ScaleKeepsTheCentreAndFollowsTheDisplay)
{
    Map map("Layers");
    map.Display().SetDeviceFrame(960, 480);
    map.SetExtent({0, 0, 960, 480}); // one metre a pixel
    EXPECT_NEAR(map.MapScale(), 96 / 0.0254, 1e-6);
    map.SetMapScale(96 / 0.0254 * 2);
    const Extent extent = map.GetExtent();
    EXPECT_NEAR(extent.xMin, -480, 1e-9);
    EXPECT_NEAR(extent.yMin, -240, 1e-9);
    EXPECT_NEAR(extent.xMax, 1440, 1e-9);
    EXPECT_NEAR(extent.yMax, 720, 1e-9);
}

} // namespace
} // namespace platform::host
