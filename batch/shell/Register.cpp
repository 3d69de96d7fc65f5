// The shell of Stagerun9 by ProgID: its toolbar, the batch menu, the contact and help commands.
#include "batch/engine/modConst.h"
#include "batch/shell/clsContact.h"
#include "batch/shell/clsHelp.h"
#include "batch/shell/clsMenuBatch.h"
#include "batch/shell/clsToolbar.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace batch::shell
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using namespace platform::host;
    const auto library = engine::modConst::kLibraryName;
    AddToolBar<clsToolbar>(registry, library, "clsToolbar");
    AddMenu<clsMenuBatch>(registry, library, "clsMenuBatch");
    AddCommand<clsContact>(registry, library, "clsContact");
    AddCommand<clsHelp>(registry, library, "clsHelp");
}

} // namespace batch::shell
