/*
 * Describes the batch run that fills the sinks of the raw DEM directly and then goes through the
 * flow and catchment steps. MakeOption5 puts the BatchOption together from shared parts, and
 * Option5 keeps the single object whose reference the command passes to its base.
 */
#include "batch/variants/clsOption5.h"

#include "batch/engine/BatchOptionParts.h"
#include "batch/engine/Stagerun9Context.h"
#include "batch/variants/frmOption5.h"

namespace batch::variants
{

namespace
{

namespace parts = engine::parts;
using engine::BatchOption;
using engine::ChainStep;
using engine::StepKind;

BatchOption MakeOption5()
{
    BatchOption option =
        parts::BaseOption("Fill", "Batch Terrain Preprocessing performing Fill Sinks.", "Option5",
                          "Batch process tools for Option 5");
    option.request =
        parts::BatchRequest({"RawDEM", "SinkPoly", "NerinDEM", "FlowDirGrid", "FlowAccGrid",
                             "StreamGrid", "LinkGrid", "CatchmentGrid", "Catchment", "DrainageLine",
                             "AdjointCatchment", "DrainagePoint", "ShadedRelief"},
                            {"RawDEM"});
    option.requestTitle = "Fill Sinks and Catchment Processing";
    option.parameters = parts::Joined({parts::FillReads(), parts::ThresholdAndReliefReads()});
    // No step builds walls: the cleared flag keeps an earlier run's wall out of this run.
    option.clearsOuterWall = true;
    // Deferred in a lambda, so the form is fetched only when the run needs its dialog.
    option.dialog = [] { return engine::Stagerun9Context::Instance().forms.Default<frmOption5>(); };

    using K = StepKind;
    // The fill comes first and has no earlier step to depend on, so it carries no message for a
    // missing input grid.
    option.steps = parts::Joined<ChainStep>({
        {{K::FillSinks, "Fill Sinks...", "Fill Sinks", "Error occurred in Fill Sinks tool!"}},
        parts::FlowSteps("Flow Direction...", "Flow Accumulation..."),
        parts::CatchmentSteps(),
    });
    // Matches the steps: nothing before the fill makes another DEM, so it has to read the raw one.
    option.fillInput = engine::FillInput::RawDem;

    option.logStem = "Fill";
    option.logTitle = "Fill Sinks and Catchment Processing";
    // Without an AGREE stream and an AGREE DEM the box indices are one lower than in "Agree +
    // Fill": sink polygons in input 1, Nerin DEM in output 0, flow grids from output 1, catchment
    // outputs from output 3.
    option.logSections = parts::Joined<engine::LogSection>({
        {{"FILL SINKS",
          parts::Joined<engine::LogLine>(
              {{{"Raw DEM: ", "cboInputs(0)"}}, parts::FillLogLines(1, 0, "Nerin DEM: ")})}},
        parts::FlowLogSections(1),
        parts::CatchmentLogSections(3),
    });
    return option;
}

} // namespace

const BatchOption& Option5()
{
    // One object for the whole program, built on first use.
    static const BatchOption option = MakeOption5();
    return option;
}

} // namespace batch::variants
