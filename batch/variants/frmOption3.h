#pragma once

#include "batch/engine/BatchForm.h"
#include "platform/ui/OptionButton.h"

namespace batch::variants
{

/// The dialog of "Catchment Processing Only", one page: the raw DEM (optional) and the flow
/// grids the chain starts from, the stream grid with its threshold, the outputs from the links to
/// the drainage points, and the relief with its light. The framework fills its three input lists
/// and eight name boxes; OK tests the threshold, the light and the grid names (none longer than
/// 13 characters, none named like an input).
class frmOption3 final : public engine::BatchForm
{
  public:
    frmOption3();

    platform::ui::Frame fraStream{*this, "fraStream"};
    platform::ui::Frame fraThreshold{*this, "fraThreshold"};
    platform::ui::Frame fraRelief{*this, "fraRelief"};
    platform::ui::OptionButton optPercentCells{*this, "optPercentCells"};
    platform::ui::TextBox txtPercentofCells{*this, "txtPercentofCells"};
    platform::ui::OptionButton optNumCells{*this, "optNumCells"};
    platform::ui::TextBox txtNumberofCells{*this, "txtNumberofCells"};
    platform::ui::Label lblAzimuth{*this, "lblAzimuth"};
    platform::ui::TextBox txtAzimuth{*this, "txtAzimuth"};
    platform::ui::Label lblAltitude{*this, "lblAltitude"};
    platform::ui::TextBox txtAltitude{*this, "txtAltitude"};

  protected:
    std::vector<engine::FormTest> Tests() const override;
    std::vector<engine::ParameterWrite> Writes() const override;
    std::vector<engine::ParameterWriteBack> WriteBacks() const override;
    std::vector<int> RasterOutputs() const override { return {0, 1, 2, 7}; }
    void SyncOptions() override;
};

} // namespace batch::variants
