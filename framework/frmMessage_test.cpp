/*
 * Checks the shared message window under a headless driver: its texts, its layout, and the change
 * from modeless to modal. Every test starts from a reset context, because the window is kept there
 * and would otherwise carry its caption and state over.
 */
#include "framework/Corelane9Context.h"
#include "framework/frmMessage.h"
#include "platform/ui/HeadlessDriver.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

class MessageWindow : public ::testing::Test
{
  protected:
    // The previous driver is kept so that TearDown can put it back.
    void SetUp() override
    {
        Corelane9Context::Instance().Reset();
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override
    {
        // The context is reset while the headless driver is still active, so whatever it releases
        // does not meet the restored one.
        Corelane9Context::Instance().Reset();
        platform::ui::SetActiveDriver(m_previous);
    }
    platform::ui::HeadlessDriver& ui() { return *m_driver; }

  private:
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST_F(MessageWindow, TitleIsKeptWhenNoneIsGiven)
{
    auto window = frmMessage::Shared();
    EXPECT_EQ(frmMessage::Shared(), window);
    EXPECT_EQ(window->Caption(), "Message");
    EXPECT_EQ(window->Width(), 11385);
    EXPECT_EQ(window->Height(), 4215);
    window->ShowMessage("<FrameworkConfig/>", "XML in QMD");
    EXPECT_EQ(window->txtMessage.Text(), "<FrameworkConfig/>");
    EXPECT_EQ(window->Caption(), "XML in QMD");
    // An empty title leaves the caption alone while the text is still replaced.
    window->ShowMessage("second", "");
    EXPECT_EQ(window->Caption(), "XML in QMD");
    EXPECT_EQ(window->txtMessage.Text(), "second");
    EXPECT_TRUE(window->txtMessage.MultiLine());
}

TEST_F(MessageWindow, ShownTopmostAndTheBoxFollowsTheSize)
{
    auto window = frmMessage::Shared();
    window->Show(platform::ui::kModeless);
    EXPECT_TRUE(window->TopMost());
    ASSERT_EQ(ui().FormsShown().size(), 1u);
    EXPECT_EQ(ui().FormsShown()[0].name, "frmMessage");
    // The box is 200 narrower and 500 lower than the window: 11385 - 200 = 11185 and 4215 - 500 =
    // 3715.
    EXPECT_EQ(window->txtMessage.Bounds(), (platform::ui::Rect{100, 100, 11185, 3715}));

    window->SetSize(6000, 3000);
    EXPECT_EQ(window->txtMessage.Bounds(), (platform::ui::Rect{100, 100, 5800, 2500}));
    window->SetSize(1000, 3000); // too small: the box keeps its place and size
    EXPECT_EQ(window->txtMessage.Bounds(), (platform::ui::Rect{100, 100, 5800, 2500}));
    // Here the height alone is too small, where the case above had too little width.
    window->SetSize(5000, 900);
    EXPECT_EQ(window->txtMessage.Bounds(), (platform::ui::Rect{100, 100, 5800, 2500}));
    window->Unload();
}

// A diagnostic left open modeless does not swallow the report that a later command shows modal.
TEST_F(MessageWindow, AModalMessageAfterAModelessOneIsShownModal)
{
    frmMessage::Present("diagnostic", "From the slope", platform::ui::kModeless);
    std::string seen;
    // Queued after the modeless showing, so the script meets the modal one.
    ui().WhenFormShows("frmMessage")
        .Run("read the window",
             [&](platform::ui::Form& form) {
                 seen = form.Caption() + ": " + form.GetControl("txtMessage").Text();
             })
        .CloseBox();
    frmMessage::Present("summary", "Results:", platform::ui::kModal);
    // The double colon comes from the title's own colon followed by the separator.
    EXPECT_EQ(seen, "Results:: summary");
    const auto shown = ui().FormsShown();
    // Both showings are of the same window; Present hides it in between to change its mode.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[0].modal);
    EXPECT_TRUE(shown[1].modal);
    EXPECT_FALSE(frmMessage::Shared()->Visible());
}

} // namespace
} // namespace framework
