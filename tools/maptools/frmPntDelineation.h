#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

namespace tools::maptools
{

/// "Point Delineation": the name and description of a point and its watershed (25 characters
/// each, the width of the fields they go to). The caller reads bCancelled and the two texts and
/// unloads it.
class frmPntDelineation final : public platform::ui::Form
{
  public:
    frmPntDelineation();

    bool bCancelled = true;

    platform::ui::Frame Frame1{*this, "Frame1", {120, 120, 3735, 1575}};
    platform::ui::Label Label1{*this, "Label1", {240, 600, 855, 255}};
    platform::ui::Label Label2{*this, "Label2", {240, 1080, 855, 255}};
    platform::ui::TextBox txtName{*this, "txtName", {1320, 720, 2175, 285}};
    platform::ui::TextBox txtComment{*this, "txtComment", {1320, 1200, 2175, 285}};
    platform::ui::Frame Frame2{*this, "Frame2", {120, 1680, 3735, 735}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {645, 1920, 975, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2205, 1920, 975, 375}};
};

} // namespace tools::maptools
