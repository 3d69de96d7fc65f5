#include "batch/engine/clsOption1.h"

#include "batch/engine/Stagerun9Context.h"
#include "batch/engine/frmOption1.h"
#include "batch/engine/modConst.h"

namespace batch::engine
{

namespace
{

BatchOption MakeOption1()
{
    using S = ParameterRead::Shows;
    BatchOption option;
    option.caption = "Agree + Wall + Fill";
    option.category = std::string(modConst::kCategory);
    option.message = "Batch Terrain Preprocessing performing AGREE, Build Walls and Fill Sinks.";
    option.name = "Option1";
    option.tooltip = "Batch process tools for Option 1";

    auto& request = option.request;
    request.tags = "RawDEM,AgreeStream,AgreeDEM,ExtWallPoly,IntWallFeature,BreachLine,WalledDEM,"
                   "SinkPoly,NerinDEM,FlowDirGrid,FlowAccGrid,StreamGrid,LinkGrid,CatchmentGrid,"
                   "Catchment,DrainageLine,AdjointCatchment,DrainagePoint,ShadedRelief";
    request.inputs = "1,1,0,1,1,1,0,1,0,0,0,0,0,0,0,0,0,0,0";
    request.creation = "0,0,1,0,0,0,1,0,1,1,1,1,1,1,1,1,3,3,1";
    // The shipped configuration defines no layers of these tags: the kinds travel with the
    // request, as the single commands send them.
    request.layerTypes = "1,0,1,0,0,0,1,0,1,1,1,1,1,1,0,0,0,0,1";
    request.shapeTypes = "7,3,7,4,7,3,7,4,7,7,7,7,7,7,4,3,4,1,7";
    request.allowNull = "False,False,True,True,True,True,True,True,True,True,True,True,True,True,"
                        "True,True,True,True,True";
    // The fields the vector steps write, as the single commands define them.
    request.fieldDefinitions = {
        "Catchment, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "Catchment, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "Catchment, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "DrainageLine, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainageLine, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainageLine, NEXTDOWNID, 0, 1, 8, 0, 1, NextDownID, NextDownID, NextDownID",
        "DrainageLine, FROMNODE, 0, 1, 8, 0, 1, FROM_NODE, FROM_NODE, FROM_NODE",
        "DrainageLine, TONODE, 0, 1, 8, 0, 1, TO_NODE, TO_NODE, TO_NODE",
        "DrainageLine, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID",
        "AdjointCatchment, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "AdjointCatchment, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainagePoint, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainagePoint, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    option.requestTitle = "Terrain and Catchment Processing";
    option.helpFunction = "TerrainDataMgmt";

    option.parameters = {
        {"DEMReconditioning", "StreamBufferNumCells", 5, S::Number, "txtBuffer", ""},
        {"DEMReconditioning", "SmoothDropRaise", 10, S::Number, "txtSmooth", ""},
        {"DEMReconditioning", "SharpDropRaise", 10, S::Number, "txtSharp", ""},
        {"BuildWalls", "WallBufferNumCells", 0, S::Number, "txtWallBuffer", ""},
        {"BuildWalls", "BreachLineBufferNumCells", 0, S::Number, "txtBreachLineBuffer", ""},
        {"BuildWalls", "WallHeight", 10000, S::Number, "txtWallHeight", ""},
        {"FillSinks", "FillThreshold", 10, S::Number, "txtFillLimit", ""},
        {"FillSinks", "FillAll", 1, S::ChosenUnlessZero, "radFillAll", "radThreshold"},
        {"StreamDefinition", "ThresholdNumCells", 10000, S::Number, "txtNumberofCells", ""},
        {"StreamDefinition", "ThresholdPercentCells", 1, S::Number, "txtPercentofCells", ""},
        {"StreamDefinition", "ThresholdDefinedByNumCells", 0, S::ChosenWhenOne, "optNumCells",
         "optPercentCells"},
        {"HillShade", "Azimuth", 315, S::Number, "txtAzimuth", ""},
        {"HillShade", "Altitude", 45, S::Number, "txtAltitude", ""},
    };
    option.clearsOuterWall = true;
    option.dialog = [] { return Stagerun9Context::Instance().forms.Default<frmOption1>(); };

    using K = StepKind;
    option.steps = {
        {K::Recondition, "DEM Reconditioning (AGREE)...", "DEM Reconditioning",
         "Error occurred in DEM Reconditioning tool!"},
        {K::BuildWalls, "Building Walls...", "Build Walls", "Error occurred in Build Walls tool!"},
        {K::FillSinks, "Filling Sinks...", "Fill Sinks", "Error occurred in Fill Sinks tool!"},
        {K::FlowDirection, "Computing Flow Direction...", "Flow Direction",
         "Error occurred in Flow Direction tool!"},
        {K::FlowAccumulation, "Computing Flow Accumulation...", "Flow Accumulation",
         "Error occurred in Flow Accumulation tool!"},
        {K::StreamDefinition, "Stream Definition...", "Stream Definition",
         "Error occurred in Stream Definition tool!"},
        {K::StreamSegmentation, "Stream Segmentation...", "Stream Segmentation",
         "Error occurred in Stream Segmentation tool!"},
        {K::CatchmentGrid, "Catchment Grid Delineation...", "Catchment Grid Delineation",
         "Error occurred in Catchment Grid Delineation tool!"},
        {K::CatchmentPolygons, "Catchment Polygon Processing...", "Catchment Polygon Processing",
         "Error occurred in Catchment Polygon Processing tool!"},
        {K::DrainageLine, "Drainage Line Processing...", "Drainage Line",
         "Error occurred in Drainage Line tool!"},
        {K::AdjointCatchment, "Adjoint Catchment Processing...", "Adjoint Catchment",
         "Error occurred in Adjoint Catchment tool!"},
        {K::DrainagePoint, "Drainage Point Processing...", "Drainage Point",
         "Error occurred in Drainage Point tool!"},
        {K::ShadedRelief, "Shaded Relief...", "Hill Shading",
         "Error occurred in Hill Shading tool!"},
    };
    option.successText = "Batch Terrain Preprocessing completed successfully!";
    option.failureText = "Error occurred while performing Batch Terrain Preprocessing!";
    option.cancelText = "Batch Terrain Preprocessing cancelled in ";

    option.logStem = "AgreeWallFill";
    option.logTitle = "Build Wall, Fill Sinks, and Catchment Processing";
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
        {"FILL SINKS",
         {{"Sink Polygons: ", "cboInputs(5)"},
          {"Nerin DEM:", "txtOutputs(2)"},
          {"Fill Limit: ", "txtFillLimit"},
          {"Fill All: ", "radFillAll"}}},
        {"", {{"Flow Direction GRID: ", "txtOutputs(3)"}}},
        {"", {{"Flow Accumulation GRID: ", "txtOutputs(4)"}}},
        {"STREAM DEFINITION",
         {{"Stream GRID: ", "txtOutputs(5)"},
          {"Stream Threshold (Percent): ", "txtPercentofCells"},
          {"Stream Threshold (Number of Cells): ", "txtNumberofCells"},
          {"Percent: ", "optPercentCells"}}},
        {"", {{"Link GRID: ", "txtOutputs(6)"}}},
        {"", {{"Catchment GRID: ", "txtOutputs(7)"}}},
        {"", {{"Catchment: ", "txtOutputs(8)"}}},
        {"", {{"Drainage Line: ", "txtOutputs(9)"}}},
        {"", {{"Adjoint Catchment: ", "txtOutputs(10)"}}},
        {"", {{"Drainage Point: ", "txtOutputs(11)"}}},
        {"SHADED RELIEF",
         {{"Hill Shade: ", "txtOutputs(12)"},
          {"Azimuth: ", "txtAzimuth"},
          {"Altitude: ", "txtAltitude"}}},
    };
    return option;
}

} // namespace

const BatchOption& Option1()
{
    static const BatchOption option = MakeOption1();
    return option;
}

} // namespace batch::engine
