#pragma once

#include "framework/KeyedCollection.h"
#include "framework/TrnField.h"
#include "framework/common/QvError.h"
#include "platform/com/Object.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::gdb
{
class Table;
}

namespace framework
{

/// The ordered, keyed collection of field mappings; UpdateIndex resolves them all against a
/// source and a target table.
class TrnFields : public platform::com::Object
{
  public:
    using Pointer = std::shared_ptr<TrnField>;

    /// Reads the mapping elements among the children of pNodeFields, each under its Name;
    /// comments and texts are not mappings and are skipped.
    static std::shared_ptr<TrnFields> FromXml(const platform::xml::XmlNode& pNodeFields);

    bool Add(Pointer oTrnField, std::string_view sKey = {});
    Pointer Item(std::int32_t position) const { return m_items.Item(position); }
    Pointer Item(std::string_view key) const { return m_items.Item(key); }
    std::int32_t Count() const noexcept { return m_items.Count(); }
    void Remove(std::int32_t position) { m_items.Remove(position); }
    void Remove(std::string_view key) { m_items.Remove(key); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    /// Resolves every mapping against the source and target tables: positions by name and the
    /// quote "'" for text fields. A mapping from "OBJECTID" (exactly) or "OID" (any case) that
    /// stays unresolved becomes <oid> -> <oid>ORG, with <oid> the source's object-identifier
    /// field. Returns the number of mappings that were unresolved. Throws QvError for a missing
    /// table or mapping.
    std::int16_t UpdateIndex(const platform::gdb::Table* pTbFrom,
                             const platform::gdb::Table* pTbTo) const;

    /// The mappings' text forms joined by line ends; "" when empty.
    std::string toString() const;

  private:
    static bool IsOidName(const std::string& name);

    KeyedCollection<TrnField> m_items;
};

} // namespace framework
