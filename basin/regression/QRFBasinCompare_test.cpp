// Basin comparison through the host: one watershed and the selected gages compared in a table of
// the watershed's GeoPackage, read back by OGR; the ratios checked against the demo equations by
// hand.
#include "basin/regression/GageRatios.h"
#include "basin/regression/QRFBasinCompare.h"
#include "basin/regression/RegressionWorkbookTestData.h"
#include "platform/com/NumberFormat.h"
#include "platform/host/StandaloneTable.h"
#include "platform/host/TableWindow.h"

#include <cmath>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;
using platform::com::FormatNumber;

// Builds one field element per return period, with TagName and Name alike: the prefix RQ and the
// period 2 give RQ2. The attributes text is copied into every element, which is how the gage list
// adds a FORMAT to its C_Q fields.
std::string PeriodFields(const std::string& prefix, const std::string& attributes = {})
{
    std::string xml;
    for (int t : kReturnPeriods)
        xml += "<QvField TagName=\"" + prefix + std::to_string(t) + "\" Name=\"" + prefix +
               std::to_string(t) + "\" Type=\"3\" " + attributes + "/>\n";
    return xml;
}

// This list also shapes the comparison table. ELEV is declared with Type 3 here and Type 4 in the
// gage list, and the failure test depends on that difference. DRNAREA carries a FORMAT while
// PRECIP has none, so both ways of writing a number occur.
const std::string kBasinFields =
    "<QvFields TagName=\"BASINFIELDS\">\n"
    "<QvField TagName=\"FEATUREID\" Name=\"FEATUREID\" Type=\"1\"/>\n"
    "<QvField TagName=\"NAME\" Name=\"STA_NAME\" Type=\"4\" FieldWidth=\"50\"/>\n"
    "<QvField TagName=\"DA\" Name=\"DRNAREA\" Type=\"3\" AdditionalParams=\"FORMAT=0.0\"/>\n"
    "<QvField TagName=\"PREC\" Name=\"PRECIP\" Type=\"3\"/>\n"
    "<QvField TagName=\"REGION\" Name=\"REGION\" Type=\"4\" FieldWidth=\"20\"/>\n"
    "<QvField TagName=\"MSG\" Name=\"MSG\" Type=\"4\" FieldWidth=\"200\"/>\n"
    "<QvField TagName=\"ELEV\" Name=\"ELEV\" Type=\"3\"/>\n" +
    PeriodFields("RQ") + PeriodFields("QCA") + PeriodFields("C_Q") + "</QvFields>\n";
// The two-decimal FORMAT sits on the C_Q fields, and the expected gage flows in QCA are formatted
// with "0.00" accordingly.
const std::string kGageFields = "<QvFields TagName=\"STREAMGAGES\">\n"
                                "<QvField TagName=\"NAME\" Name=\"STA_NAME\" Type=\"4\"/>\n"
                                "<QvField TagName=\"DA\" Name=\"DRNAREA\" Type=\"3\"/>\n"
                                "<QvField TagName=\"PREC\" Name=\"PRECIP\" Type=\"3\"/>\n"
                                "<QvField TagName=\"REGION\" Name=\"REGION\" Type=\"4\"/>\n"
                                "<QvField TagName=\"MSG\" Name=\"MSG\" Type=\"4\"/>\n"
                                "<QvField TagName=\"ELEV\" Name=\"ELEV\" Type=\"4\"/>\n" +
                                PeriodFields("RQ") + PeriodFields("QCA") +
                                PeriodFields("C_Q", "AdditionalParams=\"FORMAT=0.00\"") +
                                "</QvFields>\n";
// Both tags, DA and PREC, must also occur in the two lists above, because the command pairs the
// parameters by tag and throws if either list lacks one.
const std::string kParameterFields = "<QvFields TagName=\"QRFFIELDS\">\n"
                                     "<QvField TagName=\"DA\" Name=\"DRNAREA\" Alias=\"DA\"/>\n"
                                     "<QvField TagName=\"PREC\" Name=\"PRECIP\" Alias=\"PREC\"/>\n"
                                     "</QvFields>\n";

// The refusal cases leave one list out of the inside text to reach the matching message.
std::string Comparison(const std::string& inside)
{
    return "<BASINCOMPARISON>\n" + inside + "</BASINCOMPARISON>\n";
}

// The demo equations (North, region 12, and South, region 7) for the two-year flow.
double NorthQ2(double area, double precipitation)
{
    // In a ratio of two such flows the factor 10 cancels. For areas 50 and 25 and precipitation 30
    // and 7.5 it is 2 to the power 0.8, about 1.7411, times the square root of 4, so about 3.4822.
    return 10 * std::pow(area, 0.8) * std::sqrt(precipitation);
}
double SouthQ2(double area, double slope)
{
    // The tests pass a slope of 0, which makes the last factor 1, and the leading constant
    // cancels. Areas 50 and 100 then give 0.5 to the power 0.9, about 0.5359.
    return std::pow(10.0, 0.5) * std::pow(area, 0.9) * std::pow(10.0, 0.02 * slope);
}

