/*
 * Drives a window that shows an XML document as a tree and lets the user open, edit, merge, print
 * and save it. A document manager parses a file and reports through its DOMReady handler, which
 * refills the tree, so the loading code only hands over a path. A tree entry carries the XML node
 * it stands for, and a right click records the current entry and node that the popup commands then
 * work on. The manager in use is either the window's own, made while the form loads, or one a
 * caller binds through init. The variant given at construction selects the toolbar, the captions
 * and the way of saving and showing child windows.
 */
#include "viewer/frmMain.h"

#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/com/Error.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/SiblingFile.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"
#include "platform/xml/XmlAttributes.h"
#include "viewer/EntryCaption.h"
#include "viewer/modConst.h"
#include "viewer/modUtils.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>

namespace leafscope
{

namespace
{

using platform::xml::XmlDocument;
using platform::xml::XmlNodeType;
namespace ui = platform::ui;

constexpr const char* kFilter = "*.xml|*.xml|*.*|*.*";
// Used as section and as key alike, so each program name remembers a single path. Reading and
// writing must keep using the same pair.
constexpr const char* kSettingsSection = "LastURL";

// Strips spaces and tabs only; a line break at either end stays. Text made of nothing else gives
// an empty string.
std::string Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // At least one other character exists here, so find_last_not_of cannot fail. For "  ab " first
    // is 2 and the last is 3, which gives a length of 2.
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Takes its argument by value, so the caller's string keeps its case.
std::string Upper(std::string text)
{
    // std::toupper is undefined for negative values other than EOF, which a plain char above 127
    // can be; hence the detour through unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The folder part (up to and including the last "\" or "/") and the name part of a path; both
// empty when it has no separator.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        folder.clear();
        name.clear();
        return;
    }
    // The separator stays with the folder: "C:\docs\a.xml" has its cut at 7 and splits into
    // "C:\docs\" and "a.xml".
    folder = path.substr(0, cut + 1);
    name = path.substr(cut + 1);
}

// Compares the last four characters in upper case, so each ending passed in must be four
// upper-case characters long. That is why "HTML" comes without its dot: "page.html" has the tail
// "HTML", "a.xml" the tail ".XML".
bool EndsWithOneOf(const std::string& path, std::initializer_list<const char*> endings)
{
    // A path shorter than four characters is compared whole; the subtraction would otherwise wrap
    // around, as size() is unsigned.
    const std::string tail = Upper(path.size() >= 4 ? path.substr(path.size() - 4) : path);
    return std::any_of(endings.begin(), endings.end(),
                       [&](const char* ending) { return tail == ending; });
}

} // namespace

// Starts from the default variant and replaces three fields. The program field is also the name
// the last path is stored under, so changing it loses sight of the path remembered so far.
MainWindowVariant MainWindowVariant::XmlManager()
{
    MainWindowVariant variant;
    variant.program = "Toolgrove9";
    variant.caption = "Nodrel - Toolgrove";
    variant.xmlManager = true;
    return variant;
}

// Sets up the controls and connects their events. No manager exists yet; Form_Load makes it. The
// handlers hold a bare this, so the object has to stay at its address once it is built.
frmMain::frmMain(std::string commandLine, MainWindowVariant variant)
    : ui::Form("frmMain"), m_variant(std::move(variant)), m_commandLine(std::move(commandLine))
{
    SetCaption(m_variant.caption);
    m_editWindow.SetXmlManagerFace(m_variant.xmlManager);
    // The lambda reads m_documentChanged when it runs, not when it is made, so a callback handed
    // to init later is the one that gets used.
    m_editWindow.Changed = [this] { modConst::NoteDocumentChanged(m_documentChanged); };
    oViewForm.Changed = [this] { modConst::NoteDocumentChanged(m_documentChanged); };
    SetSize(m_variant.xmlManager ? 7740 : 9885, m_variant.xmlManager ? 8655 : 10830);
    Frame2.SetCaption("Validation");
    Frame2.SetVisible(false);
    optOn.SetCaption("On");
    optOn.SetContainer("Frame2");
    optOff.SetCaption("Off");
    optOff.SetContainer("Frame2");
    txtNodeName.SetContainer("Frame1");
    cmdGetNode.SetContainer("Frame1");
    cmdGetNode.SetCaption("GetNode");
    cmdGetNode.SetToolTipText("Shift+Click to get all the matching nodes.");
    txtInfo.SetContainer("Frame1");
    // The first argument of each button is the key that Toolbar1_ButtonClick compares, so a key
    // changed here must be changed there as well.
    if (m_variant.xmlManager) {
        Toolbar1.AddButton("browse", "Browse", "Open file");
        Toolbar1.AddButton("load", "Load", "Load a XML file.");
        Toolbar1.AddButton("save", "Export", "Write the current XML to an XML file.");
        Toolbar1.AddButton("next", "Next");
        Toolbar1.AddButton("print", "Print", "Print Screen.");
        Toolbar1.AddButton("help", "Help");
        cmdGetNode.SetToolTipText("Shift+Click to get all the matching nodes, "
                                  "Shift+Ctrl+Click=Insert a node.");
    } else {
        Toolbar1.AddButton("browse", "Browse", "Open file");
        Toolbar1.AddButton("load", "Load");
        Toolbar1.AddButton("save", "Save");
        Toolbar1.AddButton("merge", "Merge");
        Toolbar1.AddButton("next", "Next");
        Toolbar1.AddButton("print", "Print", "PrintScreen");
    }
    mnuPopUp.SetCaption("Popup");
    mnuPopUp.SetVisible(false);
    // Only entry 0 is made here; Form_Load adds entries 1 to 12 and gives them all their captions.
    ui::Menu& first = mnuCommands.Add(0);
    first.SetContainer("mnuPopUp");
    first.SetCaption("Edit");

    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
    QueryUnload = [this](int& cancel, int) { Form_QueryUnload(cancel); };
    OnUnload = [this](int&) { Form_Unload(); };
    Toolbar1.ButtonClick = [this](const std::string& key) { Toolbar1_ButtonClick(key); };
    // Both option buttons read optOn, so m_validate follows the same control whichever of the two
    // was clicked. Any nonzero value counts as on, such as the -1 that Form_Load sets.
    optOn.Click = [this] { m_validate = optOn.Value() != 0; };
    optOff.Click = [this] { m_validate = optOn.Value() != 0; };
    TreeView1.MouseDown = [this](int button, int shift, float x, float y) {
        TreeView1_MouseDown(button, shift, x, y);
    };
    TreeView1.Click = [this] { TreeView1_Click(); };
    TreeView1.MouseMove = [this](int button, int shift, float, float) {
        TreeView1_MouseMove(button, shift);
    };
    TreeView1.DragOver = [this] { TreeView1_DragOver(); };
    TreeView1.DragDrop = [this] { TreeView1_DragDrop(); };
    txtNodeName.Click = [this] {
        SetMsg("ctrl+shift+click:InsertNodeWithFullPath, "
               "NodeDesc=RootNode/NodeA/NodeA1;Key1=Value1:Key2=Value2");
    };
    cmdGetNode.MouseDown = [this](int, int shift, float, float) { cmdGetNode_MouseDown(shift); };
    mnuCommands.Click = [this](int index) { mnuCommands_Click(index); };
    oViewForm.NodeAdded = [this](bool bOK, XmlNode& node) { oViewForm_NodeAdded(bOK, node); };
    txtNodeName.FilesDropped = [this](const std::vector<std::string>& files) {
        txtNodeName_FilesDropped(files);
    };
    txtInfo.FilesDropped = [this](const std::vector<std::string>& files) {
        txtInfo_FilesDropped(files);
    };
}

