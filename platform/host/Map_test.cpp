#include "platform/host/Map.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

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

// The first data with a spatial reference give a map without one its reference; later data, and
// a reference the map was given, stay as they are.
TEST(MapSpatialReferenceTest, TheFirstLayerWithAReferenceGivesTheMapItsReference)
{
    const std::map<std::string, std::string> references = {
        {"none", ""}, {"utm13", "UTM 13"}, {"utm14", "UTM 14"}};
    LayerServices services;
    services.spatialReference = [&](const Layer& layer) {
        return references.at(layer.Source().dataset);
    };
    auto shared = std::make_shared<const LayerServices>(services);
    const auto layer = [](const std::string& dataset) {
        return std::make_shared<Layer>(LayerKind::Feature, dataset, DataSource{"w", dataset, "x"});
    };
    struct Case {
        const char* name;
        std::string given; // set before the layers are added
        std::vector<std::string> added;
        std::string expected;
    };
    for (const Case& c : {Case{"an empty map, one layer", "", {"utm13"}, "UTM 13"},
                          Case{"data without one first", "", {"none", "utm14", "utm13"}, "UTM 14"},
                          Case{"no data with one", "", {"none", "none"}, ""},
                          Case{"a reference given first", "UTM 14", {"utm13"}, "UTM 14"}}) {
        SCOPED_TRACE(c.name);
        Map map("Layers");
        map.SetServices(shared);
        map.SetSpatialReference(c.given);
        for (const auto& dataset : c.added)
            map.AddLayer(layer(dataset));
        EXPECT_EQ(map.SpatialReferenceWkt(), c.expected);
    }
    // Without the service (a host that reads no data) nothing changes.
    Map bare("Layers");
    bare.AddLayer(layer("utm13"));
    EXPECT_EQ(bare.SpatialReferenceWkt(), "");
}

} // namespace
} // namespace platform::host
