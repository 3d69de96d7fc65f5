// The two regression tools agree: for a gage and a watershed of one region, the gage ratio the
// basin comparison reads from a regression workbook is the ratio of the flows the batch
// regression computes for the two basins with the regression database's equations, and the
// gage's flow carried over is the watershed's own. Once with the workbook the build writes from
// the demo database, once with equations for every return period.
#include "basin/regression/GageRatios.h"
#include "basin/regression/GageToolsTestData.h"
#include "basin/regression/QRFBasinCompare.h"
#include "basin/regression/QRFBatch.h"
#include "basin/regression/RegressionWorkbookTestData.h"
#include "platform/com/NumberFormat.h"
#include "platform/outside/QrfTestDatabase.h"
#include "platform/testkit/OgrTable.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <xlsxwriter.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;

std::string PeriodFields(const std::string& prefix, const std::string& attributes = {})
{
    std::string xml;
    for (int t : kReturnPeriods)
        xml += "<QvField TagName=\"" + prefix + std::to_string(t) + "\" Name=\"" + prefix +
               std::to_string(t) + "\" Type=\"3\" " + attributes + "/>";
    return xml;
}

// The batch reads the area, precipitation and slope of a basin from the fields DRNAREA, PRECIP
// and SLOPE; the comparison pairs the watershed's and the gage's fields of the same names.
const std::string kQrfParams =
    "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
    "<QvFields TagName=\"QRFFIELDS\">"
    "<QvField TagName=\"Area2MI\" Name=\"DRNAREA\"/><QvField TagName=\"PREC\" Name=\"PRECIP\"/>"
    "<QvField TagName=\"SL\" Name=\"SLOPE\"/></QvFields>"
    "<BASINCOMPARISON>"
    "<QvFields TagName=\"BASINFIELDS\">"
    "<QvField TagName=\"FEATUREID\" Name=\"FEATUREID\" Type=\"1\"/>"
    "<QvField TagName=\"NAME\" Name=\"STA_NAME\" Type=\"4\" FieldWidth=\"50\"/>"
    "<QvField TagName=\"DA\" Name=\"DRNAREA\" Type=\"3\"/>"
    "<QvField TagName=\"PREC\" Name=\"PRECIP\" Type=\"3\"/>" +
    PeriodFields("RQ") + PeriodFields("QCA") + PeriodFields("C_Q") +
    "</QvFields>"
    "<QvFields TagName=\"STREAMGAGES\">"
    "<QvField TagName=\"NAME\" Name=\"STA_NAME\" Type=\"4\"/>"
    "<QvField TagName=\"DA\" Name=\"DRNAREA\" Type=\"3\"/>"
    "<QvField TagName=\"PREC\" Name=\"PRECIP\" Type=\"3\"/>"
    "<QvField TagName=\"REGION\" Name=\"REGION\" Type=\"4\"/>" +
    PeriodFields("RQ") + PeriodFields("QCA") +
    PeriodFields("C_Q", "AdditionalParams=\"FORMAT=0.00\"") +
    "</QvFields>"
    "<QvFields TagName=\"QRFFIELDS\">"
    "<QvField TagName=\"DA\" Name=\"DRNAREA\" Alias=\"DA\"/>"
    "<QvField TagName=\"PREC\" Name=\"PRECIP\" Alias=\"PREC\"/></QvFields>"
    "</BASINCOMPARISON></QvFunction>\n";

struct Basin {
    std::int32_t nerinId;
    double x, y; ///< lower left corner of a 100 m square
    double area, precipitation, slope;
};

struct Pair {
    std::string region;
    Basin watershed, gage;
    std::map<int, double> byHand; ///< Q<T>(watershed) / Q<T>(gage) by the equations, by T
};

class RegressionCrossCheck : public GageToolsTest
{
  protected:
    geometry::Geometry Box(double x0, double y0, double x1, double y1) const
    {
        auto box = geometry::Geometry::MakePolygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
        box.SetSpatialReference(sr);
        return box;
    }

