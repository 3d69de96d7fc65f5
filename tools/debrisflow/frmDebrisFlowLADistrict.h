#pragma once

#include "framework/ILayerForm.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/TextBox.h"

#include <memory>
#include <string>

namespace platform::host
{
class Layer;
}

namespace tools::debrisflow
{

/// The form of Debris Flow Computation (LA District): the drainage areas, longest flow paths and
/// basin outlets of the request, the fields of the peak flow, the one-hour maximum precipitation
/// and the fire factor (the floating-point fields of the drainage-area and outlet layers, as
/// "<layer>.<field>"), and the field that receives the debris flow, chosen or created in the
/// drainage-area layer. OK hides the form; the worker reads the choices from its members and
/// writes the basins it could not compute into lstStatus.
class frmDebrisFlowLADistrict final : public platform::ui::Form, public framework::ILayerForm
{
  public:
    frmDebrisFlowLADistrict();

    bool bOk = false;
    std::string sHelpFileName;
    std::string sHelpTopic;
    std::shared_ptr<platform::host::Layer> m_pFLayerPeakFlow;
    std::string m_sFieldnamePeakFlow;
    std::shared_ptr<platform::host::Layer> m_pFLayerRainfall; ///< none without a rainfall field
    std::string m_sFieldnameRainfall;
    std::shared_ptr<platform::host::Layer> m_pFLayerFireFactor;
    std::string m_sFieldnameFireFactor;
    std::shared_ptr<platform::host::Layer> m_pFLayerDebrisFlow;
    std::string m_sFieldnameDebrisFlow;

    platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() override { return &cboinputs; }
    platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() override { return nullptr; }
    void init(framework::common::dCollection& dUserFormParams,
              framework::QvProgWorkMgr& pProgworkMgrIn,
              framework::clsInputProcessor& pProcessorIn) override;
    platform::ui::Form& Window() override { return *this; }
    bool bOK() const override { return bOk; }

    platform::ui::Frame fraInputLayers{*this, "fraInputLayers"};
    platform::ui::ControlArray<platform::ui::Label> lblInputs{*this, "lblInputs"};
    platform::ui::ControlArray<platform::ui::ComboBox> cboinputs{*this, "cboinputs"};
    platform::ui::Frame fraInputFields{*this, "fraInputFields"};
    platform::ui::Label lblPeakFlow{*this, "lblPeakFlow"};
    platform::ui::ComboBox cboPeakFlow{*this, "cboPeakFlow"};
    platform::ui::Label lblRainfall{*this, "lblRainfall"};
    platform::ui::ComboBox cboRainfall{*this, "cboRainfall"};
    platform::ui::Label lblFireFactor{*this, "lblFireFactor"};
    platform::ui::ComboBox cboFireFactor{*this, "cboFireFactor"};
    platform::ui::Frame fraOutputField{*this, "fraOutputField"};
    platform::ui::Label lblPeakflowField{*this, "lblPeakflowField"};
    platform::ui::ComboBox cboDebrisField{*this, "cboDebrisField"};
    platform::ui::CheckBox chkCreateDebrisField{*this, "chkCreateDebrisField"};
    platform::ui::TextBox txtDebrisField{*this, "txtDebrisField"};
    platform::ui::Frame fraCommands{*this, "fraCommands"};
    platform::ui::CommandButton cmdOK{*this, "cmdOK"};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp"};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel"};
    // Beyond the visible width: no user reaches them.
    platform::ui::CheckBox chkStatus{*this, "chkStatus"};
    platform::ui::ListBox lstStatus{*this, "lstStatus"};
    platform::ui::Label lblFireFactorBox{*this, "lblFireFactorBox"};
    platform::ui::TextBox txtFireFactor{*this, "txtFireFactor"};

  private:
    void InputClick(int index);
    void ApplyCreateField();
    bool AcceptChoices();
    /// "<layer>.<field>" split at its last "." into the layer of the focus map and the field;
    /// false when the text has no field part or names no valid layer.
    bool SplitChoice(const std::string& text, std::shared_ptr<platform::host::Layer>& layer,
                     std::string& field) const;
    std::shared_ptr<platform::host::Layer> FocusMapLayer(const std::string& name) const;
    void Say(const std::string& text, int style = 0) const;
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    framework::QvProgWorkMgr* m_manager = nullptr;
    framework::clsInputProcessor* m_processor = nullptr; // lives until the modal Show returns
    std::string m_title = "Debris Flow Computation";
};

} // namespace tools::debrisflow
