#include "utilities/frmNerinIDEdit.h"

#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "utilities/ToolgroveCommand.h"
#include "utilities/modToolgrove.h"

#include <algorithm>

namespace utilities
{

namespace
{
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
// The largest identifier a long integer field holds.
constexpr double kLargestIdentifier = 2147483647.0;
} // namespace

frmNerinIDEdit::frmNerinIDEdit() : platform::ui::Form("frmNerinIDEdit")
{
    SetSize(4650, 2000);
    SetTopMost(true);
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    cmdOK.SetDefault(true);
    cmdCancel.SetCancel(true);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] {
        CancelEdit();
        Unload();
    };
    QueryUnload = [this](int&, int reason) {
        // Closing the window after Add is a Cancel: the row made for it does not stay.
        if (reason == platform::ui::kFormControlMenu)
            CancelEdit();
    };
    OnUnload = [this](int&) {
        m_row.reset();
        Raise(false);
    };
}

void frmNerinIDEdit::init(std::shared_ptr<platform::gdb::Row> row, const std::string& tableName,
                          const std::string& oidFieldName, bool bAdd)
{
    Load();
    m_row = std::move(row);
    m_tableName = tableName;
    m_oidFieldName = oidFieldName;
    m_bAdd = bAdd;
    SetCaption(tableName == "NERINIDTABLE" ? "Edit NerinID Table" : "Edit LayerKey Table");
    if (!m_row)
        return;
    const std::string keyField = tableName == "NERINIDTABLE" ? "NERINID" : "LAYERKEY";
    const auto& fields = m_row->GetFields();
    for (int i = 0; i < fields.Count(); ++i) {
        const auto& field = fields[i];
        if (field.name == m_oidFieldName || field.type == platform::gdb::FieldType::Geometry)
            continue;
        const bool second = field.name == keyField;
        (second ? Label2 : Label1).SetCaption(field.name);
        (second ? Text2 : Text1).SetText(m_row->ValueText(i));
        (second ? Text2 : Text1).SetTag(std::to_string(i));
    }
}

void frmNerinIDEdit::cmdOK_Click()
{
    if (Trimmed(Text1.Text()).empty()) {
        ShowMessage("Entry for " + Label1.Caption() + " cannot be blank.");
        return;
    }
    if (Label2.Caption() != "NERINID") {
        if (Trimmed(Text2.Text()).empty()) {
            ShowMessage("Entry for " + Label2.Caption() + " cannot be blank.");
            return;
        }
    } else if (!modToolgrove::IsInRange(Text2.Text(), 0, kLargestIdentifier)) {
        ShowMessage(Text2.Text() + " is not a valid entry for " + Label2.Caption());
        return;
    }
    if (!m_row)
        return;
    try {
        const std::string second =
            Label2.Caption() == "NERINID" ? Trimmed(Text2.Text()) : Text2.Text();
        m_row->SetValue(std::stoi(Text1.Tag()), Text1.Text());
        m_row->SetValue(std::stoi(Text2.Tag()), second);
        m_row->Store();
    } catch (const std::exception& error) {
        ShowClickError("frmNerinIDEdit", error);
        return;
    }
    m_bAdd = false; // stored: the row stays whatever comes next
    Raise(true);
    Unload();
}

void frmNerinIDEdit::CancelEdit()
{
    if (m_bAdd && m_row) {
        try {
            if (m_row->HasOID()) // a new row is stored only by OK
                m_row->Delete();
        } catch (const std::exception& error) {
            ShowClickError("frmNerinIDEdit", error);
        }
        m_bAdd = false;
        Raise(false);
    }
    m_row.reset();
}

void frmNerinIDEdit::Raise(bool bOK)
{
    if (EditComplted)
        EditComplted(bOK);
}

} // namespace utilities
