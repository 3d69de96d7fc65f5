/*
 * Carries the run logic shared by the terrain commands that produce grids. Both workers take the
 * same path: check the layers, open the inputs, derive the analysis environment from the first
 * input, read the grids aligned to it, compute, and write the output. The tags, the texts and, for
 * two grids, the computation come from the calling command. Exceptions are turned into a status at
 * the end of each worker, so the helpers can simply throw. The remaining functions are small grid
 * helpers for range and cell type.
 */
#include "tools/terrain/modTerrain.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MouseCursor.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/sys/TemporaryFiles.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"
#include "tools/terrain/TerrainSteps.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace tools::terrain::modTerrain
{

namespace
{

using shell::Quellith9Context;
namespace raster = platform::raster;

} // namespace

// Reads the whole grid and brings it onto the environment's lattice, so that grids read with the
// same environment can be combined cell by cell.
raster::AnyGrid ReadAligned(const raster::RasterDataset& dataset,
                            const platform::analysis::AnalysisEnvironment& environment)
{
    raster::AnyGrid grid = dataset.Read();
    const platform::analysis::GridRef read(grid, dataset.Name());
    // Without a mask, a grid whose own geometry already equals the lattice is returned as read,
    // which saves building a second grid.
    if (!environment.mask && environment.Lattice({&read, 1}) == raster::GeometryOf(grid))
        return grid;
    return platform::analysis::AlignToEnvironment(read, environment);
}

// Returns the largest data value, or 0 when the grid has no data range, so a result of 0 does not
// prove that a cell holds 0.
double MaximumOf(const raster::AnyGrid& grid)
{
    const auto range = platform::analysis::DataRange(platform::analysis::GridRef(grid));
    return range ? range->second : 0.0;
}

std::int32_t WriteOutputGrid(platform::host::Application& app, const framework::QvLayers& layers,
                             std::string_view tag, const raster::AnyGrid& grid,
                             const platform::analysis::AnalysisEnvironment& environment,
                             std::string_view stem, const std::string& missingGridText,
                             const std::string& unitType)
{
    auto& utils = Quellith9Context::Instance().Utils();
    // Esc (Ctrl-C) during the operator ends the run here, before its result is written.
    if (!app.GetCancelTracker().Continue())
        Raise(20000, "WriteOutputGrid", std::string(shell::modConst::kMsgCancelledByUser));
    const auto output = LayerOf(layers, tag);
    // With no layer configured for the tag, the result becomes a temporary raster that is added to
    // the map, and the run still counts as a success.
    if (!output) {
        utils.AddRasterLayer(app, TemporaryRaster(grid, environment, stem, unitType), "", true,
                             true);
        return 0;
    }
    return WriteOutputGrid(app, utils, *output, grid, environment, missingGridText, true, unitType);
}

// Stores the grid under the layer's target path and name and returns 0, or 1 when it cannot be
// stored or opened again. The map layer is added from the reopened dataset, not from the grid in
// memory.
std::int32_t WriteOutputGrid(platform::host::Application& app, framework::QvUtilsGen& utils,
                             const framework::QvLayer& output, const raster::AnyGrid& grid,
                             const platform::analysis::AnalysisEnvironment& environment,
                             const std::string& missingGridText, bool show,
                             const std::string& unitType)
{
    std::string path = output.TargetLocation();
    const std::string& datasets = output.TargetDatasets();
    // A separator is added only between two nonempty parts that lack one: "out" and "grids" become
    // "out/grids", while "out/" stays as it is.
    if (!datasets.empty() && !path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += datasets;
    // A target folder the configuration names but nobody made yet is made here, as the
    // raster workspace of a new location would be.
    if (!path.empty()) {
        std::string folder = path;
        bool existed = false;
        utils.MakeSureDirectoryExist(folder, existed);
    }
    // The result goes straight to its name: one write, no temporary grid copied into place. A
    // grid that is not stored whole, or not read back, fails the run, which leaves nothing
    // under the name.
    const std::string& name = output.Name();
    const auto stored =
        utils.MakePermanentGrid(grid, environment.outputSpatialReference, path, name, unitType);
    if (!stored)
        return 1;
    std::optional<raster::RasterDataset> readBack;
    try {
        readBack = raster::RasterDataset::Open(stored->Path());
    } catch (const std::exception&) {
        // A failed open is treated like a missing grid: the user sees the caller's text and the
        // status is 1.
        readBack.reset();
    }
    if (!readBack) {
        platform::ui::MsgBox(missingGridText, platform::ui::kOkOnly, "");
        return 1;
    }
    if (show)
        utils.AddRasterLayer(app, *readBack, name, true, true);
    return 0;
}

// Converts a floating-point grid to integers only if each valid value is whole and within the
// 32-bit range; otherwise the grid comes back unchanged. Values 3.0 and 12.0 are converted, but a
// single 2.5 keeps the whole grid floating.
raster::AnyGrid IntegerWhenItFits(raster::AnyGrid result)
{
    // An integer grid is returned as it is: there is nothing to find out by a pass over it.
    if (raster::IsIntegerType(raster::CellType(result.index())))
        return result;
    bool valid = false;
    bool integral = true;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    // The visit reaches the concrete cell type, so one loop serves all grid types.
    std::visit(
        [&](const auto& grid) {
            for (std::int64_t i = 0; i < grid.CellCount(); ++i) {
                if (grid.IsNoData(i))
                    continue;
                const double value = static_cast<double>(grid.Data()[i]);
                // NaN cells count as empty: they would fail the whole-number test and block the
                // conversion.
                if (std::isnan(value))
                    continue;
                valid = true;
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
                if (value != std::floor(value))
                    integral = false;
            }
        },
        result);
    // The range test also catches infinite values, which pass the whole-number test because the
    // floor of infinity is infinity.
    if (!valid || maximum > 2147483647.0 || minimum < -2147483648.0)
        return result;
    if (!integral)
        return result;
    return platform::analysis::Int(result);
}

// Runs a plain or a weighted accumulation, depending on whether the work description names a
// weight tag.
std::int32_t AccumulationWorker(platform::host::Application* app, framework::QvProgWorkMgr& manager,
                                const std::shared_ptr<framework::QvLayers>& layers,
                                const std::string& title, const AccumulationWork& work)
{
    namespace analysis = platform::analysis;
    const std::string noLayers = "Problem with the input layers, Operation cancelled!";
    const std::string badLayers = "Problem with input layers, Operation cancelled!";
    std::int32_t status = 0;
    RasterRun run(app);
    try {
        // Has to come first, since the lines below dereference the layers pointer.
        CheckLayers(layers, work.source, noLayers, badLayers);
        ShowDebugListing(manager, *layers, title);
        const auto directions = InputRaster(*layers, "FlowDirGrid", work.source, badLayers);
        std::optional<raster::RasterDataset> weights;
        if (!work.weightTag.empty())
            weights = InputRaster(*layers, work.weightTag, work.source, badLayers);
        // The direction grid sets the environment, and the weights are aligned to it, so both
        // grids match cell for cell.
        const auto& environment = run.SetEnvironment(manager, directions);

        run.Busy();
        const auto codes = platform::analysis::AsFlowDirectionInPlace(
            ReadAligned(directions, environment), directions.Name());
        std::optional<raster::AnyGrid> weightGrid;
        if (weights)
            weightGrid = ReadAligned(*weights, environment);
        // An unweighted run passes a null pointer and an empty name in place of the weights.
        const raster::AnyGrid accumulation = steps::FlowAccumulation(
            codes, weightGrid ? &*weightGrid : nullptr, weights ? weights->Name() : std::string());

        status = WriteOutputGrid(*app, *layers, work.outputTag, accumulation, environment,
                                 "factemp", work.missingGridText);
    } catch (...) {
        status = ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

// Runs any operation that makes one grid from two; the command supplies it as work.compute, and
// the threshold tag of the second input travels to the output.
std::int32_t TwoGridWorker(platform::host::Application* app, framework::QvProgWorkMgr& manager,
                           const std::shared_ptr<framework::QvLayers>& layers,
                           const std::string& title, const TwoGridWork& work)
{
    namespace analysis = platform::analysis;
    const std::string badInputs = "Problem with input layers,Operation cancelled!";
    std::int32_t status = 0;
    RasterRun run(app);
    try {
        CheckLayers(layers, work.source, "Problem with the input layers. Operation cancelled!",
                    "Problem with input layers. Operation cancelled!");
        ShowDebugListing(manager, *layers, title);
        const auto first = InputRaster(*layers, work.firstTag, work.source, badInputs);
        const auto second = InputRaster(*layers, work.secondTag, work.source, badInputs);
        // The first grid decides the lattice, so the order of the two tags matters.
        const auto& environment = run.SetEnvironment(manager, first);

        run.Busy();
        // Both grids are handed over as temporaries, so the callback may take over their memory
        // instead of copying it.
        const auto computed =
            work.compute(ReadAligned(first, environment), ReadAligned(second, environment));

        status = WriteOutputGrid(*app, *layers, work.outputTag, computed, environment, "lnktemp",
                                 work.missingGridText);
        // Status 1 means that the output was not stored or could not be read back, so there is no
        // result to tag.
        if (status == 1)
            return status;
        const auto from = LayerOf(*layers, work.secondTag);
        const auto to = LayerOf(*layers, work.outputTag);
        // The output layer can be absent even after a success, because WriteOutputGrid then adds a
        // temporary raster instead.
        if (from && to)
            to->SetTagValue("Threshold", from->GetTagValue("Threshold"));
    } catch (...) {
        // A cancel raised as 20000 in WriteOutputGrid arrives here as well and is turned into the
        // returned status like other errors.
        status = ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain::modTerrain
