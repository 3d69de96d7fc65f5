/*
 * Runs the library's commands in a started host application and checks what a user would see or
 * find changed: message boxes, windows, the map document and the identifier manager's state.
 * Answers are queued in the headless driver before the click that asks for them, because the boxes
 * are answered from there, and the recorded boxes are read afterwards. Two derived fixtures start
 * the host without the framework or without the editor to reach the messages for a missing part.
 * The range check at the end is called directly and needs no host.
 */
#include "platform/host/CommandBar.h"
#include "platform/host/ItemDef.h"
#include "platform/host/MapDocument.h"
#include "platform/host/OverviewWindow.h"
#include "platform/host/PageLayout.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/ui/MsgBox.h"
#include "utilities/QvUtilityTools.h"
#include "utilities/ToolgroveTestFixture.h"
#include "utilities/frmMapViews.h"
#include "utilities/modToolgrove.h"

#include <gtest/gtest.h>

namespace utilities
{
namespace
{

namespace ui = platform::ui;
using testing_support::ToolgroveTest;

class Toolgrove : public ToolgroveTest
{
};

TEST_F(Toolgrove, TheMenuListsItsItemsInGroupsAndTheNetworkMenu)
{
    QvUtilityTools menu;
    EXPECT_EQ(menu.Caption(), "Toolgrove");
    EXPECT_EQ(menu.Name(), "QvUtilityTools");
    ASSERT_EQ(menu.ItemCount(), 9);
    // Each pair is a ProgID and whether a group begins at that item. The order counts, since the
    // loop below asks for the items by position.
    const std::pair<const char*, bool> expected[] = {
        {"Toolgrove9.QvListMaps", false},        {"Toolgrove9.AddNewMap", false},
        {"Toolgrove9.SetTargetLocations", true}, {"Toolgrove9.XmlEdit", true},
        {"Toolgrove9.QvMergeConfigXml", false},  {"Toolgrove9.CreateIDTables", true},
        {"Toolgrove9.QvNerinIDSwitch", false},   {"Toolgrove9.clsAssignNerinID", true},
        {"QvUtilsNet9.QvNMenu", true},
    };
    for (int pos = 0; pos < 9; ++pos) {
        platform::host::ItemDef item;
        menu.GetItemInfo(pos, item);
        EXPECT_EQ(item.ID, expected[pos].first);
        EXPECT_EQ(item.Group, expected[pos].second) << item.ID;
    }
    // Position 9 is one past the last item (0 to 8). The item starts with values of its own, so
    // the checks show that GetItemInfo leaves its argument alone there.
    platform::host::ItemDef untouched{"kept", 3, true};
    menu.GetItemInfo(9, untouched);
    EXPECT_EQ(untouched.ID, "kept");
    EXPECT_TRUE(untouched.Group);

    // The host builds the network menu as the last group, under its own caption.
    const auto bar = app().BuildCommandBar("Toolgrove9.QvUtilityTools");
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->Items().empty());
    const auto& last = bar->Items().back();
    EXPECT_EQ(last.progId, "QvUtilsNet9.QvNMenu");
    EXPECT_EQ(last.Caption(), "Network Utilities");
    EXPECT_TRUE(last.beginGroup);
}

class WithoutFramework : public ToolgroveTest
{
    // SetUp asks this before it registers components, so the extension is absent from the moment
    // the host starts.
    bool WithFramework() const override { return false; }
};

TEST_F(WithoutFramework, CommandsThatNeedItSayOnlyThatItIsNotLoaded)
{
    for (const char* name : {"QvListMaps", "AddNewMap", "clsHelp"}) {
        SCOPED_TRACE(name);
        // Without clearing, the box of the previous command would still be in the record and
        // Messages() would hold more than the one expected text.
        ui().ClearRecord();
        ui().AnswerMessageBox(ui::kOk);
        Click(name);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Corelane9.QvProgWorkMgr is not loaded."});
        EXPECT_EQ(ui().MessageBoxes()[0].title, "Toolgrove");
        // The command has to stop at the failed look-up: a window loaded before it would show up
        // here.
        EXPECT_TRUE(Toolgrove9Context::Instance().Forms().Loaded().empty());
    }
}

TEST_F(Toolgrove, ANewMapIsNamedAsTypedWithItsFrameWithoutBlanksAndListed)
{
    auto& document = *app().Document();
    ui().AnswerInputBox("Upper Basin");
    Click("AddNewMap");
    // The document starts with one map, "Layers" at index 0, so the added map is found at index 1.
    ASSERT_EQ(document.MapCount(), 2);
    const auto map = document.GetMap(1);
    EXPECT_EQ(map->Name(), "Upper Basin");
    // The map keeps the name as typed, while its layout element gets the name without blanks:
    // "Upper Basin" becomes "UpperBasin".
    EXPECT_EQ(document.Layout().ElementName(*map), "UpperBasin");
    EXPECT_EQ(document.FocusMap(), map);

    // The blank-free name is taken now, typed as it is or with the blank.
    for (const char* typed : {"UpperBasin", "Upper Basin"}) {
        SCOPED_TRACE(typed);
        ui().ClearRecord();
        ui().AnswerInputBox(typed);
        ui().AnswerMessageBox(ui::kOk);
        Click("AddNewMap");
        // Both spellings come down to "UpperBasin", the element name of map 1, so neither adds a
        // map. The message repeats the name as typed and then lists every map with its index, name
        // and tag name.
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{std::string(typed) +
                                           " already exists.\r\nThe existing maps are: \r\nMap0 "
                                           "Name=Layers TagName=Layers\r\nMap1 Name=Upper Basin "
                                           "TagName=UpperBasin"});
        EXPECT_EQ(document.MapCount(), 2);
    }
    // An input box that returns no text adds no map, so the count stays at 2.
    ui().AnswerInputBox(std::nullopt);
    Click("AddNewMap");
    EXPECT_EQ(document.MapCount(), 2);

