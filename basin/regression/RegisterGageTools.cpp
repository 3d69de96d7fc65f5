#include "platform/com/ComponentRegistry.h"

namespace basin::regression
{

void RegisterGageTools(platform::com::ComponentRegistry& /*registry*/) {}

} // namespace basin::regression
