/*
 * Fills a small window with either a node's text or one attribute, and on OK writes what was typed
 * back into the XML node. SetNodeText or SetAttribute picks the target first, and whether the name
 * box is enabled is what later tells ApplyTo which of the two it is writing. ApplyEdit finds the
 * list row to refresh, lets ApplyTo change the document and then that row, and closes the window
 * once that succeeds.
 */
#include "viewer/frmEdit.h"

#include "platform/com/Error.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlAttributes.h"
#include "viewer/frmView.h"
#include "viewer/modConst.h"

namespace leafscope
{

namespace ui = platform::ui;

frmEdit::frmEdit() : ui::Form("frmEdit")
{
    SetCaption("Edit");
    SetSize(4800, 2450);
    SetControlBox(false);
    cmdOK.SetCaption("OK");
    cmdOK.SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetFont(platform::ui::kDialogFontName, 8.25, true);
    OnLoad = [this] { SetTopMost(true); };
    cmdOK.Click = [this] { ApplyEdit(); };
    cmdCancel.Click = [this] {
        // The row dropped is the last of the list, not the one at m_row, so a row added for a new
        // attribute has to stand at the end.
        if (m_adding && m_view != nullptr && (m_xmlManager || m_view->Visible()) &&
            !m_view->lvwInfo.ListItems().empty())
            m_view->lvwInfo.ListItems().pop_back();
        m_view = nullptr;
        m_row = -1;
        Unload();
    };
}

void frmEdit::SetNodeText(const XmlNode& pNode, const std::string&)
{
    if (!pNode)
        return;
    m_node = pNode;
    m_view = nullptr;
    m_row = -1;
    txtName.SetText(pNode.BaseName());
    txtName.SetEnabled(false);
    txtValue.SetText(pNode.Text());
    m_adding = false;
    Label1.SetCaption("NodeName:");
    Label2.SetCaption("Value:");
}

void frmEdit::SetAttribute(const XmlNode& pNode, const std::string& attributeName, frmView* view,
                           int row, bool bAddIn)
{
    m_node = pNode;
    m_attribute = attributeName;
    m_view = view;
    m_row = row;
    m_adding = bAddIn;
    txtName.SetEnabled(true);
    // No value, because of an empty name or an attribute the node lacks, leaves both boxes blank.
    const auto value =
        attributeName.empty() || !pNode ? std::nullopt : pNode.GetAttribute(attributeName);
    txtName.SetText(value ? attributeName : std::string());
    txtValue.SetText(value ? *value : std::string());
    Label1.SetCaption("AttributeName:");
    Label2.SetCaption("Value:");
    if (!m_xmlManager)
        SetCaption(bAddIn ? "Add" : "Edit");
}

frmEdit::XmlNode frmEdit::GetpAttributeByName(const XmlNode& pNode, const std::string& sName)
{
    const auto attributes = pNode.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        if (attributes.Item(i).NodeName() == sName)
            return attributes.Item(i);
    return {};
}

void frmEdit::ApplyEdit()
{
    ui::ListItem* row = nullptr;
    // The row is looked up afresh from its index on each OK. An index of -1, or 3 in a list of 3
    // rows, gives no row, and the edit then goes to the document alone.
    if (m_view != nullptr && m_row >= 0 &&
        m_row < static_cast<int>(m_view->lvwInfo.ListItems().size()))
        row = &m_view->lvwInfo.ListItems()[m_row];
    const std::string name = txtName.Text();
    const std::string value = txtValue.Text();
    try {
        // A throw in here skips the change notice and the unload.
        ApplyTo(row, name, value);
    } catch (const platform::Error& e) {
        // A name the document refuses: the window stays open to correct it.
        ui::MsgBox(e.Description(), ui::kOkOnly);
        return;
    }
    modConst::NoteDocumentChanged(Changed);
    Unload();
}

void frmEdit::ApplyTo(ui::ListItem* row, const std::string& name, const std::string& value)
{
    if (txtName.Enabled() && m_node) {
        if (!m_adding) {
            const std::string old = m_node.GetAttribute(m_attribute).value_or(std::string());
            // With name and value both as they were, neither the node nor the row is touched.
            if (name != m_attribute || old != value) {
                // The new name is set first: a name the document refuses leaves the attribute
                // being edited as it was.
                if (name != m_attribute) {
                    m_node.SetAttribute(name, value);
                    m_node.RemoveAttribute(m_attribute);
                } else {
                    m_node.SetAttribute(name, value);
                }
                if (row != nullptr) {
                    row->text = name;
                    row->tag = name;
                    row->subItems = {value};
                }
                // Keeps a later apply comparing with the name the attribute now has.
                m_attribute = name;
            }
        } else if (!name.empty() && (!m_xmlManager || !value.empty())) {
            // With the name "id" and an empty value, the attribute is added empty, but under the
            // XML Manager nothing is added.
            m_node.SetAttribute(name, value);
            if (row != nullptr) {
                row->text = name;
                row->tag = name;
                row->subItems = {value};
            }
        }
    } else if (!txtName.Enabled() && m_node) {
        m_node.SetText(value);
    }
}

} // namespace leafscope
