/*
 * Fills the sinks of a DEM, either all of them or those up to a depth limit, and writes the result
 * as NerinDEM. Run puts the configured defaults into the form before it starts the driver; the
 * worker then takes the choice from the form, not from the configuration. Optional sink polygons
 * mark areas left unfilled. The worker reports a failure through its returned status.
 */
#include "tools/terrain/clsFillSinks.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

constexpr const char* kSource = "FillSinksWk";
constexpr const char* kNoLayers = "Problem with the input layers,Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers,Operation cancelled!";

} // namespace

LayerRequest clsFillSinks::Request() const
{
    // The lists are matched by position. Only DEM must be set: SinkPoly and NerinDEM, second and
    // third, have True in allowNull.
    LayerRequest request;
    request.tags = "DEM,SinkPoly,NerinDEM";
    request.inputs = "1,1,0";
    request.creation = "0,0,1";
    request.layerTypes = "1,0,1";
    request.shapeTypes = "7,4,7";
    request.allowNull = "False, True, True";
    return request;
}

DriverTexts clsFillSinks::Texts() const
{
    return {"Fill Sinks", "FillSinks", "Fill sinks operation successfully completed!",
            "Error occurred while filling sinks!"};
}

void clsFillSinks::Run()
{
    // A parameter that yields no number falls back to a limit of 10 and to filling all sinks. For
    // FillAll, any value other than 0 selects the fill-all button.
    m_fillThreshold = ParameterNumber(FunctionParam("FillThreshold")).value_or(10);
    m_fillAll = ParameterNumber(FunctionParam("FillAll")).value_or(1);
    auto& form = LoadedForm();
    // The limit is shown as text, and the worker parses that text again, so an edit by the user
    // replaces the configured number.
    form.txtFillLimit.SetText(platform::com::FormatDouble(m_fillThreshold));
    (m_fillAll != 0 ? form.radFillAll : form.radThreshold).SetValue(-1);
    Driver(false);
}

std::int32_t clsFillSinks::Worker(framework::QvProgWorkMgr& manager,
                                  const std::shared_ptr<framework::QvLayers>& layers,
                                  const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        // Comes after the layer check because it dereferences the layer collection.
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto dem = modTerrain::OpenInputRaster(*layers, "DEM", kSource, kBadLayers);
        const auto sinkLayer = modTerrain::LayerOf(*layers, "SinkPoly");
        const auto& environment = run.SetEnvironment(manager, dem);

        run.Busy();
        // Stays empty when all sinks are to be filled, and the fill then runs without a depth
        // limit. The text of the limit box is parsed only if fill-all is off, so an unusable entry
        // there cannot stop a fill-all run.
        std::optional<double> zLimit;
        if (Form().radFillAll.Value() == 0) {
            zLimit = frmFillSink::Threshold(Form().txtFillLimit.Text());
            if (!zLimit)
                modTerrain::Raise(20003, kSource,
                                  "Please enter a numeric value for the Fill Threshold.");
        }
        // The sinks the user keeps are read before the fill, so that a layer that cannot be
        // used stops the run before its longest step.
        std::optional<modTerrain::LayerFeatures> sinks;
        // SinkPoly may be unset, and then the fill gets a null pointer instead of polygons.
        // Otherwise the features are read with the spatial reference of the DEM, whose cells they
        // are matched against.
        if (sinkLayer && sinkLayer->pLayer())
            sinks = modTerrain::ReadLayerFeatures(*sinkLayer->pLayer(),
                                                  dem.GetSpatialReference().wkt, false, kSource);
        const std::string surfaceLayer = modTerrain::LayerOf(*layers, "DEM")->pLayer()->Name();
        const auto result =
            steps::FillSinks(modTerrain::ReadInputCells(dem, surfaceLayer, kSource), dem.Name(),
                             zLimit, sinks ? &*sinks : nullptr, environment);

        // Writing is the last step, so an error in the input, the limit or the fill ends the run
        // before this call writes NerinDEM.
        status =
            modTerrain::WriteOutputGrid(*Application(), *layers, "NerinDEM", result, environment,
                                        "filtemp", "FromFillSinks: pRasterIsNothing");
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