    /// Watershed basins (batch flows Q<T>), the demo database's regions North (12) and South (7)
    /// with their parameter rows, and a stream gage class whose flows are filled in later.
    void MakeData(const std::vector<Basin>& basins)
    {
        std::vector<gdb::Field> fields = {gdb::Field::Make("NERINID", gdb::FieldType::Integer),
                                          gdb::Field::Make("DRNAREA", gdb::FieldType::Double),
                                          gdb::Field::Make("PRECIP", gdb::FieldType::Double),
                                          gdb::Field::Make("SLOPE", gdb::FieldType::Double)};
        for (int t : kReturnPeriods)
            fields.push_back(gdb::Field::Make("Q" + std::to_string(t), gdb::FieldType::Double));
        auto watersheds = MakeClass("Watersheds", geometry::GeometryType::Polygon, fields);
        for (const auto& b : basins)
            Add(*watersheds, Box(b.x, b.y, b.x + 100, b.y + 100),
                {{"NERINID", Variant(b.nerinId)},
                 {"DRNAREA", Variant(b.area)},
                 {"PRECIP", Variant(b.precipitation)},
                 {"SLOPE", Variant(b.slope)}});

        auto regions = MakeClass("Regions", geometry::GeometryType::Polygon,
                                 {gdb::Field::Make("REGIONID", gdb::FieldType::Integer)});
        Add(*regions, Box(0, 0, 1000, 1000), {{"REGIONID", Variant(std::int32_t(12))}});
        Add(*regions, Box(2000, 0, 3000, 1000), {{"REGIONID", Variant(std::int32_t(7))}});
        auto table = data->CreateTable(
            "GISParameters",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::Make("REGIONID", gdb::FieldType::Integer),
                         gdb::Field::Make("GISParameter", gdb::FieldType::String, 25),
                         gdb::Field::Make("Parameter", gdb::FieldType::String, 25),
                         gdb::Field::Make("ID", gdb::FieldType::Integer)}));
        for (const auto& [region, tag, code, id] :
             {std::tuple{12, "Area2MI", "DA", 1}, std::tuple{12, "PREC", "PREC", 2},
              std::tuple{7, "Area2MI", "DA", 1}, std::tuple{7, "SL", "SL", 3}}) {
            auto row = table->CreateRow();
            row->SetValue("REGIONID", Variant(std::int32_t(region)));
            row->SetValue("GISParameter", Variant(std::string(tag)));
            row->SetValue("Parameter", Variant(std::string(code)));
            row->SetValue("ID", Variant(std::int32_t(id)));
            row->Store();
        }

        std::vector<gdb::Field> gageFields = {
            gdb::Field::Make("STA_NAME", gdb::FieldType::String, 50),
            gdb::Field::Make("REGION", gdb::FieldType::String, 20),
            gdb::Field::Make("DRNAREA", gdb::FieldType::Double),
            gdb::Field::Make("PRECIP", gdb::FieldType::Double)};
        for (int t : kReturnPeriods)
            gageFields.push_back(
                gdb::Field::Make("C_Q" + std::to_string(t), gdb::FieldType::Double));
        MakeClass("Gages", geometry::GeometryType::Point, gageFields);
    }

    /// A gage at the outlet of a basin, with the basin's values and region and, as its flows,
    /// the batch flows of the basin.
    void AddGage(const std::string& name, const std::string& region, const Basin& basin,
                 const std::vector<std::optional<std::string>>& flows)
    {
        auto gages = gdb::Workspace::Open(DataPath())->OpenFeatureClass("Gages");
        auto point = geometry::Geometry::MakePoint({basin.x + 50, basin.y});
        point.SetSpatialReference(sr);
        std::vector<std::pair<std::string, Variant>> values = {
            {"STA_NAME", Variant(name)},
            {"REGION", Variant(region)},
            {"DRNAREA", Variant(basin.area)},
            {"PRECIP", Variant(basin.precipitation)}};
        for (std::size_t k = 0; k < kReturnPeriods.size(); ++k)
            if (flows[k])
                values.emplace_back("C_Q" + std::to_string(kReturnPeriods[k]),
                                    Variant(std::stod(*flows[k])));
        Add(*gages, point, values);
    }

    /// Runs the batch over the basins of every pair, gives each pair's gage the batch flows of
    /// its basin, compares each pair's watershed with its gage and checks, per return period,
    /// RQ<T> against Q<T>(watershed) / Q<T>(gage) and the hand ratio, and QCA<T> against the
    /// watershed's Q<T>. A period without an equation has no flow and the ratio 1.
    void CrossCheck(const std::vector<Pair>& pairs)
    {
        std::vector<Basin> basins;
        for (const auto& pair : pairs) {
            basins.push_back(pair.watershed);
            basins.push_back(pair.gage);
        }
        ASSERT_NO_FATAL_FAILURE(MakeData(basins));
        ASSERT_NO_FATAL_FAILURE(Start(
            {{"WATERSHED", "Watersheds"}, {"QRFIDRegions", "Regions"}, {"STREAMGAGES", "Gages"}}));

        std::vector<std::int64_t> all;
        for (std::size_t i = 0; i < basins.size(); ++i)
            all.push_back(static_cast<std::int64_t>(i + 1));
        MapLayer("WATERSHED")->SetSelection(all);
        std::string caption, summary;
        ReadMessageWindow(caption, summary);
        Click<QRFBatch>();
        ASSERT_EQ(caption, "QRF Computation Results:");
        const auto flows = platform::testkit::OgrFieldTexts(DataPath(), "Watersheds", Periods("Q"));
        ASSERT_EQ(flows.size(), basins.size()) << summary;

        for (std::size_t p = 0; p < pairs.size(); ++p)
            AddGage("Gage " + std::to_string(p + 1), pairs[p].region, pairs[p].gage,
                    flows.at(static_cast<std::int64_t>(2 * p + 2)));

        std::vector<std::string> columns = Periods("RQ");
        for (const auto& name : Periods("QCA"))
            columns.push_back(name);
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            const Pair& pair = pairs[p];
            SCOPED_TRACE("region " + pair.region);
            const auto& watershedQ = flows.at(static_cast<std::int64_t>(2 * p + 1));
            const auto& gageQ = flows.at(static_cast<std::int64_t>(2 * p + 2));

            MapLayer("WATERSHED")->SetSelection({static_cast<std::int64_t>(2 * p + 1)});
            MapLayer("STREAMGAGES")->SetSelection({static_cast<std::int64_t>(p + 1)});
            ui().AnswerMessageBox(platform::ui::kOk, "Basin Comparison is completed.");
            Click<QRFBasinCompare>();
            EXPECT_EQ(ui().PendingAnswers(), 0u);
            const auto table = platform::testkit::OgrFieldTexts(
                DataPath(), "BComp_" + std::to_string(pair.watershed.nerinId), columns);
            ASSERT_EQ(table.size(), 2u); // the watershed's row, the gage's
            const auto& gageRow = table.at(2);

            const std::size_t periods = kReturnPeriods.size();
            for (std::size_t k = 0; k < periods; ++k) {
                const int t = kReturnPeriods[k];
                SCOPED_TRACE("Q" + std::to_string(t));
                const auto& rq = gageRow[k];
                const auto& qca = gageRow[periods + k];
                ASSERT_TRUE(rq);
                const auto byHand = pair.byHand.find(t);
                if (byHand == pair.byHand.end()) {
                    EXPECT_FALSE(watershedQ[k]);
                    EXPECT_FALSE(gageQ[k]);
                    EXPECT_EQ(*rq, "1");
                    continue;
                }
                ASSERT_TRUE(watershedQ[k] && gageQ[k] && qca);
                const double batchRatio = std::stod(*watershedQ[k]) / std::stod(*gageQ[k]);
                EXPECT_NEAR(std::stod(*rq) / batchRatio, 1.0, 1e-9) << *rq << " vs " << batchRatio;
                EXPECT_NEAR(batchRatio / byHand->second, 1.0, 1e-9);
                // The gage's flow carried over is the watershed's own, to the gage flow's format.
                EXPECT_DOUBLE_EQ(std::stod(*qca),
                                 std::stod(platform::com::FormatNumber(
                                     std::stod(*gageQ[k]) * std::stod(*rq), "0.00")));
                EXPECT_NEAR(std::stod(*qca), std::stod(*watershedQ[k]), 0.005);
            }
        }
    }

    static std::vector<std::string> Periods(const std::string& prefix)
    {
        std::vector<std::string> names;
        for (int t : kReturnPeriods)
            names.push_back(prefix + std::to_string(t));
        return names;
    }
};

