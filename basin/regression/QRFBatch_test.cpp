// "Batch Regression Computation" through the host: the flows of the regression database's
// equations computed by hand, one state per watershed, the folded QRFproject document exactly,
// names escaped, and a run that stops discarding every flow it wrote.
#include "basin/regression/BatchRegression.h"
#include "basin/regression/GageToolsTestData.h"
#include "basin/regression/QRFBatch.h"
#include "platform/com/NumberFormat.h"
#include "platform/host/MouseCursor.h"
#include "platform/outside/QrfTestDatabase.h"
#include "platform/testkit/OgrTable.h"
#include "platform/ui/MsgBox.h"

#include <array>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace basin::regression
{
namespace
{

using namespace testing_support;

// Beside the fixture's regions North (12) and South (7) of state XX, each with the statistics
// "2" and "10": the regions R1 (21), R2 (22) and "R3 & East" (23) of state YY, whose equations
// use DA and PREC as North's do.
//   North  log10 Q2 = 1.0 + 0.8 log10 DA + 0.5 log10 PREC   log10 Q10 = 1.5 + 0.7 log10 DA
//   South  log10 Q2 = 0.5 + 0.9 log10 DA + 0.02 SL          log10 Q10 = 1.0 + 0.8 log10 DA
//   R1-R3  log10 Q2 = 0.2 + 0.6 log10 DA + 0.1 log10 PREC, one statistic
// and for North and South the statistic "500", which the watersheds have no field for:
//   North  log10 Q500 = 2.0 + 0.5 log10 DA                 South  log10 Q500 = 1.8 + 0.6 log10 DA
const std::vector<std::string> kExtraRegression = {
    "INSERT INTO DEPVARS VALUES (12, 2, '10', 10, 1.5, 30, 0.1, 0, 8), "
    "(7, 2, '10', 10, 1.0, 40, 0.1, 0, 6), (12, 3, '500', 500, 2.0, 30, 0.1, 0, 8), "
    "(7, 3, '500', 500, 1.8, 40, 0.1, 0, 6)",
    "INSERT INTO COEFFICIENTS VALUES (12, 2, 1, 0.7, 'LOG10'), (7, 2, 1, 0.8, 'LOG10'), "
    "(12, 3, 1, 0.5, 'LOG10'), (7, 3, 1, 0.6, 'LOG10')",
    "INSERT INTO States VALUES ('YY', 'Otherland')",
    "INSERT INTO REGIONS VALUES (21, 'YY', 'R1'), (22, 'YY', 'R2'), (23, 'YY', 'R3 & East')",
    "INSERT INTO [PARAMETERS ] VALUES (1, 'DA', 21, 1, 100, 'square miles', 1), "
    "(2, 'PREC', 21, 10, 60, 'inches', 0), (1, 'DA', 22, 1, 100, 'square miles', 1), "
    "(2, 'PREC', 22, 10, 60, 'inches', 0), (1, 'DA', 23, 1, 100, 'square miles', 1), "
    "(2, 'PREC', 23, 10, 60, 'inches', 0)",
    "INSERT INTO DEPVARS VALUES (21, 1, '2', 2, 0.2, 30, 0.1, 0, 5), "
    "(22, 1, '2', 2, 0.2, 30, 0.1, 0, 5), (23, 1, '2', 2, 0.2, 30, 0.1, 0, 5)",
    "INSERT INTO COEFFICIENTS VALUES (21, 1, 1, 0.6, 'LOG10'), (21, 1, 2, 0.1, 'LOG10'), "
    "(22, 1, 1, 0.6, 'LOG10'), (22, 1, 2, 0.1, 'LOG10'), (23, 1, 1, 0.6, 'LOG10'), "
    "(23, 1, 2, 0.1, 'LOG10')"};

// The LOG10 equation turned back into powers: the constant 1.0 becomes the factor 10 and the
// coefficient 0.5 on PREC a square root. For 50 square miles and 36 inches that is 10 * 22.87 * 6,
// about 1372.
double North2(double da, double prec) { return 10.0 * std::pow(da, 0.8) * std::sqrt(prec); }
double North10(double da) { return std::pow(10.0, 1.5) * std::pow(da, 0.7); }
// SL enters the equation without a logarithm, so it stays in the exponent: an SL of 10 multiplies
// the flow by 10^0.2, about 1.585.
double South2(double da, double sl)
{
    return std::pow(10.0, 0.5) * std::pow(da, 0.9) * std::pow(10.0, 0.02 * sl);
}
double South10(double da) { return 10.0 * std::pow(da, 0.8); }
// The two Q500 equations serve the expected summary text alone, since the watershed class has no
// field to store that flow in.
double North500(double da) { return 100.0 * std::sqrt(da); }
double South500(double da) { return std::pow(10.0, 1.8) * std::pow(da, 0.6); }

// One row of the watershed class: the box to draw and the attribute values to store. areaMi is not
// derived from the box; a box of 100 by 100 may carry 50 square miles, and the scenario's area
// follows the attribute.
struct Watershed {
    double x0, y0, x1, y1;
    double areaMi, prec, sl;
};

// The helpers have an order: ConfigureBatch writes the database and the configuration, MakeData
// fills the data and starts the host on them, then the command is clicked, and Flows reads what
// was stored.
class Batch : public GageToolsTest
{
  protected:
    /// The configuration of QRFParams with these settings (the regression database of the
    /// test's folder unless they name one) and definitions, the database written with the
    /// extra statements.
    void ConfigureBatch(const std::string& settings, const std::string& definitions = kDefinitions)
    {
        // A test may configure several times in one folder, so each call starts without the
        // database file of the call before.
        const auto database = Folder() / "regression.sqlite";
        std::filesystem::remove(database);
        platform::outside::testing_support::RegressionFixture fixture;
        fixture.extra = kExtraRegression;
        platform::outside::testing_support::WriteRegressionDatabase(database.string(), fixture);
        // The settings name regression.mdb while the data is written to regression.sqlite beside
        // it, which is why the messages expected below show the .mdb path. The default path is
        // left out when the settings bring their own, so the element never stands there twice.
        const std::string path = settings.find("<VKFDATABASEPATH>") == std::string::npos
                                     ? "<VKFDATABASEPATH>" +
                                           (Folder() / "regression.mdb").string() +
                                           "</VKFDATABASEPATH>"
                                     : std::string();
        Configure({}, "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">" + path + settings +
                          definitions + "</QvFunction>\n");
    }
    // These tags are what the GISParameter column of the table in MakeData refers to. A row whose
    // tag is not defined here, such as FOREST, is skipped.
    static constexpr const char* kDefinitions = "<QvFields TagName=\"QRFFIELDS\">"
                                                "<QvField TagName=\"Area2MI\" Name=\"AREA2MI\"/>"
                                                "<QvField TagName=\"PREC\" Name=\"PREC\"/>"
                                                "<QvField TagName=\"SL\" Name=\"SL\"/></QvFields>";
    /// The watersheds, the regions (identifier and box) and the parameter table of the data,
    /// and the host started on them.
    void MakeData(const std::vector<Watershed>& watersheds,
                  const std::vector<std::pair<std::int32_t, std::array<double, 4>>>& regions)
    {
        // There are fields for Q2 and Q10 but none for Q500, so every run that reaches North's or
        // South's third statistic meets a flow it has no place for.
        auto watershedClass = MakeClass("Watersheds", geometry::GeometryType::Polygon,
                                        {gdb::Field::Make("AREA2MI", gdb::FieldType::Double),
                                         gdb::Field::Make("PREC", gdb::FieldType::Double),
                                         gdb::Field::Make("SL", gdb::FieldType::Double),
                                         gdb::Field::Make("Q2", gdb::FieldType::Double),
                                         gdb::Field::Make("Q10", gdb::FieldType::Double)});
        // The tests find the watersheds by object id, counted from 1 in the order of this list.
        for (const auto& w : watersheds)
            Add(*watershedClass, Box(w.x0, w.y0, w.x1, w.y1),
                {{"AREA2MI", Variant(w.areaMi)}, {"PREC", Variant(w.prec)}, {"SL", Variant(w.sl)}});
        auto regionClass = MakeClass("Regions", geometry::GeometryType::Polygon,
                                     {gdb::Field::Make("REGIONID", gdb::FieldType::Integer)});
        // An identifier may occur more than once in the list; each entry becomes a feature of its
        // own, which is how a test draws a region in several pieces.
        for (const auto& [id, box] : regions)
            Add(*regionClass, Box(box[0], box[1], box[2], box[3]), {{"REGIONID", Variant(id)}});
        auto table = data->CreateTable(
            "GISParameters",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::Make("REGIONID", gdb::FieldType::Integer),
                         gdb::Field::Make("GISParameter", gdb::FieldType::String, 25),
                         gdb::Field::Make("Parameter", gdb::FieldType::String, 25),
                         gdb::Field::Make("ID", gdb::FieldType::Integer)}));
        const auto row = [&](std::int32_t region, const char* tag, const char* code,
                             std::int32_t id) {
            auto entry = table->CreateRow();
            entry->SetValue("REGIONID", Variant(region));
            entry->SetValue("GISParameter", Variant(std::string(tag)));
            entry->SetValue("Parameter", Variant(std::string(code)));
            entry->SetValue("ID", Variant(id));
            entry->Store();
        };
        // Region 7 takes SL as its second parameter, as South's Q2 equation does; the others take
        // PREC. Region 99 gets rows too, although the regression database has no region or state
        // for it.
        for (const std::int32_t region : {12, 7, 21, 22, 23, 99}) {
            row(region, "Area2MI", "DA", 1);
            row(region, region == 7 ? "SL" : "PREC", region == 7 ? "SL" : "PREC", 2);
        }
        row(12, "", "EMPTY", 9);     // no tag: skipped
        row(12, "FOREST", "FOR", 8); // no such definition: skipped
        // The assertion only leaves this helper when the start fails, so the tests wrap the call
        // of MakeData in the same macro to stop as well.
        ASSERT_NO_FATAL_FAILURE(Start({{"WATERSHED", "Watersheds"}, {"QRFIDRegions", "Regions"}}));
    }
    geometry::Geometry Box(double x0, double y0, double x1, double y1) const
    {
        // The corners run counterclockwise from the lower left, and the first is not repeated at
        // the end.
        auto box = geometry::Geometry::MakePolygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
        box.SetSpatialReference(sr);
        return box;
    }
    /// Runs the command over all watersheds (OK to the question); the summary's text.
    std::string RunAll(std::size_t count)
    {
        // The question is expected only for two or more watersheds. With one watershed no answer
        // is queued, because it would be left over.
        if (count > 1)
            ui().AnswerMessageBox(platform::ui::kOk,
                                  "No feature is selected in layer Watersheds\r\nThe selected "
                                  "parameter(s) will be calculated for each feature.");
        std::string caption, summary;
        // The reader has to be in place before the click, since the summary window opens and
        // closes while the command runs. Both strings are filled by then, which is why the caption
        // is checked only afterwards.
        ReadMessageWindow(caption, summary);
        Click<QRFBatch>();
        EXPECT_EQ(caption, "QRF Computation Results:");
        return summary;
    }
    std::map<std::int64_t, std::vector<std::optional<std::string>>> Flows() const
    {
        // Keyed by object id, with Q2 at index 0 and Q10 at index 1; a null field comes back as an
        // empty optional. The values come from the data on disk, so an edit that was never saved
        // does not show.
        return platform::testkit::OgrFieldTexts(DataPath(), "Watersheds", {"Q2", "Q10"});
    }
};

