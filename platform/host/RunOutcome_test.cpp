// How a command's run ends, from what its command reports and what the user did: a cancel the
// user made, a refusal the program made, a refusal passed over in silence, an error in a form's
// event, and reports from work outside the run.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/ICommand.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace platform::host
{
namespace
{

// A command whose click is what the test gives it.
class clsScripted final : public ICommand
{
  public:
    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return "Scripted"; }
    std::string Category() override { return "Tests"; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override { return {}; }
    std::string Message() override { return {}; }
    std::string Name() override { return "clsScripted"; }
    std::string Tooltip() override { return {}; }
    void OnCreate(const com::ObjectPtr&) override {}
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
    // Refused, then cancelled by the user: the command's own end stands (here, nothing).
    EXPECT_EQ(Click([&] {
                  frmAsk form;
                  driver->WhenFormShows("frmAsk").Press("cmdOK").Press("cmdCancel");
                  form.Show(ui::kModal);
              }),
              (Outcome{State::Committed, ""}));
    // A refusal outside a command's run is nobody's.
    Application::ReportRefusal("InputLayer: DEM is not set.");
    EXPECT_EQ(Click([] {}), (Outcome{State::Committed, ""}));
}

TEST_F(RunOutcomeTest, AnErrorAFaceCaughtFromAFormsEventFailsTheRun)
{
    EXPECT_EQ(Click([&] { driver->NoteEventError("1, The field is missing."); }),
              (Outcome{State::Failed, "1, The field is missing."}));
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
