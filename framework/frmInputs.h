#pragma once

#include "framework/ILayerForm.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework
{

class QvLayers;

/// The framework's "Select Layers" dialog: one row per input (a label with the layer's
/// description and a list of the map layers that can play its role) and one row per output (a
/// label and a box with the proposed name), above OK, Help and Cancel. It lays its rows out for
/// the request and hands every user action to the input processor; bOK tells the layer
/// request whether the user's choices were accepted and stored.
class frmInputs final : public platform::ui::Form, public ILayerForm
{
  public:
    frmInputs();

    /// Sizes and lays out the rows for the request's inputs and outputs and sets the caption
    /// ("Title", or "Select input layers"). The manager is accepted and not used.
    void init(common::dCollection& dParams, const QvLayers& cInputLayers,
              const QvLayers& cOutputLayers, QvProgWorkMgr& manager, clsInputProcessor& processor);
    void init(common::dCollection& dParams, QvProgWorkMgr& manager,
              clsInputProcessor& processor) override;
    void BeforeDisplay() override {}

    platform::ui::ControlArray<platform::ui::ComboBox>* CboInputs() override
    {
        return &m_cboInputs;
    }
    platform::ui::ControlArray<platform::ui::TextBox>* txtOutputs() override
    {
        return &m_txtOutputs;
    }
    platform::ui::ControlArray<platform::ui::Label>* lblDesc() override { return &m_lblDesc; }
    platform::ui::Form& Window() override { return *this; }
    bool bOK() const override { return m_bOK; }

    platform::ui::Frame fraCommands{*this, "fraCommands", {840, 1440, 3075, 690}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {135, 210, 915, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1095, 210, 915, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2040, 210, 915, 375}};

  private:
    void LoadControlRows(int inputCount, int outputCount);
    void SetTabOrder(int inputCount, int outputCount);
    void Form_Load();
    void Form_Resize();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    platform::ui::ControlArray<platform::ui::Label> m_lblDesc{*this, "lblDesc"};
    platform::ui::ControlArray<platform::ui::ComboBox> m_cboInputs{*this, "CboInputs"};
    platform::ui::ControlArray<platform::ui::TextBox> m_txtOutputs{*this, "txtOutputs"};

    bool m_bOK = false;
    int m_controlWidth = 3000;
    int m_labelWidth = 1500;
    int m_inputCount = 0;
    std::string m_helpTopic;
    std::string m_helpFile;
    clsInputProcessor* m_processor = nullptr; // the request's processor outlives the dialog
};

} // namespace framework
