/*
 * Checks the window driver by acting as its user: forms are shown in real Qt windows, mouse and
 * key events are sent to their widgets, and the effects are read back from the form, the widget or
 * the driver's answer. The fixture makes its driver the active one, so that form shows, message
 * boxes and dialogs reach it. Calls that wait for the user block in a nested event loop, so
 * whatever answers them (a timer, a scripted user or a helper given the opening action) has to be
 * set up before the call. One test runs the same steps against the headless driver as well, and
 * compares the events raised.
 */
#include "platform/com/Error.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/RichTextBox.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabStrip.h"
#include "platform/ui/TextBox.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/qt/FormWindow.h"
#include "platform/ui/qt/QtDriver.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

namespace platform::ui::qt
{
namespace
{

using namespace testing_support;

// One control of every kind a form can declare, the faceless ones included.
class frmEveryKind final : public Form
{
  public:
    // The controls are members with initialisers, so they are all built, after the Form base they
    // are given, before this body sets them up.
    frmEveryKind() : Form("frmEveryKind")
    {
        SetCaption("Every kind");
        SetSize(9000, 6000);
        fraBox.SetCaption("Box");
        // A container is given by its control's name, the string passed when that control was
        // built. The label's 150, 300 then counts from the frame's corner and not from the form's.
        lblName.SetContainer("fraBox");
        lblName.SetCaption("Name:");
        chkOn.SetCaption("On");
        optA.SetCaption("A");
        cmdGo.SetCaption("Go");
        // Two entries here and two tabs below let the tests move to index 1, which can be told
        // apart from a first entry taken by default.
        cboKind.AddItem("one");
        cboKind.AddItem("two");
        tabs.AddItem("First");
        tabs.AddItem("Second");
        mnuFile.SetCaption("&File");
        mnuOpen.SetCaption("&Open");
        mnuOpen.SetContainer("mnuFile");
        // This decides the widget's class: the multi-line box is expected to be a QPlainTextEdit,
        // while txtName, left as it is, becomes a QLineEdit.
        txtNotes.SetMultiLine(true);
    }
    Frame fraBox{*this, "fraBox", {120, 120, 3000, 1500}};
    Label lblName{*this, "lblName", {150, 300, 1200, 255}};
    TextBox txtName{*this, "txtName", {3300, 120, 2400, 315}};
    TextBox txtNotes{*this, "txtNotes", {3300, 600, 2400, 900}};
    ComboBox cboKind{*this, "cboKind", {6000, 120, 2400, 315}};
    ListBox lstItems{*this, "lstItems", {6000, 600, 2400, 900}};
    CheckBox chkOn{*this, "chkOn", {120, 1800, 1200, 255}};
    OptionButton optA{*this, "optA", {1500, 1800, 1200, 255}};
    CommandButton cmdGo{*this, "cmdGo", {3000, 1800, 1200, 375}};
    ListView lvwRows{*this, "lvwRows", {120, 2400, 3000, 1200}};
    TreeView tvwNodes{*this, "tvwNodes", {3300, 2400, 2400, 1200}};
    ProgressBar prgDone{*this, "prgDone", {6000, 2400, 2400, 255}};
    RichTextBox rtbText{*this, "rtbText", {6000, 2800, 2400, 800}};
    Image imgLogo{*this, "imgLogo", {120, 3800, 600, 600}};
    TabStrip tabs{*this, "tabs", {900, 3800, 3000, 400}};
    // Only a height is given for the status bar and the toolbar; no test checks where these two
    // are placed.
    StatusBar sbrStatus{*this, "sbrStatus", {0, 0, 0, 300}};
    Toolbar tbrTools{*this, "tbrTools", {0, 0, 0, 400}};
    Timer tmrTick{*this, "tmrTick"};
    Menu mnuFile{*this, "mnuFile"};
    Menu mnuOpen{*this, "mnuOpen"};
};

// The size of what the first page of a PDF draws (its bounding box of pixels that are not
// white), rasterised by poppler's pdftoppm at a resolution; (-1, -1) where pdftoppm is missing
// (the test says so), empty when the page is blank.
QSize DrawnSize(const QString& pdf, int dotsPerInch)
{
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
        std::cout << "pdftoppm is not installed: the page is not rasterised\n";
        return {-1, -1};
    }
    // With -singlefile pdftoppm adds just ".png" to the prefix and no page number, so the name of
    // the picture is known beforehand.
    const QString prefix = pdf + "-page";
    const QString line =
        QString("pdftoppm -r %1 -png -singlefile '%2' '%3'").arg(dotsPerInch).arg(pdf, prefix);
    if (std::system(line.toLocal8Bit().constData()) != 0) {
        return {};
    }
    // The picture is read into memory here, so its file can be removed at once and nothing is left
    // beside the PDF.
    const QImage page(prefix + ".png");
    QFile::remove(prefix + ".png");
    // Starts as a null rectangle, and uniting that with a pixel gives the pixel alone. Dark pixels
    // at (10, 20) and (14, 22) give a box 5 wide and 3 high. A blank page, or a picture that could
    // not be read (height 0), leaves it null and its size empty.
    QRect drawn;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Greys from 250 up count as paper, so that the faintest edges of smoothed shapes do
            // not widen the box.
            if (qGray(page.pixel(x, y)) < 250) {
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    return drawn.size();
}

// Gives each test a driver of its own and puts back the one that was active before. Forms are
// locals of the test bodies, so they are destroyed before TearDown runs, while this driver is
// still the active one.
class QtDriverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Has to come first: the driver may only be made once a QApplication exists.
        TestApplication();
        m_driver = std::make_shared<QtDriver>();
        // SetActiveDriver hands back the driver it replaces; it is kept for TearDown, since the
        // active driver is shared by whatever runs after this test.
        m_previous = SetActiveDriver(m_driver);
    }
    void TearDown() override { SetActiveDriver(m_previous); }

