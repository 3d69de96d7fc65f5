// The interactive regression workbook through the host: the chosen watershed's values written
// into a copy of the workbook the build made, read back by openpyxl (an independent reader) and
// computed by an independent evaluation of its formulas against the demo equations by hand.
#include "basin/regression/QRFInteractive.h"
#include "basin/regression/RegressionWorkbookCells.h"
#include "basin/regression/RegressionWorkbookTestData.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/sys/SysContext.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/SourceTree.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>

namespace basin::regression
{
namespace
{

using namespace testing_support;
namespace fs = std::filesystem;

using platform::testkit::SourceFile;

// The workbook fields: the built-in cells, a configured format, a text at a configured cell,
// and a field with a row but no column (never written).
const std::string kExcelFields =
    "<QvFields TagName=\"EXCELFIELDS\">\n"
    "<QvField TagName=\"NERINID\" Name=\"NERINID\"/>\n"
    "<QvField TagName=\"AREA2MI\" Name=\"DRNAREA\"/>\n"
    "<QvField TagName=\"PRECIP25YR\" Name=\"PRECIP\"/>\n"
    "<QvField TagName=\"SLP1085FM\" Name=\"SLOPE\" AdditionalParams=\"FORMAT=0.0\"/>\n"
    "<QvField TagName=\"PERMEAB\" Name=\"PERMEAB\"/>\n"
    "<QvField TagName=\"SNOWFALL\" Name=\"SNOWFALL\"/>\n"
    "<QvField TagName=\"A1\" Name=\"SOUTHPCT\"/>\n"
    "<QvField TagName=\"A2\" Name=\"NORTHPCT\"/>\n"
    "<QvField TagName=\"A3\" Name=\"OTHERPCT\"/>\n"
    "<QvField TagName=\"STREAM\" Name=\"STREAM\" AdditionalParams=\"R=40;C=3\"/>\n"
    "<QvField TagName=\"UNPLACED\" Name=\"DRNAREA\" AdditionalParams=\"R=41\"/>\n"
    "<QvField TagName=\"MDBPATH\" Name=\"MDBPATH\"/>\n"
    "<QvField TagName=\"TABLENAME\" Name=\"TABLENAME\"/>\n"
    "</QvFields>\n";
const std::string kControlLayers = "<QvLayers TagName=\"CONTROLLAYERS\">\n"
                                   "<QvLayer TagName=\"WATERSHED\" Name=\"Watersheds\"/>\n"
                                   "</QvLayers>\n";

// The demo equations for the two-year flow (North, region 12; South, region 7).
double NorthQ2(double area, double precipitation)
{
    return 10 * std::pow(area, 0.8) * std::sqrt(precipitation);
}
double SouthQ2(double area, double slope)
{
    return std::pow(10.0, 0.5) * std::pow(area, 0.9) * std::pow(10.0, 0.02 * slope);
}

class InteractiveWorkbook : public WorkbookToolsTest
{
  protected:
    void SetUp() override
    {
        WorkbookToolsTest::SetUp();
        ui().SetAcceptDefaults(true);
        MakeClass("Watersheds", geometry::GeometryType::Polygon,
                  {"NERINID", "DRNAREA", "PRECIP", "SLOPE", "PERMEAB", "SNOWFALL", "SOUTHPCT",
                   "NORTHPCT", "OTHERPCT", "STREAM"},
                  {{{"NERINID", "1234"},
                    {"DRNAREA", "50"},
                    {"PRECIP", "30.123456"},
                    {"SLOPE", "5.04"},
                    {"PERMEAB", "99.99999"},
                    {"SNOWFALL", "100000.4"},
                    {"SOUTHPCT", "40"},
                    {"NORTHPCT", "60"},
                    {"STREAM", "North fork"}},
                   {{"NERINID", "99"}, {"DRNAREA", "5"}}},
                  {"STREAM"});
        MakeClass("Single", geometry::GeometryType::Polygon, {"DRNAREA", "SOUTHPCT"},
                  {{{"DRNAREA", "12"}, {"SOUTHPCT", "100"}}});
    }

    void Configure(const std::string& more = {})
    {
        WorkbookToolsTest::Configure(kExcelFields + kControlLayers + more);
    }

    // The map of both classes; the request resolves WATERSHED to the layer of that name.
    void OpenMap(const std::string& watershedClass = "Watersheds", bool saved = true)
    {
        ASSERT_NO_FATAL_FAILURE(Open({watershedClass}, saved));
        MapLayer(watershedClass)->SetName("WATERSHED");
    }

    std::shared_ptr<platform::host::Layer> Watersheds() { return MapLayer("WATERSHED"); }

    // The host's own command, run as the command line runs it: its outputs go in place when
    // the run ends well.
    void Click() { app->ExecuteCommand("Basinkit9.QRFInteractive"); }

