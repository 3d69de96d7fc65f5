#include "framework/frmBrowseLocation.h"

#include "framework/FormHelp.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/clsWin32API.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

namespace framework
{

namespace
{

using common::KeyName;
namespace ui = platform::ui;

constexpr int kRaster = 0;
constexpr int kVector = 1;
constexpr int kTimeSeries = 2;

bool IsUnset(std::string_view location)
{
    const std::string trimmed = modUtils::Trim(location);
    return trimmed.empty() || modUtils::UCase(trimmed) == "DEFAULTLOCATION";
}

} // namespace

frmBrowseLocation::frmBrowseLocation() : Form("frmBrowseLocation")
{
    SetCaption("Set Workspace");
    SetSize(6690, 3510);
    SetControlBox(true);
    optType.Add(0, {120, 120, 1800, 315}).SetCaption("Application ");
    optType.Add(1, {2100, 120, 1800, 315}).SetCaption("Map Level");
    Label5.SetCaption("Map Name:");
    Label1.SetCaption("Raster Data:");
    Label3.SetCaption("Vector Data:");
    Label4.SetCaption("Time Series:");
    cboMaps.SetStyle(ui::ComboBox::kDropDownList);
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    for (ui::CommandButton* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetContainer("fraCommands");
    std::vector<ui::Control*> bold{&Label5, &Label1,  &Label3,   &Label4,
                                   &cmdOK,  &cmdHelp, &cmdCancel};
    for (int index : optType.Indices())
        bold.push_back(&optType(index));
    for (ui::Control* control : bold)
        control->SetFont(platform::ui::kDialogFontName, 8.25, true);
    // The tab order follows the rows from top to bottom.
    int tab = 0;
    for (ui::Control* control : std::initializer_list<ui::Control*>{
             &optType(0), &optType(1), &cboMaps, &txtRasterLocation, &cmdBrowseRaster,
             &txtVectorLocation, &cmdBrowseVector, &txtTimeSeriesLocation, &cmdBrowseTimeSeries,
             &cmdOK, &cmdHelp, &cmdCancel})
        control->SetTabIndex(tab++);

    OnLoad = [this] { Form_Load(); };
    cboMaps.Click = [this] {
        if (m_loading)
            return;
        LoadLocations(SelectedMapKey());
        SetCaption(m_title + ", " + SelectedMapKey());
    };
    optType.Click = [this](int index) {
        if (optType(index).Value() == 0)
            return;
        optType(1 - index).SetValue(0);
        if (index == 0) {
            cboMaps.SetEnabled(false);
            LoadLocations("");
            SetCaption(m_title);
        } else {
            cboMaps.SetEnabled(true);
            LoadLocations(SelectedMapKey());
        }
    };
    cmdBrowseRaster.Click = [this] { Browse(txtRasterLocation, RasterLocation, kRaster); };
    cmdBrowseVector.Click = [this] { Browse(txtVectorLocation, VectorLocation, kVector); };
    cmdBrowseTimeSeries.Click = [this] {
        Browse(txtTimeSeriesLocation, TimeSeriesLocation, kTimeSeries);
    };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] {
        bOK = false;
        Unload();
    };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
}

void frmBrowseLocation::Form_Load()
{
    common::clsWin32API().SetTopMost(*this, -1);
    bOK = false;
    m_browsing = false;
}

bool frmBrowseLocation::MapLevel() const { return optType(1).Value() != 0; }

std::string frmBrowseLocation::SelectedMapKey() const
{
    // Locations are kept under the map's frame name wherever they are read or written, so a
    // location browsed for a map is the one OK and the layer request find.
    if (!m_manager || !m_manager->pQmDoc() || cboMaps.ListIndex() < 0)
        return {};
    const auto& maps = m_manager->pQmDoc()->Maps();
    const int index = cboMaps.ListIndex();
    if (index >= static_cast<int>(maps.size()))
        return {};
    const std::string frame = m_manager->GetElementName(maps[index].get());
    return frame.empty() ? cboMaps.Text() : frame;
}

std::string frmBrowseLocation::LevelKey() const { return MapLevel() ? SelectedMapKey() : ""; }

void frmBrowseLocation::init(common::dCollection& dParams, QvProgWorkMgr& oNerinMgrIn)
{
    Load();
    m_loading = true;
    m_manager = &oNerinMgrIn;
    try {
        m_locationPath = dParams.GetValueString("LocationPath");
        m_configName = dParams.GetValueString(KeyName(common::E_ConfigNodeName));
        VectorLocation = dParams.GetValueString(KeyName(common::E_VectorLocation));
        RasterLocation = dParams.GetValueString(KeyName(common::E_RasterLocation));
        TimeSeriesLocation = dParams.GetValueString(KeyName(common::E_TimeSeriesLocation));
        txtVectorLocation.SetText(VectorLocation);
        txtRasterLocation.SetText(RasterLocation);
        txtTimeSeriesLocation.SetText(TimeSeriesLocation);
        const std::string mapName = dParams.GetValueString(KeyName(common::E_MapName));
        m_proposedTimeSeries.clear();
        if (IsUnset(m_manager->GetTimeSeriesLocation(m_configName, mapName)))
            m_proposedTimeSeries = TimeSeriesLocation;
        m_helpTopic = dParams.GetValueString(KeyName(common::E_HelpTopic));
        m_title = dParams.GetValueString(KeyName(common::E_Title));
        if (m_title.empty())
            m_title = "Set target locations for " + m_configName;
        SetCaption(m_title);
        cboMaps.Clear();
        if (m_manager->pQmDoc())
            for (const auto& map : m_manager->pQmDoc()->Maps())
                cboMaps.AddItem(map->Name());
        if (!mapName.empty()) {
            m_loading = false;
            modUtils::cboSetText(cboMaps, mapName);
            optType(1).SetValue(-1);
        } else {
            if (cboMaps.ListCount() > 0)
                cboMaps.SetListIndex(0);
            m_loading = false;
            optType(0).SetValue(-1);
        }
    } catch (const std::exception&) {
        // the dialog shows what could be filled in
    }
    m_loading = false;
}

void frmBrowseLocation::LoadLocations(const std::string& mapKey)
{
    if (m_loading || !m_manager)
        return;
    const std::string vector = m_manager->GetVectorLocation(m_configName, mapKey);
    const std::string raster = m_manager->GetRasterLocation(m_configName, mapKey);
    const std::string series = m_manager->GetTimeSeriesLocation(m_configName, mapKey);
    const auto stored = [](const std::string& location) {
        const std::string trimmed = modUtils::Trim(location);
        return !trimmed.empty() && trimmed != "DefaultLocation";
    };
    if (stored(vector))
        txtVectorLocation.SetText(vector);
    if (stored(raster))
        txtRasterLocation.SetText(raster);
    if (stored(series))
        txtTimeSeriesLocation.SetText(series);
}

void frmBrowseLocation::Browse(ui::TextBox& box, std::string& property, int kind)
{
    if (m_browsing || !m_manager || !m_manager->pUtils())
        return;
    m_browsing = true;
    std::string location = box.Text();
    std::string name;
    platform::com::ObjectPtr picked;
    const std::intptr_t window = m_manager->pApp() ? m_manager->pApp()->hWnd() : 0;
    struct BrowsingDone {
        bool& flag;
        ~BrowsingDone() { flag = false; }
    } done{m_browsing};
    picked = m_manager->pUtils()->BrowseForWorkSpace(
        window, location, name, kind == kRaster,
        kind == kTimeSeries ? "Setting Location For Time Series Data" : "");
    if (!picked || name.empty())
        return;
    property = name;
    box.SetText(name);
    const std::string key = LevelKey();
    if (kind == kRaster)
        m_manager->SetRasterLocation(m_configName, box.Text(), key);
    else if (kind == kVector)
        m_manager->SetVectorLocation(m_configName, box.Text(), key);
    else
        m_manager->SetTimeSeriesLocation(m_configName, box.Text(), key);
}

void frmBrowseLocation::cmdOK_Click()
{
    auto& utils = *m_manager->pUtils();
    const std::intptr_t window = m_manager->pApp() ? m_manager->pApp()->hWnd() : 0;
    bOK = true;
    RasterLocation = txtRasterLocation.Text();
    VectorLocation = txtVectorLocation.Text();
    TimeSeriesLocation = txtTimeSeriesLocation.Text();
    if (!m_proposedTimeSeries.empty() && TimeSeriesLocation == m_proposedTimeSeries &&
        !VectorLocation.empty()) {
        TimeSeriesLocation = VectorLocation;
        txtTimeSeriesLocation.SetText(TimeSeriesLocation);
    }
    const bool mapLevel = MapLevel();
    const std::string key = mapLevel ? SelectedMapKey() : std::string();
    // At map level, an application-wide location not set yet takes the map's as well.
    const auto alsoApplication = [&](auto get, auto set, const std::string& text) {
        if (mapLevel && IsUnset((m_manager->*get)(m_configName, "")))
            (m_manager->*set)(m_configName, text, "");
    };

    if (VectorLocation.empty()) {
        // The locations after it would be checked against a store the user never named.
        ui::MsgBox("The vector location cannot be blank.");
        bOK = false;
        Hide();
        return;
    }
    std::string opened = VectorLocation;
    auto workspace = utils.OpenVectorWorkSpace(opened, window);
    if (workspace) {
        m_manager->SetVectorLocation(m_configName, VectorLocation, key);
    } else {
        const std::string upper = modUtils::UCase(VectorLocation);
        if (upper.find(".MDB") != std::string::npos || upper.find(".GPKG") != std::string::npos) {
            std::string name = modUtils::GetFileName(VectorLocation);
            std::string folder = modUtils::ReturnPath(VectorLocation);
            bool existed = false;
            workspace = utils.CreateMDBWorkSpace(name, existed, folder);
            if (workspace) {
                m_manager->CreateUniqueIdTables(workspace, "NERINIDTABLE", "LAYERKEYTABLE",
                                                "LAYERKEY", "NERINID", "LAYERNAME", m_configName);
                m_manager->SetVectorLocation(m_configName, VectorLocation, key);
                alsoApplication(&QvProgWorkMgr::GetVectorLocation,
                                &QvProgWorkMgr::SetVectorLocation, VectorLocation);
                bOK = true;
            }
        }
    }
    if (!workspace) {
        ui::MsgBox(VectorLocation + " is not a workspace." + utils.WorkspaceFailure());
        bOK = false;
        Hide();
        return;
    }
    m_manager->CreateUniqueIdTables(workspace, "NERINIDTABLE", "LAYERKEYTABLE",
                                    KeyName(common::E_LayerKey), "NERINID", "LAYERNAME",
                                    m_configName);

    if (TimeSeriesLocation.empty()) {
        bOK = false;
    } else {
        std::string location = TimeSeriesLocation;
        if (!utils.OpenVectorWorkSpace(location, window)) {
            ui::MsgBox(location + " is not a workspace." + utils.WorkspaceFailure());
            bOK = false;
            Hide();
            return;
        }
        m_manager->SetTimeSeriesLocation(m_configName, TimeSeriesLocation, key);
        alsoApplication(&QvProgWorkMgr::GetTimeSeriesLocation,
                        &QvProgWorkMgr::SetTimeSeriesLocation, TimeSeriesLocation);
        bOK = true;
    }

    if (RasterLocation.empty()) {
        ui::MsgBox("Rasterlocation cannot be blank.");
        bOK = false;
    } else {
        txtRasterLocation.SetText(modUtils::GetPathNameWithBackSlash(txtRasterLocation.Text()));
        std::string folder = txtRasterLocation.Text();
        bool existed = false;
        utils.MakeSureDirectoryExist(folder, existed);
        if (!utils.OpenRasterWorkspace(txtRasterLocation.Text())) {
            ui::MsgBox(txtRasterLocation.Text() + " is not a rasterworkspace.");
            bOK = false;
        } else {
            m_manager->SetRasterLocation(m_configName, txtRasterLocation.Text(), key);
            alsoApplication(&QvProgWorkMgr::GetRasterLocation, &QvProgWorkMgr::SetRasterLocation,
                            txtRasterLocation.Text());
            bOK = true;
        }
    }
    Hide();
}

void frmBrowseLocation::cmdHelp_Click()
{
    try {
        std::string helpFile = m_manager->GetHelpFileName("NerinConfig");
        if (helpFile.empty()) {
            ui::MsgBox("Assign Target Locations.");
            return;
        }
        const std::string folder = modUtils::GetPathNameWithBackSlash(m_manager->GetProgramParam(
            std::string_view("NerinConfig"), KeyName(common::E_DllPath), ""));
        if (modUtils::UCase(helpFile).find(modUtils::UCase(folder)) == std::string::npos)
            helpFile = folder + helpFile;
        // only documents of the help folders are opened, never anything that would run
        ShowFormHelp(helpFile, "Set Target Location");
    } catch (const std::exception&) {
        // help that cannot be opened leaves the dialog as it is
    }
}

bool SetWorkspaceDialog::Show(QvProgWorkMgr& manager, common::dCollection& dParams)
{
    auto dialog = std::make_unique<frmBrowseLocation>();
    dialog->init(dParams, manager);
    dialog->Form::Show(ui::kModal, manager.pApp() ? manager.pApp()->hWnd() : 0);
    const bool accepted = dialog->bOK;
    dialog->Unload();
    return accepted;
}

} // namespace framework
