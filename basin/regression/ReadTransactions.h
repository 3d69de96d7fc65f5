#pragma once

#include <memory>
#include <vector>

namespace platform::gdb
{
class EditSession;
class Workspace;
} // namespace platform::gdb

namespace basin::regression
{

/// One transaction on each database a reading pass queries, held while the pass lasts and
/// then discarded (nothing is written through it): the pass's queries then take the database's
/// read lock once instead of once per query. Shapefile folders and workspaces being edited
/// are read as they are. End it before anything starts editing one of these workspaces: an
/// open read transaction keeps another connection to the file from saving.
class ReadTransactions
{
  public:
    explicit ReadTransactions(const std::vector<std::shared_ptr<platform::gdb::Workspace>>& read);
    ~ReadTransactions();
    ReadTransactions(const ReadTransactions&) = delete;
    ReadTransactions& operator=(const ReadTransactions&) = delete;

    /// Ends every transaction; also done on destruction.
    void End() noexcept;

  private:
    std::vector<std::unique_ptr<platform::gdb::EditSession>> m_sessions;
};

} // namespace basin::regression