// Supplies a watershed class and a gage class whose rows each stand for one situation, and helpers
// to open the map, run the command and read the table back. A test calls Configure and OpenMap
// before Click.
class BasinComparison : public WorkbookToolsTest
{
  protected:
    void SetUp() override
    {
        WorkbookToolsTest::SetUp();
        // Message boxes are answered with their defaults, so a run that shows one can finish and
        // its text can be checked afterwards.
        ui().SetAcceptDefaults(true);
        std::vector<std::string> flows;
        for (int t : kReturnPeriods)
            flows.push_back("C_Q" + std::to_string(t));
        std::vector<std::string> watershedFields = {"NERINID", "DRNAREA", "PRECIP"};
        watershedFields.insert(watershedFields.end(), flows.begin(), flows.end());
        // The first watershed is the one compared: its NERINID gives the table name BComp_1234,
        // and 123.456 shows the rounding to one decimal. The second exists so that two can be
        // selected in the refusal test.
        MakeClass("Watersheds", geometry::GeometryType::Polygon, watershedFields,
                  {{{"NERINID", "1234"},
                    {"DRNAREA", "50"},
                    {"PRECIP", "30"},
                    {"C_Q2", "123.456"},
                    {"C_Q5", "200"}},
                   {{"NERINID", "99"}, {"DRNAREA", "5"}}});
        std::vector<std::string> gageFields = {"STA_NAME", "REGION", "DRNAREA",
                                               "PRECIP",   "MSG",    "ELEV"};
        gageFields.insert(gageFields.end(), flows.begin(), flows.end());
        // Alpha has a region, a five-year flow and a message longer than the 100 characters kept;
        // Beta has no region; Gamma belongs to the other region. The last argument lists the text
        // columns, which is why ELEV can later take the word "high".
        MakeClass("Gages", geometry::GeometryType::Point, gageFields,
                  {{{"STA_NAME", "Alpha"},
                    {"REGION", "12"},
                    {"DRNAREA", "25"},
                    {"PRECIP", "7.5"},
                    {"C_Q2", "100"},
                    {"C_Q5", "150"},
                    {"MSG", std::string(150, 'm')}},
                   {{"STA_NAME", "Beta"}, {"REGION", ""}, {"DRNAREA", "10"}, {"C_Q2", "40"}},
                   {{"STA_NAME", "Gamma"},
                    {"REGION", "7"},
                    {"DRNAREA", "100"},
                    {"PRECIP", "30"},
                    {"C_Q2", "80"}}},
                  {"STA_NAME", "REGION", "MSG", "ELEV"});
    }

    // The layers as the request resolves them: the map's layers named after the tags.
    void OpenMap(bool saved = true)
    {
        // A fatal assertion inside a helper leaves that helper alone. The macro makes OpenMap
        // return as well, and the tests wrap their call to OpenMap in the same way.
        ASSERT_NO_FATAL_FAILURE(Open({"Watersheds", "Gages"}, saved));
        MapLayer("Watersheds")->SetName("WATERSHED");
        MapLayer("Gages")->SetName("STREAMGAGES");
        MapLayer("WATERSHED")->SetSelection({1});
        MapLayer("STREAMGAGES")->SetSelection({1, 2, 3});
    }

    void Click()
    {
        // Each click uses a new command object, so whatever a second run finds again comes from
        // the host, the store or the shared context, not from the command.
        auto command = std::make_shared<QRFBasinCompare>();
        command->OnCreate(app);
        command->OnClick();
    }

    // Reads the table named after watershed 1234. The refusal tests expect an empty result where
    // no table was made, and columns without a value read as the text "null".
    std::vector<Values> Rows()
    {
        return ReadTable("BComp_1234", {"FEATUREID", "STA_NAME", "DRNAREA", "MSG", "RQ2", "QCA2",
                                        "RQ5", "QCA5", "RQ100", "QCA100"});
    }

    const std::string kConfiguration = Comparison(kBasinFields + kGageFields + kParameterFields);
};

