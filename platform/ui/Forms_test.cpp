/*
 * Follows one default form instance through showing, lookup by name, resizing, unloading and
 * showing again, to check that the same object comes back with fresh contents.
 */
#include "platform/ui/CommandButton.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/TextBox.h"

#include <gtest/gtest.h>

namespace platform::ui
{
namespace
{

class frmSocket final : public Form
{
  public:
    frmSocket() : Form("frmSocket")
    {
        SetCaption("Socket");
        OnLoad = [this] { ++loads; };
        Resize = [this] {
            // Without the guard a small window would give the box a negative size: a scale height
            // of 400 less 500 is -100.
            if (ScaleWidth() > 500 && ScaleHeight() > 500) {
                txtLog.Move(50, 50, ScaleWidth() - 200, ScaleHeight() - 500);
            }
        };
    }
    int loads = 0;
    TextBox txtLog{*this, "txtLog", {50, 50, 1000, 1000}};
};

TEST(FormsTest, DefaultInstancesLoadFreshAfterUnloadAndAreFoundByName)
{
    auto driver = std::make_shared<HeadlessDriver>();
    SetActiveDriver(driver);
    Forms forms;
    auto form = forms.Default<frmSocket>();
    EXPECT_EQ(forms.Default<frmSocket>(), form);
    EXPECT_FALSE(forms.IsLoaded("frmSocket"));
    form->Show(kModeless);
    EXPECT_TRUE(forms.IsLoaded("  FRMSOCKET "));
    EXPECT_EQ(forms.Find("frmsocket"), form);
    // The window leaves a scale area of 6000 by 4500, and Resize takes 200 and 500 off it: 5800 by
    // 4000.
    form->SetSize(6120, 4950); // the list follows the window, as its Resize lays it out
    EXPECT_EQ(form->txtLog.Bounds(), (Rect{50, 50, 5800, 4000}));
    form->txtLog.SetText("3 processing/msg exchanges.");
    form->Unload();
    EXPECT_FALSE(forms.IsLoaded("frmSocket"));
    EXPECT_EQ(form->txtLog.Text(), "");
    form->Show(kModeless);
    // One load per Show, as the Unload in between discarded the first.
    EXPECT_EQ(form->loads, 2);
    forms.UnloadAll();
    EXPECT_TRUE(forms.Loaded().empty());
    SetActiveDriver(nullptr);
}

} // namespace
} // namespace platform::ui
