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

    /// Resolves every mapping against the field lists of the source and target tables
    /// (FindField, and operator[] giving a field whose type has the code 4 for text, as
    /// platform::gdb::Fields offers them); fromOidFieldName is the source table's
    /// object-identifier field ("" when it has none). A mapping from "OBJECTID" (exactly) or
    /// "OID" (any case) that stays unresolved becomes <oid> -> <oid>ORG. Returns the number of
    /// mappings that were unresolved. Throws QvError for a missing field list.
    template <class FieldList>
    std::int16_t UpdateIndex(const FieldList* pTbFrom, const FieldList* pTbTo,
                             std::string_view fromOidFieldName) const
    {
        if (!pTbFrom || !pTbTo)
            throw common::QvError(91, "TrnFields.UpdateIndex",
                                  "Object variable or With block variable not set");
        std::int16_t unresolved = 0;
        for (const Pointer& mapping : m_items) {
            if (!mapping)
                throw common::QvError(91, "TrnFields.UpdateIndex",
                                      "Object variable or With block variable not set");
            if (!IsBlank(mapping->FromField) && !IsBlank(mapping->ToField)) {
                Resolve(*mapping, *pTbFrom, *pTbTo);
                if (mapping->lFromField >= 0)
                    mapping->qtF = QuoteOf((*pTbFrom)[mapping->lFromField]);
                if (mapping->lToField >= 0)
                    mapping->qtT = QuoteOf((*pTbTo)[mapping->lToField]);
            }
            if (mapping->lFromField < 0 || mapping->lToField < 0) {
                ++unresolved;
                if (IsOidName(mapping->FromField) && !fromOidFieldName.empty()) {
                    mapping->FromField = std::string(fromOidFieldName);
                    mapping->ToField = std::string(fromOidFieldName) + "ORG";
                    Resolve(*mapping, *pTbFrom, *pTbTo);
                }
            }
        }
        return unresolved;
    }

    /// The mappings' text forms joined by line ends; "" when empty.
    std::string toString() const;

  private:
    static bool IsBlank(const std::string& text)
    {
        return text.find_first_not_of(' ') == std::string::npos;
    }
    static bool IsOidName(const std::string& name);
    template <class FieldList>
    static void Resolve(TrnField& mapping, const FieldList& from, const FieldList& to)
    {
        mapping.lFromField = from.FindField(mapping.FromField);
        mapping.lToField = to.FindField(mapping.ToField);
    }
    template <class Field> static std::string QuoteOf(const Field& field)
    {
        return static_cast<int>(field.type) == 4 ? "'" : "";
    }

    KeyedCollection<TrnField> m_items;
};

} // namespace framework
