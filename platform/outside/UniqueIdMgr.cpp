#include "platform/outside/UniqueIdMgr.h"

#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/outside/FirstStoreIds.h"
#include "platform/outside/QrfProject.h"
#include "platform/outside/QvNMenu.h"
#include "platform/outside/WshConnector.h"

namespace platform::outside
{
namespace
{

constexpr const char* kSource = "Tallyhold9.UniqueIdMgr";

// Stands in for a generator that could not be made: every request says why.
class MissingGenerator final : public IUniqueIdGen
{
  public:
    explicit MissingGenerator(std::string reason) : m_reason(std::move(reason)) {}

    double GetUniqueId(const std::string&, const std::shared_ptr<gdb::Table>&, std::int32_t,
                       const com::ObjectPtr&) override
    {
        Fail();
    }
    double GetUniqueIds(const std::string&, const std::shared_ptr<gdb::Table>&, std::int32_t,
                        std::vector<double>&, const com::ObjectPtr&) override
    {
        Fail();
    }
    std::string UniqueIdFieldName() override { Fail(); }
    bool CanUpdate(const std::string&) override { Fail(); }
    std::string UniqueIdTableName() override { Fail(); }
    std::string LayerKeyTableName() override { Fail(); }

  private:
    // Marked noreturn so that the overrides with a return value can end in this call without a
    // return statement.
    [[noreturn]] void Fail() const
    {
        throw platform::Error(errors::kNotFound, kSource,
                              std::string("No identifiers can be given: the generator \"") +
                                  UniqueIdMgr::kGeneratorProgId + "\" cannot be made. " + m_reason);
    }

    std::string m_reason;
};

} // namespace

UniqueIdMgr::UniqueIdMgr() : UniqueIdMgr(com::ComponentRegistry::Instance()) {}

UniqueIdMgr::UniqueIdMgr(com::ComponentRegistry& registry)
    : m_registry(registry), m_firstStore(std::make_shared<FirstStoreIds>(*this))
{
}

// The helper was built with a reference to this manager, so it is detached before the manager goes
// away, even if Shutdown was never called.
UniqueIdMgr::~UniqueIdMgr() { m_firstStore->Detach(); }

void UniqueIdMgr::Startup(const com::ObjectPtr& initializationData)
{
    // Called for its side effect of caching the generator. A failure to create it does not throw
    // here, so the extension still starts.
    UniqueIdServer();
    if (const auto application = std::dynamic_pointer_cast<host::Application>(initializationData))
        m_firstStore->Attach(host::FindEditor(*application));
}

void UniqueIdMgr::Shutdown() { m_firstStore->Detach(); }

void UniqueIdMgr::SetDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    // The flag changes before the helper is told, so that it finds the new state when it asks;
    // setting the same value again does not notify it.
    m_disabled = disabled;
    m_firstStore->OnManagerSwitched();
}

std::shared_ptr<IUniqueIdGen> UniqueIdMgr::UniqueIdServer() const
{
    if (m_server)
        return m_server;
    // Tried again at each request, so that a generator registered later is found.
    try {
        auto object = m_registry.Create(kGeneratorProgId);
        m_server = std::dynamic_pointer_cast<IUniqueIdGen>(object);
        if (!m_server)
            return std::make_shared<MissingGenerator>("It is no unique-identifier generator.");
        return m_server;
    } catch (const std::exception& error) {
        return std::make_shared<MissingGenerator>(error.what());
    }
}

void UniqueIdMgr::SetUniqueIdServer(std::shared_ptr<IUniqueIdGen> server)
{
    if (!server)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The unique-identifier manager needs a generator.");
    m_server = std::move(server);
}

void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories)
{
    registry.Register(UniqueIdMgr::kProgId, [&registry] {
        return com::ObjectPtr(std::make_shared<UniqueIdMgr>(registry));
    });
    registry.AddAlias(UniqueIdMgr::kOldProgId, UniqueIdMgr::kProgId);
    categories.Add(host::ComponentCategories::kExtensions, UniqueIdMgr::kProgId);
    RegisterConnector(registry);
    RegisterNetworkMenu(registry, categories);
    RegisterRegressionLibrary(registry);
}

std::shared_ptr<UniqueIdMgr> FindUniqueIdMgr(const host::Application& application,
                                             std::string_view progId)
{
    // The caller's ProgID is tried first, then both known ones, so a manager filed under either
    // name is found whichever was asked for. With the default argument one id is simply looked up
    // twice.
    for (const std::string_view id : {progId, std::string_view(UniqueIdMgr::kProgId),
                                      std::string_view(UniqueIdMgr::kOldProgId)}) {
        if (auto found = std::dynamic_pointer_cast<UniqueIdMgr>(
                application.FindExtensionByCLSID(com::ClassId::FromProgId(id))))
            return found;
    }
    return nullptr;
}

} // namespace platform::outside
