// The public classes of Dralith9 by ProgID: the menu, the toolbar and the four commands.
#include "morphology/Register.h"

#include "morphology/clsDrainageArea.h"
#include "morphology/clsDrainageBoundary.h"
#include "morphology/clsDrainageConnectivity.h"
#include "morphology/clsLayerSetup.h"
#include "morphology/clsMenu.h"
#include "morphology/modConst.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace morphology
{

// The template argument picks the class, and the text beside it becomes the second half of its
// ProgID, as in "Dralith9.clsDrainageArea". Menu items and tests name the commands by that text,
// so changing it here alone leaves them without their command.
void RegisterDralith9(platform::com::ComponentRegistry& registry)
{
    using namespace platform::host;
    const auto library = modConst::kLibraryName;
    AddToolBar<clsToolbar>(registry, library, "clsToolbar");
    AddMenu<clsMenu>(registry, library, "clsMenu");
    AddCommand<clsLayerSetup>(registry, library, "clsLayerSetup");
    AddCommand<clsDrainageArea>(registry, library, "clsDrainageArea");
    AddCommand<clsDrainageBoundary>(registry, library, "clsDrainageBoundary");
    AddCommand<clsDrainageConnectivity>(registry, library, "clsDrainageConnectivity");
}

} // namespace morphology