void ExpectRelative(const std::optional<std::string>& text, double expected)
{
    // Leaves the helper before the text is dereferenced when the field is null. The comparison
    // below is of the ratio with 1, so the tolerance of 1e-9 means the same for a flow of 36 as
    // for one of 1372; the expected value must not be zero.
    ASSERT_TRUE(text);
    EXPECT_NEAR(std::stod(*text) / expected, 1.0, 1e-9) << *text << " vs " << expected;
}

TEST_F(Batch, FlowsAreTheEquationsWeightedByTheRegionsAreas)
{
    // With a threshold of 0.05, R2 is folded in the fourth watershed: it covers 30 of the box's
    // 1000 units of width, a share of 0.03. R1 takes it over and stands at 0.63.
    ConfigureBatch("<RegionThresholdPct>0.05</RegionThresholdPct>");
    // 1: inside North; 2: 60 % North, 40 % South; 3: no region; 4: R1, R2, R3 of the other
    // state at 0.60, 0.03 and 0.37.
    ASSERT_NO_FATAL_FAILURE(MakeData({{0, 200, 100, 300, 50, 36, 0},
                                      {0, 0, 1000, 100, 100, 25, 10},
                                      {5000, 5000, 5100, 5100, 10, 30, 0},
                                      {2000, 500, 3000, 600, 100, 36, 0}},
                                     {{12, {0, 0, 600, 1000}},
                                      {7, {600, 0, 1000, 1000}},
                                      {21, {2000, 0, 2600, 1000}},
                                      {22, {2600, 0, 2630, 1000}},
                                      {23, {2630, 0, 3000, 1000}}}));
    const std::string summary = RunAll(4);
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // Busy from the start, and left so by a run that completes.
    EXPECT_EQ(app->GetMouseCursor().History(), std::vector<int>{host::kCursorBusy});

    const auto flows = Flows();
    // The watershed outside every region is counted too: it keeps its row, only without flows. The
    // lookups by id below rely on all four rows being there.
    ASSERT_EQ(flows.size(), 4u);
    // Stored although the last statistic has no field: every flow that has one is written.
    ExpectRelative(flows.at(1)[0], North2(50, 36));
    ExpectRelative(flows.at(1)[1], North10(50));
    // The regions share the scenario's area in the equations and weigh by their own.
    ExpectRelative(flows.at(2)[0], 0.6 * North2(100, 25) + 0.4 * South2(100, 10));
    // At 100 square miles North gives 10^2.9, about 794.3, and South 10^2.6, about 398.1, so the
    // stored Q10 is 0.6 * 794.3 + 0.4 * 398.1, about 635.8.
    ExpectRelative(flows.at(2)[1], 0.6 * North10(100) + 0.4 * South10(100));
    // No region means no flow: the fields stay null and are not set to zero, which would read as a
    // computed result.
    EXPECT_FALSE(flows.at(3)[0]);
    EXPECT_FALSE(flows.at(3)[1]);
    // R1, R2 and R3 share one equation, so the weighted mean equals its plain result, about 35.94,
    // whatever the shares are. Folding therefore shows in the document and not in this flow.
    const double r = std::pow(10.0, 0.2) * std::pow(100.0, 0.6) * std::pow(36.0, 0.1);
    ExpectRelative(flows.at(4)[0], r);
    // The regions of state YY have the statistic "2" alone, so Q10 stays null for this watershed.
    EXPECT_FALSE(flows.at(4)[1]);

    // One flow line of the summary. The index counts the statistics from 1, and the flow and its
    // error are written with three decimals.
    const auto line = [](const std::string& period, int i, double flow, double error) {
        return "ReturnYears(" + std::to_string(i) + ")=" + period + "\t Flow(" + std::to_string(i) +
               ")=" + platform::com::FormatNumber(flow, "0.000") + "\t Errs(" + std::to_string(i) +
               ")=" + platform::com::FormatNumber(error, "0.000");
    };
    // DA in a region's element is that region's share of the area, 60 and 40 of 100, while the
    // scenario carries the whole, which is what the equations use. The errors are weighted like
    // the flows: 0.6 * 30 + 0.4 * 40 = 34. Watershed 3 still gets its document, with area 0.000
    // and a failure text in place of the flow lines. R1 stands after R3 because folding moves the
    // region that receives to the end.
    const std::string expected =
        "Feature: id=1\r\n"
        "<QRFproject state=\"XX\">\r\n<QRFScenario area=\"50.000\">\r\n"
        "<QRFRegion name=\"North\" DA=\"50.000\" PREC=\"36.000\"/>\r\n"
        "</QRFScenario>\r\n</QRFproject>\r\n" +
        line("2", 1, North2(50, 36), 30) + "\r\n" + line("10", 2, North10(50), 30) + "\r\n" +
        line("500", 3, North500(50), 30) +
        "\r\nFeature: id=2\r\n"
        "<QRFproject state=\"XX\">\r\n<QRFScenario area=\"100.000\">\r\n"
        "<QRFRegion name=\"North\" DA=\"60.000\" PREC=\"25.000\"/>\r\n"
        "<QRFRegion name=\"South\" DA=\"40.000\" SL=\"10.000\"/>\r\n"
        "</QRFScenario>\r\n</QRFproject>\r\n" +
        line("2", 1, 0.6 * North2(100, 25) + 0.4 * South2(100, 10), 34) + "\r\n" +
        line("10", 2, 0.6 * North10(100) + 0.4 * South10(100), 34) + "\r\n" +
        line("500", 3, 0.6 * North500(100) + 0.4 * South500(100), 34) +
        "\r\nFeature: id=3\r\n"
        "<QRFproject state=\"55\">\r\n<QRFScenario area=\"0.000\">\r\n"
        "</QRFScenario>\r\n</QRFproject>\r\n"
        "QRF Failled.  Check the input parameters."
        "\r\nFeature: id=4\r\n"
        "<QRFproject state=\"YY\">\r\n<QRFScenario area=\"100.000\">\r\n"
        "<QRFRegion name=\"R3 &amp; East\" DA=\"37.000\" PREC=\"36.000\"/>\r\n"
        "<QRFRegion name=\"R1\" DA=\"63.000\" PREC=\"36.000\"/>\r\n"
        "</QRFScenario>\r\n</QRFproject>\r\n" +
        line("2", 1, r, 30);
    // The whole text is compared, so the spelling of the messages, the line ends and the order of
    // watersheds, regions and statistics all count.
    EXPECT_EQ(summary, expected);
}

