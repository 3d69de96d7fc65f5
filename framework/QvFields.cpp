/*
 * Fills a keyed collection of field definitions from XML or from single calls, searches it by
 * text, and ties its entries to the positions and values of real geodatabase fields. The searches
 * by name, alias, tag and description are thin calls to shared templates, given a small accessor
 * that picks the text to compare. Indexes come from ResolveFieldIndex: an update call sets them
 * for a whole class or table, and GetValues looks up those still negative before it reads a row.
 * Entries are held by shared pointer, so const methods here still change the entries themselves.
 */
#include "framework/QvFields.h"

#include "framework/common/QvError.h"
#include "framework/modUtils.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/xml/XmlNodeList.h"

namespace framework
{

namespace
{
constexpr std::string_view kLineEnd = "\r\n";
}

std::shared_ptr<QvFields> QvFields::FromXml(const platform::xml::XmlNode& pNodeFields)
{
    auto fields = std::make_shared<QvFields>();
    // A missing node gives an empty collection rather than null, so the caller can use the result
    // untested.
    if (!pNodeFields)
        return fields;
    for (const auto& child : pNodeFields.ChildNodes()) {
        if (child.NodeType() != platform::xml::XmlNodeType::Element)
            continue; // a comment is a note for the reader, never a field
        if (auto field = QvField::FromXml(child))
            fields->Add(field, field->TagName());
    }
    return fields;
}

bool QvFields::Add(Pointer oQvField, std::string_view sKey)
{
    return m_items.Add(std::move(oQvField), sKey);
}

// The scan does not stop at a hit, so a later match replaces an earlier one: with entries named
// "Id" and "ID", a search for "id" returns the second. Null means no match.
template <class Get> QvFields::Pointer QvFields::Last(std::string_view value, Get get) const
{
    const std::string wanted = modUtils::UCase(value);
    Pointer found;
    for (const Pointer& field : m_items)
        if (field && modUtils::UCase(get(*field)) == wanted)
            found = field;
    return found;
}

template <class Get>
std::vector<QvFields::Pointer> QvFields::All(std::string_view value, Get get) const
{
    const std::string wanted = modUtils::UCase(value);
    std::vector<Pointer> found;
    for (const Pointer& field : m_items)
        if (field && modUtils::UCase(get(*field)) == wanted)
            found.push_back(field);
    return found;
}

// Null entries are left out, so a text's place in the result can be lower than its entry's place
// in the collection.
template <class Get> std::vector<std::string> QvFields::Texts(Get get) const
{
    std::vector<std::string> texts;
    for (const Pointer& field : m_items)
        if (field)
            texts.push_back(get(*field));
    return texts;
}

namespace
{
auto kName = [](QvField& f) { return f.Name(); };
auto kAlias = [](QvField& f) { return f.Alias(); };
auto kTagName = [](QvField& f) { return f.TagName(); };
auto kDesc = [](QvField& f) { return f.Desc(); };
} // namespace

QvFields::Pointer QvFields::GetQvFieldByName(std::string_view s) const { return Last(s, kName); }
std::vector<QvFields::Pointer> QvFields::GetQvFieldsByName(std::string_view s) const
{
    return All(s, kName);
}
QvFields::Pointer QvFields::GetQvFieldByAlias(std::string_view s) const { return Last(s, kAlias); }
std::vector<QvFields::Pointer> QvFields::GetQvFieldsByAlias(std::string_view s) const
{
    return All(s, kAlias);
}
std::vector<QvFields::Pointer> QvFields::GetQvFieldsByTagName(std::string_view s) const
{
    return All(s, kTagName);
}
QvFields::Pointer QvFields::GetQvFieldByTagName(std::string_view s) const
{
    return Last(s, kTagName);
}
std::vector<QvFields::Pointer> QvFields::GetQvFieldsByDesc(std::string_view s) const
{
    return All(s, kDesc);
}
QvFields::Pointer QvFields::GetQvFieldByDesc(std::string_view s) const { return Last(s, kDesc); }
std::vector<std::string> QvFields::GetTagNames() const { return Texts(kTagName); }
std::vector<std::string> QvFields::GetNames() const { return Texts(kName); }
std::vector<std::string> QvFields::GetDescs() const { return Texts(kDesc); }
std::vector<std::string> QvFields::GetAliases() const { return Texts(kAlias); }

QvFields::Pointer QvFields::Create(std::string_view TagName, std::int32_t MustExist,
                                   std::int32_t FieldType, std::string_view Name,
                                   std::string_view Desc, std::int16_t FieldWidth,
                                   std::int16_t Decimals, std::string_view Alias,
                                   std::int16_t AllowNull)
{
    // MustExist arrives wider than it is stored, so the range is tested before the cast below:
    // 32767 passes, while 32768 throws instead of wrapping to a negative number.
    if (MustExist < -32768 || MustExist > 32767)
        throw common::QvError(common::kOverflowError, "QvFields.Create", "Overflow");
    auto field = std::make_shared<QvField>();
    field->SetTagName(std::string(TagName));
    field->SetDesc(std::string(Desc.empty() ? TagName : Desc));
    field->SetAlias(std::string(Alias.empty() ? TagName : Alias));
    field->SetName(std::string(Name.empty() ? TagName : Name));
    field->SetMustExist(static_cast<std::int16_t>(MustExist));
    field->SetFieldWidth(FieldWidth);
    field->SetDecimals(Decimals);
    field->SetFieldType(FieldType);
    field->SetAllowNull(AllowNull);
    return field;
}

std::string QvFields::toString() const
{
    std::string text;
    bool first = true;
    for (const Pointer& field : m_items) {
        // The separator goes before every entry but the first, and a null entry still counts as
        // one: A, null, B gives A, two line ends, then B.
        if (!first)
            text += kLineEnd;
        first = false;
        if (field)
            text += field->toString();
    }
    return text;
}

std::int32_t ResolveFieldIndex(QvField& field, const platform::gdb::Fields& fields)
{
    // The first lookup that gives zero or more wins, so a field whose alias equals Name is taken
    // before a field actually named Alias.
    std::int32_t index = fields.FindField(field.Name());
    if (index < 0)
        index = fields.FindFieldByAliasName(field.Name());
    if (index < 0)
        index = fields.FindField(field.Alias());
    if (index < 0)
        index = fields.FindFieldByAliasName(field.Alias());
    return index;
}

std::int16_t QvFields::ResolveAll(const platform::gdb::Fields& fields) const
{
    std::int16_t found = 0;
    for (const Pointer& field : m_items) {
        if (!field)
            continue;
        try {
            // A lookup that finds nothing stores its negative result too, so an index from an
            // earlier class does not survive it. An exception is caught inside the loop, and the
            // remaining entries are still resolved.
            field->Setindex(ResolveFieldIndex(*field, fields));
            if (field->index() >= 0)
                ++found;
        } catch (const std::exception&) {
            // the entry keeps its previous index
        }
    }
    return found;
}

std::int16_t QvFields::UpdateFieldsIndex(const platform::gdb::FeatureClass* pFeatureClass) const
{
    return pFeatureClass ? ResolveAll(pFeatureClass->GetFields()) : 0;
}

std::int16_t QvFields::UpdateFieldsIndex2(const platform::gdb::Table* pTable) const
{
    return pTable ? ResolveAll(pTable->GetFields()) : 0;
}

std::int16_t QvFields::GetValues(const platform::gdb::Row* pRow) const
{
    if (!pRow)
        return 0;
    std::int16_t copied = 0;
    for (const Pointer& field : m_items) {
        if (!field)
            continue;
        try {
            // The index found here stays in the entry, so the rows that follow skip the name
            // lookup. Before reading rows with another field order, the indexes have to be
            // updated.
            if (field->index() < 0)
                field->Setindex(ResolveFieldIndex(*field, pRow->GetFields()));
            if (field->index() >= 0) {
                field->SetValue(pRow->ValueText(field->index()));
                ++copied;
            }
        } catch (const std::exception&) {
            // the entry keeps its previous value
        }
    }
    return copied;
}

} // namespace framework