    fs::path CopyFolder() const { return Folder() / "XLSFiles"; }

    std::vector<fs::path> Copies() const
    {
        std::vector<fs::path> copies;
        if (fs::exists(CopyFolder()))
            for (const auto& entry : fs::directory_iterator(CopyFolder()))
                copies.push_back(entry.path());
        std::sort(copies.begin(), copies.end());
        return copies;
    }

    static std::string Run(const std::vector<std::string>& arguments, int* exitCode = nullptr)
    {
        const auto result = platform::testkit::ChildProcess::Run(arguments);
        if (exitCode)
            *exitCode = result.exitCode;
        return result.out + result.err;
    }
};

TEST_F(InteractiveWorkbook, WritesTheWatershedIntoACopyThatComputesItsFlows)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(OpenMap());
    Watersheds()->SetSelection({1});
    const auto before = std::chrono::system_clock::now();
    Click();
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});

    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    const fs::path copy = copies[0];
    const std::string name = copy.filename().string();
    EXPECT_TRUE(name == WorkbookCopyStem(1234, before) + ".xlsx" ||
                name == WorkbookCopyStem(1234, after) + ".xlsx")
        << name;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(RC_W_1234_\d{12}\.xlsx)"))) << name;
    // The copy is shown (recorded in headless mode).
    ASSERT_EQ(platform::sys::OpenedDocuments().size(), 1u);
    EXPECT_EQ(platform::sys::OpenedDocuments()[0].target, fs::canonical(copy).string());

    // Written cells hold their values, rounded by their formats, as numbers; texts as texts; the
    // table name replaced the database at B33 and the copy names itself at B31. Everything else
    // is the template's.
    int exitCode = -1;
    const std::string report =
        Run({"/usr/bin/python3", SourceFile("platform/office/check_workbook_copy.py").string(),
             (Lib() / "RegressionCalculator.xlsx").string(), copy.string(), "DATA!B3=n:1234",
             "DATA!B7=n:50", "DATA!B8=n:30.1235", "DATA!B9=n:5", "DATA!B11=n:100",
             "DATA!B12=n:100000", "DATA!C15=n:40", "DATA!E15=n:60", "DATA!G15=n:0",
             "DATA!C40=s:North fork", "DATA!B31=s:" + copy.string(), "DATA!B33=s:Watersheds"},
            &exitCode);
    EXPECT_EQ(exitCode, 0) << report;
    EXPECT_EQ(report, "OK\n");

    // GDAL's own reader of the format opens the copy with its worksheets.
    GDALAllRegister();
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(copy.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(dataset);
    EXPECT_STREQ(dataset->GetDriverName(), "XLSX");
    EXPECT_TRUE(dataset->GetLayerByName("DATA"));
    EXPECT_TRUE(dataset->GetLayerByName("Parameters"));

    const std::string q2 =
        Run({"/usr/bin/python3", SourceFile("platform/office/evaluate_workbook_cell.py").string(),
             copy.string(), "DATA!B19"});
    const double expected = 0.4 * SouthQ2(50, 5.0) + 0.6 * NorthQ2(50, 30.1235);
    EXPECT_NEAR(std::stod(q2), expected, 1e-9 * expected) << q2;
}

TEST_F(InteractiveWorkbook, AnEarlierCopyOfTheSameNameIsKept)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(OpenMap("Single"));
    // The class's only feature is taken without a selection; it has no NERINID.
    fs::create_directories(CopyFolder());
    const auto now = std::chrono::system_clock::now();
    const std::vector<fs::path> earlier = {
        CopyFolder() / (WorkbookCopyStem(-9, now) + ".xlsx"),
        CopyFolder() / (WorkbookCopyStem(-9, now + std::chrono::minutes(1)) + ".xlsx")};
    for (const auto& path : earlier)
        std::ofstream(path) << "earlier";
    Click();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    const auto copies = Copies();
    ASSERT_EQ(copies.size(), 3u);
    std::vector<fs::path> made;
    for (const auto& path : copies)
        if (std::find(earlier.begin(), earlier.end(), path) == earlier.end())
            made.push_back(path);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(made[0].filename().string(), std::regex(R"(RC_W_-9_\d{12}_2\.xlsx)")))
        << made[0];
    for (const auto& path : earlier) {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    }
}