    Click("QvListMaps");
    const auto window = Toolgrove9Context::Instance().Forms().Default<frmMapViews>();
    ASSERT_TRUE(window->Visible());
    EXPECT_EQ(window->Caption(), "List Maps");
    const auto& rows = window->ListView1.ListItems();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "Layers");
    // The row's text is the map name; the single sub-item fills the second column, TagName, with
    // the element name.
    EXPECT_EQ(rows[0].subItems, std::vector<std::string>{"Layers"});
    EXPECT_EQ(rows[1].text, "Upper Basin");
    EXPECT_EQ(rows[1].subItems, std::vector<std::string>{"UpperBasin"});
    EXPECT_EQ(window->ListView1.ColumnHeaders(), (std::vector<std::string>{"MapName", "TagName"}));

    // The window has a smallest size: 300 by 1000 is raised to 500 by 1600.
    window->SetSize(300, 1000);
    EXPECT_EQ(std::make_pair(window->Width(), window->Height()), std::make_pair(500, 1600));
    window->SetSize(6000, 4000);
    // The list follows the window: 6000 wide leaves it 5800 and 4000 high leaves it 3050. The
    // first column takes a third of the list in whole numbers, 5800 / 3 = 1933.
    EXPECT_EQ(window->ListView1.Width(), 5800);
    EXPECT_EQ(window->ListView1.Height(), 3050);
    EXPECT_EQ(window->ListView1.ColumnWidth(0), 5800 / 3);
    EXPECT_EQ(window->cmdHelp.Left(), window->cmdClose.Left() + window->cmdClose.Width() + 50);

    // The next command closes the window first.
    ui().AnswerInputBox(std::nullopt);
    // The window goes even though this click gets no name and adds no map, so closing does not
    // depend on the command's outcome.
    Click("AddNewMap");
    EXPECT_FALSE(window->IsLoaded());
}

TEST_F(Toolgrove, CreateOverviewDrawsTheAreaOfInterestHollowInRed)
{
    Click("QvCreateOverview"); // no overview window: nothing happens
    EXPECT_FALSE(platform::host::HasOverviewWindow(app()));

    const auto overview = app().OpenOverview();
    // The second click meets an overview that already has the symbol and must end with the same
    // result.
    for (int click = 0; click < 2; ++click) {
        Click("QvCreateOverview");
        const auto& symbol = overview->AreaOfInterestSymbol();
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->kind, platform::host::SymbolKind::Fill);
        EXPECT_EQ(symbol->style, 1);
        ASSERT_TRUE(symbol->outline);
        EXPECT_EQ(symbol->outline->kind, platform::host::SymbolKind::Line);
        // Red is the lowest byte of the value, so 255 is full red with no green or blue.
        EXPECT_EQ(symbol->outline->color.Rgb(), 255);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Toolgrove, TheSwitchShowsTheManagersStateAndTurnsItOnYes)
{
    const auto manager = platform::outside::FindUniqueIdMgr(app());
    ASSERT_TRUE(manager);
    // The starting state is read, not assumed, so the test holds whichever way the manager starts.
    const bool first = manager->Disabled();
    // No keeps the state and each Yes flips it. Starting from disabled, the answers give disabled,
    // enabled, disabled, which is why the state after the loop equals the first one.
    for (int answer : {ui::kNo, ui::kYes, ui::kYes}) {
        ui().ClearRecord();
        // Read before the click, because the box describes the state before the answer and a Yes
        // has changed it by the time the checks run.
        const bool before = manager->Disabled();
        ui().AnswerMessageBox(answer);
        Click("QvNerinIDSwitch");
        ASSERT_EQ(ui().MessageBoxes().size(), 1u);
        const auto box = ui().MessageBoxes()[0];
        EXPECT_EQ(box.text, before ? "Would you like to ENABLE the NerinID manager ?"
                                   : "Would you like to DISABLE the NerinID manager ?");
        EXPECT_EQ(box.title, before ? "NerinID manager is currently disabled."
                                    : "NerinID manager is currently enabled.");
        EXPECT_EQ(manager->Disabled(), answer == ui::kYes ? !before : before);
    }
    EXPECT_EQ(manager->Disabled(), first);
}

class WithoutEditor : public ToolgroveTest
{
    // Keeps SetUp from registering the editor, so the command's look-up of that extension finds
    // nothing.
    bool WithEditor() const override { return false; }
};

TEST_F(WithoutEditor, TheSwitchSaysTheEditorIsMissing)
{
    ui().AnswerMessageBox(ui::kOk);
    Click("QvNerinIDSwitch");
    ASSERT_EQ(Messages(), std::vector<std::string>{"Could not find the editor."});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Enable/Disable NerinID Manager");
}

TEST(IsInRange, NumbersWithinTheBoundsOnly)
{
    // Both bounds count as inside. Surrounding blanks, a plus sign and an exponent are accepted ("
    // 2.5e1 " is 25). 210.5 is refused, so the value is not cut to a whole number first, and "2x"
    // is refused because the whole text must be a number.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},   {"210", true}, {" 2.5e1 ", true}, {"+3", true},  {"210.5", false},
        {"-1", false}, {"", false},   {"abc", false},    {"2x", false},
    };
    for (const auto& [text, inRange] : cases)
        EXPECT_EQ(modToolgrove::IsInRange(text, 0, 210), inRange) << text;
}

} // namespace
} // namespace utilities
