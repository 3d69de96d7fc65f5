/*
 * Registers the library's menu, toolbar, commands and engine class under one library name. The
 * exported function only checks the pointer and forwards to RegisterComponents.
 */
#include "timeseries/Register.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "timeseries/TSDisplay.h"
#include "timeseries/TSIdTrans.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TSValueTrans.h"
#include "timeseries/modShell.h"

namespace timeseries
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    platform::host::AddMenu<TSMenu>(registry, kLibraryName, "TSMenu");
    platform::host::AddToolBar<TSTools>(registry, kLibraryName, "TSTools");
    platform::host::AddCommand<TSDisplay>(registry, kLibraryName, "TSDisplay");
    platform::host::AddCommand<TSIdTrans>(registry, kLibraryName, "TSIdTrans");
    platform::host::AddCommand<TSValueTrans>(registry, kLibraryName, "TSValueTrans");
    registry.Add<TSProcessor>(kLibraryName, "TSProcessor");
}

} // namespace timeseries

// C linkage keeps the name unmangled, so a loader can find it by this exact text. A null registry
// registers nothing.
extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    if (registry)
        timeseries::RegisterComponents(*registry);
}
