/*
 * Enters the server's commands, its toolbar and its menu into a component registry, all under the
 * one library name from modConst. Each helper call ties a C++ class to the text it is registered
 * by.
 */
#include "basin/params/modConst.h"
#include "basin/server/ServerBars.h"
#include "basin/server/WSHDeleteAll.h"
#include "basin/server/WSHDelineate.h"
#include "basin/server/WSHSocket.h"
#include "basin/server/WshPreproRegions.h"
#include "basin/server/WshPreproZLine.h"
#include "basin/server/WshPreproZPoint.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace basin::server
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    platform::host::AddCommand<WSHSocket>(registry, params::modConst::kLibraryName, "WSHSocket");
    platform::host::AddCommand<WSHDelineate>(registry, params::modConst::kLibraryName,
                                             "WSHDelineate");
    platform::host::AddCommand<WSHDeleteAll>(registry, params::modConst::kLibraryName,
                                             "WSHDeleteAll");
    // The registered text is independent of the class name: WshPreproRegions goes in as
    // "WSHPreproRegions". Renaming the class leaves the registration as it is, while changing the
    // literal changes the name the component is registered under.
    platform::host::AddCommand<WshPreproRegions>(registry, params::modConst::kLibraryName,
                                                 "WSHPreproRegions");
    platform::host::AddCommand<WshPreproZLine>(registry, params::modConst::kLibraryName,
                                               "WSHPreproZLine");
    platform::host::AddToolBar<WSHPToolBar>(registry, params::modConst::kLibraryName,
                                            "WSHPToolBar");
    platform::host::AddMenu<MenuPrepro>(registry, params::modConst::kLibraryName, "MenuPrepro");
    platform::host::AddCommand<WshPreproZPoint>(registry, params::modConst::kLibraryName,
                                                "WSHPreproZPoint");
}

} // namespace basin::server
