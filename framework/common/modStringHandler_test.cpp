#include "framework/common/QvError.h"
#include "framework/common/modStringHandler.h"

#include <gtest/gtest.h>

namespace framework::common
{
namespace
{

TEST(SplitToArray, KeepsEveryEmptyPiece)
{
    struct Case {
        std::string text, separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",,", ",", {"", "", ""}},
        {",a,", ",", {"", "a", ""}},
        {"aaa", "aa", {"", "a"}},
        {"aXb", "x", {"aXb"}},
        {"k=v;k2=v2", ";", {"k=v", "k2=v2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + c.separator);
        std::vector<std::string> pieces{"stale"};
        const auto count = modStringHandler::SplitToArray(c.text, c.separator, pieces);
        EXPECT_EQ(count, static_cast<std::int16_t>(c.pieces.size()));
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(SplitToArray, EmptySeparatorAndTooManyPiecesOverflow)
{
    std::vector<std::string> pieces;
    try {
        modStringHandler::SplitToArray("a", "", pieces);
        FAIL();
    } catch (const QvError& e) {
        EXPECT_EQ(e.Number(), 6);
        EXPECT_EQ(e.Description(), "Overflow");
    }
    EXPECT_THROW(modStringHandler::SplitToArray(std::string(40000, ','), ",", pieces), QvError);
    EXPECT_THROW(modStringHandler::ReplaceAll("a", "", "b"), QvError);
}

TEST(ReplaceAll, LeftToRightWithoutOverlap)
{
    EXPECT_EQ(modStringHandler::ReplaceAll("", "a", "b"), "");
    EXPECT_EQ(modStringHandler::ReplaceAll("aaa", "aa", "X"), "Xa");
    EXPECT_EQ(modStringHandler::ReplaceAll("a--b", "-", "+"), "a++b");
    EXPECT_EQ(modStringHandler::ReplaceAll("abc", "z", "y"), "abc");
}

} // namespace
} // namespace framework::common
