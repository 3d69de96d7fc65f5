// The gage ratios by hand: one exponent block per region read from a small workbook, the
// ratios and carried-over flows computed by hand from its exponents and the values.
#include "basin/regression/GageRatios.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "platform/com/NumberFormat.h"
#include "platform/office/Workbook.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <xlsxwriter.h>

namespace basin::regression
{
namespace
{

using framework::QvFields;

// Parameters: the names DRAINAGE, FOREST and PRECIP give the columns 3, 4 and 5; Region3 starts
// its block at row 10 and North at row 20; Region4's start is no number. Region 3's exponents:
// DRAINAGE 0.5 in every period but 5 (a text) and 10 (0); FOREST -0.5 and PRECIP 1 in period 2
// only. North: DRAINAGE 1 in every period.
void WriteWorkbook(const std::filesystem::path& path)
{
    lxw_workbook* book = workbook_new(path.c_str());
    workbook_add_worksheet(book, "DATA");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Parameters");
    // Takes rows and columns counted from 1, as ComputeGageRatios does, whereas the xlsxwriter
    // calls count from 0.
    auto number = [&](int row, int col, double v) {
        worksheet_write_number(sheet, lxw_row_t(row - 1), lxw_col_t(col - 1), v, nullptr);
    };
    number(1, 2, 3);
    number(1, 3, 4);
    number(1, 4, 5);
    number(2, 1, 10);
    number(3, 1, 20);
    // Row 3 and column 0, counted from 0, are cell A4, the one Region4 names, so that region is
    // defined but has no usable start.
    worksheet_write_string(sheet, 3, 0, "later", nullptr);
    for (int k = 0; k < 6; ++k) {
        // Index 1 is the 5-year row 11 and index 2 the 10-year row 12; they cover two ways for a
        // term to be missing, text and zero.
        if (k == 1)
            worksheet_write_string(sheet, lxw_row_t(10 + k - 1), 2, "n/a", nullptr);
        else
            number(10 + k, 3, k == 2 ? 0 : 0.5);
        number(20 + k, 3, 1);
    }
    // Only row 10, the 2-year one, gets exponents in columns 4 and 5; the blank cells below it
    // give no term.
    number(10, 4, -0.5);
    number(10, 5, 1);
    workbook_define_name(book, "DRAINAGE", "=Parameters!$B$1");
    workbook_define_name(book, "FOREST", "=Parameters!$C$1");
    workbook_define_name(book, "PRECIP", "=Parameters!$D$1");
    workbook_define_name(book, "Region3", "=Parameters!$A$2");
    workbook_define_name(book, "North", "=Parameters!$A$3");
    workbook_define_name(book, "Region4", "=Parameters!$A$4");
    workbook_define_name(book, "ElseWhere", "=DATA!$A$1");
    // The file is written when the workbook is closed, so it can be opened for reading only after
    // this.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

std::shared_ptr<framework::QvField> Field(const std::string& tag, const std::string& name,
                                          const std::string& alias = {},
                                          const std::string& params = {})
{
    auto field = QvFields::Create(tag, 0, 4, name, {}, 0, 0, alias);
    field->SetAdditionalParams(params);
    return field;
}

// Gives each test a fresh workbook and four field lists, and replaces the active UI driver so that
// message boxes are answered and recorded without a user. A test sets values by tag, calls Compute
// and reads the results with Value.
class GageRatiosTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        WriteWorkbook(m_folder / "RegressionCalculator.xlsx");
        m_book =
            std::make_unique<platform::office::Workbook>(m_folder / "RegressionCalculator.xlsx");
        m_driver->SetAcceptDefaults(true); // an OK box is answered OK
        // The driver returned is the one in force before; TearDown puts it back so that later
        // tests do not run with this one.
        m_previous = platform::ui::SetActiveDriver(m_driver);
        // The parameter list and the two value lists (their fields by tag).
        for (const auto& [tag, name, alias] :
             {std::tuple{"DA", "DRNAREA", "DRAINAGE"}, std::tuple{"FOR", "FORESTPCT", "FOREST"},
              std::tuple{"P25", "PRECIP25YR", "PRECIP"}}) {
            parameters.Add(Field(tag, name, alias), tag);
            watershed.Add(Field(tag, name), tag);
            gage.Add(Field(tag, name), tag);
        }
        for (int period : kReturnPeriods) {
            const std::string t = std::to_string(period);
            flows.Add(Field("RQ" + t, "RQ" + t), "RQ" + t);
            flows.Add(Field("QCA" + t, "QCA" + t), "QCA" + t);
            // Period 5 alone gets another format, so a test can tell whether its flow was written
            // with its own, as 123, or with the first period's, as 123.46.
            flows.Add(Field("C_Q" + t, "C_Q" + t, {}, period == 5 ? "FORMAT=0" : "FORMAT=0.00"),
                      "C_Q" + t);
        }
    }
    void TearDown() override { platform::ui::SetActiveDriver(m_previous); }

