#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ListView.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextBox.h"

#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvField;
class QvFields;
} // namespace framework

namespace basin::regression
{

/// "Select Parameters": the watershed's similarity parameters with their values and tolerance
/// ranges in percent; a double-click on a row edits its range ("NA" leaves the parameter out).
/// OK writes every row's range into "DefaultRange" of its definition's additional parameters
/// (the caller's own collections); Cancel and the close box leave them as they were. The caller
/// calls init, shows the form modal, reads bCancel and chkSameRegion, then unloads it.
class frmSetFields final : public platform::ui::Form
{
  public:
    frmSetFields();

    /// True after Cancel or the close box, false after OK.
    bool bCancel = true;

    void init(std::shared_ptr<framework::QvFields> fields);
    /// The empty list with its three columns sized from the list's width.
    void ResetLvwFields();
    /// One row per definition, in the collection's order.
    void FillLvwFields(const framework::QvFields& fields);
    /// The status bar's one text.
    void ShowMessage(const std::string& text);

    /// The text a value shows in the VALUE column: formatted by the pattern ("0.0000" when
    /// empty) when it is a number, as it stands otherwise.
    static std::string ValueText(const std::string& value, const std::string& format);

    platform::ui::ListView lvwFields{*this, "lvwFields", {90, 45, 4200, 2805}};
    platform::ui::CheckBox chkSameRegion{*this, "chkSameRegion", {180, 2925, 4065, 285}};
    platform::ui::TextBox txtValue{*this, "txtValue", {2340, 810, 1140, 330}};
    platform::ui::Frame Frame1{*this, "Frame1", {360, 3285, 3615, 735}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {225, 225, 1050, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1305, 225, 1050, 375}};
    platform::ui::CommandButton Cancel{*this, "Cancel", {2385, 225, 1050, 375}};
    platform::ui::StatusBar StatusBar1{*this, "StatusBar1", {0, 4140, 4620, 315}};

  private:
    void Form_Load();
    void Form_Resize();
    void lvwFields_DblClick();
    void lvwFields_MouseMove();
    void PositionEditor(platform::ui::Control& editor, int row, std::size_t column);
    void ApplyRangeEntry(const std::string& text);
    void CloseEditor();
    void cmdOK_Click();

    std::shared_ptr<framework::QvFields> m_fields;
    /// The definition of each row, by row.
    std::vector<std::shared_ptr<framework::QvField>> m_rowFields;
    /// The row whose RANGE cell the editor edits (-1 while it is closed).
    int m_editRow = -1;
};

} // namespace basin::regression
