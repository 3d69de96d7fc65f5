#pragma once

#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace platform::gdb
{

class Table;

/// A set of object ids of one table.
class SelectionSet
{
  public:
    enum class Combination { Union, Intersection, Difference, SymmetricDifference };

    explicit SelectionSet(std::shared_ptr<Table> table) : m_table(std::move(table)) {}

    std::shared_ptr<Table> GetTable() const noexcept { return m_table; }
    std::int64_t Count() const noexcept { return static_cast<std::int64_t>(m_oids.size()); }
    bool Contains(std::int64_t oid) const { return m_oids.count(oid) != 0; }
    void Add(std::int64_t oid) { m_oids.insert(oid); }
    void AddList(const std::vector<std::int64_t>& oids) { m_oids.insert(oids.begin(), oids.end()); }
    void Remove(std::int64_t oid) { m_oids.erase(oid); }
    void Clear() { m_oids.clear(); }
    /// The ids in ascending order.
    std::vector<std::int64_t> Oids() const { return {m_oids.begin(), m_oids.end()}; }

    /// A new set combining this one with another of the same table. Throws platform::Error
    /// when the other set belongs to another table.
    SelectionSet Combine(const SelectionSet& other, Combination how) const;
    /// The rows of the set that the filter also selects (all of them without one).
    std::unique_ptr<Cursor> Search(const QueryFilter* filter = nullptr,
                                   bool recycling = false) const;
    /// The subset the filter selects.
    SelectionSet Select(const QueryFilter* filter) const;

  private:
    std::shared_ptr<Table> m_table;
    std::set<std::int64_t> m_oids;
};

} // namespace platform::gdb