// North: log10 Q2 = 1.0 + 0.8 log10 DA + 0.5 log10 PREC. South: log10 Q2 = 0.5 + 0.9 log10 DA +
// 0.02 SL; its slope term is linear, which a ratio of powers cannot carry (the workbook has no
// exponent for it), so the South pair shares its slope. The precipitation that South's equation
// does not use differs, and so does the slope North's does not. Values have at most three
// decimals, as the regression document carries them.
const Basin kNorthWatershed{101, 100, 100, 42.5, 36, 3}, kNorthGage{102, 500, 500, 12.25, 20.5, 9};
const Basin kSouthWatershed{201, 2100, 100, 80, 30, 6.5},
    kSouthGage{202, 2500, 500, 30.125, 15, 6.5};

TEST_F(RegressionCrossCheck, BuiltWorkbookAndDemoDatabaseAgreeInBothRegions)
{
    Configure({}, kQrfParams);
    std::filesystem::copy_file(BuiltRegressionWorkbook(),
                               Folder() / "lib" / "RegressionCalculator.xlsx");
    CrossCheck({{"12",
                 kNorthWatershed,
                 kNorthGage,
                 {{2, std::pow(42.5 / 12.25, 0.8) * std::sqrt(36 / 20.5)}}},
                {"7", kSouthWatershed, kSouthGage, {{2, std::pow(80 / 30.125, 0.9)}}}});
}

