/*
 * Tests the workbook reader on real files written into temporary folders: cells, names and
 * references, the exact texts of refusals, size limits and the spelling of part names. The
 * fixtures come from two independent writers, and the odd packages are made by copying a fixture
 * part by part with ZipReader and ZipWriter while adding or replacing one part. ErrorText turns a
 * refusal into a string to compare. Several tests also pass the same package to FillWorkbookCopy,
 * which must refuse or keep the same things as the reader.
 */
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

// Only platform::Error is caught; another exception escapes and fails the test. When nothing is
// thrown, "(no error)" makes the comparison with an expected message fail visibly.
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
        // The parameter chooses the writer; a name other than "libxlsxwriter" means openpyxl.
        if (std::string(GetParam()) == "libxlsxwriter")
            test::WriteXlsxWriterFixture(m_path);
        else
            test::WriteOpenpyxlFixture(m_path);
    }
    // Tells whether formula cells have stored results in this fixture.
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
    // The libxlsxwriter calls count from 0 and the reader from 1: what is written at (0, 0) is
    // read at (1, 1), and the 1234 at (2, 1) is read at (3, 2), which is B3.
    EXPECT_EQ(data.Cell(1, 1).kind, Kind::Text);
    EXPECT_EQ(data.Cell(1, 1).text, "Watershed");
    EXPECT_EQ(data.Cell(3, 2).kind, Kind::Number);
    EXPECT_EQ(data.Cell(3, 2).ToText(), "1234");
    // The cell has the number format "0.0000", but the reader returns the stored number and not
    // its display, so 12.5 is expected and not 12.5000.
    EXPECT_EQ(data.Cell(7, 2).number, 12.5);
    EXPECT_EQ(data.Cell(4, 3).ToText(), "True");
    // A position far outside the data is no error; it reads as Empty.
    EXPECT_EQ(data.Cell(99, 9).kind, Kind::Empty);
    // The fixture passes "=B7*2"; the file stores formulas without the equals sign.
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
    // The range starts at C1 in the libxlsxwriter fixture, where it is $C$1:$C$3, and at C5 in the
    // other one, so the expected row depends on the writer.
    EXPECT_EQ(std::make_pair(column->row, column->column), std::make_pair(Cached() ? 1 : 5, 3));
    EXPECT_FALSE(book.FindName("Region4"));
}

// Runs the test above once for each writer.
INSTANTIATE_TEST_SUITE_P(Writers, WorkbookReadTest, testing::Values("libxlsxwriter", "openpyxl"));

TEST(WorkbookNamesTest, ResolvesQuotedSheetsAndSheetLocalNames)
{
    testkit::TempFolder folder("qv-office");
    test::WriteOpenpyxlFixture(folder / "py.xlsx");
    // The reference of this name has its sheet in quotes, which must be removed before the sheet
    // is looked up.
    EXPECT_EQ(Workbook(folder / "py.xlsx").NameValue("Quoted").text, "quoted");
    test::WriteXlsxWriterFixture(folder / "lxw.xlsx");
    // "Local" belongs to the sheet DATA, and no workbook-wide name hides it, so it is found
    // without giving the sheet; it points at B3.
    EXPECT_EQ(Workbook(folder / "lxw.xlsx").NameValue("Local").number, 1234);
}

