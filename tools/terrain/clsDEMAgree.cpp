/*
 * Imposes mapped stream lines on a raw elevation grid and writes the result as a new grid. Run
 * fills the form's three text boxes from the configuration and starts the driver; Worker reads the
 * boxes afresh, so what the user typed counts and not the configured value. Worker takes in its
 * inputs before it computes, then asks about negative elevations, and truncates and writes last.
 * An error raised on the way ends in Worker's one catch, which turns it into the returned status.
 */
#include "tools/terrain/clsDEMAgree.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/analysis/MapAlgebra.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/ui/MsgBox.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

#include <cmath>
#include <limits>

namespace tools::terrain
{

namespace
{

namespace analysis = platform::analysis;
namespace raster = platform::raster;
namespace ui = platform::ui;

// Shown to the user in front of the error number, as in "DEMAgreeWk:20003:", so changing it
// changes the messages.
constexpr const char* kSource = "DEMAgreeWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

// The three numbers of the form; the form refuses other texts, so this is a second guard.
double FormNumber(const platform::ui::TextBox& box, const char* message)
{
    const auto number = ParameterNumber(box.Text());
    if (!number)
        modTerrain::Raise(20003, kSource, message);
    // Raise leaves by an exception, so number holds a value here.
    return *number;
}

} // namespace

LayerRequest clsDEMAgree::Request() const
{
    // The lists go by position and must stay equally long: the third entry is AgreeDEM in each of
    // them, no input (0) but a layer to create (1).
    LayerRequest request;
    request.tags = "RawDEM,AgreeStream,AgreeDEM";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,0,1";
    request.shapeTypes = "7,3,7";
    request.names = "RawDEM,AgreeStream,AgreeDEM";
    request.descriptions = "RawDEM,AgreeStream,AgreeDEM";
    request.aliases = "RawDEM,AgreeStream,AgreeDEM";
    return request;
}

DriverTexts clsDEMAgree::Texts() const
{
    return {"DEM Reconditioning (AGREE)", "DEMAgreeWp",
            "DEM Reconditioning (AGREE) processing successfully completed!",
            "Error occurred while DEM Reconditioning (AGREE)!",
            "Problem with input themes. Operation cancelled!"};
}

void clsDEMAgree::Run()
{
    auto& form = LoadedForm();
    struct Parameter {
        const char* name;
        double fallback;
        platform::ui::TextBox& box;
    };
    // Each Parameter holds a reference to its text box, so the loop writes into the form itself. A
    // parameter whose text gives no number falls back to 5, 10 or 10. This has to come before
    // Driver, or the form would show without these values.
    for (const Parameter& p : {Parameter{"StreamBufferNumCells", 5, form.txtBuffer},
                               Parameter{"SmoothDropRaise", 10, form.txtSmooth},
                               Parameter{"SharpDropRaise", 10, form.txtSharp}})
        p.box.SetText(platform::com::FormatDouble(
            ParameterNumber(FunctionParam(p.name)).value_or(p.fallback)));
    Driver(false);
}

std::int32_t clsDEMAgree::Worker(framework::QvProgWorkMgr& manager,
                                 const std::shared_ptr<framework::QvLayers>& layers,
                                 const std::string& title)
{
    std::int32_t status = 0;
    const auto app = Application();
    // Stands outside the try so that it still exists while the catch reports an error, and is
    // destroyed on return.
    modTerrain::RasterRun run(app.get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto raw = modTerrain::OpenInputRaster(*layers, "RawDEM", kSource, kBadLayers);
        const auto streamLayer = modTerrain::LayerOf(*layers, "AgreeStream");
        if (!streamLayer || !streamLayer->pLayer())
            modTerrain::Raise(20003, kSource, kBadLayers);
        const double cell = raw.CellSizeX();
        const bool integer = raw.IsInteger();
        const auto& environment = run.SetEnvironment(manager, raw);
        // The numbers are read before the streams and cells, so a text that is no number stops the
        // run before the slow steps.
        steps::ReconditionNumbers numbers;
        numbers.bufferCells =
            FormNumber(Form().txtBuffer, "Please enter a numeric value for the vector buffer.");
        numbers.smoothDrop =
            FormNumber(Form().txtSmooth, "Please enter a numeric value for the smooth drop/raise.");
        numbers.sharpDrop =
            FormNumber(Form().txtSharp, "Please enter a numeric value for the sharp drop/raise.");

        run.Busy();
        modTerrain::ShowStatus(app.get(), "Converting AgreeStream to Grid ..");
        const std::string rawName = modTerrain::LayerOf(*layers, "RawDEM")->pLayer()->Name();
        const std::string streamName = streamLayer->pLayer()->Name();
        const auto lines = modTerrain::ReadLayerFeatures(
            *streamLayer->pLayer(), raw.GetSpatialReference().wkt, false, kSource);
        const auto dem = modTerrain::ReadInputCells(raw, rawName, kSource);

        run.Busy();
        modTerrain::ShowStatus(app.get(), "Computing the interpolated elevation grid ..");
        const auto debug = modTerrain::DebugGrids::Of(manager);
        // Filled when Debug is on; otherwise Recondition gets a null pointer and keeps no
        // intermediate grids.
        analysis::ReconditionSteps intermediates;
        raster::AnyGrid agree =
            steps::Recondition(dem, rawName, lines, streamName, numbers, cell, environment, kSource,
                               debug.on ? &intermediates : nullptr);

        // An empty result means that there is nothing to raise and no question. For a lowest
        // elevation of -3.5 the amount is 14, the size of floor(-3.5) - 10, which brings the
        // lowest cell to 10.5.
        if (const auto raise = steps::NegativeRaise(agree)) {
            const int answer =
                ui::MsgBox("The resulting Agree DEM contains negative elevation values.\nThis "
                           "will cause problems if filling sinks.\nDo you want to raise the DEM "
                           "so there are no negative elevations?",
                           ui::kYesNo, title);
            if (answer == ui::kYes) {
                modTerrain::ShowStatus(app.get(),
                                       "Raising the agree grid to eliminate negative values ..");
                // Every cell gets the same amount, so the differences between cells stay as they
                // were.
                agree = analysis::Plus(agree, *raise, environment);
                ui::MsgBox("The Agree DEM was raised " + platform::com::FormatDouble(*raise) +
                               " vertical units.\nRemember to use the original DEM for parameter "
                               "extraction!",
                           ui::kOkOnly, title);
            } else {
                ui::MsgBox("The Agree DEM was not raised!\nRemember to eliminate the negative "
                           "values before using this DEM for filling!",
                           ui::kOkOnly, title);
            }
        }
        // Truncation follows the question, which therefore judges the fractional values: a lowest
        // elevation of -0.5 still asks, although Int would make it 0.
        if (integer) {
            agree = analysis::Int(agree, environment);
            ui::MsgBox("The AgreeDEM will be generated as integer\nYou may lose some of the "
                       "smoothening depending upon the buffer/drop ratio!",
                       ui::kOkOnly, title);
        }

        status = modTerrain::WriteOutputGrid(*app, *layers, "AgreeDEM", agree, environment,
                                             "agrtemp", "FromDEMAgree: pRasterIsNothing");
        modTerrain::ShowStatus(app.get(), "Adding the intermediate grids to the Plotvane ..");
        // The intermediate grids follow a successful write, and agree is passed as it was written,
        // raised and truncated where that applied.
        if (debug.on && status == 0)
            steps::ShowReconditionSteps(debug, *app, intermediates, agree, environment);
    } catch (...) {
        // The number that comes back replaces status, so the driver sees the failure and closes
        // with its error text.
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
