#pragma once

#include <string_view>

namespace platform::com
{
class ComponentRegistry;
}

namespace framework
{

/// The deliverable's name, the first part of its ProgIDs ("Corelane9.QvLayer").
inline constexpr std::string_view kLibraryName = "Corelane9";

/// Registers the framework's public classes under "Corelane9.<class>".
void RegisterComponents(platform::com::ComponentRegistry& registry);

} // namespace framework

/// The deliverable's one entry point, as the host's plugin loader calls it.
extern "C" void qv_register_components(platform::com::ComponentRegistry* registry);
