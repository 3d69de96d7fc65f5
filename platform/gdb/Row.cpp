/*
 * Holds one row in memory, checks and converts what is put into it, and writes it through its
 * table. Attribute values, binary values and the shape are kept apart, and a set of held flags
 * tells fields that were read from those a search left out; reading one of the latter throws
 * instead of passing for Null. A negative object id marks a row that is not in the table, which
 * decides whether storing inserts or updates.
 */
#include "platform/gdb/Row.h"

#include "platform/com/Error.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/WorkspaceImpl.h"

namespace platform::gdb
{

using platform::com::Variant;

namespace
{

constexpr const char* kSource = "platform.gdb.Row";

// Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top two bits are 10.
// "é" is the bytes C3 A9: C3 is counted and A9 is not, so the result is 1.
std::size_t Utf8Length(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

const char* TypeName(geometry::GeometryType type)
{
    switch (type) {
    case geometry::GeometryType::Point:
        return "point";
    case geometry::GeometryType::Multipoint:
        return "multipoint";
    case geometry::GeometryType::Polyline:
        return "polyline";
    case geometry::GeometryType::Polygon:
        return "polygon";
    default:
        return "null geometry";
    }
}

} // namespace

// The values are sized from the m_schema member, which must therefore be declared before m_values
// in the class. There is one value for each field, Null at first.
Row::Row(std::shared_ptr<Table> table, std::shared_ptr<const TableSchema> schema)
    : m_table(std::move(table)), m_schema(std::move(schema)),
      m_values(static_cast<std::size_t>(m_schema->fields.Count()), Variant::Null())
{
}

const Fields& Row::GetFields() const noexcept { return m_schema->fields; }

bool Row::IsFeature() const noexcept { return m_schema->isFeatureClass; }

// Turns the negative result of FindField into an error naming the field and table, so the
// overloads taking a name do not pass on a bad index.
int Row::Index(std::string_view fieldName) const
{
    const int index = m_schema->fields.FindField(fieldName);
    if (index < 0)
        throw platform::Error(errors::kNotFound, kSource,
                              "The field \"" + std::string(fieldName) + "\" is not a field of \"" +
                                  m_schema->name + "\".");
    return index;
}

// An empty m_held means that no field was left out, so every valid index counts as held.
bool Row::Holds(int index) const
{
    m_schema->fields[index]; // range check
    return m_held.empty() || m_held[static_cast<std::size_t>(index)];
}

void Row::RequireHeld(int index) const
{
    if (!Holds(index))
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The field \"" + m_schema->fields[index].name + "\" of \"" +
                                  m_schema->name +
                                  "\" was not read: the search asked for other fields only.");
}

// With m_held empty there is nothing to mark, and indexing it would be out of bounds. Otherwise a
// field the search skipped becomes readable once it has been set.
void Row::MarkHeld(int index)
{
    if (!m_held.empty())
        m_held[static_cast<std::size_t>(index)] = true;
}

Variant Row::Value(int index) const
{
    RequireHeld(index);
    return m_values[static_cast<std::size_t>(index)];
}

Variant Row::Value(std::string_view fieldName) const { return Value(Index(fieldName)); }

// Null and Empty give an empty text, but a field that was not read still throws, through Value.
std::string Row::ValueText(int index) const
{
    const Variant value = Value(index);
    return value.IsNull() || value.IsEmpty() ? std::string() : value.ToString();
}

// Converts the value to the field's own type before keeping it. A conversion that fails leaves the
// old value and the held flag as they were, since the target is assigned only after the conversion
// has succeeded.
void Row::SetValue(int index, const Variant& value)
{
    const Field& field = m_schema->fields[index];
    const FieldSource& source = m_schema->sources[static_cast<std::size_t>(index)];
    // The object id is assigned by the table; Store puts it into m_values directly, past this
    // check.
    if (source.kind == FieldSourceKind::Oid || !field.editable)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The field \"" + field.name + "\" of \"" + m_schema->name +
                                  "\" holds the object id and cannot be set.");
    if (source.kind == FieldSourceKind::Shape)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The shape of a feature of \"" + m_schema->name +
                                  "\" is set with SetShape.");
    Variant& target = m_values[static_cast<std::size_t>(index)];
    // Empty is kept as Null, so later readers of a value set here meet one form of "no value".
    if (value.IsNull() || value.IsEmpty()) {
        target = Variant::Null();
        MarkHeld(index);
        return;
    }
    try {
        switch (field.type) {
        case FieldType::SmallInteger:
            target = Variant(value.ToInteger());
            break;
        case FieldType::Integer:
            target = Variant(value.ToLong());
            break;
        case FieldType::Single:
            target = Variant(value.ToSingle());
            break;
        case FieldType::Double:
            target = Variant(value.ToDouble());
            break;
        case FieldType::Date:
            target = Variant(value.ToDate());
            break;
        // Thrown inside the try, so the handler below adds the field and table names to this short
        // text, as it does for the length error.
        case FieldType::Blob:
            throw platform::Error(errors::kInvalidArgument, kSource, "binary fields take SetBlob");
        // The remaining field types are kept as text. A length of 0 sets no limit. With a length
        // of 3, "Zoë" fits although it takes 4 bytes.
        default: {
            std::string text = value.ToString();
            if (field.length > 0 && Utf8Length(text) > static_cast<std::size_t>(field.length))
                throw platform::Error(errors::kInvalidArgument, kSource,
                                      "it is longer than the field's " +
                                          std::to_string(field.length) + " characters");
            target = Variant(std::move(text));
            break;
        }
        }
    } catch (const platform::Error& e) {
        // Text is quoted in the message; other values are shown by their type name. The error
        // number is passed on, so a caller can still tell an overflow from other failures.
        std::string shown = value.Type() == platform::com::VariantType::String ? value.ToString()
                                                                               : value.TypeName();
        throw platform::Error(e.Number(), kSource,
                              "The value \"" + shown + "\" cannot be stored in the field \"" +
                                  field.name + "\" of \"" + m_schema->name +
                                  "\": " + e.Description());
    }
    MarkHeld(index);
}

