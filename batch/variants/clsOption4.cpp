/*
 * Describes the batch run that reconditions the raw DEM, fills the sinks of the result and goes on
 * through the flow and catchment steps. MakeOption4 assembles one BatchOption from shared parts
 * and adds the names, dialog, first steps and log layout of this run. Option4 keeps that object
 * and hands the command's constructor a reference to it.
 */
#include "batch/variants/clsOption4.h"

#include "batch/engine/BatchOptionParts.h"
#include "batch/engine/Stagerun9Context.h"
#include "batch/variants/frmOption4.h"

namespace batch::variants
{

namespace
{

namespace parts = engine::parts;
using engine::BatchOption;
using engine::ChainStep;
using engine::StepKind;

BatchOption MakeOption4()
{
    BatchOption option = parts::BaseOption(
        "Agree + Fill", "Batch Terrain Preprocessing performing AGREE and Fill Sinks.", "Option4",
        "Batch process tools for Option 4");
    option.request = parts::BatchRequest({"RawDEM", "AgreeStream", "AgreeDEM", "SinkPoly",
                                          "NerinDEM", "FlowDirGrid", "FlowAccGrid", "StreamGrid",
                                          "LinkGrid", "CatchmentGrid", "Catchment", "DrainageLine",
                                          "AdjointCatchment", "DrainagePoint", "ShadedRelief"},
                                         {"RawDEM", "AgreeStream"});
    option.requestTitle = "DEM AGREE, Fill Sinks, and Catchment Processing";
    option.parameters = parts::Joined(
        {parts::ReconditionReads(), parts::FillReads(), parts::ThresholdAndReliefReads()});
    // No step builds walls: the cleared flag keeps an earlier run's wall out of this run.
    option.clearsOuterWall = true;
    // The form is looked up when the dialog is asked for, not while the option is being built.
    option.dialog = [] { return engine::Stagerun9Context::Instance().forms.Default<frmOption4>(); };

    using K = StepKind;
    option.steps = parts::Joined<ChainStep>({
        {parts::ReconditionStep(),
         {K::FillSinks, "Fill Sinks...", "Fill Sinks", "Error occurred in Fill Sinks tool!",
          "AGREE GRID could not be obtained from previous step, exiting"}},
        parts::FlowSteps("Flow Direction...", "Flow Accumulation..."),
        parts::CatchmentSteps(),
    });
    // The fill reads the AGREE result, so ReconditionStep has to stay ahead of FillSinks in the
    // steps above.
    option.fillInput = engine::FillInput::Reconditioned;

    option.logStem = "AgreeFill";
    option.logTitle = "AGREE DEM, Fill Sinks, and Catchment Processing";
    // The numbers are box indices of the dialog: sink polygons in input 2, Nerin DEM in output 1,
    // the flow grids from output 2 and the catchment outputs from output 4. A box added or moved
    // there shifts them.
    option.logSections = parts::Joined<engine::LogSection>({
        {{"DEM RECONDITIONING (AGREE)",
          {{"Raw DEM: ", "cboInputs(0)"},
           {"AGREE Stream: ", "cboInputs(1)"},
           {"AGREE DEM: ", "txtOutputs(0)"},
           {"Stream Buffer (no of cells): ", "txtBuffer"},
           {"Smooth drop/raise (DEM Z-unit): ", "txtSmooth"},
           {"Sharp drop/raise (DEM Z-unit): ", "txtSharp"}}},
         {"FILL SINKS", parts::FillLogLines(2, 1, "Nerin DEM: ")}},
        parts::FlowLogSections(2),
        parts::CatchmentLogSections(4),
    });
    return option;
}

} // namespace

const BatchOption& Option4()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // each command made from it.
    static const BatchOption option = MakeOption4();
    return option;
}

} // namespace batch::variants
