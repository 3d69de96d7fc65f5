/*
 * Runs the configuration commands with scripted dialogs and checks what they leave behind in the
 * master configuration, in written files, in the settings and in the recorded messages. Answers to
 * file dialogs, message boxes, menus and forms are queued first, because the click that needs them
 * runs the whole command before it returns. Within a test the application, its document and the
 * default forms stay the same, so each step starts from the state the last one left. ClearRecord
 * separates the messages of one step from those before it.
 */
#include "framework/ProgWorkMgr.h"
#include "framework/frmMessage.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/ListDialog.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "utilities/LibraryWindows.h"
#include "utilities/ToolgroveTestFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace utilities
{
namespace
{

namespace ui = platform::ui;

class ConfigurationCommands : public testing_support::ToolgroveTest
{
  protected:
    // The cast gives null when the extension is missing or of another type. The helpers below use
    // the result directly, so the fixture must have the framework loaded.
    std::shared_ptr<framework::QvProgWorkMgr> Framework()
    {
        return std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
            app().FindExtensionByName("Corelane9.QvProgWorkMgr"));
    }
    // The names of the configurations in the master configuration, in order.
    std::vector<std::string> Configurations()
    {
        // Only the root's direct children are listed, in document order, so the tests can take
        // back() for the configuration added last.
        std::vector<std::string> names;
        auto root = Framework()->MasterDocument()->DocumentElement();
        for (auto child = root.FirstChild(); child; child = child.NextSibling())
            names.push_back(child.NodeName());
        return names;
    }
    // Names are compared with letter case, so "Basin" and "basin" are two configurations; an empty
    // node means there is none of that name.
    platform::xml::XmlNode Configuration(const std::string& name)
    {
        auto root = Framework()->MasterDocument()->DocumentElement();
        for (auto child = root.FirstChild(); child; child = child.NextSibling())
            if (child.NodeName() == name)
                return child;
        return {};
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = (Folder() / name).string();
        // The temporary stream is destroyed at the end of this statement, so the text is in the
        // file before the path is handed on. An existing file of that name is overwritten.
        std::ofstream(path) << text;
        return path;
    }
};

// A merge changes the document's configuration and marks the document changed; a cancelled
// dialog or a file that is no XML leaves it unmarked.
TEST_F(ConfigurationCommands, LoadMergeAddsAConfigurationThenMergesIntoIt)
{
    const auto document = app().Document();
    const auto command = app().GetCommand("Toolgrove9.QvMergeConfigXml");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->Name(), "QvMergeConfigXML");
    const auto first = Write("basin.xml", "<Basin TagName=\"Basin\" Version=\"1\">"
                                          "<QvLayers TagName=\"QvLayers\"/></Basin>");
    ui().AnswerFileDialog(first);
    ui().AnswerMessageBox(ui::kOk);
    // Cleared right before the click, so that IsDirty speaks for this merge alone.
    document->SetDirty(false);
    Click("QvMergeConfigXML");
    EXPECT_TRUE(document->IsDirty());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"ConfigNode: Basin is added to the Configuration XML."});
    EXPECT_EQ(ui().MessageBoxes()[0].title, "Toolgrove");
    EXPECT_EQ(Configurations().back(), "Basin");

    // The second file has the same root name, so it must merge: Version goes from 1 to 2, QvLayers
    // stays a single child and ProgParams is added after it.
    const auto second = Write(
        "basin2.xml", "<Basin TagName=\"Basin\" Version=\"2\"><QvLayers TagName=\"QvLayers\"/>"
                      "<ProgParams TagName=\"ProgParams\"/></Basin>");
    ui().ClearRecord();
    ui().AnswerFileDialog(second);
    ui().AnswerMessageBox(ui::kOk);
    document->SetDirty(false);
    Click("QvMergeConfigXML");
    EXPECT_TRUE(document->IsDirty());
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"ConfigNode: Basin is merged into the Configuration XML."});
    const auto basin = Configuration("Basin");
    EXPECT_EQ(basin.GetAttribute("Version").value_or(""), "2");
    std::vector<std::string> children;
    for (auto child = basin.FirstChild(); child; child = child.NextSibling())
        children.push_back(child.NodeName());
    EXPECT_EQ(children, (std::vector<std::string>{"QvLayers", "ProgParams"}));

    // Another letter case is another configuration.
    ui().ClearRecord();
    ui().AnswerFileDialog(Write("lower.xml", "<basin TagName=\"basin\"/>"));
    ui().AnswerMessageBox(ui::kOk);
    Click("QvMergeConfigXML");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"ConfigNode: basin is added to the Configuration XML."});
    // Kept for the end of the test, where the cancelled and the broken merge must have left this
    // list as it is.
    const auto names = Configurations();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Basin"), 1);
    EXPECT_EQ(names.back(), "basin");

    // A cancelled dialog does nothing; a file that is no XML is named with where and why.
    ui().ClearRecord();
    ui().AnswerFileDialog(std::nullopt);
    // Cleared once for both steps that follow; neither may set the mark.
    document->SetDirty(false);
    Click("QvMergeConfigXML");
    EXPECT_TRUE(Messages().empty());
    const auto broken = Write("broken.xml", "<Basin>\n<QvLayers></Basin>");
    ui().AnswerFileDialog(broken);
    ui().AnswerMessageBox(ui::kOk);
    Click("QvMergeConfigXML");
    EXPECT_FALSE(document->IsDirty());
    // Fatal on a mismatch, because the next check reads the first message.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind(broken + ", line 2: ", 0), 0u) << Messages()[0];
    EXPECT_EQ(Configurations(), names);
}

