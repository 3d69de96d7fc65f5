/*
 * Computes the burned areas and grid means of each drainage area and stores them in nine fields of
 * its row. Request names the layers and fields the worker needs; Worker then opens the inputs,
 * adds missing fields, reads the grids on the burn grid's lattice, gathers the cells through
 * BasinCellStatistics and writes the rows in one edit. Failures inside the worker's try block,
 * cancelling included, are raised as errors and turned into its status in one place.
 */
#include "tools/debrisflow/clsBurnAreaParams.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/debrisflow/BasinCellStatistics.h"
#include "tools/debrisflow/DebrisFlowFields.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/WorkspaceEditScope.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

#include <array>
#include <map>

namespace tools::debrisflow
{
namespace
{

namespace modTerrain = terrain::modTerrain;
using platform::com::Variant;

constexpr const char* kSource = "DebrisFlowParametersWk";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";
constexpr const char* kCancelled = "Operation cancelled by the user!";

// The six grids whose basin means are written, in the order of the fields after the burned
// areas, and the labels of the closing list of what could not be computed.
struct MeanGrid {
    const char* tag;
    const char* label;
    // Multiplies the mean before it is stored. The last grid's 100 turns a share of 0.3 into 30
    // per cent, the form ComputeStorm divides by 100 again.
    double factor;
};
// Entry k is written to fields[3 + k], so the order must follow kBasinParameterTags after its
// three burned areas: the last entry, k = 5, goes to SLPPCT30.
constexpr std::array<MeanGrid, 6> kMeanGrids = {{{"WshSorting", "Sorting", 1},
                                                 {"WshOrganic", "Organic Matter", 1},
                                                 {"WshPermeability", "Permeability", 1},
                                                 {"WshDrainage", "Drainage", 1},
                                                 {"WshSlope", "Slope", 1},
                                                 {"WshSlopeGE30", "Slope 30", 100}}};

} // namespace

shell::LayerRequest clsBurnAreaParams::Request() const
{
    shell::LayerRequest request;
    // The lists below are matched to these eight tags by position, so a new tag needs an entry in
    // each of them.
    request.tags =
        "DrainageArea,WshSlope,WshSlopeGE30,WshBurn,WshSorting,WshOrganic,WshPermeability,"
        "WshDrainage";
    request.inputs = "1,1,1,1,1,1,1,1";
    request.creation = "0,0,0,0,0,0,0,0";
    // The kinds of the layers, so that the dialog offers each role only the layers that fit it.
    request.layerTypes = "0,1,1,1,1,1,1,1";
    request.shapeTypes = "4,7,7,7,7,7,7,7";
    // Rule 0 lets the fields be absent, since the worker adds the missing ones itself.
    request.fieldDefinitions = BasinParameterDefinitions(0);
    return request;
}

shell::DriverTexts clsBurnAreaParams::Texts() const
{
    return {"Debris Flow Parameters", "DebrisFlowParametersWp",
            "Debris Flow Parameters computation successfully completed!",
            "Error occurred while Debris Flow Parameters computation!"};
}

std::int32_t clsBurnAreaParams::Worker(framework::QvProgWorkMgr& manager,
                                       const std::shared_ptr<framework::QvLayers>& layers,
                                       const std::string& title)
{
    namespace fns = shell::modQuellithFunctions;
    const auto app = Application();
    std::int32_t status = 0;
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::OpenVectorWorker(*app, manager, layers, title, kSource);
        run.Busy();
        // The burn grid sets the lattice, the coordinate system and the unit for all that follows.
        const auto burn = modTerrain::InputRaster(*layers, "WshBurn", kSource, kBadLayers);
        double f = 0;
        if (!fns::GetLinearUnitFactor(*modTerrain::ReferenceOfWkt(burn.GetSpatialReference().wkt),
                                      f))
            modTerrain::Raise(20003, kSource,
                              "Problem with the WshBurn layer's spatial reference!");
        std::vector<platform::raster::RasterDataset> meanRasters;
        // The grids and the drainage-area layer are checked before any field is added, so a bad
        // input fails with the table unchanged.
        for (const auto& grid : kMeanGrids)
            meanRasters.push_back(modTerrain::InputRaster(*layers, grid.tag, kSource, kBadLayers));
        const auto areaDefinition = modTerrain::LayerOf(*layers, "DrainageArea");
        if (!areaDefinition || !areaDefinition->pLayer())
            modTerrain::Raise(20003, kSource, kBadLayers);
        const auto areas = fns::FeatureClassOfLayer(*areaDefinition->pLayer());
        if (areaDefinition->Fields())
            shell::Quellith9Context::Instance().Utils().AddMissingFields(*areas,
                                                                         *areaDefinition->Fields());
        // Must follow the adding of fields, or a first run would fail on columns not yet there.
        // Indexes 0 to 2 are the burned areas, 3 to 8 the means.
        const auto fields = FieldIndexes(*areaDefinition, *areas, kBasinParameterTags, kSource);

        auto& progressor = app->GetStatusBar().Progressor();
        progressor.Show();
        modTerrain::ShowStatus(app.get(), "Computing Debris Flow Parameters..");

        // Every grid is read once, on the lattice of the burn grid; the basins (the selected
        // ones, else all) in its system.
        const auto& environment = run.SetEnvironment(manager, burn);
        // Read in the burn grid's system because the basin coordinates are compared directly with
        // its cell centres.
        const auto basins = modTerrain::ReadLayerFeatures(
            *areaDefinition->pLayer(), burn.GetSpatialReference().wkt, false, kSource);
        const auto burnGrid = modTerrain::ReadAligned(burn, environment);
        std::vector<platform::raster::AnyGrid> meanGrids;
        for (const auto& raster : meanRasters)
            meanGrids.push_back(modTerrain::ReadAligned(raster, environment));
        // Pointers are taken once meanGrids is complete: a later push_back could move its elements
        // and leave them dangling.
        std::vector<const platform::raster::AnyGrid*> values;
        for (const auto& grid : meanGrids)
            values.push_back(&grid);

        const std::int64_t count = std::int64_t(basins.polygons.size());
        if (count > 1) {
            progressor.SetMinRange(0);
            progressor.SetMaxRange(int(count));
            progressor.SetStepValue(1);
            progressor.SetPosition(0);
            progressor.SetMessage("Computing Debris Flow Parameters.");
        }
        auto& cancel = app->GetCancelTracker();
        std::int64_t done = 0;
        bool cancelled = false;
        // Called before each basin, so the progress shown is that of the basins already finished:
        // with three basins the bar steps on the second and third calls, with the numbers 1 and 2.
        const auto cells = BasinCellStatistics(basins.polygons, burnGrid, values, [&] {
            if (!cancel.Continue()) {
                cancelled = true;
                return false;
            }
            if (done > 0 && count > 1) {
                progressor.Step();
                progressor.SetMessage("Computing Debris Flow Parameters " + std::to_string(done));
            }
            ++done;
            return true;
        });
        // A cancelled run returns a shorter list that looks like a normal one, so the flag
        // decides. Raising here, ahead of the edit, means no row is written from a partial run.
        if (cancelled)
            modTerrain::Raise(20000, kSource, kCancelled);

        const auto geometry = std::visit([](const auto& g) { return g.Geometry(); }, burnGrid);
        // The factor f is squared because it converts a length. Cells of 30 by 30 metres have f =
        // 1 and 900 square metres, so 10 burned cells store 9000; cells of 100 feet have about
        // 929.03.
        const double cellArea = geometry.cellWidth * geometry.cellHeight * f * f;
        // The basins without a cell of data in a grid, by grid: they get no value there.
        std::map<std::size_t, std::vector<std::int64_t>> withoutData;
        {
            // The inner block ends the edit before any message is shown, and Commit is reached
            // after all rows are stored.
            shell::WorkspaceEditScope edit(areas->GetWorkspace());
            for (const auto& basin : cells) {
                const auto row = areas->GetRow(basin.objectId);
                for (std::size_t k = 0; k < 3; ++k)
                    row->SetValue(fields[k], Variant(double(basin.burnedCells[k]) * cellArea));
                for (std::size_t k = 0; k < kMeanGrids.size(); ++k) {
                    const auto& mean = basin.means[k];
                    // Null is written, not skipped, so that a value from an earlier run does not
                    // stay behind. The burned areas differ: a basin without cells gets 0 there.
                    row->SetValue(fields[3 + k],
                                  mean ? Variant(*mean * kMeanGrids[k].factor) : Variant::Null());
                    if (!mean)
                        withoutData[k].push_back(basin.objectId);
                }
                row->Store();
            }
            edit.Commit("Debris Flow Parameters");
        }
        progressor.Hide();
        // Missing means are no failure: the rows are already committed and the status stays 0.
        // Basins 4 and 7 without sorting data give the line "Sorting (drainage areas 4, 7)".
        if (!withoutData.empty()) {
            std::string text = "The following parameters could not be computed: ";
            for (const auto& [k, ids] : withoutData) {
                text += "\r\n" + std::string(kMeanGrids[k].label) + " (drainage area";
                text += ids.size() > 1 ? "s " : " ";
                for (std::size_t i = 0; i < ids.size(); ++i)
                    text += (i ? ", " : "") + std::to_string(ids[i]);
                text += ")";
            }
            platform::ui::MsgBox(text, platform::ui::kOkOnly, title);
        }
        if (app->Document() && app->Document()->FocusMap())
            app->Document()->FocusMap()->Refresh();
    } catch (...) {
        // The normal path hides the progressor itself, so an error raised before that point has to
        // do it here.
        app->GetStatusBar().Progressor().Hide();
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::debrisflow
