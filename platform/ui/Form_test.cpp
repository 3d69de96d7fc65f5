/*
 * Puts a small dialog and the headless driver through the ways a user can finish with a form:
 * accept it, be refused, cancel, press Esc or use the close box. Most tests queue a script and
 * message answers on the driver first and then call Show, which runs the script to its end before
 * it returns or throws. Afterwards they read the form's controls, the form's own log of raised
 * events, and the driver's record of windows and boxes. The fixture makes its driver the active
 * one, since Show and MsgBox are given no driver.
 */
#include "platform/com/Error.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TextBox.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{
namespace
{

// A layer dialog of the usual shape: a label and a combo per input, loaded at run time 380
// twips apart, a name box for the output, OK and Cancel.
class frmLayers final : public Form
{
  public:
    // Sets up what exists before any load: element 0 of both arrays, the buttons and the handlers.
    // Further rows wait for Form_Load. The handlers capture this, so the form must stay at the
    // address where it was built.
    explicit frmLayers(std::vector<std::string> inputs)
        : Form("frmLayers"), m_inputs(std::move(inputs))
    {
        SetCaption("Select Layers");
        SetSize(5000, 3000);
        lblDesc.Add(0, {120, 120, 1500, 255});
        cboInputs.Add(0, {1700, 120, 3000, 315});
        cboInputs(0).SetStyle(ComboBox::kDropDownList);
        cmdOK.SetCaption("OK");
        // Enter presses this button, and a driver that accepts defaults presses it too when no
        // script is queued.
        cmdOK.SetDefault(true);
        cmdCancel.SetCaption("Cancel");
        cmdCancel.SetCancel(true);
        OnLoad = [this] { Form_Load(); };
        // The index is the element of the control array, not the list position: choosing entry 2
        // in cboInputs(0) logs "cboInputs_Click 0".
        cboInputs.Click = [this](int index) {
            log.push_back("cboInputs_Click " + std::to_string(index));
        };
        txtOutputs.Change = [this] { log.push_back("txtOutputs_Change " + txtOutputs.Text()); };
        txtOutputs.LostFocus = [this] { log.push_back("txtOutputs_LostFocus"); };
        cmdOK.Click = [this] { cmdOK_Click(); };
        cmdCancel.Click = [this] { Hide(); };
        // A nonzero cancel refuses the unload. The reason is logged as its number, which is 0 for
        // the close box.
        QueryUnload = [this](int& cancel, int reason) {
            log.push_back("QueryUnload " + std::to_string(reason));
            cancel = keepOnClose ? 1 : 0;
        };
    }

    bool bOK = false;
    bool keepOnClose = false;
    // Events in the order they were raised. Tests compare the whole list, so a new log line in a
    // handler changes their expected values.
    std::vector<std::string> log;

    // The controls take *this in their initialisers, which works because the Form base is
    // constructed before the members. m_inputs is declared after them and is filled later still,
    // so a control's construction must not depend on it.
    ControlArray<Label> lblDesc{*this, "lblDesc"};
    ControlArray<ComboBox> cboInputs{*this, "cboInputs"};
    Label lblOutput{*this, "lblOutput", {120, 1260, 1500, 255}};
    TextBox txtOutputs{*this, "txtOutputs", {1700, 1260, 3000, 315}};
    CommandButton cmdOK{*this, "cmdOK", {2300, 2100, 1000, 375}};
    CommandButton cmdCancel{*this, "cmdCancel", {3400, 2100, 1000, 375}};

