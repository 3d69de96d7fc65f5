#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace framework::common
{

/// The parameter bag of the whole system: values of any kind in insertion order, each under an
/// optional text key (keys compare without regard to case and are unique), with a parallel key
/// list. Objects are held by reference, everything else by copy. Beside the store it offers
/// sorting helpers that work on any collection handed to them. Failures are results (false,
/// Nothing, "", -1, "-1"), never errors, except where a member says otherwise.
class dCollection : public platform::com::Object
{
  public:
    using Variant = platform::com::Variant;

    /// Appends the value under sKey (none when empty); false when the key is held already.
    bool Add(const Variant& objNewMember, std::string_view sKey);
    /// RemoveByKey, then Add: an existing entry moves to the end.
    bool SetValue(const Variant& objNewMember, std::string_view sKey);
    void removeAll();
    /// The value under the key (objects as the same reference); Nothing when not held.
    Variant GetValue(std::string_view sKey) const;
    /// The entry at a position (a number, from 1) or under a key (a text) as an object; Nothing
    /// when there is none or it is not an object.
    platform::com::ObjectPtr Item(const Variant& vntIndexKey) const;
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_values.size()); }
    bool RemoveByKey(std::string_view sKey);
    bool RemoveByIndex(std::int32_t lIndex);
    /// Enumerates the values (not the keys) in order.
    std::vector<Variant>::const_iterator begin() const { return m_values.begin(); }
    std::vector<Variant>::const_iterator end() const { return m_values.end(); }
    /// The keys joined by sDel; an empty or blank separator becomes "," (also for the caller).
    std::string ReturnKeysAsString(std::string& sDel) const;
    std::string ReturnKeysAsString() const;
    /// The key list and the values themselves: a caller who changes them keeps them in step.
    std::vector<std::string>& ReturnKeys() noexcept { return m_keys; }
    const std::vector<std::string>& ReturnKeys() const noexcept { return m_keys; }
    std::vector<Variant>& ReturnValues() noexcept { return m_values; }
    const std::vector<Variant>& ReturnValues() const noexcept { return m_values; }
    /// The text form of the value under the key; "" when not held or without a text form.
    std::string GetValueString(std::string_view sKey) const;
    /// Whether some value's text form equals sValue (in upper case unless bCaseSensitive).
    bool bValueExist(std::string_view sValue, bool bCaseSensitive) const;
    /// Position (from 1) of the first key equal to v, exactly; -1 when none. Throws QvError 13
    /// when v has no text form (an object or an array).
    std::int32_t FindIndexOfKey(const Variant& v) const;
    /// The key of the first entry whose value equals v (objects by identity, others by exact
    /// text form); "" when none; "-1" when a comparison cannot be made.
    std::string FindValueKey(const Variant& v) const;
    /// The entry at a position or under a key as a value of any kind; Nothing when none.
    Variant Item2(const Variant& vntIndexKey) const;

    /// Fills SrtIndex[0..n-1] with the positions of inValue in ascending order of value (an
    /// insertion sort; equal values keep the later position first). Throws when an array is
    /// shorter than n.
    static void SortByValue(const std::vector<Variant>& inValue,
                            std::vector<std::int32_t>& SrtIndex, std::int32_t n);
    /// Whether the text form of every value reads as a number; false for no collection.
    static bool IsNumericCollection(const dCollection* CollectionIn);
    /// The values converted and sorted ascending into the array; returns Count, or -1 for no
    /// collection, an empty one, a non-numeric one, or a value that does not convert.
    static std::int32_t ReturnSortedNumeric(std::vector<std::int32_t>& nArray,
                                            const dCollection* CollectionIn);
    static std::int32_t ReturnSortedString(std::vector<std::string>& sArray,
                                           const dCollection* CollectionIn);
    static std::int32_t ReturnSortedDouble(std::vector<double>& nArray,
                                           const dCollection* CollectionIn);
    /// Sorts List[min..max] in place (quicksort with a random pivot).
    static void QuicksortDouble(std::vector<double>& List, std::int32_t min, std::int32_t max);

  private:
    /// Position (0-based) of the entry under the key, compared without regard to case; -1.
    std::int32_t IndexOfKey(std::string_view sKey) const;
    std::int32_t IndexOf(const Variant& vntIndexKey) const;

    std::vector<Variant> m_values;
    std::vector<std::string> m_keys;
};

} // namespace framework::common
