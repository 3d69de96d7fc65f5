// The viewer's windows on the screen (Qt's offscreen platform), driven by a user's clicks, right
// clicks, keys and typing: the tree describes the entry clicked, its popup shows what can be
// chosen, entries the user opened stay open after an edit, the toolbar says what its buttons do
// and the XML Creator labels its boxes and writes the layer typed.
#include "platform/sys/SysContext.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "viewer/frmMain.h"
#include "viewer/frmXmlCreator.h"
#include "viewer/modConst.h"

#include <QCursor>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace leafscope
{
namespace
{

namespace fs = std::filesystem;
namespace ui = platform::ui;
using namespace platform::ui::qt;
using namespace platform::ui::qt::testing_support;

constexpr const char* kDocument =
    "<?xml version=\"1.0\"?>\n"
    "<FrameworkConfig TagName=\"FrameworkConfig\" Name=\"Cfg\">"
    "<QvLayers TagName=\"Layers\"><QvLayer TagName=\"DEM\" Name=\"Elevation\"/>"
    "<QvLayer TagName=\"FDR\" Name=\"Flow\"/></QvLayers>"
    "<Note>text</Note></FrameworkConfig>\n";

class ViewerWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TestApplication();
        auto& context = platform::sys::SysContext::Instance();
        context.Reset();
        context.configHome = m_folder.Path() / "config";
        m_driver = std::make_shared<QtDriver>();
        m_previous = ui::SetActiveDriver(m_driver);
        modConst::bDocumentChanged = false;
        std::ofstream(m_folder.Path() / "config.xml") << kDocument;
    }
    void TearDown() override
    {
        modConst::bDocumentChanged = false; // nothing to ask when the windows go
        window.reset();
        ui::SetActiveDriver(m_previous);
        platform::sys::SysContext::Instance().Reset();
    }

    FormWindow& Open(MainWindowVariant variant = {})
    {
        window = std::make_unique<frmMain>((m_folder.Path() / "config.xml").string(), variant);
        window->Show(ui::kModeless);
        FormWindow* shown = m_driver->WindowOf(*window);
        if (shown == nullptr) {
            throw std::runtime_error("the viewer's window did not show");
        }
        return *shown;
    }
    QTreeWidget& Tree(FormWindow& shown) { return WidgetOf<QTreeWidget>(shown, "TreeView1"); }
    static QTreeWidgetItem* Entry(QTreeWidget& tree, const QString& caption)
    {
        const auto found = tree.findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) {
            throw std::runtime_error("the tree has no entry " + caption.toStdString());
        }
        return found.front();
    }
    static void Click(QTreeWidget& tree, QTreeWidgetItem* item,
                      Qt::MouseButton button = Qt::LeftButton)
    {
        tree.scrollToItem(item);
        const QPoint at = tree.visualItemRect(item).center();
        // The pointer goes there first, as a user's hand takes it (a popup opens at it).
        QCursor::setPos(tree.viewport()->mapToGlobal(at));
        QTest::mouseClick(tree.viewport(), button, {}, at);
    }
    // Right-clicks an entry and chooses in its popup menu; returns the menu's entries.
    std::vector<std::string> Command(FormWindow& shown, const QString& caption,
                                     const QString& choice)
    {
        QTreeWidget& tree = Tree(shown);
        QTreeWidgetItem* item = Entry(tree, caption);
        return ChooseFromMenu(
            *tree.viewport(), [&] { Click(tree, item, Qt::RightButton); }, choice);
    }

    std::unique_ptr<frmMain> window;
    std::shared_ptr<QtDriver> m_driver;

  private:
    platform::testkit::TempFolder m_folder{"leafscope-window"};
    std::shared_ptr<ui::UiDriver> m_previous;
};

TEST_F(ViewerWindow, AClickedEntryIsDescribedInTheStatusBarAndTheInformationBox)
{
    FormWindow& shown = Open();
    Click(Tree(shown), Entry(Tree(shown), "Note"));
    const std::string status = window->StatusBar1.Text();
    EXPECT_EQ(status.rfind("Node Note has 1 nodes. Total=", 0), 0u) << status;
    EXPECT_NE(window->txtInfo.Text().find("nChildNodes=1"), std::string::npos)
        << window->txtInfo.Text();
    EXPECT_EQ(WidgetOf<QStatusBar>(shown, "StatusBar1").currentMessage().toStdString(), status);
}

