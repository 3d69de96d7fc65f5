#include "framework/common/clsWin32API.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace framework::common
{
namespace
{

TEST(clsWin32APITest, TopmostPlacementAndReadOnlySettings)
{
    clsWin32API api;
    platform::ui::Form form("frmInputs");
    EXPECT_EQ(api.SetTopMost(form, kHwndTopMost), 1);
    EXPECT_TRUE(form.TopMost());
    EXPECT_EQ(api.SetTopMost(form, kHwndNoTopMost), 1);
    EXPECT_FALSE(form.TopMost());
    EXPECT_EQ(api.SetTopMost(form, 12345), 0);

    std::string value = "before";
    EXPECT_FALSE(api.GetKeyValue(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                                 "PATH", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(api.FindWindow("ThunderFormDC", "Select Layers"), 0);
}

TEST(clsWin32APITest, NoSystemInformationProgramIsStarted)
{
    auto driver = std::make_shared<platform::ui::HeadlessDriver>();
    auto previous = platform::ui::SetActiveDriver(driver);
    driver->AnswerMessageBox(platform::ui::kOk);
    clsWin32API().StartSysInfo();
    ASSERT_EQ(driver->MessageBoxes().size(), 1u);
    EXPECT_EQ(driver->MessageBoxes()[0].text, "System Information Is Unavailable At This Time");
    EXPECT_EQ(driver->MessageBoxes()[0].title, "Corelane");
    platform::ui::SetActiveDriver(previous);
}

} // namespace
} // namespace framework::common
