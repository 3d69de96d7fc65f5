#pragma once

#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/OptionButton.h"
#include "platform/ui/TextBox.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework
{
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace framework::common
{
class QvError;
}
namespace platform::gdb
{
class Table;
}
namespace platform::host
{
class Application;
class Editor;
class Layer;
class Map;
} // namespace platform::host
namespace platform::outside
{
class UniqueIdMgr;
}

namespace tools::attributes
{

/// What tells the two faces of the window apart: the tool library's "Assign NerinID", whose
/// field name comes from the configuration and which offers help, and the utility tools'
/// "Assign UniqueID", where the user types the field's name and the identifier manager is left
/// enabled when the window closes.
struct AssignFormVariant {
    std::string title = "Assign NerinID";
    /// The title of the messages an assignment ends with early.
    std::string endTitle = "AssignNerinID";
    /// The identifiers' name in "No layer selected to assign <name>!".
    std::string idName = "NerinID";
    std::string overwriteCaption = "Overwrite Existing NerinID";
    /// The field's name is typed in txtNerinID, not read from the configuration.
    bool fieldNameTyped = false;
    bool helpButton = true;
    /// The manager is enabled at unload, else given back the switch it had at load.
    bool enableManagerAtUnload = false;
    /// The word in "There were no features with <Null> <field>..." and the break of the report.
    std::string nullWord = "Null";
    std::string reportBreak = "\r\n layers.";

    /// The utility tools' face.
    static AssignFormVariant AssignUniqueID();
};

/// "Assign NerinID": the map, the workspace and the layers whose features receive identifiers
/// from the identifier manager, whether existing identifiers are overwritten and whether all
/// features or the selected ones are numbered; OK runs AssignUniqueIds. It holds no state of
/// the library that shows it: the caller hands it the application, the editor, the framework
/// manager and the help, so the utility tools can show it too.
///
/// The identifier manager found among the editor's extensions is switched off from the form's
/// load until its unload, which puts its switch back; every end of an assignment unloads the
/// form.
///
/// What the assignment saved (every 5000 rows, each finished layer) is kept whatever its end,
/// so whoever shows the form from a command does so outside the click's run
/// (platform::sys::OutsideRun), which would otherwise take the saves back after an Esc.
class frmAssignNerinID final : public platform::ui::Form
{
  public:
    explicit frmAssignNerinID(AssignFormVariant variant = {});
    ~frmAssignNerinID() override;

    std::shared_ptr<platform::host::Application> pApp;
    std::shared_ptr<platform::host::Editor> pEditor;
    /// The framework manager: its document gives the maps, its GIS helper the checks.
    std::shared_ptr<framework::QvProgWorkMgr> pProgWorkMgr;
    /// The configuration the identifier field's name is read from ("" the current one).
    std::string sConfigName;
    std::string sHelpFileName;
    std::string sHelpTopic;
    /// The showing library's last framework error, shown by OK's handler (may be nothing).
    std::shared_ptr<framework::common::QvError>* pLastFrameworkError = nullptr;

    /// Numbers the chosen layers (as the command describes); shows its own messages and
    /// unloads the form at its end.
    void AssignUniqueIds();
    /// Adds the identifier field (long integer, length 8, nullable, editable) to the class.
    bool AddNerinIDField(const std::shared_ptr<platform::gdb::Table>& featureClass,
                         const std::string& fieldName);
    /// Widens a combo box's drop-down list to its widest entry in its font plus 25 pixels.
    static void SizeCombo(platform::ui::Form& form, platform::ui::Control& combo);

    platform::ui::Label lblNerinID{*this, "lblNerinID", {120, 4440, 1095, 255}};
    platform::ui::TextBox txtNerinID{*this, "txtNerinID", {1260, 4400, 3735, 315}};
    platform::ui::Label lblMap{*this, "lblMap", {120, 180, 1095, 255}};
    platform::ui::ComboBox cboMap{*this, "cboMap", {1260, 120, 3735, 315}};
    platform::ui::Label lblWorkspace{*this, "lblWorkspace", {120, 600, 1095, 255}};
    platform::ui::ComboBox cboWorkspace{*this, "cboWorkspace", {1260, 540, 3735, 315}};
    platform::ui::Frame fraLayers{*this, "fraLayers", {120, 960, 4875, 2535}};
    platform::ui::ListBox lboLayers{*this, "lboLayers", {120, 240, 3375, 2160}};
    platform::ui::CommandButton cmdSelAll{*this, "cmdSelAll", {3600, 240, 1155, 375}};
    platform::ui::Frame fraOverwrite{*this, "fraOverwrite", {120, 3600, 2355, 735}};
    platform::ui::OptionButton optOverwriteYes{*this, "optOverwriteYes", {120, 300, 855, 255}};
    platform::ui::OptionButton optOverwriteNo{*this, "optOverwriteNo", {1200, 300, 855, 255}};
    platform::ui::Frame fraApplyTo{*this, "fraApplyTo", {2640, 3600, 2355, 735}};
    platform::ui::OptionButton optQuellithScheme{*this, "optQuellithScheme", {120, 240, 2055, 225}};
    platform::ui::OptionButton optUTScheme{*this, "optUTScheme", {120, 480, 2055, 225}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {1080, 4440, 1095, 375}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {2280, 4440, 1095, 375}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {3480, 4440, 1095, 375}};

  private:
    struct Listed {
        std::string key;
        std::shared_ptr<platform::host::Layer> layer;
    };

    void Form_Load();
    void Form_Unload();
    void cboMap_Click();
    void cboWorkspace_Click();
    void optQuellithScheme_Click();
    void cmdSelAll_Click();
    void cmdHelp_Click();
    void cmdOK_Click();

    std::shared_ptr<platform::host::Map> ChosenMap() const;
    void ListLayers();
    framework::QvUtilsGen& Utils();

    AssignFormVariant m_variant;
    bool bLoading = false;
    /// The layers chosen for the current run, in list order.
    std::vector<std::shared_ptr<platform::host::Layer>> pCollection;
    /// The valid feature layers of the chosen map with their workspace keys, and those listed.
    std::vector<Listed> m_mapLayers;
    std::vector<std::shared_ptr<platform::host::Layer>> m_listed;
    std::shared_ptr<platform::outside::UniqueIdMgr> m_idManager;
    /// The manager's switch as the form found it, put back at unload.
    std::optional<bool> m_managerWasDisabled;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
};

} // namespace tools::attributes