TEST_F(ViewerWindow, ThePopupShowsDisabledEntriesAndSeparatorsAndRunsTheChosenOne)
{
    FormWindow& shown = Open();
    WindowUser user;
    // A plain element can be neither edited nor added to by the XML Creator.
    const auto entries = Command(shown, "Note", "ShowText");
    const std::vector<std::string> expected{
        "Edit (disabled)", "Add (disabled)", "Delete",     "Copy", "Paste",    "-",
        "EditAttributes",  "EditText",       "InsertNode", "-",    "ShowText", "-",
        "SaveToFile"};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(user.Failures(), std::vector<std::string>{});
    // A layer can.
    EXPECT_EQ(Command(shown, "QvLayer (DEM,Elevation)", "Copy").front(), "Edit");
}

TEST_F(ViewerWindow, EntriesTheUserOpenedStayOpenAfterAnEdit)
{
    FormWindow& shown = Open();
    QTreeWidget& tree = Tree(shown);
    QTreeWidgetItem* layers = Entry(tree, "QvLayers (Layers)");
    ASSERT_FALSE(layers->isExpanded());
    Click(tree, layers);
    QTest::keyClick(tree.viewport(), Qt::Key_Right); // opens the entry
    ASSERT_TRUE(Entry(tree, "QvLayers (Layers)")->isExpanded());

    Command(shown, "QvLayer (DEM,Elevation)", "Copy");
    Command(shown, "QvLayers (Layers)", "Paste");
    layers = Entry(Tree(shown), "QvLayers (Layers)");
    EXPECT_EQ(layers->childCount(), 3);
    EXPECT_TRUE(layers->isExpanded());
    EXPECT_TRUE(modConst::bDocumentChanged);
}

TEST_F(ViewerWindow, TheToolbarButtonsSayWhatTheyDo)
{
    const struct {
        MainWindowVariant variant;
        // key, caption, tool tip (a button without one shows its caption, as Qt has it)
        std::vector<std::vector<std::string>> buttons;
    } cases[] = {
        {{},
         {{"browse", "Browse", "Open file"},
          {"load", "Load", "Load"},
          {"save", "Save", "Save"},
          {"merge", "Merge", "Merge"},
          {"next", "Next", "Next"},
          {"print", "Print", "PrintScreen"}}},
        {MainWindowVariant::XmlManager(),
         {{"browse", "Browse", "Open file"},
          {"load", "Load", "Load a XML file."},
          {"save", "Export", "Write the current XML to an XML file."},
          {"next", "Next", "Next"},
          {"print", "Print", "Print Screen."},
          {"help", "Help", "Help"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant.caption);
        FormWindow& shown = Open(c.variant);
        std::vector<std::vector<std::string>> buttons;
        for (QAction* action : WidgetOf<QToolBar>(shown, "Toolbar1").actions()) {
            buttons.push_back({action->data().toString().toStdString(),
                               action->text().toStdString(), action->toolTip().toStdString()});
        }
        EXPECT_EQ(buttons, c.buttons);
        modConst::bDocumentChanged = false;
        window.reset();
    }
}

TEST_F(ViewerWindow, TheXmlCreatorLabelsItsBoxesAndAddsTheLayerTyped)
{
    FormWindow& shown = Open();
    WindowUser user;
    std::vector<std::string> labels;
    user.WhenFormShows("frmXmlCreator", [&](FormWindow& creator) {
        for (const auto* label : creator.findChildren<QLabel*>()) {
            if (label->isVisible()) {
                labels.push_back(label->text().toStdString());
            }
        }
        Press(creator, "cmdAddLayer");
        Type(creator, "txtLayerTagName", "Rivers");
        Press(creator, "cmdAddField");
        Type(creator, "txtFieldTagName", "NerinID");
        Press(creator, "cmdWrite");
    });
    Command(shown, "QvLayers (Layers)", "Add");
    ASSERT_TRUE(WaitFor([&] { return user.Pending() == 0; }));
    ASSERT_TRUE(WaitFor([&] {
        return !Tree(shown)
                    .findItems("QvLayer (Rivers)", Qt::MatchExactly | Qt::MatchRecursive)
                    .isEmpty();
    })) << "the layer typed is not in the tree";
    EXPECT_EQ(user.Failures(), std::vector<std::string>{});
    EXPECT_EQ(user.MessageTexts(), std::vector<std::string>{});
    for (const char* caption :
         {"Select Layer", "Tag Name", "Name", "Description", "Layer Type", "Feature Type",
          "Shape Type", "SubtypeName:", "HasZ:", "HasM:", "Select Field", "Type", "FieldWidth",
          "Decimals", "Allow Null", "DomainName"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), caption), labels.end()) << caption;
    }
    const std::string xml = window->CurrentDocument()->Xml();
    EXPECT_NE(xml.find("TagName=\"Rivers\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("TagName=\"NerinID\""), std::string::npos) << xml;
}

