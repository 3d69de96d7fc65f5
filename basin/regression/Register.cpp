#include "platform/com/ComponentRegistry.h"

namespace basin::regression
{

// The regression tools come in three groups, each registering its own classes: the menu's
// commands on watershed features (layers, parameters, removal, gage extrapolation), the workbook
// tools (interactive regression, basin comparison) and the gage and slope tools (batch
// regression, similar gages, 10-85 slope).
void RegisterCommands(platform::com::ComponentRegistry& registry);
void RegisterWorkbookTools(platform::com::ComponentRegistry& registry);
void RegisterGageTools(platform::com::ComponentRegistry& registry);

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    RegisterCommands(registry);
    RegisterWorkbookTools(registry);
    RegisterGageTools(registry);
}

} // namespace basin::regression
