// The frame of the watershed commands through the host: what their getters say, the settings
// read at creation, the layout refusal, the data-management request and the batch runs with
// nothing to do.
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/xml/XmlDocument.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/watershed/BatchSubWshDelineation.h"
#include "tools/watershed/WatershedTestFixture.h"
#include "tools/watershed/clsBatchWshDelineation.h"

#include <gtest/gtest.h>

namespace tools::watershed
{
namespace
{

using namespace testing_support;

// Runs the watershed commands through the test host and compares their fixed texts, one numeric
// setting, and the forms and message boxes they raise. Tests that need only a command object build
// it with New, which takes it from the component registry and hands it the application; the others
// call Run and then read what the user would have seen. Settings, view and dialog have to be in
// place before New or Run, because the command picks them up there. Only the batch test builds a
// terrain, the others do without one.
class WatershedFrame : public WatershedTest
{
  protected:
    template <class Command> std::shared_ptr<Command> New(const std::string& className)
    {
        // The cast gives null when the registered object is not a Command, so a caller can test
        // the pointer.
        auto command = std::dynamic_pointer_cast<Command>(
            platform::com::ComponentRegistry::Instance().Create("Quellith9." + className));
        if (command)
            command->OnCreate(appPtr());
        return command;
    }
};

TEST_F(WatershedFrame, CommandsSayWhatTheyAre)
{
    struct Case {
        const char *className, *caption, *name, *message, *tooltip;
        std::int32_t help;
    };
    // Message and caption may differ only in capitals, as in the two batch rows, so the column
    // order matters.
    const Case cases[] = {
        {"clsDataMgmtWshed", "Data Management Watershed Processing", "WshedDataMgmt",
         "Specify existing feature classes to be used in analyses",
         "Data management for watershed processing", 89},
        {"clsBatchWshDelineation", "Batch Watershed Delineation", "BatchWatershedDelineation",
         "Batch watershed delineation", "Batch Watershed Delineation", 34},
        {"BatchSubWshDelineation", "Batch Subwatershed Delineation", "BatchSubWatershedDelineation",
         "Batch subwatershed delineation", "Batch Subwatershed Delineation", 75},
        {"clsWshCentroid", "Drainage Area Centroid", "DrainageAreaCentroid",
         "Determine drainage area centroid", "Catchment Centroid", 68},
        {"clsWshLongestFP", "Longest Flow Path", "LongestFlowPath",
         "Determine longest flow path in a drainage area",
         "Computes longest flow path in the drainage area", 67},
        {"clsWshLongestFPAdj", "Longest Flow Path for Watersheds", "LongestFlowPathWatersheds",
         "Determine longest flow path for watersheds",
         "Computes longest flow path in the watershed", 110},
        {"clsSubWshLongestFP", "Longest Flow Path for Subwatersheds",
         "LongestFlowPathSubwatersheds", "Determine longest flow path for subwatersheds",
         "Computes longest flow path for subwatersheds", 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // The plain ICommand interface is enough for the getters, which lets one loop cover seven
        // unrelated classes.
        const auto command = New<platform::host::ICommand>(c.className);
        // Stops the whole test, not just this row, because the next lines dereference the pointer.
        ASSERT_TRUE(command);
        EXPECT_EQ(command->Caption(), c.caption);
        EXPECT_EQ(command->Name(), c.name);
        EXPECT_EQ(command->Message(), c.message);
        EXPECT_EQ(command->Tooltip(), c.tooltip);
        EXPECT_EQ(command->HelpContextID(), c.help);
        EXPECT_EQ(command->Category(), "Quellith Tools 9");
        EXPECT_EQ(command->Bitmap(), 0);
        EXPECT_TRUE(command->Enabled());
        EXPECT_FALSE(command->Checked());
    }
}

TEST_F(WatershedFrame, SnapToleranceIsReadAtCreation)
{
    // Empty or non-numeric text falls back to 6. Halves go to the even neighbour, 2.5 to 2 but 3.5
    // to 4, a negative number is kept, and 1e9 is held at 32767, the largest 16-bit value.
    const std::pair<const char*, std::int16_t> cases[] = {
        {"", 6}, {"abc", 6}, {"4", 4}, {"2.5", 2}, {"3.5", 4}, {"-3", -3}, {"1e9", 32767}};
    for (const auto& [text, cells] : cases) {
        SCOPED_TRACE(text);
        for (const std::string function :
             {"BatchWatershedDelineation", "BatchSubWatershedDelineation"}) {
            auto document = platform::xml::XmlDocument::Create();
            // The text goes into the XML unescaped, so a new case must not contain markup
            // characters. The empty case gives an element without content, not a missing element.
            ASSERT_TRUE(document->LoadXml("<QvFunction TagName=\"" + function + "\" Name=\"" +
                                          function + "\"><SnapToleranceNumCells>" + text +
                                          "</SnapToleranceNumCells></QvFunction>"));
            // Both function nodes are stored before either command is created below, since
            // OnCreate inside New is the moment of reading.
            ASSERT_TRUE(Manager()->SetFunctionNode(shell::Quellith9Context::Instance().sConfigName,
                                                   function, document->DocumentElement()));
        }
        EXPECT_EQ(New<clsBatchWshDelineation>("clsBatchWshDelineation")->SnapToleranceNumCells(),
                  cells);
        EXPECT_EQ(New<BatchSubWshDelineation>("BatchSubWshDelineation")->SnapToleranceNumCells(),
                  cells);
    }
}

TEST_F(WatershedFrame, LayoutViewIsRefusedWithTheCaption)
{
    app().Document()->SetActiveView(platform::host::ViewKind::PageLayout);
    Run("clsBatchWshDelineation");
    // Exactly one box is required before element 0 is read.
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Quellith will not run in Layout View. Please switch "
                                           "back to Map View and try again!");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Batch Watershed Delineation");
}

TEST_F(WatershedFrame, DataManagementBindsAndSaysNothing)
{
    Run("clsDataMgmtWshed");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    const auto forms = ui().FormsShown();
    EXPECT_TRUE(std::any_of(forms.begin(), forms.end(),
                            [](const auto& form) { return form.name == "frmInputs"; }));
    SelectLayersByName();
    // The dialog exists only after SelectLayersByName. With cancel set it returns false and an
    // empty error text, so the second run has nothing to report.
    namedDialog->cancel = true;
    Run("clsDataMgmtWshed");
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(WatershedFrame, BatchRunsWithNothingOpen)
{
    // On 40 by 30 cells the hole covers rows 15 to 18 and columns 13 to 16.
    BuildTerrain(40, 30, 2);
    // A count of 0 adds no random extras, but the fixed kinds are still made, so the list is not
    // empty.
    auto points = MakeBatchPoints(0, 1);
    {
        auto batch = ClassOfLayer("BatchPoint");
        auto cursor = batch->Update();
        while (const auto row = cursor->NextRow()) {
            // Overwrites the 0, -1 and Null marks alike, so the number skipped equals
            // points.size().
            row->SetValue("BatchDone", Variant(1));
            cursor->UpdateRow(*row);
        }
    }
    Run("clsBatchWshDelineation");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Batch watershed delineation successfully completed!\n0 point(s) "
                              "processed, 0 failed and " +
                              std::to_string(points.size()) + " skipped (BatchDone<>0)."});
    Run("BatchSubWshDelineation");
    EXPECT_EQ(Messages(), std::vector<std::string>{"There are no features with BatchDone=0 in "
                                                   "BatchPoint.\nNo delineation will be "
                                                   "performed."});
    // Every return restores the analysis environment.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
}

} // namespace
} // namespace tools::watershed