// North's equations for all six return periods, in the regression database and as the exponent
// block of a workbook: the ratio of every period is read from its own row of the block.
TEST_F(RegressionCrossCheck, EveryReturnPeriodReadsItsOwnRowOfExponents)
{
    struct Equation {
        int period;
        double b0, da, prec;
    };
    const Equation equations[] = {{2, 1.0, 0.8, 0.5},    {5, 1.2, 0.75, 0.45},
                                  {10, 1.3, 0.72, 0.4},  {25, 1.45, 0.7, 0.35},
                                  {50, 1.55, 0.68, 0.3}, {100, 1.65, 0.66, 0.25}};
    platform::outside::testing_support::RegressionFixture fixture;
    std::string depVars, coefficients;
    for (std::size_t k = 1; k < std::size(equations); ++k) { // the 2-year one is the demo's
        const auto& e = equations[k];
        const std::string seq = std::to_string(k + 1);
        depVars += std::string(depVars.empty() ? "" : ", ") + "(12, " + seq + ", '" +
                   std::to_string(e.period) + "', " + std::to_string(e.period) + ", " +
                   std::to_string(e.b0) + ", 30, 0.1, 0, 8)";
        coefficients += std::string(coefficients.empty() ? "" : ", ") + "(12, " + seq + ", 1, " +
                        std::to_string(e.da) + ", 'LOG10'), (12, " + seq + ", 2, " +
                        std::to_string(e.prec) + ", 'LOG10')";
    }
    fixture.extra = {"INSERT INTO DEPVARS VALUES " + depVars,
                     "INSERT INTO COEFFICIENTS VALUES " + coefficients};
    std::filesystem::create_directories(Folder() / "lib");
    platform::outside::testing_support::WriteRegressionDatabase(
        (Folder() / "lib" / "QuiverelDb.sqlite").string(), fixture);
    Configure({}, kQrfParams);

    // Parameters: DA's exponents in column 3, PREC's in 4; Region12's block from row 10 on.
    lxw_workbook* book = workbook_new((Folder() / "lib" / "RegressionCalculator.xlsx").c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Parameters");
    worksheet_write_number(sheet, 0, 0, 3, nullptr);
    worksheet_write_number(sheet, 0, 1, 4, nullptr);
    worksheet_write_number(sheet, 1, 0, 10, nullptr);
    std::map<int, double> byHand;
    for (std::size_t k = 0; k < std::size(equations); ++k) {
        const auto& e = equations[k];
        const auto row = static_cast<lxw_row_t>(9 + k);
        worksheet_write_number(sheet, row, 1, e.b0, nullptr);
        worksheet_write_number(sheet, row, 2, e.da, nullptr);
        worksheet_write_number(sheet, row, 3, e.prec, nullptr);
        byHand[e.period] = std::pow(42.5 / 12.25, e.da) * std::pow(36 / 20.5, e.prec);
    }
    workbook_define_name(book, "DA", "=Parameters!$A$1");
    workbook_define_name(book, "PREC", "=Parameters!$B$1");
    workbook_define_name(book, "Region12", "=Parameters!$A$2");
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    CrossCheck({{"12", kNorthWatershed, kNorthGage, byHand}});
}

} // namespace
} // namespace basin::regression