// A user adds a layer and a field and types their names straight away (no select-all first):
// the names offered are selected, so the typing replaces them; the lists take no typed text;
// the window keeps its size.
TEST_F(ViewerWindow, TheXmlCreatorsNewNamesAreTypedOverAndItsListsArePickOnly)
{
    FormWindow& shown = Open();
    WindowUser user;
    std::vector<std::string> editable;
    Qt::WindowFlags flags;
    QSize smallest, largest;
    user.WhenFormShows("frmXmlCreator", [&](FormWindow& creator) {
        flags = creator.windowFlags();
        smallest = creator.minimumSize();
        largest = creator.maximumSize();
        for (auto* list : creator.findChildren<QComboBox*>()) {
            if (list->isEditable()) {
                editable.push_back(list->objectName().toStdString());
            }
        }
        Press(creator, "cmdAddLayer");
        QTest::keyClicks(&WidgetOf<QLineEdit>(creator, "txtLayerTagName"), "Rivers");
        auto& shape = WidgetOf<QComboBox>(creator, "cboShapeType");
        QTest::keyClicks(&shape, "Hexagon");
        Choose(shape, "Polygon");
        Press(creator, "cmdAddField");
        QTest::keyClicks(&WidgetOf<QLineEdit>(creator, "txtFieldTagName"), "NerinID");
        Press(creator, "cmdWrite");
    });
    Command(shown, "QvLayers (Layers)", "Add");
    ASSERT_TRUE(WaitFor([&] {
        return user.Pending() == 0 && window->XmlCreator() && !window->XmlCreator()->Visible();
    }));
    EXPECT_EQ(user.Failures(), std::vector<std::string>{});
    EXPECT_EQ(editable, std::vector<std::string>{});
    // A fixed border and no minimise or maximise box.
    EXPECT_EQ(smallest, largest);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const std::string xml = window->CurrentDocument()->Xml();
    EXPECT_NE(xml.find("TagName=\"Rivers\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("ShapeType=\"4\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("TagName=\"NerinID\""), std::string::npos) << xml;
}

// A click on an entry's expander describes that entry, as a click on its caption does; a
// deleted node is described no more.
TEST_F(ViewerWindow, TheDescriptionFollowsExpanderClicksAndDeletes)
{
    FormWindow& shown = Open();
    QTreeWidget& tree = Tree(shown);
    Click(tree, Entry(tree, "Note"));
    ASSERT_EQ(window->StatusBar1.Text().rfind("Node Note has", 0), 0u);
    QTreeWidgetItem* layers = Entry(tree, "QvLayers (Layers)");
    const QRect row = tree.visualItemRect(layers);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      QPoint(row.left() - tree.indentation() / 2, row.center().y()));
    ASSERT_TRUE(Entry(tree, "QvLayers (Layers)")->isExpanded());
    EXPECT_EQ(window->StatusBar1.Text().find("Note"), std::string::npos)
        << window->StatusBar1.Text();
    EXPECT_NE(window->txtInfo.Text().find("nChildNodes=2"), std::string::npos)
        << window->txtInfo.Text();

    WindowUser user; // answers Yes to the question of the delete
    Click(tree, Entry(tree, "Note"));
    Command(shown, "Note", "Delete");
    ASSERT_EQ(user.MessageTexts(), std::vector<std::string>{"Confirm to delete node: Note"});
    EXPECT_EQ(window->txtInfo.Text().find("nChildNodes=1"), std::string::npos)
        << window->txtInfo.Text();
    EXPECT_EQ(window->StatusBar1.Text().find("Note"), std::string::npos)
        << window->StatusBar1.Text();
}

// The XML Manager stays above other windows; what its commands ask shows above it, owned by it.
TEST_F(ViewerWindow, TheXmlManagersQuestionsShowAboveIt)
{
    FormWindow& shown = Open(MainWindowVariant::XmlManager());
    EXPECT_TRUE(shown.windowFlags() & Qt::WindowStaysOnTopHint);
    for (const auto& [entry, command] :
         {std::pair{"QvLayers (Layers)", "InsertNode"}, {"QvLayer (DEM,Elevation)", "Delete"}}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(OwnerOfDialogOpenedBy([&] { Command(shown, entry, command); }),
                  shown.windowHandle());
    }
}

} // namespace
} // namespace leafscope