frmMain::~frmMain() = default;

void frmMain::SetMsg(const std::string& strMsg) { StatusBar1.SetText(strMsg); }

// Puts one name=value line per attribute into a message box titled sTitle; a node with an empty
// attribute list gives an empty box.
void frmMain::DispAttributes(const XmlNode& pNode, const std::string& sTitle)
{
    std::string text;
    const auto attributes = pNode.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        text += attributes.Item(i).NodeName() + "=" + attributes.Item(i).NodeValue() + "\n";
    ui::MsgBox(text, ui::kOkOnly, sTitle);
}

// Creates the window's own manager, opens the file named on the command line if there is one, and
// makes sure a document with a root element exists at the end. DOMReady is connected before
// LoadXml, because the tree is filled from that handler.
void frmMain::Form_Load()
{
    // A caption is more than a label: mnuCommands_Click picks the command by comparing this text.
    // The "-" entries match no command.
    static const char* const captions[] = {
        "Edit",     "Add",        "Delete", "Copy",     "Paste", "-",         "EditAttributes",
        "EditText", "InsertNode", "-",      "ShowText", "-",     "SaveToFile"};
    // The bound must equal the number of captions above. Entry 0 already exists from the
    // constructor, so it is fetched while the others are loaded.
    for (int i = 0; i < 13; ++i) {
        ui::Menu& entry = i == 0 ? mnuCommands(0) : mnuCommands.Load(i);
        entry.SetCaption(captions[i]);
        entry.SetVisible(true);
    }
    m_copyBuffer = {};
    if (m_variant.xmlManager)
        SetTopMost(true);
    oXMLMgr = std::make_unique<QvXmlMgr>();
    // oXMLMgr owns the object and m_mgr merely points to the manager in use, which init may change
    // to one this window does not own.
    m_mgr = oXMLMgr.get();
    oXMLMgr->DOMReady = [this](const XmlDocumentPtr& document) { oXMLMgr_DOMReady(document); };

    // The whole command line is taken as one path with its quotes removed, so "C:\my docs\a.xml"
    // in quotes keeps its space and still names a single file.
    m_fileName = m_commandLine;
    m_fileName.erase(std::remove(m_fileName.begin(), m_fileName.end(), '"'), m_fileName.end());
    txtInfo.SetText("");
    if (!Trim(m_fileName).empty()) {
        // LoadXml gets a copy, so m_fileName keeps the path that the caption, the messages and the
        // settings use.
        std::string name = m_fileName;
        oXMLMgr->LoadXml(name, true);
    } else {
        optOn.SetValue(-1);
        m_validate = true;
        // The remembered path is only placed in the text box; nothing opens it until the user
        // loads it.
        m_fileName =
            platform::sys::GetSetting(m_variant.program, kSettingsSection, kSettingsSection, "");
    }
    txtNodeName.SetText(m_fileName);

    // With no file, or one that gave no root element, a fresh document with a FrameworkConfig root
    // takes its place. Without it m_document could stay null, and InsertNode calls CreateElement
    // on it untested.
    if (!oXMLMgr->DOMDoc() || !oXMLMgr->DOMDoc()->DocumentElement()) {
        auto document = XmlDocument::Create();
        XmlNode root = document->CreateElement("FrameworkConfig");
        for (const char* attribute : {"TagName", "Name", "Alias"})
            root.SetAttribute(attribute, "FrameworkConfig");
        document->AppendChild(root);
        FillTree(root, "");
        m_document = document;
        oXMLMgr->SetDOMDoc(document);
    }
    if (m_variant.xmlManager)
        SetCaption(m_variant.caption);
}

// Switches the window over to a manager that belongs to the caller. Only its address is kept, so
// it must live until the window is unloaded, when Form_Unload gives back its handler.
void frmMain::init(
    framework::common::QvXmlMgr& manager, std::string helpTopic,
    std::function<void(const std::string& topic)> showHelp,
    std::function<void(const std::string& text, const std::string& title)> showMessage,
    std::function<void()> documentChanged)
{
    // The form has to be loaded before binding: Form_Load points m_mgr at the window's own manager
    // and would undo a binding made earlier.
    if (!IsLoaded())
        Form::Load();
    // Binding the same manager again must not hook it twice. m_boundHandler would then hold this
    // window's own wrapper, which would call itself without end.
    if (m_mgr != &manager) {
        m_mgr = &manager;
        m_boundHandler = manager.DOMReady;
        // The manager's earlier handler runs first and the window's second, so the window shows
        // what that handler left behind.
        manager.DOMReady = [this](const XmlDocumentPtr& document) {
            if (m_boundHandler)
                m_boundHandler(document);
            // The manager's current document is preferred, since the earlier handler may have put
            // another one in place; the argument serves only when the manager holds none.
            oXMLMgr_DOMReady(m_mgr->DOMDoc() ? m_mgr->DOMDoc() : document);
        };
    }
    m_helpTopic = helpTopic.empty() ? std::string("XML Manager") : std::move(helpTopic);
    m_showHelp = std::move(showHelp);
    m_showMessage = std::move(showMessage);
    m_documentChanged = std::move(documentChanged);
    m_document = manager.DOMDoc();
    if (!m_document) {
        m_document = XmlDocument::Create();
        manager.SetDOMDoc(m_document);
    }
    // A document without a root gets the same one as in Form_Load, so the tree has a first entry
    // to insert under.
    if (!m_document->DocumentElement()) {
        XmlNode root = m_document->CreateElement("FrameworkConfig");
        for (const char* attribute : {"TagName", "Name", "Alias"})
            root.SetAttribute(attribute, "FrameworkConfig");
        m_document->AppendChild(root);
    }
    // Comes last, as it reads the document through m_mgr, which by now is the bound manager and
    // holds a root.
    RebuildTree();
}