TEST_F(Batch, WithoutAThresholdNothingIsFoldedAndStoredShapesStayAsDrawn)
{
    // R1 lies in two pieces, both counted. The second watershed crosses itself: its regions
    // and its area come from a valid copy of it, and it is stored with its flows in the shape
    // it had.
    ConfigureBatch("");
    // The two pieces of R1 cover 300 units of width each, so together they make 60 of the 100
    // square miles in a single element. R2 keeps its 3.000, as no threshold is set.
    ASSERT_NO_FATAL_FAILURE(
        MakeData({{2000, 500, 3000, 600, 100, 36, 0}}, {{21, {2000, 0, 2300, 1000}},
                                                        {21, {2300, 0, 2600, 1000}},
                                                        {22, {2600, 0, 2630, 1000}},
                                                        {23, {2630, 0, 3000, 1000}}}));
    // The two diagonals cross at (2200, 750). That leaves two triangles, each with an upright side
    // of 100 and a height of 100, so 5,000 square metres apiece. The whole shape lies within the
    // first piece of R1.
    auto bowTie = geometry::Geometry::MakePolygon(
        {{{2100, 700}, {2300, 800}, {2300, 700}, {2100, 800}, {2100, 700}}});
    bowTie.SetSpatialReference(sr);
    // Added after MakeData, so it becomes feature 2 while the host is already running. SL is left
    // unset, which does no harm because R1's equation does not use it.
    Add(*data->OpenFeatureClass("Watersheds"), bowTie,
        {{"AREA2MI", Variant(1.0)}, {"PREC", Variant(36.0)}});
    // The shape is read back before the run and serves as the reference, so that anything storing
    // does to the ring is on both sides of the comparison at the end.
    const auto drawn = data->OpenFeatureClass("Watersheds")->GetFeature(2)->Shape();

    const auto summary = RunAll(2);
    EXPECT_NE(summary.find("<QRFScenario area=\"100.000\">\r\n"
                           "<QRFRegion name=\"R1\" DA=\"60.000\" PREC=\"36.000\"/>\r\n"
                           "<QRFRegion name=\"R2\" DA=\"3.000\" PREC=\"36.000\"/>\r\n"
                           "<QRFRegion name=\"R3 &amp; East\" DA=\"37.000\" PREC=\"36.000\"/>"),
              std::string::npos)
        << summary;
    const auto flows = Flows();
    ASSERT_EQ(flows.size(), 2u);
    // 200 m by 100 m in two triangles: 1 square mile over 10,000 square metres.
    EXPECT_NE(summary.find("Feature: id=2\r\n<QRFproject state=\"YY\">\r\n<QRFScenario "
                           "area=\"1.000\">\r\n<QRFRegion name=\"R1\" DA=\"1.000\""),
              std::string::npos)
        << summary;
    // Checks that a flow was stored for the crossed shape at all; without it, an unchanged shape
    // could simply mean that the feature was never written.
    EXPECT_TRUE(flows.at(2)[0]) << summary;
    const auto stored = gdb::Workspace::Open(DataPath())->OpenFeatureClass("Watersheds");
    EXPECT_EQ(stored->GetFeature(2)->Shape().ToWkt(), drawn.ToWkt());
}

