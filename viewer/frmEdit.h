#pragma once

#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TextBox.h"
#include "platform/xml/XmlNode.h"

#include <functional>
#include <string>

namespace leafscope
{

class frmView;

/// The Edit window: edits the text of one node, or one attribute (existing or new) of an
/// element, shown in the Attribute Editor's row.
class frmEdit final : public platform::ui::Form
{
  public:
    using XmlNode = platform::xml::XmlNode;

    frmEdit();

    /// Node-text mode: the node's name (disabled) and its text.
    void SetNodeText(const XmlNode& pNode, const std::string& oNodeIn);
    /// Attribute mode on the attribute named attributeName of pNode ("" when adding), shown in
    /// the Attribute Editor's row (-1 for none).
    void SetAttribute(const XmlNode& pNode, const std::string& attributeName, frmView* view,
                      int row, bool bAddIn);
    /// The first attribute of pNode named sName (exactly); Nothing when none.
    static XmlNode GetpAttributeByName(const XmlNode& pNode, const std::string& sName);
    /// The work of "OK".
    void ApplyEdit();
    /// The XML Manager's Edit window: its caption stays "Edit", an attribute is added only with
    /// both a name and a value, Cancel takes back the row the Attribute Editor added for it
    /// whether that window is shown or not, and it falls back to modal display.
    void SetXmlManagerFace(bool xmlManager) { m_xmlManager = xmlManager; }
    /// Raised when an edit went into the document.
    std::function<void()> Changed;
    bool XmlManagerFace() const noexcept { return m_xmlManager; }

    platform::ui::Label Label1{*this, "Label1", {120, 120, 3000, 255}};
    platform::ui::TextBox txtName{*this, "txtName", {120, 400, 4400, 315}};
    platform::ui::Label Label2{*this, "Label2", {120, 800, 3000, 255}};
    platform::ui::TextBox txtValue{*this, "txtValue", {120, 1080, 4400, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1200, 1560, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2400, 1560, 1095, 375}};

  private:
    void ApplyTo(platform::ui::ListItem* row, const std::string& name, const std::string& value);

    XmlNode m_node;
    std::string m_attribute;
    bool m_adding = false;
    bool m_xmlManager = false;
    frmView* m_view = nullptr;
    int m_row = -1;
};

} // namespace leafscope
