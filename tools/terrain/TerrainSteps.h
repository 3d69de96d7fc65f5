#pragma once

#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/analysis/Recondition.h"
#include "platform/raster/AnyGrid.h"
#include "platform/raster/Grid.h"
#include "tools/terrain/modTerrain.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayer;
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace platform::host
{
class Application;
}
namespace platform::gdb
{
class FeatureClass;
}

/// The computations of the terrain chain, one function per step, for the single commands and the
/// batch chain alike: grids, features and numbers in, the step's result out. A caller reads the
/// inputs (from the layers of a request, or from the grids a chain keeps in memory) and stores
/// the result. They hold no state of a library; their failures are framework errors raised with
/// shell::modWorker::Fail under the source given, which every worker's error report shows as the
/// library's own.
namespace tools::terrain::steps
{

/// The numbers of a reconditioning as the user gives them: the stream buffer in cells, the smooth
/// and the sharp drop in z-units.
struct ReconditionNumbers {
    double bufferCells = 0;
    double smoothDrop = 0;
    double sharpDrop = 0;
};

/// The AGREE surface of the DEM against the stream lines (platform::analysis::Recondition), on the
/// environment's lattice; the buffer is bufferCells cells of cellWidth less half a cell, and a
/// buffer of no cells keeps the stream cells alone. A DEM the method cannot take (no stream cell
/// with data, no cell left outside the buffer) raises 20003 with the reason. With `steps`, the
/// intermediate grids are kept there.
platform::raster::AnyGrid
Recondition(const platform::raster::AnyGrid& dem, const std::string& demName,
            const modTerrain::LayerFeatures& streams, const std::string& streamName,
            const ReconditionNumbers& numbers, double cellWidth,
            const platform::analysis::AnalysisEnvironment& environment, const std::string& source,
            platform::analysis::ReconditionSteps* steps = nullptr);

/// The grids of a reconditioning shown for debugging, in the order the user reads them:
/// "Smooth", "VectEucDist", "VectEucAlloc", "BuffElv", "BuffEucDist", "BuffEucAlloc",
/// "SmoothMod", "SmoothDEM", "SharpDEM" and the stored result as "Agree".
void ShowReconditionSteps(const modTerrain::DebugGrids& debug,
                          const platform::host::Application& app,
                          const platform::analysis::ReconditionSteps& steps,
                          const platform::raster::AnyGrid& agree,
                          const platform::analysis::AnalysisEnvironment& environment);

/// How far a reconditioned grid with negative elevations is raised so that its least elevation
/// lies at 10 or above (below 11): |floor(minimum) - 10|; nothing when no elevation is negative.
std::optional<double> NegativeRaise(const platform::raster::AnyGrid& grid);

/// The walls of a wall step: the features of each kind of wall (a kind without features builds no
/// such wall), the name of the outer-wall layer for its messages, the height and the buffers in
/// map units.
struct WallInput {
    const modTerrain::LayerFeatures* inner = nullptr;
    const modTerrain::LayerFeatures* outer = nullptr;
    const modTerrain::LayerFeatures* breach = nullptr;
    std::string outerLayerName;
    double height = 0;
    double wallBuffer = 0;
    double breachBuffer = 0;
};

/// The walled grid and the environment it lies on: the DEM's, or, with an outer wall, the cells
/// of the wall and three cells around them.
struct WalledDem {
    platform::raster::AnyGrid grid;
    platform::analysis::AnalysisEnvironment environment;
};

/// The walls raised into the DEM (platform::analysis::BuildWalls, the largest elevation of the DEM
/// as the top of the outer ring). The DEM is used up (brought onto the wall's lattice in place).
/// An outer wall that holds the centre of no cell raises 20003 naming its layer.
WalledDem BuildWalls(platform::raster::AnyGrid&& dem, const std::string& demName,
                     const WallInput& walls,
                     const platform::analysis::AnalysisEnvironment& environment,
                     const std::string& source);

/// The surface filled (all sinks, or those up to zLimit deep), with the cells of the sink
/// polygons keeping the surface's elevation.
platform::raster::AnyGrid FillSinks(const platform::raster::AnyGrid& surface,
                                    const std::string& surfaceName, std::optional<double> zLimit,
                                    const modTerrain::LayerFeatures* sinks,
                                    const platform::analysis::AnalysisEnvironment& environment);
/// The same from a surface nothing else needs: without sink polygons it is filled in its own
/// cells, so that the run holds the grid once.
platform::raster::AnyGrid FillSinks(platform::raster::AnyGrid&& surface,
                                    const std::string& surfaceName, std::optional<double> zLimit,
                                    const modTerrain::LayerFeatures* sinks,
                                    const platform::analysis::AnalysisEnvironment& environment);

/// The D8 flow directions of the surface; with outer-wall polygons, only the cells inside them
/// keep theirs and every other cell is NoData.
platform::raster::AnyGrid FlowDirection(const platform::raster::AnyGrid& surface,
                                        const modTerrain::LayerFeatures* outerWall,
                                        const platform::analysis::AnalysisEnvironment& environment);

/// The same for a surface read for this run alone, which it spends (see
/// platform::analysis::FlowDirectionSpending; `readAgain` reads it once more where a flat needs
/// it), so that the run holds no second grid of its size.
platform::raster::AnyGrid FlowDirection(platform::raster::AnyGrid&& surface,
                                        const std::function<platform::raster::AnyGrid()>& readAgain,
                                        const modTerrain::LayerFeatures* outerWall,
                                        const platform::analysis::AnalysisEnvironment& environment);

/// The flow accumulation of the D8 codes (platform::analysis::AsFlowDirection; cells, or the
/// weights when given), as integers when it fits (modTerrain::IntegerWhenItFits).
platform::raster::AnyGrid FlowAccumulation(const platform::raster::Grid<std::uint8_t>& codes,
                                           const platform::raster::AnyGrid* weights,
                                           const std::string& weightsName);

/// The stream grid: 1 on the cells whose accumulation reaches the threshold, NoData elsewhere.
platform::raster::AnyGrid
StreamDefinition(const platform::raster::AnyGrid& accumulation, double threshold,
                 const platform::analysis::AnalysisEnvironment& environment);

/// The threshold of a stream definition by percent: that percent of the largest accumulation,
/// neither rounded nor truncated.
double PercentThreshold(const platform::raster::AnyGrid& accumulation, double percent);

/// The text a threshold is written as in the tag value "Threshold": its shortest decimal form.
std::string ThresholdText(double threshold);

/// The stream links of the stream grid along the D8 codes.
platform::raster::Grid<std::int32_t>
StreamSegmentation(const platform::raster::AnyGrid& streams,
                   const platform::raster::Grid<std::uint8_t>& codes);

/// The catchment of every link of the link grid along the D8 codes.
platform::raster::Grid<std::int32_t>
CatchmentGrid(const platform::raster::Grid<std::uint8_t>& codes,
              const platform::raster::AnyGrid& links);

// ---- The vector steps (modTerrain_VectorSteps.cpp) -------------------------------------------
//
// They write the class of their output definition in its target: a class they make (catchment
// polygons, drainage lines) is made in the definition's target feature dataset and shown in the
// focus map; the adjoint catchments and drainage points go into the class the definition's layer
// already shows. Identifiers come from the outside unique-identifier manager. A status of 20000
// is Esc during the identifier assignment (whose edits are then discarded).

/// The class a vector step wrote, and the status of its identifier assignment (0 or 20000).
struct VectorOutput {
    std::shared_ptr<platform::gdb::FeatureClass> featureClass;
    std::int32_t status = 0;
};

/// The catchment polygons of the catchment grid: one feature per grid value (its areas dissolved
/// into one shape) in a new class of the output definition, shown in the focus map under
/// layerName, with a NerinID of its own and the value as GridID, each feature stored once with
/// its identifiers. The definition's layer becomes a layer on the written class. Esc raises 20000
/// and keeps no feature.
VectorOutput CatchmentPolygons(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                               framework::QvUtilsGen& utils,
                               const platform::raster::AnyGrid& catchments,
                               const std::string& gridName, const std::string& wkt,
                               framework::QvLayer& output, const std::string& layerName,
                               const std::string& source);

/// The drainage lines of the link grid along the D8 codes: the longest line of each link in a new
/// class of the output definition (shown in the focus map under its Name, the tag value
/// "Threshold" set to threshold), with NerinID, GridID (the link), FROM_NODE, TO_NODE and
/// NextDownID (the rule of NextDownstreamIds), each line stored once with all of them. The
/// definition's layer becomes a layer on the written class. Esc raises 20000 and keeps no line.
VectorOutput DrainageLines(platform::host::Application& app, framework::QvProgWorkMgr& manager,
                           framework::QvUtilsGen& utils, const platform::raster::AnyGrid& links,
                           const platform::raster::Grid<std::uint8_t>& codes,
                           const std::string& wkt, const std::string& threshold,
                           framework::QvLayer& output, const std::string& source);

/// NextDownID of every drainage line of the definition's class: the NerinID of the line that
/// starts where it ends (FROM_NODE equal to its TO_NODE), -1 at an outlet; made as a field when
/// missing. 20002 when the definition or the class lacks a field it needs, or a line lacks a
/// node; Esc raises 20000 and keeps nothing.
void NextDownstreamIds(platform::host::Application& app, framework::QvUtilsGen& utils,
                       framework::QvLayer& lines, const std::string& source);

/// The adjoint catchments of the drainage lines into the class of the adjoint definition's layer
/// (see clsAggregatedWatershed), after the DrainID of the lines and the NextDownID of the
/// catchments. 0, 20000 after Esc (nothing of the pass kept); the failures of the passes raise
/// 20003, those of the definitions 20002 and 20003.
std::int32_t AdjointCatchments(platform::host::Application& app, framework::QvUtilsGen& utils,
                               framework::QvLayer& lines, framework::QvLayer& catchments,
                               framework::QvLayer& adjoints, const std::string& source);

/// The drainage points: a point at every cell that holds the largest accumulation of its
/// catchment, added to the class of the point definition's layer with GridID (the catchment's
/// value), NerinID and DrainID (the NerinID of the catchment polygon it lies in). With debug on,
/// the comparison and drainage-point grids join the map as "DrainagePoint" and
/// "DrainagePointSetNull". Each point is stored once with all its values; points the class held
/// before take new NerinIDs of the same block first. 0; Esc raises 20000 and keeps nothing.
std::int32_t DrainagePoints(platform::host::Application& app, framework::QvUtilsGen& utils,
                            const platform::raster::AnyGrid& accumulation,
                            const platform::raster::AnyGrid& catchments,
                            const platform::analysis::AnalysisEnvironment& environment,
                            framework::QvLayer& catchmentPolygons, framework::QvLayer& points,
                            const modTerrain::DebugGrids& debug, const std::string& source);

} // namespace tools::terrain::steps