    QtDriver& driver() { return *m_driver; }

  private:
    std::shared_ptr<QtDriver> m_driver;
    std::shared_ptr<UiDriver> m_previous;
};

TEST_F(QtDriverTest, EveryKindGetsItsWidgetPlacedFromTwipsAndFollowsTheForm)
{
    frmEveryKind form;
    form.Show(kModeless);
    FormWindow* window = driver().WindowOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Every kind");
    // Pairs each control that has a face with the Qt class it must get. Two kinds may share a
    // class: the list view and the tree view are both QTreeWidget, the label and the image both
    // QLabel.
    const struct {
        const char* control;
        const char* widgetClass;
    } kinds[] = {
        {"fraBox", "QGroupBox"},        {"lblName", "QLabel"},       {"txtName", "QLineEdit"},
        {"txtNotes", "QPlainTextEdit"}, {"cboKind", "QComboBox"},    {"lstItems", "QListWidget"},
        {"chkOn", "QCheckBox"},         {"optA", "QRadioButton"},    {"cmdGo", "QPushButton"},
        {"lvwRows", "QTreeWidget"},     {"tvwNodes", "QTreeWidget"}, {"prgDone", "QProgressBar"},
        {"rtbText", "QTextEdit"},       {"imgLogo", "QLabel"},       {"tabs", "QTabBar"},
        {"sbrStatus", "QStatusBar"},    {"tbrTools", "QToolBar"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.control);
        QWidget* widget = window->WidgetOf(kind.control);
        ASSERT_NE(widget, nullptr);
        // className() names the nearest class that has Q_OBJECT, so a plain subclass without the
        // macro still passes under its Qt base's name.
        EXPECT_STREQ(widget->metaObject()->className(), kind.widgetClass);
    }
    // A timer has nothing to show, and menus appear as actions of the menu bar, so WidgetOf gives
    // nullptr for these names.
    for (const char* faceless : {"tmrTick", "mnuFile", "mnuOpen"}) {
        EXPECT_EQ(window->WidgetOf(faceless), nullptr) << faceless;
    }
    // Twips become pixels at the screen's dpi; a control in a frame is placed inside it.
    const Twips& twips = driver().Scale();
    // With 1440 twips to the inch, a screen of 96 dots an inch has 15 twips to a pixel: the box is
    // then at (220, 8) and is 160 by 21 pixels. The expectation goes through the driver's own
    // scale, so it holds at other resolutions too.
    EXPECT_EQ(window->WidgetOf("txtName")->geometry(),
              QRect(twips.ToPixels(3300), twips.ToPixels(120), twips.ToPixels(2400),
                    twips.ToPixels(315)));
    EXPECT_EQ(window->WidgetOf("lblName")->parentWidget(), window->WidgetOf("fraBox"));
    // The client area is compared with the form's scale size, the inner space controls are placed
    // in, and not with the 9000 by 6000 given to SetSize.
    EXPECT_EQ(window->Client()->size(),
              QSize(twips.ToPixels(form.ScaleWidth()), twips.ToPixels(form.ScaleHeight())));
    ASSERT_NE(window->MenuBar(), nullptr);
    // One action and not two: mnuOpen has mnuFile as its container, so it belongs in that menu and
    // not on the bar.
    ASSERT_EQ(window->MenuBar()->actions().size(), 1);
    EXPECT_EQ(window->MenuBar()->actions()[0]->text(), "&File");

    // What code sets shows; what the window shows of the form comes back from it.
    form.txtName.SetText("basin");
    // The form is already on screen when these values change, so the widgets are read only after
    // RefreshWindows has brought the window in step.
    form.cmdGo.SetEnabled(false);
    form.chkOn.SetValue(1);
    // A chosen option button has the value -1, while a ticked check box has 1.
    form.optA.SetValue(-1);
    form.cboKind.SetListIndex(1);
    form.lstItems.AddItem("alpha");
    form.lstItems.AddItem("beta");
    form.prgDone.SetValue(40);
    form.lblName.SetVisible(false);
    form.sbrStatus.SetText("Ready");
    form.lvwRows.AddColumn("Name");
    form.lvwRows.AddListItem("row one");
    driver().RefreshWindows();
    EXPECT_EQ(WidgetOf<QLineEdit>(*window, "txtName").text(), "basin");
    EXPECT_FALSE(window->WidgetOf("cmdGo")->isEnabled());
    EXPECT_TRUE(WidgetOf<QCheckBox>(*window, "chkOn").isChecked());
    EXPECT_TRUE(WidgetOf<QRadioButton>(*window, "optA").isChecked());
    EXPECT_EQ(WidgetOf<QComboBox>(*window, "cboKind").currentText(), "two");
    EXPECT_EQ(WidgetOf<QListWidget>(*window, "lstItems").count(), 2);
    EXPECT_EQ(WidgetOf<QProgressBar>(*window, "prgDone").value(), 40);
    // isVisibleTo asks whether the label would show if the window did, so the answer depends on
    // the label and its frame and not on the state of the window itself.
    EXPECT_FALSE(window->WidgetOf("lblName")->isVisibleTo(window));
    EXPECT_EQ(WidgetOf<QStatusBar>(*window, "sbrStatus").currentMessage(), "Ready");
    EXPECT_EQ(WidgetOf<QTreeWidget>(*window, "lvwRows").topLevelItem(0)->text(0), "row one");

    form.Hide();
    // Hiding a form ends its window's place in the driver. A pointer got from WindowOf before must
    // not be used after this.
    EXPECT_EQ(driver().WindowOf(form), nullptr);
}

