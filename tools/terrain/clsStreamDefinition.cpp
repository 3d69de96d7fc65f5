/*
 * Makes the stream grid from flow accumulation and a threshold that the user confirms in a modal
 * dialog. Worker reads the accumulation once, proposes one percent of its maximum, takes the
 * number left in the dialog and marks the cells that reach it. The grid is written first and the
 * threshold is then stored on its layer, where later steps can pick it up.
 */
#include "tools/terrain/clsStreamDefinition.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "tools/terrain/TerrainSteps.h"
#include "tools/terrain/frmStreamThreshold.h"
#include "tools/terrain/modTerrain.h"

namespace tools::terrain
{

namespace
{

// The error source keeps its trailing blank: the texts users report carry it.
constexpr const char* kSource = "StreamDefinitionWk ";
constexpr const char* kNoLayers = "Problem with the input layers. Operation cancelled!";
constexpr const char* kBadLayers = "Problem with input layers. Operation cancelled!";

} // namespace

LayerRequest clsStreamDefinition::Request() const
{
    // FlowAccGrid is the required input and StreamGrid the grid to be created; the entries of each
    // list follow the order of the tags.
    LayerRequest request;
    request.tags = "FlowAccGrid, StreamGrid";
    request.inputs = "1, 0";
    request.creation = "0, 1";
    request.layerTypes = "1,1";
    request.shapeTypes = "7,7";
    request.allowNull = "False, True";
    return request;
}

DriverTexts clsStreamDefinition::Texts() const
{
    return {"Stream Definition", "DefineStreams",
            "Stream definition operation successfully completed!",
            "Error occurred while defining streams!",
            "Problem with input themes. Operation cancelled!"};
}

std::int32_t clsStreamDefinition::Worker(framework::QvProgWorkMgr& manager,
                                         const std::shared_ptr<framework::QvLayers>& layers,
                                         const std::string& title)
{
    std::int32_t status = 0;
    modTerrain::RasterRun run(Application().get());
    try {
        modTerrain::CheckLayers(layers, kSource, kNoLayers, kBadLayers);
        modTerrain::ShowDebugListing(manager, *layers, title);
        const auto accumulation =
            modTerrain::InputRaster(*layers, "FlowAccGrid", kSource, kBadLayers);
        const auto& environment = run.SetEnvironment(manager, accumulation);
        const auto output = modTerrain::LayerOf(*layers, "StreamGrid");

        // Read once: the proposed threshold comes from the cells the streams are made of.
        const auto fac = accumulation.Read();
        // Declared outside the block because the dialog ends with it, while the threshold is
        // needed afterwards.
        double threshold = 0.0;
        {
            // The fields are filled before Show, which is modal and returns once the user is done.
            // With a maximum of 12345 the proposal is 123.45 cells.
            frmStreamThreshold dialog;
            dialog.pSpatialReference = accumulation.GetSpatialReference();
            dialog.dThreshold = modTerrain::MaximumOf(fac) * 0.01;
            dialog.CellSize = accumulation.CellSizeX();
            dialog.Show(platform::ui::kModal, Application() ? Application()->hWnd() : 0);
            // Cancelling leaves through the catch block like an error, so nothing is computed or
            // written. The dialog is unloaded first because Raise doesn't return here.
            if (dialog.bCancelled) {
                dialog.Unload();
                modTerrain::Raise(20000, kSource, "Operation cancelled by the user!");
            }
            // The text of the box counts, not the proposal: 123.45 is shown as 123, so accepting
            // it unchanged gives a threshold of 123.
            threshold = platform::com::Variant(dialog.txtNumberofCells.Text()).ToLong();
            dialog.Unload();
        }
        const std::string thresholdText = steps::ThresholdText(threshold);

        run.Busy();
        const auto streams = steps::StreamDefinition(fac, threshold, environment);

        status =
            modTerrain::WriteOutputGrid(*Application(), *layers, "StreamGrid", streams, environment,
                                        "strtemp", "FromStreamDefinition: pRasterIsNothing");
        // This status ends the run before the tag is set, so the layer doesn't receive the new
        // threshold.
        if (status == 1)
            return status;
        // Without an output layer there is nothing to carry the tag, and the status of the written
        // grid still stands.
        if (output)
            output->SetTagValue("Threshold", thresholdText);
    } catch (...) {
        status = modTerrain::ReportWorkerError(std::current_exception(), title, status);
    }
    return status;
}

} // namespace tools::terrain
