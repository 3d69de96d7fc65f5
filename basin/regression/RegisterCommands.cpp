/*
 * Registers one toolbar, one menu and four commands in the registry passed in, all under the
 * library name from modConst. The template argument picks the class, and the string beside it is
 * passed separately, so renaming a class does not change it.
 */
#include "basin/params/modConst.h"
#include "basin/regression/QRFGetParameters.h"
#include "basin/regression/QRFLayersMgr.h"
#include "basin/regression/QRFMenu.h"
#include "basin/regression/QRFToolBar.h"
#include "basin/regression/QRFWatershedRemove.h"
#include "basin/regression/QrfLPGageExtr.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace basin::regression
{

void RegisterCommands(platform::com::ComponentRegistry& registry)
{
    namespace host = platform::host;
    const auto library = params::modConst::kLibraryName;
    host::AddToolBar<QRFToolBar>(registry, library, "QRFToolBar");
    host::AddMenu<QRFMenu>(registry, library, "QRFMenu");
    host::AddCommand<QRFLayersMgr>(registry, library, "QRFLayersMgr");
    host::AddCommand<QRFWatershedRemove>(registry, library, "QRFWatershedRemove");
    host::AddCommand<QRFGetParameters>(registry, library, "QRFGetParameters");
    // The string has QRF in capitals while the class is spelled Qrf, so neither can be derived
    // from the other.
    host::AddCommand<QrfLPGageExtr>(registry, library, "QRFLPGageExtr");
}

} // namespace basin::regression