// A user's clicks on each kind of control reach the form as the events the form handles: a
// tab, a toolbar button, a list entry, a list view row, a label's double click, a menu bar
// entry and typed lines.
TEST_F(QtDriverTest, EachKindOfControlHearsTheUsersClicksAndKeys)
{
    frmEveryKind form;
    // Every handler adds to this one list, so the comparison at the end checks the order of the
    // events and also that none came twice or unasked.
    std::vector<std::string> heard;
    form.tabs.Click = [&] { heard.push_back("tab " + std::to_string(form.tabs.ListIndex())); };
    form.tbrTools.AddButton("zoom", "Zoom", "Zoom in");
    form.tbrTools.ButtonClick = [&](const std::string& key) { heard.push_back("button " + key); };
    form.lstItems.AddItem("alpha");
    form.lstItems.AddItem("beta");
    form.lstItems.Click = [&] { heard.push_back("list " + form.lstItems.Text()); };
    form.lvwRows.AddColumn("Name");
    form.lvwRows.AddListItem("first");
    form.lvwRows.AddListItem("second");
    form.lvwRows.ItemClick = [&](int row) { heard.push_back("row " + std::to_string(row)); };
    form.lblName.DblClick = [&] { heard.push_back("label"); };
    form.mnuOpen.Click = [&] { heard.push_back("menu Open"); };
    form.Show(kModeless);
    FormWindow& window = *driver().WindowOf(form);

    auto& tabs = WidgetOf<QTabBar>(window, "tabs");
    // The point clicked is taken from the tab bar's own layout, so the test does not depend on the
    // style's tab widths. The second tab has index 1, hence "tab 1".
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(1).center());
    auto& bar = WidgetOf<QToolBar>(window, "tbrTools");
    ASSERT_EQ(bar.actions().size(), 1);
    EXPECT_EQ(bar.actions()[0]->toolTip(), "Zoom in");
    QTest::mouseClick(bar.widgetForAction(bar.actions()[0]), Qt::LeftButton);
    auto& list = WidgetOf<QListWidget>(window, "lstItems");
    // Item views take the mouse on their viewport, and visualItemRect is in the viewport's
    // coordinates, so the click is sent there and not to the list itself. The same goes for the
    // rows below.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());
    auto& rows = WidgetOf<QTreeWidget>(window, "lvwRows");
    QTest::mouseClick(rows.viewport(), Qt::LeftButton, {},
                      rows.visualItemRect(rows.topLevelItem(1)).center());
    QTest::mouseDClick(window.WidgetOf("lblName"), Qt::LeftButton);
    QMenuBar& menus = *window.MenuBar();
    // The click that opens the menu is passed as a function, so that the helper can run it itself
    // as part of choosing the entry.
    ChooseFromMenu(
        menus,
        [&] {
            QTest::mouseClick(&menus, Qt::LeftButton, {},
                              menus.actionGeometry(menus.actions()[0]).center());
        },
        "&Open");
    auto& notes = WidgetOf<QPlainTextEdit>(window, "txtNotes");
    QTest::mouseClick(notes.viewport(), Qt::LeftButton);
    QTest::keyClicks(&notes, "one");
    QTest::keyClick(&notes, Qt::Key_Return);
    QTest::keyClicks(&notes, "two");

    EXPECT_EQ(heard, (std::vector<std::string>{"tab 1", "button zoom", "list beta", "row 1",
                                               "label", "menu Open"}));
    // Only the first three and the last four characters are compared, so the line break may be
    // "\n" or "\r\n": in both cases the text starts with "one" and ends with "\ntwo".
    const std::string typed = form.txtNotes.Text();
    EXPECT_EQ(typed.substr(0, 3), "one") << typed;
    EXPECT_EQ(typed.substr(typed.size() - 4), "\ntwo") << typed;
    form.Hide();
}

