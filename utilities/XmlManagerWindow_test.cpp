// The XML Manager in the host's window, driven by a user's clicks and typing: what it changes in
// the configuration changes the host's document, which asks to be saved on quitting and then
// holds the change.
#include "framework/ProgWorkMgr.h"
#include "platform/ui/qt/HostWindow.h"
#include "platform/ui/qt/QtTestSupport.h"
#include "utilities/LibraryWindows.h"
#include "utilities/ToolgroveTestFixture.h"

#include <QInputDialog>
#include <QMenuBar>
#include <QTreeWidget>
#include <fstream>
#include <iterator>

namespace utilities
{
namespace
{

using namespace platform::ui::qt;
using namespace platform::ui::qt::testing_support;

class XmlManagerWindow : public testing_support::ToolgroveTest
{
  protected:
    void SetUp() override
    {
        ToolgroveTest::SetUp();
        TestApplication();
        m_driver = std::make_shared<QtDriver>();
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override
    {
        Toolgrove9Context::Instance().Forms().UnloadAll();
        platform::ui::SetActiveDriver(m_previous);
        ToolgroveTest::TearDown();
    }
    std::string MasterXml()
    {
        const auto framework = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            app().FindExtensionByName("Corelane9.QvProgWorkMgr"));
        return framework->MasterDocument()->Xml();
    }

    std::shared_ptr<QtDriver> m_driver;

  private:
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST_F(XmlManagerWindow, AnInsertedNodeMarksTheDocumentChangedAndQuittingSavesIt)
{
    const auto saved = Folder() / "edited.qmd";
    app().SaveDocument(saved);
    HostWindow host(app().shared_from_this(), *m_driver);
    host.resize(1000, 700);
    host.show();
    ASSERT_TRUE(host.RunCommand("Toolgrove9.XMLEdit"));
    const auto manager = Toolgrove9Context::Instance().Forms().Default<frmXmlManager>();
    FormWindow* shown = m_driver->WindowOf(*manager);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !host.windowTitle().contains('*'); }));

    // Right click on the root, InsertNode, a name typed over the one offered, OK, and OK in
    // the Attribute Editor of the new node.
    WindowUser user;
    user.WhenDialogShows("inputbox", [](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "Rivers");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    user.WhenFormShows("frmView", [](FormWindow& editor) { Press(editor, "cmdClose"); });
    auto& tree = WidgetOf<QTreeWidget>(*shown, "TreeView1");
    QTreeWidgetItem* root = tree.topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ChooseFromMenu(
        *tree.viewport(),
        [&] {
            const QPoint at = tree.visualItemRect(root).center();
            QCursor::setPos(tree.viewport()->mapToGlobal(at));
            QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, at);
        },
        "InsertNode");
    ASSERT_TRUE(WaitFor([&] { return user.Pending() == 0; }));
    ASSERT_NE(MasterXml().find("<Rivers"), std::string::npos) << MasterXml();
    EXPECT_TRUE(app().Document()->IsDirty());
    EXPECT_TRUE(WaitFor([&] { return host.windowTitle().contains('*'); }))
        << host.windowTitle().toStdString();

    // File > Exit (Ctrl+Q on a desktop) asks; its default answer saves the document, which
    // then holds the node.
    QMenuBar& menus = *host.menuBar();
    QAction* fileMenu = menus.actions().front();
    ChooseFromMenu(
        menus,
        [&] {
            QTest::mouseClick(&menus, Qt::LeftButton, {}, menus.actionGeometry(fileMenu).center());
        },
        "E&xit");
    EXPECT_TRUE(WaitFor([&] { return !host.isVisible(); }));
    ASSERT_EQ(user.MessageTexts().size(), 1u);
    EXPECT_EQ(user.MessageTexts()[0], "Save changes to " + app().Document()->Title() + "?");
    // The file saved holds the node (the configuration travels in it as its XML text).
    std::ifstream file(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(bytes.find("&lt;Rivers Name=&quot;Rivers&quot;"), std::string::npos) << bytes;
}

} // namespace
} // namespace utilities
