/*
 * Derives new selections and cursors from a table's set of object ids without changing the set
 * itself. Filtering runs the query on the table and keeps the ids the set also holds; combining
 * merges two ordered id sets. A cursor gets its own list of ids, taken when the search is made.
 */
#include "platform/gdb/SelectionSet.h"

#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"

#include <algorithm>
#include <iterator>

namespace platform::gdb
{

SelectionSet SelectionSet::Combine(const SelectionSet& other, Combination how) const
{
    // The same Table object passes at once; two objects also count as one table when both name and
    // workspace match.
    if (other.m_table.get() != m_table.get() &&
        (other.m_table->Name() != m_table->Name() ||
         other.m_table->GetWorkspace() != m_table->GetWorkspace()))
        throw platform::Error(errors::kInvalidArgument, "platform.gdb.SelectionSet",
                              "A selection of \"" + m_table->Name() +
                                  "\" cannot be combined with one of \"" + other.m_table->Name() +
                                  "\".");
    SelectionSet result(m_table);
    // The set algorithms need sorted input, which std::set gives, and write in ascending order, so
    // inserting at the end stays cheap.
    auto out = std::inserter(result.m_oids, result.m_oids.end());
    switch (how) {
    case Combination::Union:
        std::set_union(m_oids.begin(), m_oids.end(), other.m_oids.begin(), other.m_oids.end(), out);
        break;
    case Combination::Intersection:
        std::set_intersection(m_oids.begin(), m_oids.end(), other.m_oids.begin(),
                              other.m_oids.end(), out);
        break;
    case Combination::Difference:
        std::set_difference(m_oids.begin(), m_oids.end(), other.m_oids.begin(), other.m_oids.end(),
                            out);
        break;
    case Combination::SymmetricDifference:
        std::set_symmetric_difference(m_oids.begin(), m_oids.end(), other.m_oids.begin(),
                                      other.m_oids.end(), out);
        break;
    }
    return result;
}

SelectionSet SelectionSet::Select(const QueryFilter* filter) const
{
    SelectionSet result(m_table);
    // The order Evaluate returns ids in does not matter, since the result set sorts them.
    for (std::int64_t oid : m_table->Evaluate(filter))
        if (m_oids.count(oid))
            result.m_oids.insert(oid);
    return result;
}

std::unique_ptr<Cursor> SelectionSet::Search(const QueryFilter* filter, bool recycling) const
{
    (void)recycling;
    std::vector<std::int64_t> oids;
    // Without a filter the table is not queried: the ids go to the cursor as held.
    if (filter)
        oids = Select(filter).Oids();
    else
        oids = Oids();
    return std::unique_ptr<Cursor>(new Cursor(m_table, Cursor::Kind::Search, std::move(oids)));
}

} // namespace platform::gdb
