/*
 * Checks that answers queued beforehand stand in for a user when dialogs, message boxes, menus and
 * forms run without windows. The fixture makes a new HeadlessDriver the active one, so code such
 * as MsgBox or Form::Show reaches it without being handed a driver. Answers wait in a first-in,
 * first-out queue per kind of dialog (per form name for forms), so they must be queued before the
 * action and in the order the dialogs open. An answer that does not fit throws, and the driver
 * keeps the first such text in Misfit(). The tests then compare results and error texts with
 * expectations, and often the driver's record too. The echo test at the end needs no active driver
 * and calls its own directly.
 */
#include "platform/com/Error.h"
#include "platform/ui/AnswerScript.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/IVgObjectFilter.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListDialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MsgBox.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace platform::ui
{
namespace
{

// Lets through folders and GeoPackages, chooses GeoPackages only.
class GeoPackageFilter final : public IVgObjectFilter
{
  public:
    std::string Name() const override { return "GeoPackage Filter"; }
    std::string Description() const override { return "Personal Geodatabases (*.gpkg)"; }
    bool CanDisplayObject(const CatalogObject& object) override
    {
        // Folders are shown but refused by CanChooseObject: a user may walk through them to reach
        // a GeoPackage, but cannot return one as the result.
        return object.kind == CatalogKind::Folder ||
               object.kind == CatalogKind::PersonalGeodatabase;
    }
    bool CanChooseObject(const CatalogObject& object, int& doubleClickResult) override
    {
        if (object.kind != CatalogKind::PersonalGeodatabase) {
            return false;
        }
        // Set only for an object that may be chosen; on refusal the caller's value stays as it
        // was.
        doubleClickResult = kDoubleClickChooseOk;
        return true;
    }
    bool CanSaveObject(const CatalogObject&, const std::string&, bool&) override { return true; }
};

// GoogleTest builds a new fixture object for each test, so no queued answer, record or misfit
// carries over from one test to the next.
class HeadlessDriverTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id and the test name keep runs in parallel processes from sharing a folder
        // that one of them deletes in TearDown.
        folder = std::filesystem::temp_directory_path() /
                 ("qv_ui_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // One byte is enough: the browse test expects the category "Personal Geodatabase" for this
        // file although it holds no database.
        std::ofstream(folder / "basin.gpkg") << "x";
        std::ofstream(folder / "dem.tif") << "x";
        SetActiveDriver(driver);
    }
    void TearDown() override
    {
        // Clears the global whichever driver is active by then, including one that a test put in
        // place of the fixture's.
        SetActiveDriver(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    // A test may assign a new driver here, but must then call SetActiveDriver again, since SetUp
    // registered the earlier object.
    std::shared_ptr<HeadlessDriver> driver = std::make_shared<HeadlessDriver>();
};

TEST_F(HeadlessDriverTest, BrowseChoosesOnlyWhatTheActiveFilterAdmits)
{
    BrowseRequest request;
    request.title = "Select a target location";
    request.filters = {std::make_shared<GeoPackageFilter>()};
    const std::string gpkg = (folder / "basin.gpkg").string();
    const std::string tif = (folder / "dem.tif").string();
    // One answer for each of the three Browse calls below. The third call complains about
    // none.gpkg and not about dem.tif, which shows that an answer is used up even when it does not
    // fit.
    driver->AnswerBrowse({gpkg});
    driver->AnswerBrowse({tif});
    driver->AnswerBrowse({(folder / "none.gpkg").string()});
    const auto chosen = driver->Browse(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->objects.at(0).name, "basin.gpkg");
    EXPECT_EQ(chosen->objects.at(0).category, "Personal Geodatabase");
    EXPECT_EQ(chosen->activeFilter, request.filters[0]);
    try {
        driver->Browse(request);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // dem.tif exists but the filter hides it, so the text names the filter; a path that does
        // not exist gets the "finds no object" text instead.
        EXPECT_EQ(error.Description(),
                  "The browse dialog \"Select a target location\" does not show \"" + tif +
                      "\" under the filter \"Personal Geodatabases (*.gpkg)\".");
    }
    try {
        driver->Browse(request);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "The browse dialog \"Select a target location\" finds no object \"" +
                      (folder / "none.gpkg").string() + "\".");
    }
    EXPECT_EQ(HeadlessDriver::Describe(driver->Record().front()),
              "browse dialog \"Select a target location\" -> " + gpkg);
}

TEST_F(HeadlessDriverTest, CommonDialogCancelKeepsTheFileNameOrRaisesCancelError)
{
    Form owner("frmTimeSteps");
    CommonDialog dialog(owner, "CommonDialog1");
    dialog.FileName = "old.txt";
    // The two cancels go to ShowOpen and then ShowSave. The colour answer sits in a queue of its
    // own, so its place among these lines does not matter.
    driver->AnswerFileDialog(std::nullopt);
    driver->AnswerFileDialog(std::nullopt);
    driver->AnswerColorDialog(255 + 256 * 128);
    EXPECT_FALSE(dialog.ShowOpen());
    EXPECT_EQ(dialog.FileName, "old.txt");
    // The same cancel now surfaces as an error instead of a false return.
    dialog.CancelError = true;
    try {
        dialog.ShowSave();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Number(), 32755);
        EXPECT_EQ(error.Description(), "Cancel was selected.");
    }
    EXPECT_TRUE(dialog.ShowColor());
    // 255 + 256 * 128 = 255 + 32768 = 33023: red in the low byte, green in the next.
    EXPECT_EQ(dialog.Color, 33023);
}

// A server window of the usual shape: a result list whose right click pops up a command menu.
class frmSocket final : public Form
{
  public:
    frmSocket() : Form("frmSocket")
    {
        SetCaption("Socket");
        mnuCmdHolder.SetVisible(false);
        // The position here becomes the array index that Click receives: 1 copies, 3 closes, and 2
        // is the separator.
        const char* captions[] = {"Save2LogFile", "Copy2Clipboard", "-", "Close"};
        for (int i = 0; i < 4; ++i) {
            Menu& entry = i == 0 ? mnuCommands.Add(0) : mnuCommands.Load(i);
            // Puts the entry under the hidden holder, the menu that the right click pops up.
            entry.SetContainer("mnuCmdHolder");
            entry.SetCaption(captions[i]);
            entry.SetVisible(true);
        }
        // Leaves one entry that a script can name but not choose, for the error case of the popup
        // test.
        mnuCommands(0).SetEnabled(false);
        lstResults.AddItem("GETLAYERS 3");
        lstResults.MouseUp = [this](int button, int, float, float) {
            if (button == kRightButton) {
                PopupMenu(mnuCmdHolder);
            }
        };
        mnuCommands.Click = [this](int index) {
            if (index == 1) {
                ActiveDriver().SetClipboardText(lstResults.List(0));
            } else if (index == 3) {
                Unload();
            }
        };
    }
    ListBox lstResults{*this, "lstResults", {50, 50, 4000, 3000}};
    Menu mnuCmdHolder{*this, "mnuCmdHolder"};
    ControlArray<Menu> mnuCommands{*this, "mnuCommands"};
};

// A dialog with one list of layers and OK.
class frmPick final : public Form
{
  public:
    frmPick() : Form("frmPick")
    {
        SetCaption("Pick");
        cboLayers.AddItem("dem");
        cmdOK.SetCaption("OK");
        // Hiding ends the modal show. A form still shown after its scripted answer counts as a
        // misfit.
        cmdOK.Click = [this] { Hide(); };
    }
    // A ListBox despite its prefix; "dem" is its only entry, so choosing "rivers" cannot succeed.
    ListBox cboLayers{*this, "cboLayers", {50, 50, 2000, 300}};
    CommandButton cmdOK{*this, "cmdOK", {50, 400, 1000, 375}};
};

// An answer that does not fit its dialog, passed up through handlers that each show the error
// with a prefix of their own and throw it on (their boxes have no answer): the error that comes
// out is the misfit itself, named with the form, the control and the answer, and the driver
// keeps it as the reason. A box without an answer that shows something else still fails with
// its own text.
TEST_F(HeadlessDriverTest, AnAnswerThatDoesNotFitFailsWithOneTextThroughEveryHandler)
{
    const std::string misfit = "Cannot choose \"rivers\" in cboLayers on form \"Pick\" "
                               "(frmPick): cboLayers has no entry \"rivers\" (entries: \"dem\").";
    // Plays an error handler. With no answer queued, MsgBox itself throws, so the rethrow below it
    // is not reached. Because the box's text contains the misfit, the new error carries the bare
    // misfit without the prefix, and the outer handler starts from the same text again.
    const auto shown = [](const std::string& prefix, const std::function<void()>& work) {
        try {
            work();
        } catch (const Error& e) {
            MsgBox(prefix + e.Description());
            throw;
        }
    };
    for (const char* control : {"cboLayers", "cboNoSuch"}) {
        SCOPED_TRACE(control);
        // The driver keeps only its first misfit, so the second pass needs a new one; otherwise
        // Misfit() would still name cboLayers.
        driver = std::make_shared<HeadlessDriver>();
        SetActiveDriver(driver);
        frmPick form;
        driver->WhenFormShows("frmPick").Choose(control, "rivers").Press("cmdOK");
        // The std::string makes this a comparison of characters; two const char* would compare
        // addresses.
        const std::string expected =
            control == std::string("cboLayers")
                ? misfit
                : "Cannot choose \"rivers\" in cboNoSuch on form \"Pick\" (frmPick): it has no "
                  "control cboNoSuch.";
        try {
            shown("From Worker: 1, ",
                  [&] { shown("GetQvLayersByCollection:20003:", [&] { form.Show(kModal); }); });
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Description(), expected);
        }
        EXPECT_EQ(driver->Misfit(), expected);
    }
    try {
        // The driver still holds a misfit here, but this box does not show it, so the error names
        // the box itself.
        MsgBox("Go on?", kYesNo);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), "No scripted answer for the message box \"Go on?\".");
    }
}

