#include "platform/com/Error.h"
#include "platform/office/FillWorkbookCopy.h"
#include "platform/office/TestWorkbooks.h"
#include "platform/office/Workbook.h"
#include "platform/testkit/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace platform::office
{
namespace
{

namespace fs = std::filesystem;
using Kind = CellValue::Kind;

std::string ErrorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Error& error) {
        return error.Description();
    }
    return "(no error)";
}

// Both writers' fixtures hold the same cells and names; the reader must see the same in each,
// except the cached formula results that only libxlsxwriter writes.
class WorkbookReadTest : public testing::TestWithParam<const char*>
{
  protected:
    void SetUp() override
    {
        m_path = m_folder / "book.xlsx";
        if (std::string(GetParam()) == "libxlsxwriter")
            test::WriteXlsxWriterFixture(m_path);
        else
            test::WriteOpenpyxlFixture(m_path);
    }
    bool Cached() const { return std::string(GetParam()) == "libxlsxwriter"; }

    testkit::TempFolder m_folder{"qv-office"};
    fs::path m_path;
};

TEST_P(WorkbookReadTest, ReadsCellsStringsAndNames)
{
    const Workbook book(m_path);
    EXPECT_EQ(book.SheetNames()[0], "DATA");
    EXPECT_EQ(book.SheetNames()[1], "Parameters");
    const Worksheet& data = book.Sheet("data"); // letter case ignored
    EXPECT_EQ(data.Cell(1, 1).kind, Kind::Text);
    EXPECT_EQ(data.Cell(1, 1).text, "Watershed");
    EXPECT_EQ(data.Cell(3, 2).kind, Kind::Number);
    EXPECT_EQ(data.Cell(3, 2).ToText(), "1234");
    EXPECT_EQ(data.Cell(7, 2).number, 12.5);
    EXPECT_EQ(data.Cell(4, 3).ToText(), "True");
    EXPECT_EQ(data.Cell(99, 9).kind, Kind::Empty);
    EXPECT_EQ(data.Formula(7, 4), "B7*2");
    if (Cached()) {
        EXPECT_EQ(data.Cell(7, 4).ToText(), "25");
        EXPECT_EQ(data.Cell(8, 4).text, "Watershed!");
    }

    const auto region = book.FindName("region3");
    ASSERT_TRUE(region);
    EXPECT_EQ(region->sheet, "Parameters");
    EXPECT_EQ(std::make_pair(region->row, region->column), std::make_pair(5, 1));
    EXPECT_EQ(book.NameValue("Region3").text, "Region 3 block");
    // A name of a range stands for its first cell.
    const auto column = book.FindName("DRAINAGE");
    ASSERT_TRUE(column);
    EXPECT_EQ(std::make_pair(column->row, column->column), std::make_pair(Cached() ? 1 : 5, 3));
    EXPECT_FALSE(book.FindName("Region4"));
}

INSTANTIATE_TEST_SUITE_P(Writers, WorkbookReadTest, testing::Values("libxlsxwriter", "openpyxl"));

TEST(WorkbookNamesTest, ResolvesQuotedSheetsAndSheetLocalNames)
{
    testkit::TempFolder folder("qv-office");
    test::WriteOpenpyxlFixture(folder / "py.xlsx");
    EXPECT_EQ(Workbook(folder / "py.xlsx").NameValue("Quoted").text, "quoted");
    test::WriteXlsxWriterFixture(folder / "lxw.xlsx");
    EXPECT_EQ(Workbook(folder / "lxw.xlsx").NameValue("Local").number, 1234);
}

