/*
 * Builds the pieces from which a batch option's record is put together: its common texts, its
 * layer request, the steps of its chain, the parameters its dialog reads and the sections of its
 * run log. The functions keep no state and do not call one another across these groups; each
 * returns a fresh value for the caller to place in a BatchOption. What ties the pieces together is
 * text and position: tags must match the tables below, control names must match the dialog's
 * controls, and output indexes must follow the order of the dialog's output boxes.
 */
#include "batch/engine/BatchOptionParts.h"

#include "batch/engine/modConst.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace batch::engine::parts
{

namespace
{

// What the request tells the framework of a layer: raster (1) or feature layer (0), and its
// shape (7, the framework's default, for the rasters and for walls of any kind).
struct LayerKind {
    const char* tag;
    int layerType;
    int shapeType;
};
// Looked up by tag, so the order of the rows has no effect. A tag needs a row here before any
// request can name it.
constexpr LayerKind kKinds[] = {
    {"RawDEM", 1, 7},       {"AgreeStream", 0, 3},      {"AgreeDEM", 1, 7},
    {"ExtWallPoly", 0, 4},  {"IntWallFeature", 0, 7},   {"BreachLine", 0, 3},
    {"WalledDEM", 1, 7},    {"SinkPoly", 0, 4},         {"NerinDEM", 1, 7},
    {"FlowDirGrid", 1, 7},  {"FlowAccGrid", 1, 7},      {"StreamGrid", 1, 7},
    {"LinkGrid", 1, 7},     {"CatchmentGrid", 1, 7},    {"Catchment", 0, 4},
    {"DrainageLine", 0, 3}, {"AdjointCatchment", 0, 4}, {"DrainagePoint", 0, 1},
    {"ShadedRelief", 1, 7}};

// Tags that are inputs in every request that names them. Any other tag is an output unless the
// caller lists it as chosen.
constexpr std::string_view kInputs[] = {"RawDEM",         "AgreeStream", "ExtWallPoly",
                                        "IntWallFeature", "BreachLine",  "SinkPoly"};

// Compares the characters, not the pointers, because one side is a string_view. An empty list
// gives false.
bool Among(std::string_view tag, std::initializer_list<const char*> tags)
{
    return std::any_of(tags.begin(), tags.end(), [&](const char* t) { return tag == t; });
}

void Append(std::string& list, const std::string& item)
{
    // The comma depends on the list being non-empty, so an empty first item would leave no slot
    // and shift the later ones against the other lists. The items BatchRequest passes are never
    // empty.
    if (!list.empty())
        list += ",";
    list += item;
}

} // namespace

// Fills only what the options share and the four texts given. The request and its title, the
// dialog, the parameters, the steps and the log stay empty for the caller to set, and the step
// switches keep their defaults, such as filling the walled DEM.
BatchOption BaseOption(std::string caption, std::string message, std::string name,
                       std::string tooltip)
{
    BatchOption option;
    option.caption = std::move(caption);
    option.category = std::string(modConst::kCategory);
    option.message = std::move(message);
    option.name = std::move(name);
    option.tooltip = std::move(tooltip);
    option.helpFunction = "TerrainDataMgmt";
    option.successText = "Batch Terrain Preprocessing completed successfully!";
    option.failureText = "Error occurred while performing Batch Terrain Preprocessing!";
    option.cancelText = "Operation cancelled by the user!";
    return option;
}

// Turns the tags into parallel comma-separated lists. For example, tags RawDEM, NerinDEM,
// DrainagePoint with RawDEM required and nothing chosen give inputs "1,0,0", creation "0,1,3",
// layer types "1,1,0", shape types "7,7,1" and allowNull "False,True,True". The field definitions
// are the same whichever tags are asked for.
tools::shell::LayerRequest BatchRequest(std::initializer_list<const char*> tags,
                                        std::initializer_list<const char*> required,
                                        std::initializer_list<const char*> chosen)
{
    tools::shell::LayerRequest request;
    for (const char* tag : tags) {
        // The row found is read directly below, so each tag must be one of kKinds.
        const auto kind =
            std::find_if(std::begin(kKinds), std::end(kKinds),
                         [&](const LayerKind& k) { return std::string_view(k.tag) == tag; });
        // Listing a tag as chosen turns what is otherwise an output into an input, as an option
        // needs when it takes its flow grids from existing layers.
        const bool input = Among(tag, chosen) || std::find(std::begin(kInputs), std::end(kInputs),
                                                           tag) != std::end(kInputs);
        // Matters only for outputs: the creation code tests input first, so a chosen DrainagePoint
        // gets "0", not "3".
        const bool cleared =
            std::string_view(tag) == "AdjointCatchment" || std::string_view(tag) == "DrainagePoint";
        // Each pass adds exactly one item to each of the six lists, so the same position in all of
        // them describes the same tag. Skipping an append for some tag would misalign all that
        // follow.
        Append(request.tags, tag);
        Append(request.inputs, input ? "1" : "0");
        Append(request.creation, input ? "0" : cleared ? "3" : "1");
        Append(request.layerTypes, std::to_string(kind->layerType));
        Append(request.shapeTypes, std::to_string(kind->shapeType));
        // Depends on the required list alone; being an input does not make a layer mandatory.
        Append(request.allowNull, Among(tag, required) ? "False" : "True");
    }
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
        "AdjointCatchment, NERINID, 0, 1, 8, 0, 1, NERINID, NERINID, NERINID",
        "AdjointCatchment, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainagePoint, NERINID, 0, 1, 8, 0, 1, NerinID, NerinID, NerinID",
        "DrainagePoint, GRIDID, 0, 1, 8, 0, 1, GridID, GridID, GridID",
        "DrainagePoint, DRAINID, 0, 1, 8, 0, 1, DrainID, DrainID, DrainID"};
    return request;
}

