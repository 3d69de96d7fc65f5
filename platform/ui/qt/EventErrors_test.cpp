// An error a form's handler did not trap, on the window: shown in a box, the window still usable,
// and counted by the driver, so that the run under way ends as failed.
#include "platform/com/Error.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/qt/QtDriver.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <gtest/gtest.h>

namespace platform::ui::qt
{
namespace
{

using namespace testing_support;

class frmFaulty final : public Form
{
  public:
    frmFaulty() : Form("frmFaulty")
    {
        SetCaption("Faulty");
        SetSize(4000, 2000);
        cmdGo.SetCaption("Go");
        cmdClose.SetCaption("Close");
        cmdGo.Click = [] {
            throw Error(errors::kNotFound, "frmFaulty", "The field NerinID is not found.");
        };
        cmdClose.Click = [this] { Hide(); };
    }
    CommandButton cmdGo{*this, "cmdGo", {120, 120, 1000, 375}};
    CommandButton cmdClose{*this, "cmdClose", {1200, 120, 1000, 375}};
};

TEST(WindowEventErrors, AnUntrappedErrorIsShownAndCountedForTheRun)
{
    TestApplication();
    auto window = std::make_shared<QtDriver>();
    const auto previous = SetActiveDriver(window);
    WindowUser user;
    user.WhenFormShows("frmFaulty", [](FormWindow& shown) {
        Press(shown, "cmdGo");
        // The box of the error is answered, and the window still takes the next click.
        WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 200);
        Press(shown, "cmdClose");
    });
    frmFaulty form;
    form.Show(kModal);
    SetActiveDriver(previous);
    EXPECT_EQ(user.Failures(), std::vector<std::string>{});
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(window->EventErrors(), 1u);
    EXPECT_EQ(window->LastEventError(), "The field NerinID is not found.");
    EXPECT_TRUE(WaitFor([&] {
        return user.MessageTexts() == std::vector<std::string>{"The field NerinID is not found."};
    }));
}

} // namespace
} // namespace platform::ui::qt
