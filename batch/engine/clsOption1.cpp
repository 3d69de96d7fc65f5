/*
 * Describes the option "Agree + Wall + Fill" as data: request names, parameter reads, dialog,
 * steps and log layout. MakeOption1 fills the description, largely from shared parts, and Option1
 * keeps the single copy that the command is constructed with.
 */
#include "batch/engine/clsOption1.h"

#include "batch/engine/BatchOptionParts.h"
#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/frmOption1.h"
#include "batch/engine/modConst.h"

namespace batch::engine
{

namespace
{

BatchOption MakeOption1()
{
    BatchOption option = parts::BaseOption(
        "Agree + Wall + Fill",
        "Batch Terrain Preprocessing performing AGREE, Build Walls and Fill Sinks.", "Option1",
        "Batch process tools for Option 1");
    option.request =
        parts::BatchRequest({"RawDEM", "AgreeStream", "AgreeDEM", "ExtWallPoly", "IntWallFeature",
                             "BreachLine", "WalledDEM", "SinkPoly", "NerinDEM", "FlowDirGrid",
                             "FlowAccGrid", "StreamGrid", "LinkGrid", "CatchmentGrid", "Catchment",
                             "DrainageLine", "AdjointCatchment", "DrainagePoint", "ShadedRelief"},
                            {"RawDEM", "AgreeStream"});
    option.requestTitle = "Terrain and Catchment Processing";
    // Reads are joined for the same groups the dialog shows: reconditioning, walls, fill, then
    // threshold and relief.
    option.parameters = parts::Joined({parts::ReconditionReads(), parts::WallReads(),
                                       parts::FillReads(), parts::ThresholdAndReliefReads()});
    option.clearsOuterWall = true;
    // The dialog is fetched from the library context when the function is called, not while the
    // option is being built.
    option.dialog = [] { return Stagerun9Context::Instance().forms.Default<frmOption1>(); };

    using K = StepKind;
    // The steps are listed in chain order, as each works on the grid of the one before. The fill
    // step carries an extra text for the case that the walled grid is missing.
    option.steps = parts::Joined<ChainStep>({
        {parts::ReconditionStep(),
         {K::BuildWalls, "Building Walls...", "Build Walls", "Error occurred in Build Walls tool!"},
         {K::FillSinks, "Filling Sinks...", "Fill Sinks", "Error occurred in Fill Sinks tool!",
          "Walled Grid could not be obtained from previous step, exiting"}},
        parts::FlowSteps("Computing Flow Direction...", "Computing Flow Accumulation..."),
        parts::CatchmentSteps(),
    });

    option.logStem = "AgreeWallFill";
    option.logTitle = "Build Wall, Fill Sinks, and Catchment Processing";
    // Each line pairs a label with a control's name, so the numbers must follow the dialog's: sink
    // polygons are input 5, the filled DEM output 2.
    option.logSections = {
        {"DEM RECONDITIONING (AGREE)",
         {{"Raw DEM: ", "cboInputs(0)"},
          {"AGREE Stream: ", "cboInputs(1)"},
          {"AGREE DEM: ", "txtOutputs(0)"},
          {"Stream Buffer (no of cells): ", "txtBuffer"},
          {"Smooth Drop/Raise (DEM Z-unit): ", "txtSmooth"},
          {"Sharp Drop/Raise (DEM Z-unit): ", "txtSharp"}}},
        {"BUILD WALLS",
         {{"Outer Wall Polygon: ", "cboInputs(2)"},
          {"Inner Wall Feature: ", "cboInputs(3)"},
          {"Breach Line: ", "cboInputs(4)"},
          {"Walled DEM: ", "txtOutputs(1)"},
          {"Inner Wall Height: ", "txtWallHeight"},
          {"Inner Wall Buffer: ", "txtWallBuffer"},
          {"Breach Line Buffer: ", "txtBreachLineBuffer"}}},
        {"FILL SINKS", parts::FillLogLines(5, 2, "Nerin DEM:")},
    };
    // Flow outputs start at number 3 (direction 3, accumulation 4), the stream grid and what
    // follows at 5.
    option.logSections = parts::Joined(
        {option.logSections, parts::FlowLogSections(3), parts::CatchmentLogSections(5)});
    return option;
}

} // namespace

const BatchOption& Option1()
{
    // Built on the first call and kept until the program ends, so references handed to commands
    // stay valid.
    static const BatchOption option = MakeOption1();
    return option;
}

} // namespace batch::engine
