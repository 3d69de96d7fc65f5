#pragma once

namespace platform::com
{
class ComponentRegistry;
}

namespace tools
{

/// Registers every public class of the deliverable Quellith9: the shell's, then those of the
/// other folders of tools/. The library's entry point qv_register_components calls it; tests
/// call it directly with the registry they use.
void RegisterQuellith9(platform::com::ComponentRegistry& registry);

namespace shell
{

/// Registers the shell's classes (toolbar, menus, help command and the unreferenced classes)
/// under "Quellith9.<class>" and files them in the host's categories.
void RegisterComponents(platform::com::ComponentRegistry& registry);

} // namespace shell

} // namespace tools
