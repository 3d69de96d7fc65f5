#pragma once

namespace platform::com
{
class ComponentRegistry;
}

namespace timeseries
{

/// Files the library's public classes as "Chronel9.<class>" (the entry point calls it; tests
/// register the library through it as the host would load it).
void RegisterComponents(platform::com::ComponentRegistry& registry);

} // namespace timeseries