    void Set(QvFields& fields, const std::map<std::string, std::string>& values)
    {
        // Each tag has to be in the list, as the field found is used without a check; fields not
        // mentioned keep their values.
        for (const auto& [tag, value] : values)
            fields.GetQvFieldByTagName(tag)->SetValue(value);
    }
    std::string Value(const std::string& tag) { return flows.GetQvFieldByTagName(tag)->Value(); }
    void Compute(const std::string& region, int debug = 0)
    {
        // The columns have to be read before the ratios are computed. The result is true even for
        // a region without ratios, so the tests look at the flow fields to tell the difference.
        const auto& sheet = m_book->Sheet("Parameters");
        ReadParameterColumns(*m_book, sheet, parameters);
        EXPECT_TRUE(
            ComputeGageRatios(parameters, flows, gage, watershed, *m_book, sheet, region, debug));
    }

    QvFields parameters, watershed, gage, flows;
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver =
        std::make_shared<platform::ui::HeadlessDriver>();

    platform::testkit::TempFolder m_folder{"qv-gage-ratios"};
    std::unique_ptr<platform::office::Workbook> m_book;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST_F(GageRatiosTest, ReadsEachParametersColumnByItsAlias)
{
    parameters.GetQvFieldByTagName("P25")->SetAlias("ElseWhere"); // a name of another sheet
    parameters.GetQvFieldByTagName("P25")->SetValue("kept");
    ReadParameterColumns(*m_book, m_book->Sheet("Parameters"), parameters);
    EXPECT_EQ(parameters.GetQvFieldByTagName("DA")->Value(), "3");
    EXPECT_EQ(parameters.GetQvFieldByTagName("FOR")->Value(), "4");
    EXPECT_EQ(parameters.GetQvFieldByTagName("P25")->Value(), "kept");
}

// Exponent 0.5, watershed 100 and gage 25: the ratio 2 wherever DRAINAGE has its term; period 5
// (an exponent that is text) and 10 (exponent 0) have no term, so the ratio 1.
TEST_F(GageRatiosTest, RatioTwoForExponentOneHalfAndTheFlowsCarriedOver)
{
    Set(watershed, {{"DA", "100"}});
    Set(gage, {{"DA", "25"}});
    for (int period : kReturnPeriods)
        Set(flows, {{"C_Q" + std::to_string(period), "123.456"}});
    // The square root of 100 / 25 is 2, and 123.456 x 2 = 246.912 is written as 246.91. Forest and
    // precipitation have 2-year exponents too, but no values here, so they leave the ratio alone.
    Compute("3");
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"2", {"2", "246.91"}},  {"5", {"1", "123.46"}},  {"10", {"1", "123.46"}},
        {"25", {"2", "246.91"}}, {"50", {"2", "246.91"}}, {"100", {"2", "246.91"}}};
    // The format of the first period's flow ("0.00") serves every period, also 5 ("0").
    for (const auto& [period, values] : expected) {
        EXPECT_EQ(Value("RQ" + period), values.first) << period;
        EXPECT_EQ(Value("QCA" + period), values.second) << period;
    }
}

