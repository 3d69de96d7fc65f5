#pragma once

#include "platform/host/IExtension.h"
#include "platform/outside/IUniqueIdGen.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::host
{
class Application;
class ComponentCategories;
} // namespace platform::host

namespace platform::outside
{

class FirstStoreIds;

/// The unique-identifier manager: a host extension that holds the current generator and, while
/// it is enabled, numbers new features of its own accord: a row inserted through the workspace
/// the host's editor edits, into a class with a field NerinID (any case, by name or alias),
/// gets its class's next identifier before the insert when its NerinID is Null (see README).
/// Disabled is set while a procedure assigns identifiers itself.
///
/// The generator is "Serialith9.UniqueIDGen", created by ProgID from the registry the manager
/// was registered in, at Startup (or on first use for a manager the host did not start). When
/// it cannot be made, every request to the generator fails naming that ProgID.
class UniqueIdMgr final : public host::IExtension
{
  public:
    static constexpr const char* kProgId = "Tallyhold9.UniqueIdMgr";
    /// The older ProgID some callers still use; it makes the same kind of object.
    static constexpr const char* kOldProgId = "Tallyhold.UniqueIdMgr";
    /// The generator the manager creates.
    static constexpr const char* kGeneratorProgId = "Serialith9.UniqueIDGen";

    /// With the process's registry.
    UniqueIdMgr();
    explicit UniqueIdMgr(com::ComponentRegistry& registry);
    ~UniqueIdMgr() override;

    std::string Name() override { return "Unique Id Manager"; }
    /// Creates the generator and follows the sessions of the application's editor (the host
    /// starts the editor first).
    void Startup(const com::ObjectPtr& initializationData) override;
    void Shutdown() override;

    bool Disabled() const noexcept { return m_disabled; }
    /// While disabled the manager does not watch the editor's workspace at all, so that bulk
    /// writes there need not go row by row for its sake.
    void SetDisabled(bool disabled);

    /// The current generator (never nothing): the one plugged in, else the created one, else a
    /// stand-in whose every member throws platform::Error naming kGeneratorProgId and why it
    /// could not be made.
    std::shared_ptr<IUniqueIdGen> UniqueIdServer() const;
    /// Plugs another generator in (tests); nothing puts the created one back.
    void SetUniqueIdServer(std::shared_ptr<IUniqueIdGen> server);

  private:
    com::ComponentRegistry& m_registry;
    bool m_disabled = false;
    mutable std::shared_ptr<IUniqueIdGen> m_server;
    std::shared_ptr<FirstStoreIds> m_firstStore;
};

/// Registers the manager under both ProgIDs and files it among the extensions the host starts;
/// registers the watershed server's connector (WshConnector.h) too.
void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories);

/// The running manager of the application, found by the class id of progId or of the manager's
/// other ProgID; nothing when the host runs none.
std::shared_ptr<UniqueIdMgr> FindUniqueIdMgr(const host::Application& application,
                                             std::string_view progId = UniqueIdMgr::kProgId);

} // namespace platform::outside
