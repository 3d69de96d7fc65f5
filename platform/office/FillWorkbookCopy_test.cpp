/*
 * Tests the filling of workbook copies on real files in a temporary folder, and the rounding rule
 * by itself on a table of values. The fixture writes a template with a calculation chain, and each
 * test then looks at the copy, at the names left in the output folder and, where it matters, at
 * the bytes of the template. The round trip is read by a Python script as well as by Workbook, so
 * that an error shared by our writer and reader would still show. The failure tests expect an
 * output folder without any file.
 */
#include "platform/com/Error.h"
#include "platform/office/FillWorkbookCopy.h"
#include "platform/office/TestWorkbooks.h"
#include "platform/office/Workbook.h"
#include "platform/sys/OutputRun.h"
#include "platform/testkit/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace platform::office
{
namespace
{

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so that comparing two results compares the files
// exactly.
std::string Bytes(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Sorted, because a directory is listed in no particular order.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FillWorkbookCopyTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The fixture workbook has to be written first, as AddCalcChain then changes that same
        // file. The subfolder holds nothing but the output, so listing it shows leftovers.
        test::WriteXlsxWriterFixture(m_template);
        test::AddCalcChain(m_template);
        fs::create_directory(m_folder / "XLSFiles");
    }

    // m_folder has to stay the first member: the two paths below are built from it, and members
    // are initialized in the order of their declaration.
    testkit::TempFolder m_folder{"qv-office"};
    fs::path m_template = m_folder / "RegressionCalculator.xlsx";
    fs::path m_copy = m_folder / "XLSFiles" / "RC_W_1234_202701011140.xlsx";
};

// The copy as openpyxl reads it: written cells hold their values as numbers or texts, every
// other cell, format and name is the template's, and the template itself is unchanged.
TEST_F(FillWorkbookCopyTest, RoundTripThroughAnotherReader)
{
    const std::string templateBytes = Bytes(m_template);
    FillWorkbookCopy(m_template, m_copy,
                     {{"DATA", 3, 2, 5678.0, "0"},
                      {"DATA", 7, 2, 99.99999, "0.0000"}, // a formatted cell keeps its style
                      {"DATA", 33, 2, std::string("/data/watersheds.gpkg"), ""},
                      {"DATA", 31, 2, std::string(" leading & <trailing> "), ""},
                      {"DATA", 15, 7, 0.0, "0.0000"},
                      {"DATA", 2, 11, 3.14159, "0.00"}, // a new column in an existing row
                      {"Parameters", 1, 3, 4.0, ""}});  // a cell that a name points at
    EXPECT_EQ(Bytes(m_template), templateBytes);

    // The expected values are those after rounding: 99.99999 with "0.0000" is stored as 100, and
    // 3.14159 with "0.00" as 3.14. The letter before the value tells the script whether a number
    // or a text is expected.
    const auto result = testkit::ChildProcess::Run(
        {"/usr/bin/python3", test::SourceFile("platform/office/check_workbook_copy.py").string(),
         m_template.string(), m_copy.string(), "DATA!B3=n:5678", "DATA!B7=n:100",
         "DATA!B33=s:/data/watersheds.gpkg", "DATA!B31=s: leading & <trailing> ", "DATA!G15=n:0",
         "DATA!K2=n:3.14", "Parameters!C1=n:4"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "OK\n");

    // Our own reader sees the same, and the formula that reads a written cell is still there for
    // the spreadsheet to compute.
    const Workbook copy(m_copy);
    EXPECT_EQ(copy.Sheet("DATA").Cell(7, 2).number, 100);
    EXPECT_EQ(copy.Sheet("DATA").Cell(31, 2).text, " leading & <trailing> ");
    EXPECT_EQ(copy.Sheet("DATA").Formula(7, 4), "B7*2");
    // The name refers to the cell Parameters!C1 written above, so it now gives 4.
    EXPECT_EQ(copy.NameValue("DRAINAGE").number, 4);
    // The copy is the only file in its folder, so the file it was built in beside it is gone.
    EXPECT_EQ(Names(m_copy.parent_path()), std::vector<std::string>{m_copy.filename().string()});
}

TEST(RoundByFormatTest, RoundsAsTheFormatShows)
{
    struct Case {
        double value;
        const char* format;
        double rounded;
    };
    // The cases cover a carry through all digits (99.99999), a tie away from zero on the negative
    // side (-2.5), a tie that the binary value misses (2.675), a second section to be ignored
    // (9.995) and quoted text before the placeholder (0.5). For -0.004 the sign survives as -0.0,
    // although EXPECT_DOUBLE_EQ would accept 0.0 too.
    const Case cases[] = {
        {99.99999, "0.0000", 100.0},
        {123.45678, "0.000", 123.457},
        {-2.5, "0", -3.0},
        {2.675, "0.00", 2.68},
        {1234.5, "#,##0", 1235.0},
        {0.12345, "0.0%", 0.123},
        {123456.0, "0.00E+00", 123000.0},
        {1.23456, "General", 1.23456},
        {1.23456, "", 1.23456},
        {-0.004, "0.00", -0.0},
        {9.995, "0.00;[Red]-0.00", 10.0},
        {0.5, "\"x\"0", 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundByFormat(c.value, c.format), c.rounded) << c.value << " " << c.format;
}

TEST_F(FillWorkbookCopyTest, ChecksEveryCellBeforeWritingAnything)
{
    const std::string dir = m_folder.Path().string();
    // Returns a text of its own when nothing is thrown, so that a missing error shows up as a
    // plain mismatch with the expected message.
    auto errorOf = [&](const fs::path& from, const fs::path& to,
                       const std::vector<CellEntry>& cells) -> std::string {
        try {
            FillWorkbookCopy(from, to, cells);
        } catch (const platform::Error& error) {
            return error.Description();
        }
        return "(no error)";
    };
    std::ofstream(m_folder / "old.xls") << "legacy";
    struct Case {
        fs::path from, to;
        std::vector<CellEntry> cells;
        std::string text;
    };
    // In the first two cases a valid entry comes before the bad one, so a version that wrote cells
    // while checking them would be caught by the checks at the end. Column 16385 is the first one
    // past the limit, and row 0 the first below it.
    const std::vector<Case> cases = {
        {m_template,
         m_copy,
         {{"DATA", 3, 2, 1.0, ""}, {"RESULTS", 1, 1, 1.0, ""}},
         "The workbook " + m_template.string() + " has no worksheet RESULTS."},
        {m_template,
         m_copy,
         {{"DATA", 33, 2, 1.0, ""}, {"DATA", 0, 2, std::string("copy path"), ""}},
         "The cell (0, 2) lies outside the worksheet DATA."},
        {m_template,
         m_copy,
         {{"DATA", 1, 16385, 1.0, ""}},
         "The cell (1, 16385) lies outside the worksheet DATA."},
        {m_folder / "old.xls",
         m_copy,
         {},
         "The workbook " + dir +
             "/old.xls is a legacy .xls workbook, which is not read. Save it as an .xlsx "
             "workbook."},
        {m_template,
         m_folder / "XLSFiles" / "copy.xls",
         {},
         "The copy " + dir + "/XLSFiles/copy.xls must be an .xlsx workbook."},
        {m_template,
         m_template,
         {},
         "The copy of the workbook " + m_template.string() + " cannot replace it."},
    };
    const std::string templateBytes = Bytes(m_template);
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.from, c.to, c.cells), c.text);
    // Looked at after all cases, so a file left behind by any one of them fails the test.
    EXPECT_TRUE(Names(m_folder / "XLSFiles").empty());
    EXPECT_EQ(Bytes(m_template), templateBytes);
}

TEST_F(FillWorkbookCopyTest, AFailedRunKeepsNoCopy)
{
    {
        // While the run is open, the copy waits for the end of the run although FillWorkbookCopy
        // has already returned. Fail marks the run as failed before End closes it, and the waiting
        // copy is then discarded.
        platform::sys::OutputRun run;
        FillWorkbookCopy(m_template, m_copy, {{"DATA", 3, 2, 1.0, ""}});
        EXPECT_FALSE(fs::exists(m_copy)); // made beside it, in place only when the run ends well
        run.Fail("cancelled");
        run.End();
    }
    EXPECT_TRUE(Names(m_folder / "XLSFiles").empty());
}

} // namespace
} // namespace platform::office