  private:
    // Builds one row per input. It runs again on the load that follows an unload, so the lists are
    // filled here: entries added in the constructor would be gone after the first unload.
    void Form_Load()
    {
        // Row 0 already exists and skips the loading. With no inputs at all the loop does nothing,
        // and row 0 stays without caption or entries.
        for (int i = 0; i < static_cast<int>(m_inputs.size()); ++i) {
            if (i > 0) {
                lblDesc.Load(i);
                cboInputs.Load(i);
                // Each row is placed from the one above, so the tops run 120, 500, 880 for three
                // inputs.
                lblDesc(i).SetTop(lblDesc(i - 1).Top() + 380);
                cboInputs(i).SetTop(cboInputs(i - 1).Top() + 380);
                lblDesc(i).SetVisible(true);
                cboInputs(i).SetVisible(true);
                cboInputs(i).SetTabIndex(i);
            }
            lblDesc(i).SetCaption(m_inputs[i]);
            // The order matters to the tests: "dem" is entry 0, "streams" 1 and "basins" 2.
            for (const char* layer : {"dem", "streams", "basins"}) {
                cboInputs(i).AddItem(layer);
            }
        }
        // These indexes lie above those of the combos in the tests, so Tab goes through the inputs
        // first, then the name box, OK and Cancel.
        txtOutputs.SetTabIndex(10);
        cmdOK.SetTabIndex(11);
        cmdCancel.SetTabIndex(12);
    }

    void cmdOK_Click()
    {
        // Returning without Hide is what refuses the dialog: the form stays visible, and the
        // driver takes that as a refused answer unless a later step of the script hides it.
        if (txtOutputs.Text().empty()) {
            MsgBox("OutputLayer: fdr is not set.", kOkOnly + kExclamation, "Corelane");
            return;
        }
        // This is the one place that sets bOK, so it stays false when the user leaves a new form
        // by Cancel or the close box.
        bOK = true;
        Hide();
    }

    std::vector<std::string> m_inputs;
};

class FormTest : public testing::Test
{
  protected:
    // The active driver is shared beyond the fixture, so TearDown clears it. Otherwise a later
    // test could reach the scripts and records of this one.
    void SetUp() override { SetActiveDriver(driver); }
    void TearDown() override { SetActiveDriver(nullptr); }

    // GoogleTest builds a new fixture object for each test, so each starts with empty queues and
    // an empty record.
    std::shared_ptr<HeadlessDriver> driver = std::make_shared<HeadlessDriver>();
};

TEST_F(FormTest, LoadGrowsTheControlArraysInTwipsAndInTabOrder)
{
    frmLayers form({"Raw DEM", "Streams", "Sinks"});
    form.Load();
    struct Row {
        int index;
        Rect label;
        Rect combo;
        std::string caption;
    };
    for (const Row& row : {Row{0, {120, 120, 1500, 255}, {1700, 120, 3000, 315}, "Raw DEM"},
                           Row{1, {120, 500, 1500, 255}, {1700, 500, 3000, 315}, "Streams"},
                           Row{2, {120, 880, 1500, 255}, {1700, 880, 3000, 315}, "Sinks"}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(form.lblDesc(row.index).Bounds(), row.label);
        EXPECT_EQ(form.cboInputs(row.index).Bounds(), row.combo);
        EXPECT_EQ(form.lblDesc(row.index).Caption(), row.caption);
        EXPECT_EQ(form.cboInputs(row.index).ListCount(), 3);
        EXPECT_TRUE(form.cboInputs(row.index).Visible());
    }
    EXPECT_EQ(form.cboInputs.UBound(), 2);
    std::vector<std::string> order;
    // The expected order holds no labels, although the form has four of them by now: three in
    // lblDesc and lblOutput.
    for (Control* control : form.TabOrder()) {
        order.push_back(control->DisplayName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"cboInputs(0)", "cboInputs(1)", "cboInputs(2)",
                                               "txtOutputs", "cmdOK", "cmdCancel"}));
    // The lookup ignores case and takes the array index separately from the name.
    EXPECT_EQ(form.FindControl("CBOINPUTS", 2), &form.cboInputs(2));
    // The scale size is the window less its border and title: 5000 - 120 = 4880 wide and 3000 -
    // 450 = 2550 high.
    EXPECT_EQ(form.ScaleWidth(), 4880);
    EXPECT_EQ(form.ScaleHeight(), 2550);
}

TEST_F(FormTest, ScriptedUserChoosesTypesAndPressesOk)
{
    frmLayers form({"Raw DEM", "Streams"});
    // The whole script has to be queued before Show, because the modal Show runs it and returns
    // only afterwards.
    driver->WhenFormShows("frmLayers")
        .Choose("cboInputs(1)", "streams")
        .Type("txtOutputs", "fdr")
        .Press("cmdOK");
    form.Show(kModal);
    EXPECT_TRUE(form.bOK);
    // OK hides the form without unloading it, so the caller can still read the choices from its
    // controls.
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.IsLoaded());
    EXPECT_EQ(form.cboInputs(1).Text(), "streams");
    EXPECT_EQ(form.cboInputs(1).ListIndex(), 1);
    // The LostFocus entry comes from the Press step, which moves the focus from the name box to OK
    // before it clicks.
    EXPECT_EQ(form.log, (std::vector<std::string>{"cboInputs_Click 1", "txtOutputs_Change fdr",
                                                  "txtOutputs_LostFocus"}));
    EXPECT_EQ(driver->FormsShown(),
              (std::vector<FormRecord>{{"frmLayers", "Select Layers", true}}));
    EXPECT_EQ(driver->PendingAnswers(), 0u);
}

