// The attribute tools of Quellith9, by ProgID, in the order of the "Attribute Tools" menu.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/attributes/NextDownStreamIDSameFC.h"
#include "tools/attributes/clsAccumulate.h"
#include "tools/attributes/clsAssignNerinID.h"
#include "tools/attributes/clsCalcDSLEdges.h"
#include "tools/attributes/clsCalcDSLJunctions.h"
#include "tools/attributes/clsConsolidate.h"
#include "tools/attributes/clsDataMgmtAttrib.h"
#include "tools/attributes/clsGenerateFNTN.h"
#include "tools/attributes/clsGlobalParameter.h"
#include "tools/attributes/clsNextDSJunctions.h"
#include "tools/attributes/clsStoreAreaOutlets.h"
#include "tools/shell/modConst.h"

namespace tools::attributes
{

// Makes one AddCommand call per tool class on the registry passed in. The calls follow the menu
// order, so a new tool belongs at its menu position and needs its header included above.
void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    const auto library = shell::modConst::kLibraryName;
    // The class and the string are separate arguments that the compiler does not compare: a
    // misspelt string still builds, and the tool is then registered under the wrong name.
    AddCommand<clsDataMgmtAttrib>(registry, library, "clsDataMgmtAttrib");
    AddCommand<clsAssignNerinID>(registry, library, "clsAssignNerinID");
    AddCommand<clsGenerateFNTN>(registry, library, "clsGenerateFNTN");
    // This string is what the tests run the command by. It differs from the command's own Name(),
    // FindNextDownstreamIDSameFC, and changing one leaves the other as it is.
    AddCommand<NextDownStreamIDSameFC>(registry, library, "NextDownStreamIDSameFC");
    AddCommand<clsCalcDSLEdges>(registry, library, "clsCalcDSLEdges");
    AddCommand<clsCalcDSLJunctions>(registry, library, "clsCalcDSLJunctions");
    AddCommand<clsNextDSJunctions>(registry, library, "clsNextDSJunctions");
    AddCommand<clsStoreAreaOutlets>(registry, library, "clsStoreAreaOutlets");
    AddCommand<clsConsolidate>(registry, library, "clsConsolidate");
    AddCommand<clsAccumulate>(registry, library, "clsAccumulate");
    AddCommand<clsGlobalParameter>(registry, library, "clsGlobalParameter");
}

} // namespace tools::attributes
