#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>

namespace framework
{
class QvFields;
}

namespace tools::shell
{

/// "Select Parameters": the watershed parameters to compute, one checked item per parameter
/// definition; the check marks are written back into the definitions' Required flags.
class frmSelection final : public platform::ui::Form
{
  public:
    frmSelection();

    /// Lists the definitions (tag name padded to 25 characters, then " [<Desc>]" when the
    /// description differs from the tag), checked as their Required flags; a non-zero caller
    /// code lets OK close the window with nothing checked. Returns 0.
    std::int16_t Init(std::shared_ptr<framework::QvFields> cQvFieldsIn, std::int16_t CallerIDIn);

    std::shared_ptr<framework::QvFields> cQvFields;
    bool bCancelled = true;

    platform::ui::ListBox lstFields{*this, "lstFields", {120, 120, 5400, 3600}};
    platform::ui::CheckBox chkSelectAll{*this, "chkSelectAll", {120, 3840, 3000, 255}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {3360, 4200, 1000, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {4500, 4200, 1000, 375}};

  private:
    std::int16_t m_callerId = 0;
    bool m_clearingSelectAll = false;
};

} // namespace tools::shell
