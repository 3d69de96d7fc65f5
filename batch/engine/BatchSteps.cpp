/*
 * Runs the steps of a batch chain, each taking its input from the shared RunState, computing a
 * grid or a feature layer and storing it under its output tag. CheckRunInputs has to come first:
 * it resets the state, refuses unfit layers, and sets the environment and the grids the chain
 * starts from. RunStep then calls the function for one kind of step. Steps read members that
 * earlier ones left, and several drop a member after its last reader, so the order of a chain
 * matters. A step reports 0 for success, 20000 when cancelled before storing a grid, and -99 when
 * a member it needs is missing.
 */
#include "batch/engine/BatchSteps.h"

#include "batch/engine/modQzBatchPrepro.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/analysis/Surface.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/TerrainSteps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace batch::engine
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;
namespace steps = tools::terrain::steps;
namespace modTerrain = tools::terrain::modTerrain;
using platform::geometry::GeometryType;

constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

std::shared_ptr<framework::QvLayer> Definition(StepCall& call, const char* tag)
{
    return modTerrain::LayerOf(call.layers, tag);
}

// The features of an optional input layer in the system of the DEM; nothing when no layer was
// chosen. A chosen layer without features, or with features of another kind, is refused.
std::optional<modTerrain::LayerFeatures> OptionalFeatures(StepCall& call, const char* source,
                                                          const char* tag, const std::string& what,
                                                          std::initializer_list<GeometryType> kinds,
                                                          bool ringsAsLines)
{
    const auto definition = Definition(call, tag);
    if (!definition || !definition->pLayer())
        return std::nullopt;
    auto features =
        modTerrain::ReadLayerFeatures(*definition->pLayer(), call.state.wkt, ringsAsLines, source);
    // The kind must be one of those listed: a point layer is refused as breach line, whose list
    // holds only Polyline, but accepted as inner wall. The empty layer is refused here too, so
    // callers never get features with a count of 0.
    if (features.count == 0 || std::find(kinds.begin(), kinds.end(), features.type) == kinds.end())
        modTerrain::Fail(20003, source,
                         "Problem with input layer for " + what + ": " +
                             definition->pLayer()->Name() + ".");
    return features;
}

// Writes the step's grid under its output definition (none: nothing is stored).
std::int32_t Store(StepCall& call, const char* tag, const raster::AnyGrid& grid,
                   const analysis::AnalysisEnvironment& environment, const char* missingText,
                   bool show = false)
{
    // Cancelling is looked at after the computing and before the writing: the grid stays in the
    // state, nothing is stored, and the step ends with 20000.
    if (!call.app.GetCancelTracker().Continue())
        return 20000;
    const auto output = Definition(call, tag);
    // An option need not ask for every grid. The step still counts as done, since later steps read
    // its grid from the state and not from the stored output.
    if (!output)
        return 0;
    return modTerrain::WriteOutputGrid(call.app, call.utils, *output, grid, environment,
                                       missingText, show);
}

