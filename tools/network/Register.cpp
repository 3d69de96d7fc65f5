// The network tools of Quellith9, by ProgID.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/network/clsDataMgmtNet.h"
#include "tools/network/clsGetFlowDir.h"
#include "tools/network/clsNerinNetworkGen.h"
#include "tools/network/clsSetFlowDir.h"
#include "tools/network/clsWAMSchemaGeneration.h"
#include "tools/shell/modConst.h"

namespace tools::network
{

// Each call pairs a command class with a name written out as a string, under the one library name.
// The compiler does not tie the two together, so renaming a class leaves its registered name
// unchanged until the string is edited too.
void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    const auto library = shell::modConst::kLibraryName;
    AddCommand<clsDataMgmtNet>(registry, library, "clsDataMgmtNet");
    AddCommand<clsNerinNetworkGen>(registry, library, "clsNerinNetworkGen");
    AddCommand<clsWAMSchemaGeneration>(registry, library, "clsWAMSchemaGeneration");
    AddCommand<clsGetFlowDir>(registry, library, "clsGetFlowDir");
    AddCommand<clsSetFlowDir>(registry, library, "clsSetFlowDir");
}

} // namespace tools::network
