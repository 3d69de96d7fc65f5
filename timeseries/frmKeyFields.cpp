#include "timeseries/frmKeyFields.h"

#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/ui/DialogFont.h"

namespace timeseries
{

namespace
{

/// The kinds of field a key can be held in: not single, double, date, geometry or blob.
bool CanHoldKey(platform::gdb::FieldType type)
{
    using platform::gdb::FieldType;
    return type != FieldType::Single && type != FieldType::Double && type != FieldType::Date &&
           type != FieldType::Geometry && type != FieldType::Blob;
}

void Fill(platform::ui::ComboBox& list, const platform::gdb::FeatureClass& fc,
          const std::string& defaultKey)
{
    list.Clear();
    for (const auto& field : fc.GetFields())
        if (CanHoldKey(field.type))
            list.AddItem(field.name);
    if (list.ListCount() > 0)
        framework::modUtils::cboSetText(list, defaultKey);
}

} // namespace

frmKeyFields::frmKeyFields() : platform::ui::Form("frmKeyFields")
{
    SetCaption("Selct key fields for from and to layer.");
    SetSize(6300, 1500);
    cboFromKeyField.SetStyle(platform::ui::ComboBox::kDropDownList);
    cboToKeyField.SetStyle(platform::ui::ComboBox::kDropDownList);
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    OnLoad = [this] { m_canClose = false; };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    QueryUnload = [this](int& cancel, int) {
        if (!m_canClose)
            cancel = 1;
    };
    OnUnload = [this](int&) { m_holder.reset(); };
}

bool frmKeyFields::Init(const std::shared_ptr<platform::gdb::FeatureClass>& pFCFrom,
                        const std::shared_ptr<platform::gdb::FeatureClass>& pFCTo,
                        const std::string& DefaultKey)
{
    if (!pFCFrom || !pFCTo)
        return false;
    Load();
    SetCaption("Select Key Fields For ID Transfer");
    lblKeyFrom.SetCaption("From Layer (" + pFCFrom->AliasName() + "):");
    lblKeyTo.SetCaption("To Layer (" + pFCTo->AliasName() + "):");
    Fill(cboFromKeyField, *pFCFrom, DefaultKey);
    Fill(cboToKeyField, *pFCTo, DefaultKey);
    return true;
}

void frmKeyFields::Register(std::shared_ptr<IDialogHolder> pDialogHolderIn)
{
    if (pDialogHolderIn)
        m_holder = std::move(pDialogHolderIn);
}

void frmKeyFields::cmdOK_Click()
{
    m_canClose = true;
    if (!m_holder)
        return;
    auto results = std::make_shared<framework::common::dCollection>();
    results->Add(platform::com::Variant(cboFromKeyField.Text()), "FROMKEYFIELD");
    results->Add(platform::com::Variant(cboToKeyField.Text()), "TOKEYFIELD");
    bool ok = true;
    auto holder = m_holder;
    holder->CallBack(ok, results);
    Unload();
}

void frmKeyFields::cmdCancel_Click()
{
    m_canClose = true;
    if (auto holder = m_holder) {
        bool ok = false;
        std::shared_ptr<framework::common::dCollection> none;
        holder->CallBack(ok, none);
    }
    Unload();
}

} // namespace timeseries