void frmMain::Form_Resize()
{
    // Each step on its own: one that fails leaves the others to run.
    if (WindowState() == ui::kMinimized)
        return;
    // A window below the minimum is enlarged and not laid out in this pass. For example, 800 by
    // 6000 becomes 1000 by 6000, each side being raised on its own.
    if (Width() < 1000 || Height() < 5000) {
        SetSize(std::max(Width(), 1000), std::max(Height(), 5000));
        return;
    }
    // Frame1 is sized first, because the positions and widths below are worked out from it. A
    // window 9885 wide gives a frame of 9685 and a txtInfo of 9485.
    Frame1.SetWidth(Width() - 200);
    TreeView1.SetWidth(Width() - 200);
    // The lower limit of 0 keeps the height from going negative when the other controls need more
    // room than the window has.
    TreeView1.SetHeight(
        std::max(0, Height() - Frame1.Height() - StatusBar1.Height() - Toolbar1.Height() - 500));
    cmdGetNode.SetTop(txtNodeName.Top());
    cmdGetNode.SetLeft(Frame1.Width() - cmdGetNode.Width() - 150);
    txtInfo.SetWidth(std::max(0, Frame1.Width() - 200));
    txtNodeName.SetWidth(std::max(0, Frame1.Width() - cmdGetNode.Width() - 300));
    Frame2.SetLeft(Frame1.Width() - Frame2.Width());
}

// Setting cancel to 1 keeps the window open. Cancel does so at once, No lets it close with the
// changes unsaved, and Yes lets it close only if the save went through. The XML Manager variant
// closes without asking.
void frmMain::Form_QueryUnload(int& cancel)
{
    if (m_variant.xmlManager || !modConst::bDocumentChanged)
        return;
    const std::string& file = modConst::sCurrentFile;
    // Named by the file's name alone, whichever separator its folders are written with.
    const std::size_t cut = file.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    const std::string question = name.empty()
                                     ? std::string("Do you want to save the cahnges you made ?")
                                     : "Do you want to save the changes you made to " + name + " ?";
    const int answer =
        ui::MsgBox(question, ui::kYesNoCancel, "XML " + modConst::sCurrentFile + " is changed.");
    if (answer == ui::kCancel) {
        cancel = 1;
    } else if (answer == ui::kYes) {
        CommonDialog1.CancelError = true;
        try {
            SaveDocumentAs();
        } catch (const std::exception&) {
            // a cancelled dialog keeps the window open below
        }
        // The flag decides here and not the result of the dialog, so a cancelled dialog and a
        // failed write both end with the window still open.
        if (modConst::bDocumentChanged)
            cancel = 1;
    }
}

void frmMain::Form_Unload()
{
    // The bound manager gets its own document-ready handler back.
    if (m_mgr && m_mgr != oXMLMgr.get()) {
        // The handler that init installed captures this window. Left in place, the manager's next
        // load would call into a window that is gone.
        m_mgr->DOMReady = m_boundHandler;
        m_boundHandler = nullptr;
        // Going back to the window's own manager drops the pointer to the caller's one, and a
        // second unload then finds nothing to restore.
        m_mgr = oXMLMgr.get();
    }
    // The other windows go with this one.
    if (m_messageWindow && m_messageWindow->IsLoaded())
        m_messageWindow->Unload();
    // oXMLCreatorForm stays null until Edit or Add is first used, which is why each pointer is
    // tested before it is asked anything.
    for (ui::Form* window :
         {static_cast<ui::Form*>(&oViewForm), static_cast<ui::Form*>(&m_editWindow),
          static_cast<ui::Form*>(oXMLCreatorForm.get())})
        if (window && window->IsLoaded())
            window->Unload();
}

// Every action runs with CancelError set, so that a cancelled dialog leaves by an exception and
// skips the rest of that action.
void frmMain::Toolbar1_ButtonClick(const std::string& key)
{
    CommonDialog1.CancelError = true;
    try {
        // The "save" key has two branches: the XML Manager variant takes the first and exports,
        // and the other one falls to the second. Help needs the callback that init supplies.
        if (key == "browse")
            Browse();
        else if (key == "load")
            Load();
        else if (key == "save" && m_variant.xmlManager)
            ExportDocument();
        else if (key == "save")
            SaveDocumentAs();
        else if (key == "help" && m_showHelp)
            m_showHelp(m_helpTopic);
        else if (key == "merge" && !m_variant.xmlManager)
            MergeDocument();
        else if (key == "print")
            PrintMainWindow();
    } catch (const std::exception&) {
        // an error, a cancelled dialog among them, ends the action silently
    }
}

// A cancelled printer dialog throws, so the job below is set up only after a printer has been
// chosen.
void frmMain::PrintMainWindow()
{
    CommonDialog1.CancelError = true;
    CommonDialog1.ShowPrinter();
    // the driver redraws the window at once, before its picture is taken
    ui::PrintJob job;
    job.printer = CommonDialog1.Printer;
    ui::ActiveDriver().PrintForm(*this, job);
}

// Adds an entry for pNode below parentKey, then its children by recursion, as deep as the document
// is nested, and returns the new entry's key. An empty parentKey makes a top-level entry, which
// starts expanded. An empty pNode still gets an entry, without text or object, for which
// NodeOfEntry returns an empty node.
std::string frmMain::FillTree(XmlNode pNode, const std::string& parentKey, bool first)
{
    // The counter is not reset when the tree is rebuilt: after n1 to n5 the next tree starts at
    // n6. A key held from an earlier tree therefore cannot match an entry that stands for another
    // node.
    const std::string key = "n" + std::to_string(++m_nextKey);
    ui::TreeNode& entry = TreeView1.AddNode(parentKey, key, "", first);
    entry.expanded = parentKey.empty();
    if (!pNode)
        return key;
    entry.text = EntryCaption(pNode);
    // Each handle is moved into its entry, not copied: a large document has hundreds of
    // thousands of entries. The children go in after their parent, at the end, so the parent's
    // entry stays where it is meanwhile.
    for (XmlNode child = pNode.FirstChild(); child;) {
        // The next sibling is fetched first, because child is given away in the following call and
        // can no longer be asked.
        XmlNode next = child.NextSibling();
        FillTree(std::move(child), key);
        child = std::move(next);
    }
    // Stored only now, since the loop above still needed pNode to reach its first child.
    entry.object = std::move(pNode);
    return key;
}

