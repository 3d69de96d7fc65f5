/*
 * Runs the data management command as one layer request. LayerSetupWp attaches the application,
 * takes the work manager from the shared context and hands parallel text lists, together with the
 * dialog from Form, to MorphologyLayers::Request; a result goes on to MorphologyLayers::LayersOf.
 * Each path returns 0, so the return value does not tell a failed run from a good one.
 */
#include "morphology/clsLayerSetup.h"

#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "morphology/Dralith9Context.h"
#include "morphology/MorphologyLayers.h"
#include "morphology/frmLayerSetup.h"
#include "morphology/modConst.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"

namespace morphology
{
namespace
{

const CommandFace kFace = {"LayerSetup",
                           "Data Management Terrain Morphology",
                           "Data Management",
                           "Data management for terrain morphology tools",
                           121,
                           "LayerSetup",
                           true,
                           CommandFace::OnFailure::Ignore};

const std::string kNames = "TerrainTin,TerrainDEM,DrainageArea, DrainageLine, DrainageBoundary,"
                           "NerinEdge, NerinJunction, BoundaryDrainageLine,DrainEAV,BndEWA,"
                           "DrainConn,FlowDirGrid,DrainagePoint,ExclusionArea,ExternalBoundary";

} // namespace

clsLayerSetup::clsLayerSetup() : MorphologyCommand(kFace) {}

std::shared_ptr<frmLayerSetup> clsLayerSetup::Form()
{
    return Dralith9Context::Instance().forms.Default<frmLayerSetup>();
}

std::int32_t clsLayerSetup::LayerSetupWp(std::int16_t,
                                         const std::shared_ptr<platform::host::Application>& pApp)
{
    try {
        AttachApplication(pApp);
        const auto manager = Dralith9Context::Instance().pProgWorkMgr;
        if (!manager) {
            // The box informs the user and ReportFailure the host, since the 0 returned here is
            // the same as after a completed request.
            platform::ui::MsgBox(modConst::kMsgFrameworkNotLoaded);
            platform::host::Application::ReportFailure(modConst::kMsgFrameworkNotLoaded);
            return 0;
        }
        // Entry n of each non-empty list belongs to the n-th layer name, so adding or moving a
        // layer takes the same change in all of them and in kNames. DrainConn, the eleventh name,
        // gets 10 from the fourth list and 7 from the fifth, whose first two entries are empty but
        // still hold their places.
        const std::vector<std::string> lists = {
            "TerrainTin, TerrainDEM, DrainageArea, DrainageLine, DrainageBoundary, NerinEdge, "
            "NerinJunction, BoundaryDrainageLine, DrainEAV , BndEWA , DrainConn, "
            "FlowDirGrid,DrainagePoint,ExclusionArea,ExternalBoundary",
            "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
            "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
            "4,1,0,0,0,0,0,0,10,10,10,1,0,0,0",
            ",,4,3,3,3,1,3,7,7,7,7,1,4,4",
            "",
            "True,True,True,True,True,True,True,True,True,True,True,True,True,True,True",
            kNames,
            kNames,
            kNames};
        const auto result =
            MorphologyLayers::Request(*manager, lists, "Data Management", m_helpTopic, {}, Form());
        if (result)
            MorphologyLayers::LayersOf(*result, "Data Management");
    } catch (...) {
        // The command's failures end it without a message.
    }
    return 0;
}

} // namespace morphology
