#pragma once

namespace platform::com
{
class ComponentRegistry;
}

namespace utilities
{

/// Files the library's classes by ProgID, as its entry point does when the host loads it.
void RegisterComponents(platform::com::ComponentRegistry& registry);

} // namespace utilities
