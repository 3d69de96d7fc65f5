#include "basin/server/frmSocket.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/modUtilsGeneral.h"
#include "basin/server/ListenAddress.h"
#include "basin/server/ParamsRequests.h"
#include "basin/server/RegressionDatabase.h"
#include "basin/server/RequestSupport.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/net/ListenChoice.h"
#include "platform/sys/Clock.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace basin::server
{

namespace
{

constexpr const char* kSource = "frmSocket";
constexpr std::int16_t kDefaultPort = 1225;
const char* const kMenuCaptions[] = {
    "Save2LogFile", "Copy2Clipboard", "CopyAll2Clipboard", "Clear", "-", "Close"};

/// Whether the request holds the key (a look-up of an absent key gives Nothing).
bool IsGiven(const platform::com::Variant& value) { return !value.IsEmpty() && !value.IsNothing(); }

/// A request value as a 32-bit integer by the rounding conversion; a missing, empty or
/// non-numeric value fails the request.
std::int32_t RequiredLong(const framework::common::dCollection& values, const char* key)
{
    const platform::com::Variant value = values.GetValue(key);
    if (!IsGiven(value) || !platform::com::IsNumericText(value.ToString()))
        throw platform::Error(platform::errors::kTypeMismatch, kSource,
                              std::string("Type mismatch: ") + key + " is not a number");
    return value.ToLong();
}

/// No place on Earth lies farther from the origin than this in any of the map systems' units
/// (degrees, metres, feet): a value beyond it is no point that a user clicked.
constexpr double kMaxCoordinate = 1e9;

/// A request value as the user sent it, shortened when long (a value may be megabytes).
std::string ValueText(const std::string& text)
{
    return text.size() <= 40 ? text : text.substr(0, 40) + "...";
}

/// Refuses a point's coordinate that names no point: a text of a number that is none ("nan",
/// "inf") or a number beyond any place. Other texts that are no number leave the reply empty.
void CheckCoordinate(const platform::com::Variant& value, const char* key)
{
    const std::string text = value.ToString();
    std::string word = framework::modUtils::UCase(framework::modUtils::Trim(text));
    if (!word.empty() && (word.front() == '+' || word.front() == '-'))
        word.erase(0, 1);
    if (word == "NAN" || word == "INF" || word == "INFINITY")
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              std::string("The coordinate ") + key + "=" + ValueText(text) +
                                  " is not a number.");
    if (platform::com::IsNumericText(text) && !(std::fabs(value.ToDouble()) <= kMaxCoordinate))
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              std::string("The coordinate ") + key + "=" + ValueText(text) +
                                  " lies beyond any place: coordinates lie within 1E+09.");
}

} // namespace

ServerLimits ReadServerLimits(framework::QvProgWorkMgr& progMgr, const std::string& configName)
{
    ServerLimits limits;
    const auto param = [&](const char* name) {
        return framework::modUtils::Trim(
            progMgr.GetFunctionParam(std::string_view(configName), "OpenSocket", name));
    };
    const auto number = [&](const char* name, auto& target) {
        const std::string text = param(name);
        if (platform::com::IsNumericText(text)) {
            const double value = platform::com::Variant(text).ToDouble();
            if (value > 0 && value < 1e12)
                target = static_cast<std::remove_reference_t<decltype(target)>>(value);
        }
    };
    limits.bindAddress = param("BindAddress");
    std::string peers = param("AllowedPeers");
    std::replace(peers.begin(), peers.end(), ';', ',');
    for (std::size_t start = 0; start <= peers.size();) {
        const std::size_t end = std::min(peers.find(',', start), peers.size());
        if (const std::string peer = framework::modUtils::Trim(peers.substr(start, end - start));
            !peer.empty())
            limits.allowedPeers.push_back(peer);
        start = end + 1;
    }
    number("RequestQuietMs", limits.requestQuietMs);
    number("MaxRequestBytes", limits.maxRequestBytes);
    number("RequestTimeoutS", limits.requestTimeoutS);
    number("IdleTimeoutS", limits.idleTimeoutS);
    number("MaxConnections", limits.maxConnections);
    number("CrowdedIdleMs", limits.crowdedIdleMs);
    return limits;
}

