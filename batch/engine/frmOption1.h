#pragma once

#include "batch/engine/BatchForm.h"
#include "platform/ui/OptionButton.h"

namespace batch::engine
{

/// The dialog of "Agree + Wall + Fill": on the page "DEM Preprocessing" the inputs and outputs of
/// the reconditioning, the walls and the fill with their numbers, on the page "Catchment
/// Processing" the outputs of the chain from the flow direction on, the stream threshold and the
/// relief's light. The framework fills its six input lists and thirteen name boxes.
class frmOption1 final : public BatchForm
{
  public:
    frmOption1();

    platform::ui::Frame fraAgree{*this, "fraAgree"};
    platform::ui::Frame fraWalls{*this, "fraWalls"};
    platform::ui::Frame fraFill{*this, "fraFill"};
    platform::ui::Frame fraStream{*this, "fraStream"};
    platform::ui::Frame fraThreshold{*this, "fraThreshold"};
    platform::ui::Frame fraRelief{*this, "fraRelief"};

    platform::ui::Label lblBuffer{*this, "lblBuffer"};
    platform::ui::TextBox txtBuffer{*this, "txtBuffer"};
    platform::ui::Label lblSmooth{*this, "lblSmooth"};
    platform::ui::TextBox txtSmooth{*this, "txtSmooth"};
    platform::ui::Label lblSharp{*this, "lblSharp"};
    platform::ui::TextBox txtSharp{*this, "txtSharp"};
    platform::ui::Label lblWallHeight{*this, "lblWallHeight"};
    platform::ui::TextBox txtWallHeight{*this, "txtWallHeight"};
    platform::ui::Label lblWallBuffer{*this, "lblWallBuffer"};
    platform::ui::TextBox txtWallBuffer{*this, "txtWallBuffer"};
    platform::ui::Label lblBreachLineBuffer{*this, "lblBreachLineBuffer"};
    platform::ui::TextBox txtBreachLineBuffer{*this, "txtBreachLineBuffer"};
    platform::ui::OptionButton radThreshold{*this, "radThreshold"};
    platform::ui::TextBox txtFillLimit{*this, "txtFillLimit"};
    platform::ui::OptionButton radFillAll{*this, "radFillAll"};
    platform::ui::OptionButton optPercentCells{*this, "optPercentCells"};
    platform::ui::TextBox txtPercentofCells{*this, "txtPercentofCells"};
    platform::ui::OptionButton optNumCells{*this, "optNumCells"};
    platform::ui::TextBox txtNumberofCells{*this, "txtNumberofCells"};
    platform::ui::Label lblAzimuth{*this, "lblAzimuth"};
    platform::ui::TextBox txtAzimuth{*this, "txtAzimuth"};
    platform::ui::Label lblAltitude{*this, "lblAltitude"};
    platform::ui::TextBox txtAltitude{*this, "txtAltitude"};

  protected:
    std::vector<FormTest> Tests() const override;
    std::vector<ParameterWrite> Writes() const override;
    std::vector<ParameterWriteBack> WriteBacks() const override;
    std::vector<int> RasterOutputs() const override { return {0, 1, 2, 3, 4, 5, 6, 7, 12}; }
    void SyncOptions() override;
};

} // namespace batch::engine
