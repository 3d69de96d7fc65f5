/*
 * Holds one fixed list of commands that leads from an elevation layer to the longest flow paths,
 * in the form RunStep takes. The order matters: later commands build on what earlier ones left in
 * the same session, so a shorter run has to be cut from the end.
 */
#include "platform/testkit/acceptance/TerrainChain.h"

namespace platform::testkit::acceptance
{

const std::vector<Step>& TerrainChainSteps()
{
    // Each entry gives the command, its answer lines and the text it must print; exitCode stays 0,
    // so RunStep requires success. The list is built once, at the first call, and the reference
    // stays valid afterwards.
    static const std::vector<Step> steps = {
        {"Quellith9.clsFillSinks",
         {"form frmFillSink: choose cboInputs(0)=DEM; press cmdOK"},
         "Fill sinks operation successfully completed!"},
        {"Quellith9.clsFlowDirection", {}, "Flow direction operation successfully completed!"},
        {"Quellith9.clsFlowAccumulation",
         {},
         "Flow accumulation operation successfully completed!"},
        {"Quellith9.clsStreamDefinition",
         {"form frmStreamThreshold: type txtNumberofCells=10; press cmdOK"},
         "Stream definition operation successfully completed!"},
        {"Quellith9.clsStreamSegmentation",
         {},
         "Stream segmentation operation successfully completed!"},
        {"Quellith9.clsWatershedDelineation",
         {},
         "Catchment grid delineation operation successfully completed!"},
        {"Quellith9.clsWatershedPolyPro",
         {},
         "Catchment polygon processing successfully completed!"},
        {"Quellith9.clsStreamSegmentlinePro",
         {},
         "Drainage line processing successfully completed!"},
        {"Quellith9.clsAggregatedWatershed",
         {},
         "Computing Adjoint Catchment successfully completed!"},
        {"Quellith9.clsDrainagePoint", {}, "Drainage Point processing successfully completed!"},
        {"Quellith9.clsCatchmentLongestFp",
         {},
         "Longest flow path computation successfully completed!"},
    };
    return steps;
}

} // namespace platform::testkit::acceptance
