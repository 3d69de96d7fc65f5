#pragma once

#include "batch/engine/BatchForm.h"
#include "platform/ui/OptionButton.h"

#include <optional>

namespace batch::engine
{

/// The stages of the terrain preparation a two-page batch dialog holds, and whether its OK tests
/// the output names.
struct TerrainFormStages {
    bool reconditioning = false;
    bool walls = false;
    bool nameTests = false;
};

/// The tests, members and configuration rows of the stages every batch dialog shares: the stream
/// threshold (with the messages of the two-page dialogs) and the relief.
std::vector<FormTest> ThresholdTests();
std::vector<FormTest> ReliefTests();
std::vector<ParameterWrite> ThresholdAndReliefWrites();
std::vector<ParameterWriteBack> ThresholdAndReliefWriteBacks();

/// The threshold and relief boxes of a fresh batch dialog ("Number of cells" chosen, 5000 cells,
/// 1 percent, the light from 315 at 45), each threshold option keeping the boxes in step.
void InitThresholdAndRelief(BatchForm& form, platform::ui::OptionButton& numCells,
                            platform::ui::OptionButton& percent);
/// The box of the chosen threshold option enabled, the other's disabled.
void SyncThresholdBoxes(BatchForm& form);

/// The two-page batch dialog of the options that prepare the DEM: on the page "DEM
/// Preprocessing" the groups of its stages (the reconditioning and the walls where it has them,
/// the fill always) with their inputs, outputs and numbers, on the page "Catchment Processing"
/// the outputs of the chain from the flow direction on, the stream threshold and the relief's
/// light. Inputs and outputs are numbered in the order they appear; the raw DEM is the first
/// input of the first group. A stage the dialog does not hold has none of its controls.
class TerrainBatchForm : public BatchForm
{
  public:
    /// The controls of the reconditioning group.
    struct Reconditioning {
        explicit Reconditioning(platform::ui::Form& form);
        platform::ui::Frame fraAgree;
        platform::ui::Label lblBuffer;
        platform::ui::TextBox txtBuffer;
        platform::ui::Label lblSmooth;
        platform::ui::TextBox txtSmooth;
        platform::ui::Label lblSharp;
        platform::ui::TextBox txtSharp;
    };
    /// The controls of the wall group.
    struct Walls {
        explicit Walls(platform::ui::Form& form);
        platform::ui::Frame fraWalls;
        platform::ui::Label lblWallHeight;
        platform::ui::TextBox txtWallHeight;
        platform::ui::Label lblWallBuffer;
        platform::ui::TextBox txtWallBuffer;
        platform::ui::Label lblBreachLineBuffer;
        platform::ui::TextBox txtBreachLineBuffer;
    };

    std::optional<Reconditioning> reconditioning;
    std::optional<Walls> walls;

    platform::ui::Frame fraFill{*this, "fraFill"};
    platform::ui::Frame fraStream{*this, "fraStream"};
    platform::ui::Frame fraThreshold{*this, "fraThreshold"};
    platform::ui::Frame fraRelief{*this, "fraRelief"};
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
    TerrainBatchForm(std::string name, std::string caption, int width, int height,
                     TerrainFormStages stages);

    std::vector<FormTest> Tests() const override;
    std::vector<ParameterWrite> Writes() const override;
    std::vector<ParameterWriteBack> WriteBacks() const override;
    std::vector<int> RasterOutputs() const override { return m_rasterOutputs; }
    void SyncOptions() override;

  private:
    TerrainFormStages m_stages;
    std::vector<int> m_rasterOutputs;
};

} // namespace batch::engine
