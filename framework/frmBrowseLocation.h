#pragma once

#include "framework/ISetWorkspaceDialog.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <memory>
#include <string>

namespace framework
{

class QvUtilsGen;

/// The "Set Workspace" dialog: the raster, vector and time-series target locations of a
/// configuration, application-wide or for one map. A browsed location is stored at once; OK
/// checks the typed ones, creates the raster folder chain and a missing personal geodatabase,
/// has the identifier tables made in the vector workspace and stores the locations. bOK tells
/// whether the locations are usable.
class frmBrowseLocation final : public platform::ui::Form
{
  public:
    frmBrowseLocation();

    /// Takes the locations, the configuration, the title and the map of dParams ("LocationPath",
    /// "ConfigNodeName", "VectorLocation", "RasterLocation", "TimeSeriesLocation", "HelpTopic",
    /// "Title", "MapName") and fills the dialog; a step that fails is passed over.
    void init(common::dCollection& dParams, QvProgWorkMgr& oNerinMgrIn);

    bool bOK = false;
    std::string RasterLocation;
    std::string VectorLocation;
    std::string TimeSeriesLocation;
    std::string DefaultLocation;

    platform::ui::ControlArray<platform::ui::OptionButton> optType{*this, "optType"};
    platform::ui::Label Label5{*this, "Label5", {120, 600, 1200, 255}};
    platform::ui::ComboBox cboMaps{*this, "cboMaps", {1400, 570, 4600, 315}};
    platform::ui::Label Label1{*this, "Label1", {120, 1050, 1200, 255}};
    platform::ui::TextBox txtRasterLocation{*this, "txtRasterLocation", {1400, 1020, 4600, 315}};
    platform::ui::CommandButton cmdBrowseRaster{*this, "cmdBrowseRaster", {6060, 1020, 375, 315}};
    platform::ui::Label Label3{*this, "Label3", {120, 1500, 1200, 255}};
    platform::ui::TextBox txtVectorLocation{*this, "txtVectorLocation", {1400, 1470, 4600, 315}};
    platform::ui::CommandButton cmdBrowseVector{*this, "cmdBrowseVector", {6060, 1470, 375, 315}};
    platform::ui::Label Label4{*this, "Label4", {120, 1950, 1200, 255}};
    platform::ui::TextBox txtTimeSeriesLocation{
        *this, "txtTimeSeriesLocation", {1400, 1920, 4600, 315}};
    platform::ui::CommandButton cmdBrowseTimeSeries{
        *this, "cmdBrowseTimeSeries", {6060, 1920, 375, 315}};
    platform::ui::Frame fraCommands{*this, "fraCommands", {1680, 2400, 3255, 615}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {120, 180, 915, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {1170, 180, 915, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {2220, 180, 915, 375}};

  private:
    void Form_Load();
    void LoadLocations(const std::string& mapKey);
    /// The page-layout frame name of the map chosen in the list ("" when none).
    std::string SelectedMapKey() const;
    /// The map key locations are stored under: "" at application level.
    std::string LevelKey() const;
    void Browse(platform::ui::TextBox& box, std::string& property, int kind);
    void cmdOK_Click();
    void cmdHelp_Click();
    bool MapLevel() const;

    QvProgWorkMgr* m_manager = nullptr; // the manager outlives its dialog
    std::string m_configName;
    std::string m_locationPath;
    std::string m_title;
    std::string m_helpTopic;
    bool m_loading = false;
    bool m_browsing = false;
    // The time-series location the dialog proposed in place of an unset one (the vector
    // location's): left as it is, it follows the vector location the user keeps.
    std::string m_proposedTimeSeries;
};

/// The target-location check's dialog step: a fresh frmBrowseLocation per check, shown modally.
class SetWorkspaceDialog final : public ISetWorkspaceDialog
{
  public:
    bool Show(QvProgWorkMgr& manager, common::dCollection& dParams) override;
};

} // namespace framework
