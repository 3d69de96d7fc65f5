/*
 * Enters the shell's toolbar, menus and help command in the component registry, all under one
 * library name. The helper template picked for each class decides whether the host gets it as a
 * toolbar, a menu or a command.
 */
#include "tools/shell/Register.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/shell/clsHelp.h"
#include "tools/shell/clsMenuAttributeTools.h"
#include "tools/shell/clsMenuNetworkTools.h"
#include "tools/shell/clsMenuTerPreProcessing.h"
#include "tools/shell/clsMenuWshProcessing.h"
#include "tools/shell/clsNerinProcessing.h"
#include "tools/shell/clsSubMenuLFPParams.h"
#include "tools/shell/clsToolBar.h"
#include "tools/shell/clsVectorProcessing.h"
#include "tools/shell/modConst.h"

namespace tools::shell
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using namespace platform::host;
    const auto library = modConst::kLibraryName;
    // The string is the name the class is looked up by, and nothing ties it to the template
    // argument: keep the two the same when adding or renaming a class.
    AddToolBar<clsToolBar>(registry, library, "clsToolBar");
    AddMenu<clsMenuTerPreProcessing>(registry, library, "clsMenuTerPreProcessing");
    AddMenu<clsMenuWshProcessing>(registry, library, "clsMenuWshProcessing");
    AddMenu<clsSubMenuLFPParams>(registry, library, "clsSubMenuLFPParams");
    AddMenu<clsMenuAttributeTools>(registry, library, "clsMenuAttributeTools");
    AddMenu<clsMenuNetworkTools>(registry, library, "clsMenuNetworkTools");
    AddMenu<clsVectorProcessing>(registry, library, "clsVectorProcessing");
    AddMenu<clsNerinProcessing>(registry, library, "clsNerinProcessing");
    AddCommand<clsHelp>(registry, library, "clsHelp");
}

} // namespace tools::shell
