#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Table;
}

namespace exchange
{

/// The rows the cross-reference and the identifier update visit: those whose fields `positive`
/// are whole numbers of 0 or more and whose row state is one of `states` (any row without
/// states), read with only the fields asked for, in object id order.
struct IdentifierSelection {
    std::vector<int> positive;
    int stateField = -1;
    std::vector<int> states;

    /// The same selection as a where clause of the table's own dialect.
    std::string WhereClause(const platform::gdb::Table& table) const;
};

/// Visits the selected rows: a database is read one range of object ids at a time with a single
/// ordered statement (no row objects are made), a shapefile folder through a search of the
/// table. visit gets the object id and the values of fields (in that order) and answers false
/// to stop; Visit answers whether every row was visited.
bool VisitIdentifierRows(
    platform::gdb::Table& table, const IdentifierSelection& selection,
    const std::vector<int>& fields,
    const std::function<bool(std::int64_t, const std::vector<platform::com::Variant>&)>& visit);

/// The pairs (new identifier, source identifier) appended to the cross-reference table, which
/// the run keeps beside the datasets: on a database many rows to a statement, else through an
/// insert cursor.
class PairWriter
{
  public:
    PairWriter(std::shared_ptr<platform::gdb::Table> table, int newIndex, int oldIndex);
    /// Drops what Flush did not write.
    ~PairWriter();
    PairWriter(const PairWriter&) = delete;
    PairWriter& operator=(const PairWriter&) = delete;

    void Add(std::int32_t newId, std::int32_t oldId);
    /// Writes what is held back; throws platform::Error when the table refuses it.
    void Flush();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace exchange
