/*
 * Drives MapInput against a real Application whose tool writes down what it receives. The fixture
 * registers two tools, starts the application and fixes the display's size and extent; a test
 * makes a tool current with ExecuteCommand, sends input and reads the log from Events(). That log
 * is static and outlives each test, so SetUp empties it. The tests cover where events land and
 * what they leave unchanged, the refusals with their messages, and a tool that drops itself when
 * chosen.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/ICommand.h"
#include "platform/host/ITool.h"
#include "platform/host/MapInput.h"
#include "platform/host/TestCommand.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::host
{
namespace
{

/// Each event the tool gets, with the map point of its pixel.
struct Event {
    // "move", "down", "up" or "menu", or "key " followed by the key code, as in "key 27".
    std::string kind;
    int button = 0;
    int shift = 0;
    // Stays at its default for key events, which have no position.
    MapPoint point;
};

// A function-local static lets tools created by the application and the test body reach the same
// log without a pointer between them.
std::vector<Event>& Events()
{
    static std::vector<Event> events;
    return events;
}

class RecordingTool : public test::TestCommand, public ITool
{
  public:
    RecordingTool() : TestCommand("Record", "Record") {}
    void OnClick() override {}
    std::int32_t Cursor() override { return 0; }
    bool Deactivate() override { return true; }
    bool OnContextMenu(std::int32_t x, std::int32_t y) override
    {
        // A menu event has no button or shift to pass on, so both are logged as 0. The true
        // returned below is what RightClickAt hands back to the test.
        Record("menu", 0, 0, x, y);
        return true;
    }
    void OnDblClick() override {}
    void OnKeyDown(std::int32_t, std::int32_t) override {}
    void OnKeyUp(std::int32_t keyCode, std::int32_t shift) override
    {
        Events().push_back({"key " + std::to_string(keyCode), 0, shift, {}});
    }
    void OnMouseDown(std::int32_t b, std::int32_t s, std::int32_t x, std::int32_t y) override
    {
        Record("down", b, s, x, y);
    }
    void OnMouseMove(std::int32_t b, std::int32_t s, std::int32_t x, std::int32_t y) override
    {
        Record("move", b, s, x, y);
    }
    void OnMouseUp(std::int32_t b, std::int32_t s, std::int32_t x, std::int32_t y) override
    {
        Record("up", b, s, x, y);
    }
    void Refresh(std::intptr_t) override {}

  private:
    // Converts the pixel to map units at once, while AtPoint's pan is in force. Converting after
    // the input call would use the restored bounds and could miss the point by up to a pixel, here
    // 2.5 units.
    void Record(const std::string& kind, int button, int shift, int x, int y)
    {
        Events().push_back(
            {kind, button, shift, App()->Document()->FocusMap()->Display().ToMapPoint(x, y)});
    }
};

/// A tool that gives way to none in its own click.
class GivingWayTool final : public RecordingTool
{
  public:
    void OnClick() override { App()->SetCurrentTool(nullptr); }
};

class MapInputTest : public testing::Test
{
  protected:
    // The category registry is a shared instance, so it is cleared before the tools are added and
    // again in TearDown. The tools are registered before Start, and the names given here form the
    // "QvInputTest.RecordingTool" passed to ExecuteCommand.
    void SetUp() override
    {
        Events().clear();
        ComponentCategories::Instance().Clear();
        AddCommand<RecordingTool>(registry, "QvInputTest", "RecordingTool");
        AddCommand<GivingWayTool>(registry, "QvInputTest", "GivingWayTool");
        app = Application::Create(registry, ComponentCategories::Instance());
        app->Start();
        map = app->Document()->FocusMap();
        // 800 by 600 pixels has the same 4:3 shape as the 2000 by 1500 unit extent, so both axes
        // get 2.5 units a pixel.
        map->Display().SetDeviceFrame(800, 600);
        // UTM-sized coordinates, 2.5 map units a pixel.
        map->SetExtent({500000, 4000000, 502000, 4001500});
    }
    void TearDown() override
    {
        app->Shutdown();
        ComponentCategories::Instance().Clear();
    }

    // Members are destroyed in reverse order, so the map and the application are released before
    // the registry.
    com::ComponentRegistry registry;
    std::shared_ptr<Application> app;
    std::shared_ptr<Map> map;
};

TEST_F(MapInputTest, EventsReachTheToolAtTheMapPointWithScaleAndToleranceKept)
{
    app->ExecuteCommand("QvInputTest.RecordingTool");
    const double unitsPerPixel = map->Display().UnitsPerPixel();
    const double tolerance = app->Document()->SearchTolerance();
    MapInput input(*app);
    const MapPoint a{500123.456789, 4000777.000001};
    // Lies in the last column and row: 1999.9 / 2.5 = 799.96 gives 799 and 1499.7 / 2.5 = 599.88
    // gives 599, the far corner of the display.
    const MapPoint b{501999.9, 4000000.3};
    input.ClickAt(a, kLeftButton, kShiftMask);
    input.PressAt(b);
    input.ReleaseAt(a, kLeftButton);
    EXPECT_TRUE(input.RightClickAt(b));
    input.KeyUp(kKeyEscape);

    // Twelve events in sending order: three for the click, two each for the press and the release,
    // four for the right click with its menu, one for the key. The indexes checked further down
    // count into this list.
    const std::vector<std::pair<std::string, MapPoint>> expected = {
        {"move", a}, {"down", a}, {"up", a},   {"move", b}, {"down", b}, {"move", a},
        {"up", a},   {"move", b}, {"down", b}, {"up", b},   {"menu", b}, {"key 27", {}}};
    // An assertion that stops the test, as the loop indexes both lists by the same i.
    ASSERT_EQ(Events().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Events()[i].kind, expected[i].first);
        // rfind with position 0 is a prefix test; key events have no point to compare.
        if (Events()[i].kind.rfind("key", 0) != 0) {
            EXPECT_NEAR(Events()[i].point.x, expected[i].second.x, 1e-9);
            EXPECT_NEAR(Events()[i].point.y, expected[i].second.y, 1e-9);
        }
    }
    EXPECT_EQ(Events()[0].button, 0);
    EXPECT_EQ(Events()[1].button, kLeftButton);
    EXPECT_EQ(Events()[1].shift, kShiftMask);
    EXPECT_EQ(Events()[5].button, kLeftButton); // the release's move holds the button
    EXPECT_EQ(Events()[8].button, kRightButton);
    EXPECT_DOUBLE_EQ(map->Display().UnitsPerPixel(), unitsPerPixel);
    EXPECT_DOUBLE_EQ(app->Document()->SearchTolerance(), tolerance);
    // The display shows what it showed before.
    EXPECT_EQ(map->GetExtent(), (Extent{500000, 4000000, 502000, 4001500}));
}

// The cases run in order on one application and build on each other: the tool made current for the
// second is still current for the third, so there the inactive map view is what stops the click.
TEST_F(MapInputTest, RefusesInputOffTheViewOrWithoutATool)
{
    MapInput input(*app);
    struct Case {
        std::string name;
        std::function<void()> prepare;
        MapPoint point;
        std::string message;
    };
    // In the second case x gives floor(-1000 / 2.5) = -400, a column left of the display, while
    // row 560 is within it.
    const std::vector<Case> cases = {
        {"no tool", [] {}, {500100, 4000100}, "There is no current tool to take the map input."},
        {"off the display",
         [&] { app->ExecuteCommand("QvInputTest.RecordingTool"); },
         {499000, 4000100},
         "The map point 499000, 4000100 lies off the map display, which shows 500000, 4000000 "
         "to 502000, 4001500."},
        {"page layout",
         [&] { app->Document()->SetActiveView(ViewKind::PageLayout); },
         {500100, 4000100},
         "The map view is not the active view: no map point 500100, 4000100 can be clicked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        try {
            input.ClickAt(c.point);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
        // The log isn't emptied between cases, so an event sent before a refusal would fail this
        // check for every later case too.
        EXPECT_TRUE(Events().empty());
    }
}

TEST_F(MapInputTest, ToolThatGivesWayInItsClickDoesNotBecomeCurrent)
{
    app->ExecuteCommand("QvInputTest.RecordingTool");
    app->ExecuteCommand("QvInputTest.GivingWayTool");
    // A tool was current before, so null shows both that the new tool did not take over after its
    // click and that the earlier one did not come back.
    EXPECT_EQ(app->CurrentTool(), nullptr);
    // Giving way must not stop a later tool from becoming current.
    app->ExecuteCommand("QvInputTest.RecordingTool");
    EXPECT_NE(app->CurrentTool(), nullptr);
}

} // namespace
} // namespace platform::host
