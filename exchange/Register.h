#pragma once

namespace platform::com
{
class ComponentRegistry;
}

namespace exchange
{

/// Registers the public classes of Shuttleway9 by ProgID: its menus, toolbar and commands.
void RegisterShuttleway9(platform::com::ComponentRegistry& registry);

} // namespace exchange
