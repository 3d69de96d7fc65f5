/*
 * Adds the interactive regression and basin comparison commands to the given registry. Both take
 * their library name from modConst, so changing that constant changes the name these two are
 * registered with.
 */
#include "basin/params/modConst.h"
#include "basin/regression/QRFBasinCompare.h"
#include "basin/regression/QRFInteractive.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace basin::regression
{

void RegisterWorkbookTools(platform::com::ComponentRegistry& registry)
{
    platform::host::AddCommand<QRFInteractive>(registry, params::modConst::kLibraryName,
                                               "QRFInteractive");
    platform::host::AddCommand<QRFBasinCompare>(registry, params::modConst::kLibraryName,
                                                "QRFBasinCompare");
}

} // namespace basin::regression
