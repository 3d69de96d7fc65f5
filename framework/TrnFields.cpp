/*
 * Keeps field mappings in order under their names and binds them to a pair of tables. FromXml
 * fills the collection, UpdateIndex then writes positions and quote characters into each mapping,
 * and toString prints them.
 */
#include "framework/TrnFields.h"

#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Table.h"
#include "platform/xml/XmlNodeList.h"

namespace framework
{

std::shared_ptr<TrnFields> TrnFields::FromXml(const platform::xml::XmlNode& pNodeFields)
{
    auto mappings = std::make_shared<TrnFields>();
    // A missing parent node gives an empty collection, not a null pointer.
    if (!pNodeFields)
        return mappings;
    for (const auto& child : pNodeFields.ChildNodes()) {
        if (child.NodeType() != platform::xml::XmlNodeType::Element)
            continue; // a comment is a note, never a "-" mapping
        // The key is the upper-case FROM-TO name, so of two mappings with the same pair the first
        // one stays.
        if (auto mapping = TrnField::FromXml(child))
            mappings->Add(mapping, mapping->Name());
    }
    return mappings;
}

bool TrnFields::Add(Pointer oTrnField, std::string_view sKey)
{
    return m_items.Add(std::move(oTrnField), sKey);
}

bool TrnFields::IsOidName(const std::string& name)
{
    return name == "OBJECTID" || modUtils::UCase(name) == "OID";
}

// The method is const for the collection only: the mappings it points to are changed, and anyone
// sharing those pointers sees the new values.
std::int16_t TrnFields::UpdateIndex(const platform::gdb::Table* pTbFrom,
                                    const platform::gdb::Table* pTbTo) const
{
    auto notSet = [] {
        return common::QvError(91, "TrnFields.UpdateIndex",
                               "Object variable or With block variable not set");
    };
    if (!pTbFrom || !pTbTo)
        throw notSet();
    const auto& from = pTbFrom->GetFields();
    const auto& to = pTbTo->GetFields();
    auto resolve = [&](TrnField& mapping) {
        mapping.lFromField = from.FindField(mapping.FromField);
        mapping.lToField = to.FindField(mapping.ToField);
    };
    auto quote = [](const platform::gdb::Field& field) {
        return field.type == platform::gdb::FieldType::String ? std::string("'") : std::string();
    };
    auto blank = [](const std::string& text) {
        return text.find_first_not_of(' ') == std::string::npos;
    };
    std::int16_t unresolved = 0;
    for (const Pointer& mapping : m_items) {
        if (!mapping)
            throw notSet();
        // Names that are empty or only spaces are not looked up, so a fresh mapping keeps its -1
        // positions and is counted below.
        if (!blank(mapping->FromField) && !blank(mapping->ToField)) {
            resolve(*mapping);
            // A negative position means no such field and must not be used as an index.
            if (mapping->lFromField >= 0)
                mapping->qtF = quote(from[mapping->lFromField]);
            if (mapping->lToField >= 0)
                mapping->qtT = quote(to[mapping->lToField]);
        }
        // Counting comes before the rewrite, so a mapping that the rewrite resolves is still in
        // the result.
        if (mapping->lFromField < 0 || mapping->lToField < 0) {
            ++unresolved;
            if (IsOidName(mapping->FromField) && pTbFrom->HasOID()) {
                mapping->FromField = pTbFrom->OIDFieldName();
                // With a source identifier field OBJECTID, a mapping from "OID" becomes OBJECTID
                // to OBJECTIDORG, whatever target it named before.
                mapping->ToField = mapping->FromField + "ORG";
                resolve(*mapping);
            }
        }
    }
    return unresolved;
}

std::string TrnFields::toString() const
{
    std::string text;
    bool first = true;
    for (const Pointer& mapping : m_items) {
        if (!mapping)
            continue;
        try {
            const std::string one = mapping->toString();
            if (!first)
                text += "\r\n";
            text += one;
            // Cleared only after a text was added, so a failed or null first mapping leaves no
            // leading line end.
            first = false;
        } catch (const std::exception&) {
            // a mapping whose text form fails is left out
        }
    }
    return text;
}

} // namespace framework
