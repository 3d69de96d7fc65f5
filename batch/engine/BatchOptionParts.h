#pragma once

#include "batch/engine/BatchOption.h"

#include <initializer_list>
#include <string>
#include <vector>

/// The parts the records of the batch options share: a layer request made from the tags of a
/// chain, the steps and the configuration parameters of the chain's common stages, and the run
/// log's sections of the catchment processing. Every option builds its record from them, so a
/// step, a text or a parameter is written once for all options.
namespace batch::engine::parts
{

/// A record with what every option has alike: the category, the help function, the closing
/// texts of the driver, and its four members that tell it apart.
BatchOption BaseOption(std::string caption, std::string message, std::string name,
                       std::string tooltip);

/// The layer request of the tags in order. The layers of the raw DEM, the AGREE streams, the walls,
/// the breach lines and the sink polygons are inputs, and so are those of `chosen`; every other
/// tag is an output, made by the framework (the adjoint catchments and the drainage points: made
/// or cleared). Each layer's kind and shape travel with the request; the tags of `required` must
/// be chosen. The field definitions are the vector steps' own.
tools::shell::LayerRequest BatchRequest(std::initializer_list<const char*> tags,
                                        std::initializer_list<const char*> required,
                                        std::initializer_list<const char*> chosen = {});

/// The reconditioning step.
ChainStep ReconditionStep();
/// The flow-direction and flow-accumulation steps, with the status texts of the option.
std::vector<ChainStep> FlowSteps(const std::string& directionStatus,
                                 const std::string& accumulationStatus);
/// The steps from the stream definition to the shaded relief, alike in every option.
std::vector<ChainStep> CatchmentSteps();

/// The configuration parameters a click reads, by stage, in the order the click reads them.
std::vector<ParameterRead> ReconditionReads();
std::vector<ParameterRead> WallReads();
std::vector<ParameterRead> FillReads();
std::vector<ParameterRead> ThresholdAndReliefReads();

/// The log lines of the fill: the sink polygons (the input `sinkInput`), the filled DEM (the
/// output `filledOutput`, after `filledLabel`), the fill limit and Fill All.
std::vector<LogLine> FillLogLines(int sinkInput, int filledOutput, const std::string& filledLabel);
/// The log sections of the flow grids, the outputs `directionOutput` and the next one.
std::vector<LogSection> FlowLogSections(int directionOutput);
/// The log sections from the stream grid (the output `streamOutput`) to the shaded relief: the
/// stream definition, the six outputs after it, and the relief.
std::vector<LogSection> CatchmentLogSections(int streamOutput);

/// The parts joined in order.
template <class T> std::vector<T> Joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

} // namespace batch::engine::parts
