#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace framework::common
{
namespace
{

using platform::com::Variant;

struct Thing : platform::com::Object {
};

TEST(dCollectionTest, KeysIgnoreCaseAndStayInStepWithValues)
{
    dCollection bag;
    EXPECT_TRUE(bag.Add("first", "Name"));
    EXPECT_FALSE(bag.Add("second", "NAME"));
    EXPECT_EQ(bag.Count(), 1);
    EXPECT_EQ(bag.GetValue("name").ToString(), "first");

    EXPECT_TRUE(bag.Add("x", ""));
    EXPECT_TRUE(bag.Add("y", ""));
    EXPECT_EQ(bag.Count(), 3);
    EXPECT_EQ(bag.ReturnKeys(), (std::vector<std::string>{"Name", "", ""}));
    EXPECT_TRUE(bag.GetValue("").IsNothing());

    EXPECT_TRUE(bag.Add(3.5, "Later"));
    EXPECT_TRUE(bag.RemoveByKey("name"));
    EXPECT_FALSE(bag.RemoveByKey("name"));
    EXPECT_EQ(bag.FindValueKey(Variant(3.5)), "Later");
    EXPECT_EQ(bag.ReturnKeys().size(), static_cast<std::size_t>(bag.Count()));

    EXPECT_TRUE(bag.GetValue("missing").IsNothing());
    EXPECT_EQ(bag.GetValueString("missing"), "");
    EXPECT_FALSE(bag.RemoveByIndex(0));
    EXPECT_TRUE(bag.RemoveByIndex(1));
    EXPECT_EQ(bag.Count(), 2);
}

TEST(dCollectionTest, SetValueMovesTheEntryToTheEnd)
{
    dCollection bag;
    bag.Add(1, "A");
    bag.Add(2, "B");
    bag.Add(3, "C");
    EXPECT_TRUE(bag.SetValue(9, "a"));
    EXPECT_EQ(bag.ReturnKeysAsString(), "B,C,a");
    EXPECT_EQ(bag.GetValueString("A"), "9");
}

TEST(dCollectionTest, ObjectsAreSharedAndPositionsDifferFromKeys)
{
    auto thing = std::make_shared<Thing>();
    dCollection bag;
    bag.Add(thing, "obj");
    bag.Add("text", "1");
    EXPECT_EQ(bag.GetValue("OBJ").ToObject(), thing);
    EXPECT_EQ(bag.Item(Variant(1)), thing);
    EXPECT_EQ(bag.Item(Variant("1")), nullptr); // the text "1" is a key, and holds no object
    EXPECT_EQ(bag.Item2(Variant("1")).ToString(), "text");
    EXPECT_EQ(bag.Item(Variant(std::int32_t{5})), nullptr);
    EXPECT_TRUE(bag.Item2(Variant(std::int32_t{5})).IsNothing());
    EXPECT_EQ(bag.FindValueKey(Variant(thing)), "obj");
    // A text looked for among entries whose first is an object cannot be compared.
    EXPECT_EQ(bag.FindValueKey(Variant("text")), "-1");
    EXPECT_EQ(bag.FindIndexOfKey(Variant("1")), 2);
    EXPECT_EQ(bag.FindIndexOfKey(Variant(std::int32_t{1})), -1);
    EXPECT_EQ(bag.FindIndexOfKey(Variant("OBJ")), -1);
    EXPECT_THROW(bag.FindIndexOfKey(Variant(thing)), QvError);
    EXPECT_FALSE(bag.bValueExist("text", true)); // the object has no text form: search ends
}

TEST(dCollectionTest, ReturnKeysAsStringSkipsLeadingEmptyKeys)
{
    dCollection bag;
    bag.Add(1, "");
    bag.Add(2, "A");
    bag.Add(3, "");
    bag.Add(4, "B");
    EXPECT_EQ(bag.ReturnKeysAsString(), "A,,B");
    std::string blanks = "   ";
    EXPECT_EQ(bag.ReturnKeysAsString(blanks), "A,,B");
    EXPECT_EQ(blanks, ",");
    std::string bar = "|";
    EXPECT_EQ(bag.ReturnKeysAsString(bar), "A||B");

    EXPECT_TRUE(bag.bValueExist("4", false));
    EXPECT_FALSE(bag.bValueExist("5", false));
}

TEST(dCollectionTest, SortingHelpers)
{
    dCollection texts;
    texts.Add("b", "");
    texts.Add("B", "");
    texts.Add("a", "");
    std::vector<std::string> sorted;
    EXPECT_EQ(dCollection::ReturnSortedString(sorted, &texts), 3);
    EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "b"}));
    std::vector<std::int32_t> numbers;
    EXPECT_EQ(dCollection::ReturnSortedNumeric(numbers, &texts), -1);

    dCollection numeric;
    numeric.Add("10", "");
    numeric.Add("9", "");
    numeric.Add("2.5", "");
    EXPECT_TRUE(dCollection::IsNumericCollection(&numeric));
    EXPECT_EQ(dCollection::ReturnSortedNumeric(numbers, &numeric), 3);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{2, 9, 10}));
    std::vector<double> doubles;
    EXPECT_EQ(dCollection::ReturnSortedDouble(doubles, &numeric), 3);
    EXPECT_EQ(doubles, (std::vector<double>{2.5, 9, 10}));

    dCollection empty;
    EXPECT_EQ(dCollection::ReturnSortedNumeric(numbers, &empty), -1);
    EXPECT_EQ(dCollection::ReturnSortedNumeric(numbers, nullptr), -1);
    EXPECT_TRUE(dCollection::IsNumericCollection(&empty));
    EXPECT_FALSE(dCollection::IsNumericCollection(nullptr));

    dCollection huge;
    huge.Add("3000000000", "");
    EXPECT_EQ(dCollection::ReturnSortedNumeric(numbers, &huge), -1);

    std::vector<std::int32_t> order(3);
    dCollection::SortByValue({Variant(3), Variant(1), Variant(3)}, order, 3);
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 0}));
    std::vector<std::int32_t> pair(2);
    dCollection::SortByValue({Variant(5), Variant(5)}, pair, 2);
    EXPECT_EQ(pair, (std::vector<std::int32_t>{1, 0}));
}

TEST(dCollectionTest, QuicksortSortsAnyRange)
{
    for (std::uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<double> list;
        for (std::uint32_t i = 0; i < seed; ++i)
            list.push_back(static_cast<double>((i * 7919u + seed * 31u) % 13u));
        std::vector<double> expected = list;
        std::sort(expected.begin() + 1, expected.end());
        dCollection::QuicksortDouble(list, 1, static_cast<std::int32_t>(list.size()) - 1);
        EXPECT_EQ(list, expected);
    }
}

} // namespace
} // namespace framework::common