// A layer dialog of the usual shape, with an array of input lists loaded at run time, a name
// box whose KeyPress turns letters to capitals, options, a check box and OK as the default.
class frmLayers final : public Form
{
  public:
    // Wires each event to a line in log, so that two runs of the same steps can be compared as
    // lists of strings. Both buttons hide the form, which is what ends a modal show.
    frmLayers() : Form("frmLayers")
    {
        SetCaption("Select Layers");
        SetSize(6000, 3600);
        cboInputs.Add(0, {1700, 120, 3000, 315});
        cboInputs(0).SetStyle(ComboBox::kDropDownList);
        cmdOK.SetCaption("OK");
        cmdOK.SetDefault(true);
        cmdCancel.SetCaption("Cancel");
        cmdCancel.SetCancel(true);
        optCells.SetCaption("Cells");
        optArea.SetCaption("Area");
        chkAdd.SetCaption("Add to map");
        // Element 0 exists from the constructor and element 1 is loaded here, placed one step
        // lower (120 + 400 * 1 = 520) and made visible. Both lists are filled, and nothing is
        // selected in them, so a later choice is a real change.
        OnLoad = [this] {
            for (int i = 0; i < 2; ++i) {
                if (i > 0) {
                    cboInputs.Load(i).Move(1700, 120 + 400 * i, 3000, 315);
                    cboInputs(i).SetVisible(true);
                }
                for (const char* entry : {"dem", "fill", "Null"}) {
                    cboInputs(i).AddItem(entry);
                }
            }
        };
        // One handler serves the whole array; the index tells which list was used, as in "Click 1
        // fill".
        cboInputs.Click = [this](int index) {
            log.push_back("Click " + std::to_string(index) + " " + cboInputs(index).Text());
        };
        // The key code is passed by reference and what the handler leaves in it is what enters the
        // box: 97 ("a") becomes 65 ("A"). Return, 13, has no capital and passes unchanged.
        txtName.KeyPress = [](int& key) { key = std::toupper(key); };
        txtName.Change = [this] { log.push_back("Change " + txtName.Text()); };
        txtName.LostFocus = [this] { log.push_back("LostFocus txtName"); };
        optArea.Click = [this] { log.push_back("optArea"); };
        chkAdd.Click = [this] { log.push_back("chkAdd " + std::to_string(chkAdd.Value())); };
        cmdOK.Click = [this] {
            log.push_back("OK");
            Hide();
        };
        cmdCancel.Click = [this] {
            log.push_back("Cancel");
            Hide();
        };
    }
    ControlArray<ComboBox> cboInputs{*this, "cboInputs"};
    TextBox txtName{*this, "txtName", {1700, 1000, 3000, 315}};
    OptionButton optCells{*this, "optCells", {120, 1500, 1200, 255}};
    OptionButton optArea{*this, "optArea", {1500, 1500, 1200, 255}};
    CheckBox chkAdd{*this, "chkAdd", {3000, 1500, 1800, 255}};
    CommandButton cmdOK{*this, "cmdOK", {2000, 2200, 1000, 375}};
    CommandButton cmdCancel{*this, "cmdCancel", {3200, 2200, 1000, 375}};
    std::vector<std::string> log;
};