std::int16_t CommandPort(const std::string& text)
{
    const platform::com::Variant value(text);
    std::int16_t port = kDefaultPort;
    if (platform::com::IsNumericText(text) && value.ToDouble() < 32000)
        port = value.ToInteger();
    return port < 1024 ? kDefaultPort : port;
}

frmSocket::frmSocket() : Form("frmSocket"), m_state(std::make_unique<ServerState>())
{
    SetCaption("Socket");
    mnuCmdHolder.SetVisible(false);
    mnuCommands.Add(0).SetContainer("mnuCmdHolder");
    OnLoad = [this] { Form_Load(); };
    Resize = [this] { Form_Resize(); };
    QueryUnload = [this](int& cancel, int reason) { Form_QueryUnload(cancel, reason); };
    OnUnload = [this](int& cancel) { Form_Unload(cancel); };
    lstResults.MouseDown = [this](int button, int shift, float x, float y) {
        lstResults_MouseDown(button, shift, x, y);
    };
    mnuCommands.Click = [this](int index) { mnuCommands_Click(index); };
}

frmSocket::~frmSocket() = default;

void frmSocket::Form_Load()
{
    // The context menu's entries, after the one the design holds.
    mnuCommands(0).SetCaption(kMenuCaptions[0]);
    for (int i = 1; i < int(std::size(kMenuCaptions)); ++i) {
        if (!mnuCommands.Exists(i))
            mnuCommands.Load(i);
        mnuCommands(i).SetCaption(kMenuCaptions[i]);
        mnuCommands(i).SetVisible(true);
    }
    SetTopMost(true);
    ClearLog();
}

void frmSocket::Form_Resize()
{
    if (Width() > 500 && Height() > 500)
        lstResults.Move(50, 50, Width() - 200, Height() - 500);
}

void frmSocket::Form_QueryUnload(int& cancel, int)
{
    if (bBusy)
        cancel = 1;
}

void frmSocket::Form_Unload(int& cancel)
{
    if (bBusy) {
        cancel = 1;
        return;
    }
    if (m_state->server)
        m_state->server->Close();
    m_state = std::make_unique<ServerState>();
}

std::uint16_t frmSocket::ListeningPort() const
{
    return m_state->server ? m_state->server->Port() : 0;
}

