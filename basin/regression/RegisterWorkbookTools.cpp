#include "platform/com/ComponentRegistry.h"

namespace basin::regression
{

void RegisterWorkbookTools(platform::com::ComponentRegistry& /*registry*/) {}

} // namespace basin::regression
