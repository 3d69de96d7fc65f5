#pragma once

#include "batch/engine/BatchOption.h"
#include "batch/engine/BatchParameters.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"
#include "platform/raster/RasterDataset.h"
#include "tools/terrain/modTerrain.h"

#include <cstdint>
#include <optional>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace platform::host
{
class Application;
}

namespace batch::engine
{

/// What the steps of one run hand on to each other: the raw DEM (read once), the grids of the
/// steps while a later step still reads them, and the lattice the chain works on. A run starts
/// with an empty state; a step that finds the grid of an earlier step missing returns -99.
struct RunState {
    std::optional<platform::raster::RasterDataset> rawDataset;
    std::string rawName;
    std::string wkt;
    std::optional<platform::analysis::AnalysisEnvironment> environment;
    std::optional<platform::raster::AnyGrid> dem;
    std::optional<platform::raster::AnyGrid> reconditioned;
    std::optional<platform::raster::AnyGrid> walled;
    std::optional<platform::raster::AnyGrid> filled;
    std::optional<platform::raster::AnyGrid> directions;
    std::optional<platform::raster::Grid<std::uint8_t>> codes;
    std::optional<platform::raster::AnyGrid> accumulation;
    std::optional<platform::raster::AnyGrid> streams;
    std::optional<platform::raster::AnyGrid> links;
    std::optional<platform::raster::AnyGrid> catchments;
    std::optional<tools::terrain::modTerrain::LayerFeatures> outerWall;
    /// Whether this run's wall step built an outer wall (the flow directions and the relief are
    /// limited to it); an earlier run's wall never counts.
    bool outerWallBuilt = false;
    /// The lattice of a chosen flow-accumulation grid that differs from the flow directions':
    /// the stream definition works on it, the later steps take its grids onto the run's lattice.
    std::optional<platform::analysis::AnalysisEnvironment> accumulationEnvironment;
    std::string threshold;
};

/// One call of a step: the option run, the host, the framework, the run's layer definitions, the
/// library's GIS helper, the run parameters and the run state, and the step's title.
struct StepCall {
    const BatchOption& option;
    platform::host::Application& app;
    framework::QvProgWorkMgr& manager;
    framework::QvLayers& layers;
    framework::QvUtilsGen& utils;
    BatchParameters& parameters;
    RunState& state;
    /// The chain's raster run: its environment, restored with its temporary grids removed when
    /// the chain ends.
    tools::shell::modWorker::RasterRun& run;
    std::string title;
};

/// The inputs of the run checked before its first step, so that a run that cannot end well
/// writes nothing: the raw DEM opened and read (the run state's DEM; unless the option lets it
/// be unset), the chosen flow grids opened and read (options that take them), the streams, the
/// walls and the sinks of the option's steps readable and projectable onto it, the identifier
/// manager running, and no output named like an input grid. Raises 20003 with the reason.
void CheckRunInputs(StepCall& call);

/// Makes way for the output the step writes: the old dataset the layer request let go (deleted
/// or emptied, its layer taken out of the map) goes now, in the step's own part of the run, so
/// that it goes only when the new one is put in place, and a step that never runs, or makes
/// nothing, keeps its old output. Throws the release's failure.
void ReleaseOldOutput(StepKind kind, StepCall& call);

/// Runs the step: 0 when its result is stored, 1 when storing it failed, -99 when the grid of an
/// earlier step is missing, 20000 when it was cancelled; a failure raises (a framework error of
/// the step's source, or a platform error).
std::int32_t RunStep(StepKind kind, StepCall& call);

/// The Z factor of a surface: metres per Z unit over metres per XY unit (for a geographic
/// system, the metres of a degree at the latitude given). Without a Z unit the surface is taken
/// in its XY unit, or in metres for a geographic system.
double ZFactor(const platform::geometry::SpatialReference& reference, double latitude);

} // namespace batch::engine