TEST_F(GageRatiosTest, AdjustmentsAndDropOuts)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> watershed, gage;
        double ratio2;
    };
    // Drainage brings this factor of 2 to every case but the last, so an expected ratio of just 2
    // means that the other parameter dropped out.
    const double drainage = std::sqrt(100.0 / 25.0);
    // In the first case forest gives (39 + 1) / (19 + 1) = 2, which to the power -0.5 is about
    // 0.707, so the whole ratio is about 1.414.
    const Case cases[] = {
        {"forest adds 1 to both",
         {{"DA", "100"}, {"FOR", "39"}},
         {{"DA", "25"}, {"FOR", "19"}},
         drainage * std::pow(40.0 / 20.0, -0.5)},
        {"forest 0 drops out before the 1 is added",
         {{"DA", "100"}, {"FOR", "0"}},
         {{"DA", "25"}, {"FOR", "20"}},
         drainage},
        {"precipitation takes 4.2 off both",
         {{"DA", "100"}, {"P25", "30"}},
         {{"DA", "25"}, {"P25", "14.2"}},
         drainage * (25.8 / 10.0)},
        {"precipitation 4.0 of the gage drops out after the 4.2",
         {{"DA", "100"}, {"P25", "30"}},
         {{"DA", "25"}, {"P25", "4.0"}},
         drainage},
        {"a value that is no number drops out",
         {{"DA", "100"}, {"P25", "n/a"}},
         {{"DA", "25"}, {"P25", "12"}},
         drainage},
        {"no parameter with usable values: ratio 1", {{"DA", ""}}, {{"DA", "25"}}, 1.0},
    };
    for (const Case& c : cases) {
        // Set changes only the tags it is given, so values left by the case before have to be
        // cleared first.
        for (auto* list : {&watershed, &gage})
            Set(*list, {{"DA", ""}, {"FOR", ""}, {"P25", ""}});
        Set(watershed, c.watershed);
        Set(gage, c.gage);
        Set(flows, {{"C_Q2", "10"}});
        Compute("3");
        EXPECT_NEAR(std::stod(Value("RQ2")), c.ratio2, 1e-12 * c.ratio2) << c.what;
        EXPECT_EQ(Value("QCA2"), platform::com::FormatNumber(10 * c.ratio2, "0.00")) << c.what;
    }
}

TEST_F(GageRatiosTest, RegionsByNumberOrByName)
{
    Set(watershed, {{"DA", "100"}});
    Set(gage, {{"DA", "25"}});
    // RQ2 and QCA2 start with recognisable texts, so the loop shows that a region without a usable
    // start leaves both alone instead of writing a ratio of 1.
    Set(flows, {{"RQ2", "gage's own"}, {"QCA2", "7"}, {"C_Q2", "10"}});
    for (const char* region : {"4", "9", "South"}) { // no number, no name, no name
        Compute(region);
        EXPECT_EQ(Value("RQ2"), "gage's own") << region;
        EXPECT_EQ(Value("QCA2"), "7") << region;
    }
    // 100 / 25 to the power 1 is 4, and the flow 10 becomes 40.00 in the format of C_Q2.
    Compute("North"); // exponent 1
    EXPECT_EQ(Value("RQ2"), "4");
    EXPECT_EQ(Value("QCA2"), "40.00");
}

// Exponents are listed whether or not their parameters have values: FORESTPCT and PRECIP25YR
// appear although neither has any. Each period ends with a line break, so periods 5 and 10, which
// have no terms, show as blank lines.
TEST_F(GageRatiosTest, DebugLevelTwoShowsTheExponentsOfEachPeriod)
{
    Set(watershed, {{"DA", "100"}});
    Set(gage, {{"DA", "25"}});
    Compute("3", 1);
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
    Compute("3", 2);
    ASSERT_EQ(m_driver->MessageBoxes().size(), 1u);
    EXPECT_EQ(m_driver->MessageBoxes()[0].text,
              "DRNAREA=0.5, FORESTPCT=-0.5, PRECIP25YR=1, \r\n\r\n\r\nDRNAREA=0.5, \r\n"
              "DRNAREA=0.5, \r\nDRNAREA=0.5, \r\n");
}

} // namespace
} // namespace basin::regression
