/*
 * Adds the batch, gage selection and slope commands to the given registry. The library name is a
 * literal here, so a change to modConst::kLibraryName does not reach these entries.
 */
#include "basin/regression/QRFBatch.h"
#include "basin/regression/QRFGageSelect.h"
#include "basin/regression/QRFSlopeReCalc.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace basin::regression
{

void RegisterGageTools(platform::com::ComponentRegistry& registry)
{
    platform::host::AddCommand<QRFBatch>(registry, "Basinkit9", "QRFBatch");
    platform::host::AddCommand<QRFGageSelect>(registry, "Basinkit9", "QRFGageSelect");
    platform::host::AddCommand<QRFSlopeReCalc>(registry, "Basinkit9", "QRFSlopeReCalc");
}

} // namespace basin::regression