std::string Lower(std::string text)
{
    // The cast is needed because tolower is undefined for negative values other than EOF, and a
    // char above 127 is negative where char is signed.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SameNameNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Gives the member or throws a bare int32_t, which RunStep catches and returns as the step's
// status. It is no std::exception, so call this only from functions that run under RunStep;
// CheckRunInputs does without it.
template <class T> T& Needed(std::optional<T>& member)
{
    if (!member)
        throw std::int32_t(-99);
    return *member;
}

// The reference is to the member of the state itself, so one taken before BuildWalls replaces the
// environment shows the new values afterwards.
const analysis::AnalysisEnvironment& Environment(StepCall& call)
{
    return Needed(call.state.environment);
}

// A grid of the chosen flow-accumulation lattice taken onto the run's lattice (nearest
// neighbour); any other grid as it is.
raster::AnyGrid OnRunLattice(StepCall& call, raster::AnyGrid&& grid, const char* name)
{
    // An empty accumulationEnvironment means that accumulation and directions share one lattice.
    // Otherwise the accumulation and the streams made from it must be aligned before they are
    // combined with the direction codes or the catchments.
    if (!call.state.accumulationEnvironment)
        return std::move(grid);
    return analysis::AlignToEnvironment(analysis::GridRef(grid, name), Environment(call));
}

bool HasStep(const BatchOption& option, StepKind kind)
{
    return std::any_of(option.steps.begin(), option.steps.end(),
                       [kind](const ChainStep& step) { return step.kind == kind; });
}

// The worker that checks the run's raw DEM, and the text of a raw DEM without a layer.
struct RawDemCheck {
    const char* source;
    const char* missing;
};
RawDemCheck RawDemCheckOf(StepKind first)
{
    // The first step of the chain decides under which worker's name a faulty raw DEM is reported.
    // A chain that starts with the stream definition reads the raw DEM for the relief alone, hence
    // the relief's name there.
    switch (first) {
    case StepKind::BuildWalls:
        return {"BuildWallsWk", "Problem with Raw DEM layer,Operation cancelled!"};
    case StepKind::FillSinks:
        return {"FillSinksWk", "Problem with RawDEM input layer, operation cancelled!"};
    case StepKind::StreamDefinition:
        return {"ShadedReliefWk", "Raw DEM layer not found!"};
    default:
        return {"DEMAgreeWk", kBadLayers};
    }
}

std::string LayerName(StepCall& call, const char* tag)
{
    // Falls back from the layer's name to the definition's name and then to the tag, so that
    // messages and the name check have something to go by.
    const auto definition = Definition(call, tag);
    if (!definition)
        return tag;
    return definition->pLayer() ? definition->pLayer()->Name() : definition->Name();
}

// The chosen flow grids read once: the directions as D8 codes on the run's lattice, the
// accumulation on its own (kept apart when it differs from the directions').
void ReadChosenFlowGrids(StepCall& call)
{
    auto& state = call.state;
    const std::string accumulationName = LayerName(call, "FlowAccGrid");
    const std::string directionName = LayerName(call, "FlowDirGrid");
    // Both rasters are opened before the cells of either are read, so a missing layer is reported
    // before the costly part.
    const auto accumulation = modTerrain::OpenInputRaster(
        call.layers, "FlowAccGrid", "StreamDefinitionWk ",
        "Problem with Flow Accumulation GRID layer " + accumulationName + ", exiting");
    const auto directions =
        modTerrain::OpenInputRaster(call.layers, "FlowDirGrid", "StreamSegmentationWk",
                                    "Problem with FLow Direction GRID layer, exiting");
    // CheckRunInputs has cleared the system for this kind of option, so the one of the direction
    // grid is taken, and not that of a raw DEM.
    if (state.wkt.empty())
        state.wkt = directions.GetSpatialReference().wkt;
    // The directions set the run's lattice; a raw DEM is aligned to it later, and so are the
    // streams and the accumulation when theirs differs.
    state.environment = call.run.SetEnvironment(call.manager, directions);
    auto cells = modTerrain::ReadInputCells(directions, directionName, "StreamSegmentationWk");
    try {
        // Codes that cannot be made from the cells are a fault of the chosen layer, so the error
        // is raised again with the layer's name. On this path only the codes are kept and
        // state.directions stays empty.
        state.codes = analysis::AsFlowDirection(analysis::GridRef(cells, directionName));
    } catch (const std::exception& error) {
        modTerrain::Fail(20003, "StreamSegmentationWk",
                         "Problem with input layer for Flow Direction Grid: " + directionName +
                             ". " + error.what());
    }
    state.accumulation =
        modTerrain::ReadInputCells(accumulation, accumulationName, "StreamDefinitionWk ");
    // Equal geometry leaves accumulationEnvironment unset, which the later steps take as the sign
    // that no alignment is needed.
    if (accumulation.Geometry() != directions.Geometry()) {
        // Starts as a copy so that the run's other settings stay; cell size, extent and snap
        // raster come from the accumulation grid, and the mask is dropped. StreamDefinition works
        // in this environment.
        auto environment = *state.environment;
        const auto lattice = analysis::AnalysisEnvironment::FromGrid(
            accumulation.Geometry(), accumulation.GetSpatialReference().wkt);
        environment.cellSize = lattice.cellSize;
        environment.cellHeight = lattice.cellHeight;
        environment.extent = lattice.extent;
        environment.snapRaster = lattice.snapRaster;
        environment.mask.reset();
        state.accumulationEnvironment = std::move(environment);
    }
}

std::int32_t Recondition(StepCall& call)
{
    auto& state = call.state;
    const auto& dem = Needed(state.dem);
    const auto streamLayer = Definition(call, "AgreeStream");
    // The layer is used without a test because CheckRunInputs has already refused a chain with
    // this step whose stream layer is missing, empty or not made of lines.
    const auto lines =
        modTerrain::ReadLayerFeatures(*streamLayer->pLayer(), state.wkt, false, "DEMAgreeWk");
    steps::ReconditionNumbers numbers;
    // The buffer stays a number of cells here, and the cell size goes to the step as an argument
    // of its own; BuildWalls converts its buffers itself.
    numbers.bufferCells = call.parameters.StreamBufferNumCells;
    numbers.smoothDrop = call.parameters.SmoothDropRaise;
    numbers.sharpDrop = call.parameters.SharpDropRaise;
    const auto& environment = Environment(call);
    const auto debug = modTerrain::DebugGrids::Of(call.manager);
    analysis::ReconditionSteps intermediates;
    // The intermediate grids are collected only with the debug grids on; otherwise the null
    // pointer is passed and there is nothing to show below.
    raster::AnyGrid agree =
        steps::Recondition(dem, state.rawName, lines, streamLayer->pLayer()->Name(), numbers,
                           state.rawDataset->CellSizeX(), environment, "DEMAgreeWk",
                           debug.on ? &intermediates : nullptr);
    // The chain asks nobody: a negative result is raised, as filling needs.
    if (const auto raise = steps::NegativeRaise(agree))
        agree = analysis::Plus(agree, *raise, environment);
    // Converted after the raise, so that a raise with a fraction cannot turn the result of an
    // integer DEM into a floating-point grid.
    if (state.rawDataset->IsInteger())
        agree = analysis::Int(agree, environment);
    // The local grid is moved from here on, so everything below reads the member of the state.
    state.reconditioned = std::move(agree);
    const std::int32_t status = Store(call, "AgreeDEM", *state.reconditioned, environment,
                                      "FromDEMAgree: pRasterIsNothing");
    // The same intermediate grids as the single command shows, once the result is stored.
    if (debug.on && status == 0)
        steps::ShowReconditionSteps(debug, call.app, intermediates, *state.reconditioned,
                                    environment);
    return status;
}

std::int32_t BuildWalls(StepCall& call)
{
    auto& state = call.state;
    const double cell = state.rawDataset->CellSizeX();
    // Inner walls and breach lines are read anew, because CheckRunInputs only tested them and kept
    // nothing but the outer wall. The last argument has polygon rings read as lines, so an inner
    // polygon is handled by its outline.
    const auto inner = OptionalFeatures(
        call, "BuildWallsWk", "IntWallFeature", "Inner Wall",
        {GeometryType::Point, GeometryType::Polyline, GeometryType::Polygon}, true);
    const auto breach = OptionalFeatures(call, "BuildWallsWk", "BreachLine", "Breach Line",
                                         {GeometryType::Polyline}, false);
    const auto outerDefinition = Definition(call, "ExtWallPoly");
    steps::WallInput walls;
    // These pointers lead into the local optionals and the state, which must outlive the call of
    // steps::BuildWalls; null stands for a kind of wall that was not chosen.
    walls.inner = inner ? &*inner : nullptr;
    walls.outer = state.outerWall ? &*state.outerWall : nullptr;
    walls.breach = breach ? &*breach : nullptr;
    walls.outerLayerName = outerDefinition && outerDefinition->pLayer()
                               ? outerDefinition->pLayer()->Name()
                               : std::string();
    walls.height = call.parameters.WallHeight;
    // Cells become map units: 3 cells of size 10 give a buffer of 30, and the absolute value makes
    // -3 cells give 30 as well.
    walls.wallBuffer = std::abs(call.parameters.WallBufferNumCells * cell);
    walls.breachBuffer = std::abs(call.parameters.BreachLineBufferNumCells * cell);
    // The walls rise on the reconditioned grid, which has no later reader, or else on a copy of
    // the raw DEM, which the relief still reads.
    raster::AnyGrid surface = [&] {
        if (!state.reconditioned)
            return raster::AnyGrid(Needed(state.dem));
        raster::AnyGrid grid = std::move(*state.reconditioned);
        // A moved-from optional still counts as filled. The reset empties it, so that a later read
        // through Needed gives -99 and not a hollow grid.
        state.reconditioned.reset();
        return grid;
    }();
    auto walled = steps::BuildWalls(std::move(surface), state.rawName, walls, Environment(call),
                                    "BuildWallsWk");
    // The flag in the parameters outlasts the run, as they are shared by the options; the one in
    // the state ends with the next reset. FlowDirection and ShadedRelief read the state's.
    if (walls.outer) {
        call.parameters.OuterWallBuilt = true;
        state.outerWallBuilt = true;
    }
    // The wall step hands back an environment of its own, in which all later steps work. It must
    // be in place before Store, which writes the walled grid with it.
    state.environment = walled.environment;
    state.walled = std::move(walled.grid);
    return Store(call, "WalledDEM", *state.walled, Environment(call),
                 "FromBuildWalls: pRasterIsNothing");
}

std::int32_t FillSinks(StepCall& call)
{
    auto& state = call.state;
    const auto sinks = OptionalFeatures(call, "FillSinksWk", "SinkPoly", "Sink Polygon",
                                        {GeometryType::Polygon}, false);
    // An empty limit stands for Fill All; otherwise FillThreshold applies, in the z-units of the
    // DEM.
    std::optional<double> zLimit;
    if (!call.parameters.FillAll)
        zLimit = call.parameters.FillThreshold;
    // The option names the grid to fill, and one that its chain has not made ends the step with
    // -99. The written return type matters: without it the lambda would return by value and copy
    // the whole grid.
    const raster::AnyGrid& surface = [&]() -> const raster::AnyGrid& {
        switch (call.option.fillInput) {
        case FillInput::Reconditioned:
            return Needed(state.reconditioned);
        case FillInput::RawDem:
            return Needed(state.dem);
        case FillInput::Walled:
            break;
        }
        return Needed(state.walled);
    }();
    state.filled = steps::FillSinks(surface, state.rawName, zLimit, sinks ? &*sinks : nullptr,
                                    Environment(call));
    // The raw DEM stays for the relief; the grid filled has no later reader.
    state.walled.reset();
    state.reconditioned.reset();
    return Store(call, "NerinDEM", *state.filled, Environment(call),
                 "FromFillSinks: pRasterIsNothing");
}

std::int32_t FlowDirection(StepCall& call)
{
    auto& state = call.state;
    // The outer wall was read before the chain began, but it counts only once BuildWalls has
    // raised it in this run; otherwise null is passed.
    const auto* wall = state.outerWallBuilt && state.outerWall ? &*state.outerWall : nullptr;
    state.directions = steps::FlowDirection(Needed(state.filled), wall, Environment(call));
    // No later step reads the filled grid, so its memory is freed before the directions are
    // stored.
    state.filled.reset();
    // Two forms are kept for a while: the grid as computed, which is stored, and the codes, which
    // the accumulation, segmentation, catchment, drainage line and relief steps read.
    state.codes = analysis::AsFlowDirection(analysis::GridRef(*state.directions, "FlowDirGrid"));
    return Store(call, "FlowDirGrid", *state.directions, Environment(call),
                 "FromFlowDirection: pRasterIsNothing");
}

std::int32_t FlowAccumulation(StepCall& call)
{
    auto& state = call.state;
    state.accumulation = steps::FlowAccumulation(Needed(state.codes), nullptr, "");
    state.directions.reset(); // the codes stand for them from here on
    return Store(call, "FlowAccGrid", *state.accumulation, Environment(call),
                 "FromFlowAccumulation: pRasterIsNothing");
}

std::int32_t StreamDefinition(StepCall& call)
{
    auto& state = call.state;
    const auto& accumulation = Needed(state.accumulation);
    // Streams are found on the accumulation's own lattice, so the threshold is compared with the
    // values as they were read. StreamSegmentation takes the result onto the run's lattice.
    const auto& environment =
        state.accumulationEnvironment ? *state.accumulationEnvironment : Environment(call);
    // A number of cells is used as it stands; a percentage is first turned into a threshold with
    // the help of the accumulation grid.
    const double threshold =
        call.parameters.ThresholdDefinedByNumCells
            ? double(call.parameters.ThresholdNumCells)
            : steps::PercentThreshold(accumulation, call.parameters.ThresholdPercentCells);
    // Kept in the state as text because the link grid, the catchment grid, the catchments and the
    // drainage lines get the same tag in their own steps.
    state.threshold = steps::ThresholdText(threshold);
    state.streams = steps::StreamDefinition(accumulation, threshold, environment);
    const std::int32_t status = Store(call, "StreamGrid", *state.streams, environment,
                                      "FromStreamDefinition: pRasterIsNothing");
    // Only a grid that was really stored gets the tag; after a cancel or a failure the definition
    // keeps what it had.
    if (status == 0)
        if (const auto output = Definition(call, "StreamGrid"))
            output->SetTagValue("Threshold", state.threshold);
    return status;
}

std::int32_t StreamSegmentation(StepCall& call)
{
    auto& state = call.state;
    // The segmentation is the last reader of the streams, so the grid is moved out and the emptied
    // member reset.
    raster::AnyGrid streams = std::move(Needed(state.streams));
    state.streams.reset();
    state.links = raster::AnyGrid(steps::StreamSegmentation(
        OnRunLattice(call, std::move(streams), "StreamGrid"), Needed(state.codes)));
    const std::int32_t status = Store(call, "LinkGrid", *state.links, Environment(call),
                                      "FromStreamSegmentation: pRasterIsNothing");
    if (status == 0)
        if (const auto output = Definition(call, "LinkGrid"))
            output->SetTagValue("Threshold", state.threshold);
    return status;
}

std::int32_t CatchmentGrid(StepCall& call)
{
    auto& state = call.state;
    // Codes and links must lie on one lattice, which StreamSegmentation has seen to. The links are
    // kept, as the drainage lines still need them.
    state.catchments =
        raster::AnyGrid(steps::CatchmentGrid(Needed(state.codes), Needed(state.links)));
    const std::int32_t status = Store(call, "CatchmentGrid", *state.catchments, Environment(call),
                                      "FromCatchmentGridDelineation: pRasterIsNothing");
    if (status == 0)
        if (const auto output = Definition(call, "CatchmentGrid"))
            output->SetTagValue("Threshold", state.threshold);
    return status;
}

std::int32_t CatchmentPolygons(StepCall& call)
{
    auto& state = call.state;
    const auto output = Definition(call, "Catchment");
    // Here the output is a must, unlike with the grids: the adjoint catchments and the drainage
    // points read the polygons from this layer and not from the state.
    if (!output)
        modTerrain::Fail(20003, "CatchmentPolyProcWk", kBadLayers);
    const auto written = steps::CatchmentPolygons(
        call.app, call.manager, call.utils, Needed(state.catchments), "CatchmentGrid", state.wkt,
        *output, output->Name(), "CatchmentPolyProcWk");
    output->SetTagValue("Threshold", state.threshold);
    modQzBatchPrepro::SymbolizeResultLayer(call.app, call.utils, call.layers, "Catchment");
    return written.status;
}

std::int32_t DrainageLines(StepCall& call)
{
    auto& state = call.state;
    const auto output = Definition(call, "DrainageLine");
    if (!output)
        modTerrain::Fail(20003, "DrainageLineProcWk", kBadLayers);
    const auto written = steps::DrainageLines(call.app, call.manager, call.utils,
                                              Needed(state.links), Needed(state.codes), state.wkt,
                                              state.threshold, *output, "DrainageLineProcWk");
    // The drainage lines are the last reader of the links; the codes stay, since the relief may be
    // cut with them.
    state.links.reset();
    output->SetTagValue("Threshold", state.threshold);
    modQzBatchPrepro::SymbolizeResultLayer(call.app, call.utils, call.layers, "DrainageLine");
    return written.status;
}

std::int32_t AdjointCatchments(StepCall& call)
{
    // This step takes nothing from the state. It works on the layers of the drainage lines and the
    // catchments, so both steps must have written them before.
    const auto lines = Definition(call, "DrainageLine");
    const auto catchments = Definition(call, "Catchment");
    const auto adjoints = Definition(call, "AdjointCatchment");
    if (!adjoints)
        modTerrain::Fail(
            20003, "AdjointCatchmentWk",
            "Could not create the AdjointCatchment feature class in the target dataset.");
    if (!lines || !catchments)
        modTerrain::Fail(20003, "AdjointCatchmentWk", kBadLayers);
    const std::int32_t status = steps::AdjointCatchments(call.app, call.utils, *lines, *catchments,
                                                         *adjoints, "AdjointCatchmentWk");
    if (adjoints->pLayer())
        modTerrain::ShowOutputInMap(
            call.app, *adjoints,
            tools::shell::modQuellithFunctions::FeatureClassOfLayer(*adjoints->pLayer()));
    return status;
}

std::int32_t DrainagePoints(StepCall& call)
{
    auto& state = call.state;
    const auto output = Definition(call, "DrainagePoint");
    const auto catchments = Definition(call, "Catchment");
    // The layer itself is required, not just its definition, because it has to exist before the
    // points are written.
    if (!output || !output->pLayer())
        modTerrain::Fail(20003, "DrainagePointProcWk",
                         "Could not create the DrainagePoint feature class in the target dataset.");
    if (!catchments)
        modTerrain::Fail(20003, "DrainagePointProcWk", kBadLayers);
    // Last use of the accumulation, so it is moved and not copied, and brought onto the lattice of
    // the catchments it is combined with.
    const raster::AnyGrid accumulation =
        OnRunLattice(call, std::move(Needed(state.accumulation)), "FlowAccGrid");
    state.accumulation.reset();
    const std::int32_t status = steps::DrainagePoints(
        call.app, call.utils, accumulation, Needed(state.catchments), Environment(call),
        *catchments, *output, modTerrain::DebugGrids::Of(call.manager), "DrainagePointProcWk");
    state.catchments.reset();
    // The output goes into the map only when its table is a feature class; the cast gives null for
    // anything else.
    if (const auto table = call.utils.TableOfDefinition(*output))
        if (const auto shown = std::dynamic_pointer_cast<platform::gdb::FeatureClass>(table))
            modTerrain::ShowOutputInMap(call.app, *output, shown);
    modQzBatchPrepro::SymbolizeResultLayer(call.app, call.utils, call.layers, "DrainagePoint");
    return status;
}

std::int32_t ShadedRelief(StepCall& call)
{
    auto& state = call.state;
    // A raw DEM left unset where the option allows it: there is no relief to make.
    if (!state.rawDataset && call.option.rawDemOptional)
        return 0;
    // The relief is made from the raw DEM and not from the filled or walled grid, so walls and
    // filled sinks do not show in it.
    const auto& dem = Needed(state.dem);
    const auto& environment = Environment(call);
    const auto& geometry = state.rawDataset->Geometry();
    // The middle row of the grid, counted down from its top edge: an origin at 48 with 200 rows of
    // height 0.01 gives 48 - 0.01 * 200 / 2 = 47. ZFactor uses it only for a geographic system.
    const double latitude = geometry.originY - geometry.cellHeight * double(geometry.rows) / 2;
    // Without a spatial reference the factor stays 1, which takes heights and cell sizes to be in
    // the same unit.
    double zFactor = 1.0;
    const std::string wkt = state.rawDataset->GetSpatialReference().wkt;
    if (!wkt.empty())
        zFactor = ZFactor(platform::geometry::SpatialReference::FromWkt(wkt), latitude);
    raster::AnyGrid relief =
        analysis::Hillshade(analysis::GridRef(dem, state.rawName), call.parameters.Azimuth,
                            call.parameters.Altitude, zFactor, environment);
    // Inside the outer wall of this run only: where the flow directions have data.
    if (state.outerWallBuilt && state.codes)
        relief =
            analysis::SetNull(analysis::IsNull(*state.codes, environment), relief, environment);
    return Store(call, "ShadedRelief", relief, environment, "FromShadedRelief: pRasterIsNothing",
                 true);
}

} // namespace

