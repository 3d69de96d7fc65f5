// The parameter forms of DEM Reconditioning, Build Walls and Fill Sinks as the commands show
// them: their texts from the configuration, their checks, what they store, Cancel and Help.
#include "platform/host/Application.h"
#include "platform/raster/Grid.h"
#include "platform/ui/Form.h"
#include "tools/terrain/DemPreparationTestFixture.h"
#include "tools/terrain/TerrainParameterForm.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace tools::terrain
{
namespace
{

using platform::raster::Grid;

class ParameterForms : public testing_support::DemPreparationTest
{
  protected:
    // Every number the three forms store, by function and parameter.
    std::map<std::string, std::string> StoredNumbers()
    {
        // Keys join function and parameter, as in "FillSinks.FillAll". The values are the raw
        // configuration texts, so a changed blank counts as a change.
        std::map<std::string, std::string> numbers;
        for (const auto& [function, params] : std::map<std::string, std::vector<std::string>>{
                 {"FillSinks", {"FillThreshold", "FillAll"}},
                 {"BuildWalls", {"WallHeight", "WallBufferNumCells", "BreachLineBufferNumCells"}},
                 {"DEMReconditioning",
                  {"StreamBufferNumCells", "SmoothDropRaise", "SharpDropRaise"}}})
            for (const auto& param : params)
                numbers[function + "." + param] = Param(function, param);
        return numbers;
    }

    void SetUp() override
    {
        DemPreparationTest::SetUp();
        // A 3 by 3 grid with a single pit of 1 inside a rim of 5, which gives Fill Sinks something
        // to fill.
        AddGrid("DEM", Grid<float>::FromRows({{5, 5, 5}, {5, 1, 5}, {5, 5, 5}}, -9999.0f));
    }

    // The texts and option values of the named controls while the form shows.
    std::map<std::string, std::string> ShownTexts(const std::string& command,
                                                  const std::string& form,
                                                  const std::vector<std::string>& controls)
    {
        std::map<std::string, std::string> shown;
        // The steps are only queued here and run while the form shows inside Run, so the captured
        // map is filled before it is returned. Ending with Cancel means that reading a form stores
        // nothing. If the form never shows, the map stays empty and a later at() throws.
        ui().WhenFormShows(form)
            .Run("read the form",
                 [&](platform::ui::Form& f) {
                     shown["caption"] = f.Caption();
                     for (const auto& name : controls) {
                         const auto& control = f.GetControl(name);
                         // rfind with position 0 matches only at the start of the name, so this is
                         // a prefix test. Option buttons give their value, "-1" when chosen and
                         // "0" when not; other controls give their text.
                         shown[name] = name.rfind("rad", 0) == 0 ? std::to_string(control.Value())
                                                                 : control.Text();
                     }
                 })
            .Press("cmdCancel");
        Run(command);
        return shown;
    }
};

struct FormOfCommand {
    const char* command;
    const char* form;
    const char* function;
    const char* firstBox;
};
const FormOfCommand kFillSinks{"clsFillSinks", "frmFillSink", "FillSinks", "txtFillLimit"};
const FormOfCommand kBuildWalls{"clsBuildWalls", "frmBuildWalls", "BuildWalls", "txtWallHeight"};
const FormOfCommand kDEMAgree{"clsDEMAgree", "frmDEMAgree", "DEMReconditioning", "txtBuffer"};

TEST_F(ParameterForms, OpenWithTheConfiguredNumbersOrTheirDefaults)
{
    using Texts = std::map<std::string, std::string>;
    struct Case {
        FormOfCommand of;
        Texts configured; // parameter -> text in the configuration
        Texts shown;      // control -> text (options: their value), and the caption
    };
    // An empty or unreadable text falls back to the default, and so does "1e999", which is beyond
    // a double. A readable number is shown as a number and not as its text, so " 250 " appears as
    // "250". Signs and fractions pass on opening: a threshold of "-3" is shown, although OK
    // refuses a negative one.
    const std::vector<Case> cases = {
        {kFillSinks,
         {{"FillThreshold", ""}, {"FillAll", ""}},
         {{"caption", "Fill Sinks"},
          {"txtFillLimit", "10"},
          {"radFillAll", "-1"},
          {"radThreshold", "0"}}},
        {kFillSinks,
         {{"FillThreshold", "2.5"}, {"FillAll", "0"}},
         {{"txtFillLimit", "2.5"}, {"radFillAll", "0"}, {"radThreshold", "-1"}}},
        {kFillSinks,
         {{"FillThreshold", "abc"}, {"FillAll", "x"}},
         {{"txtFillLimit", "10"}, {"radFillAll", "-1"}}},
        {kFillSinks, {{"FillThreshold", "-3"}, {"FillAll", "1"}}, {{"txtFillLimit", "-3"}}},
        {kBuildWalls,
         {{"WallHeight", ""}, {"WallBufferNumCells", ""}, {"BreachLineBufferNumCells", ""}},
         {{"caption", "Build Walls"},
          {"txtWallHeight", "10000"},
          {"txtWallBuffer", "0"},
          {"txtBreachLineBuffer", "0"}}},
        {kBuildWalls,
         {{"WallHeight", " 250 "},
          {"WallBufferNumCells", "-2"},
          {"BreachLineBufferNumCells", "1e999"}},
         {{"txtWallHeight", "250"}, {"txtWallBuffer", "-2"}, {"txtBreachLineBuffer", "0"}}},
        {kDEMAgree,
         {{"StreamBufferNumCells", ""}, {"SmoothDropRaise", ""}, {"SharpDropRaise", ""}},
         {{"caption", "DEM Reconditioning (AGREE)"},
          {"txtBuffer", "5"},
          {"txtSmooth", "10"},
          {"txtSharp", "10"}}},
        {kDEMAgree,
         {{"StreamBufferNumCells", "2.5"}, {"SmoothDropRaise", "ten"}, {"SharpDropRaise", "-4"}},
         {{"txtBuffer", "2.5"}, {"txtSmooth", "10"}, {"txtSharp", "-4"}}},
    };
    for (const Case& c : cases) {
        // The trace reads the first configured entry, so a case must configure at least one
        // parameter. The map sorts by name, so for Fill Sinks that is FillAll.
        SCOPED_TRACE(testing::Message() << c.of.form << " with " << c.configured.begin()->second);
        // Each case sets every parameter of its function, so no text is left over from the case
        // before.
        for (const auto& [param, text] : c.configured)
            SetParam(c.of.function, param, text);
        std::vector<std::string> controls;
        // The caption is no control and cannot be looked up by name; ShownTexts adds it by itself.
        for (const auto& [control, text] : c.shown)
            if (control != "caption")
                controls.push_back(control);
        const auto shown = ShownTexts(c.of.command, c.of.form, controls);
        for (const auto& [control, text] : c.shown)
            EXPECT_EQ(shown.at(control), text) << control;
        // A text that cannot be used is replaced by its default silently, without a message to the
        // user.
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(ParameterForms, ABoxWithoutANumberSaysSoKeepsTheFormOpenAndStoresNothing)
{
    struct Case {
        FormOfCommand of;
        const char* box;
        const char* typed;
        const char* message;
    };
    // The texts fail in different ways: no number at all, an empty box, a number followed by a
    // word, and values beyond the range of a double such as "1e999" and "-1E400". The threshold
    // "-0.5" is a finite number but negative, and it gets the same message as "deep".
    for (const Case& c : {
             Case{kDEMAgree, "txtBuffer", "abc",
                  "Please enter a numeric value for the vector buffer."},
             Case{kDEMAgree, "txtSmooth", "",
                  "Please enter a numeric value for the smooth drop/raise."},
             Case{kDEMAgree, "txtSharp", "1e999",
                  "Please enter a numeric value for the sharp drop/raise."},
             Case{kBuildWalls, "txtWallHeight", "high",
                  "Please enter a numeric value for the wall height"},
             Case{kBuildWalls, "txtWallBuffer", "2 cells",
                  "Please enter a numeric value for the wall buffer"},
             Case{kBuildWalls, "txtBreachLineBuffer", "-1E400",
                  "Please enter a numeric value for the breach line buffer"},
             Case{kFillSinks, "txtFillLimit", "deep",
                  "Please enter a numeric value for the Fill Threshold"},
             Case{kFillSinks, "txtFillLimit", "-0.5",
                  "Please enter a numeric value for the Fill Threshold"},
         }) {
        SCOPED_TRACE(testing::Message() << c.box << " = " << c.typed);
        const auto before = StoredNumbers();
        // Starts as false, so the test also fails if the step that looks at the form is never
        // reached.
        bool stillShown = false;
        auto& script = ui().WhenFormShows(c.of.form);
        // This compares pointers, not characters; it holds because each case copies its
        // FormOfCommand from the constant. The threshold option is chosen first because with Fill
        // All the box is not checked, and the form would accept the text.
        if (c.of.form == kFillSinks.form)
            script.Select("radThreshold");
        script.Type(c.box, c.typed)
            .Press("cmdOK")
            .Run("look at the form", [&](platform::ui::Form& f) { stillShown = f.Visible(); })
            .Press("cmdCancel");
        Run(c.of.command);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // The form titles its messages with the title that init also makes its caption.
        EXPECT_EQ(ui().MessageBoxes()[0].title, ui().FormsShown()[0].caption);
        EXPECT_TRUE(stillShown);
        auto expected = before;
        // Fill Sinks stores the choice of the option before it checks the threshold.
        if (c.of.form == kFillSinks.form)
            expected["FillSinks.FillAll"] = "0";
        EXPECT_EQ(StoredNumbers(), expected);
        // Puts the option back. Otherwise the second Fill Sinks case would start with "0" already
        // stored, and the expected change of FillAll would prove nothing.
        SetParam("FillSinks", "FillAll", "1");
    }
}

TEST_F(ParameterForms, ConfirmedNumbersAreStoredAsTypedAndOpenTheNextForm)
{
    ui().WhenFormShows("frmDEMAgree")
        .Type("txtBuffer", " 3 ")
        .Type("txtSmooth", "2.5")
        .Type("txtSharp", "-1")
        .Press("cmdOK");
    Run("clsDEMAgree");
    // The blanks survive in the configuration because the box's text is stored, not the parsed
    // number. The next form parses that text, so it shows "3".
    EXPECT_EQ(Param("DEMReconditioning", "StreamBufferNumCells"), " 3 ");
    EXPECT_EQ(Param("DEMReconditioning", "SmoothDropRaise"), "2.5");
    EXPECT_EQ(Param("DEMReconditioning", "SharpDropRaise"), "-1");
    // The expected map needs the caption although it is not asked for, since ShownTexts always
    // reads it.
    EXPECT_EQ(ShownTexts("clsDEMAgree", "frmDEMAgree", {"txtBuffer", "txtSmooth", "txtSharp"}),
              (std::map<std::string, std::string>{{"caption", "DEM Reconditioning (AGREE)"},
                                                  {"txtBuffer", "3"},
                                                  {"txtSmooth", "2.5"},
                                                  {"txtSharp", "-1"}}));

    // Fill All with an empty threshold box stores the choice only, and the run goes on.
    SetParam("FillSinks", "FillThreshold", "4");
    // The option is stored as "1" or "0", unlike the "-1" or "0" an option button reports. The
    // threshold set to "4" just above shows that the empty box did not overwrite it.
    ui().WhenFormShows("frmFillSink").Type("txtFillLimit", "").Press("cmdOK");
    Run("clsFillSinks");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Fill sinks operation successfully completed!"});
    EXPECT_EQ(Param("FillSinks", "FillAll"), "1");
    EXPECT_EQ(Param("FillSinks", "FillThreshold"), "4");
    // Both the option and the number are changed before Cancel, so a form that stored the choice
    // as soon as it was clicked would turn FillAll into "0".
    ui().WhenFormShows("frmFillSink")
        .Select("radThreshold")
        .Type("txtFillLimit", "7.5")
        .Press("cmdCancel");
    Run("clsFillSinks");
    EXPECT_EQ(Param("FillSinks", "FillAll"), "1");
}

TEST_F(ParameterForms, CancelShowsNothingAndWritesNothing)
{
    for (const FormOfCommand& of : {kFillSinks, kBuildWalls, kDEMAgree}) {
        SCOPED_TRACE(of.form);
        const auto before = StoredNumbers();
        const auto layers = app().Document()->FocusMap()->AllLayers().size();
        // The typed "1" differs from the default of each first box (10, 10000 and 5), so the last
        // check can tell a fresh form from one that kept the typing.
        ui().WhenFormShows(of.form).Type(of.firstBox, "1").Press("cmdCancel");
        Run(of.command);
        EXPECT_TRUE(Messages().empty());
        // An unchanged layer count shows that the cancelled command added no output to the map.
        EXPECT_EQ(app().Document()->FocusMap()->AllLayers().size(), layers);
        EXPECT_EQ(StoredNumbers(), before);
        // The next click shows a fresh form with the configuration's numbers.
        EXPECT_NE(ShownTexts(of.command, of.form, {of.firstBox}).at(of.firstBox), "1");
    }
}

TEST_F(ParameterForms, HelpShowsDocumentsOnlyAndOtherwiseTheTopic)
{
    // The page lies in a help folder of the host, as an installed library's does.
    app().Help().SetHelpFolders({Folder().string()});
    const auto page = Folder() / "QuellithHelp.html";
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before help is asked for it.
    std::ofstream(page) << "<html></html>";
    // Running this script would leave a file named "ran", which the last line of the test looks
    // for.
    std::ofstream(Folder() / "run.sh")
        << "#!/bin/sh\ntouch " << (Folder() / "ran").string() << "\n";
    struct Case {
        std::string file;
        bool shown; // by the host's help; otherwise the topic's text
    };
    // Only the HTML page in the help folder is shown. An empty name, a .HLP file, a script in that
    // same folder and a program outside it all fall back to the topic, so lying in the folder is
    // not enough.
    for (const Case& c : {Case{"", false}, Case{page.string(), true},
                          Case{(Folder() / "Quellith.HLP").string(), false},
                          Case{(Folder() / "run.sh").string(), false}, Case{"/bin/sh", false}}) {
        SCOPED_TRACE(c.file);
        // Requests pile up over the cases, so each case compares with the count taken before it.
        const auto requests = app().Help().Requests().size();
        ui().WhenFormShows("frmFillSink")
            .Run("name the help file",
                 [&](platform::ui::Form& form) {
                     // The name is set while the form shows, because init overwrites it from the
                     // request on each run. The cast to a reference throws if another kind of form
                     // is showing.
                     dynamic_cast<TerrainParameterForm&>(form).sHelpFileName = c.file;
                 })
            .Press("cmdHelp")
            .Press("cmdCancel");
        Run("clsFillSinks");
        if (c.shown) {
            // ASSERT stops here on a wrong count, so back() is not called on an empty list.
            ASSERT_EQ(app().Help().Requests().size(), requests + 1);
            EXPECT_EQ(app().Help().Requests().back().topic, "Fill Sinks");
            EXPECT_TRUE(Messages().empty());
        } else {
            EXPECT_EQ(app().Help().Requests().size(), requests);
            // The fallback is a message box whose text is the topic itself and whose title is
            // empty, unlike the form's own messages.
            EXPECT_EQ(Messages(), std::vector<std::string>{"Fill Sinks"});
            EXPECT_EQ(ui().MessageBoxes()[0].title, "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Folder() / "ran"));
}

} // namespace
} // namespace tools::terrain
