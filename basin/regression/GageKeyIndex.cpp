/*
 * Builds a lookup from key field values to rows in the constructor's single pass over the class,
 * so that Find searches only a map and does not query the class again. The key field's type picks
 * one of two maps, and Find chooses the same one through m_text.
 */
#include "basin/regression/GageKeyIndex.h"

#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"

namespace basin::regression
{

GageKeyIndex::GageKeyIndex(platform::gdb::FeatureClass& gages, const std::string& keyField)
{
    const int index = gages.FindField(keyField);
    // A missing field counts as text, so Find then searches an empty map and returns nothing.
    m_text = index < 0 || gages.GetFields()[index].type == platform::gdb::FieldType::String;
    if (index < 0)
        return;
    auto cursor = gages.Search(nullptr, false);
    while (auto gage = cursor->NextRow()) {
        const platform::com::Variant value = gage->Value(index);
        if (value.IsNull() || value.IsEmpty())
            continue;
        if (m_text)
            m_byText.try_emplace(value.ToString(), std::move(gage));
        else
            m_byNumber.try_emplace(value.ToDouble(), std::move(gage));
    }
}

std::shared_ptr<platform::gdb::Row> GageKeyIndex::Find(const std::string& key) const
{
    if (key.empty())
        return nullptr;
    if (m_text) {
        const auto found = m_byText.find(key);
        return found == m_byText.end() ? nullptr : found->second;
    }
    if (!platform::com::IsNumericText(key))
        return nullptr;
    const auto found = m_byNumber.find(platform::com::Variant(key).ToDouble());
    return found == m_byNumber.end() ? nullptr : found->second;
}

} // namespace basin::regression
