/*
 * Runs a host Application against a plugin loaded from a fresh temporary folder, with a
 * HeadlessDriver answering in place of a user. The fixture fills a registry of its own, makes the
 * driver active and starts the application; a test then queues answers, runs commands by ProgID
 * and compares the driver's record, the status bar and the document with exact texts. Answers have
 * to be queued before the command that uses them, since an unscripted modal form is an error. The
 * active driver, the component categories and the static members of the test commands are shared
 * by the whole process, so they are set anew before use.
 */
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/PluginLoader.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/ICommand.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/IPersistVariant.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/MsgBoxWhenInPlace.h"
#include "platform/host/Renderer.h"
#include "platform/host/StandaloneTable.h"
#include "platform/host/TestCommand.h"
#include "platform/host/VariantStream.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace platform::host
{
namespace
{

using com::Variant;

// Loads the test deliverable from a plugin folder of the test's own into a registry of its own,
// as the host executable loads its plugin folder.
class ApplicationTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("qv_host_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // copy_file without options fails when its target exists, so a folder left by an earlier
        // process with the same id has to go first.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "plugins");
        std::filesystem::copy_file(QV_TEST_DELIVERABLE, folder / "plugins" / "QvHostTest.so");
        // The categories outlive a test and are handed to the application in Start, so entries
        // from an earlier test are cleared before this one loads its plugins.
        ComponentCategories::Instance().Clear();
        report = com::LoadPluginFolder(folder / "plugins", registry);
        // The driver is active before the application starts, so whatever an extension shows while
        // starting already goes to it.
        ui::SetActiveDriver(driver);
        app = Start();
    }
    void TearDown() override
    {
        // The application closes down while the driver and the categories are still in place. A
        // test may have shut it down already, as the stream test does, so Shutdown has to bear a
        // second call.
        app->Shutdown();
        ui::SetActiveDriver(nullptr);
        ComponentCategories::Instance().Clear();
        std::filesystem::remove_all(folder);
    }

    // Builds a further application over the same registry and categories. SetUp uses it for the
    // first session, and the stream test for a second one in the same process.
    std::shared_ptr<Application> Start()
    {
        auto started = Application::Create(registry, ComponentCategories::Instance());
        started->Start();
        return started;
    }

    // Keeps the order in which things were shown. Tests compare the whole list, so an extra form
    // or box fails them just as a missing one does.
    std::vector<std::string> RecordLines() const
    {
        std::vector<std::string> lines;
        for (const auto& entry : driver->Record()) {
            lines.push_back(ui::HeadlessDriver::Describe(entry));
        }
        return lines;
    }

    // Asks the running extension to save itself into a stream outside any document, so the values
    // are what the extension holds now and not what the document keeps for it. The extension has
    // to be loaded and to implement IPersistVariant.
    std::vector<Variant> SavedStream(Application& application)
    {
        auto persist = std::dynamic_pointer_cast<IPersistVariant>(
            application.FindExtensionByCLSID(com::ClassId::FromProgId("QvHostTest.clsTestExt")));
        VariantStream stream("test");
        persist->Save(stream);
        return stream.Values();
    }

    // Queues one form script and one message box answer, which is enough for a single greeting; a
    // command that greets twice needs two calls, in the order the greetings come.
    void ScriptGreeting(const std::string& name, const std::string& place)
    {
        driver->WhenFormShows("frmHello")
            .Select("optTone(1)")
            .Choose("lstPlaces", place)
            .Type("txtName", name)
            .Press("cmdOK");
        driver->AnswerMessageBox(ui::kOk);
    }

    std::filesystem::path folder;
    // Members are destroyed in reverse order, so the registry, declared before app, outlives the
    // fixture's hold on the application created over it.
    com::ComponentRegistry registry;
    com::PluginLoadReport report;
    // Each test gets a new fixture and so a new driver: neither queued answers nor recorded
    // entries carry over to the next test.
    std::shared_ptr<ui::HeadlessDriver> driver = std::make_shared<ui::HeadlessDriver>();
    std::shared_ptr<Application> app;
};

// A command that adds an output layer to the focus map and then fails.
class AddsALayerAndFails : public test::TestCommand
{
  public:
    AddsALayerAndFails() : TestCommand("AddsALayerAndFails", "Adds a layer and fails") {}
    void OnClick() override
    {
        // The layer goes in before the failure, so that the run has something to take back. Its
        // data source need not exist on disk for this test.
        App()->Document()->FocusMap()->AddLayer(std::make_shared<Layer>(
            LayerKind::Raster, "Output", DataSource{"w", "out", "GeoTIFF"}));
        // This failure does not leave ExecuteCommand as an exception: the test below calls it
        // without a try and goes on to look at the map.
        Application::ReportFailure("The output could not be made.");
    }
};

// The output layer of a failed run goes, and with it the spatial reference it gave the map.
TEST_F(ApplicationTest, AFailedRunLeavesTheMapWithoutTheReferenceItsOutputGaveIt)
{
    // The two names joined by a dot form the ProgID used below. The class is added after the
    // application started, so it is looked up when the command runs.
    registry.Add<AddsALayerAndFails>("QvHostTest", "AddsALayerAndFails");
    // The reader gives any layer the same reference, so the map can take one from the output
    // without reading data.
    app->SetSpatialReferenceReader([](const Layer&) { return std::string("UTM 13"); });
    const auto map = app->Document()->FocusMap();
    app->ExecuteCommand("QvHostTest.AddsALayerAndFails");
    EXPECT_EQ(map->LayerCount(), 0);
    // The layer count alone would not show a reference left behind by the removed layer, so the
    // map's own reference is checked as well.
    EXPECT_EQ(map->SpatialReferenceWkt(), "");
}

// A command that adds an output layer and tells of it once the run's outputs are in place: a
// closing box, or, when told to, work that fails after them.
class AddsALayerAndTellsOfIt : public test::TestCommand
{
  public:
    AddsALayerAndTellsOfIt() : TestCommand("AddsALayerAndTellsOfIt", "Adds a layer") {}
    void OnClick() override
    {
        App()->Document()->FocusMap()->AddLayer(std::make_shared<Layer>(
            LayerKind::Raster, "Output", DataSource{"w", "out", "GeoTIFF"}));
        // The lambda throws only once the outputs are in place. The error still reaches the caller
        // of ExecuteCommand, but the layer stays.
        if (failsAfterwards)
            sys::OutputRun::WhenInPlace(
                [] { throw Error(errors::kGeneric, "test", "The window is gone."); });
        else
            MsgBoxWhenInPlace("The layer is made.", ui::kOkOnly, "Test");
    }
    // Static because the host creates the command object and the test has no instance to set it
    // on. The value lasts from run to run, so each run assigns it first.
    static inline bool failsAfterwards = false;
};

// The closing box's answer is settled before the outputs go in place: one that fits no button
// fails the run, which keeps no layer. What fails once they are in place takes none back.
TEST_F(ApplicationTest, ALayerGoesWithARunItsClosingBoxFailsAndStaysWhenTheRunIsInPlace)
{
    registry.Add<AddsALayerAndTellsOfIt>("QvHostTest", "AddsALayerAndTellsOfIt");
    const auto map = app->Document()->FocusMap();
    // Returns "done" or the description of the error that left ExecuteCommand, so one call shows
    // how the run ended. An answer of 0 means that none is queued.
    const auto run = [&](int answer, bool failsAfterwards) {
        // Starting from an empty map makes the count afterwards speak for this run alone: 1 when
        // the layer stayed, 0 when it was taken back.
        map->ClearLayers();
        // The run that fails afterwards shows no box. An answer queued for it would be left over
        // for the box of the next run.
        if (answer != 0)
            driver->AnswerMessageBox(answer);
        AddsALayerAndTellsOfIt::failsAfterwards = failsAfterwards;
        try {
            app->ExecuteCommand("QvHostTest.AddsALayerAndTellsOfIt");
        } catch (const Error& error) {
            return error.Description();
        }
        return std::string("done");
    };
    EXPECT_EQ(run(ui::kOk, false), "done");
    EXPECT_EQ(map->LayerCount(), 1);
    EXPECT_EQ(RecordLines().back(), "message box \"Test\": The layer is made. [OK] -> OK");
    EXPECT_EQ(run(0, true), "The window is gone.");
    EXPECT_EQ(map->LayerCount(), 1);
    // The box offers OK only, so the answer Yes fits no button. The run fails before its outputs
    // are in place and the count drops to 0.
    EXPECT_EQ(run(ui::kYes, false),
              "The message box \"The layer is made.\" has no button Yes (it offers OK).");
    EXPECT_EQ(map->LayerCount(), 0);
}

TEST_F(ApplicationTest, StartsTheExtensionsAndBuildsToolbarsWithMissingItemsShown)
{
    ASSERT_EQ(report.loaded.size(), 1u);
    EXPECT_TRUE(app->StartupErrors().empty());
    EXPECT_EQ(Application::Running(), app);
    // The ProgID is in lower case here and in mixed case elsewhere; both have to lead to the same
    // class.
    EXPECT_NE(app->FindExtensionByCLSID(com::ClassId::FromProgId("qvhosttest.clstestext")),
              nullptr);
    // A class that is not loaded gives null, not an error.
    EXPECT_EQ(app->FindExtensionByCLSID(com::ClassId::FromProgId("Corelane9.QvProgWorkMgr")),
              nullptr);
    auto bar = app->FindCommandBar("host test");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(), "Host Test 9");
    // Two leading spaces mark the items of a submenu, and "----" stands before an item that starts
    // a group. An item whose class is not registered keeps its place with the reason, so the bar
    // is built all the same.
    EXPECT_EQ(
        bar->Describe(),
        (std::vector<std::string>{
            "Say Hello (QvHostTest.clsHello)", "Test Tools (QvHostTest.clsTestMenu)",
            "  Say Hello (QvHostTest.clsHello)", "  Hello Twice (QvHostTest.clsRunHello)", "  ----",
            "  Missing: QvHostTest.clsNotThere (QvHostTest.clsNotThere): not registered", "----",
            "Pick Point (QvHostTest.clsPointTool)"}));
    // One command object per ProgID, wherever it shows.
    EXPECT_EQ(bar->Items()[0].command, bar->Items()[1].subMenu->Items()[0].command);
    // On this bar the command shows only inside the Test Tools submenu, so the lookup has to find
    // more than top-level items.
    ASSERT_NE(app->FindCommandItem(com::ClassId::FromProgId("QvHostTest.clsRunHello")), nullptr);
}