// Runs its test once for each Face, the parameter that picks the headless driver or the Qt window.
class BothFaces : public ::testing::TestWithParam<Face>
{
};

// The same user's steps, scripted for the headless driver or typed and clicked on the window,
// leave the form in the same state with the same events raised in the same order.
TEST_P(BothFaces, AUsersStepsGiveTheSameEventsAndState)
{
    frmLayers form;
    std::shared_ptr<UiDriver> previous;
    std::unique_ptr<WindowUser> user;
    if (GetParam() == Face::Headless) {
        auto headless = std::make_shared<HeadlessDriver>();
        // The script is handed over before the form is shown, because the modal show returns only
        // when the form is hidden, here by the Return key that presses the default button.
        headless->WhenFormShows("frmLayers")
            .Choose("cboInputs(1)", "fill")
            .Type("txtName", "ab")
            .Select("optArea")
            .Check("chkAdd")
            .Key("txtName", 13);
        previous = SetActiveDriver(headless);
        form.Show(kModal);
    } else {
        TestApplication();
        auto window = std::make_shared<QtDriver>();
        previous = SetActiveDriver(window);
        user = std::make_unique<WindowUser>();
        // These steps mirror the headless script one for one and in the same order; a step added
        // to one side needs its twin on the other, or the logs differ.
        user->WhenFormShows("frmLayers", [](FormWindow& shown) {
            Choose(shown, "cboInputs(1)", "fill");
            Type(shown, "txtName", "ab");
            QTest::mouseClick(&WidgetOf<QRadioButton>(shown, "optArea"), Qt::LeftButton);
            QTest::mouseClick(&WidgetOf<QCheckBox>(shown, "chkAdd"), Qt::LeftButton);
            QTest::keyClick(&WidgetOf<QLineEdit>(shown, "txtName"), Qt::Key_Return);
        });
        form.Show(kModal);
        // What went wrong while the steps ran is collected by the user object, and is looked at
        // once the modal show has returned.
        EXPECT_EQ(user->Failures(), std::vector<std::string>{});
    }
    SetActiveDriver(previous);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.cboInputs(1).Text(), "fill");
    EXPECT_EQ(form.txtName.Text(), "AB");
    EXPECT_EQ(form.optArea.Value(), -1);
    EXPECT_EQ(form.optCells.Value(), 0);
    EXPECT_EQ(form.chkAdd.Value(), 1);
    // The name box has the focus first: the list's choice takes it away. A script's typing goes
    // over the box's text in one change; keys typed on the window change it key by key.
    std::vector<std::string> typed{"Change AB"};
    // Typing "ab" on the window gives "Change A" and then "Change AB"; the script gives just the
    // second, so the first is put in front for the window alone.
    if (GetParam() == Face::Window) {
        typed.insert(typed.begin(), "Change A");
    }
    // The name box loses the focus three times: to the list, to the option button, and at the end
    // to OK. Return is sent to the box but presses the default button, and the box's LostFocus
    // comes before that button's Click.
    std::vector<std::string> expected{"LostFocus txtName", "Click 1 fill"};
    expected.insert(expected.end(), typed.begin(), typed.end());
    expected.insert(expected.end(),
                    {"LostFocus txtName", "optArea", "chkAdd 1", "LostFocus txtName", "OK"});
    EXPECT_EQ(form.log, expected);
}