// Gives the number by which a height is multiplied to be in the horizontal unit. With heights in
// metres on a map in feet it is 1 / 0.3048, about 3.28; a projected system without a vertical unit
// gives 1.
double ZFactor(const platform::geometry::SpatialReference& reference, double latitude)
{
    // A surface that names no vertical unit is taken in its horizontal unit, or in metres when
    // that unit is an angle.
    const bool geographic = reference.IsGeographic();
    double xyMetres = geographic ? 0.0 : reference.MetresPerUnit();
    const double zMetres = reference.ZMetresPerUnit().value_or(geographic ? 1.0 : xyMetres);
    if (geographic) {
        // The metres of a degree along the meridian and the parallel, averaged, at the latitude
        // (the WGS 84 series).
        const double phi = latitude * std::numbers::pi / 180.0;
        const double meridian = 111132.92 - 559.82 * std::cos(2 * phi) + 1.175 * std::cos(4 * phi);
        const double parallel = 111412.84 * std::cos(phi) - 93.5 * std::cos(3 * phi);
        // At the equator the two lengths are about 110574 and 111319 metres, their mean 110947, so
        // heights in metres get a factor of about 0.000009.
        xyMetres = (meridian + parallel) / 2;
    }
    // A horizontal unit without a positive length would make the division meaningless, so the
    // heights are then left as they are.
    return xyMetres > 0 ? zMetres / xyMetres : 1.0;
}

