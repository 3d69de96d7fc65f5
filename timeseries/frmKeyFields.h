#pragma once

#include "platform/com/Object.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace framework::common
{
class dCollection;
}
namespace platform::gdb
{
class FeatureClass;
}

namespace timeseries
{

/// Through this a dialog hands its outcome to the command that registered with it: bOk True
/// after OK with the results in dMsgs by key, False after Cancel with no collection.
class IDialogHolder : public virtual platform::com::Object
{
  public:
    virtual void CallBack(bool& bOk, std::shared_ptr<framework::common::dCollection>& dMsgs) = 0;
};

/// The registration of a dialog's holder.
class IDialogHolderReg
{
  public:
    virtual ~IDialogHolderReg() = default;
    /// Keeps the holder; a null one leaves the kept holder as it is.
    virtual void Register(std::shared_ptr<IDialogHolder> pDialogHolderIn) = 0;
    virtual void UnRegister() = 0;
};

/// "Select Key Fields For ID Transfer": the key field of the From and of the To layer, each
/// chosen from the class's fields of whole-number, text, identifier and similar kinds.
class frmKeyFields final : public platform::ui::Form, public IDialogHolderReg
{
  public:
    frmKeyFields();

    /// Loads the form and fills the two lists, DefaultKey selected where it is; false, and
    /// nothing changed, when a class is missing.
    bool Init(const std::shared_ptr<platform::gdb::FeatureClass>& pFCFrom,
              const std::shared_ptr<platform::gdb::FeatureClass>& pFCTo,
              const std::string& DefaultKey);
    void Register(std::shared_ptr<IDialogHolder> pDialogHolderIn) override;
    void UnRegister() override { m_holder.reset(); }

    platform::ui::Label lblKeyFrom{*this, "lblKeyFrom", {120, 180, 2400, 285}};
    platform::ui::ComboBox cboFromKeyField{*this, "cboFromKeyField", {2580, 135, 2295, 315}};
    platform::ui::Label lblKeyTo{*this, "lblKeyTo", {120, 630, 2400, 285}};
    platform::ui::ComboBox cboToKeyField{*this, "cboToKeyField", {2580, 585, 2295, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {5010, 135, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {5010, 585, 1095, 375}};

  private:
    void cmdOK_Click();
    void cmdCancel_Click();

    std::shared_ptr<IDialogHolder> m_holder;
    bool m_canClose = false;
};

} // namespace timeseries
