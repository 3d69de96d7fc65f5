// The batch variants of Stagerun9 by ProgID.
#include "batch/engine/modConst.h"
#include "batch/variants/clsOption2.h"
#include "batch/variants/clsOption3.h"
#include "batch/variants/clsOption4.h"
#include "batch/variants/clsOption5.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"

namespace batch::variants
{

// Each string is the class part of the ProgID under which the batch menu lists the command, so
// changing one here alone would break the link between the menu entry and its command. Options 2
// to 5 are registered, not clsOption1.
void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    const auto library = engine::modConst::kLibraryName;
    platform::host::AddCommand<clsOption2>(registry, library, "clsOption2");
    platform::host::AddCommand<clsOption3>(registry, library, "clsOption3");
    platform::host::AddCommand<clsOption4>(registry, library, "clsOption4");
    platform::host::AddCommand<clsOption5>(registry, library, "clsOption5");
}

} // namespace batch::variants
