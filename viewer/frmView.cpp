/*
 * Lists the attributes of one XML element as rows of name and value, and writes values typed in
 * the list straight into that element. FilllvwInfo takes the node and builds the rows. A double
 * click then opens a text box over the value cell, and a right click opens a menu to edit through
 * frmEdit, add, delete or copy. m_currentRow and m_currentAttribute carry the clicked row to the
 * menu handler, and m_editedRow carries the row under the text box to its commit. OK renews the
 * tree entry, and both buttons report an added node before unloading.
 */
#include "viewer/frmView.h"

#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlAttributes.h"
#include "viewer/EntryCaption.h"
#include "viewer/frmEdit.h"
#include "viewer/modConst.h"
#include "viewer/modUtils.h"

namespace leafscope
{

namespace ui = platform::ui;
using platform::xml::XmlNodeType;

namespace
{

constexpr int kGridLinesFullRowOneClick = 97;

} // namespace

frmView::frmView(frmEdit& edit) : ui::Form("frmView"), m_edit(edit)
{
    SetCaption("Attribute Editor");
    SetSize(5900, 4400);
    cmdClose.SetCaption("OK");
    cmdClose.SetContainer("Frame1");
    cmdClose.SetFont(platform::ui::kDialogFontName, 8.25, true);
    cmdCancel.SetCaption("CANCEL");
    cmdCancel.SetContainer("Frame1");
    cmdCancel.SetFont(platform::ui::kDialogFontName, 8.25, true);
    mnuPopup.SetCaption("Popup");
    mnuPopup.SetVisible(false);
    // Entry 0 is made here, so Form_Load only has to load entries 1 to 4.
    ui::Menu& first = mnuCommands.Add(0);
    first.SetContainer("mnuPopup");

    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
    lvwInfo.MouseDown = [this](int button, int, float x, float y) {
        lvwInfo_MouseDown(button, x, y);
    };
    lvwInfo.DblClick = [this] { lvwInfo_DblClick(); };
    lvwInfo.GotFocus = [this] { txtEditor.SetVisible(false); };
    lvwInfo.ColumnClick = [this](int column) { modUtils::SortListByColumn(lvwInfo, column); };
    txtEditor.KeyPress = [this](int& key) {
        // 13 is the carriage return of the Enter key; it is zeroed through the reference before
        // the value is committed.
        if (key == 13) {
            key = 0;
            txtEditor_Commit();
        }
    };
    txtEditor.LostFocus = [this] { txtEditor_Commit(); };
    mnuCommands.Click = [this](int index) { mnuCommands_Click(index); };
    cmdClose.Click = [this] { cmdClose_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmView::Form_Load()
{
    SetTopMost(true);
    txtEditor.SetVisible(false);
    // mnuCommands_Click picks its action by these texts and lvwInfo_MouseDown looks up "Delete"
    // and "Edit" by them, so a caption changed here must be changed there too.
    static const char* const captions[] = {"Edit", "Add", "Delete", "-", "CopyNameValue"};
    for (int i = 0; i < 5; ++i) {
        try {
            ui::Menu& entry = i == 0 ? mnuCommands(0) : mnuCommands.Load(i);
            entry.SetCaption(captions[i]);
            entry.SetVisible(true);
        } catch (const std::exception&) {
            // an entry that cannot be made is left out
        }
    }
}

void frmView::Form_Resize()
{
    if (WindowState() != ui::kNormal)
        return;
    // Smaller sizes could make the list's computed size zero or negative: a width of 400 would
    // leave 0. At the floor of 500 by 1600 the list still gets 100 by 300.
    if (Width() < 500 || Height() < 1600) {
        SetSize(500, 1600);
        return;
    }
    lvwInfo.SetWidth(Width() - 400);
    lvwInfo.SetHeight(Height() - 1300);
    Frame1.SetLeft((Width() - Frame1.Width()) / 2);
    Frame1.SetTop(lvwInfo.Height() + 100);
    // The columns exist only after ResetlvwInfo has run, and a resize can come earlier. A list
    // 5400 wide gets columns of 1800 and about 3420, which leaves some 180 spare.
    if (lvwInfo.ColumnHeaders().size() >= 2) {
        lvwInfo.SetColumnWidth(0, lvwInfo.Width() / 3);
        lvwInfo.SetColumnWidth(1, static_cast<int>(lvwInfo.Width() * 1.9 / 3));
    }
}

void frmView::ResetlvwInfo()
{
    lvwInfo.SetStyle(lvwInfo.Style() | kGridLinesFullRowOneClick);
    lvwInfo.ClearAll();
    lvwInfo.AddColumn("FIELD", lvwInfo.Width() / 3);
    lvwInfo.AddColumn("VALUE", static_cast<int>(lvwInfo.Width() * 1.9 / 3));
}

void frmView::FilllvwInfo(const XmlNode& pNode, ui::TreeView* tree, const std::string& key)
{
    ResetlvwInfo();
    m_tree = tree;
    m_entry = key;
    // The rows are new, so an index kept from the previous list must not be used again.
    m_currentRow = -1;
    if (!pNode)
        return;
    m_node = pNode;
    if (m_node.NodeType() != XmlNodeType::Element)
        return;
    const auto attributes = m_node.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        const XmlNode attribute = attributes.Item(i);
        ui::ListItem& row = lvwInfo.AddListItem(attribute.BaseName());
        // The row shows the base name but keeps the full name in its tag: "a:b" is shown as "b",
        // and writing or removing by "b" would miss the attribute.
        row.tag = attribute.NodeName();
        row.subItems = {attribute.NodeValue()};
    }
}

void frmView::lvwInfo_MouseDown(int button, float x, float y)
{
    const int row = lvwInfo.HitTest();
    txtEditor.SetVisible(false);
    if (row < 0)
        return;
    m_currentRow = row;
    if (button != ui::kRightButton)
        return;
    m_x = x;
    m_y = y;
    // A row without a name, such as "Add" appends, stands for no attribute yet, so Edit and Delete
    // are disabled for it.
    const bool named = !lvwInfo.ListItems()[row].text.empty();
    m_currentAttribute = named ? lvwInfo.ListItems()[row].tag : std::string();
    for (const char* caption : {"Delete", "Edit"})
        if (ui::Menu* entry = modUtils::FindMenuByCaption(mnuCommands, caption))
            entry->SetEnabled(named);
    PopupMenu(mnuPopup);
}

void frmView::OpenEdit(const std::string& attributeName, int row, bool adding)
{
    m_edit.Load();
    m_edit.SetAttribute(m_node, attributeName, this, row, adding);
    // m_x and m_y hold the last right click, so the window opens near where the menu was called
    // up.
    m_edit.SetPosition(Left() + static_cast<int>(m_x), Top() + static_cast<int>(m_y));
    if (m_edit.XmlManagerFace())
        modUtils::ShowModelessOrModal(m_edit);
    else
        m_edit.Show(ui::kModeless);
    m_edit.txtValue.SetFocus();
}

void frmView::mnuCommands_Click(int index)
{
    const std::string caption = mnuCommands(index).Caption();
    if (caption == "Edit") {
        OpenEdit(m_currentAttribute, m_currentRow, false);
    } else if (caption == "Add") {
        lvwInfo.AddListItem("").subItems = {""};
        m_currentRow = static_cast<int>(lvwInfo.ListItems().size()) - 1;
        OpenEdit("", m_currentRow, true);
    } else if (caption == "Delete") {
        if (m_currentRow < 0 || lvwInfo.ListItems()[m_currentRow].text.empty())
            return;
        // This is a reference into the list, so the attribute has to be removed through row.tag
        // before the row itself is erased.
        const ui::ListItem& row = lvwInfo.ListItems()[m_currentRow];
        const std::string value = row.subItems.empty() ? std::string() : row.subItems[0];
        if (ui::MsgBox("Remove attribute: " + row.text + "=" + value, ui::kYesNoCancel) != ui::kYes)
            return;
        // The row names the attribute as the node holds it, prefix included.
        m_node.RemoveAttribute(row.tag);
        modConst::NoteDocumentChanged(Changed);
        lvwInfo.ListItems().erase(lvwInfo.ListItems().begin() + m_currentRow);
        m_currentRow = -1;
    } else if (caption == "CopyNameValue") {
        try {
            if (!m_node || m_node.NodeType() != XmlNodeType::Element)
                return;
            const auto name = m_node.GetAttribute("Name");
            if (name) {
                // Only targets the element already has are overwritten; a missing Alias, for
                // example, is not created.
                for (const char* target : {"TagName", "Alias", "Desc"})
                    if (m_node.GetAttribute(target)) {
                        m_node.SetAttribute(target, *name);
                        modConst::NoteDocumentChanged(Changed);
                    }
            }
            FilllvwInfo(m_node, m_tree, m_entry);
        } catch (const std::exception&) {
        }
    }
}

void frmView::lvwInfo_DblClick()
{
    int selected = -1;
    // The loop runs to the end, so with several selected rows the last one is edited.
    for (std::size_t i = 0; i < lvwInfo.ListItems().size(); ++i)
        if (lvwInfo.ListItems()[i].selected)
            selected = static_cast<int>(i);
    if (selected < 0)
        return;
    txtEditor.SetVisible(!txtEditor.Visible());
    if (!txtEditor.Visible())
        return;
    m_editedRow = selected;
    const ui::ListItem& row = lvwInfo.ListItems()[selected];
    txtEditor.SetText(row.subItems.empty() ? std::string() : row.subItems[0]);
    txtEditor.Move(lvwInfo.Left() + lvwInfo.ColumnLeft(1) + 40,
                   lvwInfo.Top() + lvwInfo.RowTop(selected), lvwInfo.ColumnWidth(1),
                   ui::ListView::kRowHeight);
    txtEditor.SetFocus();
}

void frmView::txtEditor_Commit()
{
    // Both Enter and the loss of focus lead here. Once m_editedRow is back at -1, a further call
    // writes nothing, and the upper bound covers a list that has shrunk meanwhile.
    if (m_editedRow >= 0 && m_editedRow < static_cast<int>(lvwInfo.ListItems().size())) {
        ui::ListItem& row = lvwInfo.ListItems()[m_editedRow];
        row.subItems = {txtEditor.Text()};
        // A row without a name changes only on screen, since there is no attribute to write to.
        if (!row.text.empty() && m_node) {
            m_node.SetAttribute(row.tag, txtEditor.Text());
            // Written into the node at once, so the document has changed even if CANCEL follows.
            modConst::NoteDocumentChanged(Changed);
        }
    }
    txtEditor.SetVisible(false);
    m_editedRow = -1;
}

void frmView::cmdClose_Click()
{
    if (m_tree != nullptr && !m_entry.empty() && m_node) {
        if (ui::TreeNode* entry = m_tree->FindNode(m_entry))
            // The tree's own caption rule, so a renewed entry reads as a rebuilt one would.
            entry->text = EntryCaption(m_node);
    }
    if (bAddingNode && NodeAdded)
        NodeAdded(true, m_node);
    modConst::NoteDocumentChanged(Changed);
    if (m_edit.IsLoaded())
        m_edit.Unload();
    Unload();
}

// Attribute values are not put back here; a listener of NodeAdded learns from false that the new
// node was not confirmed.
void frmView::cmdCancel_Click()
{
    if (bAddingNode && NodeAdded)
        NodeAdded(false, m_node);
    if (m_edit.IsLoaded())
        m_edit.Unload();
    Unload();
}

} // namespace leafscope