// Refills the tree from the document of the manager in use. All entries get new keys, so
// oNodeCurrent and oNodeParent match nothing until the next right click sets them.
void frmMain::RebuildTree()
{
    TreeView1.ClearNodes();
    const XmlDocumentPtr& document = m_mgr->DOMDoc();
    FillTree(document ? document->DocumentElement() : XmlNode(), "");
}

// Gives an empty node for an unknown key and for an entry without an object, so callers have to
// test the result.
frmMain::XmlNode frmMain::NodeOfEntry(const std::string& key) const
{
    const ui::TreeNode* entry = TreeView1.FindNode(key);
    if (entry == nullptr || !entry->object.has_value())
        return {};
    // The cast needs exactly the type FillTree stored; an object of another type would throw
    // std::bad_any_cast.
    return std::any_cast<XmlNode>(entry->object);
}

// Builds the text for txtInfo: a summary of the node, then for an element its attributes, and the
// full path at the end. The prefix goes in front of each attribute line as an indent.
std::string frmMain::DescribeNode(const XmlNode& pNode, const std::string& prefix) const
{
    std::string text;
    if (pNode.NodeType() != XmlNodeType::Element) {
        text = pNode.BaseName() + " has no attributes.";
    } else {
        text = pNode.BaseName() + "=" + pNode.NodeValue() +
               "NodeType:TypeName=" + std::to_string(static_cast<int>(pNode.NodeType())) + ":" +
               pNode.NodeTypeString() + ", Text=" + pNode.Text() + ":" + pNode.NodeName();
        const auto attributes = pNode.Attributes();
        for (std::int32_t i = 0; i < attributes.Length(); ++i) {
            if (i == 0)
                text += "\n";
            // With the prefix " " a first attribute Name of value a becomes " 0:Name=a". The line
            // break before the first one is added only if there are attributes.
            text += prefix + std::to_string(i) + ":" + attributes.Item(i).BaseName() + "=" +
                    attributes.Item(i).NodeValue() + "\n";
        }
    }
    return text + "\n" + m_mgr->GetFullPath(pNode);
}

// Either button selects the entry under the pointer. The right one also records that entry, its
// node and the click position, which the menu commands read after this handler has returned.
void frmMain::TreeView1_MouseDown(int button, int, float x, float y)
{
    TreeView1.SetSelectedKey(TreeView1.HitTest());
    if (button != ui::kRightButton)
        return;
    // Adding a half before the cast rounds to the nearest whole number: 12.6 becomes 13 and 12.4
    // becomes 12. EditAttributes and EditText place their windows by these values.
    m_x = static_cast<int>(x + 0.5F);
    m_y = static_cast<int>(y + 0.5F);
    if (TreeView1.SelectedKey().empty())
        return;
    oNodeCurrent = TreeView1.SelectedKey();
    pNodeCurrent = NodeOfEntry(oNodeCurrent);
    if (!pNodeCurrent)
        return;
    const std::string name = Trim(pNodeCurrent.NodeName());
    bool edit = false, add = false;
    // A QvLayer can be edited, and adding uses the element around it. A QvLayers element is itself
    // the place to add to. For other names both commands are disabled, so the parent left from an
    // earlier click is not used by them.
    if (name == "QvLayer") {
        edit = add = true;
        pNodeParent = pNodeCurrent.ParentNode();
        oNodeParent = TreeView1.FindNode(oNodeCurrent)->parentKey;
    } else if (name == "QvLayers") {
        add = true;
        oNodeParent = oNodeCurrent;
        pNodeParent = pNodeCurrent;
    }
    for (int i = 0; i <= 6; ++i) {
        ui::Menu& entry = mnuCommands(i);
        if (entry.Caption() == "Edit")
            entry.SetEnabled(edit);
        else if (entry.Caption() == "Add")
            entry.SetEnabled(add);
    }
    // A text node gets no popup, but it has been recorded as the current node; Paste and
    // oViewForm_NodeAdded test for that type themselves.
    if (pNodeCurrent.NodeType() != XmlNodeType::Text)
        PopupMenu(mnuPopUp);
}

// Describes the selected entry in txtInfo and the status bar. DeleteNode calls it directly as
// well, to bring the totals up to date.
void frmMain::TreeView1_Click()
{
    const std::string& key = TreeView1.SelectedKey();
    std::string info, path, message;
    // The -1 means that nothing was counted; the status bar then shows the info text, "No node."
    // or nothing, in place of a count.
    std::int32_t count = -1;
    if (!key.empty()) {
        const XmlNode node = NodeOfEntry(key);
        if (!node) {
            info = "No node.";
        } else {
            info = DescribeNode(node, " ") +
                   "\nnChildNodes=" + std::to_string(node.ChildNodes().Length());
            std::string caption = TreeView1.FindNode(key)->text;
            count = m_mgr->TotalNodesByName(caption);
            message = "Node " + TreeView1.FindNode(key)->text + " has " + std::to_string(count) +
                      " nodes.";
            path = m_mgr->GetFullPath(node);
        }
        txtInfo.SetText(info);
    }
    if (count < 0)
        message = info;
    SetMsg(message + " Total=" + std::to_string(m_mgr->TotalNodes()) + " Path=" + path);
}

