#include "utilities/frmNerinID.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "utilities/ToolgroveCommand.h"
#include "utilities/modToolgrove.h"

#include <cmath>
#include <cstdint>

namespace utilities
{

namespace
{
constexpr const char* kConfig = "NerinConfig";
constexpr double kRegionFactor = 1e7;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

frmNerinID::frmNerinID() : platform::ui::Form("frmNerinID")
{
    SetCaption("NerinID Tables Manager ");
    SetSize(6200, 5800);
    SetTopMost(true);
    Label1.SetCaption("Assign Regional ID:");
    Text1.SetText("0");
    cmdApply.SetCaption("Apply");
    cmdApply.SetToolTipText("Apply the current RID.");
    cmdHelp.SetCaption("Help");
    cmdHelp.SetToolTipText("Help.");
    cmdCancel.SetCaption("Close");
    cmdCancel.SetToolTipText("Exit.");
    auto& target = Label4.Add(1);
    target.SetCaption("Target Location:");
    target.Move(120, 180, 1700, 255);
    auto& select = Label4.Add(0);
    select.SetCaption("Select Workspace:");
    select.Move(120, 600, 1700, 255);
    txtTargetLocation.SetToolTipText("Project's Target Output Location.");
    cboWorkspaces.SetStyle(platform::ui::ComboBox::kDropDownList);
    TabStrip1.AddItem("NerinIDTable");
    TabStrip1.AddItem("LayerKeyTable");
    mnuPopup.SetCaption("Popup");
    mnuPopup.SetVisible(false);
    mnuPopupCopy.SetCaption("&Copy");
    mnuPopupCopy.SetContainer("mnuPopup");
    const char* commands[] = {"Edit", "Add", "Delete"};
    for (int i = 0; i < 3; ++i) {
        auto& item = mnuCommands.Add(i);
        item.SetCaption(commands[i]);
        item.SetContainer("mnuPopup");
    }

    cboWorkspaces.Click = [this] { cboWorkspaces_Click(); };
    TabStrip1.Click = [this] { TabStrip1_Click(); };
    lvNerinIDTable.MouseDown = [this](int button, int, float, float) {
        List_MouseDown(lvNerinIDTable, button);
    };
    lvLayerKeyTable.MouseDown = [this](int button, int, float, float) {
        List_MouseDown(lvLayerKeyTable, button);
    };
    mnuCommands.Click = [this](int index) { mnuCommands_Click(index); };
    Text1.Change = [this] { Text1_Change(); };
    cmdApply.Click = [this] { cmdApply_Click(); };
    cmdHelp.Click = [this] { modToolgrove::ShowConfigHelp(m_framework.get(), m_helpTopic, 0); };
    cmdCancel.Click = [this] { Unload(); };
    txtTargetLocation.KeyPress = [](int& key) { key = 0; }; // the box shows, it takes nothing
    OnUnload = [this](int&) {
        if (m_editor && m_editor->IsLoaded())
            m_editor->Unload();
        EndRowEditing();
        m_map.reset();
        m_framework.reset();
    };
}

void frmNerinID::init(const std::shared_ptr<platform::host::Application>& application,
                      std::shared_ptr<framework::QvProgWorkMgr> manager,
                      const framework::common::dCollection& dParams)
{
    Load();
    const auto document = application->Document();
    m_map = document ? document->FocusMap() : nullptr;
    m_framework = std::move(manager);
    m_loading = true;
    m_paths.clear();
    m_workspaces.clear();
    cboWorkspaces.Clear();
    m_helpTopic = dParams.GetValueString(m_framework->GetResString(framework::common::E_HelpTopic));
    auto& utils = *m_framework->pUtils();
    const auto addWorkspace = [&](const std::shared_ptr<platform::gdb::Workspace>& workspace,
                                  const std::string& path) {
        if (!workspace || path.empty())
            return;
        for (const auto& known : m_paths)
            if (Upper(known) == Upper(path))
                return;
        m_paths.push_back(path);
        m_workspaces.push_back(workspace);
    };

    std::string location = m_framework->GetVectorLocation(kConfig, "");
    if (!location.empty() && location != "DefaultLocation") {
        std::string opened = location;
        const auto workspace = utils.OpenVectorWorkSpace(opened, 0);
        if (!workspace) {
            txtTargetLocation.SetText(location + " is not a workspace.");
            txtTargetLocation.SetBackColor(0x0000FF);
        } else {
            addWorkspace(workspace, workspace->PathName());
            txtTargetLocation.SetText(workspace->PathName());
            txtTargetLocation.SetBackColor(static_cast<std::int32_t>(0x80000018));
        }
    } else {
        txtTargetLocation.SetText("Target location is not defined.");
        txtTargetLocation.SetBackColor(255 + 256 * 10 + 65536 * 10);
    }
    if (m_map) {
        for (const auto& layer : m_map->AllLayers()) {
            if (layer->Kind() != platform::host::LayerKind::Feature || !layer->Valid())
                continue;
            try {
                const auto& source = layer->Source();
                auto workspace = platform::gdb::Workspace::Open(source.workspace);
                addWorkspace(workspace, utils.getWorkspacePath(workspace));
            } catch (const std::exception&) {
                // a layer whose data cannot be reached offers no workspace
            }
        }
    }
    for (const auto& path : m_paths)
        cboWorkspaces.AddItem(path);
    m_loading = false;
    if (!m_paths.empty()) {
        std::string chosen = m_paths.front();
        for (const auto& path : m_paths)
            if (Upper(path) == Upper(location))
                chosen = path;
        framework::modUtils::cboSetText(cboWorkspaces, chosen);
    }
    cmdApply.SetEnabled(!m_paths.empty());
    TabStrip1.SetListIndex(0);
}

void frmNerinID::cboWorkspaces_Click()
{
    if (m_loading || Trimmed(cboWorkspaces.Text()).empty())
        return;
    for (std::size_t i = 0; i < m_paths.size(); ++i)
        if (m_paths[i] == cboWorkspaces.Text() && m_workspaces[i])
            // A shapefile folder's feature dataset shows the folder's tables, which it numbers
            // from.
            m_workspace = m_workspaces[i]->KeeperOfTable("NERINIDTABLE");
    if (!m_workspace)
        return;
    auto& utils = *m_framework->pUtils();
    if (!utils.GetpTableInWorkspace(m_workspace, "NERINIDTABLE"))
        m_framework->CreateUniqueIdTables(m_workspace, "", "", "LAYERKEY", "NERINID", "LAYERNAME",
                                          kConfig);
    if (!utils.GetpTableInWorkspace(m_workspace, "LAYERKEYTABLE"))
        m_framework->CreateUniqueIdTables(m_workspace, "", "", "LAYERKEY", "NERINID", "LAYERNAME",
                                          kConfig);
    if (const auto table = utils.GetpTableInWorkspace(m_workspace, "NERINIDTABLE"))
        ShowNerinIDTable(table.get());
    if (const auto table = utils.GetpTableInWorkspace(m_workspace, "LAYERKEYTABLE"))
        ShowLayerKeyTable(table.get());
    cboWorkspaces.SetToolTipText(cboWorkspaces.Text());
    modToolgrove::SetComboDropWidth(*this, cboWorkspaces);
}

void frmNerinID::ShowNerinIDTable(platform::gdb::Table* table)
{
    if (table == nullptr)
        return;
    framework::common::dCollection captions;
    captions.Add(std::string("LAYER KEY"), "LAYERKEY");
    captions.Add(std::string("NERIN ID"), "NERINID");
    auto cursor = table->Search(nullptr, false);
    modToolgrove::SetupListColumns(lvNerinIDTable, cursor.get(), captions);
    modToolgrove::FillListView(lvNerinIDTable, cursor.get(), captions, table->OIDFieldName());
    lvNerinIDTable.SetTag("NERINIDTABLE");
}

void frmNerinID::ShowLayerKeyTable(platform::gdb::Table* table)
{
    if (table == nullptr)
        return;
    framework::common::dCollection captions;
    captions.Add(std::string("Layer Name"), "LAYERNAME");
    captions.Add(std::string("Layer Key"), "LAYERKEY");
    auto cursor = table->Search(nullptr, false);
    modToolgrove::SetupListColumns(lvLayerKeyTable, cursor.get(), captions);
    modToolgrove::FillListView(lvLayerKeyTable, cursor.get(), captions, table->OIDFieldName());
}

void frmNerinID::TabStrip1_Click()
{
    const bool first = TabStrip1.ListIndex() != 1;
    lvNerinIDTable.SetVisible(first);
    lvLayerKeyTable.SetVisible(!first);
    m_tableName = first ? "NERINIDTABLE" : "LAYERKEYTABLE";
}

void frmNerinID::List_MouseDown(platform::ui::ListView& list, int button)
{
    const int row = list.HitTest();
    for (std::size_t i = 0; i < list.ListItems().size(); ++i)
        list.ListItems()[i].selected = static_cast<int>(i) == row;
    const bool layerKeys = &list == &lvLayerKeyTable;
    if (button != platform::ui::kRightButton) {
        if (layerKeys && row < 0)
            m_currentRow = -1;
        return;
    }
    if (!layerKeys && row < 0)
        return;
    m_currentRow = row;
    mnuCommands(0).SetEnabled(row >= 0);
    mnuCommands(2).SetEnabled(row >= 0);
    for (int i = 0; i < 3; ++i)
        mnuCommands(i).SetVisible(true);
    mnuPopupCopy.SetVisible(false);
    PopupMenu(mnuPopup);
}

std::shared_ptr<platform::gdb::Table> frmNerinID::CurrentTable() const
{
    if (!m_workspace || !m_framework)
        return nullptr;
    return m_framework->pUtils()->GetpTableInWorkspace(m_workspace, m_tableName);
}

void frmNerinID::EndRowEditing()
{
    if (const auto workspace = std::exchange(m_editing, nullptr))
        if (workspace->IsBeingEdited())
            workspace->StopEditing(true);
}

void frmNerinID::mnuCommands_Click(int index)
{
    try {
        m_lastCommand = mnuCommands(index).Caption();
        auto& list = m_tableName == "NERINIDTABLE" ? lvNerinIDTable : lvLayerKeyTable;
        std::int64_t oid = 0;
        if (m_currentRow >= 0 && m_currentRow < static_cast<int>(list.ListItems().size()))
            oid = std::stoll(list.ListItems()[static_cast<std::size_t>(m_currentRow)].tag);
        if (m_editor && m_editor->IsLoaded())
            m_editor->Unload();
        m_editor = std::make_unique<frmNerinIDEdit>();
        m_editor->EditComplted = [this](bool bOK) { oNerinIdEditForm_EditComplted(bOK); };
        const auto table = CurrentTable();
        if (!table)
            return;
        std::shared_ptr<platform::gdb::Row> found;
        if (m_currentRow >= 0) {
            platform::gdb::QueryFilter filter;
            filter.whereClause = table->OIDFieldName() + "=" + std::to_string(oid);
            found = table->Search(&filter, false)->NextRow();
        }
        EndRowEditing();
        if (!modToolgrove::BeginEditIfNeeded(*m_workspace))
            m_editing = m_workspace;
        if (m_lastCommand == "Delete") {
            if (found &&
                ShowMessage("Delete the row:\r\n" + modToolgrove::pRow2String(found.get()),
                            platform::ui::kYesNoCancel, "Deleting a record.") == platform::ui::kYes)
                found->Delete();
            EndRowEditing();
            if (m_tableName == "NERINIDTABLE")
                ShowNerinIDTable(CurrentTable().get());
            else
                ShowLayerKeyTable(CurrentTable().get());
            return;
        }
        const bool adding = m_lastCommand == "Add";
        const auto row = adding ? table->CreateRow() : found;
        m_editor->init(row, m_tableName, table->OIDFieldName(), adding);
        m_editor->Show(platform::ui::kModeless);
    } catch (const std::exception& error) {
        ShowClickError("frmNerinID", error);
    }
}

void frmNerinID::oNerinIdEditForm_EditComplted(bool bOK)
{
    // The editor reports more than once for one command; the editing is stopped the first time.
    EndRowEditing();
    if (!bOK || (m_lastCommand != "Add" && m_lastCommand != "Edit"))
        return;
    if (const auto table = CurrentTable()) {
        if (m_tableName == "NERINIDTABLE")
            ShowNerinIDTable(table.get());
        else
            ShowLayerKeyTable(table.get());
    }
}

void frmNerinID::Text1_Change()
{
    try {
        if (!modToolgrove::IsInRange(Text1.Text(), 0, 210)) {
            ShowMessage(Text1.Text() + " is not a valid RID.");
            Text1.SetText("0");
            Text1.SetSelStart(0);
            Text1.SetSelLength(1);
        }
    } catch (const std::exception&) {
        // the check's own failures are passed over
    }
}

void frmNerinID::cmdApply_Click()
{
    try {
        if (!modToolgrove::IsInRange(Text1.Text(), 0, 210)) {
            ShowMessage(Text1.Text() + " is not a valid RID.");
            return;
        }
        const auto rid = static_cast<std::int16_t>(std::nearbyint(std::stod(Text1.Text())));
        const auto table =
            m_workspace ? m_framework->pUtils()->GetpTableInWorkspace(m_workspace, "NERINIDTABLE")
                        : nullptr;
        if (table && table->FindField("NERINID") >= 0) {
            const int field = table->FindField("NERINID");
            const int keyField = table->FindField("LAYERKEY");
            // Every new seed is said with the old one first; a seed that would go down asks.
            struct Change {
                std::int64_t oid;
                double seed;
            };
            std::vector<Change> changes;
            std::string listing, empty;
            bool lower = false;
            auto cursor = table->Search(nullptr, false);
            while (const auto row = cursor->NextRow()) {
                const std::string key = keyField >= 0 ? row->ValueText(keyField) : "";
                if (row->Value(field).IsNull()) {
                    empty += (empty.empty() ? "" : ", ") + key;
                    continue;
                }
                const double v = row->Value(field).ToDouble();
                const double seed =
                    rid * kRegionFactor + (v - kRegionFactor * std::trunc(v / kRegionFactor));
                lower = lower || seed < v;
                listing += "\r\n" + key + ": " + platform::com::Variant(v).ToString() + " -> " +
                           platform::com::Variant(seed).ToString();
                changes.push_back({row->OID(), seed});
            }
            if (lower && ShowMessage("Some seeds would become lower, so identifiers already "
                                     "handed out could be given again:" +
                                         listing + "\r\nApply the regional ID " +
                                         std::to_string(rid) + " all the same?",
                                     platform::ui::kYesNo + platform::ui::kDefaultButton2) !=
                             platform::ui::kYes)
                return;
            const bool started = !modToolgrove::BeginEditIfNeeded(*m_workspace);
            for (const auto& change : changes) {
                platform::gdb::QueryFilter filter;
                filter.whereClause = table->OIDFieldName() + "=" + std::to_string(change.oid);
                if (const auto row = table->Search(&filter, false)->NextRow()) {
                    row->SetValue(field, change.seed);
                    row->Store();
                }
            }
            if (started)
                m_workspace->StopEditing(true);
            if (!empty.empty())
                ShowMessage("These seeds are empty and were left as they are: " + empty + ".");
        }
        ShowNerinIDTable(table.get());
        TabStrip1.SetListIndex(0);
    } catch (const std::exception& error) {
        ShowClickError("frmNerinID", error);
    }
}

} // namespace utilities
