#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/Label.h"
#include "tools/network/NetworkLayerForm.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tools::attributes
{

class DownstreamLengths;

/// "Downstream Length": writes into the field m_sLengthDownField of every feature of the picked
/// layers (edge layers, or junction layers with m_bJunction) the downstream length along the
/// current network, the sum of the chosen length field of the edges on the way. A junction
/// measures its own way; an edge the least of its end junctions'; a feature off the network, or
/// an unconnected junction with no connected one at its place, 0; a feature that reaches no
/// outlet, Null (the run then says how many). A class without the field gets it (a double)
/// before editing starts.
class frmLengthDown final : public network::NetworkLayerForm
{
  public:
    frmLengthDown();
    ~frmLengthDown() override;

    std::string m_sLengthDownField;
    bool m_bJunction = false;

    platform::ui::Label Label2{*this, "Label2", {120, 60, 3615, 615}};
    platform::ui::Label Label1{*this, "Label1", {120, 3540, 3615, 435}};
    platform::ui::ComboBox cboLengthField{*this, "cboLengthField", {120, 4020, 3615, 315}};

    /// Sets the layer kind and texts the worker uses; called by the command before Show.
    void SetJunction(bool junction);
    /// The workers; 0, 20000 or the error's number (shown already).
    std::int32_t CalcEdgesLengthDown() { return RunWorker(); }
    std::int32_t CalcJunctionsLengthDown() { return RunWorker(); }
    /// Adds the double field m_sLengthDownField; false when that fails.
    bool AddLengthDownField(const std::shared_ptr<platform::gdb::FeatureClass>& pFeatureClass);

  private:
    void Form_Load() override;
    bool PrepareLayer(LayerRun& layer) override;
    bool WritesFeatures() const override { return true; }
    void BeforeLayers() override;
    void Feature(const LayerRun& layer, platform::gdb::Row& feature,
                 platform::network::EnumNetEID& elements, platform::gdb::Cursor& cursor) override;
    void Completed() override;

    std::unique_ptr<DownstreamLengths> m_lengths;
    std::map<const platform::gdb::FeatureClass*, int> m_fieldIndexes; // of the length field
    std::int64_t m_unreached = 0;
};

} // namespace tools::attributes