TEST_F(ApplicationTest, CommandShowsItsFormAndTheRecordHoldsTheExactTexts)
{
    ScriptGreeting("Ann", "Ridge");
    app->ExecuteCommand("QvHostTest.clsHello");
    EXPECT_EQ(RecordLines(),
              (std::vector<std::string>{
                  "form frmHello \"Say Hello\" (modal)",
                  "message box \"QvHostTest\": Loud hello, Ann of Ridge [OK, information] -> OK"}));
    // The history keeps both messages, although the second replaced the first on display.
    EXPECT_EQ(app->GetStatusBar().History(),
              (std::vector<std::string>{"Greeting...", "Greeted 1 times."}));

    // Cancel unloads the form; nothing more is said.
    driver->ClearRecord();
    driver->WhenFormShows("frmHello").Press("cmdCancel");
    app->ExecuteCommand("QvHostTest.clsHello");
    EXPECT_EQ(RecordLines(), (std::vector<std::string>{"form frmHello \"Say Hello\" (modal)"}));
    EXPECT_EQ(app->GetStatusBar().Message(0), "Greeting cancelled.");
}

TEST_F(ApplicationTest, CommandRunsOtherCommandsFromItsClick)
{
    // Scripts are used in the order queued: Ann's serves the first greeting and Bo's the second,
    // which is why the box at index 1 names Bo.
    ScriptGreeting("Ann", "Ridge");
    ScriptGreeting("Bo", "Basin");
    app->ExecuteCommand("QvHostTest.clsRunHello");
    EXPECT_EQ(app->GetStatusBar().Message(0), "Greeted 2 times.");
    EXPECT_EQ(driver->MessageBoxes().at(1).text, "Loud hello, Bo of Basin");
    // An answer still pending would mean that one of the inner commands did not run to its message
    // box.
    EXPECT_EQ(driver->PendingAnswers(), 0u);
}

