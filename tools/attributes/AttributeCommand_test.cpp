/*
 * Holds the attribute commands to one table of expected properties, from their creation by ProgID
 * to their behaviour when a run is refused. The tests walk the table row by row through commands
 * made by NewCommand or run through the fixture. Binding, help file and kept application live in
 * the one Quellith9Context instance and messages in the shared ui record, so the tests reset these
 * where a row must not see what an earlier one left. A second fixture leaves the framework out to
 * show what creation does without it.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/xml/XmlDocument.h"
#include "tools/attributes/AttributeTestFixture.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/QuellithCommand.h"

#include <gtest/gtest.h>

namespace tools::attributes
{
namespace
{

using shell::Quellith9Context;
using testing_support::AttributeCommandTest;

// A row of the command table: the fixed properties, the function node of the help topic, the
// topic without one, and whether the creation keeps the application for the library.
struct Row {
    const char* className;
    const char* caption;
    const char* name;
    const char* message;
    const char* tooltip;
    std::int32_t helpContextId;
    const char* function;
    const char* fallback;
    bool keepsApplication;
};

// The function node often differs from the Name: clsCalcDSLEdges is NerinVectorTools_CalcDSLEdges
// by Name but reads its topic from CalculateLengthDownstreamForEdges. The fallback topic is not
// simply the caption either: clsStoreAreaOutlets drops the three dots and clsGenerateFNTN has a
// blank for the slash. A new row needs a Name and a function that no other row uses, because the
// help topic test leaves its nodes in place while it goes on.
const Row kTable[] = {
    {"clsDataMgmtAttrib", "Data Management Attribute Tools", "AttribDataMgmt",
     "Specify existing feature classes to be used in analyses",
     "Data management for attribute tools", 90, "AttribDataMgmt", "Data Management Attribute Tools",
     false},
    {"clsAssignNerinID", "Assign NerinID", "AssignNerinID", "Assign NerinID to feature classes",
     "Assign NerinID", 12, "AssignNerinID", "Assign NerinID", false},
    {"clsGenerateFNTN", "Generate From/To Node for Lines", "GenerateFNodeTNode",
     "Generate From_Node and To_Node attributes in a line feature class",
     "Generate FromNode and ToNode fields", 79, "GenerateFNodeTNode",
     "Generate From To Node for Lines", false},
    {"NextDownStreamIDSameFC", "Find Next Downstream Line", "FindNextDownstreamIDSameFC",
     "Determine NextDownID in a line feature class (based on digitized direction)",
     "Find Next DownstreamIDSameFC", 80, "FindNextDownstreamIDSameFC", "Find Next Downstream Line",
     false},
    {"clsCalcDSLEdges", "Calculate Length Downstream for Edges", "NerinVectorTools_CalcDSLEdges",
     "Calculate downstream length for edges", "Calculate Length Downstream for Edges", 72,
     "CalculateLengthDownstreamForEdges", "Calculate Length Downstream for Edges", true},
    {"clsCalcDSLJunctions", "Calculate Length Downstream for Junctions",
     "NerinVectorTools_CalcDSLJunctions", "Calculate downstream length for junctions",
     "Calculate Length Downstream for Junctions", 74, "CalculateLengthDownstreamForJunctions",
     "Calculate Length Downstream for Junctions", true},
    {"clsNextDSJunctions", "Find Next Downstream Junction", "NerinVectorTools_NextDS",
     "Determine NextDownID in a junction feature class (requires network)",
     "Find Next Downstream Junction", 73, "FindNextDownstreamJunction",
     "Find Next Downstream Junction", true},
    {"clsStoreAreaOutlets", "Store Area Outlets...", "NerinVectorTools_StoreAreaOutlet",
     "Store the ID of the junction that represents the outlet of an area",
     "Store the ID of the Outlet for an Area", 27, "StoreAreaOutlets", "Store Area Outlets", true},
    {"clsConsolidate", "Consolidate Attributes", "ConsolidateAttributes",
     "Consolidate values in a numeric field", "Consolidate values in a numeric field", 28,
     "ConsolidateAttributes", "Consolidate Attributes", false},
    {"clsAccumulate", "Accumulate Attributes", "AccumulateAttributes",
     "Accumulate values in a numeric field", "Accumulate values in a numeric field", 13,
     "AccumulateAttributes", "Accumulate Attributes", false},
    {"clsGlobalParameter", "Compute Global Parameters", "ComputeGlobalParameter",
     "Compute Global Parameters", "Compute Global Parameters", 113, "Compute Global Parameters",
     "Compute Global Parameters", false},
};

// A command object as the host makes one for a menu item: by its ProgID, then created.
std::shared_ptr<shell::QuellithCommand>
NewCommand(const std::string& className, const std::shared_ptr<platform::host::Application>& app)
{
    // The cast gives null both when nothing was created and when the object is no QuellithCommand,
    // so a caller that needs the command has to test the result before using it.
    auto command = std::dynamic_pointer_cast<shell::QuellithCommand>(
        platform::com::ComponentRegistry::Instance().Create("Quellith9." + className));
    if (command)
        command->OnCreate(app);
    return command;
}

class AttributeCommands : public AttributeCommandTest
{
  protected:
    // The topic goes into the XML text unescaped, so it must not contain markup characters such as
    // an ampersand. An ASSERT that fails here leaves only this helper; the calling test goes on
    // with its next statement.
    void SetHelpTopic(const std::string& function, const std::string& topic)
    {
        auto document = platform::xml::XmlDocument::Create();
        ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"" + function + "\"><HelpTopic>" +
                                      topic + "</HelpTopic></QvFunction>"));
        ASSERT_TRUE(Manager()->SetFunctionNode(Quellith9Context::Instance().sConfigName, function,
                                               document->DocumentElement()));
    }
};

TEST_F(AttributeCommands, EachAnswersItsRowOfTheTableAndReadsItsHelpTopicFromItsFunction)
{
    // A copy, not a reference, so that a creation that changed the context's help file would show
    // up in the comparison below.
    const std::string helpFile = Quellith9Context::Instance().sHelpFile;
    ASSERT_FALSE(helpFile.empty());
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.className);
        // Without this reset the application kept by one row would still be there for the next:
        // clsConsolidate, which must not keep it, comes right after clsStoreAreaOutlets, which
        // does.
        Quellith9Context::Instance().pHostApp.reset();
        ui().ClearRecord();
        auto command = NewCommand(row.className, appPtr());
        ASSERT_TRUE(command);
        EXPECT_EQ(command->Caption(), row.caption);
        EXPECT_EQ(command->Name(), row.name);
        EXPECT_EQ(command->Message(), row.message);
        EXPECT_EQ(command->Tooltip(), row.tooltip);
        EXPECT_EQ(command->HelpContextID(), row.helpContextId);
        EXPECT_EQ(command->Category(), "Quellith Tools 9");
        EXPECT_EQ(command->Bitmap(), 0);
        EXPECT_FALSE(command->Checked());
        EXPECT_TRUE(command->Enabled());
        EXPECT_EQ(command->HelpFile(), helpFile);
        // No topic has been set for this row's function yet, so the command has to answer with its
        // fallback.
        EXPECT_EQ(command->sHelpTopic(), row.fallback);
        EXPECT_EQ(Quellith9Context::Instance().pHostApp == appPtr(), row.keepsApplication);
        EXPECT_TRUE(Messages().empty());

        // The command's function node holds its help topic, taken as it stands; the node of
        // its Name counts only where the two are one.
        SetHelpTopic(row.name, "under the name");
        // This comes after the node of the Name, so that where both names are one, as for
        // clsAccumulate, the function's topic is the later of the two. For clsCalcDSLEdges the
        // text under the Name stays and must not be picked up.
        SetHelpTopic(row.function, "one blank");
        ASSERT_TRUE(Manager()->SetFunctionParam(Quellith9Context::Instance().sConfigName,
                                                row.function, "HelpTopic", " ", ""));
        // A new command is made after the topic was changed. The single blank must come back as it
        // is, neither trimmed nor taken for a missing topic and replaced by the fallback.
        EXPECT_EQ(NewCommand(row.className, appPtr())->sHelpTopic(), " ");
    }
}

TEST_F(AttributeCommands, TheLayoutViewIsRefusedUnderTheCaptionAfterTheChecksBeforeTheGate)
{
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.className);
        // Run clears the ui record first, so the one message box counted next belongs to this row
        // alone.
        Run(row.className);
        ASSERT_EQ(ui().MessageBoxes().size(), 1u);
        EXPECT_EQ(ui().MessageBoxes()[0].text, "Quellith will not run in Layout View. Please "
                                               "switch back to Map View and try again!");
        EXPECT_EQ(ui().MessageBoxes()[0].title, row.caption);
        EXPECT_TRUE(ui().FormsShown().empty());
    }

    // Two commands want a saved document before the gate: a new one is refused first.
    app().NewDocument();
    // The view is set on the new document, so that both grounds for refusal hold at once and the
    // text of the single box tells which check comes first.
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    for (const char* className : {"clsStoreAreaOutlets", "clsGlobalParameter"}) {
        SCOPED_TRACE(className);
        Run(className);
        ASSERT_EQ(ui().MessageBoxes().size(), 1u);
        EXPECT_EQ(ui().MessageBoxes()[0].text,
                  "Please save the Plotvane document before continuing.");
    }
    // The record still holds the last run of the loop, clsGlobalParameter. Changing the order of
    // the two names above would change this title.
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Compute Global Parameters");
}

class AttributeCommandsWithoutFramework : public AttributeCommandTest
{
  protected:
    bool WithFramework() const override { return false; }
    // Goes past AttributeCommandTest::SetUp on purpose: that one creates a command and asserts
    // that a manager exists, which cannot hold without the framework.
    void SetUp() override { QuellithHostTest::SetUp(); }
};

TEST_F(AttributeCommandsWithoutFramework, OnlyTheNerinIdCommandSaysSoAtCreation)
{
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.className);
        // Puts the context back to unbound for each row, so that what a command says at its
        // creation does not depend on the rows before it.
        UnbindLibrary();
        ui().ClearRecord();
        const auto command = NewCommand(row.className, appPtr());
        ASSERT_TRUE(command);
        // The std::string makes this a comparison of texts; two plain char pointers would be
        // compared by address.
        if (row.className == std::string("clsAssignNerinID"))
            EXPECT_EQ(Messages(), std::vector<std::string>{"Corelane is not loaded, load the "
                                                           "framework and try again!"});
        else
            EXPECT_TRUE(Messages().empty());
        // Without the framework not even the fallback topic of the table is given.
        EXPECT_EQ(command->sHelpTopic(), "");
        EXPECT_EQ(command->HelpFile(), "");
    }
}

TEST_F(AttributeCommands, CreatingTheCommandsBindsTheFrameworkOnce)
{
    // The fixture's SetUp has already bound the framework by creating a command. Undoing that
    // leaves the binding to the creations below.
    UnbindLibrary();
    std::vector<std::shared_ptr<shell::QuellithCommand>> commands;
    for (const Row& row : kTable)
        commands.push_back(NewCommand(row.className, appPtr()));
    auto& context = Quellith9Context::Instance();
    EXPECT_TRUE(context.bFrameworkBound);
    // Kept for comparison: a second binding that made another manager would differ from it.
    const auto manager = context.pProgWorkMgr;
    // A binding that holds is not made again by later creations.
    NewCommand("clsAccumulate", appPtr());
    EXPECT_EQ(context.pProgWorkMgr, manager);
    for (const auto& command : commands)
        EXPECT_EQ(command->HelpFile(), context.sHelpFile);
    // Rules out that the comparisons above passed merely because both sides were empty.
    EXPECT_FALSE(context.sHelpFile.empty());
}

} // namespace
} // namespace tools::attributes
