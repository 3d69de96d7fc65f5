/*
 * Defines one batch option purely as data: the layers requested, the parameters read, the dialog,
 * the chain steps and the layout of the log. Nothing is run here; the command class hands the
 * finished description to BatchCommand. The parts depend on each other, because the log lines
 * refer to dialog controls by index and the fill step takes its input from the walls step before
 * it.
 */
#include "batch/variants/clsOption2.h"

#include "batch/engine/BatchOptionParts.h"
#include "batch/engine/Stagerun9Context.h"
#include "batch/variants/frmOption2.h"

namespace batch::variants
{

namespace
{

namespace parts = engine::parts;
using engine::BatchOption;
using engine::ChainStep;
using engine::StepKind;

BatchOption MakeOption2()
{
    BatchOption option = parts::BaseOption(
        "Wall + Fill", "Batch Terrain Preprocessing performing Build Walls and Fill Sinks.",
        "Option2", "Batch process tools for Option 2");
    option.request = parts::BatchRequest(
        {"RawDEM", "ExtWallPoly", "IntWallFeature", "BreachLine", "WalledDEM", "SinkPoly",
         "NerinDEM", "FlowDirGrid", "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid",
         "Catchment", "DrainageLine", "AdjointCatchment", "DrainagePoint", "ShadedRelief"},
        {"RawDEM"});
    option.requestTitle = "Build Wall, Fill Sinks, and Catchment Processing";
    option.parameters =
        parts::Joined({parts::WallReads(), parts::FillReads(), parts::ThresholdAndReliefReads()});
    // The outer-wall flag sits in the shared context and outlasts a run; clearing it keeps a wall
    // from an earlier run from counting for this one.
    option.clearsOuterWall = true;
    option.dialog = [] { return engine::Stagerun9Context::Instance().forms.Default<frmOption2>(); };

    // The walls rise on the raw DEM: the run holds no reconditioned grid.
    using K = StepKind;
    option.steps = parts::Joined<ChainStep>({
        {{K::BuildWalls, "Build Walls...", "Build Walls", "Error occurred in Build Walls tool!"},
         {K::FillSinks, "Fill Sinks...", "Fill Sinks", "Error occurred in Fill Sinks tool!",
          "Walled Grid could not be obtained from previous step, exiting"}},
        parts::FlowSteps("Flow Direction...", "Flow Accumulation..."),
        parts::CatchmentSteps(),
    });
    // This has to agree with the step order above: the walled grid exists only once Build Walls
    // has run.
    option.fillInput = engine::FillInput::Walled;

    option.logStem = "WallFill";
    option.logTitle = "Build Wall, Fill Sinks, and Catchment Processing";
    // The numbers passed to the shared parts continue the dialog's indices. Sink polygons are
    // input 4, after the four wall inputs; WalledDEM is output 0 and NerinDEM output 1, so the
    // flow sections start at output 2 and the catchment sections at 4.
    option.logSections = parts::Joined<engine::LogSection>({
        {{"BUILD WALLS",
          {{"Raw DEM: ", "cboInputs(0)"},
           {"Outer Wall Polygon: ", "cboInputs(1)"},
           {"Wall Feature: ", "cboInputs(2)"},
           {"Breach Line: ", "cboInputs(3)"},
           {"Walled DEM: ", "txtOutputs(0)"},
           {"Wall Height: ", "txtWallHeight"},
           {"Wall Buffer: ", "txtWallBuffer"},
           {"Breach Line Buffer: ", "txtBreachLineBuffer"}}},
         {"FILL SINKS", parts::FillLogLines(4, 1, "Nerin DEM:")}},
        parts::FlowLogSections(2),
        parts::CatchmentLogSections(4),
    });
    return option;
}

} // namespace

const BatchOption& Option2()
{
    // Built on the first call and kept until the program ends, so the reference given to the
    // command stays valid.
    static const BatchOption option = MakeOption2();
    return option;
}

} // namespace batch::variants
