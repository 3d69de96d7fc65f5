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
namespace platform::gdb
{
class Workspace;
}
namespace platform::host
{
class Application;
class ComponentCategories;
} // namespace platform::host

namespace platform::outside
{

/// The default generator: the identifier seeds live in the workspace of the table they are for,
/// in NERINIDTABLE (LAYERKEY, NERINID: the last identifier handed out per key) and LAYERKEYTABLE
/// (LAYERNAME, LAYERKEY: which key a layer uses; layers without a row use "OTHERS"). A block is
/// reserved by raising NERINID of the key by its size; a key without a row starts at 0. While the
/// workspace is being edited the reservation is one edit operation of that session.
class TableUniqueIdGen final : public IUniqueIdGen
{
  public:
    static constexpr const char* kIdTable = "NERINIDTABLE";
    static constexpr const char* kKeyTable = "LAYERKEYTABLE";
    static constexpr const char* kOthers = "OTHERS";

    std::int32_t GetUniqueIds(const std::string& LayerName, std::shared_ptr<gdb::Table>& pTable,
                              std::int32_t nRecs, std::vector<double>& dArray,
                              const com::ObjectPtr& dOtherParams = {}) override;
    std::int32_t GetUniqueId(const std::string& datasetName,
                             std::shared_ptr<gdb::Table> pTable) override;

    /// The layer key of a layer name in the workspace ("OTHERS" when none is recorded); names
    /// compared trimmed and without regard to case.
    static std::string LayerKeyOf(gdb::Workspace& workspace, std::string_view layerName);
};

/// The unique-identifier manager: a host extension that new features take their identifiers
/// from. Disabled is set while a procedure assigns identifiers itself.
class UniqueIdMgr final : public host::IExtension
{
  public:
    static constexpr const char* kProgId = "Tallyhold9.UniqueIdMgr";
    /// The older ProgID some callers still use; it makes the same kind of object.
    static constexpr const char* kOldProgId = "Tallyhold.UniqueIdMgr";

    UniqueIdMgr();

    std::string Name() override { return "Unique Id Manager"; }
    void Startup(const com::ObjectPtr& initializationData) override;
    void Shutdown() override;

    bool Disabled() const noexcept { return m_disabled; }
    void SetDisabled(bool disabled) noexcept { m_disabled = disabled; }

    /// The current generator (never nothing).
    std::shared_ptr<IUniqueIdGen> UniqueIdServer() const { return m_server; }
    /// Plugs another generator in; nothing puts the default one back.
    void SetUniqueIdServer(std::shared_ptr<IUniqueIdGen> server);

  private:
    bool m_disabled = false;
    std::shared_ptr<IUniqueIdGen> m_server;
};

/// Registers the manager under both ProgIDs and files it among the extensions the host starts.
void RegisterComponents(com::ComponentRegistry& registry, host::ComponentCategories& categories);

/// The running manager of the application, found by the class id of progId or of the manager's
/// other ProgID; nothing when the host runs none.
std::shared_ptr<UniqueIdMgr> FindUniqueIdMgr(const host::Application& application,
                                             std::string_view progId = UniqueIdMgr::kProgId);

} // namespace platform::outside