TEST_F(ApplicationTest, UnknownCommandsAndUnansweredFormsAreErrors)
{
    struct Case {
        std::string progId;
        std::string message;
    };
    // Three different failures: a class nobody registered, a registered class that is not a
    // command, and a real command whose form has no script.
    const Case cases[] = {
        {"QvHostTest.clsNotThere", "The command \"QvHostTest.clsNotThere\" is not registered."},
        {"QvHostTest.clsTestMenu", "\"QvHostTest.clsTestMenu\" is not a command."},
        {"QvHostTest.clsHello", "No scripted answer for the modal form \"Say Hello\" (frmHello)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        try {
            app->ExecuteCommand(c.progId);
            // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
}

TEST_F(ApplicationTest, ShortcutMenuRunsTheChosenCommand)
{
    auto bar = app->CreateCommandBar("RelateTool", CommandBarKind::ShortcutMenu);
    app->AddCommandToBar(*bar, "QvHostTest.clsPointTool");
    // Adding an unregistered command is no error; the item stays on the menu with a caption that
    // says it is missing.
    app->AddCommandToBar(*bar, "QvHostTest.clsNowhere");
    driver->AnswerPopupMenu("QvHostTest.clsPointTool");
    // An empty answer dismisses the menu. The first popup runs the chosen command and returns
    // true, the second returns false.
    driver->AnswerPopupMenu(std::nullopt);
    EXPECT_TRUE(app->PopupCommandBar(*bar));
    EXPECT_NE(app->CurrentTool(), nullptr);
    EXPECT_FALSE(app->PopupCommandBar(*bar));
    EXPECT_EQ(ui::HeadlessDriver::Describe(driver->Record().at(0)),
              "popup menu RelateTool -> QvHostTest.clsPointTool");
    EXPECT_EQ(bar->Items().at(1).Caption(), "Missing: QvHostTest.clsNowhere");
}

TEST_F(ApplicationTest, ToolBecomesCurrentAndGetsMapCoordinates)
{
    auto map = app->Document()->FocusMap();
    map->Display().SetDeviceFrame(800, 600);
    // The extent is 800 by 600 map units on a frame of 800 by 600 pixels, so one pixel is one
    // unit. Device y grows downwards: pixel (100, 100) is x = 1000 + 100 = 1100 and y = 2600 - 100
    // = 2500, the point the status bar tells.
    map->SetExtent({1000, 2000, 1800, 2600});
    app->ExecuteCommand("QvHostTest.clsPointTool");
    ASSERT_NE(app->CurrentTool(), nullptr);
    EXPECT_EQ(app->GetMouseCursor().Current(), kCursorCrosshair);
    app->MouseUp(1, 0, 100, 100);
    EXPECT_EQ(app->GetStatusBar().Message(0), "Picked 1 at 1100, 2500");
    EXPECT_DOUBLE_EQ(app->Document()->SearchTolerance(), 3.0);
    // Passing null puts the tool down, and the cursor goes back from the crosshair to the default.
    EXPECT_TRUE(app->SetCurrentTool(nullptr));
    EXPECT_EQ(app->GetMouseCursor().Current(), kCursorDefault);
}

// A command whose click is the test's: the host runs it as it runs any command.
class ScriptedCommand : public test::TestCommand
{
  public:
    ScriptedCommand() : TestCommand("Scripted", "Scripted") {}
    void OnClick() override { click(*App()); }
    // Has to be set before the command runs, since calling an empty std::function throws
    // std::bad_function_call.
    static inline std::function<void(Application&)> click;
};

// A run marks the document changed exactly when what the document's file would hold changed,
// whoever changed it: a run that changed nothing, put back what it changed, or failed leaves it
// unmarked, and so does data brought in without the user's doing (LoadUnmarked).
TEST_F(ApplicationTest, ARunMarksTheDocumentChangedWhenWhatItsFileHoldsChanged)
{
    registry.Add<ScriptedCommand>("QvHostTest", "Scripted");
    // Makes a new layer on each call, so no two cases share one.
    const auto output = [] {
        return std::make_shared<Layer>(LayerKind::Raster, "Output",
                                       DataSource{"w", "out", "GeoTIFF"});
    };
    // Index 0 is the "Kept" layer that the loop below adds to each new document.
    const auto kept = [](Application& a) { return a.Document()->FocusMap()->GetLayer(0); };
    // The loop first stores the text "as opened" under the same name, so "changed" and "loaded"
    // both differ from what the document held before the run.
    const auto otherStream = [](Application& a, const char* text) {
        a.Document()->SetStream("Other9.NotLoadedExt", {Variant(std::int16_t{1}), Variant(text)});
    };
    struct Case {
        const char* what;
        std::function<void(Application&)> click;
        bool marked;
    };
    // The clicks capture the helpers above by reference, so they may run only while this test
    // does.
    const Case cases[] = {
        {"reads the map and tells it",
         [](Application& a) { a.GetStatusBar().SetMessage(0, a.Document()->FocusMap()->Name()); },
         false},
        {"adds a layer", [&](Application& a) { a.Document()->FocusMap()->AddLayer(output()); },
         true},
        {"adds a table",
         [](Application& a) {
             a.Document()->FocusMap()->AddTable(
                 std::make_shared<StandaloneTable>("Gages", DataSource{"w", "gages", "CSV"}));
         },
         true},
        {"adds a map", [](Application& a) { a.Document()->AddMap("Second"); }, true},
        {"gives a layer a renderer",
         [&](Application& a) { kept(a)->SetRenderer(std::make_shared<Renderer>()); }, true},
        {"hides a layer", [&](Application& a) { kept(a)->SetVisible(false); }, true},
        {"shows a layer that is shown", [&](Application& a) { kept(a)->SetVisible(true); }, false},
        {"adds a layer and takes it away",
         [&](Application& a) {
             const auto layer = output();
             a.Document()->FocusMap()->AddLayer(layer);
             // Deleting the same object brings the map back to its state before the run. The mark
             // follows the content at the end, not the number of changes made on the way.
             a.Document()->FocusMap()->DeleteLayer(layer);
         },
         false},
        {"changes an extension's data by another command's form",
         [&](Application& a) {
             // The script is queued inside the click, just before the nested command that uses it.
             // That command's change counts for the outer run.
             ScriptGreeting("Ann", "Ridge");
             a.ExecuteCommand("QvHostTest.clsHello");
         },
         true},
        {"changes what the document keeps for an extension",
         [&](Application& a) { otherStream(a, "changed"); }, true},
        {"adds a layer and fails",
         [&](Application& a) {
             a.Document()->FocusMap()->AddLayer(output());
             Application::ReportFailure("The output could not be made.");
         },
         false},
        {"changes an extension's data and stops on an error",
         [&](Application& a) {
             otherStream(a, "changed");
             // Unlike ReportFailure, this leaves the click as an exception, which the loop below
             // catches.
             throw Error(errors::kIo, "test", "The disk is full.");
         },
         false},
        {"brings data in unmarked",
         [&](Application& a) { a.LoadUnmarked([&] { otherStream(a, "loaded"); }); }, false},
        {"adds a layer, then brings data in",
         [&](Application& a) {
             a.Document()->FocusMap()->AddLayer(output());
             // Bringing data in unmarked does not wipe out the change made earlier in the same
             // run. The next case has the opposite order and the same result.
             a.LoadUnmarked([&] { otherStream(a, "loaded"); });
         },
         true},
        {"brings data in, then adds a layer",
         [&](Application& a) {
             a.LoadUnmarked([&] { otherStream(a, "loaded"); });
             a.Document()->FocusMap()->AddLayer(output());
         },
         true},
        {"brings data in, keeps a step and fails",
         [&](Application& a) {
             a.LoadUnmarked([&] { otherStream(a, "loaded"); });
             // What is kept at this point is only the data brought in unmarked. The layer added
             // next goes with the failure, so nothing is left that would mark the document.
             a.KeepRunSoFar();
             a.Document()->FocusMap()->AddLayer(output());
             Application::ReportFailure("The second step failed.");
         },
         false},
        {"keeps a step that added a layer and fails after it",
         [&](Application& a) {
             a.Document()->FocusMap()->AddLayer(output());
             // The layer now belongs to the kept part of the run, so the later failure does not
             // take it back and the document stays marked.
             a.KeepRunSoFar();
             Application::ReportFailure("The second step failed.");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each case keeps the layers and streams of the previous one out of the
        // comparison.
        app->NewDocument();
        app->Document()->FocusMap()->AddLayer(
            std::make_shared<Layer>(LayerKind::Raster, "Kept", DataSource{"w", "kept", "GeoTIFF"}));
        otherStream(*app, "as opened");
        // Comes last, because setting up the layer and the stream may itself mark the document.
        app->Document()->SetDirty(false);
        ScriptedCommand::click = c.click;
        // Some cases end in an error by design. The mark is checked whether or not one was thrown.
        try {
            app->ExecuteCommand("QvHostTest.Scripted");
        } catch (const Error&) {
        }
        EXPECT_EQ(app->Document()->IsDirty(), c.marked);
    }

    // A tool's clicks are runs too: a click that only tells where it was changes nothing.
    app->Document()->SetDirty(false);
    app->ExecuteCommand("QvHostTest.clsPointTool");
    app->MouseDown(1, 0, 10, 10);
    app->MouseUp(1, 0, 10, 10);
    EXPECT_FALSE(app->Document()->IsDirty());
}

TEST_F(ApplicationTest, ExtensionStreamReadsBackExactlyFromTheDocumentFile)
{
    ScriptGreeting("Ann", "Ridge");
    app->ExecuteCommand("QvHostTest.clsHello");
    // Stored in the document directly under a name the test plugin does not answer to, to show
    // that the file carries such a stream through unchanged.
    app->Document()->SetStream("Other9.NotLoadedExt", {Variant(std::int16_t{1}), Variant("kept")});
    const auto path = folder / "session.qmd";
    app->SaveDocument(path);
    EXPECT_FALSE(app->Document()->IsDirty());
    EXPECT_EQ(app->Templates().back(), path.string());
    // Taken before Shutdown, while the extension still holds the values that were saved.
    const auto written = SavedStream(*app);
    app->Shutdown();

    auto reopened = Start();
    reopened->OpenDocument(path);
    EXPECT_TRUE(reopened->LoadErrors().empty());
    EXPECT_EQ(reopened->Document()->Title(), "session.qmd");
    // Two views of the same data: what the extension gives back after loading, and what the
    // document read from the file. Comparing both with the written values tells a loss in the file
    // from a loss in the extension's own loading.
    const auto read = SavedStream(*reopened);
    const auto stored = *reopened->Document()->Stream("QvHostTest.clsTestExt");
    ASSERT_EQ(read.size(), written.size());
    ASSERT_EQ(stored.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        // Types are compared on their own, since equal values do not prove equal types.
        EXPECT_EQ(stored[i].Type(), written[i].Type());
        EXPECT_EQ(read[i].Type(), written[i].Type());
        // Two nulls count as a match by an explicit test, so the check does not depend on how ==
        // treats null.
        EXPECT_TRUE(stored[i] == written[i] || (stored[i].IsNull() && written[i].IsNull()));
    }
    EXPECT_EQ(read[1].ToString(), "Loud hello, Ann of Ridge");
    // The sum is 0.30000000000000004 as a double, not 0.3. Exact equality holds only if the file
    // keeps 17 significant digits or the like.
    EXPECT_EQ(stored[3].ToDouble(), 0.1 + 0.2);
    // An XML parser turns a raw "\r\n" into "\n", so the text comes back whole only if the file
    // writes the carriage return in another form. The trailing space has to survive too.
    EXPECT_EQ(stored[6].ToArray()[1].ToString(), "a\tb\r\nc ");
    EXPECT_EQ(reopened->Document()->Stream("Other9.NotLoadedExt")->at(1).ToString(), "kept");
    reopened->Shutdown();
}

TEST_F(ApplicationTest, OpeningAndRenewingTheDocumentTellItsListeners)
{
    // Each handler appends its own name, so the list shows the order of the events as well as
    // their presence.
    struct Listener : IDocumentEvents {
        std::vector<std::string> seen;
        void NewDocument() override { seen.push_back("NewDocument"); }
        void OpenDocument() override { seen.push_back("OpenDocument"); }
        void BeforeCloseDocument() override { seen.push_back("BeforeCloseDocument"); }
        void BeforeSaveDocument() override { seen.push_back("BeforeSaveDocument"); }
        void SaveDocument() override { seen.push_back("SaveDocument"); }
    };
    auto listener = std::make_shared<Listener>();
    auto document = app->Document();
    document->Connect(listener);
    const auto path = folder / "events.qmd";
    app->SaveDocument(path);
    app->NewDocument();
    EXPECT_EQ(document->FullName(), "");
    app->OpenDocument(path);
    // One document object for the whole run: the listener stays connected across files.
    EXPECT_EQ(app->Document(), document);
    EXPECT_EQ(listener->seen,
              (std::vector<std::string>{"BeforeSaveDocument", "SaveDocument", "BeforeCloseDocument",
                                        "NewDocument", "BeforeCloseDocument", "OpenDocument"}));
    try {
        // Without a path the document goes to the file it was opened from, so this call succeeds.
        // After NewDocument there is no file, and the last call throws; the title "Untitled" in
        // the message shows that it was that one.
        app->SaveDocument();
        app->NewDocument();
        app->SaveDocument();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "The document \"Untitled\" was never saved: give the file to save it to.");
    }
}

TEST_F(ApplicationTest, AnExtensionThatCannotReadItsStreamDoesNotStopTheOpen)
{
    // One value is fewer than the extension reads, so its loading runs off the end of the stream.
    app->Document()->SetStream("QvHostTest.clsTestExt", {Variant(std::int16_t{2})});
    const auto path = folder / "short.qmd";
    app->Document()->Save(path); // the document alone: the extension does not write its stream
    app->OpenDocument(path);
    // The error is collected under the extension's ProgID instead of being thrown, and the
    // document counts as opened.
    EXPECT_EQ(app->LoadErrors(),
              (std::vector<std::string>{"QvHostTest.clsTestExt: The document stream of "
                                        "QvHostTest.clsTestExt holds no more values (1 were "
                                        "written)."}));
    EXPECT_EQ(app->Document()->FullName(), path.string());
}

TEST_F(ApplicationTest, FailedSavesLeaveTheOldFile)
{
    const auto path = folder / "kept.qmd";
    app->SaveDocument(path);
    std::stringstream before;
    before << std::ifstream(path).rdbuf();
    // The document in memory now differs from the file, so a failed save that wrote to kept.qmd
    // all the same would show in the comparison below.
    app->Document()->FocusMap()->SetName("Renamed");
    struct Case {
        std::filesystem::path target;
        std::string message;
    };
    const Case cases[] = {
        {folder / "kept.txt",
         "Map document \"" + (folder / "kept.txt").string() +
             "\": a map document's name ends in \".qmd\" (or \".qmt\" for a template)."},
        {folder / "no" / "kept.qmd", "Map document \"" + (folder / "no" / "kept.qmd").string() +
                                         "\": the folder \"" + (folder / "no").string() +
                                         "\" does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        try {
            app->SaveDocument(c.target);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
    std::stringstream after;
    after << std::ifstream(path).rdbuf();
    EXPECT_EQ(after.str(), before.str());
    // A third entry would mean that a failed save left a file or folder behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}),
              2); // plugins, kept.qmd

    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before OpenDocument reads it.
    std::ofstream(folder / "broken.qmd") << "<plotvaneDocument version=\"1\"><maps>";
    try {
        app->OpenDocument(folder / "broken.qmd");
        FAIL() << "no error";
    } catch (const Error& error) {
        // rfind with position 0 matches only at the start, so this is a prefix test; the parser's
        // own wording after the bracket is left open.
        EXPECT_EQ(error.Description().rfind("Map document \"" + (folder / "broken.qmd").string() +
                                                "\": not a readable XML file (",
                                            0),
                  0u);
    }
    EXPECT_EQ(app->Document()->FocusMap()->Name(), "Renamed"); // the open document is untouched

    // Documents come from anyone: nesting is bounded.
    std::string deep = "<plotvaneDocument version=\"1\"><maps><map name=\"m\"><layers>";
    // 70 levels are 6 more than the 64 allowed. The loop below closes each group again, so the
    // file is well-formed and only its depth is refused.
    for (int i = 0; i < 70; ++i) {
        deep += "<layer kind=\"group\" name=\"g\">";
    }
    for (int i = 0; i < 70; ++i) {
        deep += "</layer>";
    }
    deep += "</layers></map></maps></plotvaneDocument>";
    std::ofstream(folder / "deep.qmd") << deep;
    try {
        app->OpenDocument(folder / "deep.qmd");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(), "Map document \"" + (folder / "deep.qmd").string() +
                                           "\": group layers nest deeper than 64 levels.");
    }
}

} // namespace
} // namespace platform::host
