#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace platform::com
{
namespace
{

class Thing : public Object
{
};

TEST(Variant, KindsFollowTheValuesGiven)
{
    struct Case {
        Variant value;
        VariantType type;
        const char* typeName;
    };
    const Case cases[] = {
        {Variant(), VariantType::Empty, "Empty"},
        {Variant::Null(), VariantType::Null, "Null"},
        {Variant(true), VariantType::Boolean, "Boolean"},
        {Variant(std::int16_t{7}), VariantType::Integer, "Integer"},
        {Variant(7), VariantType::Long, "Long"},
        {Variant(7L), VariantType::Long, "Long"},
        {Variant(std::int64_t{1} << 40), VariantType::Double, "Double"},
        {Variant(1.5f), VariantType::Single, "Single"},
        {Variant(1.5), VariantType::Double, "Double"},
        {Variant(Date{2.0}), VariantType::Date, "Date"},
        {Variant("text"), VariantType::String, "String"},
        {Variant(std::make_shared<Thing>()), VariantType::Object, "Object"},
        {Variant(std::shared_ptr<Thing>()), VariantType::Object, "Nothing"},
        {Variant(std::vector<Variant>{1, "a"}), VariantType::Array, "Variant()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(c.value.Type(), c.type);
        EXPECT_EQ(c.value.TypeName(), c.typeName);
    }
    EXPECT_TRUE(Variant(std::shared_ptr<Thing>()).IsNothing());
    EXPECT_TRUE(Variant::Nothing().IsNothing());
    EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).ToString(), "");
    EXPECT_FALSE(Variant().IsNothing());
}

TEST(Variant, NumericTextAllowsSignPointExponentAndBlanks)
{
    struct Case {
        const char* text;
        bool numeric;
    };
    const Case cases[] = {
        {"0", true},      {"  -12.5  ", true}, {"+3", true},     {".5", true},    {"5.", true},
        {"1E+20", true},  {"1.5e-3", true},    {"\t42\t", true}, {"", false},     {"   ", false},
        {".", false},     {"-", false},        {"1E", false},    {"1e+", false},  {"1.2.3", false},
        {"12abc", false}, {"1 2", false},      {"--1", false},   {"True", false}, {"0x10", false},
        {"1,000", false}, {"e5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsNumericText(c.text), c.numeric);
        EXPECT_EQ(Variant(c.text).IsNumeric(), c.numeric);
    }
    EXPECT_TRUE(Variant().IsNumeric());
    EXPECT_TRUE(Variant(false).IsNumeric());
    EXPECT_FALSE(Variant::Null().IsNumeric());
}

TEST(Variant, IntegerConversionsRoundHalvesToEven)
{
    struct Case {
        Variant value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {0.5, 0},   {1.5, 2},       {2.5, 2},     {3.5, 4},     {-0.5, 0},    {-1.5, -2},
        {-2.5, -2}, {2.4999, 2},    {2.5001, 3},  {"2.5", 2},   {" 3.5 ", 4}, {true, -1},
        {false, 0}, {Variant(), 0}, {"True", -1}, {"false", 0}, {1.5f, 2},    {Date{2.5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.TypeName() + " " + c.value.ToString());
        EXPECT_EQ(c.value.ToLong(), c.expected);
        EXPECT_EQ(c.value.ToInteger(), c.expected);
    }
    EXPECT_EQ(RoundHalfEven(1e300), 1e300);
    EXPECT_EQ(Variant(32767.4).ToInteger(), 32767);
    EXPECT_EQ(Variant(-32768.5).ToInteger(), -32768);
    EXPECT_EQ(Variant(2147483647.0).ToLong(), 2147483647);
}

TEST(Variant, FailedConversionsNameTheValueAndTheTarget)
{
    struct Case {
        Variant value;
        int kind; // 0 Integer, 1 Double, 2 String, 3 Long, 4 Object
        std::int32_t number;
        const char* description;
    };
    const Case cases[] = {
        {"abc", 1, errors::kTypeMismatch,
         "Type mismatch: the String \"abc\" cannot be converted to a Double."},
        {"", 0, errors::kTypeMismatch,
         "Type mismatch: the String \"\" cannot be converted to an Integer."},
        {Variant::Null(), 2, errors::kInvalidUseOfNull,
         "Invalid use of Null: a Null value cannot be converted to a String."},
        {Variant::Null(), 1, errors::kInvalidUseOfNull,
         "Invalid use of Null: a Null value cannot be converted to a Double."},
        {32767.5, 0, errors::kOverflow, "Overflow: the Double 32767.5 does not fit in an Integer."},
        {"40000", 0, errors::kOverflow,
         "Overflow: the String \"40000\" does not fit in an Integer."},
        {2147483648.0, 3, errors::kOverflow,
         "Overflow: the Double 2147483648 does not fit in a Long."},
        {"1E+400", 1, errors::kOverflow,
         "Overflow: the String \"1E+400\" does not fit in a Double."},
        {std::numeric_limits<double>::quiet_NaN(), 3, errors::kOverflow,
         "Overflow: the Double NaN does not fit in a Long."},
        {std::make_shared<Thing>(), 2, errors::kTypeMismatch,
         "Type mismatch: the Object cannot be converted to a String."},
        {12, 4, errors::kTypeMismatch,
         "Type mismatch: the Long 12 cannot be converted to an Object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            switch (c.kind) {
            case 0:
                c.value.ToInteger();
                break;
            case 1:
                c.value.ToDouble();
                break;
            case 2:
                c.value.ToString();
                break;
            case 3:
                c.value.ToLong();
                break;
            default:
                c.value.ToObject();
                break;
            }
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Source(), "Variant");
            EXPECT_EQ(e.Description(), c.description);
        }
    }
    EXPECT_EQ(Variant("1e-400").ToDouble(), 0.0);
}

TEST(Variant, TextFormsAreThoseOfTheOriginalLanguage)
{
    struct Case {
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {true, "True"},
        {false, "False"},
        {Variant(), ""},
        {std::int16_t{-5}, "-5"},
        {123456, "123456"},
        {1.5, "1.5"},
        {3.0, "3"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1e20, "1E+20"},
        {-2.5e-7, "-2.5E-07"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {0.1f, "0.1"},
        {16777216.0f, "1.677722E+07"},
        {Date{46387.75}, "12/31/2026 6:00:00 PM"},
        {"  kept as is ", "  kept as is "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.ToString(), c.text);
    }
}

TEST(Variant, BooleansAndNumbersConvertBothWays)
{
    EXPECT_EQ(Variant(true).ToDouble(), -1.0);
    EXPECT_TRUE(Variant(-1).ToBoolean());
    EXPECT_TRUE(Variant(0.25).ToBoolean());
    EXPECT_FALSE(Variant(0).ToBoolean());
    EXPECT_TRUE(Variant(" TRUE ").ToBoolean());
    EXPECT_FALSE(Variant("0").ToBoolean());
    EXPECT_TRUE(Variant("-1").ToBoolean());
    EXPECT_FALSE(Variant().ToBoolean());
    EXPECT_THROW(Variant("yes").ToBoolean(), platform::Error);
    EXPECT_FLOAT_EQ(Variant("  -1.25e2 ").ToSingle(), -125.0f);
    EXPECT_THROW(Variant(1e39).ToSingle(), platform::Error);
    EXPECT_EQ(Variant(46387.5).ToDate(), Date{46387.5});
    EXPECT_THROW(Variant(true).ToDate(), platform::Error);
    EXPECT_EQ(Variant("12/31/2026 6:00:00 PM").ToDate(), Date{46387.75});
    EXPECT_EQ(Variant(" 46387.75 ").ToDate(), Date{46387.75});
    EXPECT_THROW(Variant("2/30/2026").ToDate(), platform::Error);
}

TEST(Variant, ComparesAsValuesAndObjectsByIdentity)
{
    struct Case {
        Variant left;
        Variant right;
        int order;
    };
    const Case cases[] = {
        {2, 10, -1},               // numerically, not as texts
        {std::int16_t{3}, 3.0, 0}, // across numeric kinds
        {true, -1, 0},             // True is -1
        {"10", "2", -1},           // texts by character codes
        {"B", "a", -1},            // upper case before lower case
        {"abc", "abd", -1},
        {"\xc3\xa9", "z", 1}, // UTF-8 sorts by code point
        {5, "1", -1},         // numbers before texts
        {Variant(), 0, 0},    // Empty is 0 against numbers
        {Variant(), "", 0},   // and "" against texts
        {Variant(), "a", -1},
        {Variant::Null(), -1e300, -1}, // Null first
        {Variant::Null(), Variant::Null(), 0},
        {std::nan(""), -1e300, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left.TypeName() + " vs " + c.right.TypeName());
        EXPECT_EQ(CompareValues(c.left, c.right), c.order);
        EXPECT_EQ(CompareValues(c.right, c.left), -c.order);
        EXPECT_EQ(c.left == c.right, c.order == 0);
    }

    const auto thing = std::make_shared<Thing>();
    const Variant a(thing);
    const Variant b(thing);
    const Variant other(std::make_shared<Thing>());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(IsSameObject(a, b));
    EXPECT_FALSE(a == other);
    EXPECT_FALSE(a == Variant(1));
    EXPECT_TRUE(Variant(std::shared_ptr<Thing>()) == Variant(std::shared_ptr<Thing>()));
    EXPECT_EQ(CompareValues(a, b), 0);
    EXPECT_THROW(CompareValues(a, other), platform::Error);
    EXPECT_THROW(CompareValues(a, 1), platform::Error);
    EXPECT_EQ(a.As<Thing>(), thing);

    EXPECT_TRUE(Variant(std::vector<Variant>{1, "a"}) == Variant(std::vector<Variant>{1.0, "a"}));
    EXPECT_FALSE(Variant(std::vector<Variant>{1}) == Variant(std::vector<Variant>{1, 2}));
}

TEST(Variant, ArraysAreValuesCopiedOnAssignment)
{
    Variant original(std::vector<Variant>{1, 2});
    Variant copy = original;
    copy.ToArray()[0] = "changed";
    EXPECT_EQ(original.ToArray()[0].ToLong(), 1);
    EXPECT_EQ(copy.ToArray()[0].ToString(), "changed");
    EXPECT_THROW(Variant(1).ToArray(), platform::Error);
}

} // namespace
} // namespace platform::com
