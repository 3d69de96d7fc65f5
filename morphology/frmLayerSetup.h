#pragma once

#include "framework/ILayerForm.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <string>

namespace morphology
{

/// The data-management dialog: the fifteen morphology layers and tables, and the terrain model
/// (TIN or GRID) the characterisation commands use, stored as IsTerrainTIN.
class frmLayerSetup final : public platform::ui::Form, public framework::ILayerForm
{
  public:
    frmLayerSetup();

    bool bOk = false;
    std::string sHelpTopic;
    std::string sHelpFileName;

    platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() override { return &cboinputs; }
    platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() override { return nullptr; }
    void init(framework::common::dCollection& dUserFormParams,
              framework::QvProgWorkMgr& pProgworkMgrIn,
              framework::clsInputProcessor& pProcessorIn) override;
    platform::ui::Form& Window() override { return *this; }
    bool bOK() const override { return bOk; }

    platform::ui::ControlArray<platform::ui::Label> lblDesc{*this, "lblDesc"};
    platform::ui::Frame Frame2{*this, "Frame2"};
    platform::ui::Label Label1{*this, "Label1"};
    platform::ui::OptionButton optTIN{*this, "optTIN"};
    platform::ui::OptionButton optGRID{*this, "optGRID"};
    platform::ui::Frame Frame1{*this, "Frame1"};
    platform::ui::Frame Frame3{*this, "Frame3"};
    platform::ui::Label Label2{*this, "Label2"};
    platform::ui::Label Label4{*this, "Label4"};
    platform::ui::ControlArray<platform::ui::ComboBox> cboinputs{*this, "cboinputs"};
    platform::ui::Frame fraButton{*this, "fraButton"};
    platform::ui::CommandButton cmdOK{*this, "cmdOK"};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp"};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel"};

  private:
    void cmdOK_Click();
    void cmdCancel_Click();

    framework::QvProgWorkMgr* m_manager = nullptr;
    framework::clsInputProcessor* m_processor = nullptr; // lives until the modal Show returns
};

} // namespace morphology
