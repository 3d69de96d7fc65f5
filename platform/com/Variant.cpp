#include "platform/com/Variant.h"

#include "platform/com/Error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::com
{

namespace
{

constexpr const char* kSource = "Variant";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Parses numeric text; nullopt-like false when the text is not a number. Sets overflow when
// the number is too large for a double.
bool ParseNumber(std::string_view text, double& value, bool& overflow)
{
    overflow = false;
    if (!IsNumericText(text))
        return false;
    text = TrimBlanks(text);
    if (text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Tiny magnitudes underflow to zero; only large ones overflow.
        std::size_t e = text.find_first_of("eE");
        const bool negativeExponent =
            e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        if (negativeExponent) {
            value = 0.0;
            return true;
        }
        overflow = true;
        return true;
    }
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

std::string FormatGeneral(double value, int precision)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0.0)
        return "0";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

} // namespace

Variant Variant::Null()
{
    Variant v;
    v.m_value = nullptr;
    return v;
}

Variant::Storage Variant::FromWideInteger(long double value)
{
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(value);
    return static_cast<double>(value);
}

VariantType Variant::Type() const noexcept
{
    switch (m_value.index()) {
    case 0:
        return VariantType::Empty;
    case 1:
        return VariantType::Null;
    case 2:
        return VariantType::Integer;
    case 3:
        return VariantType::Long;
    case 4:
        return VariantType::Single;
    case 5:
        return VariantType::Double;
    case 6:
        return VariantType::Date;
    case 7:
        return VariantType::String;
    case 8:
        return VariantType::Object;
    case 9:
        return VariantType::Boolean;
    default:
        return VariantType::Array;
    }
}

std::string Variant::TypeName() const
{
    switch (Type()) {
    case VariantType::Empty:
        return "Empty";
    case VariantType::Null:
        return "Null";
    case VariantType::Integer:
        return "Integer";
    case VariantType::Long:
        return "Long";
    case VariantType::Single:
        return "Single";
    case VariantType::Double:
        return "Double";
    case VariantType::Date:
        return "Date";
    case VariantType::String:
        return "String";
    case VariantType::Object:
        return IsNothing() ? "Nothing" : "Object";
    case VariantType::Boolean:
        return "Boolean";
    case VariantType::Array:
        return "Variant()";
    }
    return "Unknown";
}

bool Variant::IsNothing() const noexcept
{
    const auto* object = std::get_if<ObjectPtr>(&m_value);
    return object != nullptr && !*object;
}

bool Variant::IsNumeric() const
{
    switch (Type()) {
    case VariantType::Empty:
    case VariantType::Integer:
    case VariantType::Long:
    case VariantType::Single:
    case VariantType::Double:
    case VariantType::Boolean:
        return true;
    case VariantType::String:
        return IsNumericText(std::get<std::string>(m_value));
    default:
        return false;
    }
}

std::string Variant::Describe() const
{
    switch (Type()) {
    case VariantType::String:
        return "String \"" + std::get<std::string>(m_value) + "\"";
    case VariantType::Empty:
    case VariantType::Null:
    case VariantType::Object:
    case VariantType::Array:
        return TypeName();
    default:
        return TypeName() + " " + ToString();
    }
}

void Variant::ThrowMismatch(const char* target) const
{
    if (IsNull())
        throw platform::Error(platform::errors::kInvalidUseOfNull, kSource,
                              std::string("Invalid use of Null: a Null value cannot be converted "
                                          "to ") +
                                  target + ".");
    const std::string description =
        "Type mismatch: the " + Describe() + " cannot be converted to " + target + ".";
    throw platform::Error(platform::errors::kTypeMismatch, kSource, description);
}

double Variant::NumericValue(const char* target) const
{
    switch (Type()) {
    case VariantType::Empty:
        return 0.0;
    case VariantType::Integer:
        return std::get<std::int16_t>(m_value);
    case VariantType::Long:
        return std::get<std::int32_t>(m_value);
    case VariantType::Single:
        return std::get<float>(m_value);
    case VariantType::Double:
        return std::get<double>(m_value);
    case VariantType::Date:
        return std::get<Date>(m_value).serial;
    case VariantType::Boolean:
        return std::get<bool>(m_value) ? -1.0 : 0.0;
    case VariantType::String: {
        const std::string& text = std::get<std::string>(m_value);
        double value = 0.0;
        bool overflow = false;
        if (ParseNumber(text, value, overflow)) {
            if (overflow)
                throw platform::Error(platform::errors::kOverflow, kSource,
                                      "Overflow: the String \"" + text + "\" does not fit in " +
                                          target + ".");
            return value;
        }
        const std::string_view trimmed = TrimBlanks(text);
        if (EqualsNoCase(trimmed, "True"))
            return -1.0;
        if (EqualsNoCase(trimmed, "False"))
            return 0.0;
        ThrowMismatch(target);
    }
    default:
        ThrowMismatch(target);
    }
}

bool Variant::ToBoolean() const
{
    if (const auto* value = std::get_if<bool>(&m_value))
        return *value;
    return NumericValue("a Boolean") != 0.0;
}

std::int16_t Variant::ToInteger() const
{
    const double value = RoundHalfEven(NumericValue("an Integer"));
    if (!(value >= -32768.0 && value <= 32767.0))
        throw platform::Error(platform::errors::kOverflow, kSource,
                              "Overflow: the " + Describe() + " does not fit in an Integer.");
    return static_cast<std::int16_t>(value);
}

std::int32_t Variant::ToLong() const
{
    const double value = RoundHalfEven(NumericValue("a Long"));
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        throw platform::Error(platform::errors::kOverflow, kSource,
                              "Overflow: the " + Describe() + " does not fit in a Long.");
    return static_cast<std::int32_t>(value);
}

float Variant::ToSingle() const
{
    const double value = NumericValue("a Single");
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        throw platform::Error(platform::errors::kOverflow, kSource,
                              "Overflow: the " + Describe() + " does not fit in a Single.");
    return static_cast<float>(value);
}

double Variant::ToDouble() const { return NumericValue("a Double"); }

Date Variant::ToDate() const
{
    if (const auto* value = std::get_if<Date>(&m_value))
        return *value;
    if (Type() == VariantType::Boolean)
        ThrowMismatch("a Date");
    if (const auto* text = std::get_if<std::string>(&m_value)) {
        if (auto date = ParseDate(*text))
            return *date;
    }
    return Date{NumericValue("a Date")};
}

std::string Variant::ToString() const
{
    switch (Type()) {
    case VariantType::Empty:
        return {};
    case VariantType::Integer:
        return std::to_string(std::get<std::int16_t>(m_value));
    case VariantType::Long:
        return std::to_string(std::get<std::int32_t>(m_value));
    case VariantType::Single:
        return FormatGeneral(std::get<float>(m_value), 7);
    case VariantType::Double:
        return FormatDouble(std::get<double>(m_value));
    case VariantType::Date:
        return FormatGeneralDate(std::get<Date>(m_value));
    case VariantType::String:
        return std::get<std::string>(m_value);
    case VariantType::Boolean:
        return std::get<bool>(m_value) ? "True" : "False";
    default:
        ThrowMismatch("a String");
    }
}

const ObjectPtr& Variant::ToObject() const
{
    if (const auto* object = std::get_if<ObjectPtr>(&m_value))
        return *object;
    ThrowMismatch("an Object");
}

const std::vector<Variant>& Variant::ToArray() const
{
    if (const auto* array = std::get_if<std::vector<Variant>>(&m_value))
        return *array;
    ThrowMismatch("an array");
}

std::vector<Variant>& Variant::ToArray()
{
    if (auto* array = std::get_if<std::vector<Variant>>(&m_value))
        return *array;
    ThrowMismatch("an array");
}

bool IsNumericText(std::string_view text)
{
    text = TrimBlanks(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == text.size();
}

double RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double lower = std::floor(value);
    const double difference = value - lower;
    if (difference < 0.5)
        return lower;
    if (difference > 0.5)
        return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

std::string FormatDouble(double value) { return FormatGeneral(value, 15); }

namespace
{

enum class CompareClass { Null, Number, Text, Object, Array };

CompareClass ClassOf(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Null:
        return CompareClass::Null;
    case VariantType::String:
        return CompareClass::Text;
    case VariantType::Object:
        return CompareClass::Object;
    case VariantType::Array:
        return CompareClass::Array;
    default:
        return CompareClass::Number;
    }
}

int CompareNumbers(double a, double b)
{
    // NaN sorts before every number so that the order stays total.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int CompareValues(const Variant& left, const Variant& right)
{
    CompareClass a = ClassOf(left);
    CompareClass b = ClassOf(right);
    // Empty takes the kind of the other side: 0 against numbers, "" against text.
    if (left.IsEmpty() && b == CompareClass::Text)
        a = CompareClass::Text;
    if (right.IsEmpty() && a == CompareClass::Text)
        b = CompareClass::Text;
    if (a == CompareClass::Object || b == CompareClass::Object || a == CompareClass::Array ||
        b == CompareClass::Array) {
        if (left == right)
            return 0;
        throw platform::Error(platform::errors::kTypeMismatch, kSource,
                              "Type mismatch: a " + left.TypeName() + " and a " + right.TypeName() +
                                  " cannot be ordered as values.");
    }
    if (a != b)
        return a < b ? -1 : 1;
    switch (a) {
    case CompareClass::Null:
        return 0;
    case CompareClass::Number:
        return CompareNumbers(left.ToDouble(), right.ToDouble());
    default: {
        // Byte order of UTF-8 is the order of the character codes.
        const int c = left.ToString().compare(right.ToString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}

bool operator==(const Variant& left, const Variant& right)
{
    if (left.IsObject() || right.IsObject())
        return IsSameObject(left, right);
    if (left.IsArray() || right.IsArray()) {
        if (!left.IsArray() || !right.IsArray())
            return false;
        const auto& a = left.ToArray();
        const auto& b = right.ToArray();
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }
    return CompareValues(left, right) == 0;
}

bool IsSameObject(const Variant& left, const Variant& right) noexcept
{
    if (!left.IsObject() || !right.IsObject())
        return false;
    return left.ToObject().get() == right.ToObject().get();
}

} // namespace platform::com
