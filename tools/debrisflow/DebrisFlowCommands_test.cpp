/*
 * Checks the three debris-flow commands from the host's side: the properties each shows when
 * fetched by ProgID, the help its form holds, and the refusal to run in the page layout. Both
 * tests use the application and the recorded message boxes of the shared fixture.
 */
#include "platform/host/ICommand.h"
#include "tools/debrisflow/DebrisFlowTestFixture.h"
#include "tools/debrisflow/clsDebrisFlow.h"
#include "tools/debrisflow/clsDebrisFlowLADistrict.h"
#include "tools/debrisflow/frmDebrisFlowDischarge.h"
#include "tools/debrisflow/frmDebrisFlowLADistrict.h"

#include <gtest/gtest.h>

namespace tools::debrisflow
{
namespace
{

class DebrisFlowCommands : public testing_support::DebrisFlowTest
{
};

TEST_F(DebrisFlowCommands, SayWhatTheyAreAndTakeTheirHelpTopics)
{
    // One message serves two checks, as the tooltip must equal it.
    struct Case {
        const char* progId;
        const char* caption;
        const char* name;
        const char* message;
        int helpContext;
    };
    const Case cases[] = {
        {"Quellith9.clsBurnAreaParams", "Debris Flow Parameters", "DebrisFlowParameters",
         "Compute debris flow parameters for drainage area", 104},
        {"Quellith9.clsDebrisFlow", "Debris Flow Computation", "DebrisFlow",
         "Debris flow computation for a drainage area", 105},
        {"Quellith9.clsDebrisFlowLADistrict", "Debris Flow Computation (LA District)",
         "DebrisFlowLADistrict",
         "Debris flow computation for a drainage area using LA District Method", 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        const auto command = app().GetCommand(c.progId);
        // A missing command ends the whole test here, before the pointer is used.
        ASSERT_TRUE(command);
        EXPECT_EQ(command->Caption(), c.caption);
        EXPECT_EQ(command->Name(), c.name);
        EXPECT_EQ(command->Message(), c.message);
        EXPECT_EQ(command->Tooltip(), c.message);
        EXPECT_EQ(command->Category(), "Quellith Tools 9");
        EXPECT_EQ(command->HelpContextID(), c.helpContext);
        EXPECT_EQ(command->Bitmap(), 0);
        EXPECT_FALSE(command->Checked());
        EXPECT_TRUE(command->Enabled());
    }
    // Without a topic in the configuration, the caption (or the LA District's own text); the
    // forms get the command's help.
    EXPECT_EQ(clsDebrisFlow::Form()->sHelpTopic, "Debris Flow Computation");
    // The topic has no parentheses, unlike the caption "Debris Flow Computation (LA District)", so
    // it cannot be compared with the caption.
    EXPECT_EQ(clsDebrisFlowLADistrict::Form()->sHelpTopic, "Debris Flow Computation LA District");
    EXPECT_EQ(clsDebrisFlow::Form()->sHelpFileName, shell::Quellith9Context::Instance().sHelpFile);
}

TEST_F(DebrisFlowCommands, RefuseThePageLayout)
{
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    for (const char* name : {"clsBurnAreaParams", "clsDebrisFlow", "clsDebrisFlowLADistrict"}) {
        SCOPED_TRACE(name);
        Run(name);
        // The count is 1 on all three passes, not 1, 2 and 3, so the test relies on each run
        // starting with an empty list. The assertion also guards the index 0 below.
        ASSERT_EQ(ui().MessageBoxes().size(), 1u);
        EXPECT_EQ(ui().MessageBoxes()[0].text,
                  "Quellith will not run in Layout View. Please switch back to Map View and try "
                  "again!");
        // Run takes the bare class name, while the lookup needs the library's prefix.
        EXPECT_EQ(ui().MessageBoxes()[0].title,
                  app().GetCommand(std::string("Quellith9.") + name)->Caption());
    }
}

} // namespace
} // namespace tools::debrisflow
