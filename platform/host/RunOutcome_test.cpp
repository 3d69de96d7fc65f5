// How a command's run ends, from what its command reports and what the user did: a cancel the
// user made, a refusal the program made, a refusal passed over in silence, an error in a form's
// event, and reports from work outside the run.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/ICommand.h"
#include "platform/host/TestCommand.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace platform::host
{
namespace
{

// A command whose click is what the test gives it.
class clsScripted final : public test::TestCommand
{
  public:
    clsScripted() : TestCommand("clsScripted", "Scripted") {}
    void OnClick() override { click(); }

    std::function<void()> click;
};

// A dialog with OK, which its check may refuse, and Cancel.
class frmAsk final : public ui::Form
{
  public:
    frmAsk() : ui::Form("frmAsk")
    {
        cmdOK.SetCaption("OK");
        cmdOK.SetDefault(true);
        cmdCancel.SetCaption("Cancel");
        cmdCancel.SetCancel(true);
        cmdOK.Click = [this] {
            if (refuse) {
                ui::MsgBox("InputLayer: DEM is not set.");
                Application::ReportRefusal("InputLayer: DEM is not set.");
                return;
            }
            Application::WithdrawRefusal();
            accepted = true;
            Hide();
        };
        cmdCancel.Click = [this] { Hide(); };
    }
    bool refuse = true;
    bool accepted = false;
    ui::CommandButton cmdOK{*this, "cmdOK", {120, 120, 1000, 375}};
    ui::CommandButton cmdCancel{*this, "cmdCancel", {1200, 120, 1000, 375}};
};

class RunOutcomeTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ComponentCategories::Instance().Clear();
        AddCommand<clsScripted>(registry, "QvRunTest", "clsScripted");
        driver->SetAcceptDefaults(true); // message boxes are answered OK
        ui::SetActiveDriver(driver);
        app = Application::Create(registry, ComponentCategories::Instance());
        app->Start();
        command = std::dynamic_pointer_cast<clsScripted>(app->GetCommand("QvRunTest.clsScripted"));
    }
    void TearDown() override
    {
        app->Shutdown();
        ui::SetActiveDriver(nullptr);
        ComponentCategories::Instance().Clear();
    }

    struct Outcome {
        sys::OutputRun::State state;
        std::string reason;
        bool operator==(const Outcome&) const = default;
        friend void PrintTo(const Outcome& outcome, std::ostream* out)
        {
            *out << int(outcome.state) << " \"" << outcome.reason << "\"";
        }
    };
    // Runs the click in a run of its own, as the command line does, and says how it ended.
    Outcome Click(std::function<void()> click)
    {
        command->click = std::move(click);
        sys::OutputRun run;
        try {
            app->ExecuteCommand("QvRunTest.clsScripted");
        } catch (const std::exception&) {
            // the run keeps the failure
        }
        run.End();
        return {run.GetState(), run.Reason()};
    }

    com::ComponentRegistry registry;
    std::shared_ptr<ui::HeadlessDriver> driver = std::make_shared<ui::HeadlessDriver>();
    std::shared_ptr<Application> app;
    std::shared_ptr<clsScripted> command;
};

using State = sys::OutputRun::State;