TEST_F(InteractiveWorkbook, RefusalsAndFailuresWriteNoCopy)
{
    const std::string lib = Lib().string();
    const std::string fromHere = "From: QrfInteractive:";
    auto failure = [&](int number, const std::string& description) {
        const std::string detail = std::to_string(number) + ", " + description;
        return fromHere + detail + "\r\n" + detail;
    };
    struct Case {
        const char* what;
        std::string configuration;
        std::vector<std::int64_t> selection;
        std::function<void()> prepare;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"two selected",
         kExcelFields + kControlLayers,
         {1, 2},
         nullptr,
         "More than one feature in layer Watersheds\r\nPlease select a single feature before "
         "continue."},
        {"none selected of two",
         kExcelFields + kControlLayers,
         {},
         nullptr,
         "No feature is selected in layer Watersheds\r\nPlease select a feature before continue."},
        {"no workbook fields",
         kControlLayers,
         {1},
         nullptr,
         "Parameters not defined in the XML. lNumber=10"},
        // Without the control layers no layer can be asked for: the click ends at once, and
        // says why.
        {"no control layers",
         kExcelFields,
         {1},
         nullptr,
         "The control layers of QRFParams are not configured."},
        {"the workbook is a folder",
         kExcelFields + kControlLayers,
         {1},
         [&] {
             fs::remove(Lib() / "RegressionCalculator.xlsx");
             fs::create_directory(Lib() / "RegressionCalculator.xlsx");
         },
         "Excel RegressionCalculation File: " + lib + "/RegressionCalculator.xlsx is not found."},
        {"a legacy workbook",
         kExcelFields + kControlLayers + "<EXCELDOCLOCATION>Regression.xls</EXCELDOCLOCATION>",
         {1},
         [&] { std::ofstream(Lib() / "Regression.xls") << "old"; },
         failure(5, "The workbook " + lib +
                        "/Regression.xls is a legacy .xls workbook, which is not read. Save it "
                        "as an .xlsx workbook.")},
        {"a workbook with macros",
         kExcelFields + kControlLayers + "<EXCELDOCLOCATION>Regression.xlsm</EXCELDOCLOCATION>",
         {1},
         [&] { fs::copy_file(Lib() / "RegressionCalculator.xlsx", Lib() / "Regression.xlsm"); },
         failure(5, "The workbook " + lib +
                        "/Regression.xlsm holds macros and is not opened: nothing in a workbook "
                        "is run. Save it as an .xlsx workbook.")},
        {"no such worksheet",
         kExcelFields + kControlLayers + "<EXCELWORKSHEET>Inputs</EXCELWORKSHEET>",
         {1},
         nullptr,
         failure(2, "The workbook " + lib + "/RegressionCalculator.xlsx has no worksheet Inputs.")},
        {"no table name field",
         std::regex_replace(kExcelFields, std::regex("TABLENAME"), "TABLE") + kControlLayers,
         {1},
         nullptr,
         failure(2, "The workbook fields (EXCELFIELDS) have no field tagged TABLENAME.")},
        // The copy's own path would go two rows above row 2: nothing is written at all.
        {"the copy's path off the worksheet",
         std::regex_replace(kExcelFields, std::regex(" Name=\"MDBPATH\""),
                            " Name=\"MDBPATH\" AdditionalParams=\"R=2;C=2\"") +
             kControlLayers,
         {1},
         nullptr,
         failure(3, "The cell (0, 2) lies outside the worksheet DATA.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(CopyFolder());
        fs::remove_all(Lib() / "RegressionCalculator.xlsx");
        fs::copy_file(BuiltRegressionWorkbook(), Lib() / "RegressionCalculator.xlsx");
        platform::sys::SysContext::Instance().openedDocuments.clear();
        if (c.prepare)
            c.prepare();
        WorkbookToolsTest::Configure(c.configuration);
        ASSERT_NO_FATAL_FAILURE(OpenMap());
        Watersheds()->SetSelection(c.selection);
        ui().ClearRecord();
        Click();
        EXPECT_EQ(MessageTexts(), c.message.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.message});
        // The copies' folder the run made goes with it.
        EXPECT_FALSE(fs::exists(CopyFolder()));
        EXPECT_EQ(Copies(), std::vector<fs::path>{});
        EXPECT_TRUE(platform::sys::OpenedDocuments().empty());
    }
}

TEST_F(InteractiveWorkbook, AnUnsavedDocumentIsAskedToBeSavedFirst)
{
    Configure();
    ASSERT_NO_FATAL_FAILURE(OpenMap("Watersheds", false));
    Watersheds()->SetSelection({1});
    Click();
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Please save the Plotvane document before continuing.");
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Calculate Regression");
    EXPECT_FALSE(fs::exists(CopyFolder()));
    EXPECT_FALSE(fs::exists("/XLSFiles"));
}

TEST(RegressionWorkbookCells, AutomaticFormatsFollowTheUnroundedValue)
{
    const std::pair<double, const char*> cases[] = {
        {-5000, "0.0000"}, {99.99999, "0.0000"}, {100, "0.000"},    {999.9, "0.000"},
        {1000, "0.00"},    {10000, "0.0"},       {99999.99, "0.0"}, {100000, "0"},
    };
    for (const auto& [value, format] : cases)
        EXPECT_EQ(AutomaticNumberFormat(value), format) << value;
}

} // namespace
} // namespace basin::regression