// A box shown once the work can no longer be taken back has its answer settled beforehand: it
// takes the next answer of the script then, a box shown in between the one after. When none
// fits, the settling fails as a misfit of the script, or, when nothing can be taken back any
// more, the box takes its default and the settling says why.
TEST_F(HeadlessDriverTest, ASettledMessageBoxShowsWithTheAnswerItTookBeforehand)
{
    ApplyAnswerScript("msgbox: OK\nmsgbox: No\nmsgbox: Yes\nmsgbox: Yes", *driver);
    // Takes the first answer, OK, for the later "Done." box. It still counts as pending until that
    // box shows, hence 4 below.
    EXPECT_EQ(driver->SettleMessageBox({"Done.", "Tool", kOkOnly}, false), std::nullopt);
    EXPECT_EQ(driver->PendingAnswers(), 4u);
    // Gets the second answer, No, because OK is already reserved. The "Done." box then uses OK,
    // leaving the two Yes answers.
    EXPECT_EQ(MsgBox("Go on?", kYesNo), kNo);
    EXPECT_EQ(MsgBox("Done.", kOkOnly, "Tool"), kOk);
    EXPECT_EQ(driver->PendingAnswers(), 2u);
    const std::string misfit = "The message box \"Done.\" has no button Yes (it offers OK).";
    // Yes does not fit a box with only OK. With orDefault true the reason is returned instead of
    // thrown, Misfit() stays empty, and the box later takes its default, OK.
    EXPECT_EQ(driver->SettleMessageBox({"Done.", "Tool", kOkOnly}, true), misfit);
    EXPECT_EQ(driver->Misfit(), std::nullopt);
    EXPECT_EQ(MsgBox("Done.", kOkOnly, "Tool"), kOk);
    // Boxes are recorded when they show, not when they are settled, so "Go on?" comes first
    // although "Done." took its answer earlier.
    EXPECT_EQ(driver->MessageBoxes(),
              (std::vector<MessageBoxRecord>{{"Go on?", "", kYesNo, 0, 0, kNo},
                                             {"Done.", "Tool", kOkOnly, 0, 0, kOk},
                                             {"Done.", "Tool", kOkOnly, 0, 0, kOk}}));
    try {
        // With orDefault false the same mismatch throws and is kept as the driver's misfit.
        driver->SettleMessageBox({"Done.", "Tool", kOkOnly}, false);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description(), misfit);
    }
    EXPECT_EQ(driver->Misfit(), misfit);
}