TEST_F(FormTest, RejectedOkShowsTheMessageAndTheFormStaysUntilCancel)
{
    frmLayers form({"Raw DEM"});
    // The first press is refused because the name box is empty. The second one hides the form, so
    // the driver finds it closed once the script has ended.
    driver->WhenFormShows("frmLayers").Press("cmdOK").Press("cmdCancel");
    // Giving the expected text ties the answer to this message: a box with another prompt would
    // fail the test instead of using the answer up.
    driver->AnswerMessageBox(kOk, "OutputLayer: fdr is not set.");
    form.Show(kModal);
    EXPECT_FALSE(form.bOK);
    EXPECT_EQ(driver->MessageBoxes(),
              (std::vector<MessageBoxRecord>{{"OutputLayer: fdr is not set.", "Corelane", kOkOnly,
                                              kExclamation, kDefaultButton1, kOk}}));
    std::vector<std::string> lines;
    for (const RecordEntry& entry : driver->Record()) {
        lines.push_back(HeadlessDriver::Describe(entry));
    }
    // The form line comes first because the driver records a form before it runs the script, and
    // the box is shown by a step of that script.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "form frmLayers \"Select Layers\" (modal)",
            "message box \"Corelane\": OutputLayer: fdr is not set. [OK, exclamation] -> OK"}));
}

TEST_F(FormTest, UnansweredModalFormFailsWithItsCaption)
{
    frmLayers form({"Raw DEM"});
    try {
        form.Show(kModal);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "No scripted answer for the modal form \"Select Layers\" (frmLayers).");
    }
    // A Show that throws must not leave the form on screen, or the second Show below would not
    // start from a hidden form.
    EXPECT_FALSE(form.Visible());
    driver->WhenFormShows("frmLayers").Press("cmdCancel");
    form.Show(kModal); // shown again, this time answered
    // Both attempts count, since the form is recorded before the driver looks for a script.
    EXPECT_EQ(driver->FormsShown().size(), 2u);
}