TEST_F(ConfigurationCommands, SetTargetLocationsPreselectsTheConfigurationLastConfirmed)
{
    const auto path = Write("basin.xml", "<Basin TagName=\"Basin\"/>");
    ui().AnswerFileDialog(path);
    ui().AnswerMessageBox(ui::kOk);
    Click("QvMergeConfigXML");

    std::vector<std::string> offered;
    std::string preselected;
    // Runs while the dialog is open and copies the list and its selection into the test's
    // variables. The list is cleared first because the function runs for two dialogs; a negative
    // index means no selection and is kept as empty text.
    const auto watch = [&](ui::Form& form) {
        const ui::Control& list = *form.FindControl("lstItems");
        offered.clear();
        for (int i = 0; i < list.ListCount(); ++i)
            offered.push_back(list.List(i));
        preselected = list.ListIndex() >= 0 ? list.List(list.ListIndex()) : "";
    };
    ui().SetAcceptDefaults(true); // the framework's own dialogs keep their defaults
    // The look comes before the choice, so preselected holds what the dialog itself proposed and
    // not what the script picked.
    ui().WhenFormShows(ui::kListDialogName)
        .Run("look", watch)
        .Choose("lstItems", "Basin")
        .Press("cmdOK");
    Click("SetTargetLocations");
    EXPECT_EQ(offered, (std::vector<std::string>{"DefaultConfig", "Basin"}));
    EXPECT_EQ(preselected, "DefaultConfig");

    // Cancel is enough here: the selection seen on opening comes from the OK of the first dialog.
    ui().WhenFormShows(ui::kListDialogName).Run("look", watch).Press("cmdCancel");
    Click("SetTargetLocations");
    EXPECT_EQ(preselected, "Basin");
}

