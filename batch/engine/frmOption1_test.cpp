/*
 * Drives the terrain dialog through the batch command and checks what it shows, refuses and
 * stores. Each test registers a script for the form first and then runs the command, which opens
 * the dialog and plays the script. One test compares the opening state with the configuration, one
 * feeds a single bad entry per run, and one accepts the dialog and inspects both the run
 * parameters and the configuration. They share a fixture with a raw DEM and a stream line but no
 * wall layers, so an accepted dialog ends in the message about the walls.
 */
#include "batch/engine/BatchTestFixture.h"
#include "platform/testkit/Dem.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>
#include <map>

namespace batch::engine
{
namespace
{

namespace geo = platform::geometry;
using tools::terrain::testing_support::AtCell;

constexpr const char* kTitle = "Terrain and Catchment Processing";

// Offers the layers and helpers the tests share. The helpers work on the configuration that the
// current context names, so a parameter set by one case stays in force for the next unless it is
// reset.
class Option1Dialog : public testing_support::BatchTest
{
  protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        // This name matters beyond the input list: the refusal of an output named like the raw DEM
        // is tested against it.
        AddGrid("RawDEM", platform::testkit::FractalDem(12, 10, 3));
        AddFeatures("AgreeStream", geo::GeometryType::Polyline,
                    {Line({AtCell(1.2, 0.5), AtCell(8.2, 11.5)})});
    }

    // A failed assertion leaves only this helper, not the calling test, which carries on with its
    // next statement.
    void SetBatchParam(const std::string& function, const std::string& param,
                       const std::string& value)
    {
        ASSERT_TRUE(Manager()->SetFunctionParam(Stagerun9Context::Instance().sConfigName, function,
                                                param, value));
    }

