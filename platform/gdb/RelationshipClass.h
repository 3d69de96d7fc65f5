#pragma once

#include "platform/com/Object.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::gdb
{

class Table;
class Workspace;

/// Cardinality codes as the system stores them.
enum class RelCardinality { OneToOne = 0, OneToMany = 1, ManyToMany = 2 };

/// What defines a relationship class: origin and destination classes, the origin's primary key
/// and the destination's foreign key that holds it.
struct RelationshipClassDef {
    std::string name;
    std::string originClassName;
    std::string destinationClassName;
    std::string originPrimaryKey;
    std::string originForeignKey;
    RelCardinality cardinality = RelCardinality::OneToMany;
    std::string forwardPathLabel;
    std::string backwardPathLabel;
    std::string featureDataset;
};

/// An origin row with its related destination row (none when nothing matches).
struct JoinedRow {
    std::shared_ptr<Row> origin;
    std::shared_ptr<Row> destination;
};

/// A relationship between two tables, stored in a geodatabase or held in memory.
class RelationshipClass : public platform::com::Object
{
  public:
    /// A relationship held only in memory, between any two tables (even of two workspaces).
    /// Throws platform::Error when a key field is missing.
    static std::shared_ptr<RelationshipClass>
    InMemory(const std::string& name, std::shared_ptr<Table> origin,
             std::shared_ptr<Table> destination, const std::string& originPrimaryKey,
             const std::string& originForeignKey, RelCardinality cardinality);

    const RelationshipClassDef& Definition() const noexcept { return m_def; }
    const std::string& Name() const noexcept { return m_def.name; }
    RelCardinality Cardinality() const noexcept { return m_def.cardinality; }
    std::shared_ptr<Table> OriginClass() const noexcept { return m_origin; }
    std::shared_ptr<Table> DestinationClass() const noexcept { return m_destination; }

    /// The rows related to a row of either class: destination rows whose foreign key equals an
    /// origin row's primary key, or the origin rows of a destination row. Throws platform::Error
    /// for a row of neither class.
    std::vector<std::shared_ptr<Row>> RelatedObjects(const Row& object) const;
    /// Each origin row the filter selects with its first related destination row (a display
    /// join: one-to-many gives the first match in destination order).
    std::vector<JoinedRow> Join(const QueryFilter* originFilter = nullptr) const;

  private:
    friend class Workspace;
    RelationshipClass(RelationshipClassDef def, std::shared_ptr<Table> origin,
                      std::shared_ptr<Table> destination);

    RelationshipClassDef m_def;
    std::shared_ptr<Table> m_origin;
    std::shared_ptr<Table> m_destination;
};

} // namespace platform::gdb