// Covers a full run and a repeated one. Rows are checked by position: the watershed is stored
// first and the gages follow in the order of the selection.
TEST_F(BasinComparison, ComparesTheWatershedWithEachGageAndShowsTheTable)
{
    Configure(kConfiguration);
    ASSERT_NO_FATAL_FAILURE(OpenMap());
    Click();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Basin Comparison is completed."});

    // The ratio of the gage's and the watershed's terms is the ratio of their two-year flows by
    // the demo equation of the gage's region.
    const double alpha = NorthQ2(50, 30) / NorthQ2(25, 7.5);
    const double gamma = SouthQ2(50, 0) / SouthQ2(100, 0);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    // The flow 123.456 appears as 123.5, while the ratio is 1 even for periods without a flow.
    // QCA100 is null because the watershed has no hundred-year flow to carry over.
    EXPECT_EQ(rows[0], (Values{{"FEATUREID", "1234"},
                               {"STA_NAME", "null"},
                               {"DRNAREA", "50"},
                               {"MSG", "null"},
                               {"RQ2", "1"},
                               {"QCA2", "123.5"},
                               {"RQ5", "1"},
                               {"QCA5", "200"},
                               {"RQ100", "1"},
                               {"QCA100", "null"}}));
    EXPECT_EQ(rows[1].at("STA_NAME"), "Alpha");
    // The tolerance is relative to the ratio, which allows for the rounding of the calculation and
    // of the way through text and back.
    EXPECT_NEAR(std::stod(rows[1].at("RQ2")), alpha, 1e-13 * alpha);
    // With a ratio of about 3.4822 the gage's flow of 100 becomes 348.22.
    EXPECT_EQ(rows[1].at("QCA2"), FormatNumber(100 * alpha, "0.00"));
    EXPECT_EQ(rows[1].at("RQ5"), "1"); // the demo has no five-year equation
    // With a ratio of 1 the gage's own five-year flow of 150 comes through unchanged.
    EXPECT_EQ(rows[1].at("QCA5"), "150");
    EXPECT_EQ(rows[1].at("MSG"), std::string(100, 'm'));
    // A gage without a region keeps what it holds itself.
    EXPECT_EQ(rows[2].at("STA_NAME"), "Beta");
    EXPECT_EQ(rows[2].at("RQ2"), "null");
    EXPECT_EQ(rows[2].at("QCA2"), "null");
    EXPECT_EQ(rows[3].at("STA_NAME"), "Gamma");
    EXPECT_NEAR(std::stod(rows[3].at("RQ2")), gamma, 1e-13 * gamma);
    // Gamma's flow of 80 shrinks to about 42.87, as its area is twice that of the watershed.
    EXPECT_EQ(rows[3].at("QCA2"), FormatNumber(80 * gamma, "0.00"));

    // Shown under its description; the selections are as the user left them.
    const auto& windows = app->TableWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->IsVisible());
    EXPECT_EQ(windows[0]->Table()->Name(), "Basin comparison for basin: 1234");
    EXPECT_EQ(MapLayer("STREAMGAGES")->Selection(), (std::vector<std::int64_t>{1, 2, 3}));
    // The status text is left from the last gage, so it also shows the count reaching the number
    // selected.
    EXPECT_EQ(app->GetStatusBar().Message(0), "Processing 3 of 3 Gage Stations. Name=Gamma");

    // A second run replaces the rows and reuses the window.
    MapLayer("STREAMGAGES")->SetSelection({3});
    Click();
    // One row for the watershed and one for Gamma: the four rows of the first run are gone rather
    // than added to.
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(app->TableWindows().size(), 1u);
}

// The failure is placed at the third gage on purpose: by then the old rows have been removed and
// new ones stored within the edit, so finding the old rows again shows that the whole edit was
// discarded.
TEST_F(BasinComparison, ARunThatFailsInTheGageLoopKeepsTheRowsOfTheLastRun)
{
    Configure(kConfiguration);
    ASSERT_NO_FATAL_FAILURE(OpenMap());
    Click();
    ASSERT_EQ(Rows().size(), 4u);
    // Gamma's elevation is a text the table's number column refuses.
    {
        auto gages =
            gdb::Workspace::Open((Folder() / "basins.gpkg").string())->OpenFeatureClass("Gages");
        // Row 3 is Gamma. The text fits the gage class, where ELEV is a text column, and is
        // refused when it is written to the comparison table.
        auto gamma = gages->GetRow(3);
        gamma->SetValue("ELEV", platform::com::Variant("high"));
        gamma->Store();
    }
    // Drops the completion message of the first run, so that the comparison below sees the second
    // run's messages alone.
    ui().ClearRecord();
    Click();
    // The step is the one after the last gage stored.
    const std::string reason = "The value \"high\" cannot be stored in the field \"ELEV\" of "
                               "\"BComp_1234\": Type mismatch: the String \"high\" cannot be "
                               "converted to a Double.";
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"From: QrfBasinCompare8," + reason +
                                                       " lNumber = 33\r\n8, " + reason});
    // Four rows alone could not tell old from new in every case, so the next check also looks at
    // which gage stands in the second row.
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows()[1].at("STA_NAME"), "Alpha");
}