    // What the dialog shows when it opens (a box's text; an option "chosen" or not; "disabled"
    // added for a disabled box); the dialog is then cancelled.
    std::map<std::string, std::string> Shown()
    {
        std::map<std::string, std::string> shown;
        // The script only records what it finds, and its lambda holds a reference to the local
        // map. The command must therefore run before this function returns. If the dialog never
        // opened, the map would stay empty and the comparison in the caller would fail.
        ui().WhenFormShows("frmOption1")
            .Run("read the numbers",
                 [&](platform::ui::Form& form) {
                     for (const char* box :
                          {"txtBuffer", "txtSmooth", "txtSharp", "txtWallBuffer",
                           "txtBreachLineBuffer", "txtWallHeight", "txtFillLimit",
                           "txtNumberofCells", "txtPercentofCells", "txtAzimuth", "txtAltitude"}) {
                         const auto& control = form.GetControl(box);
                         shown[box] = control.Text() + (control.Enabled() ? "" : " disabled");
                     }
                     // Only chosen options get an entry. An option that is not chosen is missing
                     // from the map, so expected values must leave it out rather than list it as
                     // empty.
                     for (const char* option :
                          {"radFillAll", "radThreshold", "optNumCells", "optPercentCells"})
                         if (form.GetControl(option).Value() != 0)
                             shown[option] = "chosen";
                 })
            .Press("cmdCancel");
        RunBatch("clsOption1");
        return shown;
    }
};

TEST_F(Option1Dialog, TheClickShowsTheConfiguredNumbersOrTheirDefaults)
{
    // The percent is chosen by default, so the count's box is the disabled one and the percent's
    // box is not.
    const std::map<std::string, std::string> defaults = {
        {"txtBuffer", "5"},
        {"txtSmooth", "10"},
        {"txtSharp", "10"},
        {"txtWallBuffer", "0"},
        {"txtBreachLineBuffer", "0"},
        {"txtWallHeight", "10000"},
        {"txtFillLimit", "10"},
        {"radFillAll", "chosen"},
        {"txtNumberofCells", "10000 disabled"}, // the configured count, not the form's 5000
        {"txtPercentofCells", "1"},
        {"optPercentCells", "chosen"},
        {"txtAzimuth", "315"},
        {"txtAltitude", "45"}};
    // A case lists only its differences from the defaults. An empty map of changes therefore
    // states that the configured values must make no visible difference.
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, const char*, const char*>> params;
        std::map<std::string, std::string> changes; // "" removes a key
    };
    // The two switches read their values differently. The count is chosen by 1 alone, so -1 and 2
    // both leave the percent chosen. Fill All is chosen by whatever is not 0, even 0.5, which
    // rounding halves to even would have turned into 0. A height of "high" falls back to 10000,
    // while a buffer of 2.5 is shown unrounded although it stands for a number of cells.
    const std::vector<Case> cases = {
        {"an empty configuration",
         {{"DEMReconditioning", "StreamBufferNumCells", ""},
          {"BuildWalls", "WallHeight", ""},
          {"StreamDefinition", "ThresholdNumCells", ""},
          {"HillShade", "Azimuth", ""}},
         {}},
        {"letters and fractions",
         {{"BuildWalls", "WallHeight", "high"},
          {"DEMReconditioning", "StreamBufferNumCells", "2.5"}},
         {{"txtBuffer", "2.5"}}},
        {"the count chosen by exactly 1",
         {{"StreamDefinition", "ThresholdDefinedByNumCells", "1"}},
         {{"optNumCells", "chosen"},
          {"optPercentCells", ""},
          {"txtNumberofCells", "10000"},
          {"txtPercentofCells", "1 disabled"}}},
        {"-1 chooses the percent", {{"StreamDefinition", "ThresholdDefinedByNumCells", "-1"}}, {}},
        {"2 chooses the percent", {{"StreamDefinition", "ThresholdDefinedByNumCells", "2"}}, {}},
        {"fill all unless 0",
         {{"FillSinks", "FillAll", "0"}},
         {{"radFillAll", ""}, {"radThreshold", "chosen"}}},
        {"-1 fills all", {{"FillSinks", "FillAll", "-1"}}, {}},
        {"0.5 fills all", {{"FillSinks", "FillAll", "0.5"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [function, param, value] : c.params)
            SetBatchParam(function, param, value);
        // Each case starts from a fresh copy, so changes made for one case do not reach the next.
        auto expected = defaults;
        for (const auto& [key, value] : c.changes)
            if (value.empty())
                expected.erase(key);
            else
                expected[key] = value;
        EXPECT_EQ(Shown(), expected);
        EXPECT_TRUE(Messages().empty()); // a cancelled dialog ends the click silently
        // An empty value brings the default back, as the first case shows. The checks above do not
        // stop the test when they fail, so this reset still runs and one failing case does not
        // spoil the following ones.
        for (const auto& [function, param, value] : c.params)
            SetBatchParam(function, param, "");
    }
}

// Each case spoils a single box and leaves the others at values that pass, so exactly one message
// is expected.
TEST_F(Option1Dialog, OkRefusesEachBadBoxWithItsMessageInOrder)
{
    struct Case {
        std::string control, text, message;
        std::string option; // chosen before typing
    };
    // The entries lie close to the limits where that matters. 40000 exceeds the 32767 of a signed
    // 16-bit number, 1e400 is too large for a double, and -0.6 is refused because it rounds to -1.
    // AgreeDEM123456 has 14 characters, one more than the name the next test gets accepted. The
    // name " rawdem " shows that case and surrounding spaces do not count when it is compared with
    // the raw DEM.
    const std::vector<Case> cases = {
        {"txtWallHeight", "x", "Wall height is not a number!", ""},
        {"txtWallBuffer", "x", "Wall buffer value is not a number!", ""},
        {"txtWallBuffer", "40000", "Wall buffer value is not a number!", ""}, // beyond 16 bits
        {"txtBreachLineBuffer", "x", "Breach line buffer value is not a number!", ""},
        {"txtBuffer", "x", "Buffer value is not a number!", ""},
        {"txtSmooth", "1e400", "Smooth raise/drop value is not a number!", ""},
        {"txtSharp", "x", "Sharp raise/drop value is not a number!", ""},
        {"txtFillLimit", "", "Sink fill limit value is not a number!", ""}, // also with Fill All
        {"txtNumberofCells", "x", "Number of cell is invalid!", "optNumCells"},
        {"txtNumberofCells", "-0.6", "Number of cell is negative!", "optNumCells"},
        {"txtPercentofCells", "x", "Cell percent is invalid!", "optPercentCells"},
        {"txtPercentofCells", "-1", "Cell percent is negative!", "optPercentCells"},
        {"txtAzimuth", "x", "Azimuth is invalid!", ""},
        {"txtAzimuth", "-0.1", "Azimuth is negative!", ""},
        {"txtAltitude", "x", "Altitude is invalid!", ""},
        {"txtAltitude", "-1", "Altitude is negative!", ""},
        {"txtOutputs(0)", "AgreeDEM123456",
         "Grid name AgreeDEM123456 must be less than 13 characters!", ""},
        {"txtOutputs(12)", " rawdem ",
         "Ouput grids cannot have the same name as the input Raw DEM grid RawDEM!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control + " = " + c.text);
        auto& script = ui().WhenFormShows("frmOption1").Choose("cboInputs(0)", "RawDEM");
        // The option comes before the typing because the tests of count and percent apply only
        // while their own option is chosen. The percent is the default, so without this step
        // letters in the count would pass.
        if (!c.option.empty())
            script.Select(c.option);
        // A refused OK leaves the dialog open, so the script needs Cancel to end the run.
        script.Type(c.control, c.text).Press("cmdOK").Press("cmdCancel");
        RunBatch("clsOption1");
        // Comparing the whole list also catches a second message after the first. The assertion
        // stops the test on a mismatch, before the title of the first box is read.
        ASSERT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(ui().MessageBoxes().front().title, kTitle);
    }
}

// Types a different kind of value into each group of boxes, then compares the two places where the
// dialog leaves them: rounded numbers in the run's parameters, unchanged texts in the
// configuration.
TEST_F(Option1Dialog, OkStoresTheRunParametersAndWritesTheBoxesBackAsTyped)
{
    // Letters in the count pass while the percent is chosen; a feature class may be named like
    // the raw DEM; a name of exactly 13 characters passes.
    ui().WhenFormShows("frmOption1")
        .Choose("cboInputs(0)", "RawDEM")
        .Choose("cboInputs(1)", "AgreeStream")
        .Type("txtWallHeight", "250.5")
        .Type("txtWallBuffer", "2.5")
        .Type("txtBreachLineBuffer", "3.5")
        .Type("txtBuffer", "4")
        .Type("txtSmooth", "7.25")
        .Type("txtSharp", "3")
        .Type("txtFillLimit", "7")
        .Type("txtPercentofCells", "0.4")
        .Type("txtAzimuth", "300")
        .Type("txtAltitude", "0")
        .Select("optPercentCells")
        .Type("txtOutputs(0)", "AgreeDEM12345")
        .Press("cmdOK");
    RunBatch("clsOption1");
    // Without walls the chain refuses to start, after the dialog has done its part.
    ASSERT_FALSE(Messages().empty());
    // Only the first message is compared, so the test does not depend on whether others follow it.
    EXPECT_EQ(Messages().front(),
              "BuildWallsWk:20003:Problem with internal/external wall layers,Operation cancelled!");

    const auto& p = Stagerun9Context::Instance().batchParameters;
    EXPECT_EQ(p.WallHeight, 250.5);
    // The pair 2.5 and 3.5 pins the rounding down. Halves to even give 2 and 4, while cutting off
    // the fraction would give 2 and 3, and rounding halves up would give 3 and 4.
    EXPECT_EQ(p.WallBufferNumCells, 2); // halves to even
    EXPECT_EQ(p.BreachLineBufferNumCells, 4);
    EXPECT_EQ(p.StreamBufferNumCells, 4);
    EXPECT_EQ(p.SmoothDropRaise, 7.25);
    EXPECT_EQ(p.SharpDropRaise, 3);
    EXPECT_TRUE(p.FillAll);
    EXPECT_EQ(p.FillThreshold, 0); // not written while Fill All is chosen
    // The typed 0.4 is rounded to 0 for the run, while the configuration below keeps "0.4".
    EXPECT_EQ(p.ThresholdPercentCells, 0);
    EXPECT_FALSE(p.ThresholdDefinedByNumCells);
    EXPECT_EQ(p.Azimuth, 300);
    EXPECT_EQ(p.Altitude, 0);

    // Boxes that the run ignores are written back too: the fill limit of 7 despite Fill All, and
    // the count of 10000 although its box is disabled. The two options appear as "1" and "0".
    const std::vector<std::tuple<const char*, const char*, const char*>> written = {
        {"BuildWalls", "WallHeight", "250.5"},
        {"BuildWalls", "WallBufferNumCells", "2.5"},
        {"BuildWalls", "BreachLineBufferNumCells", "3.5"},
        {"DEMReconditioning", "StreamBufferNumCells", "4"},
        {"DEMReconditioning", "SmoothDropRaise", "7.25"},
        {"DEMReconditioning", "SharpDropRaise", "3"},
        {"FillSinks", "FillThreshold", "7"},
        {"FillSinks", "FillAll", "1"},
        {"StreamDefinition", "ThresholdNumCells", "10000"},
        {"StreamDefinition", "ThresholdPercentCells", "0.4"},
        {"StreamDefinition", "ThresholdDefinedByNumCells", "0"},
        {"HillShade", "Azimuth", "300"},
        {"HillShade", "Altitude", "0"}};
    // The function and parameter are added to the failure text because the loop checks all entries
    // with the same line.
    for (const auto& [function, param, value] : written)
        EXPECT_EQ(BatchParam(function, param), value) << function << "/" << param;
}

} // namespace
} // namespace batch::engine
