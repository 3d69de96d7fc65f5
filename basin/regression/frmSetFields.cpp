/*
 * Lists fields with their value and range and lets the user edit the range in a text box laid over
 * the list. init fills the rows and m_rowFields side by side, so a row number finds its field. A
 * double click opens the box, and Enter or loss of focus closes it and checks the entry. Edits
 * stay in the list's cells until OK writes them to the fields' additional parameters, so
 * cancelling drops them.
 */
#include "basin/regression/frmSetFields.h"

#include "basin/params/SupportingData.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/NumberFormat.h"
#include "platform/com/Variant.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

namespace basin::regression
{

namespace
{

using params::NumberOf;
using params::Trim;
using params::Upper;
using platform::com::Variant;

// Counts list columns from 0. The FIELD column is the item's own text and not a sub-item, so the
// same RANGE cell is subItems.at(1).
constexpr std::size_t kRangeColumn = 2; // FIELD, VALUE, RANGE
constexpr int kEnter = 13;

std::string RangeText(framework::QvField& field)
{
    // A missing or blank range is shown as NA, and OK then stores that "NA" in the field.
    const std::string range = field.GetAdditionalParams()->GetValueString("DefaultRange");
    return Trim(range).empty() ? std::string("NA") : range;
}

} // namespace

frmSetFields::frmSetFields() : platform::ui::Form("frmSetFields")
{
    SetCaption("Select Parameters");
    SetSize(4740, 4860);
    chkSameRegion.SetCaption("Stream gages from the same region.");
    chkSameRegion.SetToolTipText(
        "When checked, include only the stream gages from the same region as that of watershed.");
    for (auto* button : {&cmdOK, &cmdHelp, &Cancel}) {
        button->SetContainer("Frame1");
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
    }
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    Cancel.SetCaption("Cancel");

    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
    lvwFields.DblClick = [this] { lvwFields_DblClick(); };
    lvwFields.MouseMove = [this](int, int, float, float) { lvwFields_MouseMove(); };
    txtValue.KeyPress = [this](int& keyAscii) {
        if (keyAscii != kEnter)
            return;
        keyAscii = 0; // the entry is taken here, not by a default button
        CloseEditor();
    };
    txtValue.LostFocus = [this] { CloseEditor(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [] {
        platform::ui::MsgBox("Double click on the Range's cell to edit the range value [in "
                             "percentage]\r\nThe parameters with range value = NA will not be "
                             "included.");
    };
    Cancel.Click = [this] {
        bCancel = true;
        Hide();
    };
    // Closing the form from its control menu counts as Cancel. Other reasons for unloading leave
    // bCancel as it was.
    QueryUnload = [this](int&, int reason) {
        if (reason == platform::ui::kFormControlMenu)
            bCancel = true;
    };
}

void frmSetFields::Form_Load()
{
    txtValue.SetVisible(false);
    SetTopMost(true);
    chkSameRegion.SetValue(1);
}

void frmSetFields::init(std::shared_ptr<framework::QvFields> fields)
{
    Load();
    // Clears the rows of an earlier call first, so a null fields pointer leaves an empty list and
    // not the old one.
    ResetLvwFields();
    m_fields = std::move(fields);
    if (m_fields)
        FillLvwFields(*m_fields);
}

void frmSetFields::ResetLvwFields()
{
    // Grid lines, full-row selection and one-click activation are how every list view of the
    // drivers looks; there are no style bits to add.
    lvwFields.ClearAll();
    // The shares add up to less than the whole: a width of 4000 gives 1900, 1000 and 800, leaving
    // 300 free.
    const int width = lvwFields.Width();
    lvwFields.AddColumn("FIELD", int(width * 1.9 / 4));
    lvwFields.AddColumn("VALUE", width / 4);
    lvwFields.AddColumn("RANGE", width / 5);
    m_rowFields.clear();
    m_editRow = -1;
}

std::string frmSetFields::ValueText(const std::string& value, const std::string& format)
{
    // Text that is no number is shown unchanged. A number without a format gets four decimals, so
    // 12.5 becomes 12.5000.
    const auto number = NumberOf(value);
    if (!number)
        return value;
    return platform::com::FormatNumber(*number, format.empty() ? "0.0000" : format);
}

void frmSetFields::FillLvwFields(const framework::QvFields& fields)
{
    for (const auto& field : fields) {
        auto& row = lvwFields.AddListItem(field->Name());
        const auto params = field->GetAdditionalParams();
        row.subItems = {ValueText(field->Value(), params->GetValueString("Format")),
                        RangeText(*field)};
        row.tag = field->Name();
        // Must be added once per row and in the same order, because the mouse and OK handlers look
        // fields up by row index.
        m_rowFields.push_back(field);
    }
}

void frmSetFields::ShowMessage(const std::string& text) { StatusBar1.SetText(text); }

void frmSetFields::lvwFields_DblClick()
{
    try {
        const int row = lvwFields.SelectedRow();
        if (row < 0)
            return;
        // The box starts with the current range, whichever column was double-clicked. A row
        // without that sub-item makes at() throw, which the second handler reports.
        txtValue.SetText(lvwFields.ListItems().at(std::size_t(row)).subItems.at(1));
        txtValue.SetVisible(true);
        PositionEditor(txtValue, row, kRangeColumn);
        // From here on CloseEditor takes the entry. While m_editRow is -1 it ignores the box.
        m_editRow = row;
        txtValue.SetFocus();
    } catch (const platform::Error& e) {
        platform::ui::MsgBox("From lvwFields_DblClick: " + std::to_string(e.Number()) + ", " +
                             e.Description());
    } catch (const std::exception& e) {
        platform::ui::MsgBox("From lvwFields_DblClick: 0, " + std::string(e.what()));
    }
}

void frmSetFields::PositionEditor(platform::ui::Control& editor, int row, std::size_t column)
{
    // RowTop and ColumnLeft are offsets within the list, so the list's own position is added to
    // place the editor on the form.
    editor.SetTop(lvwFields.Top() + lvwFields.RowTop(row));
    editor.SetLeft(lvwFields.Left() + lvwFields.ColumnLeft(column) + 40);
    if (editor.Kind() != platform::ui::ControlKind::ComboBox)
        editor.SetHeight(lvwFields.RowHeight());
    editor.SetWidth(lvwFields.ColumnWidth(column));
}

void frmSetFields::CloseEditor()
{
    if (m_editRow < 0)
        return;
    // The entry is applied while m_editRow still names its row. The row is then reset before the
    // box is hidden, so a LostFocus raised by the hiding finds -1 and does not apply the entry
    // twice.
    ApplyRangeEntry(txtValue.Text());
    m_editRow = -1;
    txtValue.SetVisible(false);
}

void frmSetFields::ApplyRangeEntry(const std::string& text)
{
    if (m_editRow < 0 || std::size_t(m_editRow) >= lvwFields.ListItems().size())
        return;
    auto& cell = lvwFields.ListItems()[std::size_t(m_editRow)].subItems.at(1);
    const auto number = NumberOf(text);
    // Accepts a number above 0 or NA in either case and with blanks around it, and stores the text
    // as typed. 0, -5 and an empty entry leave the old range in place.
    if ((number && *number > 0) || Upper(Trim(text)) == "NA") {
        cell = text;
        return;
    }
    platform::ui::MsgBox(text + " is not a valid range entry.\r\nRange value is not changed.");
}

void frmSetFields::lvwFields_MouseMove()
{
    // The row under the pointer, not the selected one, decides whose description the status bar
    // shows. Off the rows, the last description stays.
    const int row = lvwFields.HitTest();
    if (row < 0 || std::size_t(row) >= m_rowFields.size() || !m_rowFields[std::size_t(row)])
        return;
    ShowMessage(m_rowFields[std::size_t(row)]->Desc());
}

void frmSetFields::cmdOK_Click()
{
    const auto& rows = lvwFields.ListItems();
    // Writes back every row, edited or not, as text. The double bound keeps the index inside both
    // lists.
    for (std::size_t i = 0; i < rows.size() && i < m_rowFields.size(); ++i)
        m_rowFields[i]->GetAdditionalParams()->SetValue(Variant(rows[i].subItems.at(1)),
                                                        "DefaultRange");
    bCancel = false;
    Hide();
}

void frmSetFields::Form_Resize()
{
    // A minimized or maximized form keeps its layout as it is.
    if (WindowState() != platform::ui::kNormal)
        return;
    if (Width() < 500 || Height() < 1600)
        SetSize(500, 1600);
    const int listWidth = Width() - 400;
    const int listHeight = Height() - 1650 - chkSameRegion.Height();
    lvwFields.SetWidth(listWidth);
    lvwFields.SetHeight(listHeight);
    Frame1.SetLeft((Width() - Frame1.Width()) / 2);
    // The check box's height cancels out here, so the frame's top is the form's height less 1520:
    // 3340 for a height of 4860.
    Frame1.SetTop(listHeight + chkSameRegion.Height() + 130);
    if (!lvwFields.ColumnHeaders().empty()) {
        // The first column gets a larger share than in ResetLvwFields: a form 4740 wide has a list
        // of 4340 and columns of 2284, 1085 and 868, together 4237.
        lvwFields.SetColumnWidth(0, int(listWidth / 1.9));
        lvwFields.SetColumnWidth(1, listWidth / 4);
        lvwFields.SetColumnWidth(2, listWidth / 5);
    }
}

} // namespace basin::regression
