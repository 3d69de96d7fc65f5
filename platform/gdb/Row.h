#pragma once

#include "platform/com/Variant.h"
#include "platform/gdb/Field.h"
#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{

class Table;
struct TableSchema;

/// A row of a table or a feature of a feature class, as a copy of its stored values. Values
/// are indexed like the class's fields (the object id and the shape field included); setting a
/// value converts it to the field's type at once, so a bad value fails where it is set. Nothing
/// reaches the store before Store(). A row a search read with only some fields (the filter's
/// subfields) holds only those, the object id and any it is given later: reading another throws,
/// and storing it writes only what it holds.
class Row
{
  public:
    /// The object id; -1 for a row not stored yet.
    std::int64_t OID() const noexcept { return m_oid; }
    bool HasOID() const noexcept { return m_oid >= 0; }
    const Fields& GetFields() const noexcept;
    std::shared_ptr<Table> GetTable() const noexcept { return m_table; }
    bool IsFeature() const noexcept;
    /// Whether the row was read with only some of its fields.
    bool IsPartlyRead() const noexcept { return !m_held.empty(); }
    /// Whether the row holds the field's value (the shape for the shape field's index).
    bool Holds(int index) const;

    /// The value at a field index: Null for a null value, the OID as a Long for the object-id
    /// field; the shape field gives Null (use Shape()), a Blob field gives Null (use Blob()).
    /// Throws platform::Error for an index out of range.
    platform::com::Variant Value(int index) const;
    platform::com::Variant Value(std::string_view fieldName) const;
    /// The value as text, "" for Null.
    std::string ValueText(int index) const;
    /// Converts and sets a value. Null and Empty clear it. Throws platform::Error naming the
    /// field and the class when the value does not fit the field, the field is the object id, or
    /// a Null goes into a field that does not allow it.
    void SetValue(int index, const platform::com::Variant& value);
    void SetValue(std::string_view fieldName, const platform::com::Variant& value);

    const std::vector<std::uint8_t>& Blob(int index) const;
    void SetBlob(int index, std::vector<std::uint8_t> bytes);

    /// The shape of a feature (an empty geometry when it has none). Throws for a table row.
    const geometry::Geometry& Shape() const;
    /// Sets the shape. Throws platform::Error when its type is not the class's shape type.
    void SetShape(geometry::Geometry shape);

    /// Writes the row: inserts a new one (it gets its object id) or updates a stored one.
    void Store();
    /// Deletes the stored row.
    void Delete();

  private:
    friend class Table;
    friend class Cursor;
    friend struct RowAccess;
    Row(std::shared_ptr<Table> table, std::shared_ptr<const TableSchema> schema);
    int Index(std::string_view fieldName) const;
    void RequireHeld(int index) const;
    void MarkHeld(int index);

    std::shared_ptr<Table> m_table;
    std::shared_ptr<const TableSchema> m_schema;
    std::vector<platform::com::Variant> m_values;
    std::map<int, std::vector<std::uint8_t>> m_blobs;
    geometry::Geometry m_shape;
    std::int64_t m_oid = -1;
    std::vector<bool> m_held; // per field, for a partly read row; empty when it holds them all
};

} // namespace platform::gdb
