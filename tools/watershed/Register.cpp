// The watershed-processing commands of Quellith9, by ProgID.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/shell/modConst.h"
#include "tools/watershed/BatchSubWshDelineation.h"
#include "tools/watershed/clsBatchWshDelineation.h"
#include "tools/watershed/clsConstruct3DLine.h"
#include "tools/watershed/clsDataMgmtWshed.h"
#include "tools/watershed/clsFlowPathParameters.h"
#include "tools/watershed/clsFlowPathParameters3D.h"
#include "tools/watershed/clsSmooth3DLine.h"
#include "tools/watershed/clsSubWshLongestFP.h"
#include "tools/watershed/clsWshCentroid.h"
#include "tools/watershed/clsWshLongestFP.h"
#include "tools/watershed/clsWshLongestFPAdj.h"
#include "tools/watershed/clsWshLongestFPTQRS.h"

namespace tools::watershed
{

// Ties each command's ProgID string to the class that implements it, one AddCommand call per
// command. The class is the template argument and the name a separate literal, so the compiler
// cannot notice a mismatch between them; keep both in step when adding or renaming a command.
void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    // Every command below is registered under this one library name.
    const auto library = shell::modConst::kLibraryName;
    AddCommand<clsDataMgmtWshed>(registry, library, "clsDataMgmtWshed");
    AddCommand<clsBatchWshDelineation>(registry, library, "clsBatchWshDelineation");
    // This name has no cls prefix, and callers ask for it in exactly this form.
    AddCommand<BatchSubWshDelineation>(registry, library, "BatchSubWshDelineation");
    AddCommand<clsWshCentroid>(registry, library, "clsWshCentroid");
    // This and the next two names differ only slightly but run on different layers: drainage areas
    // here, then watersheds with their points, then subwatersheds with theirs. Exchanging two
    // classes would still compile.
    AddCommand<clsWshLongestFP>(registry, library, "clsWshLongestFP");
    AddCommand<clsWshLongestFPAdj>(registry, library, "clsWshLongestFPAdj");
    AddCommand<clsSubWshLongestFP>(registry, library, "clsSubWshLongestFP");
    AddCommand<clsWshLongestFPTQRS>(registry, library, "clsWshLongestFPTQRS");
    AddCommand<clsConstruct3DLine>(registry, library, "clsConstruct3DLine");
    AddCommand<clsSmooth3DLine>(registry, library, "clsSmooth3DLine");
    AddCommand<clsFlowPathParameters>(registry, library, "clsFlowPathParameters");
    AddCommand<clsFlowPathParameters3D>(registry, library, "clsFlowPathParameters3D");
}

} // namespace tools::watershed
