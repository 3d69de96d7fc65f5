#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextBox.h"
#include "platform/ui/TreeView.h"
#include "platform/xml/XmlNode.h"

#include <functional>
#include <string>

namespace leafscope
{

class frmEdit;

/// The Attribute Editor: the attributes of one element as a FIELD/VALUE list, edited in place or
/// through the Edit window; every change goes into the node at once, "OK" confirms the whole.
class frmView final : public platform::ui::Form
{
  public:
    using XmlNode = platform::xml::XmlNode;

    /// edit is the Edit window this one opens.
    explicit frmView(frmEdit& edit);

    /// The node shown is a new element not yet in the document.
    bool bAddingNode = false;
    /// Raised by "OK" (true) and "CANCEL" (false) when a node is being added.
    std::function<void(bool bOK, XmlNode& pNodeNew)> NodeAdded;
    /// Raised when an edit went into the document.
    std::function<void()> Changed;

    /// Lists the attributes of pNode; the entry key of tree is renewed on "OK" ("" for none).
    void FilllvwInfo(const XmlNode& pNode, platform::ui::TreeView* tree, const std::string& key);
    void ResetlvwInfo();
    const XmlNode& ShownNode() const { return m_node; }

    platform::ui::ListView lvwInfo{*this, "lvwInfo", {120, 120, 5400, 3000}};
    platform::ui::TextBox txtEditor{*this, "txtEditor", {0, 0, 2000, 285}};
    platform::ui::Frame Frame1{*this, "Frame1", {1500, 3220, 2700, 600}};
    platform::ui::CommandButton cmdClose{*this, "cmdClose", {120, 160, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {1400, 160, 1095, 375}};
    platform::ui::Menu mnuPopup{*this, "mnuPopup"};
    platform::ui::ControlArray<platform::ui::Menu> mnuCommands{*this, "mnuCommands"};

  private:
    friend class frmEdit;
    void Form_Load();
    void Form_Resize();
    void lvwInfo_MouseDown(int button, float x, float y);
    void lvwInfo_DblClick();
    void txtEditor_Commit();
    void mnuCommands_Click(int index);
    void cmdClose_Click();
    void cmdCancel_Click();
    void OpenEdit(const std::string& attributeName, int row, bool adding);

    frmEdit& m_edit;
    XmlNode m_node;
    platform::ui::TreeView* m_tree = nullptr;
    std::string m_entry;
    int m_currentRow = -1;
    std::string m_currentAttribute;
    int m_editedRow = -1;
    float m_x = 0;
    float m_y = 0;
};

} // namespace leafscope
