// The interactive map tools of Quellith9, by ProgID.
#include "platform/com/ComponentRegistry.h"
#include "platform/host/HostRegistration.h"
#include "tools/maptools/clsBatchPointGeneration.h"
#include "tools/maptools/clsFlowPathTracing.h"
#include "tools/maptools/clsNextDownIDTrace.h"
#include "tools/maptools/clsPntDelineate.h"
#include "tools/maptools/clsRelateAssignAttribute.h"
#include "tools/maptools/clsRelateTool.h"
#include "tools/shell/modConst.h"

namespace tools::maptools
{

// Ties each class to the name the host creates it by, under the shared library name. The text
// counts, not the C++ spelling: clsFlowPathtracing is registered as "clsFlowPathTracing" and
// clsNextdownIDTrace as "clsNextDownIDTrace". Toolbars and callers that run a command by name
// depend on these strings, so renaming a class must leave them unchanged.
void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    using platform::host::AddCommand;
    const auto library = shell::modConst::kLibraryName;
    AddCommand<clsFlowPathtracing>(registry, library, "clsFlowPathTracing");
    AddCommand<clsBatchPointGeneration>(registry, library, "clsBatchPointGeneration");
    AddCommand<clsPntDelineate>(registry, library, "clsPntDelineate");
    AddCommand<clsRelateTool>(registry, library, "clsRelateTool");
    AddCommand<clsRelateAssignAttribute>(registry, library, "clsRelateAssignAttribute");
    AddCommand<clsNextdownIDTrace>(registry, library, "clsNextDownIDTrace");
}

} // namespace tools::maptools