void CheckRunInputs(StepCall& call)
{
    auto& state = call.state;
    const BatchOption& option = call.option;
    // Drops the grids, the outer wall and the flags of an earlier run. It has to stay ahead of all
    // that fills the state below.
    state = RunState{};
    // Needs an option with at least one step, since front of an empty vector is undefined.
    const RawDemCheck raw = RawDemCheckOf(option.steps.front().kind);
    const auto rawDefinition = Definition(call, "RawDEM");
    // A required raw DEM goes in even without a layer, so that OpenInputRaster is given the text
    // for that case; an optional one is passed over and leaves rawDataset empty, which
    // ShadedRelief tests.
    if (!option.rawDemOptional || (rawDefinition && rawDefinition->pLayer())) {
        state.rawDataset =
            modTerrain::OpenInputRaster(call.layers, "RawDEM", raw.source, raw.missing);
        state.rawName = rawDefinition->pLayer()->Name();
        state.wkt = state.rawDataset->GetSpatialReference().wkt;
    }
    if (option.flowGridsFromLayers)
        state.wkt.clear(); // the results lie on the flow grids' lattice and system
    if (HasStep(option, StepKind::Recondition)) {
        const auto streams = Definition(call, "AgreeStream");
        if (!streams || !streams->pLayer())
            modTerrain::Fail(20003, "DEMAgreeWk", kBadLayers);
        // The features are thrown away; the call is made for its refusals, so that an unfit layer
        // stops the run before the first step and not in the middle of the chain.
        OptionalFeatures(call, "DEMAgreeWk", "AgreeStream", "AGREE Stream",
                         {GeometryType::Polyline}, false);
    }
    if (HasStep(option, StepKind::BuildWalls)) {
        // The one set of features kept from these checks, since both the wall step and the flow
        // directions use it.
        state.outerWall = OptionalFeatures(call, "BuildWallsWk", "ExtWallPoly", "Outer Wall",
                                           {GeometryType::Polygon}, false);
        const auto inner = OptionalFeatures(
            call, "BuildWallsWk", "IntWallFeature", "Inner Wall",
            {GeometryType::Point, GeometryType::Polyline, GeometryType::Polygon}, true);
        // The wall step raises at least one kind of wall.
        if (!state.outerWall && !inner)
            modTerrain::Fail(20003, "BuildWallsWk",
                             "Problem with internal/external wall layers,Operation cancelled!");
        OptionalFeatures(call, "BuildWallsWk", "BreachLine", "Breach Line",
                         {GeometryType::Polyline}, false);
    }
    if (HasStep(option, StepKind::FillSinks))
        OptionalFeatures(call, "FillSinksWk", "SinkPoly", "Sink Polygon", {GeometryType::Polygon},
                         false);
    // Tested before any step, so that a run does not spend its time on grids and then stop at the
    // catchment polygons.
    if (!modTerrain::UniqueIdManagerRuns(call.app))
        modTerrain::Fail(20003, "CatchmentPolyProcWk",
                         "Tallyhold is not found, load the extension and try again!");

    // No output may take the name of a grid the run reads.
    std::vector<std::pair<std::string, std::string>> inputs;
    if (state.rawDataset)
        inputs.emplace_back(state.rawName,
                            "Ouput grids cannot have the same name as the input Raw DEM grid " +
                                state.rawName + "!");
    if (option.flowGridsFromLayers)
        for (const char* tag : {"FlowDirGrid", "FlowAccGrid"}) {
            const std::string name = LayerName(call, tag);
            inputs.emplace_back(name, "Ouput grids cannot have the same name as the input grid " +
                                          name + "!");
        }
    for (const char* tag : {"AgreeDEM", "WalledDEM", "NerinDEM", "FlowDirGrid", "FlowAccGrid",
                            "StreamGrid", "LinkGrid", "CatchmentGrid", "ShadedRelief"}) {
        // Here these two tags are inputs; without the skip each would be found to have its own
        // name and be refused.
        if (option.flowGridsFromLayers &&
            (std::string_view(tag) == "FlowDirGrid" || std::string_view(tag) == "FlowAccGrid"))
            continue;
        const auto output = Definition(call, tag);
        if (!output)
            continue;
        // Case does not count: with a raw DEM named dem1, an output named DEM1 is refused.
        for (const auto& [name, message] : inputs)
            if (SameNameNoCase(output->Name(), name))
                modTerrain::Fail(20003, raw.source, message);
    }

    if (option.flowGridsFromLayers) {
        // Must come before the raw DEM is read, because it sets the environment to which the DEM
        // is aligned.
        ReadChosenFlowGrids(call);
        if (state.rawDataset)
            state.dem = modTerrain::ReadAligned(*state.rawDataset, *state.environment);
        return;
    }
    // The raw DEM sets the lattice itself in this case, so its cells are read as they are, without
    // alignment.
    state.environment = call.run.SetEnvironment(call.manager, *state.rawDataset);
    state.dem = modTerrain::ReadInputCells(*state.rawDataset, state.rawName, raw.source);
}

