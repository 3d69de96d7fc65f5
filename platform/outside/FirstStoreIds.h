// Private to platform/outside: how the identifier manager numbers new features of its own
// accord.
#pragma once

#include "platform/gdb/RowObserver.h"
#include "platform/host/Editor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::gdb
{
class Workspace;
}

namespace platform::outside
{

class UniqueIdMgr;

/// Follows the editor's sessions: while one is open and the manager is enabled it observes the
/// workspace the editor edits, and gives a new row whose NerinID field (any case, by name or
/// alias) is Null its class's next identifier before the insert. While the manager is disabled
/// it observes nothing. It needs no word of rows stored, so new rows still go in batches.
/// Identifiers come from the manager's generator in blocks per class, growing from 1 to
/// kMostPerBlock; what is left of a block is dropped when an edit operation aborts or the session
/// ends, since the reservation may have gone with them.
class FirstStoreIds final : public gdb::IRowObserver,
                            public host::IEditEvents,
                            public std::enable_shared_from_this<FirstStoreIds>
{
  public:
    static constexpr std::int32_t kMostPerBlock = 1024;

    explicit FirstStoreIds(const UniqueIdMgr& manager);
    ~FirstStoreIds() override;

    /// Follows the editor's sessions from now on (and the one it has open).
    void Attach(const std::shared_ptr<host::Editor>& editor);
    void Detach() noexcept;
    /// The manager was enabled or disabled: observes the editor's workspace again, or stops.
    void OnManagerSwitched();

    void OnStartEditing() override;
    void OnStopEditing(bool save) override;

    void OnBeforeInsert(const std::string& tableName, gdb::Row& row) override;
    bool FollowsStores() const override { return false; }
    void OnStored(const std::string&, std::int64_t) override {}
    void OnDeleted(const std::string&, std::int64_t) override {}
    void OnEditOperationAborted() override { m_blocks.clear(); }
    void OnEditSessionEnded(bool) override { m_blocks.clear(); }

  private:
    struct Block {
        double next = 0;       // the next identifier to give
        double last = -1;      // the block's last identifier
        std::int32_t size = 0; // how many the last reservation took
    };

    void Follow(const std::shared_ptr<gdb::Workspace>& workspace);
    void Unfollow() noexcept;
    double NextId(const std::string& tableName, const gdb::Row& row);

    const UniqueIdMgr& m_manager;
    std::weak_ptr<host::Editor> m_editor;
    std::shared_ptr<gdb::Workspace> m_workspace;
    std::map<std::string, Block> m_blocks; // by the class's upper-case name
};

} // namespace platform::outside
