#pragma once

#include <string_view>

namespace platform::com
{
class ComponentRegistry;
}

namespace uniqueid
{

/// The deliverable's name, the first part of its ProgIDs ("Serialith9.UniqueIDGen").
inline constexpr std::string_view kLibraryName = "Serialith9";

/// Registers the deliverable's public class: the generator "Serialith9.UniqueIDGen". The
/// library's entry point calls it; tests call it with the registry they use.
void RegisterComponents(platform::com::ComponentRegistry& registry);

} // namespace uniqueid