// Bit 1 of shift is Shift, 2 is Ctrl and 4 is Alt. A value of 3 inserts a node by its path, 1
// lists all matches of the name, and the remaining combinations show the first match.
void frmMain::cmdGetNode_MouseDown(int shift)
{
    const std::string text = txtNodeName.Text();
    const bool shiftKey = (shift & 1) != 0, ctrl = (shift & 2) != 0, alt = (shift & 4) != 0;
    if (shiftKey && ctrl && !alt) {
        std::vector<std::string> parts;
        framework::common::modStringHandler::SplitToArray(text, ";", parts);
        std::string path = text;
        framework::common::dCollection attributes;
        // "Root/A;Key1=V1:Key2=V2" gives the path "Root/A" and two attributes. Unless the split
        // yields exactly two parts, the whole text is taken as the path, without attributes.
        if (parts.size() == 2) {
            path = Trim(parts[0]);
            std::vector<std::string> pieces;
            framework::common::modStringHandler::SplitToArray(Trim(parts[1]), ":", pieces);
            for (const std::string& piece : pieces) {
                if (Trim(piece).empty())
                    continue;
                std::vector<std::string> pair;
                framework::common::modStringHandler::SplitToArray(piece, "=", pair);
                // A piece that does not split into one name and one value is dropped. The
                // collection takes the value first and the name as its key.
                if (pair.size() == 2)
                    attributes.Add(platform::com::Variant(pair[1]), pair[0]);
            }
        }
        try {
            if (m_mgr->InsertNodeWithFullPath(path, attributes.Count() > 0 ? &attributes : nullptr))
                modConst::NoteDocumentChanged(m_documentChanged);
        } catch (const std::exception&) {
            // a parent that cannot be found or made adds nothing
        }
        // Runs after a failed insertion too, so the tree shows whatever the document holds by
        // then.
        RebuildTree();
        txtInfo.SetText("");
        SetMsg("");
    } else if (!Trim(text).empty()) {
        const platform::xml::XmlNodeList nodes = m_mgr->GetNodesByName(text);
        const std::int32_t count = nodes.Length();
        std::string info;
        if (count == 0)
            info = Trim(text) + " is not found.";
        // Shift alone asks for the full list; otherwise the loop stops after its first round. The
        // status bar gives the full count either way: four matches without Shift show one
        // description and nNodes=4.
        const bool all = shiftKey && !ctrl && !alt;
        for (std::int32_t i = 0; i < count && (all || i == 0); ++i)
            info += "Node: " + std::to_string(i + 1) + " " + DescribeNode(nodes.Item(i), "     ") +
                    "\n";
        txtInfo.SetText(info);
        SetMsg("nNodes=" + std::to_string(count));
    } else {
        txtInfo.SetText("");
        SetMsg("");
    }
}

// The caption is built from m_fileName, which must already hold the new path. The stamp is the
// local time of this call in the form of the current locale.
void frmMain::SetLoadCaption()
{
    const std::time_t now = std::time(nullptr);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, "%x %X", std::localtime(&now));
    SetCaption(m_variant.caption + " [win] " + m_fileName + " [" + stamp + "]");
}

// Starts the file dialog at the remembered path and also makes that path modConst::sCurrentFile. A
// remembered value without a separator leaves both the folder and the name of the dialog empty.
void frmMain::PrepareFileDialogAtLastFile()
{
    CommonDialog1.Filter = kFilter;
    const std::string last =
        platform::sys::GetSetting(m_variant.program, kSettingsSection, kSettingsSection, "");
    modConst::sCurrentFile = last;
    SplitPath(last, CommonDialog1.InitDir, CommonDialog1.FileName);
}

// Only puts the chosen path into the text box; opening it is left to Load, which reads the box.
bool frmMain::Browse()
{
    CommonDialog1.DialogTitle = "Open an XML file.";
    PrepareFileDialogAtLastFile();
    if (!CommonDialog1.ShowOpen())
        return false;
    txtNodeName.SetText(CommonDialog1.FileName);
    return true;
}

void frmMain::Load()
{
    if (!txtNodeName.Text().empty()) {
        // Set before loading, because the DOMReady handler uses m_fileName for the caption, the
        // message and the remembered path.
        m_fileName = txtNodeName.Text();
        std::string name = m_fileName;
        if (m_mgr != oXMLMgr.get()) {
            m_mgr->LoadXml(name, m_validate);
            if (m_documentChanged)
                m_documentChanged(); // the bound manager's document was replaced
        } else
            oXMLMgr->LoadXml(name, m_validate);
    }
    if (!m_variant.xmlManager)
        SetLoadCaption();
}

// Receives the document from whichever manager is in use and brings the tree, the status bar and
// the remembered path up to date. The XML Manager variant ends early: it accepts a null document
// and keeps its caption, while the rest needs a document.
void frmMain::oXMLMgr_DOMReady(const XmlDocumentPtr& oXmlDoc)
{
    m_document = oXmlDoc;
    if (m_variant.xmlManager) {
        // The configuration as the framework left it: its tree, its size, the file remembered.
        TreeView1.ClearNodes();
        FillTree(oXmlDoc ? oXmlDoc->DocumentElement() : XmlNode(), "");
        SetMsg("TotalNodes=" + std::to_string(m_mgr->TotalNodes()));
        platform::sys::SaveSetting(m_variant.program, kSettingsSection, kSettingsSection,
                                   m_fileName);
        return;
    }
    // A tree that cannot be built must not keep the outcome of the load from being reported below.
    try {
        RebuildTree();
    } catch (const std::exception&) {
    }
    const std::size_t length = oXmlDoc->XmlLength();
    if (oXmlDoc->ParseError().Failed()) {
        // The user learns why the tree is blank: the file, the line and the reason.
        SetMsg(oXmlDoc->ParseError().ToError("LoadXml").Description());
    } else {
        SetMsg("TotalNodes=" + std::to_string(m_mgr->TotalNodes(oXmlDoc)) +
               ", nChars=" + std::to_string(length));
    }
    txtInfo.SetText(m_fileName + " loaded. Length=" + std::to_string(length));
    modConst::sCurrentFile = m_fileName;
    // The document is loaded by now; a settings store that cannot be written costs only the
    // remembered path.
    try {
        platform::sys::SaveSetting(m_variant.program, kSettingsSection, kSettingsSection,
                                   m_fileName);
    } catch (const std::exception&) {
    }
    SetLoadCaption();
}

// Keeps asking until it has a path that may be written or the user gives up, which is told by an
// empty result. A read-only file or a declined overwrite opens the dialog again. With CancelError
// set, giving up can also leave by an exception.
std::string frmMain::ChooseSaveFile()
{
    for (;;) {
        if (!CommonDialog1.ShowSave() || CommonDialog1.FileName.empty())
            return {};
        const std::string path = CommonDialog1.FileName;
        // A path that does not exist yet needs no question.
        if (!platform::sys::PathExists(path))
            return path;
        if ((platform::sys::FileAttributes(path) & platform::sys::attributes::kReadOnly) != 0) {
            ui::MsgBox(path + " is ReadOnly.\nAccess denied !!!  ", ui::kOkOnly);
            continue;
        }
        if (ui::MsgBox(path + " already exist.\nOverwrite ? ", ui::kYesNoCancel) == ui::kYes)
            return path;
    }
}

