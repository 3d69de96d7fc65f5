#include "platform/com/ComponentRegistry.h"
namespace basin::params
{
void RegisterCommands(platform::com::ComponentRegistry&) {}
} // namespace basin::params
