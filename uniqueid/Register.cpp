/*
 * Puts the generator into a component registry; the C entry point forwards to the same function
 * and ignores a null registry.
 */
#include "uniqueid/Register.h"

#include "platform/com/ComponentRegistry.h"
#include "uniqueid/UniqueIDGen.h"

namespace uniqueid
{

void RegisterComponents(platform::com::ComponentRegistry& registry)
{
    registry.Add<UniqueIDGen>(kLibraryName, "UniqueIDGen");
}

} // namespace uniqueid

extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    if (registry)
        uniqueid::RegisterComponents(*registry);
}