// Each case queues a script that cannot be carried out and compares the full error text. The
// driver is shared by the cases, which works because a script leaves its queue before its first
// step runs, so a failed one is not met again by the next case.
TEST_F(FormTest, ScriptStepsAUserCannotDoFailWithTheReason)
{
    struct Case {
        std::string name;
        std::function<void(FormScript&)> script;
        std::string message;
    };
    const std::vector<Case> cases{
        {"missing entry", [](FormScript& s) { s.Choose("cboInputs(0)", "rivers"); },
         "Cannot choose \"rivers\" in cboInputs(0) on form \"Select Layers\" (frmLayers): "
         "cboInputs(0) has no entry \"rivers\" (entries: \"dem\", \"streams\", \"basins\")."},
        {"disabled",
         [](FormScript& s) {
             // Run hands the step the form itself, which lets the script disable the button
             // between showing the form and pressing it.
             s.Run("disable OK", [](Form& f) {
                  f.GetControl("cmdOK").SetEnabled(false);
              }).Press("cmdOK");
         },
         "Cannot press cmdOK on form \"Select Layers\" (frmLayers): cmdOK is disabled."},
        {"typing into a list", [](FormScript& s) { s.Type("cboInputs(0)", "x"); },
         "Cannot type \"x\" into cboInputs(0) on form \"Select Layers\" (frmLayers): cboInputs(0) "
         "takes no typing."},
        {"unknown control", [](FormScript& s) { s.Press("cmdHelp"); },
         "Cannot press cmdHelp on form \"Select Layers\" (frmLayers): it has no control "
         "cmdHelp."},
        {"still open", [](FormScript& s) { s.Choose("cboInputs(0)", "dem"); },
         "The modal form \"Select Layers\" (frmLayers) is still shown after its scripted answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmLayers form({"Raw DEM"});
        // WhenFormShows returns a reference to the script already in the queue, so the steps added
        // here take effect without handing it back.
        c.script(driver->WhenFormShows("frmLayers"));
        try {
            form.Show(kModal);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            // The driver remembers only its first misfit, but each error carries the text of its
            // own failure, so later cases can be compared too.
            EXPECT_EQ(error.Description(), c.message);
        }
    }
}

TEST_F(FormTest, CloseBoxAsksQueryUnloadAndUnloadStartsAfresh)
{
    frmLayers form({"Raw DEM", "Streams"});
    driver->WhenFormShows("frmLayers").Type("txtOutputs", "fdr").CloseBox();
    form.Show(kModal);
    EXPECT_FALSE(form.IsLoaded());
    // Being the last entry also shows that emptying the name box during the unload logged no
    // Change event.
    EXPECT_EQ(form.log.back(), "QueryUnload 0");
    // The run-time elements are gone and the box is empty again until the next load.
    EXPECT_FALSE(form.cboInputs.Exists(1));
    EXPECT_EQ(form.txtOutputs.Text(), "");
    EXPECT_EQ(form.cboInputs(0).ListCount(), 0);
    // Accepting the defaults presses OK, which refuses an empty name: the form stays, and that
    // is an error of the run, not a hang, saying why the form refused.
    driver->SetAcceptDefaults(true);
    // The earlier script is used up, so this Show takes the default path: it focuses and clicks
    // OK, the message box gets its default answer, and the form is still visible afterwards.
    try {
        form.Show(kModal);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(), "The modal form \"Select Layers\" (frmLayers) refused its "
                                       "scripted answer: OutputLayer: fdr is not set.");
    }
    EXPECT_TRUE(form.cboInputs.Exists(1));
    // The reload fills an emptied list, so there are 3 entries and not 6.
    EXPECT_EQ(form.cboInputs(0).ListCount(), 3);
    EXPECT_EQ(driver->MessageBoxes().size(), 1u);
}

TEST_F(FormTest, QueryUnloadCanRefuseTheCloseBox)
{
    frmLayers form({"Raw DEM"});
    form.keepOnClose = true;
    // The close box step is refused and the script simply goes on. Whether the form is still
    // visible is checked after the last step, so the refusal in between is no error. Cancel then
    // hides the form, which leaves it loaded.
    driver->WhenFormShows("frmLayers").CloseBox().Press("cmdCancel");
    form.Show(kModal);
    EXPECT_TRUE(form.IsLoaded());
    EXPECT_FALSE(form.Visible());
}

TEST_F(FormTest, ProgrammaticChangesRaiseTheUsersEvents)
{
    frmLayers form({"Raw DEM"});
    form.Load();
    form.txtOutputs.SetText("wsh");
    form.txtOutputs.SetText("wsh"); // no change, no event
    form.cboInputs(0).SetListIndex(2);
    // Setting the text of this combo chooses the entry with that text, so it raises Click as
    // SetListIndex does.
    form.cboInputs(0).SetText("dem");
    EXPECT_EQ(form.log, (std::vector<std::string>{"txtOutputs_Change wsh", "cboInputs_Click 0",
                                                  "cboInputs_Click 0"}));
    EXPECT_THROW(form.cboInputs(0).SetText("rivers"), Error);
    // The last valid index is 2, so 3 is the first one refused.
    EXPECT_THROW(form.cboInputs(0).SetListIndex(3), Error);
    // Reading past the end gives an empty text, unlike setting an index there, which throws.
    EXPECT_EQ(form.cboInputs(0).List(7), "");
}

