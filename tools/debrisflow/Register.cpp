// The debris-flow commands of Quellith9, by ProgID. No menu or toolbar lists them: a user places
// them from the host's customisation dialog, under the library's category.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/debrisflow/clsBurnAreaParams.h"
#include "tools/debrisflow/clsDebrisFlow.h"
#include "tools/debrisflow/clsDebrisFlowLADistrict.h"
#include "tools/shell/modConst.h"

namespace tools::debrisflow
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    const auto library = shell::modConst::kLibraryName;
    AddCommand<clsBurnAreaParams>(registry, library, "clsBurnAreaParams");
    AddCommand<clsDebrisFlow>(registry, library, "clsDebrisFlow");
    AddCommand<clsDebrisFlowLADistrict>(registry, library, "clsDebrisFlowLADistrict");
}

} // namespace tools::debrisflow
