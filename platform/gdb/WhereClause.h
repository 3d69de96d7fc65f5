#pragma once

#include "platform/gdb/Field.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{

/// The SQL a backend understands.
enum class SqlDialect {
    OgrSql,   ///< shapefile folders (GDAL's own SQL)
    Sqlite,   ///< GeoPackage
    Postgres, ///< PostgreSQL
};

/// What a name in a where clause stands for in the backend: the column's SQL text (already
/// quoted) and the field type, which decides how literals compared with it are written.
struct ColumnRef {
    std::string sql;
    FieldType type = FieldType::String;
};

/// Resolves a field name of a where clause; nullopt when the table has no such field.
using ColumnResolver = std::function<std::optional<ColumnRef>(std::string_view name)>;

/// A parsed attribute query in the dialect callers write: unquoted (or "quoted" / [bracketed])
/// field names; text in apostrophes with '' for an apostrophe; numbers; = <> != < <= > >=;
/// IS [NOT] NULL; [NOT] IN (...); [NOT] LIKE; [NOT] BETWEEN .. AND ..; NOT; AND binding before
/// OR; parentheses. The text is parsed into a small tree and written out again for a backend
/// with every name resolved and quoted and every value written as a literal of its own, so no
/// part of a value can become SQL. LIKE is case-insensitive on every backend.
class WhereClause
{
  public:
    struct Node;

    /// An empty clause (no condition).
    WhereClause() = default;
    /// Throws platform::Error naming the clause and the position of the fault.
    static WhereClause Parse(std::string_view text);

    bool IsEmpty() const noexcept { return !m_root; }
    const std::string& Text() const noexcept { return m_text; }

    /// The condition as SQL for the dialect. Throws platform::Error naming the clause and the
    /// table when a name is not a field of it, or a text that is not a number is compared with a
    /// numeric field.
    std::string ToSql(SqlDialect dialect, const ColumnResolver& resolve,
                      std::string_view tableName) const;

    /// The names of the fields the clause uses, in order of appearance.
    std::vector<std::string> FieldNames() const;

  private:
    std::string m_text;
    std::shared_ptr<const Node> m_root;
};

/// Builds where clauses from field names and data values, so callers never paste values into
/// query text: Where::Equals("NAME", userText) gives NAME = 'O''Brien'.
class Where
{
  public:
    /// field = value (Null gives "field IS NULL"). Throws platform::Error for an object value
    /// or a field name that is empty.
    static std::string Equals(std::string_view field, const platform::com::Variant& value);
    /// field <op> value, op one of = <> < <= > >=.
    static std::string Compare(std::string_view field, std::string_view op,
                               const platform::com::Variant& value);
    static std::string IsNull(std::string_view field);
    /// field IN (values...); an empty list gives a clause that matches nothing.
    static std::string In(std::string_view field,
                          const std::vector<platform::com::Variant>& values);
    static std::string Like(std::string_view field, std::string_view pattern);
    /// field IN (...) from stored text of integers separated by commas ("3, 7,12"), each item
    /// parsed and written again. Throws platform::Error naming the item that is not an integer.
    static std::string InIntegerList(std::string_view field, std::string_view list);
    /// Both clauses, each in parentheses; an empty side is left out.
    static std::string And(std::string_view left, std::string_view right);
    static std::string Or(std::string_view left, std::string_view right);
    /// The literal of a value as the where-clause dialect writes it.
    static std::string Literal(const platform::com::Variant& value);
    /// A field name as the dialect writes it (quoted when it is not a plain name).
    static std::string Name(std::string_view field);
};

} // namespace platform::gdb