TEST_F(RunOutcomeTest, ACancelIsTheUsersOnlyWhenTheUserTurnedSomethingDown)
{
    struct Case {
        const char* name;
        std::function<void()> click;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"Cancel pressed",
         [&] {
             frmAsk form;
             driver->WhenFormShows("frmAsk").Press("cmdCancel");
             form.Show(ui::kModal);
             Application::ReportCancel("OperationCancelled.");
         },
         {State::Cancelled, "OperationCancelled."}},
        {"a question answered No",
         [&] {
             driver->AnswerMessageBox(ui::kNo);
             ui::MsgBox("Overwrite?", ui::kYesNo);
             Application::ReportCancel("");
         },
         {State::Cancelled, Application::kCancelledText}},
        {"Esc of the cancel tracker",
         [&] {
             app->GetCancelTracker().PressEscape();
             app->GetCancelTracker().Continue();
             Application::ReportCancel("Stopped at row 3.");
         },
         {State::Cancelled, "Stopped at row 3."}},
        {"Esc after the command's last check",
         [&] {
             app->GetCancelTracker().Continue();
             app->GetCancelTracker().PressEscape();
         },
         {State::Cancelled, Application::kCancelledText}},
        {"a check's refusal, then the form closed",
         [&] {
             frmAsk form;
             driver->WhenFormShows("frmAsk").Press("cmdOK").Run("close",
                                                                [](ui::Form& f) { f.Hide(); });
             form.Show(ui::kModal);
             Application::ReportCancel("OperationCancelled.");
         },
         {State::Failed, "InputLayer: DEM is not set."}},
        {"a message, then a cancel nobody made",
         [&] {
             driver->AnswerMessageBox(ui::kOk);
             ui::MsgBox("Please save the Plotvane document before continuing.");
             Application::ReportCancel("OperationCancelled.");
         },
         {State::Failed, "Please save the Plotvane document before continuing."}},
        {"a cancel without a word or an act",
         [&] { Application::ReportCancel(""); },
         {State::Cancelled, Application::kCancelledText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Click(c.click), c.outcome);
    }
}

TEST_F(RunOutcomeTest, ARefusalPassedOverInSilenceFailsTheRunUnlessMendedOrCancelled)
{
    // Refused, and the command just returns: the run fails with the refusal.
    EXPECT_EQ(Click([&] {
                  frmAsk form;
                  driver->WhenFormShows("frmAsk").Press("cmdOK").Run("close",
                                                                     [](ui::Form& f) { f.Hide(); });
                  form.Show(ui::kModal);
              }),
              (Outcome{State::Failed, "InputLayer: DEM is not set."}));
    // Refused, mended, accepted: a success.
    EXPECT_EQ(Click([&] {
                  frmAsk form;
                  driver->WhenFormShows("frmAsk")
                      .Press("cmdOK")
                      .Run("mend", [&](ui::Form&) { form.refuse = false; })
                      .Press("cmdOK");
                  form.Show(ui::kModal);
              }),
              (Outcome{State::Committed, ""}));
    // Refused, then cancelled by the user: the user's cancel, although the command said nothing.
    EXPECT_EQ(Click([&] {
                  frmAsk form;
                  driver->WhenFormShows("frmAsk").Press("cmdOK").Press("cmdCancel");
                  form.Show(ui::kModal);
              }),
              (Outcome{State::Cancelled, Application::kCancelledText}));
    // A refusal outside a command's run is nobody's.
    Application::ReportRefusal("InputLayer: DEM is not set.");
    EXPECT_EQ(Click([] {}), (Outcome{State::Committed, ""}));
}