// The root element's name and its children's as python's xml.etree reads the file.
std::string ReadByPython(const std::string& path)
{
    // A second, independent parser reads the file, so an error shared by the platform's own
    // reading and writing cannot hide. The path stands in single quotes for the shell and must not
    // contain one. Python's error output is joined to the result, so a parse error shows in the
    // failed comparison.
    const std::string command = "python3 -c \"import sys, xml.etree.ElementTree as E; "
                                "r = E.parse(sys.argv[1]).getroot(); "
                                "print(r.tag, [c.tag for c in r])\" '" +
                                path + "' 2>&1";
    std::string out;
    // If the pipe cannot be opened the result stays empty and matches none of the expected texts.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // Each call brings at most 511 characters, so longer lines are put together from pieces.
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

TEST_F(ConfigurationCommands, XmlToFileWritesTheMasterConfigurationAndRemembersTheName)
{
    // Saving gives the document a folder of its own, which the second use of the command must
    // propose.
    app().SaveDocument(Folder() / "basin.qmd");
    // The target lies outside the document's folder, so the later check can tell that folder from
    // the one last saved to.
    std::filesystem::create_directories(Folder() / "elsewhere");
    const auto target = (Folder() / "elsewhere" / "config.xml").string();
    ui().AnswerFileDialog(target);
    Click("XML2File");
    EXPECT_EQ(ReadByPython(target), "FrameworkConfig ['DefaultConfig']\n");
    EXPECT_EQ(app().GetStatusBar().Message(), "XMLinQmd is saved to " + target);
    // Only the file name is remembered, without its folder.
    EXPECT_EQ(platform::sys::GetSetting("Toolgrove9", "XML2FILE", "XMLName", ""), "config.xml");

    // The next use proposes that name in the document's folder; a file that cannot be written
    // is said, with why, and nothing claims it was saved.
    const auto missing = (Folder() / "no such folder" / "config.xml").string();
    ui().AnswerFileDialog(missing);
    ui().AnswerMessageBox(ui::kOk);
    Click("XML2File");
    // The form keeps its dialog after the command has ended, so the folder it proposed can still
    // be read.
    const auto& dialog =
        Toolgrove9Context::Instance().Forms().Default<frmXmlManager>()->CommonDialog1;
    // The empty last part adds a trailing separator. Paths compare element by element, so InitDir
    // has to end in one as well.
    EXPECT_EQ(std::filesystem::path(dialog.InitDir), Folder() / "");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("XMLinQmd could not be saved to " + missing + ": ", 0), 0u)
        << Messages()[0];
    EXPECT_FALSE(std::filesystem::exists(missing));

    // Cancel writes nothing and keeps the name.
    ui().AnswerFileDialog(std::nullopt);
    Click("XML2File");
    EXPECT_EQ(platform::sys::GetSetting("Toolgrove9", "XML2FILE", "XMLName", ""), "config.xml");
}

TEST_F(ConfigurationCommands, TheXmlManagerEditsTheMasterConfigurationInPlace)
{
    Click("XMLEdit");
    const auto window = Toolgrove9Context::Instance().Forms().Default<frmXmlManager>();
    ASSERT_TRUE(window->Visible());
    EXPECT_EQ(window->Caption(), "Nodrel - Toolgrove");
    EXPECT_EQ(window->Toolbar1.ListCount(), 6);
    ASSERT_FALSE(window->TreeView1.Nodes().empty());
    EXPECT_EQ(window->TreeView1.Nodes().front().text, "FrameworkConfig (FrameworkConfig)");

    // Load: the framework takes the file in as a configuration; the window shows the master
    // configuration with it.
    const auto basin = Write("basin.xml", "<Basin TagName=\"Basin\"/>");
    // The load button takes its path from this text box, so no file dialog answer is queued.
    window->txtNodeName.SetText(basin);
    window->Toolbar1.ButtonClick("load");
    EXPECT_EQ(Configurations(), (std::vector<std::string>{"DefaultConfig", "Basin"}));
    // The window works on the framework's own document and not on a copy, which is why closing it
    // later has nothing to save.
    EXPECT_EQ(window->CurrentDocument(), Framework()->MasterDocument());

    // Export: an existing file is replaced only on Yes; a new one is written at once.
    const auto existing = Write("old.xml", "<Old/>");
    ui().AnswerFileDialog(existing);
    // With No the old file must survive, which Python shows by still finding the root "Old"
    // without children.
    ui().AnswerMessageBox(ui::kNo, existing + " already exists.\r\nOverwrite ? ");
    window->Toolbar1.ButtonClick("save");
    EXPECT_EQ(ReadByPython(existing), "Old []\n");
    const auto exported = (Folder() / "export.xml").string();
    // No message box answer is queued, since a new file is to be written without a question.
    ui().AnswerFileDialog(exported);
    window->Toolbar1.ButtonClick("save");
    EXPECT_EQ(ReadByPython(exported), "FrameworkConfig ['DefaultConfig', 'Basin']\n");

    // Closing asks nothing; the edit stays in the master configuration and in the document.
    ui().ClearRecord();
    window->Unload();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Configurations(), (std::vector<std::string>{"DefaultConfig", "Basin"}));
    const auto document = Folder() / "edited.qmd";
    app().SaveDocument(document);
    // The new document comes between saving and opening, so the configurations found afterwards
    // must have come from the file.
    app().NewDocument();
    app().OpenDocument(document);
    EXPECT_EQ(Configurations(), (std::vector<std::string>{"DefaultConfig", "Basin"}));
}

