#pragma once

#include "framework/KeyedCollection.h"
#include "framework/QvField.h"
#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gdb
{
class FeatureClass;
class Fields;
class Row;
class Table;
} // namespace platform::gdb

namespace framework
{

/// The keyed, ordered collection of field definitions a layer definition carries, keyed by
/// TagName by its callers. Look-ups compare in upper case through the filling accessors; the
/// single look-ups return the last match.
class QvFields : public platform::com::Object
{
  public:
    using Pointer = std::shared_ptr<QvField>;

    /// Reads the "QvField" children of a "QvFields" element, each under its TagName; comments
    /// and texts between them are not definitions and are skipped.
    static std::shared_ptr<QvFields> FromXml(const platform::xml::XmlNode& pNodeFields);

    bool Add(Pointer oQvField, std::string_view sKey = {});
    Pointer Item(std::int32_t position) const { return m_items.Item(position); }
    Pointer Item(std::string_view key) const { return m_items.Item(key); }
    std::int32_t Count() const noexcept { return m_items.Count(); }
    void Remove(std::int32_t position) { m_items.Remove(position); }
    void Remove(std::string_view key) { m_items.Remove(key); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    Pointer GetQvFieldByName(std::string_view sName) const;
    std::vector<Pointer> GetQvFieldsByName(std::string_view sName) const;
    Pointer GetQvFieldByAlias(std::string_view sAlias) const;
    std::vector<Pointer> GetQvFieldsByAlias(std::string_view sAlias) const;
    std::vector<Pointer> GetQvFieldsByTagName(std::string_view sTagName) const;
    Pointer GetQvFieldByTagName(std::string_view sTagName) const;
    std::vector<Pointer> GetQvFieldsByDesc(std::string_view sDesc) const;
    Pointer GetQvFieldByDesc(std::string_view sDesc) const;
    std::vector<std::string> GetTagNames() const;
    std::vector<std::string> GetNames() const;
    std::vector<std::string> GetDescs() const;
    std::vector<std::string> GetAliases() const;
    /// A new definition (not added): Desc, Alias and Name default to TagName when empty.
    static Pointer Create(std::string_view TagName, std::int32_t MustExist,
                          std::int32_t FieldType = 4, std::string_view Name = {},
                          std::string_view Desc = {}, std::int16_t FieldWidth = 0,
                          std::int16_t Decimals = 0, std::string_view Alias = {},
                          std::int16_t AllowNull = 1);
    /// The entries' text forms joined by line ends; "" when empty.
    std::string toString() const;
    /// Resolves every index against the class's fields (the field named Name, the field whose
    /// alias is Name, then the same for Alias); returns how many were found. 0 and nothing
    /// changed for no class.
    std::int16_t UpdateFieldsIndex(const platform::gdb::FeatureClass* pFeatureClass) const;
    /// The same on a table.
    std::int16_t UpdateFieldsIndex2(const platform::gdb::Table* pTable) const;
    /// Copies the row's values (as text; null gives "") into the definitions that resolve in
    /// it; an index already set is used as it is. Returns how many were copied.
    std::int16_t GetValues(const platform::gdb::Row* pRow) const;

  private:
    std::int16_t ResolveAll(const platform::gdb::Fields& fields) const;
    template <class Get> Pointer Last(std::string_view value, Get get) const;
    template <class Get> std::vector<Pointer> All(std::string_view value, Get get) const;
    template <class Get> std::vector<std::string> Texts(Get get) const;

    KeyedCollection<QvField> m_items;
};

/// The position of a definition's field in a field list: the field named Name, the field whose
/// alias is Name, the field named Alias, the field whose alias is Alias; -1 when none.
std::int32_t ResolveFieldIndex(QvField& field, const platform::gdb::Fields& fields);

} // namespace framework
