// The names and the order of the regression's flow statistics in the replies.
#include "basin/server/RegressionFlows.h"

#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

TEST(RegressionFlows, StatisticNamesOfTheReplyAndOfTheFields)
{
    const std::vector<std::array<std::string, 3>> cases = {
        {"1.5", "Q1.5", "Q1_5"},           {"2", "Q2", "Q2"},
        {"2.33", "Q2.33", "Q2_33"},        {" 500 ", "Q500", "Q500"},
        {"Jan_Q20", "Jan_Q20", "Jan_Q20"}, {"Q.a", "Qa", "Qa"}};
    for (const auto& [statistic, reply, field] : cases) {
        std::string replyName, fieldName;
        StatisticNames(statistic, replyName, fieldName);
        EXPECT_EQ(replyName, reply) << statistic;
        EXPECT_EQ(fieldName, field) << statistic;
    }
}

TEST(RegressionFlows, LowFlowsAreListedInCalendarOrder)
{
    // Statistic 1, then three per month with the months in a shuffled order.
    const char* const months[] = {"Mar", "Jan", "Dec", "Feb", "Jul", "Apr",
                                  "Nov", "May", "Jun", "Aug", "Oct", "Sep"};
    std::vector<std::string> statistics{"Qa"};
    for (const char* month : months)
        for (const char* duration : {"_Q20", "_Q50", "_Q80"})
            statistics.push_back(std::string(month) + duration);
    ASSERT_EQ(statistics.size(), 37u);
    const auto order = MonthOrder(statistics);
    ASSERT_EQ(order.size(), 37u);
    std::vector<std::string> listed;
    for (const auto index : order)
        listed.push_back(statistics[std::size_t(index - 1)]);
    std::vector<std::string> expected{"Qa"};
    for (const char* month :
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        for (const char* duration : {"_Q20", "_Q50", "_Q80"})
            expected.push_back(std::string(month) + duration);
    EXPECT_EQ(listed, expected);
    // Statistics that name no month keep their places.
    EXPECT_EQ(MonthOrder({"2", "5", "10"}), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(RegressionFlows, FiguresOfAFlowLine)
{
    FlowResults results;
    results.flows = {1234.56, 10};
    results.errors = {45.6, 0};
    results.years = {12.34, 0};
    results.intervals = {{{858.49, 1831.3}}, {{1, 2}}};
    EXPECT_EQ(FlowLine("Q2", "1230", results, 0, true, false),
              "<FLOW name=\"Q2\" value=\"1230\" error=\"46\" equivyears=\"12\" lowpredint=\"858\" "
              "highpredint=\"1830\"/>");
    // An error of 0 is blank; a parameter out of range blanks the error and the interval.
    EXPECT_EQ(FlowLine("Q5", "10", results, 1, true, false),
              "<FLOW name=\"Q5\" value=\"10\" error=\"\" equivyears=\"\" lowpredint=\"1\" "
              "highpredint=\"2\"/>");
    EXPECT_EQ(FlowLine("Q2", "1230", results, 0, false, true),
              "<FLOW name=\"Q2\" value=\"1230\" error=\"\" equivyears=\"12\" lowpredint=\"\" "
              "highpredint=\"\"/>");
}

} // namespace
} // namespace basin::server