TEST_F(ConfigurationCommands, TheXmlManagersEditWindowsDifferFromTheViewers)
{
    Click("XMLEdit");
    const auto window = Toolgrove9Context::Instance().Forms().Default<frmXmlManager>();
    leafscope::frmView& editor = window->AttributeEditor();
    leafscope::frmEdit& edit = window->EditWindow();
    const std::string rootKey = window->TreeView1.Nodes().front().key;
    // This node belongs to the live master document, so edits made through the windows can be
    // checked on it directly.
    auto root = Framework()->MasterDocument()->DocumentElement();
    // The menu answer is queued before the click because the click opens the menu at once. The
    // position matters only to the step that checks where the window is placed, so it defaults to
    // 0.
    const auto popup = [&](const std::string& entry, float x = 0, float y = 0) {
        ui().AnswerPopupMenu(entry);
        ui::FormScript("frmMain").ClickEntry("TreeView1", rootKey, 2, 0, x, y).Apply(*window);
    };

    // Adding an attribute: the caption stays "Edit", and a name without a value adds nothing,
    // leaving the row as the Attribute Editor made it.
    popup("EditAttributes");
    ASSERT_TRUE(editor.Visible());
    // Counted after the editor is filled, as the base for the row checks below.
    const std::size_t rows = editor.lvwInfo.ListItems().size();
    ui().AnswerPopupMenu("Add");
    ui::FormScript("frmView").ClickRow("lvwInfo", 0, 2).Apply(editor);
    EXPECT_EQ(edit.Caption(), "Edit");
    ui::FormScript("frmEdit").Type("txtName", "Units").Press("cmdOK").Apply(edit);
    EXPECT_FALSE(root.GetAttribute("Units"));
    // The row was added when "Add" was chosen, before the Edit window was confirmed, and it stays
    // although the attribute was not created.
    EXPECT_EQ(editor.lvwInfo.ListItems().size(), rows + 1);
    // Cancel takes back the row added for it, even with the Attribute Editor hidden.
    ui().AnswerPopupMenu("Add");
    ui::FormScript("frmView").ClickRow("lvwInfo", 0, 2).Apply(editor);
    editor.Hide();
    ui::FormScript("frmEdit").Press("cmdCancel").Apply(edit);
    // Still one more than at the start: the second row is gone again, while the one from the first
    // "Add" remains.
    EXPECT_EQ(editor.lvwInfo.ListItems().size(), rows + 1);
    editor.Unload();

    // A host that refuses modeless windows gets the Edit window modal, placed below the click
    // by its own height.
    ui().SetRefuseModeless(true);
    // The script has to be in place before the menu is used, because a modal window does not
    // return until it is closed.
    ui().WhenFormShows("frmEdit").Type("txtValue", "inner").Press("cmdOK");
    popup("EditText", 300, 200);
    ui().SetRefuseModeless(false);
    EXPECT_EQ(root.Text(), "inner");
    // The click's x of 300 is shifted by the window and the tree. Its y of 200 is shifted by the
    // window and the Edit window's own height, without the tree's top.
    EXPECT_EQ(edit.Left(), window->Left() + 300 + window->TreeView1.Left());
    EXPECT_EQ(edit.Top(), window->Top() + 200 + edit.Height());
    const auto shows = ui().Record();
    // Searched from the end, because the record also holds the earlier, modeless showings of the
    // same form.
    const auto shown = std::find_if(shows.rbegin(), shows.rend(), [](const auto& entry) {
        return entry.kind == ui::RecordEntry::Kind::Form && entry.text == "frmEdit";
    });
    // Fatal when nothing was found, since the iterator is dereferenced next.
    ASSERT_NE(shown, shows.rend());
    EXPECT_TRUE(shown->modal);

    // ShowText: the document's XML in the framework's message window, modal.
    ui().WhenFormShows("frmMessage").CloseBox();
    popup("ShowText");
    // The shared instance keeps its caption and text after the box is closed, so both can be read
    // here.
    const auto message = framework::frmMessage::Shared();
    EXPECT_EQ(message->Caption(), "XML Contents");
    EXPECT_NE(message->txtMessage.Text().find("<FrameworkConfig"), std::string::npos);
    // The record is fetched again, because the earlier copy was taken before the message window
    // appeared.
    const auto after = ui().Record();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& entry) {
        return entry.kind == ui::RecordEntry::Kind::Form && entry.text == "frmMessage" &&
               entry.title == "XML Contents" && entry.modal;
    }));
}

} // namespace
} // namespace utilities
