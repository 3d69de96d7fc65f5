// The watershed-processing commands of Quellith9, by ProgID.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/shell/modConst.h"
#include "tools/watershed/BatchSubWshDelineation.h"
#include "tools/watershed/clsBatchWshDelineation.h"
#include "tools/watershed/clsDataMgmtWshed.h"

namespace tools::watershed
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    const auto library = shell::modConst::kLibraryName;
    AddCommand<clsDataMgmtWshed>(registry, library, "clsDataMgmtWshed");
    AddCommand<clsBatchWshDelineation>(registry, library, "clsBatchWshDelineation");
    AddCommand<BatchSubWshDelineation>(registry, library, "BatchSubWshDelineation");
}

} // namespace tools::watershed
