// The dialogs of Wall + Fill, Agree + Fill and Fill: what the click shows, OK's tests in order,
// and what OK writes (its own members and configuration rows only).
#include "batch/variants/VariantsTestFixture.h"
#include "platform/ui/Form.h"

#include <gtest/gtest.h>
#include <map>

namespace batch::variants
{
namespace
{

using namespace testing_support;

// One row per dialog for the tests below. The two flags repeat the groups that the form's
// constructor switches on and decide which boxes are expected, typed into and tested; the fill,
// threshold and relief groups are common to the three dialogs.
struct Dialog {
    const char* command;
    const char* form;
    const char* title; // of OK's messages
    bool walls;
    bool reconditioning;
    std::vector<std::string> inputs; // chosen before OK
    // Index of the list of sink polygons. It moves with the groups in front of it: 4 behind the
    // wall lists, 2 behind the AGREE stream, 1 directly after the raw DEM.
    int sinkInput;
};
const std::vector<Dialog> kDialogs = {
    {"clsOption2",
     "frmOption2",
     "Batch Terrain Preprocessing - Option 2",
     true,
     false,
     {"RawDEM"},
     4},
    {"clsOption4",
     "frmOption4",
     "DEM AGREE, Fill Sinks, and Catchment Processing",
     false,
     true,
     {"RawDEM", "AgreeStream"},
     2},
    {"clsOption5",
     "frmOption5",
     "Fill Sinks and Catchment Processing",
     false,
     false,
     {"RawDEM"},
     1},
};

// Function and parameter names of the configuration rows. The tests go through the whole table for
// each dialog, including rows that the dialog does not own, so that a stray write shows up.
const std::vector<std::pair<const char*, const char*>> kParameters = {
    {"BuildWalls", "WallHeight"},
    {"BuildWalls", "WallBufferNumCells"},
    {"BuildWalls", "BreachLineBufferNumCells"},
    {"DEMReconditioning", "StreamBufferNumCells"},
    {"DEMReconditioning", "SmoothDropRaise"},
    {"DEMReconditioning", "SharpDropRaise"},
    {"FillSinks", "FillThreshold"},
    {"FillSinks", "FillAll"},
    {"StreamDefinition", "ThresholdNumCells"},
    {"StreamDefinition", "ThresholdPercentCells"},
    {"StreamDefinition", "ThresholdDefinedByNumCells"},
    {"HillShade", "Azimuth"},
    {"HillShade", "Altitude"}};

class VariantDialogs : public VariantTest
{
  protected:
    // Gives each row the same value. A failing ASSERT leaves only this helper, not the test that
    // called it.
    void SetAll(const std::string& value)
    {
        for (const auto& [function, param] : kParameters)
            ASSERT_TRUE(Manager()->SetFunctionParam(
                engine::Stagerun9Context::Instance().sConfigName, function, param, value));
    }

