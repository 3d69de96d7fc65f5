#pragma once

#include "platform/com/Variant.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "tools/network/NetworkLayerForm.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tools::attributes
{

/// "Find Next Downstream Junction": writes into the field m_sNextDownIDField of every feature of
/// the picked junction layers the identifier (the chosen integer field every junction class of
/// the network has) of the next junction of its own class downstream, -1 when there is none or
/// the look-up fails. A downstream junction whose identifier is Null leaves the value as it was
/// and is listed in "NextDSJunctionErrors.log" beside the document (the user's log folder for a
/// document never saved), which a complete run writes.
class frmNextDSJunctions final : public network::NetworkLayerForm
{
  public:
    frmNextDSJunctions();

    std::string m_sNextDownIDField;

    platform::ui::Label Label2{*this, "Label2", {120, 60, 4935, 615}};
    platform::ui::Label Label1{*this, "Label1", {120, 3540, 4935, 435}};
    platform::ui::ComboBox cboNerinIDField{*this, "cboNerinIDField", {120, 4020, 4935, 315}};
    platform::ui::Label Label3{*this, "Label3", {120, 4440, 4935, 615}};
    platform::ui::OptionButton optYes{*this, "optYes", {1200, 5100, 975, 255}};
    platform::ui::OptionButton optNo{*this, "optNo", {2640, 5100, 975, 255}};

    /// The worker; 0, 20000 or the error's number (shown already).
    std::int32_t AssignNextDownIDs() { return RunWorker(); }
    /// Adds the long field m_sNextDownIDField; false when that fails.
    bool AddNextDownIDField(const std::shared_ptr<platform::gdb::FeatureClass>& pFeatureClass);

  private:
    void Form_Load() override;
    bool PrepareLayer(LayerRun& layer) override;
    bool WritesFeatures() const override { return true; }
    void BeforeLayers() override;
    void Feature(const LayerRun& layer, platform::gdb::Row& feature,
                 platform::network::EnumNetEID& elements, platform::gdb::Cursor& cursor) override;
    void Completed() override;

    /// A picked layer's identifiers by object id (read once) and the Null ones met.
    struct LayerState {
        std::string alias;
        int nextDownIndex = -1;
        std::map<std::int64_t, platform::com::Variant> identifiers;
        std::vector<std::int64_t> nullIds;
    };
    LayerState& StateOf(const LayerRun& layer);

    bool m_coincident = false;
    std::vector<std::pair<const platform::host::Layer*, LayerState>> m_layers;
};

} // namespace tools::attributes