TEST(CellReferenceTest, ParsesAndWritesReferences)
{
    struct Case {
        const char* text;
        int row, column;
    };
    // Covers absolute and lower-case forms, the step from one letter to two, and the last cell of
    // a sheet: XFD is 24 * 676 + 6 * 26 + 4 = 16384.
    for (const Case& c : {Case{"A1", 1, 1}, Case{"$B$3", 3, 2}, Case{"z10", 10, 26},
                          Case{"AA7", 7, 27}, Case{"XFD1048576", 1048576, 16384}}) {
        const auto parsed = ParseCellReference(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, std::make_pair(c.row, c.column)) << c.text;
    }
    // Besides incomplete texts, these go one past each limit (XFE is column 16385) or, like
    // "B3:C4", go on after a valid cell.
    for (const char* bad : {"", "A", "12", "A0", "XFE1", "A1048577", "B3:C4", "#REF!"})
        EXPECT_FALSE(ParseCellReference(bad)) << bad;
    EXPECT_EQ(CellReference(7, 27), "AA7");
    EXPECT_EQ(CellReference(1048576, 16384), "XFD1048576");
    // The sum is 0.30000000000000004 as a double; 15 significant digits round that away.
    EXPECT_EQ(NumberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(NumberText(1e20), "1E+20");
}

// Each file fails a different check of the opening sequence, so the order of those checks is
// tested along with their texts.
TEST(WorkbookRefusalTest, RefusesWhatIsNotAnXlsxWorkbookByExactText)
{
    testkit::TempFolder folder("qv-office");
    const fs::path dir = folder.Path();
    test::WriteXlsxWriterFixture(dir / "good.xlsx");
    // The content is a plain workbook without macros, so the refusal must come from the extension
    // alone.
    fs::copy_file(dir / "good.xlsx", dir / "macro.xlsm");
    // A directory with the right extension shows that the file type is checked as well as the
    // name.
    fs::create_directory(dir / "folder.xlsx");
    std::ofstream(dir / "legacy.xls") << "legacy";
    // The extension is right but the first four bytes are the OLE signature, so the content
    // decides. In legacy.xls above it is the other way round.
    std::ofstream(dir / "disguised.xlsx", std::ios::binary) << "\xD0\xCF\x11\xE0 legacy";
    std::ofstream(dir / "notes.txt") << "text";
    // Passes the checks on the file itself and fails only when it is opened as a package.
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
    // "DATA2" begins like an existing sheet, which must not count as a match.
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
    // The second case varies both folder and letter case. In the third, the file name says nothing
    // and only the content type gives the macro project away. The rest climb out of the package,
    // start at a root or use backslashes or a drive letter.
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
    // Numbers the files, so that no case reads or overwrites the package of another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const fs::path made = folder / ("case" + std::to_string(++n) + ".xlsx");
        {
            // The block ends the reader and the writer before the new package is opened.
            ZipReader reader(book, "fixture");
            ZipWriter writer(made, "fixture");
            for (const PackagePart& part : reader.Parts()) {
                if (!c.types.empty() && part.name == "[Content_Types].xml")
                    writer.Add(part.name, c.types);
                else
                    writer.AddRaw(part.name, reader.ReadRaw(part.name));
            }
            // The bytes are no real macro project: the refusals rest on names and content types,
            // not on what the part holds.
            writer.Add(c.part, "macro code");
            writer.Close();
        }
        EXPECT_EQ(ErrorText([&] { Workbook opened(made); }),
                  "The workbook " + made.string() + c.text);
        // Its filled copy: nothing is made.
        const fs::path copy = folder / ("copy" + std::to_string(n) + ".xlsx");
        EXPECT_EQ(ErrorText([&] { FillWorkbookCopy(made, copy, {}); }),
                  "The workbook " + made.string() + c.text);
        // The refusal must come before the output is created, so that no partial copy is left
        // behind.
        EXPECT_FALSE(fs::exists(copy));
    }
}

/// The fixture with one part put in place of its own (or added).
void ReplacePart(const fs::path& from, const fs::path& to, const std::string& name,
                 const std::string& bytes)
{
    ZipReader reader(from, "fixture");
    ZipWriter writer(to, "fixture");
    // Names are compared exactly as given. A part passed under another spelling, such as
    // "./xl/workbook.xml", therefore joins the original instead of replacing it, which the test of
    // doubled names relies on.
    for (const PackagePart& part : reader.Parts())
        if (part.name != name)
            writer.AddRaw(part.name, reader.ReadRaw(part.name));
    writer.Add(name, bytes);
    writer.Close();
}

