#include "platform/com/ComponentRegistry.h"

namespace basin::regression
{

void RegisterCommands(platform::com::ComponentRegistry& /*registry*/) {}

} // namespace basin::regression