INSTANTIATE_TEST_SUITE_P(Faces, BothFaces, ::testing::Values(Face::Headless, Face::Window),
                         FaceName);

TEST_F(QtDriverTest, MessageBoxesOfferTheStylesButtonsAndEscIsCancel)
{
    // The user clicks "No", the default being the second button.
    QTimer::singleShot(50, [] {
        // Runs inside the message box's own event loop, while the MsgBox call below is still
        // waiting; that is why the timer is started before the call.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QStringList texts;
        for (QAbstractButton* button : box->buttons()) {
            texts << button->text();
        }
        // The order of the buttons depends on the platform's style, so the texts are sorted before
        // they are compared.
        texts.sort();
        EXPECT_EQ(texts, (QStringList{"No", "Yes"}));
        EXPECT_EQ(box->defaultButton()->text(), "No");
        EXPECT_EQ(box->text(), "Overwrite the grid?");
        EXPECT_EQ(box->windowTitle(), "Flow Direction");
        QTest::mouseClick(box->defaultButton(), Qt::LeftButton);
    });
    // The style is a sum of separate parts: which buttons, which icon and which button is the
    // default. The second of Yes and No is No, so clicking the default button gives kNo.
    EXPECT_EQ(MsgBox("Overwrite the grid?", kYesNo + kQuestion + kDefaultButton2, "Flow Direction"),
              kNo);
    QTimer::singleShot(50,
                       [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(MsgBox("Go on?", kOkCancel, "Title"), kCancel);
    QTimer::singleShot(50, [] {
        auto* dialog = QApplication::activeModalWidget();
        auto* edit = dialog->findChild<QLineEdit*>();
        // Control+A selects the "100" offered as the default, so that the typed digits replace it;
        // otherwise the answer could hold both numbers.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "250");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(InputBox("Threshold:", "Streams", "100"), "250");
}

TEST_F(QtDriverTest, FormTimersTickOnTheSteadyClockAndModalShowsWaitForTheHide)
{
    frmEveryKind form;
    int ticks = 0;
    form.tmrTick.SetInterval(20);
    form.tmrTick.Tick = [&] {
        // The form hides itself at exactly the fifth tick. The count is still 5 when Show returns,
        // so no further tick got in between.
        if (++ticks == 5) {
            form.Hide(); // the modal show below returns only now
        }
    };
    QElapsedTimer clock;
    clock.start();
    form.Show(kModal);
    EXPECT_EQ(ticks, 5);
    // Five ticks of 20 ms should take about 100 ms; the bound of 80 leaves room for timers that
    // fire a little early. There is no upper bound, since a busy machine may be slower.
    EXPECT_GE(clock.elapsed(), 80);
    EXPECT_FALSE(form.Visible());
}

TEST_F(QtDriverTest, AWindowPrintsAsVectorsOnOnePageInTheOrientationChosen)
{
    frmEveryKind form;
    form.txtName.SetText("Outlet");
    form.Show(kModeless);
    const QString pdf =
        QDir::temp().filePath(QString("qv-print-%1.pdf").arg(QCoreApplication::applicationPid()));
    // A file left by an earlier run with the same process id must not pass for this run's output.
    QFile::remove(pdf);

    // The user keeps the dialog's file and turns the page.
    QTimer::singleShot(50, [] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The page is turned on the dialog's own printer, as a user would do there, so the driver
        // has to read the choice back from it. Orientation 1 goes in below and 2 must come out.
        dialog->printer()->setPageOrientation(QPageLayout::Landscape);
        dialog->accept();
    });
    const auto choice = driver().PrinterDialog(PrinterChoice{"", 1, pdf.toStdString()});
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->orientation, 2);
    EXPECT_EQ(choice->outputFile, pdf.toStdString());

    PrintJob job;
    job.printer = *choice;
    driver().PrintForm(form, job);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Counts page objects by the character after "/Page", so that "/Type /Pages", the node that
    // lists the pages, is not taken for a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page/") + bytes.count("/Type /Page "),
              1);
    // Text is drawn as text and the window as drawing commands, not as one picture of pixels
    // (the style's small button pieces may stay bitmaps).
    EXPECT_TRUE(bytes.contains("/Font"));
    const QRegularExpression imageWidth("/Subtype /Image /Width (\\d+)");
    for (auto it = imageWidth.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
        EXPECT_LT(it.next().captured(1).toInt(), 1000);
    }
    // The page's box is cut out of the raw bytes: the text between the first "[" and "]" is split
    // into four numbers, two for each corner. "[0 0 842 595]" gives 842 for the width and 595 for
    // the height, and the width is the larger on a landscape page.
    const int box = bytes.indexOf("/MediaBox");
    ASSERT_GE(box, 0);
    const QString rest = QString::fromLatin1(bytes.mid(box, 80));
    const QStringList corners = rest.section('[', 1).section(']', 0, 0).simplified().split(' ');
    ASSERT_EQ(corners.size(), 4);
    EXPECT_GT(corners[2].toDouble(), corners[3].toDouble()) << "landscape page";
    file.close();

    // The page, rasterised at 72 dots an inch, shows the window at its size on screen.
    const QSize onPage = DrawnSize(pdf, 72);
    if (onPage.isEmpty()) {
        ADD_FAILURE() << "pdftoppm drew nothing of " << pdf.toStdString();
    } else if (onPage.width() > 0) {
        FormWindow* window = driver().WindowOf(form);
        // Dots on the page for each pixel of the screen: 72 / 96 = 0.75 on a screen of 96 dots an
        // inch, so a window 600 pixels wide takes 450 dots. The 3 dots allowed below take up
        // rounding and faint edges.
        const double inches = 72.0 / driver().Scale().DotsPerInch();
        EXPECT_NEAR(onPage.width(), window->width() * inches, 3);
        EXPECT_NEAR(onPage.height(), window->height() * inches, 3);
    }
    QFile::remove(pdf);

    form.Hide();
    // The job is the one that has just printed, so the hidden window is the only reason left for
    // the error. Getting past the call without one counts as a failure.
    try {
        driver().PrintForm(form, job);
        ADD_FAILURE() << "a hidden window printed";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(),
                  "The window frmEveryKind is not shown, so it cannot be printed.");
    }
}

