#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{
class QvField;
class QvFields;
} // namespace framework

namespace basin::params
{

/// "Select Parameters": the user ticks the watershed parameters to compute; the choice becomes
/// each definition's Required flag. The caller calls init, shows the form modal, reads
/// bCancelled and, when it is false, cQvFields (the caller's own collection).
class frmSelection final : public platform::ui::Form
{
  public:
    frmSelection();

    /// The definitions handed to init (the caller's collection itself).
    std::shared_ptr<framework::QvFields> cQvFields;
    /// True from the moment the form is loaded until OK is accepted.
    bool bCancelled = true;

    /// Fills the list (entries sorted; each preselected by its Required flag, or all but
    /// IMPERV2MI when bSelectAllFields is non-zero); returns 0.
    std::int16_t init(std::shared_ptr<framework::QvFields> cQvFieldsIn, std::int16_t CallerIDIn,
                      std::int16_t bSelectAllFields);

    /// The text of a definition's entry: the TagName padded to 25 characters, " [", the
    /// description and "]"; the TagName alone when the description is empty or the TagName.
    static std::string EntryText(const std::string& tagName, const std::string& desc);

    platform::ui::CheckBox chkSelectAll{*this, "chkSelectAll", {135, 90, 2850, 240}};
    platform::ui::ListBox lstFields{*this, "lstFields", {90, 405, 2925, 1950}};
    platform::ui::Frame Frame1{*this, "Frame1", {360, 4230, 2925, 675}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {510, 210, 825, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {1575, 210, 825, 375}};

  private:
    std::int16_t m_callerId = 0;
    bool m_guard = false;

    void Form_Load();
    void Form_Resize();
    void chkSelectAll_Click();
    void lstFields_Click();
    void cmdOK_Click();
    std::shared_ptr<framework::QvField> DefinitionOf(int index) const;
};

} // namespace basin::params
