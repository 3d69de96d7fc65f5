#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

namespace tools::maptools
{

/// "Batch Point Generation": the name and description of a batch point (25 characters each) and
/// its two switches BatchDone ("0" at load) and SnapOn ("1" at load). The caller reads
/// bCancelled and the controls and unloads it.
class frmBatchPointGeneration final : public platform::ui::Form
{
  public:
    frmBatchPointGeneration();

    bool bCancelled = true;

    platform::ui::Frame Frame1{*this, "Frame1", {120, 120, 3735, 2055}};
    platform::ui::Label lblName{*this, "lblName", {240, 480, 975, 255}};
    platform::ui::TextBox txtName{*this, "txtName", {1320, 480, 2175, 285}};
    platform::ui::Label lblDescription{*this, "lblDescription", {240, 900, 975, 255}};
    platform::ui::TextBox txtDescription{*this, "txtDescription", {1320, 900, 2175, 285}};
    platform::ui::Label lblBatchDone{*this, "lblBatchDone", {240, 1320, 975, 255}};
    platform::ui::ComboBox cboBatchDone{*this, "cboBatchDone", {1320, 1320, 735, 315}};
    platform::ui::Label lblSnapOn{*this, "lblSnapOn", {240, 1740, 975, 255}};
    platform::ui::ComboBox cboSnapOn{*this, "cboSnapOn", {1320, 1740, 735, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {645, 2400, 975, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2205, 2400, 975, 375}};
};

} // namespace tools::maptools