// Saves to the path that SiblingFile provides and commits afterwards. An exception from Save skips
// Commit, so a partly written document is not committed. The user has been told of a failure by
// the time false is returned.
bool frmMain::WriteDocument(const XmlDocumentPtr& document, const std::string& path)
{
    try {
        platform::sys::SiblingFile output(path, "XML document " + path + ":");
        document->Save(output.Path());
        output.Commit();
        return true;
    } catch (const std::exception& e) {
        ui::MsgBox("The file " + path + " could not be saved: " + e.what(), ui::kOkOnly);
        return false;
    }
}

// The export asks about overwriting once, and any answer but Yes ends it, whereas ChooseSaveFile
// would ask for another name. It leaves the changed flag as it is.
bool frmMain::ExportDocument()
{
    const XmlDocumentPtr& document = m_mgr->DOMDoc();
    if (!document || document->ParseError().Failed())
        return false;
    CommonDialog1.DialogTitle = "Save to an XML file.";
    CommonDialog1.Filter = kFilter;
    if (!CommonDialog1.ShowSave() || CommonDialog1.FileName.empty())
        return false;
    const std::string path = CommonDialog1.FileName;
    if (platform::sys::PathExists(path) &&
        ui::MsgBox(path + " already exists.\r\nOverwrite ? ", ui::kYesNoCancel) != ui::kYes)
        return false;
    return WriteDocument(document, path);
}

// The result tells whether nothing is left unsaved, not whether a file was written: cancelling
// with an unchanged document returns true.
bool frmMain::SaveDocumentAs()
{
    const XmlDocumentPtr& document = m_mgr->DOMDoc();
    if (!m_document || !document || document->ParseError().Failed())
        return !modConst::bDocumentChanged;
    CommonDialog1.DialogTitle = "Save to an XML file.";
    PrepareFileDialogAtLastFile();
    const std::string path = ChooseSaveFile();
    if (path.empty())
        return !modConst::bDocumentChanged;
    // A failed write says why and leaves the document marked as changed.
    if (WriteDocument(document, path))
        modConst::bDocumentChanged = false;
    return !modConst::bDocumentChanged;
}

// Reads the second file with a manager of its own, so the current document stays in place while
// the file is parsed. The merge itself happens in pXMLMgr_DOMReady, which LoadXml triggers. The
// file is read without validation.
bool frmMain::MergeDocument()
{
    pXMLMgr = std::make_unique<QvXmlMgr>();
    pXMLMgr->DOMReady = [this](const XmlDocumentPtr& document) { pXMLMgr_DOMReady(document); };
    CommonDialog1.DialogTitle = "Open an XML file.";
    CommonDialog1.Filter = kFilter;
    const std::string last =
        platform::sys::GetSetting(m_variant.program, kSettingsSection, kSettingsSection, "");
    std::string folder, name;
    SplitPath(last, folder, name);
    // A remembered value without a folder part is used whole as the starting folder.
    CommonDialog1.InitDir = folder.empty() ? last : folder;
    // Clears the name left from an earlier dialog, so the file to merge has to be picked anew.
    CommonDialog1.FileName.clear();
    if (CommonDialog1.ShowOpen()) {
        std::string file = CommonDialog1.FileName;
        pXMLMgr->LoadXml(file, false);
    }
    return true;
}

void frmMain::pXMLMgr_DOMReady(const XmlDocumentPtr& oXmlDoc)
{
    if (oXmlDoc->ParseError().Failed()) {
        // Nothing of a file that did not parse is merged; the user learns why.
        SetMsg(oXmlDoc->ParseError().ToError("MergeDocument").Description());
        return;
    }
    m_mgr->MergeAll(oXmlDoc, nullptr, "TagName");
    // A merge changes the document as any edit does: closing asks to save it.
    modConst::NoteDocumentChanged(m_documentChanged);
    // Read again from the manager after the merge and before the tree is rebuilt, so that
    // m_document and the tree refer to the same document.
    m_document = m_mgr->DOMDoc();
    RebuildTree();
    SetMsg("TotalNodes=" + std::to_string(m_mgr->TotalNodes()));
    txtInfo.SetText(m_fileName + " loaded.");
    try {
        platform::sys::SaveSetting(m_variant.program, kSettingsSection, kSettingsSection,
                                   m_fileName);
    } catch (const std::exception&) {
    }
}

// Writes the node and all below it as the root of a document of its own. An empty node or a dialog
// without a path ends it with nothing written.
void frmMain::SaveNodeToFile(const XmlNode& pNode)
{
    if (!pNode)
        return;
    CommonDialog1.DialogTitle = "Save to an XML file.";
    CommonDialog1.Filter = kFilter;
    const std::string path = ChooseSaveFile();
    if (path.empty())
        return;
    auto document = XmlDocument::Create();
    // A node belongs to its document, so a deep copy is imported and appended; the original stays
    // where it is in the tree.
    document->AppendChild(document->ImportNode(pNode, true));
    if (WriteDocument(document, path))
        ui::MsgBox("XMLNode: " + pNode.BaseName() + " is saved to " + path, ui::kOkOnly);
}

// Removes the entry named by oNodeCurrent, so pNode has to be the node of that entry. A node
// without a parent is left alone.
void frmMain::DeleteNode(const XmlNode& pNode)
{
    pNodeParent = pNode.ParentNode();
    if (!pNodeParent)
        return;
    // The document goes first: if RemoveChild throws, the entry is still there and the tree goes
    // on matching the document.
    pNodeParent.RemoveChild(pNode);
    TreeView1.RemoveNode(oNodeCurrent);
    // The deleted node is described no more; the status bar counts what is left.
    txtInfo.SetText("");
    TreeView1_Click();
}

