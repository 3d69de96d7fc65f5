/*
 * Defines, as data, a batch option that starts from flow grids the user already has and runs only
 * the catchment steps. With no earlier step to supply those grids, the option marks them as coming
 * from the chosen layers. The description is built once and shared by reference with the command.
 */
#include "batch/variants/clsOption3.h"

#include "batch/engine/BatchOptionParts.h"
#include "batch/engine/Stagerun9Context.h"
#include "batch/variants/frmOption3.h"

namespace batch::variants
{

namespace
{

namespace parts = engine::parts;
using engine::BatchOption;

BatchOption MakeOption3()
{
    BatchOption option = parts::BaseOption(
        "Catchment Processing Only",
        "Batch Terrain Preprocessing starting with existing Flow Direction and Flow Accumulation "
        "grids.",
        "Option1", "Batch process tools for Option 3");
    option.request = parts::BatchRequest(
        {"RawDEM", "FlowDirGrid", "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid",
         "Catchment", "DrainageLine", "AdjointCatchment", "DrainagePoint", "ShadedRelief"},
        {"FlowDirGrid", "FlowAccGrid"}, {"FlowDirGrid", "FlowAccGrid"});
    option.requestTitle = "Catchment Processing Only";
    option.parameters = parts::ThresholdAndReliefReads();
    // The outer-wall flag is neither cleared nor read: this chain builds no walls.
    option.clearsOuterWall = false;
    option.dialog = [] { return engine::Stagerun9Context::Instance().forms.Default<frmOption3>(); };

    option.steps = parts::CatchmentSteps();
    option.flowGridsFromLayers = true;
    // Without a raw DEM the run still completes; only the shaded relief is left out.
    option.rawDemOptional = true;

    option.logStem = "CatchmentOnly";
    option.logTitle = "Catchment Processing";
    // An empty heading puts the line directly under the rule, with no title of its own. The
    // catchment outputs count from 0 because no wall, fill or flow outputs come before them in
    // this dialog.
    option.logSections = parts::Joined<engine::LogSection>({
        {{"", {{"Raw DEM: ", "cboInputs(0)"}}},
         {"", {{"Flow Direction GRID: ", "cboInputs(1)"}}},
         {"", {{"Flow Accumulation GRID: ", "cboInputs(2)"}}}},
        parts::CatchmentLogSections(0),
    });
    return option;
}

} // namespace

const BatchOption& Option3()
{
    static const BatchOption option = MakeOption3();
    return option;
}

} // namespace batch::variants
