// The batch commands of Stagerun9, by ProgID.
#include "batch/engine/Register.h"

#include "batch/engine/clsOption1.h"
#include "batch/engine/modConst.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace batch::engine
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    const auto library = modConst::kLibraryName;
    platform::host::AddCommand<clsOption1>(registry, library, "clsOption1");
}

} // namespace batch::engine