void ReleaseOldOutput(StepKind kind, StepCall& call)
{
    const char* tag = nullptr;
    // Each tag must be the one under which the step's own function writes its output; a new step
    // needs a case here and in RunStep.
    switch (kind) {
    case StepKind::Recondition:
        tag = "AgreeDEM";
        break;
    case StepKind::BuildWalls:
        tag = "WalledDEM";
        break;
    case StepKind::FillSinks:
        tag = "NerinDEM";
        break;
    case StepKind::FlowDirection:
        tag = "FlowDirGrid";
        break;
    case StepKind::FlowAccumulation:
        tag = "FlowAccGrid";
        break;
    case StepKind::StreamDefinition:
        tag = "StreamGrid";
        break;
    case StepKind::StreamSegmentation:
        tag = "LinkGrid";
        break;
    case StepKind::CatchmentGrid:
        tag = "CatchmentGrid";
        break;
    case StepKind::CatchmentPolygons:
        tag = "Catchment";
        break;
    case StepKind::DrainageLine:
        tag = "DrainageLine";
        break;
    case StepKind::AdjointCatchment:
        tag = "AdjointCatchment";
        break;
    case StepKind::DrainagePoint:
        tag = "DrainagePoint";
        break;
    case StepKind::ShadedRelief:
        // Without a raw DEM, where the option allows it, there is no relief to replace the old.
        if (!call.state.rawDataset && call.option.rawDemOptional)
            return;
        // Reached only when ShadedRelief will go on to make a relief, as the test above is the
        // same as its own. It reads rawDataset, so CheckRunInputs must have run before.
        tag = "ShadedRelief";
        break;
    }
    if (const auto output = Definition(call, tag))
        output->ReleaseHeld();
}