    // Scripts the choice of the inputs and returns the script still open, so the caller adds its
    // own typing and the button that closes the form. Position i in the inputs is the list
    // cboInputs(i).
    platform::ui::FormScript& Open(const Dialog& dialog)
    {
        auto& script = ui().WhenFormShows(dialog.form);
        for (std::size_t i = 0; i < dialog.inputs.size(); ++i)
            script.Choose("cboInputs(" + std::to_string(i) + ")", dialog.inputs[i]);
        return script;
    }
};

// With blank rows in the configuration the click has to fall back on the defaults. The form is
// read while it is shown and then cancelled, so no run starts.
TEST_F(VariantDialogs, TheClickShowsTheDefaultsOfAnEmptyConfigurationInTheOptionsOwnBoxes)
{
    // The boxes of the three dialogs together; a dialog without walls or reconditioning lacks some
    // of them.
    const char* const boxes[] = {"txtWallHeight", "txtWallBuffer",    "txtBreachLineBuffer",
                                 "txtBuffer",     "txtSmooth",        "txtSharp",
                                 "txtFillLimit",  "txtNumberofCells", "txtPercentofCells",
                                 "txtAzimuth",    "txtAltitude"};
    SetAll("");
    for (const Dialog& dialog : kDialogs) {
        SCOPED_TRACE(dialog.command);
        std::map<std::string, std::string> shown;
        ui().WhenFormShows(dialog.form)
            .Run("read the boxes",
                 [&](platform::ui::Form& form) {
                     // A box that the dialog lacks gives a null pointer and leaves no entry, so
                     // the final comparison catches a missing box as well as an extra one. The
                     // suffix records in the same string whether the box can be typed into.
                     for (const char* box : boxes)
                         if (const auto* control = form.FindControl(box))
                             shown[box] = control->Text() + (control->Enabled() ? "" : " disabled");
                     // The fill and threshold groups are on each of these dialogs, so their option
                     // buttons are fetched without a null test.
                     for (const char* option :
                          {"radFillAll", "radThreshold", "optNumCells", "optPercentCells"})
                         if (form.GetControl(option).Value() != 0)
                             shown[option] = "chosen";
                 })
            .Press("cmdCancel");
        RunBatch(dialog.command);
        EXPECT_TRUE(Messages().empty());
        // Percent is the default kind of threshold, which is why the box with the number of cells
        // shows its value but is disabled.
        std::map<std::string, std::string> expected = {
            {"txtFillLimit", "10"},
            {"radFillAll", "chosen"},
            {"txtNumberofCells", "10000 disabled"}, // the configured count, not the form's 5000
            {"txtPercentofCells", "1"},
            {"optPercentCells", "chosen"},
            {"txtAzimuth", "315"},
            {"txtAltitude", "45"}};
        // Only the dialogs that have a group add its boxes to the expectation; for "Fill" the map
        // stays at the common seven entries.
        if (dialog.walls)
            expected.insert(
                {{"txtWallHeight", "10000"}, {"txtWallBuffer", "0"}, {"txtBreachLineBuffer", "0"}});
        if (dialog.reconditioning)
            expected.insert({{"txtBuffer", "5"}, {"txtSmooth", "10"}, {"txtSharp", "10"}});
        EXPECT_EQ(shown, expected);
    }
}

// Each case spoils one box and leaves the others as the dialog shows them, so the single message
// expected can come only from that box.
TEST_F(VariantDialogs, OkRefusesEachBadBoxWithItsMessageInOrder)
{
    struct Case {
        std::string control, text, message;
        // Needed where the box depends on an option button: the box of the threshold kind that is
        // not chosen is neither enabled nor tested. An empty name means that there is nothing to
        // select.
        std::string option; // chosen before typing
    };
    // Beside plain text the cases probe the limits. "3e9" is above the 32-bit maximum of
    // 2147483647, "-0.6" is negative because it rounds to -1, and "1e400" is beyond the range of a
    // double. The angles are not rounded first: "-0.1" is already negative. The blank fill limit
    // is refused even while radFillAll is chosen.
    const std::vector<Case> common = {
        {"txtFillLimit", "", "Sink fill limit value is not a number!", "radFillAll"},
        {"txtNumberofCells", "x", "Number of cell is invalid!", "optNumCells"},
        {"txtNumberofCells", "3e9", "Number of cell is invalid!", "optNumCells"},
        {"txtNumberofCells", "-0.6", "Number of cell is negative!", "optNumCells"},
        {"txtPercentofCells", "x", "Cell percent is invalid!", "optPercentCells"},
        {"txtPercentofCells", "-1", "Cell percent is negative!", "optPercentCells"},
        {"txtAzimuth", "x", "Azimuth is invalid!", ""},
        {"txtAzimuth", "-0.1", "Azimuth is negative!", ""},
        {"txtAltitude", "1e400", "Altitude is invalid!", ""},
        {"txtAltitude", "-1", "Altitude is negative!", ""},
    };
    // "40000" gets the same message as text would, so for the buffers the range is part of being a
    // number. The last two cases test grid names, which among these dialogs only "Wall + Fill"
    // does itself: NerinDEM123456 has 14 characters, one above the limit of 13, and " rawdem "
    // equals RawDEM once blanks and case are ignored.
    const std::vector<Case> walls = {
        {"txtWallHeight", "x", "Wall height is not a number!", ""},
        {"txtWallBuffer", "40000", "Wall buffer value is not a number!", ""},
        {"txtBreachLineBuffer", "x", "Breach line buffer value is not a number!", ""},
        {"txtOutputs(1)", "NerinDEM123456",
         "Grid name NerinDEM123456 must be less than 13 characters!", ""},
        {"txtOutputs(11)", " rawdem ",
         "Ouput grids cannot have the same name as the input Raw DEM grid RawDEM!", ""},
    };
    // The same kinds of bad value for the reconditioning group; this dialog leaves the grid names
    // to the input processor, so there are no name cases.
    const std::vector<Case> reconditioning = {
        {"txtBuffer", "40000", "Buffer value is not a number!", ""},
        {"txtSmooth", "x", "Smooth raise/drop value is not a number!", ""},
        {"txtSharp", "x", "Sharp raise/drop value is not a number!", ""},
    };
    for (const Dialog& dialog : kDialogs) {
        std::vector<Case> cases = common;
        if (dialog.walls)
            cases.insert(cases.end(), walls.begin(), walls.end());
        if (dialog.reconditioning)
            cases.insert(cases.end(), reconditioning.begin(), reconditioning.end());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dialog.command) + ": " + c.control + " = " + c.text);
            auto& script = Open(dialog);
            if (!c.option.empty())
                script.Select(c.option);
            // A refused OK keeps the form open, so the Cancel that follows closes it and ends the
            // command.
            script.Type(c.control, c.text).Press("cmdOK").Press("cmdCancel");
            RunBatch(dialog.command);
            // Exactly one message proves two things: the first failed test ended the checking, and
            // neither OK nor Cancel started a run.
            ASSERT_EQ(Messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(ui().MessageBoxes().front().title, dialog.title);
        }
    }
}

