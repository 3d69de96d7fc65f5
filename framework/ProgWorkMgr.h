#pragma once

#include "framework/common/QvKeyConstants.h"
#include "platform/com/Object.h"
#include "platform/host/IExtension.h"
#include "platform/host/IPersistVariant.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com
{
class ComponentRegistry;
}
namespace platform::gdb
{
class Workspace;
}
namespace platform::host
{
class Application;
class Map;
class MapDocument;
class StatusBar;
} // namespace platform::host
namespace framework::common
{
class dCollection;
class QvError;
} // namespace framework::common

namespace framework
{

class ILayerRequestDialog;
class ISetWorkspaceDialog;
class QvField;
class QvFields;
class QvLayer;
class QvLayers;
class QvUtilsGen;
class QvUtilsSup;
class QvXmlMgr;
class TrnField;
class TrnFields;

/// Fixed program constants, answered by QvProgWorkMgr::GetAppConst.
enum QvProgConstants : std::int32_t {
    E_NERINIDTABLENAME = 0,
    E_LAYERKEYTABLENAME = 1,
    E_QT = 2,
    E_OTHERS = 3,
    E_DATAPATH = 4,
};

/// The kinds of target location.
enum QvLocationType : std::int32_t {
    VectorLocation = 0,
    RasterLocation = 1,
    TimeSeriesLocation = 2,
};

/// The keys of a layer request's result: "0" the resolved QvLayers, "1" a QvError.
enum class FrameWorkReturns : std::int32_t {
    QvLayers = 0,
    QvErrorObj = 1,
};

/// The framework's host extension "Corelane9.QvProgWorkMgr": it owns the master configuration
/// (root FrameworkConfig) and keeps it in the map document, merges the tool libraries'
/// configuration files into it, answers program and function parameters per configuration and
/// per map view, target locations and identifier seeds, and resolves the tools' layer requests.
/// It also owns the shared GIS helper, the XML manager and a log file of its own.
///
/// Configuration, map and layer names are always compared in code while walking the
/// configuration; none is ever pasted into path text.
class QvProgWorkMgr : public platform::host::IExtension,
                      public platform::host::IPersistVariant,
                      public std::enable_shared_from_this<QvProgWorkMgr>
{
  public:
    using XmlNode = platform::xml::XmlNode;
    using WorkspacePtr = std::shared_ptr<platform::gdb::Workspace>;

    /// Opens the log file, loads the key names and builds the default configuration skeleton;
    /// a step that fails is skipped.
    QvProgWorkMgr();
    ~QvProgWorkMgr() override;
    QvProgWorkMgr(const QvProgWorkMgr&) = delete;
    QvProgWorkMgr& operator=(const QvProgWorkMgr&) = delete;

    // ---- Public variables ---------------------------------------------------------------
    const std::string& sDllPath() const noexcept { return m_dllPath; }
    void SetsDllPath(std::string path) { m_dllPath = std::move(path); }
    platform::host::StatusBar* pStatusBar() const noexcept { return m_statusBar; }
    void SetpStatusBar(platform::host::StatusBar* statusBar) noexcept { m_statusBar = statusBar; }
    std::int16_t iReload() const noexcept { return m_reload; }
    void SetiReload(std::int16_t value) noexcept { m_reload = value; }
    std::int16_t iMerge() const noexcept { return m_merge; }
    void SetiMerge(std::int16_t value) noexcept { m_merge = value; }
    const std::shared_ptr<QvUtilsGen>& pUtils() const noexcept { return m_utils; }
    void SetpUtils(std::shared_ptr<QvUtilsGen> utils);
    const std::shared_ptr<QvUtilsSup>& pUtilsSup() const noexcept { return m_utilsSup; }
    void SetpUtilsSup(std::shared_ptr<QvUtilsSup> utilsSup) { m_utilsSup = std::move(utilsSup); }
    const std::string& strConfigNodeName() const noexcept { return m_configNodeName; }
    void SetstrConfigNodeName(std::string name) { m_configNodeName = std::move(name); }
    std::int16_t iFileHd() const noexcept { return m_fileHd; }
    void SetiFileHd(std::int16_t number) noexcept { m_fileHd = number; }
    const std::string& DefaultConfigPath() const noexcept { return m_defaultConfigPath; }
    void SetDefaultConfigPath(std::string path) { m_defaultConfigPath = std::move(path); }

    // ---- Host objects, messages and the log (ProgWorkMgr.cpp) -------------------------------
    std::string Name() override;
    /// Keeps the application (initializationData), its document and its status bar, and hands
    /// the status bar to the GIS helper.
    void Startup(const platform::com::ObjectPtr& initializationData) override;
    /// Logs "IExtension_Shutdown: <date> <time>" and releases the host objects.
    void Shutdown() override;
    std::string ID() override;
    /// Version 1 and the master configuration as XML text; with bit 0 of the debug level the
    /// text is shown too.
    void Save(platform::host::IVariantStream& stream) override;
    /// What Save writes, shown to nobody.
    void SaveState(platform::host::IVariantStream& stream) override;
    /// Version 1 or 2 followed by the XML text; a text that does not parse never replaces the
    /// configuration in force. Never throws.
    void Load(platform::host::IVariantStream& stream) override;

    const std::shared_ptr<platform::host::Application>& pApp() const noexcept { return m_app; }
    /// Keeps the application, its document, focus map and status bar, and follows the
    /// document's active-view changes.
    void SetpApp(std::shared_ptr<platform::host::Application> app);
    const std::shared_ptr<platform::host::MapDocument>& pQmDoc() const noexcept { return m_doc; }
    /// The document's current focus map (kept); nothing without an application or document.
    std::shared_ptr<platform::host::Map> pMap();
    /// The map kept last, without refreshing it from the document.
    const std::shared_ptr<platform::host::Map>& KeptMap() const noexcept { return m_map; }
    void SetKeptMap(std::shared_ptr<platform::host::Map> map) { m_map = std::move(map); }
    /// The page-layout frame name of a map; "" when any step fails.
    std::string GetElementName(const platform::host::Map* pMap) const;
    std::shared_ptr<platform::host::Map> GetpMapView(std::string_view MapElementName, bool bCreate);
    const std::shared_ptr<QvXmlMgr>& pXMLMgr() const noexcept { return m_xmlMgr; }
    /// The master configuration document.
    const std::shared_ptr<platform::xml::XmlDocument>& MasterDocument() const noexcept
    {
        return m_master;
    }
    void SetMsg(std::string_view strMsg);
    /// The text in the framework's message window, modal (1) or modeless (0); never throws.
    void ShowMsgBox(std::string_view strMsg, std::string_view sTitle = {},
                    std::int32_t ShowModal = 1) const;
    /// One line in the log file: sMsg, " @<date> <time>" when bAddTime, ", ds=<seconds>" since
    /// the timer reading dTime when it is above 0. 0, or -1 when writing fails.
    std::int16_t Write2LogFile(std::string_view sMsg, bool bAddTime = false, double dTime = -1.0);
    /// The full path of this instance's log file ("" when none could be opened).
    const std::string& LogFilePath() const noexcept { return m_logFilePath; }

    std::int16_t iProgDebug();
    void SetiProgDebug(std::int16_t value);
    std::int16_t GetProgDebug(std::string_view sConfig = {}, std::string_view MapName = {});
    void SetProgDebug(std::int16_t iDebug, std::string_view sConfig = {},
                      std::string_view MapName = {});

    /// Builds the default skeleton and makes it the master configuration; false on failure.
    bool BuildDefaultConfig();

    // ---- Key names (ProgWorkMgr.cpp) --------------------------------------------------------
    /// The string-table text of a key identifier; "" when the table holds none.
    std::string GetResString(std::int32_t lngIndex) const;
    /// "NERINIDTABLE", "LAYERKEYTABLE", "'", "OTHERS", "DATAPATH"; "" for other values.
    std::string GetAppConst(std::int32_t eKey) const;

    // ---- Tool configurations (ProgWorkMgr.cpp) ----------------------------------------------
    /// Loads a tool configuration file and merges its root element under FrameworkConfig
    /// unless a configuration of that name is there; returns the configuration name. A file
    /// that cannot be read leaves the configuration in force as it was and is kept as unread
    /// (ConfigurationReadable); the name returned is then that of the configuration the file
    /// began (a file cut short still names it), so that one of that name the document stored
    /// stands in for it, or, when the file names none, the previous one. What the merge adds
    /// is no change of the user's: the host's document is not marked for it
    /// (Application::LoadUnmarked).
    std::string LoadXml(std::string_view sXMLFileName);
    /// Why the commands of the tool library whose configuration file this is (as given to
    /// LoadXml) cannot run now: "The configuration file <file> cannot be read: <parse error>"
    /// when it could not be read and the master holds no configuration of its name; "" when it
    /// was read, or when the configuration the document stored stands in for it.
    std::string UnreadConfiguration(std::string_view sXMLFileName) const;
    /// The check a command of a tool library makes as its run starts, before it reads any
    /// setting: false when its configuration file cannot be read and nothing stands in for it
    /// (UnreadConfiguration), after the user was told (a message box titled sTitle) and the run
    /// failed with it. When the document's stored configuration stands in, the status line says
    /// so and the command runs on it.
    bool ConfigurationReadable(std::string_view sXMLFileName, std::string_view sTitle);
    /// Loads a file into the XML manager (raising the merge like LoadXml); always 0.
    std::int16_t init(std::string_view sXMLFileName);
    bool bXmlLoadedOK() const noexcept { return m_loaded; }
    std::string GetHelpFileName(std::string_view sConfig);

    // ---- Configuration parameters (ProgWorkMgr_Params.cpp) ----------------------------------
    XmlNode GetProgParamsNode(std::string& sConfig, std::string_view MapName = {});
    XmlNode GetProgramParamNode(std::string& sConfig, std::string_view ParamTagName,
                                std::string_view MapName = {});
    std::string GetProgramParam(std::string& sConfig, std::string_view ParamName,
                                std::string_view MapName = {});
    std::string GetProgramParam(std::string_view sConfig, std::string_view ParamName,
                                std::string_view MapName = {});
    bool SetProgramParam(std::string& sConfig, std::string_view ParamName, std::string_view sValue,
                         std::string_view MapName = {});
    bool SetProgramParam(std::string_view sConfig, std::string_view ParamName,
                         std::string_view sValue, std::string_view MapName = {});
    XmlNode GetFunctionNode(std::string_view sConfig, std::string_view FunctionName,
                            std::string_view MapName = {});
    /// Replaces the function's element by a copy of pNode, or adds it; throws its failures.
    XmlNode SetFunctionNode(std::string_view sConfig, std::string_view FunctionName, XmlNode pNode,
                            std::string_view MapName = {});
    XmlNode GetFunctionParamNode(std::string& sConfig, std::string_view FunctionName,
                                 std::string_view ParamName, std::string_view MapName = {});
    std::string GetFunctionParam(std::string& sConfig, std::string_view FunctionName,
                                 std::string_view ParamName, std::string_view MapName = {});
    std::string GetFunctionParam(std::string_view sConfig, std::string_view FunctionName,
                                 std::string_view ParamName, std::string_view MapName = {});
    bool SetFunctionParam(std::string_view sConfig, std::string_view FunctionName,
                          std::string_view ParamName, std::string_view sValue,
                          std::string_view MapName = {});
    XmlNode GetMapViewsNode(std::string_view sConfig) const;
    XmlNode GetTemplateViewNode(std::string_view sConfig) const;

    // ---- Definitions read from the configuration (ProgWorkMgr_Definitions.cpp) --------------
    std::shared_ptr<QvLayer> GetQvLayerByTagName(std::string_view TagNameValue,
                                                 std::string_view TagNameField = {},
                                                 std::string_view NodePathName = {});
    /// Throws a conversion error for a layer whose numeric attribute holds another text.
    std::shared_ptr<QvLayers> GetQvLayers(const XmlNode& pNodeLayers,
                                          std::string_view KeyedBy = "TagName");
    std::shared_ptr<QvLayers> GetQvLayersViaPath(std::string_view XMLNodePath,
                                                 std::string_view KeyedBy = "TagName");
    std::shared_ptr<QvLayer> GetQvLayer(const XmlNode& pNodeLayer,
                                        std::string_view KeyedBy = "TagName");
    std::shared_ptr<QvFields> GetQvFields(const XmlNode& pNodeFields);
    std::shared_ptr<QvField> GetQvField(const XmlNode& pNodeField);
    std::shared_ptr<TrnFields> LoadTrnFields(const XmlNode& pNodeFields);
    std::shared_ptr<TrnField> LoadTrnField(const XmlNode& pNodeField);

    // ---- Layer requests (ProgWorkMgr_Request.cpp) -------------------------------------------
    /// The array form: ten comma lists, six request texts, field-definition texts.
    std::shared_ptr<common::dCollection>
    GetQvLayersByWrapper(QvProgWorkMgr* pQvProgMgr, const std::vector<std::string>& slayers,
                         const std::vector<std::string>& sParams,
                         const std::vector<std::string>& colFieldDefs);
    std::shared_ptr<common::dCollection>
    GetQvLayersByWrapper1(QvProgWorkMgr* pQvProgMgr, const std::vector<std::string>& slayers,
                          const std::vector<std::string>& sParams,
                          const std::vector<std::string>& colFieldDefs,
                          const platform::com::ObjectPtr& oFormInput = nullptr,
                          const std::shared_ptr<common::dCollection>& dUserFormParams = nullptr);
    /// The layer request: key "0" the resolved QvLayers keyed by tag, or key "1" a fresh
    /// QvError (20000 cancelled, 20001 bad arguments, 20003 unexpected, 20004 input form). A
    /// request that gives no layers ends the host's run of the command that made it: cancelled
    /// (which the host tells from a refusal), or failed with the error's text.
    std::shared_ptr<common::dCollection> GetQvLayersByCollection(QvLayers& cLayersin,
                                                                 common::dCollection& dParams);
    /// The resolved QvLayers of a request's result (its key "0"); nullptr for a failed or
    /// cancelled request, or no result.
    static std::shared_ptr<QvLayers> ResolvedLayers(const common::dCollection* result);
    static std::shared_ptr<QvLayers>
    ResolvedLayers(const std::shared_ptr<common::dCollection>& result)
    {
        return ResolvedLayers(result.get());
    }
    /// Resolves one definition to a map layer or table, or builds one from the dataset at a
    /// path; 0, or the failure's number with sErrorMsg set.
    std::int16_t FindpLayer4QvLayer(QvLayer* pQvLayer, std::string& sErrorMsg,
                                    std::string sDataPath = {});
    /// The user steps of a request: the framework's own dialog from the start.
    const std::shared_ptr<ILayerRequestDialog>& LayerDialog() const noexcept { return m_dialog; }
    void SetLayerDialog(std::shared_ptr<ILayerRequestDialog> dialog)
    {
        m_dialog = std::move(dialog);
    }

    // ---- Target locations (ProgWorkMgr_Locations.cpp) ---------------------------------------
    std::string GetRasterLocation(std::string_view sConfig, std::string_view MapName = {});
    bool SetRasterLocation(std::string_view sConfig, std::string_view sWorkSpacePath,
                           std::string_view MapName = {});
    std::string GetVectorLocation(std::string_view sConfig, std::string_view MapName = {});
    bool SetVectorLocation(std::string_view sConfig, std::string_view sWorkSpacePath,
                           std::string_view MapName = {});
    std::string GetTimeSeriesLocation(std::string_view sConfig, std::string_view MapName = {});
    bool SetTimeSeriesLocation(std::string_view sConfig, std::string_view sWorkSpacePath,
                               std::string_view MapName = {});
    std::string GetSchemaDatabaseLocation(std::string_view sConfigPath);
    bool SetSchemaDatabaseLocation(std::string_view sConfigPath, std::string_view sPath);
    WorkspacePtr GetSchemaWorkspace(std::string& sConfig);
    WorkspacePtr GetSchemaWorkspace();
    /// Fills defaults, checks that the workspaces open and shows the "Set Workspace" dialog
    /// when asked (iVerify 1) or when a location is not usable; true when the locations are
    /// usable (or the dialog accepted them).
    bool VerifyTargetLocation(std::int16_t iVerify, std::string_view sConfigName,
                              std::string_view MapName = {});
    /// The "Set Workspace" dialog: the framework's own from the start; without one (a caller
    /// took it away) a location that needs the user counts as not usable.
    const std::shared_ptr<ISetWorkspaceDialog>& WorkspaceDialog() const noexcept
    {
        return m_workspaceDialog;
    }
    void SetWorkspaceDialog(std::shared_ptr<ISetWorkspaceDialog> dialog)
    {
        m_workspaceDialog = std::move(dialog);
    }

    // ---- Identifier seeds (ProgWorkMgr_Locations.cpp) ---------------------------------------
    void CreateUniqueIdTables(const WorkspacePtr& pWorkSpace,
                              std::string_view UniqueIdTableName = {},
                              std::string_view LayerKeyTableName = {},
                              std::string_view LayerKeyFld = "LAYERKEY",
                              std::string_view UniqueIdFld = "NERINID",
                              std::string_view LayerNameFld = "LAYERNAME",
                              std::string_view sConfigName = {});
    /// Seeds the identifier table from a LayerKeys element: the number of rows inserted, 0
    /// without element or table, -1 when a field is missing, -100 on another failure. Outside
    /// an edit session the call writes in a session of its own, so a failure keeps nothing of
    /// it; inside the caller's session the caller decides.
    std::int16_t UpdateUniqueIDTableSeed(const WorkspacePtr& pWorkSpace,
                                         std::string_view UniqueIdTableName,
                                         std::string_view LayerKeyFld = "LayerKey",
                                         std::string_view UniqueIdFld = "NerinId",
                                         XmlNode pLayerKeysNode = {}, double nRID = 0);
    std::int16_t UpdateLayerKey(const WorkspacePtr& pWorkSpace, QvLayer* pQvLayer,
                                std::string_view sConfigName = {},
                                std::string_view UniqueIdTableName = "NERINIDTABLE",
                                std::string_view LayerKeyTableName = "LAYERKEYTABLE",
                                std::string_view LayerKeyFld = "LAYERKEY",
                                std::string_view UniqueIdFld = "NERINID",
                                std::string_view LayerNameFld = "LAYERNAME");
    /// Readies the workspace an output of a request is written to for the identifiers of its
    /// features: the identifier tables are made where they are missing (in a workspace the user
    /// brought as much as in the default one) and, in a geodatabase, the output's layer key is
    /// recorded. Inside a run the tables go with the run's other outputs.
    void ReadyIdentifierTables(const WorkspacePtr& pWorkSpace, QvLayer& output,
                               std::string_view sConfigName = {});

    // ---- Configuration walking, shared by the parts above ----------------------------------
    /// The configuration element of a name or of a path containing "FrameworkConfig".
    XmlNode ConfigNode(std::string_view sConfig) const;
    /// The map name as parameters use it: "" for a blank name, the frame name of the focus map
    /// for its name, any other name unchanged.
    std::string ResolveMapName(std::string_view MapName);
    /// The element name of a map view for a map (frame) name: "Z" before a numeric name; a name
    /// an element cannot carry is encoded reversibly.
    static std::string MapViewKey(std::string_view mapName);

  private:
    /// GetQvLayersByCollection without telling the run how it ended.
    std::shared_ptr<common::dCollection> ResolveQvLayers(QvLayers& cLayersin,
                                                         common::dCollection& dParams);
    void OnDOMReady(const std::shared_ptr<platform::xml::XmlDocument>& document);
    std::string MergeToolConfiguration(std::string_view sXMLFileName);
    /// Runs work that fills the configuration with what it holds by default already (a tool's
    /// configuration file, the parameters a map view starts with, a layer's definition on its
    /// first use): the document reads the same again, so its change is not the user's and the
    /// host's document is not marked for it.
    void FillUnmarked(const std::function<void()>& work);
    void OpenLogFile();
    void OnActiveViewChanged();
    XmlNode CopyProgParamsToMap(std::string_view sConfig, std::string_view mapKey);
    XmlNode EnsureMapView(std::string_view sConfig, std::string_view mapKey);
    std::string LocationParam(std::string_view element, std::string_view sConfig,
                              std::string_view MapName);
    bool SetLocationParam(std::string_view element, std::string_view sConfig,
                          std::string_view value, std::string_view MapName);
    bool PrepareOutputLayer(QvLayer& layer, const std::string& sConfig, std::string& sMapName,
                            const WorkspacePtr& schema);
    std::shared_ptr<common::dCollection>
    Wrapper(std::string_view name, QvProgWorkMgr* manager, const std::vector<std::string>& slayers,
            const std::vector<std::string>& sParams, const std::vector<std::string>& colFieldDefs,
            const platform::com::ObjectPtr& oFormInput,
            const std::shared_ptr<common::dCollection>& dUserFormParams);

    class DocumentEvents;

    std::string m_dllPath;
    platform::host::StatusBar* m_statusBar = nullptr;
    std::int16_t m_reload = 0;
    std::int16_t m_merge = 0;
    std::shared_ptr<QvUtilsGen> m_utils;
    std::shared_ptr<QvUtilsSup> m_utilsSup;
    std::string m_configNodeName;
    /// A configuration file that could not be read: why, and the configuration it began.
    struct UnreadFile {
        std::string why;
        std::string configuration;
    };
    std::map<std::string, UnreadFile> m_unread;
    std::int16_t m_fileHd = 0;
    std::string m_defaultConfigPath;
    std::string m_logFilePath;
    std::shared_ptr<platform::host::Application> m_app;
    std::shared_ptr<platform::host::MapDocument> m_doc;
    std::shared_ptr<platform::host::Map> m_map;
    std::int16_t m_progDebug = 0;
    std::shared_ptr<QvXmlMgr> m_xmlMgr;
    std::shared_ptr<platform::xml::XmlDocument> m_master;
    std::string m_xmlFileName;
    bool m_loaded = false;
    std::string m_schemaLocation;
    std::string m_prepareMsg;
    std::shared_ptr<DocumentEvents> m_docEvents;
    std::shared_ptr<ILayerRequestDialog> m_dialog;
    std::shared_ptr<ISetWorkspaceDialog> m_workspaceDialog;
};

/// Registers the manager's public classes ("Corelane9.QvProgWorkMgr", filed as a host extension,
/// and "Corelane9.QvUtilsGen"); called from the deliverable's entry point.
void RegisterManagerComponents(platform::com::ComponentRegistry& registry);

} // namespace framework