TEST_F(HeadlessDriverTest, PopupMenusChooseTheirEntriesByNameOrCaption)
{
    frmSocket form;
    ApplyAnswerScript("popup: Copy2Clipboard\n"
                      "popup: <dismiss>\n"
                      "popup: mnuCommands(0)\n"
                      "popup: mnuCommands(3)\n",
                      *driver);
    // A modeless show returns at once, so the test applies its scripts to the open form itself
    // instead of queueing them with WhenFormShows.
    form.Show(kModeless);
    // The first right click copies list row 0 to the clipboard; the second dismisses the menu and
    // must leave the clipboard alone.
    for (int i = 0; i < 2; ++i) {
        FormScript script("frmSocket");
        script.RightClick("lstResults").Apply(form);
    }
    EXPECT_EQ(driver->ClipboardText(), "GETLAYERS 3");
    try {
        FormScript("frmSocket").RightClick("lstResults").Apply(form);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "The menu entry mnuCommands(0) of form \"Socket\" (frmSocket) is "
                  "disabled and cannot be chosen.");
    }
    FormScript("frmSocket").RightClick("lstResults").Apply(form);
    EXPECT_FALSE(form.IsLoaded());
    std::vector<std::string> lines;
    for (const auto& entry : driver->Record()) {
        lines.push_back(HeadlessDriver::Describe(entry));
    }
    // Entries picked by caption are recorded by name and index, as Copy2Clipboard shows. The
    // refused pick of the disabled entry 0 is recorded as well.
    EXPECT_EQ(lines, (std::vector<std::string>{"form frmSocket \"Socket\" (modeless)",
                                               "popup menu mnuCmdHolder -> mnuCommands(1)",
                                               "popup menu mnuCmdHolder -> <dismissed>",
                                               "popup menu mnuCmdHolder -> mnuCommands(0)",
                                               "popup menu mnuCmdHolder -> mnuCommands(3)"}));
}