TEST_F(Batch, AStateMissingStopsTheRunAndDiscardsEveryFlow)
{
    // Region 99 is in no state; the password goes into the connection but is never shown.
    ConfigureBatch("<VKFPWD>secret</VKFPWD>");
    // The first watershed lies in North and could be computed on its own. Its flows being null at
    // the end shows that the stop at the second one drops the whole edit session and not just the
    // failing watershed.
    ASSERT_NO_FATAL_FAILURE(
        MakeData({{0, 200, 100, 300, 50, 36, 0}, {0, 2000, 100, 2100, 5, 36, 0}},
                 {{12, {0, 0, 600, 1000}}, {99, {0, 1500, 600, 2500}}}));
    // RunAll does not fit here: it expects the summary window and checks its caption, while this
    // run ends in a message box.
    ui().AnswerMessageBox(platform::ui::kOk,
                          "No feature is selected in layer Watersheds\r\nThe selected "
                          "parameter(s) will be calculated for each feature.");
    // The text ends at "pwd=" with nothing behind it although the settings give a password, and it
    // shows the query's placeholder instead of the region's number.
    ui().AnswerMessageBox(
        platform::ui::kOk,
        "SQL=SELECT States.statecode, States.state, Regions.name, Regions.id FROM States "
        "INNER JOIN Regions ON States.statecode = Regions.statecode WHERE Regions.id = "
        "?\r\nReturns no recs on DRIVER={Desktop Database Driver (*.mdb)};DBQ=" +
            (Folder() / "regression.mdb").string() + ";pwd=");
    Click<QRFBatch>();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // A run that stops sets the cursor back to the arrow, unlike a completed one, which leaves it
    // busy.
    EXPECT_EQ(app->GetMouseCursor().History(),
              (std::vector<int>{host::kCursorBusy, host::kCursorArrow}));
    const auto flows = Flows();
    ASSERT_EQ(flows.size(), 2u);
    for (const auto& [oid, values] : flows)
        EXPECT_FALSE(values[0]) << oid;
    // The flows being gone is not enough: the edit session must be closed as well, or the document
    // would be left in editing after the failure.
    const auto editor = host::FindEditor(*app);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetEditState(), host::EditState::NotEditing);
}

