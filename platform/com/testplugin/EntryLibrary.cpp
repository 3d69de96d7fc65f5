// Test-only: a shared library with an entry point, which another test library depends on.

#include "platform/com/ComponentRegistry.h"

namespace platform::com::testplugin
{

namespace
{

class clsThing final : public Object
{
};

} // namespace

int EntryLibraryValue() { return 7; }

} // namespace platform::com::testplugin

extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    registry->Add<platform::com::testplugin::clsThing>("TestEntryLib", "clsThing");
}