// A bomb needs a part that inflates far beyond its stored size, or parts beyond any workbook
// together; an honest sheet of 70 MB, larger than a regression workbook's, is read and filled.
TEST(WorkbookRefusalTest, RefusesWhatABombNeedsAndReadsALargeHonestSheet)
{
    testkit::TempFolder folder("qv-office");
    const fs::path book = folder / "book.xlsx";
    test::WriteXlsxWriterFixture(book);

    // 64 MB of blanks deflate to 64 kB.
    const fs::path bomb = folder / "bomb.xlsx";
    // That is 67108864 bytes stored in about 64 kB, a ratio near 1000 and well over the 200 named
    // in the message.
    ReplacePart(book, bomb, "xl/sharedStrings.xml", std::string(64u << 20, ' '));
    EXPECT_EQ(ErrorText([&] { Workbook opened(bomb); }),
              "The workbook " + bomb.string() +
                  " has a part xl/sharedStrings.xml that inflates to more than 200 times its "
                  "stored size, as no workbook part does.");
    EXPECT_EQ(ErrorText([&] { FillWorkbookCopy(bomb, folder / "bomb copy.xlsx", {}); }),
              "The workbook " + bomb.string() +
                  " has a part xl/sharedStrings.xml that inflates to more than 200 times its "
                  "stored size, as no workbook part does.");
    {
        InflateLimits limits;
        // Lowered so far that the small fixture exceeds it. The limit is on the sum, so the parts
        // are read one after another until it is passed.
        limits.totalBytes = 4000;
        ZipReader reader(book, "The fixture", limits);
        EXPECT_EQ(ErrorText([&] {
                      for (const PackagePart& part : reader.Parts())
                          reader.Read(part.name);
                  }),
                  "The fixture has parts larger together than a workbook may be.");
    }

    // Rows of four cells, each a text of 400 letters that deflates as text does (to a half or
    // so), and a last row as the fixture's.
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                        "main\"><sheetData>";
    // A fixed seed gives the same sheet on each run, and the unsigned arithmetic wraps around by
    // definition.
    std::uint32_t state = 12345;
    std::string letters(400, ' ');
    int row = 0;
    // A row takes about 1800 bytes, so this makes some 40000 rows, far below the 1048576 a sheet
    // may have.
    while (sheet.size() < (70u << 20)) {
        sheet += "<row r=\"" + std::to_string(++row) + "\">";
        for (int column = 1; column <= 4; ++column) {
            for (char& c : letters) {
                state = state * 1103515245u + 12345u;
                // Takes the upper bits of the state, as the low bits of such a generator repeat
                // after short periods. Letters that repeated would deflate too well and trip the
                // ratio limit that this sheet must pass.
                c = char('a' + (state >> 16) % 26);
            }
            sheet += "<c r=\"" + CellReference(row, column) + "\" t=\"inlineStr\"><is><t>" +
                     letters + "</t></is></c>";
        }
        sheet += "</row>";
    }
    // From here on, row is the last row, which holds only the number in column B, and letters
    // still holds the text of the last cell in the row before it.
    ++row;
    sheet += "<row r=\"" + std::to_string(row) + "\"><c r=\"B" + std::to_string(row) +
             "\"><v>1234</v></c></row></sheetData></worksheet>";
    const fs::path large = folder / "large.xlsx";
    ReplacePart(book, large, "xl/worksheets/sheet1.xml", sheet);
    // Gives back the 70 MB before the workbook is parsed, which builds its own copies of the text.
    sheet.clear();
    sheet.shrink_to_fit();
    {
        const Workbook opened(large);
        EXPECT_EQ(opened.Sheet("DATA").Cell(row, 2).ToText(), "1234");
        // Checks the end of the long part, so a sheet cut short would be noticed.
        EXPECT_EQ(opened.Sheet("DATA").Cell(row - 1, 4).text, letters);
    }
    const fs::path filled = folder / "filled.xlsx";
    // Column C of the last row has no cell in the source, so the fill has to add one there; the
    // check on column B below shows that its neighbour is kept.
    FillWorkbookCopy(large, filled, {{"DATA", row, 3, 0.5, ""}});
    const Workbook copy(filled);
    EXPECT_EQ(copy.Sheet("DATA").Cell(row, 3).ToText(), "0.5");
    EXPECT_EQ(copy.Sheet("DATA").Cell(row, 2).ToText(), "1234");
}

// Names are taken as the package means them: "." segments and a ".." that stays inside say
// nothing of where a part lies; two names of one part are refused.
TEST(WorkbookRefusalTest, PartNamesAreJudgedAsThePackageMeansThem)
{
    testkit::TempFolder folder("qv-office");
    const fs::path book = folder / "book.xlsx";
    test::WriteXlsxWriterFixture(book);
    const fs::path dotted = folder / "dotted.xlsx";
    {
        ZipReader reader(book, "fixture");
        ZipWriter writer(dotted, "fixture");
        // Turns "xl/workbook.xml" into "./xl/./workbook.xml"; substr(3) cuts off the "xl/". Parts
        // outside that folder, such as [Content_Types].xml, keep their names.
        for (const PackagePart& part : reader.Parts())
            writer.AddRaw(part.name.rfind("xl/", 0) == 0 ? "./xl/./" + part.name.substr(3)
                                                         : part.name,
                          reader.ReadRaw(part.name));
        writer.Add("./xl/./odd.xml", "<odd/>");
        // The ".." takes back "worksheets", so the part lies at "xl/odder.xml", inside the
        // package.
        writer.Add("xl/worksheets/../odder.xml", "<odder/>");
        writer.Close();
    }
    const Workbook opened(dotted);
    // The relationships still use ordinary targets, so this works only if the reader looks parts
    // up by their resolved names.
    EXPECT_EQ(opened.Sheet("DATA").Cell(3, 2).ToText(), "1234");
    EXPECT_EQ(opened.SheetPart("DATA"), "xl/worksheets/sheet1.xml");
    ZipReader reader(dotted, "fixture");
    EXPECT_EQ(reader.Read("xl/odd.xml"), "<odd/>");
    EXPECT_EQ(reader.Read("xl/odder.xml"), "<odder/>");
    // Its copy names the parts plainly.
    const fs::path copy = folder / "copy.xlsx";
    FillWorkbookCopy(dotted, copy, {{"DATA", 3, 2, 99.0, ""}});
    EXPECT_EQ(Workbook(copy).Sheet("DATA").Cell(3, 2).ToText(), "99");
    EXPECT_TRUE(ZipReader(copy, "copy").Has("xl/odd.xml"));

    const fs::path twice = folder / "twice.xlsx";
    // The package then holds the fixture's own workbook part and this one, two spellings of a
    // single name, and the refusal gives the resolved form.
    ReplacePart(book, twice, "./xl/workbook.xml", "<workbook/>");
    EXPECT_EQ(ErrorText([&] { Workbook again(twice); }),
              "The workbook " + twice.string() + " has two parts named xl/workbook.xml.");
}

} // namespace
} // namespace platform::office