// A box that puts its proposal back when it is emptied (or holds no number) takes the typed
// number whole: typing goes over the selected text in one change, as a user's does, and the
// handler never sees the box empty or half typed.
TEST_F(FormTest, TypingReplacesTheTextInOneChange)
{
    frmLayers form({"Raw DEM"});
    std::vector<std::string> seen;
    // This replaces the handler the constructor set, so these changes go to seen and not to
    // form.log.
    form.txtOutputs.Change = [&] {
        seen.push_back(form.txtOutputs.Text());
        // SetText raises Change again from inside the handler. The nested call finds text in the
        // box and does not set it again, so the recursion ends after one level.
        if (form.txtOutputs.Text().empty())
            form.txtOutputs.SetText("77040");
    };
    form.Load();
    form.txtOutputs.SetText("77040");
    // The initial SetText has already been seen by the handler and must not count as typing.
    seen.clear();
    driver->WhenFormShows("frmLayers").Type("txtOutputs", "20000").Press("cmdCancel");
    form.Show(kModal);
    // If typing emptied the box first, the handler would put "77040" back and the list would hold
    // more than this one entry.
    EXPECT_EQ(seen, std::vector<std::string>{"20000"});
    EXPECT_EQ(form.txtOutputs.Text(), "20000");
    // The caret stands after the last of the five characters typed.
    EXPECT_EQ(form.txtOutputs.SelStart(), 5);
    // Typing nothing empties it, in one change too, and the handler then has its way.
    seen.clear();
    // Cancel only hid the form, so the box still holds "20000" and typing nothing is a real
    // change.
    driver->WhenFormShows("frmLayers").Type("txtOutputs", "").Press("cmdCancel");
    form.Show(kModal);
    // The empty text is the typed change, and "77040" comes from the handler's own nested change.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "77040"}));
    EXPECT_EQ(form.txtOutputs.Text(), "77040");
}

