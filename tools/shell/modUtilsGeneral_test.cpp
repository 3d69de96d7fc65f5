/*
 * Checks the general helpers of the shell against small inputs worked out by hand. Helpers that
 * need no host run as plain tests. Those that edit workspaces or draw on a map run on a fixture
 * that places the test's host application in the shared Quellith9Context, where
 * StartEditingWorkspace finds its editor. The steps of the editing test build on each other: later
 * calls meet the edit session and the stored row that earlier ones left.
 */
#include "framework/common/dCollection.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Editor.h"
#include "platform/host/Map.h"
#include "platform/host/ScreenDisplay.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/ShellTestFixture.h"
#include "tools/shell/modUtilsGeneral.h"

namespace tools::shell
{
namespace
{

using platform::com::Variant;
namespace general = modUtilsGeneral;

// Shifts the values up by one, since the helpers count array positions from 1: {1.0, 2.0, 4.0}
// becomes four elements with 1.0 at index 1. The count handed to a helper stays 3, not the size of
// the array.
std::vector<Variant> Values(std::vector<Variant> values)
{
    values.insert(values.begin(), Variant()); // position 0 is not used
    return values;
}

TEST(ArrayStatistic, EveryCodeOverHandCheckedValues)
{
    struct Case {
        const char* name;
        std::vector<Variant> values;
        std::int32_t code;
        double expected;
        bool failed = false;
    };
    // The even median averages the two middle values after sorting, (2 + 3) / 2 = 2.5. The
    // deviation divides by n - 1: the mean is 5, the squared distances add up to 32, and the root
    // of 32 / 7 is 2.138, where dividing by 8 would give 2.0. No values and an unknown code both
    // give 0.0 with the failure flag left false.
    const std::vector<Case> cases = {
        {"sum", {1.0, 2.0, 4.0}, 1, 7.0},
        {"minimum", {3.0, -2.0, 4.0}, 2, -2.0},
        {"maximum", {3.0, -2.0, 4.0}, 3, 4.0},
        {"mean", {1.0, 2.0, 6.0}, 4, 3.0},
        {"count", {1.0, 2.0, 6.0}, 5, 3.0},
        {"median odd", {5.0, 1.0, 3.0}, 6, 3.0},
        {"median even", {4.0, 1.0, 3.0, 2.0}, 6, 2.5},
        {"mode: equal runs, the smaller wins", {1.0, 1.0, 2.0, 2.0, 3.0}, 7, 1.0},
        {"mode: a longer later run wins", {1.0, 1.0, 2.0, 2.0, 2.0}, 7, 2.0},
        {"mode without repeats is the largest", {4.0, 2.0, 9.0}, 7, 9.0},
        {"mode of one value", {5.0}, 7, 5.0},
        {"median of one value", {5.0}, 6, 5.0},
        {"standard deviation of a sample",
         {2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0},
         8,
         2.138089935299395},
        {"no values", {}, 1, 0.0},
        {"unknown code", {1.0}, 9, 0.0},
        {"a Null is not a number", {1.0, Variant::Null()}, 1, 0.0, true},
        {"a text is not a number", {1.0, Variant("abc")}, 4, 0.0, true},
        {"numeric text counts", {1.0, Variant(" 2.5 ")}, 1, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = Values(c.values);
        // Set anew for each case, so that a failure in one case cannot carry over into the next.
        bool failed = false;
        EXPECT_NEAR(general::GetArrayStatistic(values, static_cast<std::int32_t>(c.values.size()),
                                               c.code, &failed),
                    c.expected, 1e-12);
        EXPECT_EQ(failed, c.failed);
    }
}

TEST(ArrayStatistic, MedianSortsTheCallersArray)
{
    auto values = Values({4.0, 1.0, 3.0, 2.0});
    // The median is found by sorting in place, so positions 1 to 4 hold 1, 2, 3, 4 afterwards; a
    // caller that needs the old order has to pass a copy.
    general::GetArrayStatistic(values, 4, general::kMedian);
    EXPECT_EQ(values[1].ToDouble(), 1.0);
    EXPECT_EQ(values[4].ToDouble(), 4.0);
    auto descending = Values({4.0, 1.0, 3.0, 2.0, 7.0});
    general::ShellSortVariants(descending, 5, false);
    EXPECT_EQ(descending[1].ToDouble(), 7.0);
    EXPECT_EQ(descending[5].ToDouble(), 1.0);
}

TEST(StatisticNames, MatchWithoutRegardToCase)
{
    EXPECT_EQ(general::StatisticCodeOf("Sum"), 1);
    EXPECT_EQ(general::StatisticCodeOf(" sum "), 1);
    EXPECT_EQ(general::StatisticCodeOf("AVERAGE"), 4);
    EXPECT_EQ(general::StatisticCodeOf("standardDeviation"), 8);
    EXPECT_EQ(general::StatisticCodeOf("WeightedAverage"), std::nullopt);
    EXPECT_EQ(general::StatisticCodeOf("Total"), std::nullopt);
}

TEST(DirectoryPart, FoldersOfPaths)
{
    struct Case {
        const char* path;
        const char* folder;
    };
    // A bare name and a file directly under the root both give an empty folder. A closing quote
    // after the file name is carried over to the folder.
    for (const Case& c :
         {Case{"C:\\data\\map.qmd", "C:\\data"}, Case{"/home/ann/maps/basin.qmd", "/home/ann/maps"},
          Case{"map.qmd", ""}, Case{"\\map.qmd", ""}, Case{"/data/map.qmd\"", "/data\""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(general::GetDirectoryPart(c.path), c.folder);
    }
}

class EditingWorkspaces : public testing_support::QuellithHostTest
{
  protected:
    void SetUp() override
    {
        // The base comes first, because the application assigned next belongs to its set-up.
        QuellithHostTest::SetUp();
        Quellith9Context::Instance().pHostApp = appPtr();
    }
};

TEST_F(EditingWorkspaces, AnotherWorkspacesPendingEditsAreAskedAbout)
{
    auto first = platform::gdb::Workspace::Create((Folder() / "first.gpkg").string());
    auto second = platform::gdb::Workspace::Create((Folder() / "second.gpkg").string());
    auto table = first->CreateTable("Notes", platform::gdb::Fields({platform::gdb::Field::Make(
                                                 "Note", platform::gdb::FieldType::String, 20)}));
    const auto editor = platform::host::FindEditor(app());
    ASSERT_NE(editor, nullptr);
    // The session the user opened on the same data is the one.
    editor->StartEditing(platform::gdb::Workspace::Open(first->PathName()));
    EXPECT_EQ(general::StartEditingWorkspace(first), 1);
    // The session stays on the other workspace object opened from the same path, yet the call
    // counted as a success: sameness goes by the data, not by the pointer.
    EXPECT_NE(editor->EditWorkspace(), first);
    editor->StopEditing(false);

    EXPECT_EQ(general::StartEditingWorkspace(first), 1);
    EXPECT_EQ(editor->EditWorkspace(), first);
    EXPECT_EQ(general::StartEditingWorkspace(first), 1);
    EXPECT_TRUE(ui().MessageBoxes().empty());
    // The stored row is the pending edit that makes the switch to the second workspace ask.
    auto row = table->CreateRow();
    row->SetValue("Note", Variant("kept"));
    row->Store();

    // The answer is set before the call, which shows its message box while it runs. Cancel gives 2
    // and leaves the first session and its edits alone.
    ui().AnswerMessageBox(platform::ui::kCancel);
    EXPECT_EQ(general::StartEditingWorkspace(second), 2);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Save Edits?");
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              "There are pending edits in another workspace.  Do you wish to save edits?\r\n\r\n"
              "Yes - Save the edits\r\nNo - Cancel all the edits\r\nCancel - Exit and do "
              "nothing\r\n");
    EXPECT_TRUE(first->IsBeingEdited());
    EXPECT_TRUE(first->HasEdits());

    // Yes saves before switching, so the row is still counted once the session has moved to the
    // second workspace.
    ui().AnswerMessageBox(platform::ui::kYes);
    EXPECT_EQ(general::StartEditingWorkspace(second), 1);
    EXPECT_FALSE(first->IsBeingEdited());
    EXPECT_EQ(editor->EditWorkspace(), second);
    EXPECT_EQ(table->RowCount(), 1);
    editor->StopEditing(false);

    // Without the host's editor nothing can be edited.
    Quellith9Context::Instance().pHostApp.reset();
    EXPECT_EQ(general::StartEditingWorkspace(second), 0);
    EXPECT_FALSE(second->IsBeingEdited());
}

TEST_F(EditingWorkspaces, FlashingDrawsTwiceWithTheNotXorPen)
{
    auto map = app().Document()->FocusMap();
    map->Screen().ClearCalls();
    // Drawing the same shape twice with a not-xor pen brings the pixels back to what they were,
    // hence exactly two calls.
    general::FlashGeometry(platform::geometry::Geometry::MakePolyline({{{0, 0}, {5, 5}}}), *map);
    const auto& calls = map->Screen().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].symbol.rop2, 10);
    EXPECT_EQ(calls[0].symbol.width, 4.0);
    EXPECT_EQ(calls[1].symbol.color.blue, 175);
    map->Screen().ClearCalls();
    general::FlashGeometry(platform::geometry::Geometry(), *map);
    EXPECT_TRUE(map->Screen().Calls().empty());
}

TEST(KeyedCollection, KeysAreFoundWithoutRegardToCase)
{
    framework::common::dCollection collection;
    collection.Add(Variant(1.0), "PourWsh");
    EXPECT_TRUE(general::KeyInCollection(collection, "PourWSh"));
    EXPECT_FALSE(general::KeyInCollection(collection, "PourPnt"));
}

} // namespace
} // namespace tools::shell
