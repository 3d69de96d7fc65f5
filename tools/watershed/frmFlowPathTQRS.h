#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"
#include "tools/watershed/StreamThresholds.h"

namespace tools::watershed
{

/// "Stream Thresholds": the big and the small stream threshold of the TQRS longest flow path,
/// each as a number of cells and as an area in square kilometres, kept consistent by dCF. The
/// command fills the boxes and shows the form modally; it then reads bCancelled and the two
/// cells boxes.
class frmFlowPathTQRS final : public platform::ui::Form
{
  public:
    frmFlowPathTQRS();

    /// True when the dialog was cancelled or closed, false after OK.
    bool bCancelled = true;
    /// Square kilometres per cell, set by the command before the dialog shows.
    double dCF = 1.0;

    platform::ui::Frame Frame1{*this, "Frame1", {120, 120, 3975, 1335}};
    platform::ui::Label Label1{*this, "Label1", {120, 360, 1455, 375}};
    platform::ui::TextBox txtCellsBig{*this, "txtCellsBig", {1800, 360, 2055, 315}};
    platform::ui::Label Label2{*this, "Label2", {120, 840, 1815, 375}};
    platform::ui::TextBox txtAreaBig{*this, "txtAreaBig", {1800, 840, 2055, 285}};
    platform::ui::Frame Frame2{*this, "Frame2", {120, 1560, 3975, 1335}};
    platform::ui::Label Label4{*this, "Label4", {120, 360, 1455, 375}};
    platform::ui::TextBox txtCellsSmall{*this, "txtCellsSmall", {1800, 360, 2055, 315}};
    platform::ui::Label Label3{*this, "Label3", {120, 840, 1815, 375}};
    platform::ui::TextBox txtAreaSmall{*this, "txtAreaSmall", {1800, 840, 2055, 285}};
    platform::ui::Frame Frame3{*this, "Frame3", {120, 2880, 3975, 735}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {829, 3120, 975, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2396, 3120, 975, 375}};

  private:
    void Check(StreamThresholds::Box box, platform::ui::TextBox& converted, bool& cancel);
    StreamThresholds::Boxes Texts() const;
};

} // namespace tools::watershed