// A command that goes quietly after the user turned its dialog down was cancelled: the dialog's
// Cancel, Esc or close box. Not when the dialog was accepted, when only a dialog shown from the
// dialog's own event was cancelled, when a later dialog of the command was accepted, or when
// the dialog made outputs before it closed (its work was applied, then the dialog dismissed).
TEST_F(RunOutcomeTest, ACommandWhoseDialogTheUserLeftEndsCancelled)
{
    struct Case {
        const char* name;
        std::function<void(frmAsk& form, frmAsk& inner)> click;
        Outcome outcome;
    };
    const Outcome cancelled{State::Cancelled, Application::kCancelledText};
    const Outcome committed{State::Committed, ""};
    const auto show = [](frmAsk& form) { form.Show(ui::kModal); };
    const std::vector<Case> cases = {
        {"Cancel",
         [&](frmAsk& form, frmAsk&) {
             driver->WhenFormShows("frmAsk").Press("cmdCancel");
             show(form);
         },
         cancelled},
        {"Esc",
         [&](frmAsk& form, frmAsk&) {
             driver->WhenFormShows("frmAsk").Key("cmdOK", 27);
             show(form);
         },
         cancelled},
        {"the close box",
         [&](frmAsk& form, frmAsk&) {
             driver->WhenFormShows("frmAsk").CloseBox();
             show(form);
         },
         cancelled},
        {"OK",
         [&](frmAsk& form, frmAsk&) {
             form.refuse = false;
             driver->WhenFormShows("frmAsk").Press("cmdOK");
             show(form);
         },
         committed},
        {"a dialog shown from the dialog's event cancelled, the dialog accepted",
         [&](frmAsk& form, frmAsk& inner) {
             form.refuse = false;
             driver->WhenFormShows("frmAsk")
                 .Run("ask", [&](ui::Form&) { show(inner); })
                 .Press("cmdOK");
             driver->WhenFormShows("frmAsk").Press("cmdCancel"); // the inner dialog's
             show(form);
         },
         committed},
        {"a first dialog cancelled, a second accepted",
         [&](frmAsk& form, frmAsk& second) {
             driver->WhenFormShows("frmAsk").Press("cmdCancel");
             show(form);
             second.refuse = false;
             driver->WhenFormShows("frmAsk").Press("cmdOK");
             show(second);
         },
         committed},
        {"outputs made, then the dialog dismissed",
         [&](frmAsk& form, frmAsk&) {
             struct Kept final : sys::RunParticipant {
                 void Commit() override {}
                 void Rollback() noexcept override {}
             };
             driver->WhenFormShows("frmAsk")
                 .Run("apply",
                      [](ui::Form&) { sys::OutputRun::Current()->Join(std::make_shared<Kept>()); })
                 .Press("cmdCancel");
             show(form);
         },
         committed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmAsk form;
        frmAsk inner;
        EXPECT_EQ(Click([&] { c.click(form, inner); }), c.outcome);
    }
}

TEST_F(RunOutcomeTest, AnErrorAFaceCaughtFromAFormsEventFailsTheRun)
{
    EXPECT_EQ(Click([&] { driver->NoteEventError("1, The field is missing."); }),
              (Outcome{State::Failed, "1, The field is missing."}));
}

// A failure is told as the user was shown it: with the cause an error's handler told where it
// happened, when the command reports only its own summary; with the last message when it gives
// no reason at all.
TEST_F(RunOutcomeTest, AFailureIsToldWithTheCauseTheUserWasShown)
{
    const auto told = [](const std::string& text) {
        try {
            throw std::runtime_error(text);
        } catch (const std::exception& e) {
            ui::MsgBox(e.what());
        }
    };
    struct Case {
        const char* name;
        std::function<void()> click;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a cause told, then the summary",
         [&] {
             ui::MsgBox("Would you like to overwrite the dataset ?", ui::kYesNo);
             told("7, The row cannot be stored: database or disk is full");
             told("Could not compute adjoint catchment!");
             Application::ReportFailure("Could not compute adjoint catchment!");
         },
         "Could not compute adjoint catchment! (7, The row cannot be stored: database or disk "
         "is full)"},
        {"the cause is the text reported",
         [&] {
             told("From: QrfBatch\r\n5, The workbook cannot be read.");
             Application::ReportFailure("5, The workbook cannot be read.");
         },
         "5, The workbook cannot be read."},
        {"a plain message is no cause",
         [&] {
             ui::MsgBox("Warning: the fields are of different types.");
             Application::ReportFailure("The records of Catchment were not removed.");
         },
         "The records of Catchment were not removed."},
        {"no reason, after a message",
         [&] {
             ui::MsgBox("The key field is not set.");
             Application::ReportFailure("");
         },
         "The key field is not set."},
        {"no reason, no message", [] { Application::ReportFailure(""); }, Application::kFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Click(c.click), (Outcome{State::Failed, c.reason}));
    }
}

TEST_F(RunOutcomeTest, ReportsFromWorkOutsideTheRunStillEndIt)
{
    EXPECT_EQ(Click([] {
                  const sys::OutsideRun outside;
                  EXPECT_EQ(sys::OutputRun::Current(), nullptr);
                  Application::ReportFailure("You must select features.");
              }),
              (Outcome{State::Failed, "You must select features."}));
    EXPECT_EQ(Click([] {
                  const sys::OutsideRun outside;
                  const sys::OutsideRun nested;
                  Application::ReportCancel("Operation cancelled!");
              }),
              (Outcome{State::Cancelled, "Operation cancelled!"}));
    // Without any run, reports go nowhere.
    Application::ReportFailure("nothing runs");
    EXPECT_EQ(sys::OutputRun::Reported(), nullptr);
}

} // namespace
} // namespace platform::host
