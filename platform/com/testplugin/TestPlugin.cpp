// Test-only deliverable: registers one component the way every deliverable does.

#include "platform/com/ComponentRegistry.h"
#include "platform/com/testplugin/TestPluginApi.h"

namespace platform::com::testplugin
{

namespace
{

class clsGreeter final : public IGreeter
{
  public:
    std::string Greet() const override { return "Hello from the plugin"; }
};

} // namespace

} // namespace platform::com::testplugin

extern "C" void qv_register_components(platform::com::ComponentRegistry* registry)
{
    registry->Add<platform::com::testplugin::clsGreeter>("TestPlugin", "clsGreeter");
    registry->AddAlias("TestPluginOld.clsGreeter", "TestPlugin.clsGreeter");
}