TEST(CellReferenceTest, ParsesAndWritesReferences)
{
    struct Case {
        const char* text;
        int row, column;
    };
    for (const Case& c : {Case{"A1", 1, 1}, Case{"$B$3", 3, 2}, Case{"z10", 10, 26},
                          Case{"AA7", 7, 27}, Case{"XFD1048576", 1048576, 16384}}) {
        const auto parsed = ParseCellReference(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, std::make_pair(c.row, c.column)) << c.text;
    }
    for (const char* bad : {"", "A", "12", "A0", "XFE1", "A1048577", "B3:C4", "#REF!"})
        EXPECT_FALSE(ParseCellReference(bad)) << bad;
    EXPECT_EQ(CellReference(7, 27), "AA7");
    EXPECT_EQ(CellReference(1048576, 16384), "XFD1048576");
    EXPECT_EQ(NumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(NumberText(1e20), "1E+20");
}

TEST(WorkbookRefusalTest, RefusesWhatIsNotAnXlsxWorkbookByExactText)
{
    testkit::TempFolder folder("qv-office");
    const fs::path dir = folder.Path();
    test::WriteXlsxWriterFixture(dir / "good.xlsx");
    fs::copy_file(dir / "good.xlsx", dir / "macro.xlsm");
    fs::create_directory(dir / "folder.xlsx");
    std::ofstream(dir / "legacy.xls") << "legacy";
    std::ofstream(dir / "disguised.xlsx", std::ios::binary) << "\xD0\xCF\x11\xE0 legacy";
    std::ofstream(dir / "notes.txt") << "text";
    std::ofstream(dir / "broken.xlsx") << "not a zip";
    const std::string d = dir.string();

    struct Case {
        std::string file, text;
    };
    const std::vector<Case> cases = {
        {"missing.xlsx", "The workbook " + d + "/missing.xlsx does not exist."},
        {"folder.xlsx", "The workbook " + d + "/folder.xlsx is not a file."},
        {"legacy.xls", "The workbook " + d +
                           "/legacy.xls is a legacy .xls workbook, which is not read. Save it as "
                           "an .xlsx workbook."},
        {"disguised.xlsx", "The workbook " + d +
                               "/disguised.xlsx is a legacy .xls workbook, which is not read. "
                               "Save it as an .xlsx workbook."},
        {"macro.xlsm", "The workbook " + d +
                           "/macro.xlsm holds macros and is not opened: nothing in a workbook is "
                           "run. Save it as an .xlsx workbook."},
        {"notes.txt", "The file " + d + "/notes.txt is not an .xlsx workbook."},
        {"broken.xlsx", "The workbook " + d + "/broken.xlsx is not a workbook package (.xlsx)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText([&] { Workbook book(dir / c.file); }), c.text) << c.file;

    const Workbook good(dir / "good.xlsx");
    EXPECT_EQ(ErrorText([&] { good.Sheet("DATA2"); }),
              "The workbook " + d + "/good.xlsx has no worksheet DATA2.");
    EXPECT_EQ(ErrorText([&] { good.NameValue("Region9"); }),
              "The workbook " + d + "/good.xlsx has no name Region9.");
}

// A package with one part more, or one content type more: macros under any name, and names
// that would lie outside the package, are refused before anything is read or copied.
TEST(WorkbookRefusalTest, RefusesMacrosUnderAnyNameAndPartsOutsideThePackage)
{
    testkit::TempFolder folder("qv-office");
    const fs::path book = folder / "book.xlsx";
    test::WriteXlsxWriterFixture(book);
    struct Case {
        std::string part;  // added with a few bytes
        std::string types; // put in place of [Content_Types].xml when given
        std::string text;  // after "The workbook <path>"
    };
    const std::string macros =
        " holds macros and is not opened: nothing in a workbook is run. Save it as an .xlsx "
        "workbook.";
    const auto outside = [](const std::string& name) {
        return " has a part named \"" + name + "\", which would lie outside the workbook package.";
    };
    const std::vector<Case> cases = {
        {"xl/vbaProject.bin", "", macros},
        {"customUI/vbaproject.BIN", "", macros},
        {"xl/project.dat",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Override PartName=\"/xl/project.dat\" ContentType="
         "\"application/vnd.ms-office.vbaProject\"/></Types>",
         macros},
        {"../../x", "", outside("../../x")},
        {"/abs/x", "", outside("/abs/x")},
        {"xl/../../x", "", outside("xl/../../x")},
        {"xl\\..\\x", "", outside("xl\\..\\x")},
        {"C:/x", "", outside("C:/x")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const fs::path made = folder / ("case" + std::to_string(++n) + ".xlsx");
        {
            ZipReader reader(book, "fixture");
            ZipWriter writer(made, "fixture");
            for (const PackagePart& part : reader.Parts()) {
                if (!c.types.empty() && part.name == "[Content_Types].xml")
                    writer.Add(part.name, c.types);
                else
                    writer.AddRaw(part.name, reader.ReadRaw(part.name, kPartCap));
            }
            writer.Add(c.part, "macro code");
            writer.Close();
        }
        EXPECT_EQ(ErrorText([&] { Workbook opened(made); }),
                  "The workbook " + made.string() + c.text);
        // Its filled copy: nothing is made.
        const fs::path copy = folder / ("copy" + std::to_string(n) + ".xlsx");
        EXPECT_EQ(ErrorText([&] { FillWorkbookCopy(made, copy, {}); }),
                  "The workbook " + made.string() + c.text);
        EXPECT_FALSE(fs::exists(copy));
    }
}

TEST(WorkbookRefusalTest, RefusesAPartAboveTheCap)
{
    testkit::TempFolder folder("qv-office");
    const fs::path book = folder / "big.xlsx";
    test::WriteXlsxWriterFixture(book);
    {
        ZipReader reader(book, "fixture");
        ZipWriter writer(folder / "bigger.xlsx", "fixture");
        for (const PackagePart& part : reader.Parts()) {
            if (part.name != "xl/sharedStrings.xml")
                writer.AddRaw(part.name, reader.ReadRaw(part.name, kPartCap));
        }
        // Compresses to almost nothing: a small file that would fill the memory when read.
        writer.Add("xl/sharedStrings.xml", std::string(kPartCap + 1, ' '));
        writer.Close();
    }
    EXPECT_EQ(ErrorText([&] { Workbook opened(folder / "bigger.xlsx"); }),
              "The workbook " + (folder / "bigger.xlsx").string() +
                  " has a part xl/sharedStrings.xml larger than a workbook part may be.");
}

} // namespace
} // namespace platform::office
