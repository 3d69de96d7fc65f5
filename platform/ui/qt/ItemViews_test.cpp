/*
 * Runs a small form in a real Qt window and checks that user actions and form state reach each
 * other. The tests send Qt events to the widgets, or emit a header signal, then read the form's
 * controls; where the form changes first, they read the widget. The form's handlers do the
 * selecting, moving and sorting, so a result appears only if the event reached the handler and the
 * handler's change reached the widget. The fixture makes a QtDriver the active driver for each
 * test and restores the previous one afterwards.
 */
#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TextBox.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/qt/FormWindow.h"
#include "platform/ui/qt/QtDriver.h"
#include "platform/ui/qt/QtTestSupport.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace platform::ui::qt
{
namespace
{

using namespace testing_support;

// A document tree whose entries move by dragging one onto another, a sortable list and a box
// that takes files dropped from outside.
class frmViews final : public Form
{
  public:
    frmViews() : Form("frmViews")
    {
        SetSize(9000, 6000);
        tvwNodes.AddNode("", "root", "Root").expanded = true;
        tvwNodes.AddNode("root", "a", "Catchment");
        tvwNodes.AddNode("root", "b", "DrainageLine");
        // The three tree handlers build on each other: the press selects the entry to move,
        // dragging marks the entry under the pointer, and the drop reads both keys back. Without
        // the selection on press, the drop would not know its source.
        tvwNodes.MouseDown = [this](int, int, float, float) {
            tvwNodes.SetSelectedKey(tvwNodes.HitTest());
        };
        tvwNodes.DragOver = [this] { tvwNodes.SetDropHighlightKey(tvwNodes.HitTest()); };
        tvwNodes.DragDrop = [this] {
            // Recorded before MoveNode, so the text shows the keys as the drop found them.
            dropped = tvwNodes.SelectedKey() + " on " + tvwNodes.DropHighlightKey();
            tvwNodes.MoveNode(tvwNodes.SelectedKey(), tvwNodes.DropHighlightKey(), true);
        };
        lvwRows.AddColumn("Name", 1500);
        lvwRows.AddColumn("Value", 3000);
        lvwRows.AddListItem("Slope").subItems = {"0.2"};
        lvwRows.AddListItem("Area").subItems = {"12.5"};
        lvwRows.ColumnClick = [this](int column) {
            lvwRows.SetSortKey(column);
            lvwRows.SetSorted(true);
        };
        txtFile.FilesDropped = [this](const std::vector<std::string>& files) { dropFiles = files; };
    }
    TreeView tvwNodes{*this, "tvwNodes", {120, 120, 3000, 3000}};
    ListView lvwRows{*this, "lvwRows", {3300, 120, 5000, 2000}};
    TextBox txtFile{*this, "txtFile", {3300, 2400, 5000, 315}};
    std::string dropped;
    std::vector<std::string> dropFiles;
};

class ItemViews : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The order matters: Qt needs its application object before any widget exists, and the
        // driver has to be active before Show so that WindowOf can find the form's window in it.
        TestApplication();
        m_driver = std::make_shared<QtDriver>();
        m_previous = SetActiveDriver(m_driver);
        form.Show(kModeless);
        window = m_driver->WindowOf(form);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // The form is unloaded while its own driver is still the active one; only then does the
        // earlier driver come back.
        form.Unload();
        SetActiveDriver(m_previous);
    }

    // A mouse event on a view's viewport at a point of it, as Qt delivers the user's.
    static void Send(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, buttons,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the form on its next line
        // without running an event loop.
        QApplication::sendEvent(viewport, &event);
    }
    static QTreeWidgetItem* Entry(QTreeWidget* tree, const QString& caption)
    {
        // The recursive flag is needed because the entries to be moved lie below Root. With equal
        // captions the first match wins; with no match the result is nullptr.
        const auto found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    frmViews form;
    FormWindow* window = nullptr;

  private:
    std::shared_ptr<QtDriver> m_driver;
    std::shared_ptr<UiDriver> m_previous;
};

TEST_F(ItemViews, DraggingAnEntryOntoAnotherMovesItUnderIt)
{
    auto* tree = qobject_cast<QTreeWidget*>(window->WidgetOf("tvwNodes"));
    ASSERT_NE(tree, nullptr);
    QWidget* viewport = tree->viewport();
    // visualItemRect answers in viewport coordinates, which is what Send takes. Root was added
    // expanded, so both of its children have a visible row to aim at.
    const QPoint from = tree->visualItemRect(Entry(tree, "DrainageLine")).center();
    const QPoint to = tree->visualItemRect(Entry(tree, "Catchment")).center();

    Send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(form.tvwNodes.SelectedKey(), "b");
    // No button changes during a move, so the button argument is NoButton while the held buttons
    // still include the left one. The release below is the reverse: the left button changes and
    // none stays held.
    Send(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(form.tvwNodes.DropHighlightKey(), "a");
    EXPECT_EQ(Entry(tree, "Catchment")->background(0), tree->palette().brush(QPalette::Highlight))
        << "the target shows highlighted";
    Send(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    EXPECT_EQ(form.dropped, "b on a");
    EXPECT_EQ(form.tvwNodes.Children("a"), std::vector<std::string>{"b"});
    // Looked up again by caption, so the test does not depend on the item object surviving the
    // move.
    QTreeWidgetItem* moved = Entry(tree, "DrainageLine");
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->parent(), nullptr);
    EXPECT_EQ(moved->parent()->text(0), "Catchment");

    // A press and release in place is a click, not a drag.
    form.dropped.clear();
    const QPoint root = tree->visualItemRect(Entry(tree, "Root")).center();
    Send(viewport, QEvent::MouseButtonPress, root, Qt::LeftButton, Qt::LeftButton);
    Send(viewport, QEvent::MouseButtonRelease, root, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(form.tvwNodes.SelectedKey(), "root");
    EXPECT_EQ(form.dropped, "");
}

TEST_F(ItemViews, ListColumnsFollowTheFormAndTheUsersWidthsAndHeaderClicks)
{
    auto* list = qobject_cast<QTreeWidget*>(window->WidgetOf("lvwRows"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columnWidth(0), 100); // 1500 twips at 15 a pixel
    EXPECT_EQ(list->columnWidth(1), 200);
    list->header()->resizeSection(1, 150);
    // The way back uses the same scale: 150 pixels times 15 twips is 2250.
    EXPECT_EQ(form.lvwRows.ColumnWidth(1), 2250);

    // Emitting the signal stands in for a click on the first header, which runs the form's
    // ColumnClick with column 0.
    emit list->header()->sectionClicked(0);
    EXPECT_TRUE(form.lvwRows.Sorted());
    EXPECT_TRUE(list->header()->isSortIndicatorShown());
    EXPECT_EQ(list->header()->sortIndicatorSection(), 0);
    // Slope was added first, so Area on top shows that the rows were sorted; Slope's value 0.2 has
    // moved to the second row with it.
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Area");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "0.2");

    // The row under the pointer is the list's hit test.
    const QPoint second = list->visualItemRect(list->topLevelItem(1)).center();
    Send(list->viewport(), QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(form.lvwRows.HitTest(), 1);
}

TEST_F(ItemViews, FilesDroppedFromOutsideReachTheBoxAndWindowStatesBothWays)
{
    QWidget* box = window->WidgetOf("txtFile");
    ASSERT_NE(box, nullptr);
    QMimeData data;
    // The web address between the two files must be left out, while the files keep their order and
    // the space in the first name.
    data.setUrls({QUrl::fromLocalFile("/data/basin one.gpkg"), QUrl("https://example.org/x"),
                  QUrl::fromLocalFile("/data/config.xml")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    EXPECT_EQ(form.dropFiles,
              (std::vector<std::string>{"/data/basin one.gpkg", "/data/config.xml"}));
    EXPECT_EQ(form.txtFile.Text(), "") << "the drop is the form's, not typed into the box";

    form.SetWindowState(kMaximized);
    // Form to window: Refresh runs before the window's state is read. The changes below go the
    // other way and need no such call before the form is asked.
    window->Refresh();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    window->setWindowState(Qt::WindowMinimized);
    EXPECT_EQ(form.WindowState(), kMinimized);
    window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(form.WindowState(), kNormal);
}

} // namespace
} // namespace platform::ui::qt
