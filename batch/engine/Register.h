#pragma once

namespace platform::com
{
class ComponentRegistry;
}

namespace batch
{

/// Registers every public class of the deliverable Stagerun9: the engine's, then those of the
/// other folders of batch/. The library's entry point qv_register_components calls it; tests
/// call it directly with the registry they use.
void RegisterStagerun9(platform::com::ComponentRegistry& registry);

namespace engine
{

/// Registers the batch commands under "Stagerun9.<class>".
void RegisterComponents(platform::com::ComponentRegistry& registry);

} // namespace engine

} // namespace batch
