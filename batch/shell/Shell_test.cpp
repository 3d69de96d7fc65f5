/*
 * Exercises the library's toolbar, menu and commands through their ProgIDs on the fixture's host
 * application. The contact tests script the dialog before running the command, then read the
 * stored values back from the configuration. The layout test checks that a refused command shows
 * its one message and opens no form.
 */
#include "batch/engine/BatchTestFixture.h"
#include "platform/host/CommandBar.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

namespace batch::shell
{
namespace
{

using engine::Stagerun9Context;

class BatchShell : public engine::testing_support::BatchTest
{
  protected:
    std::string Contact(const std::string& param) { return BatchParam("ContactInfo", param); }
    // Expects four values in the order name, organization, phone, email; they are indexed without
    // a size check. The button chooses how the dialog ends, "cmdOK" to store or "cmdCancel" to
    // leave.
    void TypeContact(const std::vector<std::string>& values, const char* button = "cmdOK")
    {
        // The answers must be in place before the command runs, because the dialog is modal and
        // the click does not return until it closes.
        ui().WhenFormShows("frmContact")
            .Type("txtName", values[0])
            .Type("txtOrg", values[1])
            .Type("txtPhone", values[2])
            .Type("txtEmail", values[3])
            .Press(button);
        // Cleared just before the command, so that what is recorded afterwards comes from this run
        // alone.
        ui().ClearRecord();
        app().ExecuteCommand("Stagerun9.clsContact");
    }
};

TEST_F(BatchShell, TheToolbarHoldsTheMenuContactAndHelpAndTheMenuTheFiveOptions)
{
    const auto toolbar = app().BuildCommandBar("Stagerun9.clsToolbar");
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->Caption(), "Batch Terrain Preprocessing 9");
    std::vector<std::string> items;
    for (const auto& item : toolbar->Items())
        items.push_back(item.Caption());
    EXPECT_EQ(items, (std::vector<std::string>{"Batch Terrain Preprocessing", "Contact Information",
                                               "Help"}));
    const auto& menu = toolbar->Items().front().subMenu;
    ASSERT_TRUE(menu);
    std::vector<std::string> options;
    for (const auto& item : menu->Items())
        options.push_back(item.progId);
    // The options stand in menu order, not in the order of their numbers. The rows of expected
    // below follow the same order, because the loop pairs them by index: row 1, "Fill", belongs to
    // clsOption5.
    EXPECT_EQ(options, (std::vector<std::string>{"Stagerun9.clsOption3", "Stagerun9.clsOption5",
                                                 "Stagerun9.clsOption2", "Stagerun9.clsOption4",
                                                 "Stagerun9.clsOption1"}));
    // Each option's command and its members; Catchment Processing Only shares the full chain's
    // Name, the menu tells them apart by their ProgIDs.
    struct Members {
        const char* caption;
        const char* name;
        const char* message;
        const char* tooltip;
    };
    // The tooltip's number follows the ProgID in each row, while the name need not: row 0 is
    // clsOption3, with the tooltip "Option 3" and the name "Option1".
    const std::vector<Members> expected = {
        {"Catchment Processing Only", "Option1",
         "Batch Terrain Preprocessing starting with existing Flow Direction and Flow Accumulation "
         "grids.",
         "Batch process tools for Option 3"},
        {"Fill", "Option5", "Batch Terrain Preprocessing performing Fill Sinks.",
         "Batch process tools for Option 5"},
        {"Wall + Fill", "Option2",
         "Batch Terrain Preprocessing performing Build Walls and Fill Sinks.",
         "Batch process tools for Option 2"},
        {"Agree + Fill", "Option4", "Batch Terrain Preprocessing performing AGREE and Fill Sinks.",
         "Batch process tools for Option 4"},
        {"Agree + Wall + Fill", "Option1",
         "Batch Terrain Preprocessing performing AGREE, Build Walls and Fill Sinks.",
         "Batch process tools for Option 1"},
    };
    // A fatal check, since the loop indexes the menu items and options by the size of expected.
    ASSERT_EQ(menu->Items().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(options[i]);
        EXPECT_EQ(menu->Items()[i].Caption(), expected[i].caption);
        // The caption is read from the menu item; name, message, tooltip and category come from
        // the command the host returns for the ProgID.
        const auto command = app().GetCommand(options[i]);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->Name(), expected[i].name);
        EXPECT_EQ(command->Message(), expected[i].message);
        EXPECT_EQ(command->Tooltip(), expected[i].tooltip);
        EXPECT_EQ(command->Category(), "Batch Terrain Preprocessing 9");
    }
}

TEST_F(BatchShell, ContactValuesReachTheConfigurationEvenWhereItLacksThem)
{
    TypeContact({"Ann Lee", "Basin Office", "555 0100", "ann@example.org"});
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Contact("ContactName"), "Ann Lee");
    EXPECT_EQ(Contact("ContactEmail"), "ann@example.org");

    // Without the function in the configuration the elements are made, so the values reach the
    // run logs; Cancel keeps what was stored.
    auto function =
        Manager()->GetFunctionNode(Stagerun9Context::Instance().sConfigName, "ContactInfo", "");
    ASSERT_TRUE(function);
    function.ParentNode().RemoveChild(function);
    // Shows that the function is really gone and that a missing one reads as empty, so the "Bo"
    // found next can only come from newly made elements.
    EXPECT_EQ(Contact("ContactName"), "");
    TypeContact({"Bo", "Office", "1", "bo@example.org"});
    EXPECT_EQ(Contact("ContactName"), "Bo");
    EXPECT_EQ(Contact("ContactOrganization"), "Office");
    // The typed "Cy" must not replace "Bo": cancelling discards the whole entry.
    TypeContact({"Cy", "", "", ""}, "cmdCancel");
    EXPECT_EQ(Contact("ContactName"), "Bo");
}

TEST_F(BatchShell, InLayoutViewTheCommandsOnlySayTheyWillNotRun)
{
    // The view is switched once, before the loop, and applies to all three commands.
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    for (const char* command : {"clsHelp", "clsContact", "clsOption1"}) {
        SCOPED_TRACE(command);
        // Without this the second round would find two messages where exactly one is expected.
        ui().ClearRecord();
        app().ExecuteCommand(std::string("Stagerun9.") + command);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Quellith will not run in Layout View. "
                                                       "Please switch back to Map View and try "
                                                       "again!"});
        // The refusal has to come before any dialog is opened, not merely alongside it.
        EXPECT_TRUE(ui().FormsShown().empty());
    }
}

} // namespace
} // namespace batch::shell