// Follows one accepted OK to both places it writes to, the parameters in memory and the rows of
// the configuration, and checks that values of absent groups stay as they were.
TEST_F(VariantDialogs, OkWritesItsOwnMembersAndRowsOnly)
{
    // A polygon class without features makes the runs with a fill stop at the check of their
    // inputs. OK has written its values by then, and no step spends time or changes data.
    AddFeatures("EmptySinks", platform::geometry::GeometryType::Polygon, {});
    const auto rawPath = Folder() / "input" / "RawDEM.tif";
    const auto raw = platform::raster::RasterDataset::Open(rawPath).Read();
    for (const Dialog& dialog : kDialogs) {
        SCOPED_TRACE(dialog.command);
        // A marker that is typed nowhere below: a row that still holds 99 afterwards was not
        // written.
        SetAll("99");
        // A reference, because the run changes this very object; the copy taken below keeps the
        // values from before the run.
        auto& p = engine::Stagerun9Context::Instance().batchParameters;
        // The numbers 1 to 11 all differ, so a value that lands in the wrong member is noticed.
        p = {1, 2, 3, 4, 5, 6, true, 7, 8, 9, true, 10, 11, false};
        const engine::BatchParameters before = p;

        auto& script = Open(dialog);
        if (dialog.walls)
            script.Type("txtWallHeight", "250.5")
                .Type("txtWallBuffer", "2.5")
                .Type("txtBreachLineBuffer", "3.5")
                .Type("txtOutputs(7)", "Catchment12345"); // a class name is not tested
        if (dialog.reconditioning)
            script.Type("txtBuffer", "4").Type("txtSmooth", "7.25").Type("txtSharp", "3");
        // Choosing radThreshold turns the filling of all sinks off, and choosing percent keeps the
        // number of cells from being written. The altitude of 0 shows that the lower limit itself
        // is accepted.
        script.Select("radThreshold")
            .Type("txtFillLimit", "7")
            .Select("optPercentCells")
            .Type("txtPercentofCells", "2.5")
            .Type("txtAzimuth", "300")
            .Type("txtAltitude", "0");
        // The sink list is chosen last, after the common typing, since its index differs from
        // dialog to dialog.
        script.Choose("cboInputs(" + std::to_string(dialog.sinkInput) + ")", "EmptySinks")
            .Press("cmdOK");
        RunBatch(dialog.command);

        // The run refuses before its first step: no walls, or sinks without features.
        const std::map<std::string, std::vector<std::string>> refusals = {
            {"clsOption2",
             {"BuildWallsWk:20003:Problem with internal/external wall layers,Operation "
              "cancelled!",
              "Error occurred while performing Batch Terrain Preprocessing!\nError occurred "
              "while checking the input layers, before the first step!"}},
            {"clsOption4",
             {"FillSinksWk:20003:Problem with input layer for Sink Polygon: EmptySinks.",
              "Error occurred while performing Batch Terrain Preprocessing!\nError occurred "
              "while checking the input layers, before the first step!"}},
            {"clsOption5",
             {"FillSinksWk:20003:Problem with input layer for Sink Polygon: EmptySinks.",
              "Error occurred while performing Batch Terrain Preprocessing!\nError occurred "
              "while checking the input layers, before the first step!"}},
        };
        // The whole list is compared, so the refusal before the first step must be the only
        // outcome. With walls the missing wall layers are reported, not the empty sinks.
        EXPECT_EQ(Messages(), refusals.at(dialog.command));
        // Cell by cell the raw DEM is what it was before the run, so the refusal came before it
        // was touched.
        EXPECT_EQ(platform::raster::RasterDataset::Open(rawPath).Read(), raw);

        // A member follows the typed text only if the dialog has its group; otherwise it must
        // equal the copy.
        EXPECT_EQ(p.WallHeight, dialog.walls ? 250.5 : before.WallHeight);
        // Halves go to the even neighbour when a member is an integer: 2.5 becomes 2 here and 3.5
        // becomes 4 below. Rounding halves up would give 3 and 4.
        EXPECT_EQ(p.WallBufferNumCells, dialog.walls ? 2 : before.WallBufferNumCells);
        EXPECT_EQ(p.BreachLineBufferNumCells, dialog.walls ? 4 : before.BreachLineBufferNumCells);
        EXPECT_EQ(p.StreamBufferNumCells, dialog.reconditioning ? 4 : before.StreamBufferNumCells);
        EXPECT_EQ(p.SmoothDropRaise, dialog.reconditioning ? 7.25 : before.SmoothDropRaise);
        EXPECT_EQ(p.SharpDropRaise, dialog.reconditioning ? 3 : before.SharpDropRaise);
        EXPECT_FALSE(p.FillAll);
        EXPECT_EQ(p.FillThreshold, 7);
        EXPECT_EQ(p.ThresholdNumCells, before.ThresholdNumCells); // not written under Percent
        EXPECT_EQ(p.ThresholdPercentCells, 2);                    // halves to even
        EXPECT_FALSE(p.ThresholdDefinedByNumCells);
        EXPECT_EQ(p.Azimuth, 300);
        EXPECT_EQ(p.Altitude, 0);

        // The rows keep the text as typed, so "2.5" stays in the configuration while the member
        // holds 2. Flags are stored as "0" when off. ThresholdNumCells is still 99 because percent
        // was chosen.
        const std::map<std::string, std::string> typed = {
            {"BuildWalls/WallHeight", "250.5"},
            {"BuildWalls/WallBufferNumCells", "2.5"},
            {"BuildWalls/BreachLineBufferNumCells", "3.5"},
            {"DEMReconditioning/StreamBufferNumCells", "4"},
            {"DEMReconditioning/SmoothDropRaise", "7.25"},
            {"DEMReconditioning/SharpDropRaise", "3"},
            {"FillSinks/FillThreshold", "7"},
            {"FillSinks/FillAll", "0"},
            {"StreamDefinition/ThresholdNumCells", "99"},
            {"StreamDefinition/ThresholdPercentCells", "2.5"},
            {"StreamDefinition/ThresholdDefinedByNumCells", "0"},
            {"HillShade/Azimuth", "300"},
            {"HillShade/Altitude", "0"}};
        for (const auto& [function, param] : kParameters) {
            const std::string key = std::string(function) + "/" + param;
            // Rows of the fill, threshold and relief belong to each dialog; wall and
            // reconditioning rows only to those with the group. For clsOption5, for instance,
            // DEMReconditioning/StreamBufferNumCells is not owned and must still read 99.
            const bool owned =
                (std::string(function) != "BuildWalls" || dialog.walls) &&
                (std::string(function) != "DEMReconditioning" || dialog.reconditioning);
            EXPECT_EQ(BatchParam(function, param), owned ? typed.at(key) : "99") << key;
        }
    }
}

} // namespace
} // namespace batch::variants