// What the user turns down is counted, whatever answers it: a Cancel button (Esc presses it),
// the close box, a message box answered Cancel, Abort or No, an input box or file dialog left;
// OK, Yes, a refused OK and an accepted one are not. The last message box is kept.
TEST_F(FormTest, TheUsersCancelsAndTheLastMessageAreCounted)
{
    frmLayers form({"Raw DEM"});
    const auto cancels = [&] { return driver->UserCancels(); };
    std::uint64_t before = cancels();
    // The first OK is refused with a message, the second is accepted. Neither may raise the count.
    driver->WhenFormShows("frmLayers").Press("cmdOK").Type("txtOutputs", "fdr").Press("cmdOK");
    driver->AnswerMessageBox(kOk);
    form.Show(kModal);
    EXPECT_EQ(cancels(), before);
    EXPECT_EQ(driver->MessagesShown(), 1u);
    EXPECT_EQ(driver->LastMessage(), "OutputLayer: fdr is not set.");
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {{"the Cancel button",
                                      [&] {
                                          driver->WhenFormShows("frmLayers").Press("cmdCancel");
                                          form.Show(kModal);
                                      }},
                                     {"Esc",
                                      [&] {
                                          // Key 27 is Esc, which presses the cancel button from
                                          // within the text box.
                                          driver->WhenFormShows("frmLayers").Key("txtOutputs", 27);
                                          form.Show(kModal);
                                      }},
                                     {"the close box",
                                      [&] {
                                          driver->WhenFormShows("frmLayers").CloseBox();
                                          form.Show(kModal);
                                      }},
                                     {"a message box answered No",
                                      [&] {
                                          driver->AnswerMessageBox(kNo);
                                          MsgBox("Go on?", kYesNo);
                                      }},
                                     {"a message box answered Cancel",
                                      [&] {
                                          driver->AnswerMessageBox(kCancel);
                                          MsgBox("Go on?", kOkCancel);
                                      }},
                                     {"an input box left", [&] {
                                          // An empty optional stands for leaving the box, which
                                          // differs from answering it with an empty text.
                                          driver->AnswerInputBox(std::nullopt);
                                          InputBox("Name?");
                                      }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on over the driver's life, so each case measures only its own increase.
        before = cancels();
        c.act();
        EXPECT_EQ(cancels(), before + 1);
    }
    before = cancels();
    driver->AnswerMessageBox(kYes);
    MsgBox("Go on?", kYesNo);
    EXPECT_EQ(cancels(), before);
    EXPECT_EQ(driver->LastMessage(), "Go on?");
}

TEST_F(FormTest, KeyPressCanDiscardTypedKeysAndEnterPressesTheDefaultButton)
{
    frmLayers form({"Raw DEM"});
    // The key comes by reference, and setting it to 0 discards it.
    form.txtOutputs.KeyPress = [](int& key) {
        if (key == ' ') {
            key = 0;
        }
    };
    form.txtOutputs.SetMaxLength(5);
    driver->WhenFormShows("frmLayers").Type("txtOutputs", "a b c d e").Key("txtOutputs", 13);
    form.Show(kModal);
    // The typed text has nine characters. The five letters survive a limit of 5 only if the
    // discarded spaces do not count; cutting the raw text to "a b c" first would leave "abc".
    EXPECT_EQ(form.txtOutputs.Text(), "abcde");
    EXPECT_TRUE(form.bOK);
}

TEST_F(FormTest, ARefusedEntryKeepsTheFocusAndOnlyACancelButtonLeavesIt)
{
    // The output box refuses an empty name when the focus is to move to a control that causes
    // validation: typing into a list, OK and Enter then go nowhere; Cancel does not validate.
    frmLayers form({"Raw DEM"});
    // Setting cancel keeps the focus in the box. The text is logged so that the refused tries can
    // be told from the accepted one.
    form.txtOutputs.Validate = [&](bool& cancel) {
        form.log.push_back("txtOutputs_Validate " + form.txtOutputs.Text());
        cancel = form.txtOutputs.Text().empty();
    };
    form.cmdCancel.SetCausesValidation(false);
    driver->WhenFormShows("frmLayers")
        .Type("txtOutputs", "")
        .Choose("cboInputs(0)", "dem")
        .Press("cmdOK")
        .Key("txtOutputs", 13)
        .Type("txtOutputs", "fdr")
        .Choose("cboInputs(0)", "streams")
        .Press("cmdCancel");
    form.Show(kModal);
    EXPECT_FALSE(form.bOK);
    EXPECT_EQ(form.cboInputs(0).Text(), "streams");
    // The three empty validations are the tries to reach the list, OK and Enter's default button.
    // The first Type changes nothing and so logs no Change. With "fdr" in the box the fourth
    // validation passes, the focus leaves and the list takes its choice.
    EXPECT_EQ(form.log, (std::vector<std::string>{"txtOutputs_Validate ", "txtOutputs_Validate ",
                                                  "txtOutputs_Validate ", "txtOutputs_Change fdr",
                                                  "txtOutputs_Validate fdr", "txtOutputs_LostFocus",
                                                  "cboInputs_Click 0"}));
    // The OK handler would have shown its message for the empty name, so no message box means that
    // neither OK nor Enter got as far as a click.
    EXPECT_EQ(driver->MessageBoxes().size(), 0u);

    // Cancel leaves a refused entry without a word.
    frmLayers again({"Raw DEM"});
    // This handler refuses any text, so the form can close only because Cancel does not cause
    // validation.
    again.txtOutputs.Validate = [](bool& cancel) { cancel = true; };
    again.cmdCancel.SetCausesValidation(false);
    driver->WhenFormShows("frmLayers").Type("txtOutputs", "x").Press("cmdCancel");
    again.Show(kModal);
    EXPECT_FALSE(again.Visible());
}

} // namespace
} // namespace platform::ui
