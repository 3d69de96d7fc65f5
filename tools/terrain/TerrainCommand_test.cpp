#include "platform/com/ComponentRegistry.h"
#include "platform/xml/XmlDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainCommand.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>

namespace tools::terrain
{
namespace
{

class TerrainCommandFrame : public testing_support::TerrainCommandTest
{
  protected:
    /// A new object of the command as the host makes one for a menu item: created by its
    /// ProgID and handed the application (the host's toolbars made theirs at start, before a
    /// test could change the configuration).
    std::shared_ptr<TerrainCommand> NewCommand(const std::string& className)
    {
        auto command = std::dynamic_pointer_cast<TerrainCommand>(
            platform::com::ComponentRegistry::Instance().Create("Quellith9." + className));
        if (command)
            command->OnCreate(appPtr());
        return command;
    }

    /// Gives the function node of that name a help topic in the library's configuration.
    void SetHelpTopic(const std::string& function, const std::string& topic)
    {
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"" + function + "\" Name=\"" +
                                      function + "\"><HelpTopic>" + topic +
                                      "</HelpTopic></QvFunction>"));
        ASSERT_TRUE(Manager()->SetFunctionNode(shell::Quellith9Context::Instance().sConfigName,
                                               function, document->DocumentElement()));
    }
};

// Two commands read their help topic from a function node that is not named after them: the
// node of their own name is not theirs, and without their node the topic is the caption.
TEST_F(TerrainCommandFrame, HelpTopicComesFromTheNodeTheCommandNamesNotFromItsOwnName)
{
    struct Case {
        const char* className;
        const char* functionNode;
        const char* name;
        const char* caption;
    };
    const Case cases[] = {
        {"clsWatershedDelineation", "CatchmentGridDelineationOp", "CatchmentGridDelineation",
         "Catchment Grid Delineation"},
        {"clsAggregatedWatershed", "AdjointCatchmentProcessing", "AdjointCatchment",
         "Adjoint Catchment Processing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ui().ClearRecord();
        SetHelpTopic(c.name, "the node of the command's name");
        SetHelpTopic(c.functionNode, std::string("Help on ") + c.caption);
        const auto command = NewCommand(c.className);
        ASSERT_TRUE(command);
        EXPECT_TRUE(Messages().empty());
        // The topic travels with the command's layer request.
        command->OnClick();
        EXPECT_EQ(dialog().helpTopic, std::string("Help on ") + c.caption);
    }
}

TEST_F(TerrainCommandFrame, HelpTopicIsTheCaptionWhenOnlyTheNodeOfTheCommandsNameHasOne)
{
    SetHelpTopic("CatchmentGridDelineation", "the node of the command's name");
    const auto command = NewCommand("clsWatershedDelineation");
    ASSERT_TRUE(command);
    command->OnClick();
    EXPECT_EQ(dialog().helpTopic, "Catchment Grid Delineation");
}

TEST_F(TerrainCommandFrame, LayoutViewRefusalCarriesTheCommandsCaptionAndSendsNoRequest)
{
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    Run("clsDrainagePoint");
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Quellith will not run in Layout View. Please switch "
                                           "back to Map View and try again!");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Drainage Point Processing");
    EXPECT_EQ(dialog().shown, 0);
}

} // namespace
} // namespace tools::terrain