// Leaves missingInput at its empty default, so a missing grid shows no message of its own.
ChainStep ReconditionStep()
{
    return {StepKind::Recondition, "DEM Reconditioning (AGREE)...", "DEM Reconditioning",
            "Error occurred in DEM Reconditioning tool!"};
}

// Accumulation follows direction because it works on the direction grid. Only the status texts
// vary by caller; titles and failure texts are fixed.
std::vector<ChainStep> FlowSteps(const std::string& directionStatus,
                                 const std::string& accumulationStatus)
{
    using K = StepKind;
    return {
        {K::FlowDirection, directionStatus, "Flow Direction",
         "Error occurred in Flow Direction tool!"},
        {K::FlowAccumulation, accumulationStatus, "Flow Accumulation",
         "Error occurred in Flow Accumulation tool!"},
    };
}

// The order is that of the run, each grid or class being made before the steps that build on it.
// Only stream segmentation carries a text for a missing earlier grid; the other steps stay silent
// in that case.
std::vector<ChainStep> CatchmentSteps()
{
    using K = StepKind;
    return {
        {K::StreamDefinition, "Stream Definition...", "Stream Definition",
         "Error occurred in Stream Definition tool!"},
        {K::StreamSegmentation, "Stream Segmentation...", "Stream Segmentation",
         "Error occurred in Stream Segmentation tool!", "Stream GRID not found, exiting"},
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
}

// The third value is what the box shows when the configuration is empty or not a number: an empty
// StreamBufferNumCells shows 5. Number reads have no second control, hence the empty last name.
std::vector<ParameterRead> ReconditionReads()
{
    using S = ParameterRead::Shows;
    return {
        {"DEMReconditioning", "StreamBufferNumCells", 5, S::Number, "txtBuffer", ""},
        {"DEMReconditioning", "SmoothDropRaise", 10, S::Number, "txtSmooth", ""},
        {"DEMReconditioning", "SharpDropRaise", 10, S::Number, "txtSharp", ""},
    };
}

std::vector<ParameterRead> WallReads()
{
    using S = ParameterRead::Shows;
    return {
        {"BuildWalls", "WallBufferNumCells", 0, S::Number, "txtWallBuffer", ""},
        {"BuildWalls", "BreachLineBufferNumCells", 0, S::Number, "txtBreachLineBuffer", ""},
        {"BuildWalls", "WallHeight", 10000, S::Number, "txtWallHeight", ""},
    };
}

// FillAll falls back to 1 and counts as chosen unless it is 0, so an empty value or a 2 selects
// radFillAll and only 0 selects radThreshold.
std::vector<ParameterRead> FillReads()
{
    using S = ParameterRead::Shows;
    return {
        {"FillSinks", "FillThreshold", 10, S::Number, "txtFillLimit", ""},
        {"FillSinks", "FillAll", 1, S::ChosenUnlessZero, "radFillAll", "radThreshold"},
    };
}

// The opposite rule to FillAll: only exactly 1 selects optNumCells, so 0, 2 or an empty value
// (fallback 0) selects optPercentCells. Both threshold boxes are filled whichever option is
// chosen.
std::vector<ParameterRead> ThresholdAndReliefReads()
{
    using S = ParameterRead::Shows;
    return {
        {"StreamDefinition", "ThresholdNumCells", 10000, S::Number, "txtNumberofCells", ""},
        {"StreamDefinition", "ThresholdPercentCells", 1, S::Number, "txtPercentofCells", ""},
        {"StreamDefinition", "ThresholdDefinedByNumCells", 0, S::ChosenWhenOne, "optNumCells",
         "optPercentCells"},
        {"HillShade", "Azimuth", 315, S::Number, "txtAzimuth", ""},
        {"HillShade", "Altitude", 45, S::Number, "txtAltitude", ""},
    };
}

// Returns bare lines, not a section, so the caller can set them under a heading of its own. With
// sinkInput 1 and filledOutput 0 they read cboInputs(1) and txtOutputs(0).
std::vector<LogLine> FillLogLines(int sinkInput, int filledOutput, const std::string& filledLabel)
{
    return {{"Sink Polygons: ", "cboInputs(" + std::to_string(sinkInput) + ")"},
            {filledLabel, "txtOutputs(" + std::to_string(filledOutput) + ")"},
            {"Fill Limit: ", "txtFillLimit"},
            {"Fill All: ", "radFillAll"}};
}

// The accumulation box must come directly after the direction box: index 3 reads txtOutputs(3) and
// txtOutputs(4).
std::vector<LogSection> FlowLogSections(int directionOutput)
{
    const auto output = [](int index) { return "txtOutputs(" + std::to_string(index) + ")"; };
    return {
        {"", {{"Flow Direction GRID: ", output(directionOutput)}}},
        {"", {{"Flow Accumulation GRID: ", output(directionOutput + 1)}}},
    };
}

// Expects eight consecutive output boxes in the order of CatchmentSteps, from the stream grid to
// the relief. With streamOutput 3 the stream grid is read from txtOutputs(3) and the hill shade
// from txtOutputs(10); reordering the dialog's outputs would put names under the wrong labels.
std::vector<LogSection> CatchmentLogSections(int streamOutput)
{
    const auto output = [&](int offset) {
        return "txtOutputs(" + std::to_string(streamOutput + offset) + ")";
    };
    return {
        {"STREAM DEFINITION",
         {{"Stream GRID: ", output(0)},
          {"Stream Threshold (Percent): ", "txtPercentofCells"},
          {"Stream Threshold (Number of Cells): ", "txtNumberofCells"},
          {"Percent: ", "optPercentCells"}}},
        {"", {{"Link GRID: ", output(1)}}},
        {"", {{"Catchment GRID: ", output(2)}}},
        {"", {{"Catchment: ", output(3)}}},
        {"", {{"Drainage Line: ", output(4)}}},
        {"", {{"Adjoint Catchment: ", output(5)}}},
        {"", {{"Drainage Point: ", output(6)}}},
        {"SHADED RELIEF",
         {{"Hill Shade: ", output(7)}, {"Azimuth: ", "txtAzimuth"}, {"Altitude: ", "txtAltitude"}}},
    };
}

} // namespace batch::engine::parts