// Each case changes one thing in a working setup and expects exactly one message. The texts are
// compared in full, so a change of wording in the command has to be made here too.
TEST_F(BasinComparison, RefusalsNameWhatIsMissingAndWriteNothing)
{
    const std::string config = "QuellithTools";
    const auto lib = Lib().string();
    {
        // A readable workbook with a sheet of another name, which gets past the file check and the
        // opening and fails at the search for Parameters. The file is written by workbook_close,
        // hence the check of its result.
        lxw_workbook* book = workbook_new((Lib() / "NoParameters.xlsx").c_str());
        workbook_add_worksheet(book, "DATA");
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
        // The content does not matter for this case: the expected message refuses the file as a
        // legacy workbook, with step 18, the one set before the opening.
        std::ofstream(Lib() / "Legacy.xls") << "legacy";
    }
    struct Case {
        std::string what, configuration;
        std::vector<std::int64_t> watersheds, gages;
        std::string text;
        // Stands last with a default, so the cases that keep the default workbook can leave it
        // out.
        bool withoutDefaultWorkbook = false;
    };
    // In the case without a workbook the configured path does not exist, yet the message names the
    // default location. The default file therefore has to be moved away as well for this message
    // to appear.
    const std::vector<Case> cases = {
        {"no comparison element",
         "",
         {1},
         {1},
         "BasinComparison Node is not found in the configuration: " + config + " Under QRFParams."},
        {"no basin fields",
         Comparison(kGageFields + kParameterFields),
         {1},
         {1},
         "BasinFields Node is not found in the configuration: " + config +
             "[QRFParams] under BasinComparison."},
        {"no gage fields",
         Comparison(kBasinFields + kParameterFields),
         {1},
         {1},
         "StreamGages Node is not found in the configuration: " + config +
             "[QRFParams] under BasinComparison."},
        {"two watersheds",
         kConfiguration,
         {1, 2},
         {1},
         "Please select one and only one feature in WATERSHED Layer."},
        {"no gage",
         kConfiguration,
         {1},
         {},
         "No features are selected in STREAMGAGES layer.\r\nPlease use the [Stream Gage "
         "Selection Function] to select stream gages."},
        {"no workbook",
         kConfiguration + "<EXCELDOCLOCATION>/nowhere/RC.xlsx</EXCELDOCLOCATION>",
         {1},
         {1},
         "Excel RegressionCalculation File: " + lib + "/RegressionCalculator.xlsx is not found.",
         true},
        {"no Parameters sheet",
         kConfiguration + "<EXCELDOCLOCATION>NoParameters.xlsx</EXCELDOCLOCATION>",
         {1},
         {1},
         "Parameters workseet is not found in " + lib + "/NoParameters.xlsx"},
        {"no parameter list",
         Comparison(kBasinFields + kGageFields),
         {1},
         {1},
         "Parameters node is not defined in the configuration: " + config + " Under QRFParams."},
        {"a legacy workbook",
         kConfiguration + "<EXCELDOCLOCATION>Legacy.xls</EXCELDOCLOCATION>",
         {1},
         {1},
         "From: QrfBasinCompare5,The workbook " + lib +
             "/Legacy.xls is a legacy .xls workbook, which is not read. Save it as an .xlsx "
             "workbook. lNumber = 18\r\n5, The workbook " +
             lib +
             "/Legacy.xls is a legacy .xls workbook, which is not read. Save it as an .xlsx "
             "workbook."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.configuration);
        if (c.withoutDefaultWorkbook)
            std::filesystem::rename(Lib() / "RegressionCalculator.xlsx", Lib() / "Away.xlsx");
        ASSERT_NO_FATAL_FAILURE(OpenMap());
        // Replaces the selections made by OpenMap, which has to run first because it also gives
        // the layers the names used here.
        MapLayer("WATERSHED")->SetSelection(c.watersheds);
        MapLayer("STREAMGAGES")->SetSelection(c.gages);
        ui().ClearRecord();
        Click();
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.text});
        // No rows and no window in any case: the refusals all come before the table is created,
        // including those raised while the workbook and the parameters are read.
        EXPECT_TRUE(Rows().empty());
        EXPECT_TRUE(app->TableWindows().empty());
        // Puts the workbook back for the cases that follow, which run in the same folder.
        if (c.withoutDefaultWorkbook)
            std::filesystem::rename(Lib() / "Away.xlsx", Lib() / "RegressionCalculator.xlsx");
    }
}

// Opens the map as an unsaved document. The one box shown carries the title that OnClick passes to
// the save check, and the comparison itself is not reached, so there are no rows.
TEST_F(BasinComparison, AnUnsavedDocumentGetsTheSaveRequest)
{
    Configure(kConfiguration);
    ASSERT_NO_FATAL_FAILURE(OpenMap(false));
    Click();
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].title, "QRF Basin Comparison.");
    EXPECT_TRUE(Rows().empty());
}

} // namespace
} // namespace basin::regression