TEST_F(HeadlessDriverTest, ListDialogReturnsTheChosenPositionOrNothing)
{
    // Three scripts for one form name, used one per show in this order.
    driver->WhenFormShows(kListDialogName).Choose("lstItems", "Basin9").Press("cmdOK");
    driver->WhenFormShows(kListDialogName).Press("cmdCancel");
    driver->WhenFormShows(kListDialogName).Press("cmdOK");
    // Positions count from 0, so "Basin9" gives 1.
    EXPECT_EQ(ShowListDialog("", {"Corelane", "Basin9"}), 1);
    // Cancel yields nothing even though position 0 was preselected; the next call presses OK
    // without choosing and gets that 0 back.
    EXPECT_EQ(ShowListDialog("Configurations", {"Corelane", "Basin9"}, 0), std::nullopt);
    EXPECT_EQ(ShowListDialog("Configurations", {"Corelane", "Basin9"}, 0), 0);
    EXPECT_EQ(driver->FormsShown().front(), (FormRecord{"frmHostList", "The list:", true}));
}

} // namespace
} // namespace platform::ui

namespace platform::ui
{
namespace
{

TEST(HeadlessFormText, AFormsTextIsEchoedLineByLineUnderTheFormsName)
{
    HeadlessDriver driver;
    std::vector<std::string> echoed;
    Form form("frmLog");
    // No echo is set yet, so the text must be dropped without calling the empty std::function,
    // which would throw.
    driver.FormText(form, "nobody listens");
    driver.SetEcho([&](const std::string& line) { echoed.push_back(line); });
    // Both "\r\n" and "\n" end a line, and no "\r" may remain in the echo: three lines come out.
    driver.FormText(form, "Feature: id=3\r\nQ2 = 12.5\nend");
    // Empty text still echoes one line, the bare "frmLog: " prefix.
    driver.FormText(form, "");
    EXPECT_EQ(echoed, (std::vector<std::string>{"frmLog: Feature: id=3", "frmLog: Q2 = 12.5",
                                                "frmLog: end", "frmLog: "}));
}

} // namespace
} // namespace platform::ui