std::string frmSocket::GetAppFolder()
{
    std::string folder = params::Basinkit9Context::Instance().sDllPath;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string frmSocket::LogExcerpt(std::string_view text)
{
    if (text.size() <= kMaxLogTextBytes)
        return std::string(text);
    // Room for the length and for a short tail a caller adds.
    std::size_t cut = kMaxLogTextBytes - 64;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void frmSocket::ClearLog()
{
    lstResults.Clear();
    m_logBytes = 0;
}

void frmSocket::LogMessage(const std::string& sText, double dStartTime)
{
    try {
        std::string line = LogExcerpt(sText);
        line = std::to_string(lstResults.ListCount()) + ":" + line + " :" +
               platform::sys::ShortDateText() + " @" + platform::sys::LongTimeText();
        if (dStartTime > 0) {
            char seconds[64];
            std::snprintf(seconds, sizeof seconds, "%.3f", platform::sys::Timer() - dStartTime);
            line += std::string(" dt=") + seconds;
        }
        if (lstResults.ListCount() == 0)
            m_logBytes = 0; // emptied by whoever
        // The oldest lines go many at a time: removing one line shifts all the others.
        if (lstResults.ListCount() >= kMaxLogLines + kLogTrimLines ||
            m_logBytes + line.size() > kMaxLogBytes) {
            m_logBytes = 0;
            for (int i = 0; i < lstResults.ListCount(); ++i)
                m_logBytes += lstResults.List(i).size();
            int drop = lstResults.ListCount() >= kMaxLogLines + kLogTrimLines ? kLogTrimLines : 0;
            std::size_t dropped = 0;
            for (int i = 0; i < drop; ++i)
                dropped += lstResults.List(i).size();
            while (drop < lstResults.ListCount() &&
                   m_logBytes - dropped + line.size() > kMaxLogBytes / 4 * 3)
                dropped += lstResults.List(drop++).size();
            if (drop > 0) {
                std::vector<std::string> kept;
                kept.reserve(std::size_t(lstResults.ListCount() - drop));
                for (int i = drop; i < lstResults.ListCount(); ++i)
                    kept.push_back(lstResults.List(i));
                lstResults.Clear();
                for (auto& entry : kept)
                    lstResults.AddItem(std::move(entry));
                m_logBytes -= dropped;
                // The line's number is what the list holds before it.
                line = std::to_string(lstResults.ListCount()) + line.substr(line.find(':'));
            }
        }
        m_logBytes += line.size();
        lstResults.AddItem(line);
        SetCaption(std::to_string(lstResults.ListCount()) + " processing/msg exchanges.");
        // A window shows the list; without one, each line is told as it comes.
        platform::ui::ActiveDriver().FormText(*this, line);
    } catch (...) {
        // The log never stops the server.
    }
}

std::string frmSocket::ListLayers() const
{
    std::string reply;
    if (!m_state->focusMap) {
        reply = platform::sys::NowText();
    } else {
        int index = 0;
        for (const auto& layer : m_state->focusMap->Layers()) {
            if (index == 0)
                reply = platform::sys::NowText();
            reply += "<BR>" + std::to_string(index++) + "=" + (layer ? layer->Name() : "");
        }
    }
    return reply + "<br>" + platform::sys::NowText();
}

Reply frmSocket::Dispatch(const std::string& request)
{
    bBusy = true;
    struct BusyEnd {
        bool& busy;
        ~BusyEnd() { busy = false; }
    } busyEnd{bBusy};
    // A request may be megabytes: the log shows its start and its length.
    const std::string logged = LogExcerpt(request);
    LogMessage(logged, -1);
    // A request is the server's own work, also when a desktop command waits for its reply
    // (the Delineate map tool), and a run of its own: all of its writes or none, committed
    // before it is answered, whatever that command's run does. Once replied, its records are
    // in the store for every other program and survive the server's end, however it ends.
    const platform::sys::OutsideRun outside;
    platform::sys::OutputRun run;
    std::string command;
    std::string reply;
    try {
        std::shared_ptr<framework::common::dCollection> values;
        std::int16_t count = params::modUtilsGeneral::ParseSocketRequest(request, command, values);
        command = framework::modUtils::UCase(command);
        // The server's own store takes part before anything of the request may open it.
        if (count > 0 && values && IsWriteCommand(command) && !JoinRequestRun(command, reply))
            count = 0;
        if (count > 0 && values) {
            const auto text = [&](const char* key) { return values->GetValueString(key); };
            const auto log = [this](const std::string& line) { LogMessage(line, -1); };
            if (command == "GETLAYERS") {
                reply = ListLayers();
            } else if (command == "DELINEATE") {
                const platform::com::Variant x = values->GetValue("X");
                const platform::com::Variant y = values->GetValue("Y");
                if (!IsGiven(x) || !IsGiven(y))
                    throw platform::Error(platform::errors::kTypeMismatch, kSource,
                                          "Type mismatch: X and Y are required");
                CheckCoordinate(x, "X");
                CheckCoordinate(y, "Y");
                if (platform::com::IsNumericText(x.ToString()) &&
                    platform::com::IsNumericText(y.ToString())) {
                    const bool needProjection = text("NeedProjection") != "0";
                    if (m_state->iDebug == 1)
                        LogMessage(std::string("bNeedProjection = ") +
                                       (needProjection ? "True" : "False"),
                                   -1);
                    reply = DoDelineate(x.ToDouble(), y.ToDouble(), needProjection);
                }
            } else if (command == "GETPARAMS") {
                const std::int32_t oid = RequiredLong(*values, "OID"),
                                   moid = RequiredLong(*values, "MOID");
                DoGetParametersG(*m_state, oid, moid, text("LAYERNAME"), text("WORKSPACE"),
                                 text("DATALOCATION"), reply, log);
            } else if (command == "COMPUTEPARAMS") {
                const std::int32_t oid = RequiredLong(*values, "OID"),
                                   moid = RequiredLong(*values, "MOID");
                DoComputeParametersG(*m_state, oid, moid, text("LAYERNAME"), text("WORKSPACE"),
                                     text("DATALOCATION"), text("PARAMS"), reply, log);
            } else if (command == "EDITWATERSHED") {
                const std::int32_t oid = RequiredLong(*values, "OID");
                RequiredLong(*values, "MOID"); // the stored global watershed's, not read
                reply = DoEditWatershedG(oid, text("DATALOCATION"), text("xml"));
            }
        }
        EndRequestRun(run, command, reply);
    } catch (const platform::Error& e) {
        LogMessage("from DataArrival:" + std::to_string(e.Number()) + ", " + e.Description() +
                       ", " + e.Source(),
                   -1);
        return {SocketServer::ErrorReply(e.Number(), e.Description()), true};
    } catch (const std::exception& e) {
        LogMessage(std::string("from DataArrival:") + std::to_string(platform::errors::kGeneric) +
                       ", " + e.what() + ", " + kSource,
                   -1);
        return {SocketServer::ErrorReply(platform::errors::kGeneric, "internal error"), true};
    }
    // Sending only queues the reply: it takes none of the handler's time.
    LogMessage(command == "GETLAYERS" ? reply : logged + " dt=0", -1);
    return {reply, false};
}

bool frmSocket::IsWriteCommand(const std::string& command)
{
    return command == "DELINEATE" || command == "EDITWATERSHED" || command == "GETPARAMS" ||
           command == "COMPUTEPARAMS";
}

std::string frmSocket::FailureReply(const std::string& command)
{
    return command == "GETPARAMS" || command == "COMPUTEPARAMS" ? kParamsError : kFailedReply;
}

bool frmSocket::JoinRequestRun(const std::string& command, std::string& reply)
{
    try {
        for (const auto& features : {m_state->watershedClass, m_state->pointClass})
            if (features)
                features->GetWorkspace()->TakePartInRun();
        return true;
    } catch (...) {
        FailCaught("The request's store cannot take part in its run", command, reply);
        return false;
    }
}

void frmSocket::EndRequestRun(platform::sys::OutputRun& run, const std::string& command,
                              std::string& reply)
{
    try {
        run.End();
        // Something the handler called failed the run and told why: its writes are gone, and
        // a reply naming them would be a lie.
        if (run.GetState() != platform::sys::OutputRun::State::Committed) {
            LogMessage("The request's writes were not saved: " + run.Reason(), -1);
            reply = FailureReply(command);
        }
    } catch (...) {
        // A reply must never name records that are not there.
        FailCaught("The request's writes could not be saved", command, reply);
    }
}

void frmSocket::FailCaught(const std::string& what, const std::string& command, std::string& reply)
{
    const auto error = framework::common::ErrorHandling::TrappedError(std::current_exception());
    LogMessage(what + ": " + std::to_string(error.Number()) + ", " + error.Description(), -1);
    reply = FailureReply(command);
}

bool frmSocket::init(std::shared_ptr<framework::QvProgWorkMgr> pProgMgr, std::int16_t PortNumber)
{
    const std::uint64_t told = platform::ui::ActiveDriver().MessagesShown();
    try {
        if (m_state->server)
            m_state->server->Close();
        m_state = std::make_unique<ServerState>();
        bBusy = false;
        // A request of the web service is never taken for one of the desktop's map tool.
        params::Basinkit9Context::Instance().bDesktopRequest = false;
        ServerState& state = *m_state;
        state.progMgr = std::move(pProgMgr);
        state.configName = params::Basinkit9Context::Instance().sConfigName;
        state.app = state.progMgr->pApp();
        if (!state.app)
            state.app = platform::host::Application::Running();
        if (state.app && state.app->Document())
            state.focusMap = state.app->Document()->FocusMap();
        state.iDebug = state.progMgr->iProgDebug();
        // The start-up is a run of its own, apart from the run of the command that opened the
        // window: what it makes (an output class, a field) is in place before any request, and
        // the stores it opens belong to no run once it ends, so that each request's run can take
        // them in (a store held by the command's run would keep every request's writes until
        // the serving ends).
        std::string regressionMessage;
        bool started = false;
        std::string failure; // what failed the start-up's run, when something reported it
        {
            const platform::sys::OutsideRun outside;
            platform::sys::OutputRun startup;
            if (ReadServerSettings(state) && BindServerLayers(state)) {
                BindServerData(state);
                state.qrfProject = OpenRegressionLibrary(state, regressionMessage);
                startup.End();
                started = startup.GetState() == platform::sys::OutputRun::State::Committed;
            }
            failure = startup.Reason();
        }
        if (!started) {
            // They told the user why; nothing serves, and the command's run that asked for it
            // fails too (told once the start-up's own run is gone: inside it, only that one
            // would fail).
            const auto& driver = platform::ui::ActiveDriver();
            if (failure.empty())
                failure = driver.MessagesShown() != told
                              ? driver.LastMessage()
                              : std::string("The server could not start.");
            platform::host::Application::ReportFailure(failure);
            return false;
        }

        // Listening comes last: a half-started server answers nobody.
        std::uint16_t port = PortNumber <= 1024 ? kDefaultPort : std::uint16_t(PortNumber);
        // The user's own port wins over the configured one (0: the system picks one).
        if (const auto chosen = platform::net::ChosenListen(); chosen && chosen->port)
            port = *chosen->port;
        state.loop = platform::ui::ActiveDriver().SharedLoop();
        ServerLimits limits = ReadServerLimits(*state.progMgr, state.configName);
        limits.bindAddress = ResolveListenAddress(
            limits.bindAddress, [this](const std::string& line) { LogMessage(line, -1); });
        state.server = std::make_unique<SocketServer>(
            *state.loop, std::move(limits),
            [this](const std::string& request) { return Dispatch(request); },
            [this](const std::string& text, double start) { LogMessage(text, start); });
        state.server->Listen(port);
        LogMessage("Listening on port " + std::to_string(state.server->Port()), -1);
        if (!regressionMessage.empty())
            LogMessage(regressionMessage, -1);
        return true;
    } catch (const platform::Error& e) {
        const std::string text = std::to_string(e.Number()) + ", " + e.Description();
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
    } catch (const std::exception& e) {
        const std::string text = std::to_string(platform::errors::kGeneric) + ", " + e.what();
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
    }
    return false;
}

void frmSocket::lstResults_MouseDown(int button, int, float, float)
{
    if (button == platform::ui::kRightButton)
        PopupMenu(mnuCmdHolder);
}

std::string frmSocket::AllLines() const
{
    std::string all;
    for (int i = 0; i < lstResults.ListCount(); ++i)
        all += (i ? "\r\n" : "") + lstResults.List(i);
    return all;
}

void frmSocket::SaveLog()
{
    if (lstResults.ListCount() == 0)
        return;
    // The user's own log folder: the program folder may be shared or read-only.
    const std::string folder = platform::sys::LogPath();
    const auto parts = platform::sys::NowParts();
    const long seconds = long(platform::com::RoundHalfEven(platform::sys::Timer()));
    const std::string path = folder + "WSH" + std::to_string(parts.year) +
                             std::to_string(parts.month) + std::to_string(parts.day) +
                             std::to_string(seconds) + ".log";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < lstResults.ListCount() && file; ++i)
        file << lstResults.List(i) << "\r\n";
    file.close();
    if (file)
        platform::ui::MsgBox("Results printed to log in " + path);
    else
        platform::ui::MsgBox("The log could not be written to " + path);
}

void frmSocket::mnuCommands_Click(int index)
{
    const std::string caption = mnuCommands(index).Caption();
    if (caption == "Save2LogFile") {
        SaveLog();
        return;
    }
    try {
        auto& driver = platform::ui::ActiveDriver();
        if (caption == "Copy2Clipboard") {
            driver.ClearClipboard();
            if (lstResults.ListIndex() >= 0)
                driver.SetClipboardText(lstResults.List(lstResults.ListIndex()));
        } else if (caption == "CopyAll2Clipboard") {
            if (lstResults.ListCount() > 0)
                driver.SetClipboardText(AllLines());
        } else if (caption == "Clear") {
            if (lstResults.ListCount() == 0)
                return;
            if (platform::ui::MsgBox("Confirm to clear " + std::to_string(lstResults.ListCount()) +
                                         " items on the message box",
                                     platform::ui::kYesNoCancel) == platform::ui::kYes) {
                driver.SetClipboardText(AllLines());
                ClearLog();
            }
        } else if (caption == "Close") {
            Unload();
        }
    } catch (...) {
        // A failed menu command ends silently.
    }
}

} // namespace basin::server
