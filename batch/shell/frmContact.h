#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"

#include <array>
#include <string_view>

namespace batch::shell
{

/// The contact dialog: the name, organisation, phone and e-mail of the contact person, kept as
/// the parameters of the configuration function "ContactInfo" (the batch run logs read them).
/// Loading fills the boxes from the configuration; OK writes the four values (making an element
/// the configuration lacks) and hides the dialog, so that it keeps what was typed; Cancel unloads
/// it without writing.
class frmContact final : public platform::ui::Form
{
  public:
    frmContact();

    /// The configuration function and its parameters, in the order of the boxes.
    static constexpr std::string_view kFunction = "ContactInfo";
    static constexpr std::array<std::string_view, 4> kParameters = {
        "ContactName", "ContactOrganization", "ContactPhone", "ContactEmail"};

    platform::ui::Label lblName{*this, "lblName"};
    platform::ui::TextBox txtName{*this, "txtName"};
    platform::ui::Label lblOrg{*this, "lblOrg"};
    platform::ui::TextBox txtOrg{*this, "txtOrg"};
    platform::ui::Label lblPhone{*this, "lblPhone"};
    platform::ui::TextBox txtPhone{*this, "txtPhone"};
    platform::ui::Label lblEmail{*this, "lblEmail"};
    platform::ui::TextBox txtEmail{*this, "txtEmail"};
    platform::ui::CommandButton cmdOK{*this, "cmdOK"};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp"};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel"};

  private:
    std::array<platform::ui::TextBox*, 4> Boxes();
    void Form_Load();
    void cmdOK_Click();
    void cmdHelp_Click();
};

} // namespace batch::shell