std::int32_t RunStep(StepKind kind, StepCall& call)
{
    try {
        switch (kind) {
        case StepKind::Recondition:
            return Recondition(call);
        case StepKind::BuildWalls:
            return BuildWalls(call);
        case StepKind::FillSinks:
            return FillSinks(call);
        case StepKind::FlowDirection:
            return FlowDirection(call);
        case StepKind::FlowAccumulation:
            return FlowAccumulation(call);
        case StepKind::StreamDefinition:
            return StreamDefinition(call);
        case StepKind::StreamSegmentation:
            return StreamSegmentation(call);
        case StepKind::CatchmentGrid:
            return CatchmentGrid(call);
        case StepKind::CatchmentPolygons:
            return CatchmentPolygons(call);
        case StepKind::DrainageLine:
            return DrainageLines(call);
        case StepKind::AdjointCatchment:
            return AdjointCatchments(call);
        case StepKind::DrainagePoint:
            return DrainagePoints(call);
        case StepKind::ShadedRelief:
            return ShadedRelief(call);
        }
    } catch (std::int32_t missing) {
        // Turns the number thrown by Needed into an ordinary status. Exceptions of other types are
        // not caught here and go on to the caller.
        return missing;
    }
    // Reached only by a kind that matches no case; it counts as success with nothing done.
    return 0;
}

} // namespace batch::engine
