/*
 * Links the rows of two tables by comparing a key field of the origin with a key field of the
 * destination. A related-rows lookup first decides which side the given row is on, then searches
 * the other table for the same key value. The join runs that lookup once for each origin row it
 * reads and keeps the first match.
 */
#include "platform/gdb/RelationshipClass.h"

#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"

namespace platform::gdb
{

namespace
{

constexpr const char* kSource = "platform.gdb.RelationshipClass";

// Two Table objects can stand for one table, so a row is also accepted when its table has the same
// workspace and the same base name as a side of the relationship.
bool SameTable(const Table& a, const Table& b)
{
    return &a == &b ||
           (a.GetWorkspace() == b.GetWorkspace() && HasSameBaseName(a.Name(), b.Name()));
}

} // namespace

RelationshipClass::RelationshipClass(RelationshipClassDef def, std::shared_ptr<Table> origin,
                                     std::shared_ptr<Table> destination)
    : m_def(std::move(def)), m_origin(std::move(origin)), m_destination(std::move(destination))
{
}

std::shared_ptr<RelationshipClass>
RelationshipClass::InMemory(const std::string& name, std::shared_ptr<Table> origin,
                            std::shared_ptr<Table> destination, const std::string& originPrimaryKey,
                            const std::string& originForeignKey, RelCardinality cardinality)
{
    // The tables are checked before the key fields, because the field lookups and their messages
    // dereference them.
    if (!origin || !destination)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The relationship \"" + name + "\" needs two tables.");
    if (origin->FindField(originPrimaryKey) < 0)
        throw platform::Error(errors::kNotFound, kSource,
                              "The key field \"" + originPrimaryKey + "\" is not a field of \"" +
                                  origin->Name() + "\".");
    if (destination->FindField(originForeignKey) < 0)
        throw platform::Error(errors::kNotFound, kSource,
                              "The key field \"" + originForeignKey + "\" is not a field of \"" +
                                  destination->Name() + "\".");
    // The path labels and the feature dataset stay empty. The cardinality is recorded, but
    // RelatedObjects and Join do not consult it.
    RelationshipClassDef def;
    def.name = name;
    def.originClassName = origin->Name();
    def.destinationClassName = destination->Name();
    def.originPrimaryKey = originPrimaryKey;
    def.originForeignKey = originForeignKey;
    def.cardinality = cardinality;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<RelationshipClass>(
        new RelationshipClass(std::move(def), std::move(origin), std::move(destination)));
}

std::vector<std::shared_ptr<Row>> RelationshipClass::RelatedObjects(const Row& object) const
{
    const auto table = object.GetTable();
    std::vector<std::shared_ptr<Row>> related;
    auto collect = [&](Table& other, const std::string& otherKey, const std::string& ownKey) {
        // Row::Value throws if the row came from a search that left the key field out of its
        // subFields. A row with a Null key is related to nothing.
        const platform::com::Variant key = object.Value(ownKey);
        if (key.IsNull() || key.IsEmpty())
            return;
        // The filter sets no order, so the matches come in object-id order, which is what makes
        // the first one well defined for Join.
        const QueryFilter filter = QueryFilter::Where(Where::Equals(otherKey, key));
        auto cursor = other.Search(&filter);
        while (auto row = cursor->NextRow())
            related.push_back(std::move(row));
    };
    // The origin is tested first: if both sides are the same table, a row counts as an origin row
    // and its destination rows are returned.
    if (table && SameTable(*table, *m_origin))
        collect(*m_destination, m_def.originForeignKey, m_def.originPrimaryKey);
    else if (table && SameTable(*table, *m_destination))
        collect(*m_origin, m_def.originPrimaryKey, m_def.originForeignKey);
    else
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The row is of neither class of the relationship \"" + m_def.name +
                                  "\".");
    return related;
}

std::vector<JoinedRow> RelationshipClass::Join(const QueryFilter* originFilter) const
{
    std::vector<JoinedRow> joined;
    auto cursor = m_origin->Search(originFilter);
    while (auto origin = cursor->NextRow()) {
        // An origin row without a match stays in the result with a null destination. If key 5 is
        // held by destination rows 8 and 3, the pair gets row 3. A filter passed in must let the
        // origin's primary key be read, or this call throws.
        auto related = RelatedObjects(*origin);
        joined.push_back({origin, related.empty() ? nullptr : related.front()});
    }
    return joined;
}

} // namespace platform::gdb
