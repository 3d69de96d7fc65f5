// The Delineate map tool on the three-unit valley: chosen, it opens the server; a click sends
// the point through the connector, and the map zooms to the stored watershed and selects it;
// choosing another tool closes the server it opened.
#include "basin/server/UnitsTestData.h"
#include "basin/server/WSHDelineate.h"
#include "platform/host/IActiveViewEvents.h"
#include "platform/host/MapInput.h"
#include "platform/host/ScreenDisplay.h"

#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;

class DelineateTool : public UnitsTest
{
};

TEST_F(DelineateTool, AClickDelineatesThroughTheServerAndSelectsTheWatershed)
{
    ConfigureUnits();
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    Form().Unload(); // the tool opens the server itself
    auto map = app->Document()->FocusMap();
    map->SetExtent(
        {lattice.EdgeX(0), lattice.EdgeY(kRows), lattice.EdgeX(kCols), lattice.EdgeY(0)});

    app->ExecuteCommand("Basinkit9.WSHDelineate");
    ASSERT_TRUE(params::Basinkit9Context::Instance().forms.IsLoaded("frmSocket"));
    EXPECT_EQ(Form().ListeningPort(), port);
    const auto at = Centre(kMiddle, 14);
    map->Screen().ClearCalls();
    platform::host::MapInput(*app).ClickAt({at.x, at.y});
    // The clicked point, drawn with the red marker of size 6, and again when the view redraws
    // zoomed to the watershed.
    const auto markers = [&] {
        std::vector<std::string> drawn;
        for (const auto& call : map->Screen().Calls())
            if (call.kind == platform::host::DrawKind::Point && call.symbol.size == 6 &&
                call.symbol.color == platform::host::Color{255, 0, 0})
                drawn.push_back(std::to_string(call.points.at(0).x) + " " +
                                std::to_string(call.points.at(0).y));
        map->Screen().ClearCalls();
        return drawn;
    };
    const std::vector<std::string> clicked = {std::to_string(at.x) + " " + std::to_string(at.y)};
    EXPECT_EQ(markers(), std::vector<std::string>(2, clicked.front()));

    const auto watersheds = Rows("GlobalWatershed");
    ASSERT_EQ(watersheds.size(), 2u); // the local and the global watershed
    const auto& global = watersheds.back();
    const auto layer = map->FindLayer("GlobalWatershed");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->Selection(), std::vector<std::int64_t>{global->OID()});
    const auto envelope = global->Shape().GetEnvelope();
    const auto shown = map->Display().Bounds();
    EXPECT_NEAR(shown.xMin, envelope.xMin, 1e-6);
    EXPECT_NEAR(shown.yMax, envelope.yMax, 1e-6);
    EXPECT_FALSE(params::Basinkit9Context::Instance().bDesktopRequest);
    // A redraw paints over it: the marker is drawn again after the background, not after a
    // redraw of the layers only.
    markers();
    map->Refresh();
    EXPECT_EQ(markers(), clicked);
    map->PartialRefresh(platform::host::kPhaseGeography);
    EXPECT_TRUE(markers().empty());
    // The request as the server logged it: two decimals, and "." whatever the user's locale.
    EXPECT_TRUE(Logged(WSHDelineate::DelineateRequest(at.x, at.y)));
    EXPECT_EQ(WSHDelineate::DelineateRequest(1234567.891, -45.2),
              "CMD=Delineate|x=1234567.89|y=-45.20|NeedProjection=0");

    // Another tool: the marker is erased and no longer drawn, and the server the tool opened
    // closes.
    map->Screen().ClearCalls();
    const std::size_t refreshes = map->Refreshes().size();
    app->SetCurrentTool(nullptr);
    ASSERT_EQ(map->Refreshes().size(), refreshes + 1);
    EXPECT_EQ(map->Refreshes().back().phases, platform::host::kPhaseGeography);
    map->Refresh();
    EXPECT_TRUE(map->Screen().Calls().empty());
    EXPECT_FALSE(params::Basinkit9Context::Instance().forms.IsLoaded("frmSocket"));
}

} // namespace
} // namespace basin::server
