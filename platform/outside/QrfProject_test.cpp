/*
 * Checks the regression library against a small SQLite database, with the expected flows worked
 * out independently from hand-written equations. Three of the four tests go through Open, which
 * writes the database, creates the project by ProgID and opens it; they then load QRFproject text
 * and read the scenario it produces. The last test builds a bare project instead, because it is
 * about databases that fail to open.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/outside/QrfProject.h"
#include "platform/outside/QrfTestDatabase.h"
#include "platform/testkit/TempFolder.h"

#include <cmath>
#include <gtest/gtest.h>

namespace platform::outside
{
namespace
{

using testing_support::RegressionFixture;
using testing_support::WriteRegressionDatabase;

// The equations of the fixture, written out by hand.
double North(double da, double prec)
{
    // The log form equals 10 * da^0.8 * prec^0.5, so a zero or negative argument has no usable
    // result.
    return std::pow(10.0, 1.0 + 0.8 * std::log10(da) + 0.5 * std::log10(prec));
}
double South(double da, double sl)
{
    // SL enters untransformed, matching its 'NONE' row in COEFFICIENTS; only DA goes through a
    // logarithm.
    return std::pow(10.0, 0.5 + 0.9 * std::log10(da) + 0.02 * sl);
}

// The two DA values add up to the scenario area, 30.5 + 10.2 = 40.7, so the area weights sum to
// one. North comes first here although its identifier, 12, is the higher, which lets the test tell
// document order from database order.
const char* const kBoth = "<QRFproject state=\" XX\">\r\n<QRFScenario area=\"40.7\">\r\n"
                          "<QRFRegion name=\"North\" DA=\"30.5\" PREC=\"41.8\"/>\r\n"
                          "<QRFRegion name=\"South\" DA=\"10.2\" SL=\"5\"/>\r\n"
                          "</QRFScenario>\r\n</QRFproject>";
// North covers the whole 40.7, so its weight is one and the scenario's figures are North's own.
const char* const kNorth = "<QRFproject state=\" XX\">\r\n<QRFScenario area=\"40.7\">\r\n"
                           "<QRFRegion name=\"North\" DA=\"40.7\" PREC=\"41.8\"/>\r\n"
                           "</QRFScenario>\r\n</QRFproject>";

class RegressionLibrary : public ::testing::Test
{
  protected:
    std::shared_ptr<QrfProject> Open(const RegressionFixture& fixture = {})
    {
        const std::string path = (folder / "QuiverelDb.sqlite").string();
        // The file has to exist before OpenDatabase below, and the fixture's values are fixed from
        // here on.
        WriteRegressionDatabase(path, fixture);
        registry.Register(QrfProject::kProgId,
                          [] { return com::ObjectPtr(std::make_shared<QrfProject>()); });
        auto project = std::dynamic_pointer_cast<QrfProject>(registry.Create(QrfProject::kProgId));
        project->SetOption("SuppressMessages", 0, "QRF");
        // The server names the desktop file and may add a password: both reach the SQLite file.
        project->OpenDatabase((folder / "QuiverelDb.mdb").string() + ";PWD=secret");
        return project;
    }
    testkit::TempFolder folder{"qrf"};
    com::ComponentRegistry registry;
};

TEST_F(RegressionLibrary, AreaWeightedFlowsErrorsAndIntervals)
{
    const auto project = Open();
    ASSERT_TRUE(project->IsOpen());
    // The blanks around the code must not matter: the table holds 'XX', and the documents write "
    // XX".
    const auto state = project->State(" XX ");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->name, "Testland");
    ASSERT_EQ(state->regions.size(), 2u);
    EXPECT_EQ(state->regions[0]->name, "South"); // by identifier: 7, then 12
    EXPECT_EQ(state->regions[1]->parameters[1].code, "PREC");
    EXPECT_EQ(state->regions[1]->parameters[1].label, "PREC");
    EXPECT_EQ(state->regions[0]->parameters[1].units, "ft/mi");
    EXPECT_FALSE(project->State("YY"));

    project->LoadProject(kBoth);
    ASSERT_EQ(project->Scenarios().size(), 1u);
    const auto& both = *project->Scenarios()[0];
    EXPECT_DOUBLE_EQ(both.Area(), 40.7);
    ASSERT_EQ(both.Regions().size(), 2u);
    EXPECT_EQ(both.Regions()[0].region->name, "North");
    EXPECT_EQ(both.Regions()[0].region->depVars[0].name, "2");
    // Both equations take the whole scenario area, 40.7, as DA, not the region's own 30.5 or 10.2.
    // Those partial areas serve only as weights afterwards: (30.5 * 1253.90 + 10.2 * 111.85) /
    // 40.7 = 967.69.
    const double north = North(40.7, 41.8), south = South(40.7, 5);
    EXPECT_NEAR(north, 1253.90, 0.01);
    EXPECT_NEAR(south, 111.850, 0.001);
    ASSERT_EQ(both.Flows().size(), 1u);
    EXPECT_NEAR(both.Flows()[0], (30.5 * north + 10.2 * south) / 40.7, 1e-9);
    EXPECT_NEAR(both.Flows()[0], 967.69, 0.01);
    EXPECT_NEAR(both.StandardErrors()[0], (30.5 * 30 + 10.2 * 40) / 40.7, 1e-9);
    EXPECT_NEAR(both.EquivalentYears()[0], (30.5 * 5 + 10.2 * 3) / 40.7, 1e-9);
    // Both regions have SEP 0.1 in log10 units, so weighting changes nothing. The expected figure
    // is a percentage: 100 * sqrt(exp((0.1 * ln 10)^2) - 1) is about 23.33.
    EXPECT_NEAR(both.PredictionErrors()[0], 23.33, 0.005);
    EXPECT_EQ(both.ReturnPeriods(), std::vector<float>{2.0f});

    // A second load replaces the scenario instead of appending to the list, so index 0 now holds
    // North alone.
    project->LoadProject(kNorth);
    const auto& alone = *project->Scenarios()[0];
    EXPECT_NEAR(alone.Flows()[0], north, 1e-9);
    const auto intervals = alone.PredictionIntervals();
    // The limits are symmetric in log space, the flow divided and multiplied by 10^0.1645: 1253.90
    // / 1.4605 is about 858.5 and 1253.90 * 1.4605 about 1831.3.
    EXPECT_NEAR(intervals[0][0], 858.5, 0.05);
    EXPECT_NEAR(intervals[0][1], 1831.3, 0.05);
    EXPECT_NEAR(intervals[0][0], north * std::pow(10.0, -0.1645), 1e-9);
}

TEST_F(RegressionLibrary, WithoutPredictionErrorTheEstimationErrorAndNoIntervals)
{
    RegressionFixture fixture;
    // A zero SEP means there is no prediction error to build intervals from; EST is set so that
    // the two errors can be told apart. South keeps its SEP of 0.1, which has no effect because
    // kNorth leaves that region out.
    fixture.northSep = 0;
    fixture.northEst = 12.5;
    const auto project = Open(fixture);
    project->LoadProject(kNorth);
    const auto& scenario = *project->Scenarios()[0];
    EXPECT_EQ(scenario.PredictionErrors()[0], 0);
    EXPECT_EQ(scenario.EstimationErrors()[0], 12.5);
    EXPECT_THROW(scenario.PredictionIntervals(), Error);
}

TEST_F(RegressionLibrary, DocumentsItCannotComputeAreRefusedAndTheLastScenarioStays)
{
    const auto project = Open();
    project->LoadProject(kNorth);
    // Kept to compare identity, not contents: a refused document must leave this very scenario in
    // place, not an equal copy.
    const auto kept = project->Scenarios()[0];
    const std::string head = "<QRFproject state=\" XX\">\r\n<QRFScenario area=\"40.7\">\r\n";
    const std::string tail = "\r\n</QRFScenario>\r\n</QRFproject>";
    struct Case {
        std::string document, message;
    };
    // An empty PREC counts as missing, while -3 is present but fails because PREC is
    // log-transformed. A missing DA gets a message of its own, as it is the weight as well as a
    // parameter. The messages say XX without the blank that the document has.
    const std::vector<Case> cases = {
        {"<QRFproject state=\" XX\"><QRFScenario",
         "The QRFproject text is not a well-formed document."},
        {"<QRFproject state=\"YY\"><QRFScenario area=\"40.7\"/></QRFproject>",
         "The state YY is not in the regression database."},
        {head + "<QRFRegion name=\"East\" DA=\"1\"/>" + tail,
         "The region East is not a region of the state XX."},
        {head + "<QRFRegion name=\"North\" DA=\"40.7\"/>" + tail,
         "The region North has no value of PREC."},
        {head + "<QRFRegion name=\"North\" DA=\"40.7\" PREC=\"\"/>" + tail,
         "The region North has no value of PREC."},
        {head + "<QRFRegion name=\"North\" DA=\"40.7\" PREC=\"-3\"/>" + tail,
         "The value of PREC in the region North has no logarithm."},
        {head +
             "<QRFRegion name=\"North\" PREC=\"1\"/><QRFRegion name=\"South\" DA=\"1\" SL=\"1\"/>" +
             tail,
         "The region North has no area DA."},
        {"<QRFproject state=\"XX\"><QRFScenario area=\"0\"/></QRFproject>",
         "The scenario's area is not a positive number."},
        {"<QRFproject state=\"XX\"><QRFScenario area=\"3\"/></QRFproject>",
         "The scenario has no region."},
    };
    for (const auto& [document, message] : cases) {
        SCOPED_TRACE(document);
        try {
            project->LoadProject(document);
            // Non-fatal, so the remaining documents are still tried after one loads unexpectedly.
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.Description(), message);
        }
        EXPECT_EQ(project->Scenarios()[0], kept);
    }
}

TEST_F(RegressionLibrary, ADatabaseThatCannotBeReadNamesTheFileButNeverThePassword)
{
    QrfProject project;
    const std::string missing = (folder / "none.mdb").string();
    try {
        project.OpenDatabase(missing + ";PWD=secret");
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        // The message must quote the path as the caller gave it, with .mdb, but without the part
        // from the semicolon on.
        EXPECT_NE(e.Description().find(missing), std::string::npos) << e.Description();
        EXPECT_EQ(e.Description().find("secret"), std::string::npos) << e.Description();
    }
    EXPECT_FALSE(project.IsOpen());

    const std::string partial = (folder / "partial.sqlite").string();
    // The connection is a temporary that goes away at the end of this statement, before the
    // project opens the same file. With only States created, REGIONS is the table the error has to
    // name.
    db::Connection::Open(partial, true)
        ->Execute("CREATE TABLE States (statecode TEXT, state TEXT)");
    try {
        project.OpenDatabase(partial);
        ADD_FAILURE() << "opened";
    } catch (const Error& e) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the wording after the colon is left open.
        EXPECT_EQ(e.Description().rfind(
                      "The regression database " + partial + " has no usable table REGIONS: ", 0),
                  0u)
            << e.Description();
    }
    EXPECT_FALSE(project.IsOpen());
}

} // namespace
} // namespace platform::outside
