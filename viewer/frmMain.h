#pragma once

#include "framework/common/frmMessage.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/RichTextBox.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TextBox.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TreeView.h"
#include "viewer/QvXmlMgr.h"
#include "viewer/frmEdit.h"
#include "viewer/frmView.h"
#include "viewer/frmXmlCreator.h"

#include <functional>
#include <memory>
#include <string>

namespace leafscope
{

/// Who the main window serves: the stand-alone program, or a host's window on its own
/// document. It names the per-user settings and the window's title.
struct MainWindowVariant {
    std::string program = "Leafscope";
    std::string caption = "Nodrel";
    /// The utility tools' XML Manager: the window edits a configuration manager's document in
    /// place (init), offers Help and Export instead of Merge and Save, keeps no changed flag and
    /// asks nothing when it closes.
    bool xmlManager = false;

    static MainWindowVariant XmlManager();
};

/// The main window: one XML document as a tree, the path box, the information box, the file
/// actions of the toolbar and the node commands of the tree's popup menu.
class frmMain : public platform::ui::Form
{
  public:
    using XmlNode = platform::xml::XmlNode;
    using XmlDocumentPtr = QvXmlMgr::XmlDocumentPtr;

    /// commandLine names the file to open (its double quotes are dropped).
    explicit frmMain(std::string commandLine = {}, MainWindowVariant variant = {});
    ~frmMain() override;

    /// The XML Manager's binding: the window shows and edits manager's document in place, and
    /// the manager's document-ready event reaches the window after the handler it had. The help
    /// topic, help display and message window come from the library that shows the window.
    /// documentChanged is told of every change the window makes to the manager's document, so
    /// that the host knows its document changed.
    void
    init(framework::common::QvXmlMgr& manager, std::string helpTopic,
         std::function<void(const std::string& topic)> showHelp,
         std::function<void(const std::string& text, const std::string& title)> showMessage = {},
         std::function<void()> documentChanged = {});
    /// Writes the current document to a file the user names (asking before it replaces one);
    /// says which file could not be written and why.
    bool ExportDocument();

    void SetMsg(const std::string& strMsg);
    void DispAttributes(const XmlNode& pNode, const std::string& sTitle);
    /// Adds the entry of pNode (and of everything below it) under parentKey ("" for a root);
    /// first puts it before its siblings. Returns the new entry's key.
    std::string FillTree(XmlNode pNode, const std::string& parentKey, bool first = false);
    /// Clears the tree and fills it from the manager's document.
    void RebuildTree();
    std::string DescribeNode(const XmlNode& pNode, const std::string& prefix) const;
    /// The toolbar's actions; each returns false when a dialog was cancelled.
    bool Browse();
    void Load();
    bool SaveDocumentAs();
    bool MergeDocument();
    void SaveNodeToFile(const XmlNode& pNode);
    void DeleteNode(const XmlNode& pNode);
    /// Opens the XML Creator on a QvLayer element (edit) or a QvLayers element (add).
    void EditLayerWithCreator(const XmlNode& layer);
    void AddLayersWithCreator(const XmlNode& layers);
    frmXmlCreator* XmlCreator() { return oXMLCreatorForm.get(); }
    /// The caption after a load: "<title> [win] <file> [<date> <time>]".
    void SetLoadCaption();
    /// Prints a picture of this window, as the screen shows it, on one page of the printer the
    /// user chooses; a cancelled printer dialog is an error (the toolbar ends it silently).
    void PrintMainWindow();

    QvXmlMgr& XmlMgr() { return *oXMLMgr; }
    frmView& AttributeEditor() { return oViewForm; }
    frmEdit& EditWindow() { return m_editWindow; }
    const XmlDocumentPtr& CurrentDocument() const { return m_document; }
    /// The DOM node an entry stands for; Nothing for none.
    XmlNode NodeOfEntry(const std::string& key) const;
    const std::string& FileName() const { return m_fileName; }
    bool Validation() const { return m_validate; }

