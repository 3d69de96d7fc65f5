#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "tools/network/NetworkLayerForm.h"

#include <map>

namespace tools::network
{

/// "Set Flow Direction": sets the current network's flow direction of every edge element of
/// the features of the picked edge layers, to the chosen code or, with "Assign based on
/// attribute", to the code (0 to 3) in an integer field every edge class of the network has,
/// the chosen code where the field holds none. The features' attributes stay as they are.
class frmSetFlowDir final : public NetworkLayerForm
{
  public:
    frmSetFlowDir();

    /// The worker; 0, 20000 or the error's number (shown already).
    std::int32_t AssignFlowDirectionWk() { return RunWorker(); }

    platform::ui::Frame fraDirection{*this, "fraDirection", {3840, 60, 3135, 1695}};
    platform::ui::OptionButton OptUnIni{*this, "OptUnIni", {3960, 300, 2895, 255}};
    platform::ui::OptionButton OptWF{*this, "OptWF", {3960, 660, 2895, 255}};
    platform::ui::OptionButton OptAF{*this, "OptAF", {3960, 1020, 2895, 255}};
    platform::ui::OptionButton OptInDet{*this, "OptInDet", {3960, 1380, 2895, 255}};
    platform::ui::CheckBox chkUseField{*this, "chkUseField", {3840, 1860, 3135, 255}};
    platform::ui::Frame fraAttribute{*this, "fraAttribute", {3840, 2160, 3135, 735}};
    platform::ui::Label lblField{*this, "lblField", {3960, 2400, 1455, 255}};
    platform::ui::ComboBox cboFields{*this, "cboFields", {5400, 2340, 1455, 315}};

  private:
    void Form_Load() override;
    bool PrepareLayer(LayerRun&) override { return true; }
    bool WritesFeatures() const override { return false; }
    void BeforeLayers() override;
    void Feature(const LayerRun& layer, platform::gdb::Row& feature,
                 platform::network::EnumNetEID& edges, platform::gdb::Cursor& cursor) override;

    bool m_useAttribute = false;
    platform::network::FlowDirection m_chosen = platform::network::FlowDirection::Uninitialized;
    std::map<std::string, int> m_fieldIndexes; // by class name
};

} // namespace tools::network