// A dialog belongs to the window of the form whose user action opened it, so it shows above
// that window (a topmost one too) and not under it; a form's window opened there belongs to it
// and stays when its owner goes. Without a form acting, the main window owns what opens, unless
// a topmost window is shown: a modal dialog or form (whichever action opened it) then belongs to
// the topmost window, which the window system would otherwise keep above it.
TEST_F(QtDriverTest, DialogsAndWindowsAFormOpensAreOwnedByItsWindow)
{
    // Shown at once, so that it has a native window: the owners below are compared as window
    // handles.
    QWidget main;
    main.show();
    driver().SetMainWindow(&main);
    frmEveryKind opener;
    opener.SetTopMost(true);
    frmEveryKind opened;
    frmEveryKind plain;
    // Both forms' buttons call whatever this holds at that moment, so one click handler serves
    // every kind of dialog in the table.
    std::function<void()> open;
    opener.cmdGo.Click = [&] { open(); };
    plain.cmdGo.Click = [&] { open(); };
    opener.Show(kModeless);
    plain.Show(kModeless);
    FormWindow& window = *driver().WindowOf(opener);
    FormWindow& plainWindow = *driver().WindowOf(plain);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);

    // Each entry opens something that waits for the user. They go through the active driver, as a
    // program's own code would, and the last one shows a modal form, which follows the same rule
    // as the dialogs.
    const std::vector<std::pair<std::string, std::function<void()>>> dialogs{
        {"message box", [] { MsgBox("Delete it?", kYesNo); }},
        {"input box",
         [] {
             ActiveDriver().InputBox({"Name:", "", "NewNode"});
         }},
        {"file dialog", [] { ActiveDriver().FileDialog({}); }},
        {"colour dialog", [] { ActiveDriver().ColorDialog({}); }},
        {"printer dialog", [] { ActiveDriver().PrinterDialog({}); }},
        {"popup menu",
         [] {
             ActiveDriver().PopupMenu({"mnuPop", {{"mnuA", "A"}}});
         }},
        {"modal form", [&] { opened.Show(kModal); }},
    };
    for (const auto& [name, dialog] : dialogs) {
        SCOPED_TRACE(name);
        open = dialog;
        // The three ways to open it, in turn: from the topmost form's button, from the ordinary
        // form's button, and with no form acting. The topmost window owns the dialog each time, in
        // the last two cases in place of the ordinary window and the main window.
        EXPECT_EQ(OwnerOfDialogOpenedBy([&] { Press(window, "cmdGo"); }, true),
                  window.windowHandle());
        EXPECT_EQ(OwnerOfDialogOpenedBy([&] { Press(plainWindow, "cmdGo"); }, true),
                  window.windowHandle());
        EXPECT_EQ(OwnerOfDialogOpenedBy(dialog, true), window.windowHandle());
    }

    // A modeless window opened meanwhile belongs to its opener, topmost or not.
    for (FormWindow* acting : {&window, &plainWindow}) {
        open = [&] { opened.Show(kModeless); };
        Press(*acting, "cmdGo");
        FormWindow* second = driver().WindowOf(opened);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second->windowHandle(), nullptr);
        EXPECT_EQ(second->windowHandle()->transientParent(), acting->windowHandle());
        // Hidden again so that the next round opens a fresh window, with an owner chosen anew.
        opened.Hide();
    }
    open = [&] { opened.Show(kModeless); };
    Press(window, "cmdGo");
    FormWindow* second = driver().WindowOf(opened);
    ASSERT_NE(second, nullptr);
    // The opener was shown with no form acting, so its own owner is the main window. When it
    // closes, the window it owns passes to that owner: the same FormWindow must still be there,
    // visible and with a new parent.
    opener.Hide();
    ASSERT_EQ(driver().WindowOf(opened), second);
    EXPECT_TRUE(second->isVisible());
    ASSERT_NE(second->windowHandle(), nullptr);
    EXPECT_EQ(second->windowHandle()->transientParent(), main.windowHandle());
    opened.Hide();

    // With no topmost window shown, the main window owns what opens without a form acting.
    for (const auto& [name, dialog] : dialogs) {
        SCOPED_TRACE(name);
        // The ordinary form is still on screen, but its button was not pressed, so it is passed
        // over in favour of the main window.
        EXPECT_EQ(OwnerOfDialogOpenedBy(dialog, true), main.windowHandle());
    }
    plain.Hide();
    // The driver belongs to the fixture and outlives main, which is a local of this test.
    driver().SetMainWindow(nullptr);
}

