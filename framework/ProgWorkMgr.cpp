/*
 * Keeps one master XML configuration for the host extension, merges tool configuration files into
 * it and stores it with the map document. The constructor opens a log, builds a default skeleton
 * as the master and hooks the XML manager's DOMReady. A file loaded through LoadXml or init then
 * reaches OnDOMReady, which places the file's root under the master's root. m_master and the XML
 * manager's document must be the same object, so code that replaces the first also sets the
 * second. Startup or SetpApp supplies the host objects, and most methods return early or fall back
 * while those are absent.
 */
#include "framework/ProgWorkMgr.h"

#include "framework/ConfigNodes.h"
#include "framework/Corelane9Context.h"
#include "framework/LayerRequestDialog.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvUtilsSup.h"
#include "framework/QvXmlMgr.h"
#include "framework/Register.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/frmMessage.h"
#include "framework/modUtils.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Variant.h"
#include "platform/host/Application.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/IDocumentEvents.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StatusBar.h"
#include "platform/sys/Clock.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace framework
{

namespace
{

using common::KeyName;
namespace host = platform::host;

constexpr std::string_view kProgId = "Corelane9.QvProgWorkMgr";

// The number a configuration text holds when it is one; nullopt otherwise.
std::optional<std::int16_t> Int16Of(std::string_view text)
{
    const platform::com::Variant value{std::string(text)};
    if (!value.IsNumeric())
        return std::nullopt;
    try {
        // A text can count as numeric and still not convert to 16 bits; the exception then ends as
        // nullopt, so callers keep their own default instead of failing.
        return value.ToInteger();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The framework library's own file name without extension ("Corelane9").
std::string LibraryStem()
{
    try {
        // The address of a function in this library tells the platform which loaded file is meant.
        const auto file = platform::sys::LibraryFile(reinterpret_cast<const void*>(&LibraryStem));
        std::string stem = file.stem().string();
        // "libCorelane9" becomes "Corelane9". The size test keeps a file called just "lib" from
        // ending up with an empty name.
        if (stem.rfind("lib", 0) == 0 && stem.size() > 3)
            stem.erase(0, 3);
        return stem;
    } catch (const std::exception&) {
        return std::string(kLibraryName);
    }
}

std::string LibraryFolder()
{
    try {
        // LibraryStem serves only as an address inside this library here. On failure the folder is
        // empty, and so is the DllPath the skeleton starts with.
        const auto file = platform::sys::LibraryFile(reinterpret_cast<const void*>(&LibraryStem));
        return modUtils::GetPathNameWithBackSlash(file.parent_path().string());
    } catch (const std::exception&) {
        return {};
    }
}

std::string NowText()
{
    return platform::sys::ShortDateText() + " " + platform::sys::LongTimeText();
}

platform::xml::XmlNode AppendElement(platform::xml::XmlDocument& document,
                                     platform::xml::XmlNode parent, std::string_view name)
{
    return parent.AppendChild(document.CreateElement(name));
}

} // namespace

/// Follows the document's active view for the extension; holds it weakly, so the document's
/// list of listeners never keeps the extension alive.
class QvProgWorkMgr::DocumentEvents final : public host::IDocumentEvents
{
  public:
    explicit DocumentEvents(std::weak_ptr<QvProgWorkMgr> owner) : m_owner(std::move(owner)) {}
    void ActiveViewChanged() override
    {
        // The document may still hold this listener after the manager is gone; lock() then gives
        // null and the event is dropped.
        if (auto owner = m_owner.lock())
            owner->OnActiveViewChanged();
    }

  private:
    std::weak_ptr<QvProgWorkMgr> m_owner;
};

QvProgWorkMgr::QvProgWorkMgr()
{
    // Must come before BuildDefaultConfig, which writes this folder into the skeleton's DllPath
    // element.
    m_dllPath = LibraryFolder();
    // The key names are a constant table of the library; nothing to load for them.
    m_defaultConfigPath = KeyName(common::E_RootNodeName) + "/" +
                          KeyName(common::E_DefaultNodeName) + "/" + KeyName(common::E_ProgParams) +
                          "/";
    m_xmlMgr = std::make_shared<QvXmlMgr>();
    // The handler captures a bare this, not a shared pointer, so the manager does not keep itself
    // alive through m_xmlMgr. The price is that the destructor has to clear it.
    m_xmlMgr->DOMReady = [this](const std::shared_ptr<platform::xml::XmlDocument>& document) {
        OnDOMReady(document);
    };
    m_utils = std::make_shared<QvUtilsGen>();
    m_utilsSup = m_utils->pUtilsSup();
    // The log has to be open before the start line is written, because Write2LogFile finds its
    // stream through the number chosen here.
    OpenLogFile();
    Write2LogFile(LibraryStem() + " started: " + NowText());
    BuildDefaultConfig();
    // The framework's own dialogs ("Select Layers", "Set Workspace") answer every request and
    // location check that needs the user, in every run, until a caller plugs in others.
    PlugInFrameworkDialogs(*this);
}

QvProgWorkMgr::~QvProgWorkMgr()
{
    try {
        // The XML manager may outlive this instance in a caller's hands: its loads must not
        // reach a manager that is gone.
        if (m_xmlMgr)
            m_xmlMgr->DOMReady = nullptr;
        // Covers an instance destroyed without Shutdown; after Shutdown both pointers are empty
        // and nothing is disconnected twice.
        if (m_doc && m_docEvents)
            m_doc->Disconnect(m_docEvents);
        auto& context = Corelane9Context::Instance();
        // Each instance closes its own file; the library-wide writer falls back to none.
        if (m_fileHd > 0) {
            // Erasing the entry releases the registry's hold on the stream and frees the number
            // for a later instance.
            context.logFiles.erase(m_fileHd);
            if (context.logFileNumber == m_fileHd)
                context.logFileNumber = 0;
        }
    } catch (...) {
        // a destructor never throws; the log is left as it is
    }
}

void QvProgWorkMgr::OpenLogFile()
{
    try {
        auto& context = Corelane9Context::Instance();
        // Takes the lowest free number from 1 up: with 1 and 3 in use, the new log gets 2. Zero is
        // never given out, since it means "no file of its own" to Write2LogFile.
        std::int16_t number = 1;
        while (context.logFiles.count(number))
            ++number;
        // Set before the file is opened. If opening fails, the number stays without a stream, so
        // this instance's writes answer -1 and do not fall back to the library-wide log.
        m_fileHd = number;
        // The log folder is private to the user (mode 0700): a shared temporary folder would
        // let another user plant the file or read the run's messages.
        const std::string folder = platform::sys::LogPath();
        const std::string path = folder + "Qv" + QvUtilsSup().getDateTimeAsString(true) + ".log";
        // This descriptor only creates the file: O_NOFOLLOW refuses a symbolic link as the last
        // path component, and 0600 limits access to the owner. std::ofstream can express neither,
        // so the file is created here, closed, and opened again as a stream in append mode.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        ::close(fd);
        auto stream = std::make_shared<std::ofstream>(path, std::ios::app);
        if (!*stream)
            return;
        // Registered only once both opens have succeeded, so a non-empty m_logFilePath means that
        // a stream was entered for it.
        context.logFiles[number] = stream;
        m_logFilePath = path;
        // The first instance of the run (the host's extension) keeps the library's log; later
        // instances write their own lines to their own files.
        if (context.logFileNumber <= 0 || !context.logFiles.count(context.logFileNumber))
            context.logFileNumber = number;
    } catch (const std::exception&) {
        // without a log the extension still works; Write2LogFile then answers -1
    }
}

std::int16_t QvProgWorkMgr::Write2LogFile(std::string_view sMsg, bool bAddTime, double dTime)
{
    auto& context = Corelane9Context::Instance();
    // An own number wins; 0 falls back to the library's log. If that is 0 as well, no stream is
    // found under it and the result is -1.
    std::int16_t number = m_fileHd;
    if (number == 0)
        number = context.logFileNumber;
    // A negative number, which SetiFileHd can set, turns logging off: nothing is written and the
    // call still reports success.
    if (number < 0)
        return 0;
    try {
        std::string line(sMsg);
        if (bAddTime)
            line += " @" + NowText();
        // dTime is an earlier Timer() reading, so the line carries the difference: a start of
        // 100.5 and a timer now at 103 append ", ds=2.5". The default of -1 leaves this part out.
        if (dTime > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.15g", platform::sys::Timer() - dTime);
            line += ", ds=";
            line += text;
        }
        const auto found = context.logFiles.find(number);
        if (found == context.logFiles.end() || !found->second)
            return -1;
        *found->second << line << '\n';
        // Flushing after each line gets it out of the stream's buffer at once, and lets the state
        // test below report a failed write for this very line.
        found->second->flush();
        return *found->second ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

void QvProgWorkMgr::SetpUtils(std::shared_ptr<QvUtilsGen> utils) { m_utils = std::move(utils); }

std::string QvProgWorkMgr::Name() { return std::string(kProgId); }

std::string QvProgWorkMgr::ID() { return std::string(kProgId); }

void QvProgWorkMgr::Startup(const platform::com::ObjectPtr& initializationData)
{
    // An object that is not an Application leaves m_app null and ends the start-up here. Otherwise
    // the document and status bar are kept, but the focus map is not read and no listener is
    // connected; pMap and SetpApp do that.
    m_app = std::dynamic_pointer_cast<host::Application>(initializationData);
    if (!m_app)
        return;
    m_doc = m_app->Document();
    m_statusBar = &m_app->GetStatusBar();
    if (m_utils)
        m_utils->SetpStatusBar(m_statusBar);
}

void QvProgWorkMgr::Shutdown()
{
    Write2LogFile("IExtension_Shutdown: " + NowText());
    // The listener has to be disconnected while m_doc is still held; the resets below drop the
    // only pointers this class has to either of them.
    if (m_doc && m_docEvents)
        m_doc->Disconnect(m_docEvents);
    m_docEvents.reset();
    m_app.reset();
    m_doc.reset();
    m_map.reset();
    // The status bar is a plain pointer obtained from the application, so it is cleared together
    // with it, here and in the helper, to leave neither with a pointer that may dangle.
    m_statusBar = nullptr;
    if (m_utils)
        m_utils->SetpStatusBar(nullptr);
}

void QvProgWorkMgr::SetpApp(std::shared_ptr<host::Application> app)
{
    m_app = std::move(app);
    // A null application is stored as such, while the document, map and status bar kept before
    // stay in place.
    if (!m_app)
        return;
    m_doc = m_app->Document();
    m_statusBar = &m_app->GetStatusBar();
    if (m_doc) {
        m_map = m_doc->FocusMap();
        if (!m_docEvents) {
            // weak_from_this only gives a usable owner when the manager is held by a shared_ptr.
            // For any other instance the listener connects but its events do nothing. This is also
            // why the connection cannot be made in the constructor.
            m_docEvents = std::make_shared<DocumentEvents>(weak_from_this());
            m_doc->Connect(m_docEvents);
        }
    }
}

std::shared_ptr<host::Map> QvProgWorkMgr::pMap()
{
    if (!m_doc && m_app)
        m_doc = m_app->Document();
    // Without a document or a focus map the map kept last is returned, so the result may be older
    // than the document's present state.
    if (m_doc)
        if (auto focus = m_doc->FocusMap())
            m_map = focus;
    return m_map;
}

void QvProgWorkMgr::OnActiveViewChanged()
{
    if (!m_doc)
        return;
    auto focus = m_doc->FocusMap();
    // Maps are compared by name: a focus map with the same name as the kept one does not replace
    // it.
    if (focus && (!m_map || focus->Name() != m_map->Name()))
        m_map = focus;
}

std::string QvProgWorkMgr::GetElementName(const host::Map* map) const
{
    try {
        if (!map || !m_doc)
            return {};
        return m_doc->Layout().ElementName(*map);
    } catch (const std::exception&) {
        return {};
    }
}

std::shared_ptr<host::Map> QvProgWorkMgr::GetpMapView(std::string_view MapElementName, bool bCreate)
{
    if (!m_doc || !m_utils)
        return nullptr;
    return m_utils->GetMapByElementName(*m_doc, MapElementName, bCreate);
}

void QvProgWorkMgr::SetMsg(std::string_view strMsg)
{
    // Fetched on first use, for a manager whose status bar was not set or was cleared while an
    // application is present. Without either, the message is dropped silently.
    if (!m_statusBar && m_app)
        m_statusBar = &m_app->GetStatusBar();
    if (!m_statusBar)
        return;
    if (!m_statusBar->Visible())
        m_statusBar->SetVisible(true);
    m_statusBar->SetMessage(0, std::string(strMsg));
}

void QvProgWorkMgr::ShowMsgBox(std::string_view strMsg, std::string_view sTitle,
                               std::int32_t ShowModal) const
{
    // Only the value 1 gives a modal window; every other number is treated as modeless.
    frmMessage::Present(strMsg, sTitle,
                        ShowModal == 1 ? platform::ui::kModal : platform::ui::kModeless);
}

// ---- Debug level -----------------------------------------------------------------------------

std::int16_t QvProgWorkMgr::iProgDebug()
{
    // The Debug element of the current configuration decides, then that of the default
    // configuration. The stored text wins over m_progDebug, which is refreshed from it on each
    // call and is returned unchanged only when no element holds a usable number.
    XmlNode element =
        ConfigNodes::Child(ConfigNodes::Child(ConfigNode(m_configNodeName), "ProgParams"), "Debug");
    if (!element || m_configNodeName.empty())
        element = ConfigNodes::Child(
            ConfigNodes::Child(ConfigNode(KeyName(common::E_DefaultNodeName)), "ProgParams"),
            "Debug");
    if (element)
        if (auto value = Int16Of(element.Text()))
            m_progDebug = *value;
    return m_progDebug;
}

void QvProgWorkMgr::SetiProgDebug(std::int16_t value)
{
    XmlNode element =
        ConfigNodes::Child(ConfigNodes::Child(ConfigNode(m_configNodeName), "ProgParams"), "Debug");
    if (!element || m_configNodeName.empty())
        element = ConfigNodes::Child(
            ConfigNodes::Child(ConfigNode(KeyName(common::E_DefaultNodeName)), "ProgParams"),
            "Debug");
    // No Debug element is created when neither configuration has one; the level then lives in
    // m_progDebug alone and is not saved with the document.
    if (element)
        element.SetText(std::to_string(value));
    m_progDebug = value;
}

std::int16_t QvProgWorkMgr::GetProgDebug(std::string_view sConfig, std::string_view MapName)
{
    try {
        XmlNode params;
        if (!sConfig.empty()) {
            // GetProgParamsNode takes its configuration name by non-const reference, so it is
            // given a local copy and the caller's text cannot change.
            std::string config(sConfig);
            params = GetProgParamsNode(config, MapName);
        }
        if (!params)
            return iProgDebug();
        const auto value = Int16Of(ConfigNodes::TextOf(ConfigNodes::Child(params, "Debug")));
        const std::int16_t level = value.value_or(0);
        // Reading a level also puts it in force: a Debug of "3" found under sConfig is written to
        // the current configuration and to m_progDebug. A missing or non-numeric Debug does the
        // same with 0.
        SetiProgDebug(level);
        return level;
    } catch (const std::exception&) {
        return 0;
    }
}

void QvProgWorkMgr::SetProgDebug(std::int16_t iDebug, std::string_view sConfig,
                                 std::string_view MapName)
{
    try {
        if (!sConfig.empty()) {
            std::string config(sConfig);
            // The named configuration is changed only if it already has a Debug element; the level
            // in force is set afterwards in either case.
            if (XmlNode debug = ConfigNodes::Child(GetProgParamsNode(config, MapName), "Debug"))
                debug.SetText(std::to_string(iDebug));
        }
        SetiProgDebug(iDebug);
    } catch (const std::exception&) {
        // the stored level stays as it was
    }
}

// ---- The default skeleton and persistence ----------------------------------------------------

bool QvProgWorkMgr::BuildDefaultConfig()
{
    try {
        // The tree is built completely in a local document and becomes the master only at the end,
        // so an exception while building leaves the previous master in force.
        auto document = platform::xml::XmlDocument::Create();
        const std::string rootName = KeyName(common::E_RootNodeName);
        XmlNode root = document->CreateElement(rootName);
        for (const char* attribute : {"TagName", "Name", "Alias"})
            root.SetAttribute(attribute, rootName);
        document->AppendChild(root);
        XmlNode defaults = AppendElement(*document, root, KeyName(common::E_DefaultNodeName));
        XmlNode templateView = AppendElement(*document, defaults, KeyName(common::E_TemplateView));
        templateView.SetAttribute("TagName", KeyName(common::E_TemplateView));
        AppendElement(*document, templateView, KeyName(common::E_LayersNode))
            .SetAttribute("TagName", KeyName(common::E_LayersNode));
        XmlNode params = AppendElement(*document, defaults, KeyName(common::E_ProgParams));
        for (const std::string& name :
             {KeyName(common::E_RasterLocation), KeyName(common::E_VectorLocation),
              KeyName(common::E_TimeSeriesLocation), KeyName(common::E_SchemaDatabaseLocation),
              KeyName(common::E_DllPath), KeyName(common::E_HelpFileName), std::string("Debug")}) {
            // The parameters start as empty elements, so that lookups and setters find a node for
            // them; DllPath alone receives a text here.
            XmlNode element = AppendElement(*document, params, name);
            if (name == KeyName(common::E_DllPath))
                element.SetText(m_dllPath);
        }
        m_master = document;
        m_xmlMgr->SetDOMDoc(m_master);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void QvProgWorkMgr::SaveState(host::IVariantStream& stream)
{
    // Load reads in this same order, version first and XML text second, so a change here needs the
    // matching change there. Without a document only the version is written.
    stream.Write(platform::com::Variant(std::int16_t{1}));
    // The stream keeps values only, so the document travels as its XML text.
    if (const auto& document = m_xmlMgr ? m_xmlMgr->DOMDoc() : nullptr)
        stream.Write(platform::com::Variant(document->Xml()));
}

void QvProgWorkMgr::Save(host::IVariantStream& stream)
{
    SaveState(stream);
    // The conditional yields a temporary shared_ptr, whose life the const reference extends to the
    // end of the function.
    const auto& document = m_xmlMgr ? m_xmlMgr->DOMDoc() : nullptr;
    if (!document)
        return;
    // Only the lowest bit counts: levels 1 and 3 show the text, level 2 does not. The window is
    // modeless, so the save does not wait for the user.
    if (Corelane9Context::Instance().debugLevel & 1) {
        const std::string where =
            m_app && m_utils ? m_utils->GetQmdFullName(*m_app) : std::string();
        ShowMsgBox(document->Xml(), "XML being saved to QMD " + where, 0);
    }
}

void QvProgWorkMgr::Load(host::IVariantStream& stream)
{
    try {
        const std::int32_t version = stream.Read().ToLong();
        // The version is checked before the second read, so a stream with another leading number
        // is not read any further.
        if (version != 1 && version != 2)
            return; // no framework data: the configuration in force stays
        const std::string text = stream.Read().ToString();
        if (modUtils::Trim(text).empty())
            return;
        auto document = platform::xml::XmlDocument::Create();
        if (!document->LoadXml(text)) {
            // A stored configuration that does not parse is shown, never put in force.
            ShowMsgBox(text, "XML in QMD", 1);
            return;
        }
        const std::int32_t count = m_xmlMgr->TotalNodes(document);
        // A negative count or a count of exactly 1 discards the parsed document and puts a new
        // skeleton in force instead.
        if (count < 0 || count == 1) {
            BuildDefaultConfig();
            return;
        }
        // The stored document replaces the master as a whole; nothing is merged. If it has no
        // default configuration, OnDOMReady adds that at the next file load.
        m_master = document;
        m_xmlMgr->SetDOMDoc(m_master);
    } catch (const std::exception&) {
        // a stream that cannot be read leaves the configuration in force as it is
    }
}

// ---- Key names -------------------------------------------------------------------------------

std::string QvProgWorkMgr::GetResString(std::int32_t lngIndex) const
{
    try {
        return common::ResString(lngIndex).value_or(std::string());
    } catch (const std::exception&) {
        return {};
    }
}

std::string QvProgWorkMgr::GetAppConst(std::int32_t eKey) const
{
    switch (eKey) {
    case E_NERINIDTABLENAME:
        return "NERINIDTABLE";
    case E_LAYERKEYTABLENAME:
        return "LAYERKEYTABLE";
    case E_QT:
        return "'";
    case E_OTHERS:
        return "OTHERS";
    case E_DATAPATH:
        return "DATAPATH";
    default:
        return {};
    }
}

// ---- Tool configurations ---------------------------------------------------------------------

void QvProgWorkMgr::OnDOMReady(const std::shared_ptr<platform::xml::XmlDocument>& document)
{
    try {
        m_loaded = true;
        auto& context = Corelane9Context::Instance();
        // Without a document or root element the previous configuration name stays, no parameters
        // are read and the merge below is skipped; the master is still checked and handed back to
        // the XML manager.
        XmlNode loadedRoot = document ? document->DocumentElement() : XmlNode();
        if (loadedRoot)
            m_configNodeName = loadedRoot.NodeName();
        const std::string name = m_configNodeName;
        XmlNode loadedParams = loadedRoot && loadedRoot.NodeName() == name
                                   ? ConfigNodes::Child(loadedRoot, "ProgParams")
                                   : XmlNode();
        // The level is reset for each loaded file, so one without a numeric Debug runs at 0.
        // Reload and Merge behave differently: when missing or not numeric, the values from before
        // are kept.
        context.debugLevel = 0;
        if (auto level = Int16Of(ConfigNodes::TextOf(ConfigNodes::Child(loadedParams, "Debug"))))
            context.debugLevel = *level;
        modUtils::WriteToLog("strConfigNodeName=" + name + " Start: " + NowText());
        XmlNode reload = ConfigNodes::Child(loadedParams, "Reload");
        modUtils::WriteToLog("oXMLMgr.GetNodeByName(" + name +
                             "/ProgParams/Reload) is nothing=" + (reload ? "False" : "True"));
        if (reload)
            if (auto value = Int16Of(reload.Text()))
                m_reload = *value;
        if (XmlNode merge = ConfigNodes::Child(loadedParams, "Merge"))
            if (auto value = Int16Of(merge.Text()))
                m_merge = *value;
        modUtils::WriteToLog("sReload=" + std::to_string(m_reload) +
                             ",iMerge=" + std::to_string(m_merge) + ", " + LibraryStem() +
                             " oXMLMgr.DomReadyEvent");

        // A master without DefaultConfig gets the skeleton's parts added; what it holds stays.
        if (!m_master || !m_master->DocumentElement()) {
            BuildDefaultConfig();
        } else if (!ConfigNodes::Child(m_master->DocumentElement(),
                                       KeyName(common::E_DefaultNodeName))) {
            // BuildDefaultConfig replaces m_master, so the existing master is held here, given a
            // copy of the new skeleton's default part as its first child, and then put back. The
            // copy goes through ImportNode because a node belongs to the document that created it.
            auto saved = m_master;
            if (BuildDefaultConfig()) {
                XmlNode defaults = ConfigNodes::Child(m_master->DocumentElement(),
                                                      KeyName(common::E_DefaultNodeName));
                XmlNode copy = saved->ImportNode(defaults, true);
                XmlNode root = saved->DocumentElement();
                root.InsertBefore(copy, root.FirstChild());
                m_master = saved;
            }
        }
        if (loadedRoot) {
            XmlNode masterRoot = m_master->DocumentElement();
            // A configuration of the same name already in the master wins and the loaded tree is
            // not merged into it. If the document stored "ToolA" with changed settings, loading a
            // file whose root is "ToolA" keeps those settings and only refreshes the two
            // attributes below.
            XmlNode config = ConfigNodes::Child(masterRoot, loadedRoot.NodeName());
            modUtils::WriteToLog(std::string("pConfigNode AreadyExist=") +
                                 (config ? "True" : "False"));
            if (!config) {
                // The loaded document is let go after this handler: its tree moves into the
                // master as it is, rather than being copied node by node (a large configuration
                // would be made twice).
                masterRoot.AppendChild(loadedRoot);
                // Looked up again so that the attributes are set on the element now in the master;
                // if the append did not take effect, the node is empty and the step is skipped.
                config = ConfigNodes::Child(masterRoot, loadedRoot.NodeName());
            }
            if (config) {
                config.SetAttribute("TagName", config.NodeName());
                config.SetAttribute("XmlLocation", document->Url());
            }
            m_configNodeName = loadedRoot.NodeName();
        }
    } catch (const std::exception&) {
        // a configuration that cannot be merged adds nothing
    }
    // Stands outside the try block so that the XML manager is pointed at the master again even
    // when the merge failed.
    if (m_master)
        m_xmlMgr->SetDOMDoc(m_master);
}

std::string QvProgWorkMgr::LoadXml(std::string_view sXMLFileName)
{
    std::string name;
    // The name comes back through a captured reference, so this relies on the work having run
    // before FillUnmarked returns.
    FillUnmarked([&] { name = MergeToolConfiguration(sXMLFileName); });
    return name;
}

void QvProgWorkMgr::FillUnmarked(const std::function<void()>& work)
{
    if (m_app)
        m_app->LoadUnmarked(work);
    else
        work();
}

std::string QvProgWorkMgr::MergeToolConfiguration(std::string_view sXMLFileName)
{
    const std::string fileName(sXMLFileName);
    bool loaded = false;
    try {
        // LoadXml gets its own copy, while fileName stays exactly as the caller gave it. It is the
        // key in m_unread, and UnreadConfiguration is asked with the same text.
        std::string name = fileName;
        // The merge happens inside this call: the manager raises DOMReady, and OnDOMReady sets
        // m_configNodeName, which the steps below use.
        m_xmlMgr->LoadXml(name, false);
        loaded = true;
        // A file that failed earlier and reads now is no longer reported as unread.
        m_unread.erase(fileName);
    } catch (const std::exception&) {
        // The configuration in force stays as it was; the library's commands run on the one
        // the document stored, or stop, saying why (ConfigurationReadable).
        UnreadFile& unread = m_unread[fileName];
        // Read again on its own: the parse error says where the text fails and what
        // configuration it began (a file cut short still names it).
        auto probe = platform::xml::XmlDocument::Create();
        probe->Load(fileName);
        const platform::xml::XmlParseError& error = probe->ParseError();
        // When the second reading finds no parse error, the cause lies elsewhere, for example in
        // opening the file, and the text of the exception being handled is used instead.
        std::string reason =
            error.Failed()
                ? error.reason
                : common::ErrorHandling::TrappedError(std::current_exception()).Description();
        if (error.Failed() && error.line > 0)
            reason += " (line " + std::to_string(error.line) + ", position " +
                      std::to_string(error.linePosition) + ")";
        if (reason.empty() || reason.back() != '.')
            reason += '.';
        unread.why = "The configuration file " + fileName + " cannot be read: " + reason;
        unread.configuration = error.documentElement;
    }
    if (m_master)
        m_xmlMgr->SetDOMDoc(m_master);
    if (!loaded) {
        // a failed file never writes its folder into another configuration
        const std::string& began = m_unread[fileName].configuration;
        // A file cut short after its root "ToolA" began still returns "ToolA", so the caller
        // addresses the stored configuration of that name, if there is one. With no name known,
        // the previous configuration name is returned.
        return began.empty() ? m_configNodeName : began;
    }
    try {
        const std::string folder =
            modUtils::GetPathNameWithBackSlash(modUtils::ReturnPath(sXMLFileName));
        // DllPath is rewritten after each successful load, even if the configuration came from the
        // document, so that it follows the file when its folder has changed. The element is added
        // if missing, but only where ProgParams exists.
        XmlNode params = ConfigNodes::Child(ConfigNode(m_configNodeName), "ProgParams");
        XmlNode dllPath = ConfigNodes::Child(params, KeyName(common::E_DllPath));
        if (!dllPath && params)
            dllPath = params.AppendChild(m_master->CreateElement(KeyName(common::E_DllPath)));
        if (dllPath)
            dllPath.SetText(folder);
    } catch (const std::exception&) {
        // without a DllPath the configuration's relative paths resolve against nothing
    }
    return m_configNodeName;
}

std::string QvProgWorkMgr::UnreadConfiguration(std::string_view sXMLFileName) const
{
    const auto unread = m_unread.find(std::string(sXMLFileName));
    if (unread == m_unread.end())
        return {};
    // The master is asked on each call, so the answer can change: once a document holding a
    // configuration of that name has been loaded, the same unread file no longer stops its
    // commands.
    if (!unread->second.configuration.empty() && ConfigNode(unread->second.configuration))
        return {};
    return unread->second.why;
}

bool QvProgWorkMgr::ConfigurationReadable(std::string_view sXMLFileName, std::string_view sTitle)
{
    const auto unread = m_unread.find(std::string(sXMLFileName));
    if (unread == m_unread.end())
        return true;
    // There are three outcomes: a file not recorded as unread passes silently above, one without a
    // replacement shows the message, reports the failure to the host and returns false, and one
    // with a stored replacement only puts a warning in the status line.
    if (const std::string why = UnreadConfiguration(sXMLFileName); !why.empty()) {
        platform::ui::MsgBox(why, platform::ui::kOkOnly, std::string(sTitle));
        host::Application::ReportFailure(why);
        return false;
    }
    SetMsg("Warning: " + unread->second.why + " The configuration stored in the document is used.");
    return true;
}

std::int16_t QvProgWorkMgr::init(std::string_view sXMLFileName)
{
    try {
        m_xmlFileName = std::string(sXMLFileName);
        std::string fileName = m_xmlFileName;
        // Unlike LoadXml, this records no unread file, sets no DllPath and does not go through
        // FillUnmarked. As the result is 0 after a failure too, callers cannot tell from it
        // whether the file was read.
        m_xmlMgr->LoadXml(fileName, false);
    } catch (const std::exception&) {
        // an outermost handler of the silent kind: nothing is shown
    }
    return 0;
}

std::string QvProgWorkMgr::GetHelpFileName(std::string_view sConfig)
{
    return GetProgramParam(sConfig, KeyName(common::E_HelpFileName));
}

// ---- Configuration walking -------------------------------------------------------------------

platform::xml::XmlNode QvProgWorkMgr::ConfigNode(std::string_view sConfig) const
{
    if (!m_master)
        return {};
    XmlNode root = m_master->DocumentElement();
    if (!root)
        return {};
    const std::string rootName = KeyName(common::E_RootNodeName);
    // A text without the root's name is taken as the name of one configuration directly under the
    // root; a text containing it is taken as a path.
    if (std::string_view(sConfig).find(rootName) == std::string_view::npos)
        return ConfigNodes::Child(root, sConfig);
    // A path from the root: its steps are element names, walked one by one.
    const std::vector<std::string> steps = ConfigNodes::Steps(sConfig);
    // The first step has to be the root itself. For "FrameworkConfig/DefaultConfig/ProgParams" the
    // loop then starts at index 1 and goes down two levels; a step that is not found empties the
    // node and ends the walk with an empty result.
    if (steps.empty() || steps.front() != root.NodeName())
        return {};
    XmlNode node = root;
    for (std::size_t i = 1; i < steps.size() && node; ++i)
        node = ConfigNodes::Child(node, steps[i]);
    return node;
}

std::string QvProgWorkMgr::ResolveMapName(std::string_view MapName)
{
    if (modUtils::Trim(MapName).empty())
        return {};
    // The focus map is read without making it the kept map: a request keeps its own map while
    // it reads parameters.
    auto map = m_doc ? m_doc->FocusMap() : m_map;
    // With a focus map "Basin" shown in a frame "Frame 1", "Basin" gives "Frame 1", while the name
    // of any other map comes back as it is. The result is empty if the frame name cannot be read.
    if (map && map->Name() == MapName)
        return GetElementName(map.get());
    return std::string(MapName);
}

std::string QvProgWorkMgr::MapViewKey(std::string_view mapName)
{
    const std::string key = modUtils::GetXMLMapName(mapName);
    // An element name starts with a letter or "_" and holds letters, digits, "-", "_" and ".";
    // anything else is written as _xHHHH_. A key passed in again comes back unchanged.
    std::string encoded;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The cast to unsigned char is required: std::isalpha and std::isdigit are undefined for
        // negative values, which a plain char can hold. Bytes from 0x80 up count as letters, so
        // multi-byte UTF-8 characters pass through whole.
        const unsigned char c = static_cast<unsigned char>(key[i]);
        const bool letter = std::isalpha(c) || c == '_' || c >= 0x80;
        // Digits, "-" and "." are allowed only after the first position: "a-b" stays as it is,
        // while a leading "-" is written as "_x002D_".
        const bool allowed = letter || (i > 0 && (std::isdigit(c) || c == '-' || c == '.'));
        if (allowed) {
            encoded += static_cast<char>(c);
        } else {
            char text[16];
            // A key "My Map" becomes "My_x0020_Map", the space being 0x20. The escape itself
            // consists only of letters, digits and "_", which is why encoding the result again
            // changes nothing.
            std::snprintf(text, sizeof text, "_x%04X_", static_cast<unsigned>(c));
            encoded += text;
        }
    }
    return encoded;
}

void RegisterManagerComponents(platform::com::ComponentRegistry& registry)
{
    registry.Add<QvProgWorkMgr>(kLibraryName, "QvProgWorkMgr");
    // The category entry refers to the class by its program id, so kProgId has to agree with the
    // library and class name registered above.
    host::ComponentCategories::Instance().Add(host::ComponentCategories::kExtensions, kProgId);
    registry.Add<QvUtilsGen>(kLibraryName, "QvUtilsGen");
}

} // namespace framework