namespace batch::variants
{
namespace
{

using namespace testing_support;

// The one-page dialog of Catchment Processing Only, with flow grids of any cells to choose.
class CatchmentOnlyDialog : public VariantDialogs
{
  protected:
    // The base fixture is set up first, as the grids are added to what it prepares. Their cells
    // are terrain heights and not flow codes: enough for the dialog, which looks at names, but
    // refused by the run when it checks its inputs.
    void SetUp() override
    {
        VariantDialogs::SetUp();
        AddGrid("FlowDir", platform::testkit::FractalDem(12, 10, 5));
        AddGrid("FlowAcc", platform::testkit::FractalDem(12, 10, 6));
    }
    // Chooses the three inputs of this dialog and leaves the rest to the caller. Declaring it here
    // hides the base class's Open, which takes a Dialog.
    platform::ui::FormScript& Open()
    {
        return ui()
            .WhenFormShows("frmOption3")
            .Choose("cboInputs(0)", "RawDEM")
            .Choose("cboInputs(1)", "FlowDir")
            .Choose("cboInputs(2)", "FlowAcc");
    }
};

// Takes the dialog through the same three questions in one test: what it shows, what it refuses
// and what it writes. Each part sets the configuration or the parameters it depends on anew.
TEST_F(CatchmentOnlyDialog, ShowsTheDefaultsRefusesEachBadBoxAndWritesItsOwnRowsOnly)
{
    SetAll("");
    std::map<std::string, std::string> shown;
    ui().WhenFormShows("frmOption3")
        .Run("read the boxes",
             [&](platform::ui::Form& form) {
                 // The first three names belong to groups that this dialog does not have. They are
                 // asked for so that their absence from the map is tested as well.
                 for (const char* box :
                      {"txtFillLimit", "txtWallHeight", "txtBuffer", "txtNumberofCells",
                       "txtPercentofCells", "txtAzimuth", "txtAltitude"})
                     if (const auto* control = form.FindControl(box))
                         shown[box] = control->Text() + (control->Enabled() ? "" : " disabled");
                 for (const char* option : {"optNumCells", "optPercentCells"})
                     if (form.GetControl(option).Value() != 0)
                         shown[option] = "chosen";
                 // A one-page dialog still has the tab control, but it must not be visible.
                 shown["tabs"] = form.GetControl("tabRTF").Visible() ? "shown" : "none";
             })
        .Press("cmdCancel");
    RunBatch("clsOption3");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"txtNumberofCells", "10000 disabled"},
                                                         {"txtPercentofCells", "1"},
                                                         {"optPercentCells", "chosen"},
                                                         {"txtAzimuth", "315"},
                                                         {"txtAltitude", "45"},
                                                         {"tabs", "none"}}));

    struct Case {
        std::string control, text, message;
        std::string option;
    };
    // The message texts for the threshold differ from those of the other dialogs, so the cases are
    // listed separately. The name cases use the inputs 1 and 2: " flowdir " and "FLOWACC" match
    // FlowDir and FlowAcc without regard to blanks or case, and the message quotes the input's own
    // spelling. Output 7 is the hillshade and output 2 the catchment grid, so grids from both ends
    // of the list are covered.
    const std::vector<Case> cases = {
        {"txtNumberofCells", "x", "Number of threshold cell is invalid!", "optNumCells"},
        {"txtNumberofCells", "3e9", "Number of threshold cell is invalid!", "optNumCells"},
        {"txtNumberofCells", "-0.6", "Number of threshold cell is negative!", "optNumCells"},
        {"txtPercentofCells", "x", "Threshold cell percent is invalid!", "optPercentCells"},
        {"txtPercentofCells", "-1", "Threshold cell percent is negative!", "optPercentCells"},
        {"txtAzimuth", "-0.1", "Azimuth is negative!", ""},
        {"txtAltitude", "x", "Altitude is invalid!", ""},
        {"txtOutputs(1)", "LinkGrid123456",
         "Grid name LinkGrid123456 must be less than 13 characters!", ""},
        {"txtOutputs(7)", " flowdir ",
         "Ouput grids cannot have the same name as the input grid FlowDir!", ""},
        {"txtOutputs(2)", "FLOWACC",
         "Ouput grids cannot have the same name as the input grid FlowAcc!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control + " = " + c.text);
        auto& script = Open();
        if (!c.option.empty())
            script.Select(c.option);
        // OK is refused and leaves the form open for the Cancel.
        script.Type(c.control, c.text).Press("cmdOK").Press("cmdCancel");
        RunBatch("clsOption3");
        ASSERT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(ui().MessageBoxes().front().title, "Catchment Processing Only");
    }

    SetAll("99");
    auto& p = engine::Stagerun9Context::Instance().batchParameters;
    // The last flag, OuterWallBuilt, starts as true here, so that a run that cleared it would be
    // noticed.
    p = {1, 2, 3, 4, 5, 6, true, 7, 8, 9, true, 10, 11, true};
    const engine::BatchParameters before = p;
    // A class name of any length passes; the run then refuses the flow grid of float cells.
    Open()
        .Select("optPercentCells")
        .Type("txtPercentofCells", "2.5")
        .Type("txtAzimuth", "300")
        .Type("txtAltitude", "0")
        .Type("txtOutputs(3)", "Catchment12345")
        .Press("cmdOK");
    RunBatch("clsOption3");
    // Guards the back() below, which must not be called on an empty list.
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(),
              "Error occurred while performing Batch Terrain "
              "Preprocessing!\nError occurred while checking the input layers, before the "
              "first step!");
    // The typed 2.5 rounds to the even 2, as in the other dialogs.
    EXPECT_EQ(p.ThresholdPercentCells, 2);
    EXPECT_FALSE(p.ThresholdDefinedByNumCells);
    EXPECT_EQ(p.ThresholdNumCells, before.ThresholdNumCells);
    EXPECT_EQ(p.Azimuth, 300);
    EXPECT_EQ(p.Altitude, 0);
    // Unlike the options that fill sinks without walls, this one leaves the flag alone.
    EXPECT_TRUE(p.OuterWallBuilt);
    // A loop over a braced list needs elements of one type, so only members of the same type are
    // gathered here; the others are compared one by one below.
    for (auto member :
         {&engine::BatchParameters::WallHeight, &engine::BatchParameters::SmoothDropRaise,
          &engine::BatchParameters::FillThreshold})
        EXPECT_EQ(p.*member, before.*member);
    EXPECT_EQ(p.WallBufferNumCells, before.WallBufferNumCells);
    EXPECT_EQ(p.StreamBufferNumCells, before.StreamBufferNumCells);
    EXPECT_EQ(p.FillAll, before.FillAll);
    for (const auto& [function, param] : kParameters) {
        const std::string key = std::string(function) + "/" + param;
        // The rows that OK may touch. ThresholdNumCells is listed with its old 99 because percent
        // was chosen and its row must not change.
        const std::map<std::string, std::string> written = {
            {"StreamDefinition/ThresholdNumCells", "99"},
            {"StreamDefinition/ThresholdPercentCells", "2.5"},
            {"StreamDefinition/ThresholdDefinedByNumCells", "0"},
            {"HillShade/Azimuth", "300"},
            {"HillShade/Altitude", "0"}};
        // A row missing from the map is one that the dialog does not own, such as
        // FillSinks/FillAll, and is expected to keep the marker 99.
        EXPECT_EQ(BatchParam(function, param),
                  written.count(key) ? written.at(key) : std::string("99"))
            << key;
    }
}

} // namespace
} // namespace batch::variants
