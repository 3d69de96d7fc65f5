#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <string>

namespace tools::attributes
{

/// "Store Area Outlets": the method and its tolerance. OK checks the tolerance of the chosen
/// method (and, for Junction Intersect, asks whether the flow direction is set) and hides the
/// form with Result() 0; Cancel, a refused question or the close box leave -1.
class frmStoreAreaOutlets final : public platform::ui::Form
{
  public:
    frmStoreAreaOutlets();

    std::string sHelpFileName;
    std::string sHelpTopic;
    int Result() const { return m_result; }
    bool bIntersectMethod = false;
    bool bDrainIDMethod = false;
    bool bNextDownIDMethod = false;
    double BufferTolerance = 0.0;
    double SearchTolerance = 0.0;
    bool ReqUp = true;
    bool ReqLengths = true;
    bool ReqLDownInArea = false;

    platform::ui::Frame fraMethod{*this, "fraMethod", {120, 60, 5175, 2295}};
    platform::ui::OptionButton optIntersect{*this, "optIntersect", {240, 300, 2415, 255}};
    platform::ui::Label lblIntTolerance{*this, "lblIntTolerance", {480, 660, 1455, 255}};
    platform::ui::TextBox txtIntTolerance{*this, "txtIntTolerance", {1980, 620, 855, 285}};
    platform::ui::Label lblIntUnits{*this, "lblIntUnits", {2940, 660, 975, 255}};
    platform::ui::CommandButton cmdJIAdv{*this, "cmdJIAdv", {3960, 600, 1095, 315}};
    platform::ui::OptionButton optDrainID{*this, "optDrainID", {240, 1080, 2415, 255}};
    platform::ui::Label lblTolerance{*this, "lblTolerance", {480, 1440, 1455, 255}};
    platform::ui::TextBox txtTolerance{*this, "txtTolerance", {1980, 1400, 855, 285}};
    platform::ui::Label lblUnits{*this, "lblUnits", {2940, 1440, 975, 255}};
    platform::ui::OptionButton optNextDownID{*this, "optNextDownID", {240, 1860, 2415, 255}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1080, 2460, 1095, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {2280, 2460, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3480, 2460, 1095, 375}};

  private:
    void cmdOK_Click();
    int m_result = -1;
};

/// "Junction Intersect - Advanced Options": the two requirements of the junction-intersect
/// search, read from and written back to the parent form.
class frmJIntOp final : public platform::ui::Form
{
  public:
    explicit frmJIntOp(frmStoreAreaOutlets& parent);

    platform::ui::Label lblHeading{*this, "lblHeading", {120, 60, 5415, 255}};
    platform::ui::Label lblText{*this, "lblText", {120, 360, 5415, 615}};
    platform::ui::Frame fraOptions{*this, "fraOptions", {120, 1080, 5415, 2415}};
    platform::ui::Label lblRequire{*this, "lblRequire", {240, 300, 5055, 255}};
    platform::ui::CheckBox chkUpLength{*this, "chkUpLength", {240, 660, 2415, 255}};
    platform::ui::OptionButton OptUpLength{*this, "OptUpLength", {2760, 660, 855, 255}};
    platform::ui::CheckBox chkAllLengths{*this, "chkAllLengths", {240, 1020, 2415, 255}};
    platform::ui::OptionButton OptAllLengths{*this, "OptAllLengths", {2760, 1020, 855, 255}};
    platform::ui::Label lblInfo{*this, "lblInfo", {240, 1380, 5055, 975}};
    // The two pictures share one place beside the requirements; one is shown at a time.
    platform::ui::Image imgUpLength{*this, "imgUpLength", {3720, 600, 1575, 735}};
    platform::ui::Image imgAllLengths{*this, "imgAllLengths", {3720, 600, 1575, 735}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1800, 3600, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3000, 3600, 1095, 375}};

  private:
    void ShowInfo(bool upLength);
    frmStoreAreaOutlets& m_parent;
};

} // namespace tools::attributes
