#include "tools/shell/frmSelection.h"

#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>

namespace tools::shell
{

namespace
{

/// The tag name an item shows: the text before its first "[", trimmed.
std::string TagOfItem(const std::string& item)
{
    std::string tag = item.substr(0, item.find('['));
    const auto first = tag.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return tag.substr(first, tag.find_last_not_of(' ') - first + 1);
}

} // namespace

frmSelection::frmSelection() : platform::ui::Form("frmSelection")
{
    SetCaption("Select Parameters");
    SetSize(5760, 5100);
    lstFields.SetSorted(true);
    lstFields.SetStyle(platform::ui::ListBox::kCheckBoxStyle);
    lstFields.SetFont("Courier New", 8, false);
    chkSelectAll.SetCaption("Select all parameters");
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    OnLoad = [this] {
        SetTopMost(true);
        bCancelled = true;
    };
    cmdOK.Click = [this] {
        bool any = false;
        for (int i = 0; i < lstFields.ListCount(); ++i) {
            const bool checked = lstFields.Selected(i);
            if (cQvFields)
                if (auto field = cQvFields->GetQvFieldByTagName(TagOfItem(lstFields.List(i))))
                    field->SetRequired(checked);
            any = any || checked;
        }
        if (any || m_callerId != 0) {
            bCancelled = false;
            Unload();
            return;
        }
        platform::ui::MsgBox("You need to select at least one parameter.");
    };
    cmdCancel.Click = [this] {
        bCancelled = true;
        Hide();
    };
    lstFields.Click = [this] {
        const int index = lstFields.ListIndex();
        if (index < 0 || !cQvFields)
            return;
        auto field = cQvFields->GetQvFieldByTagName(TagOfItem(lstFields.List(index)));
        if (!field)
            return;
        field->SetRequired(lstFields.Selected(index));
        if (!field->Required() && chkSelectAll.Value() != 0) {
            m_clearingSelectAll = true;
            chkSelectAll.SetValue(0);
            m_clearingSelectAll = false;
        }
    };
    chkSelectAll.Click = [this] {
        if (m_clearingSelectAll)
            return;
        for (int i = 0; i < lstFields.ListCount(); ++i)
            lstFields.SetSelected(i, chkSelectAll.Value() != 0);
    };
}

std::int16_t frmSelection::Init(std::shared_ptr<framework::QvFields> cQvFieldsIn,
                                std::int16_t CallerIDIn)
{
    cQvFields = std::move(cQvFieldsIn);
    m_callerId = CallerIDIn;
    lstFields.Clear();
    bool allChecked = true;
    if (cQvFields) {
        for (const auto& field : *cQvFields) {
            std::string item = field->TagName();
            const std::string desc = field->Desc();
            if (!desc.empty() && desc != field->TagName()) {
                item += item.size() > 25 ? std::string(5, ' ') : std::string(25 - item.size(), ' ');
                item += " [" + desc + "]";
            }
            lstFields.AddItem(item);
            // The list is sorted: find where the item went.
            for (int i = 0; i < lstFields.ListCount(); ++i)
                if (lstFields.List(i) == item)
                    lstFields.SetSelected(i, field->Required());
            allChecked = allChecked && field->Required();
        }
    }
    if (allChecked) {
        m_clearingSelectAll = true;
        chkSelectAll.SetValue(1);
        m_clearingSelectAll = false;
    }
    return 0;
}

} // namespace tools::shell