void Row::SetValue(std::string_view fieldName, const Variant& value)
{
    SetValue(Index(fieldName), value);
}

const std::vector<std::uint8_t>& Row::Blob(int index) const
{
    // The result is a reference, so a field without bytes needs an object that outlives the call.
    static const std::vector<std::uint8_t> empty;
    RequireHeld(index);
    auto it = m_blobs.find(index);
    return it == m_blobs.end() ? empty : it->second;
}

void Row::SetBlob(int index, std::vector<std::uint8_t> bytes)
{
    if (m_schema->fields[index].type != FieldType::Blob)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "The field \"" + m_schema->fields[index].name + "\" of \"" +
                                  m_schema->name + "\" is not a binary field.");
    m_blobs[index] = std::move(bytes);
    MarkHeld(index);
}

// The class check comes first because shapeIndex is meaningful only for a feature class.
const geometry::Geometry& Row::Shape() const
{
    if (!m_schema->isFeatureClass)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "A row of the table \"" + m_schema->name + "\" has no shape.");
    RequireHeld(m_schema->shapeIndex);
    return m_shape;
}

void Row::SetShape(geometry::Geometry shape)
{
    if (!m_schema->isFeatureClass)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "A row of the table \"" + m_schema->name + "\" has no shape.");
    const auto expected = m_schema->shapeType;
    // Besides the class's own type, a null geometry is taken, and a point in a multipoint class. A
    // polygon in a polyline class is refused.
    const bool fits = shape.Type() == expected || shape.Type() == geometry::GeometryType::Null ||
                      (expected == geometry::GeometryType::Multipoint &&
                       shape.Type() == geometry::GeometryType::Point);
    if (!fits)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              std::string("A ") + TypeName(shape.Type()) +
                                  " cannot be the shape of a feature of the " + TypeName(expected) +
                                  " class \"" + m_schema->name + "\".");
    // A shape without a spatial reference is taken to be in that of the class. One that brings its
    // own keeps it; no coordinates are converted here.
    if (!shape.GetSpatialReference())
        shape.SetSpatialReference(m_schema->spatialReference);
    m_shape = std::move(shape);
    MarkHeld(m_schema->shapeIndex);
}

// Inserts a row that has no object id yet and updates one that has. The id is set after the write
// and the file sync have succeeded, so a refused insert leaves the row without one, and the next
// Store after a success is an update.
void Row::Store()
{
    const bool insert = m_oid < 0;
    std::int64_t oid = -1;
    // The values are copied only when an observer may change them; updates and unobserved inserts
    // skip the copy.
    if (insert && m_table->HasInsertObservers()) {
        // What the observers set belongs to this insert only: a row that was not written is
        // given back as it came.
        const std::vector<Variant> before = m_values;
        try {
            // Observers run before the write, so a value they set, such as a new number, is part
            // of what gets written.
            m_table->PrepareInsert(*this);
            oid = m_table->WriteRow(*this, insert);
        } catch (...) {
            m_values = before;
            throw;
        }
    } else {
        oid = m_table->WriteRow(*this, insert);
    }
    m_table->SyncFiles();
    if (insert) {
        m_oid = oid;
        // The schema may have no object-id field, in which case the id lives in m_oid alone.
        if (m_schema->oidIndex >= 0)
            m_values[static_cast<std::size_t>(m_schema->oidIndex)] = Variant(oid);
    }
}

void Row::Delete()
{
    if (m_oid < 0)
        throw platform::Error(errors::kInvalidArgument, kSource,
                              "A row of \"" + m_schema->name +
                                  "\" that was never stored cannot "
                                  "be deleted.");
    m_table->DeleteRowByOid(m_oid);
    m_table->SyncFiles();
    // The row object stays usable: with the id cleared, a later Store inserts it as a new row, and
    // a second Delete throws. If the deletion itself throws, the id is kept.
    m_oid = -1;
}

} // namespace platform::gdb
