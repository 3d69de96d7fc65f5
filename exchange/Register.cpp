/*
 * Enters the menus, the toolbar and the commands in a component registry under one library name,
 * and offers a plain C entry point that does so for a registry passed by pointer.
 */
#include "exchange/Register.h"

#include "exchange/Bars.h"
#include "exchange/Commands.h"
#include "exchange/modConst.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace exchange
{

void RegisterShuttleway9(platform::com::ComponentRegistry& registry)
{
    using namespace platform::host;
    const auto library = modConst::kLibraryName;
    // The text is the class part of the ProgID: ExportFCR, for instance, is run as
    // Shuttleway9.ExportFCR. Changing it breaks callers that use the name.
    AddMenu<QvSWYMenu>(registry, library, "QvSWYMenu");
    AddMenu<QvBatch>(registry, library, "QvBatch");
    AddMenu<QvStepByStep>(registry, library, "QvStepByStep");
    AddToolBar<QvSWYToolBar>(registry, library, "QvSWYToolBar");
    AddCommand<ShuttlewayR>(registry, library, "ShuttlewayR");
    AddCommand<UniqueIDXRef>(registry, library, "UniqueIDXRef");
    AddCommand<ExportFCR>(registry, library, "ExportFCR");
    AddCommand<ImportFCR>(registry, library, "ImportFCR");
    AddCommand<QvSWYDoExport>(registry, library, "QvSWYDoExport");
    AddCommand<QvSWYDoImport>(registry, library, "QvSWYDoImport");
    AddCommand<UniqueIDUpdate>(registry, library, "UniqueIDUpdate");
}

} // namespace exchange

// C linkage keeps the symbol unmangled, so it can be found by this name.
extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    if (registry)
        exchange::RegisterShuttleway9(*registry);
}