// Finds the command by the caption of the clicked entry and runs it on the node of the last right
// click. An exception ends the command without a message.
void frmMain::mnuCommands_Click(int index)
{
    const std::string caption = mnuCommands(index).Caption();
    try {
        if (caption == "Edit") {
            EditLayerWithCreator(pNodeCurrent);
        } else if (caption == "Add") {
            AddLayersWithCreator(pNodeParent);
        } else if (caption == "Delete") {
            if (pNodeCurrent && ui::MsgBox("Confirm to delete node: " + pNodeCurrent.NodeName(),
                                           ui::kYesNoCancel) == ui::kYes) {
                modConst::NoteDocumentChanged(m_documentChanged);
                DeleteNode(pNodeCurrent);
            }
        } else if (caption == "Copy") {
            // The clone is a deep copy, so later edits to the node do not reach the buffer. With
            // no current node the buffer keeps what it had.
            if (pNodeCurrent)
                m_copyBuffer = pNodeCurrent.CloneNode(true);
        } else if (caption == "Paste") {
            Paste();
        } else if (caption == "ShowText") {
            ShowText();
        } else if (caption == "SaveToFile") {
            if (!pNodeCurrent)
                ui::MsgBox("Nothing to save.", ui::kOkOnly);
            else {
                // With this set a cancelled dialog throws to the handler below, which ends the
                // command.
                CommonDialog1.CancelError = true;
                SaveNodeToFile(pNodeCurrent);
            }
        } else if (caption == "InsertNode") {
            InsertNode();
        } else if (caption == "EditAttributes") {
            EditAttributes();
        } else if (caption == "EditText") {
            EditText();
        }
    } catch (const std::exception&) {
        // a failing step ends the command, as a cancelled dialog does
    }
}

void frmMain::EditLayerWithCreator(const XmlNode& layer) { OpenCreator(layer, false); }

void frmMain::AddLayersWithCreator(const XmlNode& layers) { OpenCreator(layers, true); }

// Opens a new creator window for each use and unloads the one still open before it is destroyed.
// The window is modeless, so Show returns at once and the outcome arrives later through
// OperationCompleted, connected before the node is handed over.
void frmMain::OpenCreator(const XmlNode& node, bool adding)
{
    if (oXMLCreatorForm && oXMLCreatorForm->IsLoaded())
        oXMLCreatorForm->Unload();
    oXMLCreatorForm = std::make_unique<frmXmlCreator>();
    oXMLCreatorForm->OperationCompleted = [this](bool completed) {
        oXMLCreatorForm_OperationCompleted(completed);
    };
    if (adding)
        oXMLCreatorForm->AddLayers(node);
    else
        oXMLCreatorForm->EditLayer(node);
    // Tells the completion handler which part of the tree to redraw.
    m_creatorAdding = adding;
    oXMLCreatorForm->Show(ui::kModeless);
}

// Redraws only the part that was worked on: the QvLayers entry after adding, the single QvLayer
// after editing. An operation that was not completed changes nothing here.
void frmMain::oXMLCreatorForm_OperationCompleted(bool completed)
{
    if (!completed)
        return;
    // The creator wrote into the document.
    modConst::NoteDocumentChanged(m_documentChanged);
    if (m_creatorAdding) {
        // The key of the entry above has to be read before RemoveNode takes the entry away.
        const ui::TreeNode* entry = TreeView1.FindNode(oNodeParent);
        const std::string parent = entry ? entry->parentKey : std::string();
        TreeView1.RemoveNode(oNodeParent);
        // The redrawn entry has a new key, which is kept so that a following command still finds
        // it.
        oNodeParent = FillTree(pNodeParent, parent);
    } else {
        TreeView1.RemoveNode(oNodeCurrent);
        oNodeCurrent = FillTree(pNodeCurrent, oNodeParent);
    }
}

// Appends a copy of the buffer as the last child of the current node. A text node cannot have
// children, so it is passed over silently.
void frmMain::Paste()
{
    if (TreeView1.SelectedKey().empty()) {
        ui::MsgBox("Please select an element node to paste the node in memory.", ui::kOkOnly);
        return;
    }
    if (!pNodeCurrent || pNodeCurrent.NodeType() == XmlNodeType::Text)
        return;
    if (!m_copyBuffer) {
        ui::MsgBox("Nothing to copy.", ui::kOkOnly);
        return;
    }
    // Importing makes a new copy owned by the target document, so the same buffer can be pasted
    // repeatedly, also into a document loaded after the copy was taken.
    XmlNode appended =
        pNodeCurrent.AppendChild(pNodeCurrent.OwnerDocument()->ImportNode(m_copyBuffer, true));
    FillTree(appended, TreeView1.SelectedKey());
    modConst::NoteDocumentChanged(m_documentChanged);
}

void frmMain::InsertNode()
{
    std::string proposed = "NewNode";
    // Proposes the name of the first child, so another element of the same kind can be added by
    // accepting it.
    if (pNodeCurrent && pNodeCurrent.HasChildNodes())
        proposed = pNodeCurrent.FirstChild().NodeName();
    const std::string name = ui::InputBox("Enter the NodeName:", {}, proposed);
    if (name.empty())
        return;
    XmlNode element;
    try {
        element = m_document->CreateElement(name);
        // The XML Manager names a new configuration node at once.
        element.SetAttribute("Name", m_variant.xmlManager ? name : "");
        element.SetAttribute("TagName", m_variant.xmlManager ? name : "");
    } catch (const std::exception&) {
        // a name the document refuses makes no element; the editor opens on none
    }
    // One editor window serves InsertNode and EditAttributes, so each sets this flag anew before
    // opening it. The new element has no place in the document until oViewForm_NodeAdded appends
    // it.
    oViewForm.bAddingNode = true;
    oViewForm.Load();
    oViewForm.FilllvwInfo(element, nullptr, "");
    ShowPopupWindow(oViewForm);
}

// The parent is the node that is current when this event arrives, which a right click made while
// the editor was open may have changed.
void frmMain::oViewForm_NodeAdded(bool bOK, XmlNode& pNodeNew)
{
    if (!bOK || !pNodeNew || !pNodeCurrent || pNodeCurrent.NodeType() == XmlNodeType::Text)
        return;
    pNodeCurrent.AppendChild(pNodeNew);
    FillTree(pNodeNew, oNodeCurrent);
}

