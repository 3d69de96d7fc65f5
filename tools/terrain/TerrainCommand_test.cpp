#include "platform/com/ComponentRegistry.h"
#include "platform/raster/Grid.h"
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

TEST_F(TerrainCommandFrame, RequestFailingInTheDialogIsReportedAndRunsNoWorker)
{
    AddGrid("NerinDEM", platform::raster::Grid<float>::FromRows({{3, 2}, {2, 1}}, -9999.0f));
    dialog().refusal = "The output FlowDirGrid could not be prepared.";
    Run("clsFlowDirection");
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    const std::string text = ui().MessageBoxes()[0].text;
    const std::string expectedEnd = ":20004:The output FlowDirGrid could not be prepared. Problem "
                                    "with input themes.  Operation cancelled!";
    ASSERT_GE(text.size(), expectedEnd.size());
    EXPECT_EQ(text.substr(text.size() - expectedEnd.size()), expectedEnd) << text;
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Flow Direction");
    EXPECT_FALSE(MapLayer("FlowDirGrid"));
}

TEST_F(TerrainCommandFrame, SilentDriverKeepsTheWorkersTextsAndDropsOnlyTheClosingOne)
{
    auto command =
        std::dynamic_pointer_cast<TerrainCommand>(app().GetCommand("Quellith9.clsFlowDirection"));
    ASSERT_TRUE(command);
    command->Driver(true);
    EXPECT_EQ(Messages(), std::vector<std::string>{"FlowDirectionWk:20003:Problem with input "
                                                   "layers. Operation cancelled!"});

    ui().ClearRecord();
    AddGrid("NerinDEM", platform::raster::Grid<float>::FromRows({{3, 2}, {2, 1}}, -9999.0f));
    command->Driver(true);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(MapLayer("FlowDirGrid"));
}

} // namespace
} // namespace tools::terrain
