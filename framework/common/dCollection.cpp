#include "framework/common/dCollection.h"

#include "framework/common/QvError.h"

#include <optional>
#include <random>

namespace framework::common
{

namespace
{

using platform::com::Variant;
using platform::com::VariantType;

constexpr std::int32_t kTypeMismatch = 13;

std::string Upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool SameKey(std::string_view left, std::string_view right)
{
    return left.size() == right.size() && Upper(left) == Upper(right);
}

/// The value's text form, or nothing for values that have none (objects, arrays, Null).
std::optional<std::string> TextForm(const Variant& value)
{
    if (value.IsObject() || value.IsArray() || value.IsNull())
        return std::nullopt;
    try {
        return value.ToString();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool IsNumber(const Variant& value)
{
    switch (value.Type()) {
    case VariantType::Integer:
    case VariantType::Long:
    case VariantType::Single:
    case VariantType::Double:
    case VariantType::Boolean:
    case VariantType::Date:
        return true;
    default:
        return false;
    }
}

Variant Nothing() { return Variant(platform::com::ObjectPtr()); }

template <class T, class Less>
void Quicksort(std::vector<T>& list, std::int32_t min, std::int32_t max, std::minstd_rand& random,
               Less less)
{
    while (min < max) {
        std::uniform_int_distribution<std::int32_t> pick(min, max);
        const std::int32_t p = pick(random);
        T pivot = list.at(static_cast<std::size_t>(p));
        list[static_cast<std::size_t>(p)] = list.at(static_cast<std::size_t>(min));
        std::int32_t lo = min;
        std::int32_t hi = max;
        auto at = [&](std::int32_t i) -> T& { return list.at(static_cast<std::size_t>(i)); };
        for (;;) {
            while (!less(at(hi), pivot)) {
                --hi;
                if (hi <= lo)
                    break;
            }
            if (hi <= lo) {
                at(lo) = pivot;
                break;
            }
            at(lo) = at(hi);
            ++lo;
            while (less(at(lo), pivot)) {
                ++lo;
                if (lo >= hi)
                    break;
            }
            if (lo >= hi) {
                lo = hi;
                at(hi) = pivot;
                break;
            }
            at(hi) = at(lo);
        }
        // Recurse into the smaller side so that the depth stays logarithmic.
        if (lo - min < max - lo) {
            Quicksort(list, min, lo - 1, random, less);
            min = lo + 1;
        } else {
            Quicksort(list, lo + 1, max, random, less);
            max = lo - 1;
        }
    }
}

template <class T> void SortAll(std::vector<T>& list)
{
    std::minstd_rand random(20000);
    Quicksort(list, 0, static_cast<std::int32_t>(list.size()) - 1, random,
              [](const T& a, const T& b) { return a < b; });
}

} // namespace

std::int32_t dCollection::IndexOfKey(std::string_view sKey) const
{
    if (sKey.empty())
        return -1;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (!m_keys[i].empty() && SameKey(m_keys[i], sKey))
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t dCollection::IndexOf(const Variant& vntIndexKey) const
{
    if (vntIndexKey.Type() == VariantType::String)
        return IndexOfKey(vntIndexKey.ToString());
    if (!IsNumber(vntIndexKey))
        return -1;
    try {
        const std::int32_t position = vntIndexKey.ToLong();
        if (position >= 1 && position <= Count())
            return position - 1;
    } catch (const std::exception&) {
    }
    return -1;
}

bool dCollection::Add(const Variant& objNewMember, std::string_view sKey)
{
    if (!sKey.empty() && IndexOfKey(sKey) >= 0)
        return false;
    m_values.push_back(objNewMember);
    m_keys.emplace_back(sKey);
    return true;
}

bool dCollection::SetValue(const Variant& objNewMember, std::string_view sKey)
{
    RemoveByKey(sKey);
    return Add(objNewMember, sKey);
}

void dCollection::removeAll()
{
    m_values.clear();
    m_keys.clear();
}

Variant dCollection::GetValue(std::string_view sKey) const
{
    const std::int32_t i = IndexOfKey(sKey);
    return i < 0 ? Nothing() : m_values[static_cast<std::size_t>(i)];
}

platform::com::ObjectPtr dCollection::Item(const Variant& vntIndexKey) const
{
    const std::int32_t i = IndexOf(vntIndexKey);
    if (i < 0 || !m_values[static_cast<std::size_t>(i)].IsObject())
        return nullptr;
    return m_values[static_cast<std::size_t>(i)].ToObject();
}

Variant dCollection::Item2(const Variant& vntIndexKey) const
{
    const std::int32_t i = IndexOf(vntIndexKey);
    return i < 0 ? Nothing() : m_values[static_cast<std::size_t>(i)];
}

bool dCollection::RemoveByKey(std::string_view sKey)
{
    const std::int32_t i = IndexOfKey(sKey);
    return i >= 0 && RemoveByIndex(i + 1);
}

bool dCollection::RemoveByIndex(std::int32_t lIndex)
{
    if (lIndex < 1 || lIndex > Count())
        return false;
    m_values.erase(m_values.begin() + (lIndex - 1));
    m_keys.erase(m_keys.begin() + (lIndex - 1));
    return true;
}

std::string dCollection::ReturnKeysAsString(std::string& sDel) const
{
    if (sDel.find_first_not_of(' ') == std::string::npos)
        sDel.assign(1, ',');
    std::string result;
    for (const std::string& key : m_keys) {
        if (result.empty())
            result = key;
        else {
            result += sDel;
            result += key;
        }
    }
    return result;
}

std::string dCollection::ReturnKeysAsString() const
{
    std::string separator = ",";
    return ReturnKeysAsString(separator);
}

std::string dCollection::GetValueString(std::string_view sKey) const
{
    const std::int32_t i = IndexOfKey(sKey);
    if (i < 0)
        return {};
    return TextForm(m_values[static_cast<std::size_t>(i)]).value_or(std::string());
}

bool dCollection::bValueExist(std::string_view sValue, bool bCaseSensitive) const
{
    const std::string wanted = bCaseSensitive ? std::string(sValue) : Upper(sValue);
    for (const Variant& value : m_values) {
        const auto text = TextForm(value);
        if (!text)
            return false;
        if ((bCaseSensitive ? *text : Upper(*text)) == wanted)
            return true;
    }
    return false;
}

std::int32_t dCollection::FindIndexOfKey(const Variant& v) const
{
    if (v.IsObject() || v.IsArray())
        throw QvError(kTypeMismatch, "dCollection.FindIndexOfKey", "Type mismatch");
    if (v.Type() != VariantType::String)
        return -1; // a number never equals a text key
    const std::string wanted = v.ToString();
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == wanted)
            return static_cast<std::int32_t>(i + 1);
    return -1;
}

std::string dCollection::FindValueKey(const Variant& v) const
{
    const std::optional<std::string> wanted = v.IsObject() ? std::nullopt : TextForm(v);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const Variant& value = m_values[i];
        if (v.IsObject()) {
            if (!value.IsObject())
                return "-1";
            if (platform::com::IsSameObject(value, v))
                return m_keys[i];
            continue;
        }
        const auto text = TextForm(value);
        if (!text || !wanted)
            return "-1";
        if (*text == *wanted)
            return m_keys[i];
    }
    return {};
}

void dCollection::SortByValue(const std::vector<Variant>& inValue,
                              std::vector<std::int32_t>& SrtIndex, std::int32_t n)
{
    SrtIndex.at(0) = 0;
    for (std::int32_t k = 1; k < n; ++k) {
        std::int32_t i = k;
        const Variant& current = inValue.at(static_cast<std::size_t>(k));
        while (i > 0 &&
               platform::com::CompareValues(inValue.at(static_cast<std::size_t>(
                                                SrtIndex.at(static_cast<std::size_t>(i - 1)))),
                                            current) >= 0) {
            SrtIndex.at(static_cast<std::size_t>(i)) = SrtIndex.at(static_cast<std::size_t>(i - 1));
            --i;
        }
        SrtIndex.at(static_cast<std::size_t>(i)) = k;
    }
}

bool dCollection::IsNumericCollection(const dCollection* CollectionIn)
{
    if (!CollectionIn)
        return false;
    for (const Variant& value : *CollectionIn) {
        const auto text = TextForm(value);
        if (!text || !platform::com::IsNumericText(*text))
            return false;
    }
    return true;
}

std::int32_t dCollection::ReturnSortedNumeric(std::vector<std::int32_t>& nArray,
                                              const dCollection* CollectionIn)
{
    if (!CollectionIn || CollectionIn->Count() == 0)
        return -1;
    nArray.assign(static_cast<std::size_t>(CollectionIn->Count()), 0);
    if (!IsNumericCollection(CollectionIn))
        return -1;
    try {
        std::size_t i = 0;
        for (const Variant& value : *CollectionIn)
            nArray[i++] = Variant(*TextForm(value)).ToLong();
    } catch (const std::exception&) {
        return -1;
    }
    SortAll(nArray);
    return CollectionIn->Count();
}

std::int32_t dCollection::ReturnSortedDouble(std::vector<double>& nArray,
                                             const dCollection* CollectionIn)
{
    if (!CollectionIn || CollectionIn->Count() == 0)
        return -1;
    nArray.assign(static_cast<std::size_t>(CollectionIn->Count()), 0.0);
    if (!IsNumericCollection(CollectionIn))
        return -1;
    try {
        std::size_t i = 0;
        for (const Variant& value : *CollectionIn)
            nArray[i++] = Variant(*TextForm(value)).ToDouble();
    } catch (const std::exception&) {
        return -1;
    }
    SortAll(nArray);
    return CollectionIn->Count();
}

std::int32_t dCollection::ReturnSortedString(std::vector<std::string>& sArray,
                                             const dCollection* CollectionIn)
{
    if (!CollectionIn || CollectionIn->Count() == 0)
        return -1;
    sArray.assign(static_cast<std::size_t>(CollectionIn->Count()), std::string());
    std::size_t i = 0;
    for (const Variant& value : *CollectionIn) {
        const auto text = TextForm(value);
        if (!text)
            return -1;
        sArray[i++] = *text;
    }
    SortAll(sArray);
    return CollectionIn->Count();
}

void dCollection::QuicksortDouble(std::vector<double>& List, std::int32_t min, std::int32_t max)
{
    std::minstd_rand random(20000);
    Quicksort(List, min, max, random, [](double a, double b) { return a < b; });
}

} // namespace framework::common