    platform::ui::Toolbar Toolbar1{*this, "Toolbar1", {0, 0, 9765, 420}};
    platform::ui::Frame Frame2{*this, "Frame2", {7000, 0, 2400, 400}};
    platform::ui::OptionButton optOn{*this, "optOn", {100, 120, 900, 240}};
    platform::ui::OptionButton optOff{*this, "optOff", {1200, 120, 900, 240}};
    platform::ui::Frame Frame1{*this, "Frame1", {60, 480, 9645, 1900}};
    platform::ui::TextBox txtNodeName{*this, "txtNodeName", {100, 240, 8200, 315}};
    platform::ui::CommandButton cmdGetNode{*this, "cmdGetNode", {8400, 240, 1095, 315}};
    platform::ui::RichTextBox txtInfo{*this, "txtInfo", {100, 640, 9445, 1160}};
    platform::ui::TreeView TreeView1{*this, "TreeView1", {60, 2440, 9645, 7400}};
    platform::ui::StatusBar StatusBar1{*this, "StatusBar1", {0, 10100, 9765, 300}};
    platform::ui::CommonDialog CommonDialog1{*this, "CommonDialog1"};
    platform::ui::Menu mnuPopUp{*this, "mnuPopUp"};
    platform::ui::ControlArray<platform::ui::Menu> mnuCommands{*this, "mnuCommands"};

  private:
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(int& cancel);
    void Form_Unload();
    void Toolbar1_ButtonClick(const std::string& key);
    void TreeView1_MouseDown(int button, int shift, float x, float y);
    void TreeView1_Click();
    void TreeView1_MouseMove(int button, int shift);
    void TreeView1_DragOver();
    void TreeView1_DragDrop();
    void cmdGetNode_MouseDown(int shift);
    void mnuCommands_Click(int index);
    void txtNodeName_FilesDropped(const std::vector<std::string>& files);
    void txtInfo_FilesDropped(const std::vector<std::string>& files);
    void oXMLMgr_DOMReady(const XmlDocumentPtr& oXmlDoc);
    void pXMLMgr_DOMReady(const XmlDocumentPtr& oXmlDoc);
    void Paste();
    void InsertNode();
    void EditAttributes();
    void EditText();
    void oViewForm_NodeAdded(bool bOK, XmlNode& pNodeNew);
    void OpenCreator(const XmlNode& node, bool adding);
    void oXMLCreatorForm_OperationCompleted(bool completed);
    void ShowText();
    /// The Attribute Editor and the Edit window: modeless, in the XML Manager modal where the
    /// host refuses modeless windows.
    void ShowPopupWindow(platform::ui::Form& window);
    /// Writes document to path through a file made beside it; says why when it cannot.
    bool WriteDocument(const XmlDocumentPtr& document, const std::string& path);
    /// The file dialog starts at the last file (its folder and name); it becomes sCurrentFile.
    void PrepareFileDialogAtLastFile();
    /// Asks for a file to save to until one may be written; "" when cancelled.
    std::string ChooseSaveFile();

    MainWindowVariant m_variant;
    std::string m_commandLine;
    std::unique_ptr<QvXmlMgr> oXMLMgr;
    /// The manager the window works on: its own, or the one init bound.
    framework::common::QvXmlMgr* m_mgr = nullptr;
    std::function<void(const XmlDocumentPtr&)> m_boundHandler; // the bound manager's own
    std::string m_helpTopic = "XML Manager";
    std::function<void(const std::string&)> m_showHelp;
    std::function<void(const std::string&, const std::string&)> m_showMessage;
    std::function<void()> m_documentChanged;
    std::unique_ptr<QvXmlMgr> pXMLMgr;
    XmlDocumentPtr m_document;
    std::string m_fileName;
    bool m_validate = false;
    bool m_dragging = false;
    int m_x = 0;
    int m_y = 0;
    XmlNode m_copyBuffer;
    std::string oNodeCurrent;
    XmlNode pNodeCurrent;
    std::string oNodeParent;
    XmlNode pNodeParent;
    int m_nextKey = 0;
    std::unique_ptr<framework::common::frmMessage> m_messageWindow;
    frmEdit m_editWindow;
    frmView oViewForm{m_editWindow};
    std::unique_ptr<frmXmlCreator> oXMLCreatorForm;
    bool m_creatorAdding = false;
};

} // namespace leafscope