TEST_F(Batch, BadInputIsNamedAndNothingIsWritten)
{
    // One kind of bad input with what the user sees. An empty window means that no message window
    // is expected before the message box.
    struct Case {
        std::string name;
        std::string settings, definitions;
        std::string window; ///< the message window's text, when one shows
        std::string message;
    };
    const std::string missing = (Folder() / "missing.mdb").string();
    // The region class made by MakeData has REGIONID and no ZONE, which is what the second case
    // fails on. In the third case a window comes first and the message box second; only the
    // beginning of the window's text is given, up to " and ".
    const std::vector<Case> cases = {
        {"no parameter definitions", "", "<QvFields TagName=\"OTHER\"/>", "",
         "Parameters not defined in the XML. lnumber =10"},
        {"no region identifier field", "<REGIONIDFIELD>ZONE</REGIONIDFIELD>", kDefinitions, "",
         "RegionID Field [ZONE] is not found in Region Layer: QRFIDRegions lnumber =22"},
        {"a database that does not open", "<VKFDATABASEPATH>" + missing + "</VKFDATABASEPATH>",
         kDefinitions, "QRF Database not found or read-only in:\r\n" + missing + "\r\n and ",
         "AdoConnectionFailed: DRIVER={Desktop Database Driver (*.mdb)};DBQ=" + missing +
             ";pwd=, lNumber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one test folder, so the data of the round before is cleared first.
        // Configuration and database are then written again before MakeData starts the host on
        // them.
        ResetData();
        ConfigureBatch(c.settings, c.definitions);
        ASSERT_NO_FATAL_FAILURE(
            MakeData({{0, 200, 100, 300, 50, 36, 0}}, {{12, {0, 0, 600, 1000}}}));
        std::string caption, window;
        if (!c.window.empty())
            ReadMessageWindow(caption, window);
        ui().AnswerMessageBox(platform::ui::kOk, c.message);
        Click<QRFBatch>();
        // An answer still queued here would mean that the expected message never appeared.
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        // Compares just the beginning of the window's text. Where no window is expected both sides
        // are empty, and the check passes by itself.
        EXPECT_EQ(window.substr(0, c.window.size()), c.window);
        const auto flows = Flows();
        ASSERT_EQ(flows.size(), 1u);
        EXPECT_FALSE(flows.at(1)[0]);
    }
}

TEST_F(Batch, AtDebugLevelOneTheWindowsShowNoPasswordAndTheCursorStays)
{
    // The blanks around the 0 are deliberate: the value must still be read as False, and the debug
    // window shows it as it stands, blanks included.
    ConfigureBatch("<VKFPWD>secret</VKFPWD><IGNORENODATA> 0 </IGNORENODATA>");
    const auto configuration = Folder() / "lib" / "QuellithTools.xml";
    std::stringstream text;
    text << std::ifstream(configuration).rdbuf();
    std::string debug = text.str();
    // The element to replace is 16 characters long. Were it not in the file, find would return
    // npos and replace would throw, so the test cannot pass by running at level 0.
    debug.replace(debug.find("<Debug>0</Debug>"), 16, "<Debug>1</Debug>");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // MakeData starts the host, which has to find the new level in it.
    std::ofstream(configuration) << debug;
    ASSERT_NO_FATAL_FAILURE(MakeData({{0, 200, 100, 300, 50, 36, 0}}, {{12, {0, 0, 600, 1000}}}));
    // The framework shows windows of its own at this level too, in the one window it shares,
    // which may still be open from the host's start on the document.
    framework::frmMessage::Shared()->Unload();
    std::vector<std::pair<std::string, std::string>> windows;
    // Twenty is an upper bound and not the number of windows expected. Some readers may stay
    // unused, and for that reason this test does not check for pending answers.
    for (int i = 0; i < 20; ++i)
        ui().WhenFormShows("frmMessage")
            .Run("read the window",
                 [&](platform::ui::Form& form) {
                     windows.emplace_back(form.Caption(), form.GetControl("txtMessage").Text());
                 })
            .CloseBox();
    Click<QRFBatch>();
    // Finds the first window whose text begins with the given words, since the framework's own
    // windows may come in between. If there is none the pair is empty and the comparison fails.
    const auto shown = [&](const std::string& start) {
        for (const auto& window : windows)
            if (window.second.rfind(start, 0) == 0)
                return window;
        return std::pair<std::string, std::string>{};
    };
    const std::string path = (Folder() / "regression.mdb").string();
    EXPECT_EQ(shown("pExtractParams."),
              (std::pair<std::string, std::string>{
                  "QRFBatch", "pExtractParams.bIgnoreNoData=False, s= 0  lnumber =5"}));
    const auto layers = shown("ConfigNodeName=");
    EXPECT_NE(layers.second.find("TagName=GISParameters"), std::string::npos) << layers.second;
    // The ending " lnumber =15" has 12 characters.
    EXPECT_EQ(layers.second.substr(layers.second.size() - 12), " lnumber =15");
    // Without a title of its own the window shows the framework's.
    EXPECT_EQ(shown("sconn=").second, "sconn=DRIVER={Desktop Database Driver (*.mdb)};DBQ=" + path +
                                          ";pwd=\r\nVKFDatabasePath=" + path + "\r\n");
    EXPECT_EQ(shown("Feature: id=1").first, "QRF Computation Results:");
    // Every window that was read is searched, the framework's own included, so the password must
    // not turn up in any of them.
    for (const auto& [caption, content] : windows)
        EXPECT_EQ(content.find("secret"), std::string::npos) << content;
    // At level 0 the history begins with the busy cursor; here the run leaves the cursor alone.
    EXPECT_TRUE(app->GetMouseCursor().History().empty());
    ExpectRelative(Flows().at(1)[0], North2(50, 36));
}

// Works on plain values without host or database, so the order and the sums of the folding can be
// checked alone.
TEST(BatchFolding, SmallRegionsGoIntoTheLargestWhichIsNeverFolded)
{
    struct Case {
        std::string name;
        std::vector<double> areas;
        double threshold;
        std::vector<std::pair<std::string, double>> kept;
    };
    // The threshold is a share of the total. For 60, 3 and 37 the share of R2 is 0.03, so R1
    // becomes 63 and goes to the end. With 30, 25, 25 and 20 against 0.45 every region is too
    // small, yet the largest stays and collects the full 100. With 10, 45 and 45 the earlier of
    // the equals takes the 10 and becomes 55.
    const std::vector<Case> cases = {
        {"R2 into R1, which moves last", {60, 3, 37}, 0.05, {{"3", 37}, {"1", 63}}},
        {"no threshold", {60, 3, 37}, 0, {{"1", 60}, {"2", 3}, {"3", 37}}},
        {"the largest below the threshold keeps everything", {30, 25, 25, 20}, 0.45, {{"1", 100}}},
        {"the first of two largest receives", {10, 45, 45}, 0.2, {{"3", 45}, {"2", 55}}},
        {"nothing small: the order stays", {50, 50}, 0.05, {{"1", 50}, {"2", 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BatchRegion> regions;
        double total = 0;
        for (std::size_t i = 0; i < c.areas.size(); ++i) {
            regions.push_back({std::to_string(i + 1), c.areas[i], {}, {}});
            total += c.areas[i];
        }
        FoldSmallRegions(regions, total, c.threshold);
        std::vector<std::pair<std::string, double>> kept;
        for (const auto& region : regions)
            kept.emplace_back(region.id, region.area);
        // Exact comparison of doubles holds here because the areas are small whole numbers, whose
        // sums carry no rounding. The order is compared as well.
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
} // namespace basin::regression
