#pragma once

#include "platform/com/DateTime.h"
#include "platform/com/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform::com
{

/// The kinds a Variant holds; the numbers are the original language's VarType codes.
enum class VariantType : std::int16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Array = 8192,
};

/// The one value type of bags, fields and late-bound calls. It converts between its kinds as the
/// original language does: True is -1, numeric text may carry blanks, a sign, a decimal point and
/// an exponent, integer conversions round halves to even, and the text of a Boolean is
/// "True"/"False". A failed conversion throws platform::Error naming the value and the kind
/// asked for. An Object variant holding an empty pointer is Nothing.
class Variant
{
  public:
    /// Empty, the value of a variable never assigned.
    Variant() = default;
    /// Null, the explicit "no value" of fields and bags.
    static Variant Null();
    /// An Object variant referring to no object.
    static Variant Nothing() { return Variant(ObjectPtr()); }
    /// Neither Null nor Nothing: say which one is meant.
    Variant(std::nullptr_t) = delete;

    Variant(bool value) : m_value(value) {}
    Variant(std::int16_t value) : m_value(value) {}
    Variant(std::int32_t value) : m_value(value) {}
    /// Other integers become Long when they fit, else Double.
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, std::int16_t> && !std::is_same_v<T, std::int32_t>) Variant(T value)
        : m_value(FromWideInteger(static_cast<long double>(value)))
    {
    }
    Variant(float value) : m_value(value) {}
    Variant(double value) : m_value(value) {}
    Variant(Date value) : m_value(value) {}
    /// A null pointer gives the empty text.
    Variant(const char* value) : m_value(std::string(value != nullptr ? value : "")) {}
    Variant(std::string value) : m_value(std::move(value)) {}
    Variant(std::string_view value) : m_value(std::string(value)) {}
    /// An object reference; an empty pointer is Nothing.
    template <class T>
    requires std::is_base_of_v<Object, T> Variant(std::shared_ptr<T> value)
        : m_value(ObjectPtr(std::move(value)))
    {
    }
    /// An array of variants, indexed from 0.
    Variant(std::vector<Variant> values) : m_value(std::move(values)) {}

    VariantType Type() const noexcept;
    /// The name of the kind as the original language's TypeName gives it ("Double", "String").
    std::string TypeName() const;

    bool IsEmpty() const noexcept { return Type() == VariantType::Empty; }
    bool IsNull() const noexcept { return Type() == VariantType::Null; }
    bool IsObject() const noexcept { return Type() == VariantType::Object; }
    /// True for an Object variant holding no object.
    bool IsNothing() const noexcept;
    bool IsArray() const noexcept { return Type() == VariantType::Array; }
    /// True for numbers, Booleans, Empty and numeric text, as the original IsNumeric.
    bool IsNumeric() const;

    /// Conversions as the original language's CBool, CInt, CLng, CSng, CDbl, CDate and CStr.
    /// ToDate reads date text as ParseDate does, and numbers as day serials.
    bool ToBoolean() const;
    std::int16_t ToInteger() const;
    std::int32_t ToLong() const;
    float ToSingle() const;
    double ToDouble() const;
    Date ToDate() const;
    std::string ToString() const;

    /// The object held (an empty pointer for Nothing); throws for any other kind.
    const ObjectPtr& ToObject() const;
    /// The object held, cast to an interface; empty when it does not implement it.
    template <class T> std::shared_ptr<T> As() const
    {
        return std::dynamic_pointer_cast<T>(ToObject());
    }

    /// The elements of an Array; throws for any other kind.
    const std::vector<Variant>& ToArray() const;
    std::vector<Variant>& ToArray();

  private:
    using Storage = std::variant<std::monostate, std::nullptr_t, std::int16_t, std::int32_t, float,
                                 double, Date, std::string, ObjectPtr, bool, std::vector<Variant>>;

    static Storage FromWideInteger(long double value);
    std::string Describe() const;
    [[noreturn]] void ThrowMismatch(const char* target) const;
    double NumericValue(const char* target) const;

    Storage m_value;
};

/// True when the text is a number the conversions accept: surrounding blanks, an optional sign,
/// digits with at most one decimal point (at least one digit), and an optional exponent (E or e,
/// optional sign, digits). Empty text is not numeric.
bool IsNumericText(std::string_view text);

/// Rounds to the nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double value);

/// The text of a double as the original language prints it: up to 15 significant digits, no
/// trailing zeros, "1E+20" and "1E-05" forms outside 1E-04..1E+15.
std::string FormatDouble(double value);

/// Orders two values "as values": numbers (with Booleans, Dates and Empty as 0) numerically,
/// texts (with Empty as "") by character codes, numbers before texts, Null before everything.
/// Returns <0, 0 or >0. Objects and arrays compare equal only to the same object / element by
/// element; ordering them against anything else throws platform::Error.
int CompareValues(const Variant& left, const Variant& right);

/// Equality "as values" (CompareValues == 0) and, for objects, identity. Never throws.
bool operator==(const Variant& left, const Variant& right);

/// True when both hold the same object (both Nothing counts as the same), as the original "Is".
bool IsSameObject(const Variant& left, const Variant& right) noexcept;

} // namespace platform::com
