#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TabStrip.h"
#include "platform/ui/TextBox.h"
#include "utilities/frmNerinIDEdit.h"

#include <memory>
#include <string>
#include <vector>

namespace framework
{
class QvProgWorkMgr;
namespace common
{
class dCollection;
}
} // namespace framework
namespace platform::gdb
{
class Table;
class Workspace;
} // namespace platform::gdb
namespace platform::host
{
class Application;
class Map;
} // namespace platform::host

namespace utilities
{

/// "NerinID Tables Manager": the identifier tables of a workspace of the project (the vector
/// target location and the focus map's layers' workspaces), made when missing, listed, edited
/// row by row, and given a regional identifier in front of every seed.
class frmNerinID final : public platform::ui::Form
{
  public:
    frmNerinID();

    void init(const std::shared_ptr<platform::host::Application>& application,
              std::shared_ptr<framework::QvProgWorkMgr> manager,
              const framework::common::dCollection& dParams);
    void ShowNerinIDTable(platform::gdb::Table* table);
    /// The workspaces offered, by path, in the order found.
    const std::vector<std::string>& WorkspacePaths() const { return m_paths; }
    /// The row editor of the last Edit or Add.
    frmNerinIDEdit* RowEditor() { return m_editor.get(); }

    platform::ui::Label Label1{*this, "Label1", {120, 4920, 1700, 255}};
    platform::ui::TextBox Text1{*this, "Text1", {1860, 4860, 855, 315}};
    platform::ui::CommandButton cmdApply{*this, "cmdApply", {2820, 4860, 1000, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {3900, 4860, 1000, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {4980, 4860, 1000, 375}};
    platform::ui::ControlArray<platform::ui::Label> Label4{*this, "Label4"};
    platform::ui::TextBox txtTargetLocation{*this, "txtTargetLocation", {1860, 120, 4100, 315}};
    platform::ui::ComboBox cboWorkspaces{*this, "cboWorkspaces", {1860, 540, 4100, 315}};
    platform::ui::TabStrip TabStrip1{*this, "TabStrip1", {120, 960, 5840, 3780}};
    platform::ui::ListView lvNerinIDTable{*this, "lvNerinIDTable", {240, 1380, 5600, 3240}};
    platform::ui::ListView lvLayerKeyTable{*this, "lvLayerKeyTable", {240, 1380, 5600, 3240}};
    platform::ui::Menu mnuPopup{*this, "mnuPopup"};
    platform::ui::Menu mnuPopupCopy{*this, "mnuPopupCopy"};
    platform::ui::ControlArray<platform::ui::Menu> mnuCommands{*this, "mnuCommands"};

  private:
    void cboWorkspaces_Click();
    void TabStrip1_Click();
    void List_MouseDown(platform::ui::ListView& list, int button);
    void mnuCommands_Click(int index);
    void oNerinIdEditForm_EditComplted(bool bOK);
    void Text1_Change();
    void cmdApply_Click();
    void ShowLayerKeyTable(platform::gdb::Table* table);
    std::shared_ptr<platform::gdb::Table> CurrentTable() const;
    /// Stops the editing the last row command started, saving, once.
    void EndRowEditing();

    std::shared_ptr<framework::QvProgWorkMgr> m_framework;
    std::shared_ptr<platform::host::Map> m_map;
    std::vector<std::string> m_paths;
    std::vector<std::shared_ptr<platform::gdb::Workspace>> m_workspaces;
    std::shared_ptr<platform::gdb::Workspace> m_workspace;
    std::string m_tableName = "NERINIDTABLE";
    std::string m_helpTopic;
    bool m_loading = false;
    int m_currentRow = -1;
    std::string m_lastCommand;
    /// The workspace the last row command started editing on, until that editing is stopped.
    std::shared_ptr<platform::gdb::Workspace> m_editing;
    std::unique_ptr<frmNerinIDEdit> m_editor;
};

} // namespace utilities
