/*
 * Runs answer scripts against small forms built here and looks at what the forms, boxes and
 * dialogs report afterwards. The fixture makes a headless driver the active one, so modal forms
 * and boxes take the queued answers and need no user. A script is therefore applied before the
 * form or box it answers is shown. Bad scripts are checked for their full error text.
 */
#include "platform/com/Error.h"
#include "platform/ui/AnswerScript.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"
#include "platform/ui/TreeView.h"

#include <gtest/gtest.h>

namespace platform::ui
{
namespace
{

class frmSnap final : public Form
{
  public:
    frmSnap() : Form("frmSnapPoint")
    {
        SetCaption("Snap Point ");
        // Yes starts out selected, so the test can see that selecting the other button clears it.
        optSnapYes.SetValue(-1);
        lstFields.AddItem("Area");
        lstFields.AddItem("Slope");
        // The test's script has no press step. Enter in the text box has to reach this default
        // button, whose Click sets bOK and hides the form.
        cmdOK.SetDefault(true);
        cmdOK.Click = [this] {
            bOK = true;
            Hide();
        };
    }
    bool bOK = false;
    // The controls are built by these initialisers before the constructor body runs, which is why
    // the body can already set them.
    OptionButton optSnapNo{*this, "optSnapNo", {120, 120, 1200, 255}};
    OptionButton optSnapYes{*this, "optSnapYes", {120, 420, 1200, 255}};
    TextBox txtSnapDistance{*this, "txtSnapDistance", {1500, 420, 900, 315}};
    CheckBox chkAll{*this, "chkAll", {120, 800, 2000, 255}};
    ListBox lstFields{*this, "lstFields", {120, 1100, 2000, 900}};
    CommandButton cmdOK{*this, "cmdOK", {1200, 2100, 1000, 375}};
};

class AnswerScriptTest : public testing::Test
{
  protected:
    void SetUp() override { SetActiveDriver(driver); }
    // The active driver is set outside the fixture, so it is taken back before the next test.
    void TearDown() override { SetActiveDriver(nullptr); }

    std::shared_ptr<HeadlessDriver> driver = std::make_shared<HeadlessDriver>();
};

TEST_F(AnswerScriptTest, LinesAnswerFormsAndBoxesInOrder)
{
    // The semicolon in "2; 5" lies within quotes and must stay in the value, while the ones
    // outside part the steps.
    ApplyAnswerScript(
        "# snap answers\n"
        "form frmSnapPoint: select optSnapNo; type txtSnapDistance=\"2; 5\"; check chkAll;"
        " tick lstFields=Slope; key txtSnapDistance=Enter\n"
        "\n"
        "msgbox \"Remove All Records in wsh ?\": Yes\n"
        "msgbox: 7\n"
        "input: <cancel>\n"
        "printer: landscape \"/tmp/page one.pdf\"\n"
        "printer: <cancel>\n",
        *driver);
    frmSnap form;
    form.Show(kModal);
    EXPECT_TRUE(form.bOK);
    EXPECT_EQ(form.optSnapNo.Value(), -1);
    EXPECT_EQ(form.optSnapYes.Value(), 0);
    EXPECT_EQ(form.txtSnapDistance.Text(), "2; 5");
    EXPECT_EQ(form.chkAll.Value(), 1);
    EXPECT_TRUE(form.lstFields.Selected(1));
    EXPECT_FALSE(form.lstFields.Selected(0));
    EXPECT_EQ(MsgBox("Remove All Records in wsh ?", kYesNoCancel), kYes);
    EXPECT_EQ(MsgBox("Save?", kYesNo), kNo);
    EXPECT_EQ(InputBox("Name"), "");
    EXPECT_EQ(driver->PrinterDialog({}), (PrinterChoice{"", 2, "/tmp/page one.pdf"}));
    EXPECT_EQ(driver->PrinterDialog({}), std::nullopt);
    EXPECT_EQ(driver->PendingAnswers(), 0u);
}

// A tree's entry is right-clicked by what it shows, or by its key.
TEST_F(AnswerScriptTest, ATreesEntryIsRightClickedByItsCaptionOrKey)
{
    class frmTree final : public Form
    {
      public:
        frmTree() : Form("frmTree")
        {
            TreeView1.AddNode("", "n1", "FrameworkConfig");
            TreeView1.AddNode("n1", "n2", "QvLayers (Layers)");
            // Records the selected key at the time of the press, so the test also requires that
            // the entry is selected before MouseDown runs.
            TreeView1.MouseDown = [this](int button, int, float, float) {
                pressed.emplace_back(button, TreeView1.SelectedKey());
            };
        }
        TreeView TreeView1{*this, "TreeView1", {0, 0, 3000, 3000}};
        std::vector<std::pair<int, std::string>> pressed;
    } form;
    // The first step names n2 by caption, the second n1 by key, and close lets the modal Show
    // return.
    ApplyAnswerScript("form frmTree: rightclick TreeView1=QvLayers (Layers); "
                      "rightclick TreeView1=n1; close\n",
                      *driver);
    form.Show(kModal);
    EXPECT_EQ(form.pressed, (std::vector<std::pair<int, std::string>>{{kRightButton, "n2"},
                                                                      {kRightButton, "n1"}}));
    EXPECT_EQ(driver->PendingAnswers(), 0u);
}

TEST_F(AnswerScriptTest, BadLinesAreRefusedWithTheirNumber)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Maybe is no answer name and falls through to the number test. The second text starts with a
    // newline, so its bad line is number 2.
    const Case cases[] = {
        {"msgbox: Maybe", "Answer line 1 \"msgbox: Maybe\": \"Maybe\" is not a number."},
        {"\nform frmX: wiggle cmdOK",
         "Answer line 2 \"form frmX: wiggle cmdOK\": unknown step \"wiggle cmdOK\"."},
        {"press cmdOK", "Answer line 1 \"press cmdOK\": expected \"<kind>: <answer>\"."},
        {"form: press cmdOK", "Answer line 1 \"form: press cmdOK\": a form answer names the form."},
        {"dialog: x", "Answer line 1 \"dialog: x\": unknown answer kind \"dialog\"."},
        {"printer: sideways",
         "Answer line 1 \"printer: sideways\": a printer answer is portrait or landscape."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new driver for each case, since the wiggle line has already asked for the script of
        // frmX when its step fails.
        HeadlessDriver fresh;
        try {
            ApplyAnswerScript(c.text, fresh);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
}

} // namespace
} // namespace platform::ui
