/*
 * Runs the main window from start to close without a display and checks its tree, its texts and
 * the files it saves. A headless driver stands in for the user: a test first queues the answers to
 * the dialogs, popup menus and message boxes to come, then triggers the action that uses them up.
 * The fixture gives each test its own folder and driver and clears the global changed flag and
 * current file, which the window reads and writes. Saved files are read back by python3 and
 * xmllint, not by the viewer's own parser, so both programs must be installed.
 */
#include "platform/sys/SysContext.h"
#include "platform/testkit/TempFolder.h"
#include "platform/ui/FormScript.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "viewer/frmMain.h"
#include "viewer/modConst.h"

#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace leafscope
{
namespace
{

namespace fs = std::filesystem;
namespace ui = platform::ui;

// What a command left behind. The status is the raw wait status of pclose, not the exit code:
// success is 0, but an exit code of 1 shows as 256, so compare it with 0 only.
struct Shell {
    int status;
    std::string out;
};

// Runs a command of the test (python3, xmllint), its standard error joined to its output.
Shell RunShell(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // A short count is normal near the end of the output. The buffer has no terminating null, so
    // the count says how many bytes belong to this round.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    // The pipe is closed only after it has been read to its end; closed earlier, a command still
    // writing could be killed by SIGPIPE and report a false failure.
    return {::pclose(pipe), out};
}

// The tree of a file as python's xml.etree reads it: one line per element, "tag {attributes}
// text", indented by depth.
std::string EtreeOutline(const fs::path& file)
{
    // Attributes are sorted so that their order in the file does not matter. ElementTree's parser
    // drops comments and processing instructions, and text that follows a child element is not
    // printed, so neither can be checked with this outline. An element without text still ends in
    // a blank, as print separates its three arguments: "Other [('TagName', 'Other')] ". The path
    // is quoted to keep a folder name with blanks in one argument.
    const Shell shell = RunShell("python3 -c \"import sys, xml.etree.ElementTree as E\n"
                                 "def w(e, d):\n"
                                 "    print('  ' * d + e.tag, sorted(e.attrib.items()), "
                                 "(e.text or '').strip())\n"
                                 "    [w(c, d + 1) for c in e]\n"
                                 "w(E.parse(sys.argv[1]).getroot(), 0)\" '" +
                                 file.string() + "'");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. Python's traceback is part of the output, so it appears in the failure
    // message.
    EXPECT_EQ(shell.status, 0) << shell.out;
    return shell.out;
}

// The file in canonical form, comments included, white space around texts left out: the viewer
// drops white space between elements when it loads and lays the file out when it saves.
std::string Canonical(const fs::path& file)
{
    // Canonical form fixes the order of attributes and writes CDATA sections and character
    // references as plain text. Equal results therefore prove equal content, not that a CDATA
    // section is still one or that &#233; was not turned into the letter itself.
    const Shell shell =
        RunShell("python3 -c \"import sys, xml.etree.ElementTree as E; "
                 "sys.stdout.write(E.canonicalize(from_file=sys.argv[1], with_comments=True, "
                 "strip_text=True))\" '" +
                 file.string() + "'");
    EXPECT_EQ(shell.status, 0) << shell.out;
    return shell.out;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete on
// return. An existing file is replaced; the folder must already be there.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// State shared by the tests. A test's window is a local of its body and so is destroyed before
// TearDown takes the driver away.
class MainWindow : public ::testing::Test
{
  protected:
    // The flag and the file name in modConst are globals that outlive a window. Left over from an
    // earlier test, a set flag would make closing ask a question nobody has queued an answer for,
    // and a name would change that question's text.
    void SetUp() override
    {
        auto& context = platform::sys::SysContext::Instance();
        context.Reset();
        context.configHome = m_folder / "config";
        context.headless = true;
        m_driver = std::make_shared<ui::HeadlessDriver>();
        // The call hands back the driver that was active, which TearDown puts back.
        m_previous = ui::SetActiveDriver(m_driver);
        modConst::bDocumentChanged = false;
        modConst::sCurrentFile.clear();
    }
    void TearDown() override
    {
        ui::SetActiveDriver(m_previous);
        platform::sys::SysContext::Instance().Reset();
    }
    ui::HeadlessDriver& driver() { return *m_driver; }
    // Only composes the path; nothing is created.
    fs::path File(const std::string& name) const { return m_folder / name; }

    // Opens the main window as the program does, on the command line given.
    std::unique_ptr<frmMain> Open(const std::string& commandLine)
    {
        // Shown modeless, so the call returns instead of waiting for the window to close. The
        // tests rely on the document being loaded by then. The caller owns the window.
        auto window = std::make_unique<frmMain>(commandLine);
        window->Show(ui::kModeless);
        return window;
    }

    // Finds an entry by its exact caption and takes the first match, so a caption should be unique
    // when it is asked for. Without a match the test is marked failed and "" comes back, which
    // Captions would take as the request for the roots.
    static std::string KeyOf(const frmMain& window, const std::string& caption)
    {
        for (const auto& entry : window.TreeView1.Nodes())
            if (entry.text == caption)
                return entry.key;
        ADD_FAILURE() << "no entry " << caption;
        return {};
    }
    // The captions of the direct children in the tree's order; "" as parent lists the roots. The
    // keys come from the tree itself, so each lookup finds its entry.
    static std::vector<std::string> Captions(const frmMain& window, const std::string& parent)
    {
        std::vector<std::string> captions;
        for (const std::string& key : window.TreeView1.Children(parent))
            captions.push_back(window.TreeView1.FindNode(key)->text);
        return captions;
    }
    // A popup command on the entry of that caption, as the user right-clicks it and chooses.
    static void Command(frmMain& window, const std::string& caption, const std::string& entry,
                        ui::HeadlessDriver& driver)
    {
        // Queued before the click, because the menu opens during the click and needs its choice at
        // once.
        driver.AnswerPopupMenu(entry);
        ui::FormScript("frmMain").ClickEntry("TreeView1", KeyOf(window, caption), 2).Apply(window);
    }

  private:
    // Belongs to the fixture object, of which each test gets a new one, so files of one test are
    // not seen by the next.
    platform::testkit::TempFolder m_folder{"leafscope"};
    std::shared_ptr<ui::HeadlessDriver> m_driver;
    std::shared_ptr<ui::UiDriver> m_previous;
};

TEST_F(MainWindow, StartsOnTheEmptyConfigurationWhenNoFileIsNamed)
{
    auto window = Open("");
    EXPECT_EQ(window->txtNodeName.Text(), "");
    EXPECT_EQ(Captions(*window, ""), std::vector<std::string>{"FrameworkConfig (FrameworkConfig)"});
    // Validation is on for the empty configuration, while the next test expects it off after
    // opening a file.
    EXPECT_TRUE(window->Validation());
    EXPECT_FALSE(modConst::bDocumentChanged);
    // Below the smallest size in both directions: 500 by 3000 is raised to 1000 by 5000.
    window->SetSize(500, 3000);
    EXPECT_EQ(std::make_pair(window->Width(), window->Height()), std::make_pair(1000, 5000));
    // The tree takes the height the other parts leave. With the heights given in frmMain.h that is
    // 5000 - 1900 - 300 - 420 - 500 = 1880.
    EXPECT_EQ(window->TreeView1.Height(), 5000 - window->Frame1.Height() -
                                              window->StatusBar1.Height() -
                                              window->Toolbar1.Height() - 500);
    // Position 0 means the document's text begins with this element, with no XML declaration
    // before it.
    EXPECT_EQ(window->CurrentDocument()->Xml().find("<FrameworkConfig TagName=\"FrameworkConfig\" "
                                                    "Name=\"FrameworkConfig\" "
                                                    "Alias=\"FrameworkConfig\""),
              0u);
}

TEST_F(MainWindow, CommentsCDataReferencesAndNonAsciiTextSaveUnchanged)
{
    const fs::path input = File("in folder/config.xml");
    fs::create_directories(input.parent_path());
    Write(input, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!-- before the root -->\n"
                 "<FrameworkConfig TagName=\"FrameworkConfig\" Name=\"Réseau\">"
                 "<!-- a comment: keep it -->"
                 "<QvLayers TagName=\"Layers\"><QvLayer TagName=\"DEM\" Name=\"Elevation\" "
                 "Desc=\"a &lt; b &amp; c &#233;&#x4E2D;\"/>"
                 "<![CDATA[if (a < b && c) { }]]>"
                 "<Note>Zürich — 東京 &#169;</Note><?app keep?></QvLayers>"
                 "</FrameworkConfig>\n");
    // The folder name holds a blank, so the path is passed in double quotes, as a shell's file
    // association would do; FileName must come back without them.
    auto window = Open("\"" + input.string() + "\"");
    EXPECT_EQ(window->FileName(), input.string());
    EXPECT_EQ(Captions(*window, ""),
              std::vector<std::string>{"FrameworkConfig (FrameworkConfig,Réseau)"});
    // A caption is the node's name followed by its TagName and Name, as far as it has them: the
    // layer becomes "QvLayer (DEM,Elevation)", and Note, with neither, stays bare. Its Desc is not
    // shown.
    EXPECT_EQ(
        Captions(*window, KeyOf(*window, "QvLayers (Layers)")),
        (std::vector<std::string>{"QvLayer (DEM,Elevation)", "#cdata-section", "Note", "app"}));
    EXPECT_FALSE(window->Validation());
    // The length reported is that of the document's own serialised text in bytes. It can differ
    // from the file's size, since white space between elements is dropped on loading.
    const std::string length = std::to_string(window->CurrentDocument()->Xml().size());
    EXPECT_EQ(window->txtInfo.Text(), input.string() + " loaded. Length=" + length);

    const fs::path output = File("saved.xml");
    driver().AnswerFileDialog(output.string());
    window->Toolbar1.ButtonClick("save");
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(Canonical(output), Canonical(input));
    // With --noout xmllint is silent about a well-formed file, so the output must be empty as
    // well: a mere warning fails the test too.
    const Shell lint = RunShell("xmllint --noout '" + output.string() + "'");
    EXPECT_EQ(lint.status, 0) << lint.out;
    EXPECT_EQ(lint.out, "");
}

TEST_F(MainWindow, AnUnparsableFileGivesTheBlankTreeAndSaysWhereAndWhy)
{
    const fs::path input = File("broken.xml");
    Write(input, "<A>\n  <B>\n</A>\n");
    auto window = Open(input.string());
    // The failed document's blank entry, then the empty configuration's root after it.
    EXPECT_EQ(Captions(*window, ""),
              (std::vector<std::string>{"", "FrameworkConfig (FrameworkConfig)"}));
    EXPECT_EQ(window->StatusBar1.Text(),
              "The XML document '" + input.string() +
                  "' could not be loaded: an end tag does not match its start tag, or an element "
                  "is not closed (line 3, position 3).");
    // The information box reports a length of 0 even for a failed load; the reason stands in the
    // status bar.
    EXPECT_EQ(window->txtInfo.Text(), input.string() + " loaded. Length=0");
}

TEST_F(MainWindow, NoDtdOrEntityIsFetchedFromTheNetworkOrTheDisk)
{
    // Nothing ever accepts on this socket. The kernel completes a connection to a listening socket
    // by itself and keeps it in the backlog, where poll sees it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialisation, so the system picks a free one; getsockname reads
    // it back after the bind.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string port = std::to_string(ntohs(address.sin_port));

    const fs::path secret = File("secret.txt");
    Write(secret, "TOP-SECRET-TEXT");
    const fs::path input = File("hostile.xml");
    Write(input, "<?xml version=\"1.0\"?>\n<!DOCTYPE A SYSTEM \"http://127.0.0.1:" + port +
                     "/x.dtd\" [<!ENTITY s SYSTEM \"file://" + secret.string() +
                     "\">]>\n"
                     "<A>&s;</A>\n");
    // The first name is a local file that refers to an outside DTD and to an entity on the disk;
    // the second makes the document itself a network address.
    for (const std::string& name : {input.string(), "http://127.0.0.1:" + port + "/x.xml"}) {
        SCOPED_TRACE(name);
        auto window = Open(name);
        pollfd waiting{listener, POLLIN, 0};
        // Poll returns 0 when 200 milliseconds pass without a connection. One made while the
        // window loaded would already be waiting and be reported immediately.
        EXPECT_EQ(::poll(&waiting, 1, 200), 0) << "a connection reached the test's socket";
        for (const auto& entry : window->TreeView1.Nodes())
            EXPECT_EQ(entry.text.find("TOP-SECRET"), std::string::npos);
        EXPECT_EQ(window->txtInfo.Text().find("TOP-SECRET"), std::string::npos);
        EXPECT_NE(window->StatusBar1.Text().find("could not be loaded"), std::string::npos)
            << window->StatusBar1.Text();
    }
    ::close(listener);
}

TEST_F(MainWindow, ScriptedEditsSaveTheExpectedTree)
{
    const fs::path input = File("config.xml");
    Write(input, "<FrameworkConfig TagName=\"FrameworkConfig\">"
                 "<QvLayers TagName=\"Layers\"><QvLayer TagName=\"DEM\"/>"
                 "<QvLayer TagName=\"FDR\"/></QvLayers><Other TagName=\"Other\"/>"
                 "</FrameworkConfig>");
    const fs::path merged = File("more.xml");
    Write(merged, "<FrameworkConfig TagName=\"FrameworkConfig\" Version=\"2\">"
                  "<QvLayers TagName=\"Layers\"><QvLayer TagName=\"FAC\"/>"
                  "<QvLayer TagName=\"DEM\" Name=\"Elevation\"/></QvLayers>"
                  "</FrameworkConfig>");
    auto window = Open(input.string());

    // Merge by TagName: DEM gains its Name, FAC is added, the root gains Version.
    driver().AnswerFileDialog(merged.string());
    window->Toolbar1.ButtonClick("merge");
    // After a merge the box names the file first opened, not the one merged in, and gives no
    // length.
    EXPECT_EQ(window->txtInfo.Text(), input.string() + " loaded.");
    EXPECT_TRUE(modConst::bDocumentChanged);
    // Cleared so that the next check of the flag speaks for the copy and paste, not for the merge.
    modConst::bDocumentChanged = false;

    // Copy FDR, paste it under Other, delete the original; insert by path.
    Command(*window, "QvLayer (FDR)", "Copy", driver());
    Command(*window, "Other (Other)", "Paste", driver());
    EXPECT_TRUE(modConst::bDocumentChanged);
    driver().AnswerMessageBox(ui::kYes, "Confirm to delete node: QvLayers");
    // Until this deletion two entries are called "QvLayer (FDR)", the original and the pasted one.
    // Afterwards the caption is unique, which the drags below depend on.
    Command(*window, "QvLayers (Layers)", "Delete", driver());
    EXPECT_EQ(Captions(*window, KeyOf(*window, "FrameworkConfig (FrameworkConfig)")),
              std::vector<std::string>{"Other (Other)"});
    // The path starts below the root element. After the semicolon come the attributes, parted by
    // colons, so Extra is created under Other with Key1 "1" and Key2 "2".
    window->txtNodeName.SetText("Other/Extra;Key1=1:Key2=2");
    // The 3 is the shift state, Shift (1) plus Ctrl (2), in the same coding as the last argument
    // of DragEntry below.
    window->cmdGetNode.RaiseMouse(0, ui::kLeftButton, 3, 0, 0);

    // Shift-drag Extra onto the pasted FDR: it becomes its first child and shows first.
    ui::FormScript("frmMain")
        .DragEntry("TreeView1", KeyOf(*window, "Extra"), KeyOf(*window, "QvLayer (FDR)"), 1)
        .Apply(*window);
    EXPECT_EQ(window->StatusBar1.Text(), "Extra dropped on QvLayer (FDR)");
    EXPECT_EQ(Captions(*window, KeyOf(*window, "QvLayer (FDR)")),
              std::vector<std::string>{"Extra"});
    // Ctrl held as well: no drag starts. A node dropped under itself stays where it was.
    ui::FormScript("frmMain")
        .DragEntry("TreeView1", KeyOf(*window, "QvLayer (FDR)"), KeyOf(*window, "Extra"), 3)
        .Apply(*window);
    // Still the text of the drag before: a drag that had started would have replaced it, as the
    // next one does.
    EXPECT_EQ(window->StatusBar1.Text(), "Extra dropped on QvLayer (FDR)");
    ui::FormScript("frmMain")
        .DragEntry("TreeView1", KeyOf(*window, "QvLayer (FDR)"), KeyOf(*window, "Extra"), 1)
        .Apply(*window);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the wording of the error open.
    EXPECT_EQ(window->StatusBar1.Text().rfind("From TreeView_DragDrop: ", 0), 0u)
        << window->StatusBar1.Text();
    EXPECT_EQ(Captions(*window, KeyOf(*window, "QvLayer (FDR)")),
              std::vector<std::string>{"Extra"});

    const fs::path output = File("out.xml");
    driver().AnswerFileDialog(output.string());
    window->Toolbar1.ButtonClick("save");
    EXPECT_FALSE(modConst::bDocumentChanged);
    // Version is the only trace of the merge here, since the merged layers went with the deleted
    // QvLayers. FDR under Other proves that the pasted node is a copy independent of its original.
    EXPECT_EQ(EtreeOutline(output),
              "FrameworkConfig [('TagName', 'FrameworkConfig'), ('Version', '2')] \n"
              "  Other [('TagName', 'Other')] \n"
              "    QvLayer [('TagName', 'FDR')] \n"
              "      Extra [('Key1', '1'), ('Key2', '2')] \n");
}

TEST_F(MainWindow, AttributeEditsAndInsertedNodesReachTheSavedFile)
{
    const fs::path input = File("config.xml");
    Write(input, "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers TagName=\"Layers\">"
                 "<QvLayer TagName=\"DEM\" Name=\"Elevation\" Desc=\"old\"/></QvLayers>"
                 "<Note>text</Note></FrameworkConfig>");
    auto window = Open(input.string());
    // Both windows are members of the main window and are used again for each command, so these
    // references stay valid through closing and reopening.
    frmView& editor = window->AttributeEditor();
    frmEdit& edit = window->EditWindow();

    Command(*window, "QvLayer (DEM,Elevation)", "EditAttributes", driver());
    ASSERT_TRUE(editor.Visible());
    EXPECT_EQ(editor.lvwInfo.ColumnHeaders(), (std::vector<std::string>{"FIELD", "VALUE"}));
    editor.SetSize(6000, 1000);
    EXPECT_EQ(std::make_pair(editor.Width(), editor.Height()), std::make_pair(500, 1600));
    // The rows follow the attributes in the file: TagName is row 0, Name row 1 and Desc row 2. The
    // clicks below count on this.
    ASSERT_EQ(editor.lvwInfo.ListItems().size(), 3u);
    // Name through the Edit window, TagName in place, a new attribute, Desc deleted.
    driver().AnswerPopupMenu("Edit");
    ui::FormScript("frmView").ClickRow("lvwInfo", 1, 2).Apply(editor);
    EXPECT_EQ(edit.Caption(), "Edit");
    EXPECT_EQ(edit.txtName.Text(), "Name");
    ui::FormScript("frmEdit").Type("txtValue", "Relief").Press("cmdOK").Apply(edit);
    // The row is selected first, the double click opens the text box over it, and key 13 (Enter)
    // takes the new value.
    ui::FormScript("frmView")
        .ClickRow("lvwInfo", 0)
        .DoubleClick("lvwInfo")
        .Type("txtEditor", "DEM2")
        .Key("txtEditor", 13)
        .Apply(editor);
    driver().AnswerPopupMenu("Add");
    ui::FormScript("frmView").ClickRow("lvwInfo", 0, 2).Apply(editor);
    EXPECT_EQ(edit.Caption(), "Add");
    ui::FormScript("frmEdit")
        .Type("txtName", "Units")
        .Type("txtValue", "m")
        .Press("cmdOK")
        .Apply(edit);
    driver().AnswerPopupMenu("Delete");
    driver().AnswerMessageBox(ui::kYes, "Remove attribute: Desc=old");
    // Desc is still row 2, as Units was added behind it. The queued question, with "Desc=old" in
    // it, names the attribute expected to go.
    ui::FormScript("frmView").ClickRow("lvwInfo", 2, 2).Apply(editor);
    // The edits so far may have set the flag; cleared here, it shows that closing the editor with
    // cmdClose reports the change.
    modConst::bDocumentChanged = false;
    ui::FormScript("frmView").Press("cmdClose").Apply(editor);
    EXPECT_TRUE(modConst::bDocumentChanged);
    EXPECT_FALSE(editor.IsLoaded());
    EXPECT_EQ(KeyOf(*window, "QvLayer (DEM2,Relief)").empty(), false);

    // InsertNode under Note: the new element joins the document on OK.
    driver().AnswerInputBox("Child");
    Command(*window, "Note", "InsertNode", driver());
    ASSERT_TRUE(editor.Visible());
    // Row 0 of a freshly inserted element is its Name, unlike the layer above, where it was
    // TagName. The saved file shows this: Name is "c1" and TagName stayed empty.
    ui::FormScript("frmView")
        .ClickRow("lvwInfo", 0)
        .DoubleClick("lvwInfo")
        .Type("txtEditor", "c1")
        .Key("txtEditor", 13)
        .Press("cmdClose")
        .Apply(editor);
    // The text of Note has an entry of its own. The inserted node's caption has no blank before
    // the bracket, and the next command must look it up in just that form.
    EXPECT_EQ(Captions(*window, KeyOf(*window, "Note")),
              (std::vector<std::string>{"#text", "Child(c1)"}));

    // EditText replaces the text of the node.
    Command(*window, "Child(c1)", "EditText", driver());
    // The Edit window now serves for a node's text: its first field shows the node's name and is
    // locked, so only the value can change.
    EXPECT_EQ(edit.Label1.Caption(), "NodeName:");
    EXPECT_FALSE(edit.txtName.Enabled());
    ui::FormScript("frmEdit").Type("txtValue", "inner").Press("cmdOK").Apply(edit);

    const fs::path output = File("out.xml");
    driver().AnswerFileDialog(output.string());
    window->Toolbar1.ButtonClick("save");
    EXPECT_EQ(EtreeOutline(output),
              "FrameworkConfig [('TagName', 'FrameworkConfig')] \n"
              "  QvLayers [('TagName', 'Layers')] \n"
              "    QvLayer [('Name', 'Relief'), ('TagName', 'DEM2'), ('Units', 'm')] \n"
              "  Note [] text\n"
              "    Child [('Name', 'c1'), ('TagName', '')] inner\n");
}

TEST_F(MainWindow, SavingAsksAboutReadOnlyAndExistingFilesAndSaysWhyAWriteFailed)
{
    auto window = Open("");
    // Set by hand, as nothing was edited; it makes visible which of the saves below clear the
    // flag.
    modConst::bDocumentChanged = true;
    const fs::path locked = File("locked.xml");
    Write(locked, "<old/>");
    fs::permissions(locked, fs::perms::owner_read);
    const fs::path existing = File("existing.xml");
    Write(existing, "<old/>");

    // One click on save uses all five answers in order: the locked file is refused, the dialog
    // returns, overwriting the existing file is declined, the dialog returns again and is
    // cancelled.
    driver().AnswerFileDialog(locked.string());
    driver().AnswerMessageBox(ui::kOk, locked.string() + " is ReadOnly.\nAccess denied !!!  ");
    driver().AnswerFileDialog(existing.string());
    driver().AnswerMessageBox(ui::kNo, existing.string() + " already exist.\nOverwrite ? ");
    driver().AnswerFileDialog(std::nullopt);
    window->Toolbar1.ButtonClick("save");
    EXPECT_TRUE(modConst::bDocumentChanged);
    // No answer is left over, so every one of these questions was really asked.
    EXPECT_EQ(driver().PendingAnswers(), 0u);

    // Neither read-only nor existing, so no question comes up before the write, which then fails
    // for want of the folder.
    const fs::path missing = File("no such folder/x.xml");
    driver().AnswerFileDialog(missing.string());
    driver().AnswerMessageBox(ui::kOk);
    window->Toolbar1.ButtonClick("save");
    ASSERT_FALSE(driver().MessageBoxes().empty());
    // Only the beginning is compared, because the reason that follows depends on the system.
    EXPECT_EQ(driver().MessageBoxes().back().text.rfind(
                  "The file " + missing.string() + " could not be saved: ", 0),
              0u)
        << driver().MessageBoxes().back().text;
    EXPECT_TRUE(modConst::bDocumentChanged);

    driver().AnswerFileDialog(existing.string());
    driver().AnswerMessageBox(ui::kYes);
    window->Toolbar1.ButtonClick("save");
    EXPECT_FALSE(modConst::bDocumentChanged);
    EXPECT_EQ(EtreeOutline(existing),
              "FrameworkConfig [('Alias', 'FrameworkConfig'), ('Name', 'FrameworkConfig'), "
              "('TagName', 'FrameworkConfig')] \n");
}

TEST_F(MainWindow, PrintSendsThePictureOfTheWindowAsShownToThePrinterChosen)
{
    auto window = Open("");
    // Sizes are in twips, 1440 to the inch, so the picture is 6.25 by 5 inches.
    window->SetSize(9000, 7200);
    driver().AnswerPrinterDialog(ui::PrinterChoice{"", 2, (File("page.pdf")).string()});
    window->Toolbar1.ButtonClick("print");
    ASSERT_EQ(driver().PrintJobs().size(), 1u);
    const ui::PrintRecord& job = driver().PrintJobs().front();
    EXPECT_EQ(job.formName, "frmMain");
    EXPECT_EQ(job.caption, window->Caption());
    EXPECT_EQ(std::make_pair(job.widthTwips, job.heightTwips), std::make_pair(9000, 7200));
    EXPECT_EQ(std::make_pair(job.job.leftTwips, job.job.topTwips), std::make_pair(1, 1));
    EXPECT_EQ(job.job.printer.orientation, 2);
    EXPECT_EQ(job.job.printer.outputFile, File("page.pdf").string());

    // A cancelled printer dialog ends the command without a page or a message.
    driver().ClearRecord();
    driver().AnswerPrinterDialog(std::nullopt);
    window->Toolbar1.ButtonClick("print");
    // The one job is that of the first print; a page sent after the cancelled dialog would make it
    // two.
    EXPECT_EQ(driver().PrintJobs().size(), 1u);
    EXPECT_TRUE(driver().MessageBoxes().empty());
}

TEST_F(MainWindow, ClosingAChangedDocumentAsksToSave)
{
    auto window = Open("");
    modConst::bDocumentChanged = true;
    // SetUp left the current file empty, so the question names no file. Unload returns false when
    // the window stays open.
    driver().AnswerMessageBox(ui::kCancel, "Do you want to save the cahnges you made ?");
    EXPECT_FALSE(window->Unload(ui::kFormControlMenu));
    // The file is named without its folder, written with either separator.
    for (const char* file : {"C:\\data\\config.xml", "/home/ann/data/config.xml",
                             "C:\\data/sub\\config.xml", "config.xml"}) {
        SCOPED_TRACE(file);
        // The name is cut after the last separator of either kind: "C:\data/sub\config.xml" gives
        // "config.xml", and a name without any is used whole.
        modConst::sCurrentFile = file;
        driver().AnswerMessageBox(ui::kYes,
                                  "Do you want to save the changes you made to config.xml ?");
        // Yes leads to the save dialog. Cancelling that must also cancel the closing, or the
        // changes would be lost.
        driver().AnswerFileDialog(std::nullopt);
        EXPECT_FALSE(window->Unload(ui::kFormControlMenu));
        EXPECT_TRUE(modConst::bDocumentChanged);
    }
    // No closes without saving, so no file dialog is queued.
    driver().AnswerMessageBox(ui::kNo);
    EXPECT_TRUE(window->Unload(ui::kFormControlMenu));
}

// Closed, the main window takes the windows it opened with it: the Attribute Editor, the Edit
// window and the XML Creator, whichever are open, so that none is left alone on the screen.
TEST_F(MainWindow, ClosingItUnloadsEveryWindowItOpened)
{
    const fs::path input = File("config.xml");
    Write(input, "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers TagName=\"Layers\">"
                 "<QvLayer TagName=\"DEM\" Name=\"Elevation\"/></QvLayers></FrameworkConfig>");
    auto window = Open(input.string());
    Command(*window, "QvLayers (Layers)", "Add", driver());
    ASSERT_NE(window->XmlCreator(), nullptr);
    Command(*window, "QvLayer (DEM,Elevation)", "EditAttributes", driver());
    driver().AnswerPopupMenu("Edit");
    ui::FormScript("frmView").ClickRow("lvwInfo", 1, 2).Apply(window->AttributeEditor());
    // Collected while the windows are open but read after the unload. That works only because
    // unloading keeps the form objects alive; if the main window destroyed its XML Creator on
    // closing, the first pointer would dangle.
    const std::vector<const ui::Form*> opened{window->XmlCreator(), &window->AttributeEditor(),
                                              &window->EditWindow()};
    for (const ui::Form* form : opened) {
        EXPECT_TRUE(form->Visible()) << form->Name();
    }

    // Makes the closing pass through the save question, so the test covers a window that unloads
    // after an answer of No.
    modConst::bDocumentChanged = true;
    driver().AnswerMessageBox(ui::kNo);
    ASSERT_TRUE(window->Unload(ui::kFormControlMenu));
    for (const ui::Form* form : opened) {
        EXPECT_FALSE(form->IsLoaded()) << form->Name();
        EXPECT_FALSE(form->Visible()) << form->Name();
    }
}

} // namespace
} // namespace leafscope
