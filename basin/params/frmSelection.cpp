#include "basin/params/frmSelection.h"

#include "basin/params/SupportingData.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>

namespace basin::params
{

frmSelection::frmSelection() : platform::ui::Form("frmSelection")
{
    SetCaption("Select Parameters");
    SetSize(3615, 5340);
    chkSelectAll.SetCaption("Select all parameters");
    lstFields.SetStyle(platform::ui::ListBox::kCheckBoxStyle);
    lstFields.SetSorted(true);
    lstFields.SetFont("Courier New", 9.75, false);
    cmdOK.SetContainer("Frame1");
    cmdCancel.SetContainer("Frame1");
    cmdOK.SetCaption("OK");
    cmdOK.SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetFont(platform::ui::kDialogFontName, 8.25, true);

    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
    chkSelectAll.Click = [this] { chkSelectAll_Click(); };
    lstFields.Click = [this] { lstFields_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] {
        bCancelled = true;
        Hide();
    };
}

std::string frmSelection::EntryText(const std::string& tagName, const std::string& desc)
{
    if (desc.empty() || desc == tagName)
        return tagName;
    const std::size_t pad = tagName.size() > 25 ? 5 : 25 - tagName.size();
    return tagName + std::string(pad, ' ') + " [" + desc + "]";
}

std::int16_t frmSelection::init(std::shared_ptr<framework::QvFields> cQvFieldsIn,
                                std::int16_t CallerIDIn, std::int16_t bSelectAllFields)
{
    Load();
    cQvFields = std::move(cQvFieldsIn);
    m_callerId = CallerIDIn;
    lstFields.Clear();
    bool all = true;
    if (cQvFields)
        for (const auto& field : *cQvFields) {
            const std::string text = EntryText(field->TagName(), field->Desc());
            lstFields.AddItem(text);
            int index = 0;
            for (int i = 0; i < lstFields.ListCount(); ++i)
                if (lstFields.List(i) == text)
                    index = i;
            const bool selected = bSelectAllFields != 0
                                      ? Upper(Trim(field->TagName())) != "IMPERV2MI"
                                      : field->Required();
            lstFields.SetSelected(index, selected);
            all = all && selected;
        }
    m_guard = true;
    chkSelectAll.SetValue(all ? 1 : 0);
    m_guard = false;
    return 0;
}

std::shared_ptr<framework::QvField> frmSelection::DefinitionOf(int index) const
{
    if (!cQvFields || index < 0 || index >= lstFields.ListCount())
        return nullptr;
    const std::string entry = lstFields.List(index);
    return cQvFields->GetQvFieldByTagName(Trim(entry.substr(0, entry.find('['))));
}

void frmSelection::Form_Load()
{
    SetTopMost(true);
    bCancelled = true;
    m_guard = false;
    Form_Resize();
}

void frmSelection::Form_Resize()
{
    const int width = std::max(Width(), 3500);
    const int height = std::max(Height(), 5500);
    chkSelectAll.SetTop(120);
    chkSelectAll.SetLeft(120);
    lstFields.SetTop(chkSelectAll.Height() + 30 + 120);
    lstFields.SetLeft(30);
    lstFields.SetWidth(width - 120);
    lstFields.SetHeight(height - chkSelectAll.Height() - 750 - Frame1.Height());
    Frame1.SetTop(lstFields.Top() + lstFields.Height() + 60);
    Frame1.SetLeft((width - Frame1.Width()) / 2 - 30);
}

void frmSelection::chkSelectAll_Click()
{
    if (m_guard)
        return;
    const bool checked = chkSelectAll.Value() == 1;
    for (int i = 0; i < lstFields.ListCount(); ++i)
        lstFields.SetSelected(i, checked);
}

void frmSelection::lstFields_Click()
{
    const int index = lstFields.ListIndex();
    auto field = DefinitionOf(index);
    if (!field)
        return;
    field->SetRequired(lstFields.Selected(index));
    if (!field->Required()) {
        m_guard = true;
        chkSelectAll.SetValue(0);
        m_guard = false;
    }
}

void frmSelection::cmdOK_Click()
{
    int selected = 0;
    for (int i = 0; i < lstFields.ListCount(); ++i) {
        if (auto field = DefinitionOf(i))
            field->SetRequired(lstFields.Selected(i));
        if (lstFields.Selected(i))
            ++selected;
    }
    if (selected > 0 || m_callerId != 0) {
        bCancelled = false;
        Unload();
        return;
    }
    platform::ui::MsgBox("You need to select at least one parameter.");
}

} // namespace basin::params