void frmMain::EditAttributes()
{
    // The empty node is tested first, as the tests after it would ask it for its type and
    // attributes. In that case the message carries no name.
    if (!pNodeCurrent || pNodeCurrent.NodeType() != XmlNodeType::Element ||
        pNodeCurrent.Attributes().Length() == 0) {
        ui::MsgBox(std::string(m_variant.xmlManager ? "" : "Node ") +
                       (pNodeCurrent ? pNodeCurrent.NodeName() : std::string()) +
                       " has no attributes.",
                   ui::kOkOnly);
        return;
    }
    oViewForm.bAddingNode = false;
    oViewForm.Load();
    oViewForm.FilllvwInfo(pNodeCurrent, &TreeView1, oNodeCurrent);
    // The click position is relative to the tree, so the corner of this window is added: a Left of
    // 300 and an m_x of 50 give 350.
    oViewForm.SetPosition(Left() + m_x, Top() + m_y);
    ShowPopupWindow(oViewForm);
}

void frmMain::EditText()
{
    m_editWindow.Load();
    m_editWindow.SetNodeText(pNodeCurrent, oNodeCurrent);
    if (m_variant.xmlManager) {
        // Placed before it shows (a modal fallback returns only once it is closed), below the
        // click by the window's height, the tree's top left out.
        m_editWindow.SetPosition(Left() + m_x + TreeView1.Left(),
                                 Top() + m_y + m_editWindow.Height());
        // The focus is set ahead of showing for the same reason as the position: the call below
        // may return only when the window has been closed.
        m_editWindow.txtValue.SetFocus();
        modUtils::ShowModelessOrModal(m_editWindow);
        return;
    }
    m_editWindow.Show(ui::kModeless);
    m_editWindow.SetPosition(Left() + TreeView1.Left() + m_x,
                             Top() + TreeView1.Top() + m_y + m_editWindow.Height());
}

// Callers fill and place the window beforehand, because in the XML Manager variant this call may
// last until it is closed.
void frmMain::ShowPopupWindow(ui::Form& window)
{
    if (m_variant.xmlManager)
        modUtils::ShowModelessOrModal(window);
    else
        window.Show(ui::kModeless);
}

// Shows the document's XML as it is at this moment; later edits do not appear in the text. The XML
// Manager variant prefers the callback given to init, and otherwise a message window is made on
// first use and kept.
void frmMain::ShowText()
{
    if (!m_document) {
        ui::MsgBox("No XML document is loaded.", ui::kOkOnly);
        return;
    }
    if (m_variant.xmlManager && m_showMessage) {
        m_showMessage(m_document->Xml(), "XML Contents");
        return;
    }
    if (!m_messageWindow)
        m_messageWindow = std::make_unique<framework::common::frmMessage>();
    m_messageWindow->Load();
    m_messageWindow->ShowMessage(m_document->Xml(), "XML Contents");
    m_messageWindow->Show(ui::kModeless);
}

void frmMain::TreeView1_MouseMove(int button, int shift)
{
    // Only Shift without Ctrl or Alt, together with the left button, starts a drag;
    // TreeView1_DragDrop ends it.
    if (button == ui::kLeftButton && shift == 1) {
        m_dragging = true;
    }
}

void frmMain::TreeView1_DragOver()
{
    // Without a drag begun by TreeView1_MouseMove no entry is highlighted, so the drop finds no
    // target.
    if (m_dragging)
        TreeView1.SetDropHighlightKey(TreeView1.HitTest());
}

// Moves the selected entry, the one the mouse button went down on, below the highlighted entry. An
// empty key on either side or a drop onto itself does nothing.
void frmMain::TreeView1_DragDrop()
{
    const std::string target = TreeView1.DropHighlightKey();
    const std::string dragged = TreeView1.SelectedKey();
    try {
        if (!target.empty() && target != dragged && !dragged.empty()) {
            SetMsg(TreeView1.FindNode(dragged)->text + " dropped on " +
                   TreeView1.FindNode(target)->text);
            XmlNode targetNode = NodeOfEntry(target);
            const XmlNode draggedNode = NodeOfEntry(dragged);
            if (targetNode && targetNode.NodeType() == XmlNodeType::Element) {
                modConst::NoteDocumentChanged(m_documentChanged);
                // Inserting a node that is already in the document moves it. If this throws,
                // MoveNode is skipped, so the entry stays where its node still is.
                targetNode.InsertBefore(draggedNode, targetNode.FirstChild());
                // The entry goes where the node went: first under its target.
                TreeView1.MoveNode(dragged, target, true);
            }
        }
    } catch (const platform::Error& e) {
        SetMsg("From TreeView_DragDrop: " + std::to_string(e.Number()) + ", " + e.Description() +
               "," + e.Source());
    } catch (const std::exception& e) {
        SetMsg(std::string("From TreeView_DragDrop: 0, ") + e.what() + ",");
    }
    // Stands after the handlers, so highlight and drag state are cleared after a failed drop as
    // well.
    TreeView1.SetDropHighlightKey("");
    m_dragging = false;
}

void frmMain::txtNodeName_FilesDropped(const std::vector<std::string>& files)
{
    txtNodeName.SetBackColor(BackColor());
    // Only the first of several dropped files counts, and an ending that is not listed is ignored
    // without a message.
    if (files.empty() ||
        !EndsWithOneOf(files.front(), {".XML", ".TXT", ".XSL", "HTML", ".HTM", ".ASC"}))
        return;
    txtNodeName.SetText(files.front());
    m_fileName = files.front();
    std::string name = m_fileName;
    // A result of 0 is taken as success, and only then does the caption show the new path and
    // time.
    if (oXMLMgr->LoadXml(name, m_validate) == 0)
        SetLoadCaption();
}

// Shows a dropped file as plain text in the info box; the document and the tree are not touched.
// This list also accepts .INI.
void frmMain::txtInfo_FilesDropped(const std::vector<std::string>& files)
{
    if (files.empty() ||
        !EndsWithOneOf(files.front(), {".XML", ".TXT", ".XSL", "HTML", ".HTM", ".ASC", ".INI"}))
        return;
    std::ifstream in(files.front());
    if (!in) {
        txtInfo.SetText(files.front() + " cannot be read.");
        return;
    }
    std::string text, line;
    while (std::getline(in, line)) {
        // Lines ending in CR LF keep the CR after getline. It goes before the test for emptiness,
        // so blank lines of such files are dropped too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // A line "a", tab, "b" is shown as "a b". A line made only of spaces or tabs is not empty
        // and stays.
        text += framework::common::modStringHandler::ReplaceAll(line, "\t", " ") + "\n";
    }
    txtInfo.SetText(text);
}

} // namespace leafscope
