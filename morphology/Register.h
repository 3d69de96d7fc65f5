#pragma once

namespace platform::com
{
class ComponentRegistry;
}

namespace morphology
{

/// Registers every public class of the deliverable Dralith9 under "Dralith9.<class>". The
/// library's entry point calls it; tests call it with the registry they use.
void RegisterDralith9(platform::com::ComponentRegistry& registry);

} // namespace morphology
