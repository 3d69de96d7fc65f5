// The regression workbook made at build time, as the regression tools use it: its names and
// exponents are the demo database's, and a filled copy computes the demo equations' flows.
#include "platform/office/FillWorkbookCopy.h"
#include "platform/office/TestWorkbooks.h"
#include "platform/office/Workbook.h"
#include "platform/testkit/TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace platform::office
{
namespace
{

namespace fs = std::filesystem;

fs::path BuiltWorkbook()
{
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "plugins" /
           "RegressionCalculator.xlsx";
}

TEST(RegressionCalculator, HoldsTheDemoEquationsUnderTheirNames)
{
    const Workbook book(BuiltWorkbook());
    const Worksheet& params = book.Sheet("Parameters");
    // The demo database: North (12) log10 Q2 = 1.0 + 0.8 log10 DA + 0.5 log10 PREC, South (7)
    // log10 Q2 = 0.5 + 0.9 log10 DA + 0.02 SL.
    const int north = static_cast<int>(book.NameValue("Region12").number);
    const int south = static_cast<int>(book.NameValue("Region7").number);
    const int da = static_cast<int>(book.NameValue("DA").number);
    const int prec = static_cast<int>(book.NameValue("PREC").number);
    EXPECT_EQ(book.FindName("Region12")->row, north); // the block's first row names itself
    EXPECT_EQ(params.Cell(north, da).number, 0.8);
    EXPECT_EQ(params.Cell(north, prec).number, 0.5);
    EXPECT_EQ(params.Cell(south, da).number, 0.9);
    EXPECT_EQ(params.Cell(south, prec).kind, CellValue::Kind::Empty); // no PREC term in South
    // The six rows of a block are the return periods 2 to 100; the demo has equations for 2 only.
    EXPECT_EQ(params.Cell(north + 5, 3).number, 100);
    EXPECT_EQ(params.Cell(north + 1, da).kind, CellValue::Kind::Empty);
    EXPECT_FALSE(book.FindName("SL")); // a linear term has no exponent
    const Worksheet& data = book.Sheet("DATA");
    EXPECT_EQ(data.Cell(19, 1).text, "Q2");
    EXPECT_FALSE(data.Formula(19, 2).empty());
    EXPECT_TRUE(data.Formula(20, 2).empty());
}

double Evaluate(const fs::path& workbook, const std::string& cell)
{
    const auto result = testkit::ChildProcess::Run(
        {"/usr/bin/python3", test::SourceFile("platform/office/evaluate_workbook_cell.py").string(),
         workbook.string(), cell});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out == "empty\n" ? std::nan("") : std::stod(result.out);
}

TEST(RegressionCalculator, AFilledCopyComputesTheDemoFlows)
{
    testkit::TempFolder folder("qv-office");
    struct Case {
        double area, precipitation, slope, southPct, northPct, q2;
    };
    const double north = 10 * std::pow(50.0, 0.8) * std::sqrt(30.0);
    const double south = std::pow(10.0, 0.5) * std::pow(50.0, 0.9) * std::pow(10.0, 0.02 * 5);
    const Case cases[] = {
        {50, 30, 5, 0, 100, north},
        {50, 30, 5, 100, 0, south},
        {50, 30, 5, 40, 60, 0.4 * south + 0.6 * north},
        // A region with no share needs no inputs: South's slope alone gives its flow.
        {50, 0, 5, 100, 0, south},
    };
    for (const Case& c : cases) {
        const fs::path copy = folder / "copy.xlsx";
        FillWorkbookCopy(BuiltWorkbook(), copy,
                         {{"DATA", 7, 2, c.area, "0.000"},
                          {"DATA", 8, 2, c.precipitation, "0.0000"},
                          {"DATA", 9, 2, c.slope, "0.0000"},
                          {"DATA", 15, 3, c.southPct, "0.0000"},
                          {"DATA", 15, 5, c.northPct, "0.0000"}});
        EXPECT_NEAR(Evaluate(copy, "DATA!B19"), c.q2, 1e-9 * c.q2);
    }
    EXPECT_TRUE(std::isnan(Evaluate(BuiltWorkbook(), "DATA!B19"))); // no shares yet: empty
}

} // namespace
} // namespace platform::office