// A topmost window closed by code while a question it owns (opened by another window) waits:
// the question stays until the user answers it, and the window goes after.
TEST_F(QtDriverTest, ATopmostWindowClosedWhileItsQuestionWaitsGoesAfterTheAnswer)
{
    QWidget main;
    main.show();
    driver().SetMainWindow(&main);
    frmEveryKind topmost;
    topmost.SetTopMost(true);
    topmost.Show(kModeless);
    // Becomes null when the window is deleted, which is how the end of the test learns that it has
    // gone.
    QPointer<FormWindow> window = driver().WindowOf(topmost);
    bool closed = false;
    QTimer poll;
    poll.setInterval(5);
    // Works in steps, one for each timeout: wait until the question is up, then hide its owner,
    // then answer. Returning between the last two lets the question's event loop run with its
    // owner already hidden, which is the state under test.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        if (!closed) {
            EXPECT_EQ(box->parentWidget(), window.data());
            topmost.Hide();
            closed = true;
            return;
        }
        // Stopped before the click, so that no later timeout looks for a question that has been
        // answered.
        poll.stop();
        EXPECT_TRUE(box->isVisible());
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == "No") {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    poll.start();
    EXPECT_EQ(MsgBox("Keep it?", kYesNo), kNo);
    EXPECT_TRUE(closed);
    // The window may be deleted a little after MsgBox returns, so this waits for it and does not
    // look just once.
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); }));
    driver().SetMainWindow(nullptr);
}

TEST_F(QtDriverTest, TheClipboardAndTheBusyPointerAreTheScreens)
{
    driver().SetClipboardText("NerinID");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "NerinID");
    // Text put on the clipboard by others has to be seen as well, so ClipboardText cannot simply
    // repeat what the driver last set.
    QGuiApplication::clipboard()->setText("from elsewhere");
    EXPECT_EQ(driver().ClipboardText(), "from elsewhere");

    // 11 is the busy pointer, shown as Qt's wait cursor over the whole program, and 0 takes it
    // away again. Qt keeps such cursors on a stack, so the nullptr at the end shows that none is
    // left behind.
    driver().SetScreenMousePointer(11);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    driver().SetScreenMousePointer(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace platform::ui::qt
