/*
 * Turns a command line into one run of the host application and an exit status. Run reads the
 * arguments into an Options object and hands it to Dispatch, which sets up the dialog driver, the
 * components and the application in a fixed order, calls the method of the command and shuts the
 * application down again. Errors travel as exceptions up to Run, which prints them and picks the
 * status, while RunCommand also reports failures and cancels itself through its OutputRun. The
 * escape flag, shared with whoever built the object, carries Ctrl-C into the cancel tracker, the
 * serving loop and the last checks before a save takes effect.
 */
#include "apps/plotvane/Plotvane.h"

#include "apps/plotvane/DataSourceResolver.h"
#include "apps/plotvane/GuiSession.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/com/PluginLoader.h"
#include "platform/com/Variant.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/AttributeSelection.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/DataExtent.h"
#include "platform/host/DataLayer.h"
#include "platform/host/DataSpatialReference.h"
#include "platform/host/Editor.h"
#include "platform/host/ICommand.h"
#include "platform/host/ITool.h"
#include "platform/host/MapInput.h"
#include "platform/host/RasterIdentify.h"
#include "platform/net/ListenChoice.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/sys/FileLock.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/SysContext.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/AnswerScript.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/HeadlessDriver.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

namespace plotvane
{

namespace
{

using platform::Error;
namespace host = platform::host;
namespace com = platform::com;
namespace ui = platform::ui;

// The source name given to the errors raised here and to the document locks.
constexpr const char* kSource = "plotvane";

// A wrong command line, kept apart from Error so that Run can answer it with the usage text and
// status 2 instead of status 1. Dispatch, Add and Identify throw it too, so it can arrive when the
// application is already started; Run then still shuts the application down.
class UsageError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

std::string Lower(std::string text)
{
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The part of a ProgID before its first dot: "Tools.Clip" gives "Tools". Without a dot, find
// returns npos and substr hands back the whole text.
std::string LibraryOf(const std::string& progId) { return progId.substr(0, progId.find('.')); }

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are in the file. A file that does not open is an Error,
    // so the run ends with status 1 and no usage text.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(platform::errors::kIo, kSource,
                    "Cannot read the answer file \"" + path.string() + "\".");
    }
    std::stringstream text;
    // For an empty file this inserts nothing and sets the failbit of the stringstream, but str()
    // does not look at it and returns an empty string.
    text << in.rdbuf();
    return text.str();
}

// How long a run waits for another run of the same document to end.
constexpr std::chrono::seconds kDocumentWait{3};

} // namespace

/// One input the command line gives the current tool, in the order given.
struct MapAction {
    // ClickPixel carries pixels in x and y and goes straight to the application. Key carries
    // keyCode. The others carry point and go through host::MapInput, after RunCommand has brought
    // the map into view for them.
    enum class Kind { ClickPixel, Click, RightClick, ShiftClick, Press, Release, Key };
    Kind kind = Kind::ClickPixel;
    int x = 0; ///< pixels (ClickPixel)
    int y = 0;
    host::MapPoint point; ///< map units (the map actions)
    int keyCode = 0;
};

namespace
{

/// A map's spatial reference as the user knows it: its name, "none" without one.
std::string SpatialReferenceName(const std::string& wkt)
{
    if (wkt.empty()) {
        return "none";
    }
    try {
        return platform::geometry::SpatialReference::FromWkt(wkt).Name();
    } catch (const Error&) {
        // A reference that cannot be read becomes a word in the listing, so that Show goes on with
        // the map's layers and with the maps after it.
        return "not readable";
    }
}

/// "X,Y" of two numbers in map units.
std::optional<host::MapPoint> ParseMapPoint(const std::string& text)
{
    // Splits at the first comma and checks both halves before either is converted: "12.5,40" gives
    // x 12.5 and y 40, while a text without a comma or with a half that is not numeric gives no
    // point. The caller turns that into a usage error that names the option.
    const auto comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    const std::string x = text.substr(0, comma);
    const std::string y = text.substr(comma + 1);
    if (!com::IsNumericText(x) || !com::IsNumericText(y)) {
        return std::nullopt;
    }
    return host::MapPoint{com::Variant(x).ToDouble(), com::Variant(y).ToDouble()};
}

/// A map that shows nothing yet shows all its data, with the window's margin of 2 %, so that
/// map points can be clicked.
void ShowAllData(host::Map& map)
{
    // RunCommand calls this before each action in map units, so a map that has an extent must stay
    // untouched: otherwise the zoom a tool made with one click would be lost at the next.
    if (!map.GetExtent().IsEmpty()) {
        return;
    }
    // The extent of the data comes first; the map's own full extent stands in when the data gives
    // none. If both are empty, the map is left as it is.
    host::Extent full = host::DataExtentOf(map);
    if (full.IsEmpty()) {
        full = map.FullExtent();
    }
    if (!full.IsEmpty()) {
        // The margin is added on each side. Data from 0 to 100 across and 0 to 50 up gives dx 2
        // and dy 1, so the map shows -2 to 102 and -1 to 51.
        const double dx = full.Width() * 0.02;
        const double dy = full.Height() * 0.02;
        map.SetExtent({full.xMin - dx, full.yMin - dy, full.xMax + dx, full.yMax + dy});
    }
}

/// A person clicks only what the display shows: a point beyond it (a tool of an earlier click
/// zoomed the map, say) is first brought to the middle of the display, at the scale of the
/// moment, as the person pans to it.
void PanToShow(host::Map& map, const host::MapPoint& point)
{
    // The comparisons are strict, so a point exactly on the edge counts as off the display. A
    // display with empty bounds gives nothing to compare with, and the map stays where it is.
    const host::Extent visible = map.Display().VisibleBounds();
    if (visible.IsEmpty() || (point.x > visible.xMin && point.x < visible.xMax &&
                              point.y > visible.yMin && point.y < visible.yMax)) {
        return;
    }
    host::Extent bounds = map.GetExtent();
    // The distance from the middle of the extent to the point moves all four sides alike, which
    // keeps width and height. With an extent of 0 to 100 by 0 to 50 and a point at 130, 25, dx is
    // 80 and dy is 0: the map then shows 80 to 180 by 0 to 50, with the point in the middle.
    const double dx = point.x - (bounds.xMin + bounds.xMax) / 2;
    const double dy = point.y - (bounds.yMin + bounds.yMax) / 2;
    map.SetExtent({bounds.xMin + dx, bounds.yMin + dy, bounds.xMax + dx, bounds.yMax + dy});
}

/// Makes the network of that name among the focus map's networks the current one of the
/// network analysis, as a user picks it from the analysis toolbar's list.
void MakeNetworkCurrent(host::Application& app, const std::string& name)
{
    // The cast gives null both when no such extension is found and when the object found is of
    // another type; either way the user is told that the extension is not running.
    const auto extension = std::dynamic_pointer_cast<platform::network::UtilityNetworkAnalysisExt>(
        app.FindExtensionByCLSID(
            com::ClassId::FromProgId(platform::network::UtilityNetworkAnalysisExt::kProgId)));
    if (!extension) {
        throw Error(platform::errors::kNotFound, kSource,
                    "The network analysis extension is not running.");
    }
    extension->SyncLayers();
    auto& analysis = extension->Analysis();
    // The names are compared exactly, and the first network that matches is taken when several
    // share a name. SyncLayers runs before the networks are counted and once more after the
    // choice.
    for (std::int32_t i = 0; i < analysis.NetworkCount(); ++i) {
        if (analysis.Network(i)->Name() == name) {
            analysis.SetCurrentNetwork(analysis.Network(i));
            extension->SyncLayers();
            return;
        }
    }
    // The name serves the message below; with no document open it stays empty.
    const std::string map = app.Document() ? app.Document()->FocusMap()->Name() : "";
    throw Error(platform::errors::kNotFound, kSource,
                "The layers of the focus map \"" + map + "\" take part in no network \"" + name +
                    "\".");
}

} // namespace

// All that one run knows. Run fills the first part from the command line and Dispatch the second.
// The object belongs to Run and is declared outside its try block, so that after an exception the
// handlers can still reach the driver for its misfit and the application for its shutdown.
struct Plotvane::Options {
    std::filesystem::path plugins;
    // An empty optional means the option was not given, here and in the optional members below.
    std::optional<std::filesystem::path> document;
    std::optional<std::filesystem::path> saveAs;
    std::optional<std::string> network;
    /// The focus map's spatial reference as WKT (--map-srs).
    std::optional<std::string> mapSpatialReference;
    /// Layer or table name and where clause, in the order given (--select).
    std::vector<std::pair<std::string, std::string>> selections;
    // Has an effect only without --save-as: RunCommand looks at saveAs first and writes one
    // document, not two.
    bool save = false;
    bool acceptDefaults = false;
    std::vector<std::string> answerLines;
    std::vector<std::filesystem::path> answerFiles;
    std::vector<MapAction> actions;
    // The number of the check at which Esc is pressed; 0 stands for no scheduled Esc, so
    // "--escape-after 0" is the same as leaving the option out.
    int escapeAfter = 0;
    bool serve = false;
    std::optional<platform::net::ListenChoice> listen;
    std::string name;
    // The first argument that is neither an option nor an option's value; the later ones of that
    // sort become operands. Dispatch checks their number.
    std::string command;
    std::vector<std::string> operands;
    GuiOptions window;

    // Set up by Dispatch.
    com::PluginLoadReport report;
    // Set early in Dispatch, before the answers are read, but still null when the arguments
    // themselves are wrong. Code that runs after a failure must test it, as the handler in Run
    // does.
    std::shared_ptr<ui::HeadlessDriver> driver;
    std::shared_ptr<host::Application> app;
    // Set for the gui command and null for all others.
    std::shared_ptr<GuiSession> gui;
};

// The streams and the escape flag are held by reference, so they must outlive this object. The
// flag is atomic because it may be set from outside the code that reads it here, while a command
// is running.
Plotvane::Plotvane(std::filesystem::path executable, std::ostream& out, std::ostream& err,
                   std::atomic<bool>& escape)
    : m_executable(std::move(executable)), m_out(out), m_err(err), m_escape(escape)
{
}

// Printed to the output for --help and to the error stream after a usage error. The text repeats
// facts that are coded elsewhere: the operand counts and the exit statuses in Dispatch and Run,
// the default plugin folder in Run. A change there needs a change here.
std::string Plotvane::Usage()
{
    return "Usage: plotvane [OPTIONS] COMMAND [ARGUMENTS]\n"
           "\n"
           "Commands:\n"
           "  selfcheck                   print the plugin folder, each deliverable loaded or\n"
           "                              failed and the number of registered components\n"
           "  list                        list the deliverables' commands, menus, toolbars and\n"
           "                              extensions\n"
           "  new DOCUMENT                create an empty map document (.qmd)\n"
           "  add DOCUMENT SOURCE [LAYER] add data to the focus map of a document (created when\n"
           "                              missing) and save it; SOURCE is a GeoTIFF (.tif), a\n"
           "                              shapefile (.shp), a GeoPackage (.gpkg) with its LAYER,\n"
           "                              or a PostgreSQL connection file (.dembrel) with its "
           "LAYER;\n"
           "                              a LAYER without shapes becomes a stand-alone table; the\n"
           "                              first data with a spatial reference gives an empty\n"
           "                              map its spatial reference\n"
           "  show DOCUMENT               print the maps, layers and tables of a document\n"
           "  identify DOCUMENT LAYER X Y print what a layer of the focus map shows at a map\n"
           "                              point (a raster's cell value)\n"
           "  run PROGID                  run a command by its ProgID\n"
           "  gui [DOCUMENT]              open the host's window (on a document); needs a\n"
           "                              display\n"
           "\n"
           "Options:\n"
           "  --plugins DIR        the plugin folder (default: ../plugins beside the executable)\n"
           "  --document FILE      open this document first (run)\n"
           "  --network NAME       make the network NAME of the focus map's layers the\n"
           "                       current network of the network analysis (run; kept in\n"
           "                       the document by --save)\n"
           "  --map-srs SRS        give the focus map the spatial reference SRS, e.g.\n"
           "                       EPSG:32613 or WKT (new, add, run)\n"
           "  --select LAYER=WHERE select the features of a layer (or rows of a table) of the\n"
           "                       focus map that WHERE takes, e.g. 'Watershed=NerinID = 3',\n"
           "                       before the command (run; repeatable)\n"
           "  --save               save the document after the command (run)\n"
           "  --save-as FILE       save the document to FILE after the command (run)\n"
           "  --name NAME          the new layer's name (add)\n"
           "  --answer LINE        answer a dialog, e.g. 'msgbox: Yes' or\n"
           "                       'form frmX: choose cboInputs(0)=dem; press cmdOK'\n"
           "  --answers FILE       answers, one per line\n"
           "  --accept-defaults    answer every unanswered dialog with its default button\n"
           "  --serve              after the command, serve while its window is loaded (run;\n"
           "                       Ctrl-C ends)\n"
           "  --listen ADDRESS[:PORT]  let a server listen on ADDRESS (numeric; 0.0.0.0:\n"
           "                       every interface, where other machines reach it) and PORT\n"
           "                       (0: any free one; :PORT alone: this machine); without it\n"
           "                       servers listen on this machine only (127.0.0.1)\n"
           "  --click X,Y          after running a tool, click the map display at pixel X,Y\n"
           "                       (repeatable)\n"
           "  --click-map X,Y      after running a tool, click the map at X,Y in map units\n"
           "  --right-click-map X,Y  right-click the map there (then the tool's context menu)\n"
           "  --shift-click-map X,Y  click the map there with Shift held\n"
           "  --press-map X,Y      press the left button on the map there\n"
           "  --release-map X,Y    release the left button on the map there\n"
           "  --key Esc            press and release Esc over the map\n"
           "                       (the clicks and keys run in the order given; a map that\n"
           "                       shows nothing is shown whole first, and the map pans to\n"
           "                       a point of a click or press that lies off the display)\n"
           "  --escape-after N     press Esc at the N-th check of the cancel tracker\n"
           "  --size WxH           the window's size in pixels (gui)\n"
           "  --screenshot FILE    write a picture of the window to FILE (PNG) once its map\n"
           "                       is drawn, and close it (gui)\n"
           "  --help               print this text\n"
           "\n"
           "Every message box, form, status text and help request is printed as it happens.\n"
           "Ctrl-C cancels a running command (the Esc key). A command that fails or is\n"
           "cancelled changes no data and saves no document. A run waits a few seconds for\n"
           "another run of its document to end. Exit status: 0 on success, 1 on an error or a\n"
           "cancel, 2 on a wrong command line.\n";
}

// Reads all the arguments, then calls Dispatch. The result is 0 for --help, the status of the
// command when Dispatch returns, 2 after a UsageError and 1 after any other standard exception.
int Plotvane::Run(const std::vector<std::string>& arguments)
{
    Options options;
    // Two steps up from the executable: /opt/host/bin/plotvane gives /opt/host/plugins. A later
    // --plugins replaces it.
    options.plugins = m_executable.parent_path().parent_path() / "plugins";
    // The status for the general handler below, which does not set one; only a usage error changes
    // it.
    int status = 1;
    try {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            // Takes the argument after the current one and moves i onto it, so the loop does not
            // read it again as an option or operand. It is taken whatever it starts with, which
            // lets "--click-map -5,3" pass a negative coordinate. Call it once per option: each
            // call uses up an argument.
            auto value = [&]() -> std::string {
                if (i + 1 >= arguments.size()) {
                    throw UsageError("option " + argument + " needs a value");
                }
                return arguments[++i];
            };
            // Ends the run on the spot: arguments after it are not checked, and nothing has been
            // started that would need a shutdown.
            if (argument == "--help" || argument == "-h") {
                m_out << Usage();
                return 0;
            } else if (argument == "--plugins") {
                options.plugins = value();
            } else if (argument == "--document") {
                options.document = value();
            } else if (argument == "--network") {
                options.network = value();
            } else if (argument == "--map-srs") {
                const std::string text = value();
                try {
                    // Kept as the WKT that the parsed reference gives back, not as typed, so
                    // EPSG:32613 and its WKT take the same path later. Reading it here makes a bad
                    // value a usage error before any document is touched.
                    options.mapSpatialReference =
                        platform::geometry::SpatialReference::FromWkt(text).Wkt();
                } catch (const Error& error) {
                    throw UsageError("--map-srs needs a spatial reference, not \"" + text +
                                     "\": " + error.Description());
                }
                // A text can be read without an error and still give no reference, so the empty
                // result is refused as well.
                if (options.mapSpatialReference->empty()) {
                    throw UsageError("--map-srs needs a spatial reference");
                }
            } else if (argument == "--select") {
                const std::string text = value();
                // Only the first equals sign separates, since the clause has its own:
                // 'Watershed=NerinID = 3' gives the layer "Watershed" and the clause "NerinID =
                // 3". An empty name, an empty clause or a missing sign is refused.
                const auto equals = text.find('=');
                if (equals == 0 || equals == std::string::npos || equals + 1 == text.size()) {
                    throw UsageError("--select needs LAYER=WHERE, not \"" + text + "\"");
                }
                options.selections.emplace_back(text.substr(0, equals), text.substr(equals + 1));
            } else if (argument == "--save") {
                options.save = true;
            } else if (argument == "--save-as") {
                options.saveAs = value();
            } else if (argument == "--name") {
                options.name = value();
            } else if (argument == "--answer") {
                options.answerLines.push_back(value());
            } else if (argument == "--answers") {
                options.answerFiles.push_back(value());
            } else if (argument == "--click") {
                const std::string text = value();
                const auto comma = text.find(',');
                try {
                    std::size_t used = 0;
                    // std::stoi stops at the first character that is no digit and reports how many
                    // it used, so the count must reach the comma. "12,40" uses 2 and the comma is
                    // at 2; "12px,40" also uses 2, but the comma is at 4, and the text is refused.
                    // Without a comma the whole text is parsed here and refused by the next test.
                    const int x = std::stoi(text.substr(0, comma), &used);
                    if (comma == std::string::npos || used != comma) {
                        throw std::invalid_argument(text);
                    }
                    const std::string rest = text.substr(comma + 1);
                    const int y = std::stoi(rest, &used);
                    if (used != rest.size()) {
                        throw std::invalid_argument(text);
                    }
                    options.actions.push_back({MapAction::Kind::ClickPixel, x, y, {}, 0});
                } catch (const std::logic_error&) {
                    // std::logic_error is the common base of the invalid_argument and the
                    // out_of_range that std::stoi throws, so text that is no number and a number
                    // too large for an int get the same message.
                    throw UsageError("--click needs X,Y in pixels, not \"" + text + "\"");
                }
            } else if (argument == "--click-map" || argument == "--right-click-map" ||
                       argument == "--shift-click-map" || argument == "--press-map" ||
                       argument == "--release-map") {
                const std::string text = value();
                const auto point = ParseMapPoint(text);
                if (!point) {
                    throw UsageError(argument + " needs X,Y in map units, not \"" + text + "\"");
                }
                // The last branch stands for --release-map without a test of its own. Another
                // option added to the condition above needs its branch here, or it would be taken
                // for a release.
                const MapAction::Kind kind =
                    argument == "--click-map"         ? MapAction::Kind::Click
                    : argument == "--right-click-map" ? MapAction::Kind::RightClick
                    : argument == "--shift-click-map" ? MapAction::Kind::ShiftClick
                    : argument == "--press-map"       ? MapAction::Kind::Press
                                                      : MapAction::Kind::Release;
                options.actions.push_back({kind, 0, 0, *point, 0});
            } else if (argument == "--key") {
                const std::string text = value();
                if (Lower(text) != "esc" && Lower(text) != "escape") {
                    throw UsageError("--key knows only Esc, not \"" + text + "\"");
                }
                options.actions.push_back({MapAction::Kind::Key, 0, 0, {}, host::kKeyEscape});
            } else if (argument == "--escape-after") {
                const std::string text = value();
                // Digits only, so no sign gets through, and at most nine of them: 999999999 still
                // fits an int of 32 bits, and std::stoi below cannot run over.
                if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
                    text.size() > 9) {
                    throw UsageError("--escape-after needs a count, not \"" + text + "\"");
                }
                options.escapeAfter = std::stoi(text);
            } else if (argument == "--screenshot") {
                options.window.screenshot = value();
            } else if (argument == "--size") {
                const std::string text = value();
                // As with --click, the used count must reach the separator: "800x600" uses 3
                // characters and the x is at 3. Without an x, the position is npos, which no count
                // equals, so "800" is refused. Zero and negative sizes are refused too, each right
                // after it is read.
                const auto x = text.find('x');
                try {
                    std::size_t used = 0;
                    options.window.width = std::stoi(text.substr(0, x), &used);
                    const std::string rest = x == std::string::npos ? "" : text.substr(x + 1);
                    if (used != x || options.window.width <= 0) {
                        throw std::invalid_argument(text);
                    }
                    options.window.height = std::stoi(rest, &used);
                    if (used != rest.size() || options.window.height <= 0) {
                        throw std::invalid_argument(text);
                    }
                } catch (const std::logic_error&) {
                    throw UsageError("--size needs WxH in pixels, not \"" + text + "\"");
                }
            } else if (argument == "--accept-defaults") {
                options.acceptDefaults = true;
            } else if (argument == "--serve") {
                options.serve = true;
            } else if (argument == "--listen") {
                const std::string text = value();
                options.listen = platform::net::ParseListenChoice(text);
                if (!options.listen) {
                    throw UsageError("--listen needs a numeric ADDRESS, ADDRESS:PORT or :PORT, "
                                     "not \"" +
                                     text + "\"");
                }
            } else if (argument.rfind("--", 0) == 0) {
                // Tested after all the known options, so a misspelled one ends the run instead of
                // being taken for the command or an operand.
                throw UsageError("unknown option " + argument);
            } else if (options.command.empty()) {
                options.command = argument;
            } else {
                // A single dash does not make an option, so a coordinate such as -105.5 reaches
                // identify as an operand.
                options.operands.push_back(argument);
            }
        }
        if (options.command.empty()) {
            throw UsageError("no command given");
        }
        // The user's own choice, never a document's, opens a server to other machines.
        platform::net::ChooseListen(options.listen);
        // When Dispatch returns, it has done its own shutdown. The lines after the handlers are
        // reached only through an exception.
        return Dispatch(options);
    } catch (const UsageError& error) {
        // This handler has to stand before the one for std::exception, from which UsageError
        // derives; in the other order a wrong command line would end with status 1 and no usage
        // text.
        m_err << "plotvane: " << error.what() << "\n" << Usage();
        status = 2;
    } catch (const std::exception& error) {
        // An error the answers caused is told as they caused it, not as the handlers it
        // passed wrapped it.
        const auto* known = dynamic_cast<const Error*>(&error);
        // The first that applies is told: the answer that did not fit a dialog, then the
        // description of a platform Error, then what() of any other exception. The driver is
        // tested first because the failure may have come before it existed.
        const std::string text = options.driver && options.driver->Misfit()
                                     ? *options.driver->Misfit()
                                 : known ? known->Description()
                                         : std::string(error.what());
        m_err << "plotvane: error: " << text << "\n";
    }
    // Null when the failure came before Dispatch created the application.
    if (options.app) {
        options.app->Shutdown();
    }
    // The driver belongs to the options, which end with this method, so it must not stay the
    // active one.
    ui::SetActiveDriver(nullptr);
    return status;
}

// Checks the command, then builds the surroundings of the run in an order the later steps rely on:
// driver and answers, the window for gui, host components, plugins, the application with its
// callbacks, and Start. Whatever throws on the way goes to Run, which finds in the options what
// has been created so far.
int Plotvane::Dispatch(Options& options)
{
    // The largest number of operands of each command; the smallest is worked out below. A new
    // command needs an entry here and a branch in the chain further down, since that chain hands a
    // name it does not know to RunCommand.
    static const std::map<std::string, std::size_t> kOperands{
        {"selfcheck", 0}, {"list", 0}, {"new", 1},      {"add", 3},
        {"show", 1},      {"run", 1},  {"identify", 4}, {"gui", 1}};
    auto found = kOperands.find(options.command);
    if (found == kOperands.end()) {
        throw UsageError("unknown command " + options.command);
    }
    const std::size_t most = found->second;
    // Two commands have operands that may be left out: add takes 2 or 3 and gui 0 or 1. For the
    // others the largest number is also the smallest.
    const std::size_t least = options.command == "add" ? 2 : options.command == "gui" ? 0 : most;
    if (options.operands.size() < least || options.operands.size() > most) {
        throw UsageError("wrong number of arguments for " + options.command);
    }

    // The headless driver prints what a window would show, in the order it happens.
    options.driver = std::make_shared<ui::HeadlessDriver>(ui::EventLoop::Clock::Steady);
    options.driver->SetAcceptDefaults(options.acceptDefaults);
    // Flushed line by line: a server's log is read while it runs, also through a pipe.
    options.driver->SetEcho([this](const std::string& line) { m_out << line << std::endl; });
    // Answers from files go to the driver before those from --answer, however the two kinds are
    // mixed on the command line. Within each kind the given order is kept.
    for (const auto& file : options.answerFiles) {
        ui::ApplyAnswerScript(ReadFile(file), *options.driver);
    }
    for (const auto& line : options.answerLines) {
        ui::ApplyAnswerScript(line, *options.driver);
    }
    // Active before plugins are loaded and extensions started, so a dialog raised during the start
    // already finds a driver.
    ui::SetActiveDriver(options.driver);
    if (options.command == "gui") {
        DisplayProbe probe;
        // Asked before the session is started, so that a machine without a display gets a plain
        // message. The application does not exist yet; taking back the active driver is all there
        // is to undo before returning 1.
        if (const std::string missing = MissingDisplay(probe); !missing.empty()) {
            m_err << "plotvane: " << missing << "\n";
            ui::SetActiveDriver(nullptr);
            return 1;
        }
        // The window's driver gives every form a face from the start.
        options.gui = StartGuiSession(m_executable, QV_WINDOW_MODULE);
        // From here on the window's driver is the active one, though options.driver still holds
        // the headless one.
        ui::SetActiveDriver(options.gui->Driver());
    }

    // What runs that were killed left in the private temporary folder goes first. A folder that
    // is not safe is told by the command that needs it.
    try {
        platform::sys::RemoveLeftoverRunFolders();
    } catch (const Error&) {
    }
    auto& registry = com::ComponentRegistry::Instance();
    // The host's own components come first, so that they run before any deliverable's
    // extension starts and looks for them.
    auto& categories = host::ComponentCategories::Instance();
    host::RegisterEditor(registry, categories);
    platform::outside::RegisterComponents(registry, categories);
    platform::network::RegisterComponents(registry, categories);
    // The report is kept for SelfCheck and List. Libraries listed as failed do not end the run by
    // themselves.
    options.report = com::LoadPluginFolder(options.plugins, registry);
    options.app = host::Application::Create();
    auto& app = *options.app;
    // The callbacks set here hold this object and write to its stream, so this object has to exist
    // for as long as the application may call them.
    app.GetStatusBar().OnMessage = [this](const std::string& text) {
        // As it happens: a status line tells someone watching how far the run got.
        m_out << "status: " << text << std::endl;
    };
    app.GetStatusBar().Progressor().OnMessage = [this](const std::string& text) {
        m_out << "progress: " << text << "\n";
    };
    // Help files come from the deliverables' own folder or the installation's help folder.
    app.Help().SetHelpFolders(
        {options.plugins.string(), (m_executable.parent_path().parent_path() / "help").string()});
    app.Help().Viewer = [this](const host::HelpRequest& request) {
        m_out << "help: " << request.file << " (" << request.topic << ")\n";
    };
    // Reads and clears the flag in one step, so one Ctrl-C counts as one Esc and is not seen again
    // at the next check.
    app.GetCancelTracker().EscapeSource = [this] { return m_escape.exchange(false); };
    // A run that waits for another run's lock on data it writes (a shapefile folder) says so
    // as one on a document does, and only while this object lives.
    struct WaitNotice {
        // The lambda keeps a reference to the stream itself, not to the parameter, and so stays
        // valid after the constructor returns.
        WaitNotice(std::ostream& out)
        {
            platform::sys::SysContext::Instance().waitNotice = [&out](const std::string& holder) {
                out << "waiting: " << holder << std::endl;
            };
        }
        // Runs however Dispatch is left, also by an exception. The notice sits in a process-wide
        // object and would otherwise keep a reference to this run's stream.
        ~WaitNotice() { platform::sys::SysContext::Instance().waitNotice = nullptr; }
    } waitNotice(m_out);
    // The resolver, the identify function and the spatial reference reader are in place before
    // Start and before any command opens a document.
    app.SetValidityResolver(MakeDataSourceResolver());
    app.SetIdentifyFunction(host::MakeRasterIdentify());
    app.SetSpatialReferenceReader(host::MakeDataSpatialReferenceReader());
    app.Start();
    // Problems at the start are printed and the run goes on; selfcheck is the command that turns
    // them into a failing status.
    for (const std::string& problem : app.StartupErrors()) {
        m_out << "startup: " << problem << "\n";
    }

    int status = 0;
    if (options.command == "selfcheck") {
        status = SelfCheck(options);
    } else if (options.command == "list") {
        status = List(options);
    } else if (options.command == "new") {
        status = New(options);
    } else if (options.command == "add") {
        status = Add(options);
    } else if (options.command == "show") {
        status = Show(options);
    } else if (options.command == "identify") {
        status = Identify(options);
    } else if (options.command == "gui") {
        // Stays empty when gui was given no operand, and the session is then run without a
        // document.
        std::optional<std::filesystem::path> document;
        if (!options.operands.empty()) {
            document = options.operands[0];
        }
        status = options.gui->Run(options.app, document, options.window);
    } else {
        status = RunCommand(options);
    }
    // The regular end, reached after failing statuses as well, because the commands return them
    // instead of throwing. After an exception Run does the shutdown instead.
    app.Shutdown();
    for (const std::string& problem : app.StartupErrors()) {
        m_out << "shutdown: " << problem << "\n";
    }
    ui::SetActiveDriver(nullptr);
    return status;
}

// Prints what the start has already produced; nothing is loaded or tested again here. The status
// is 0 only when no library failed and no startup error was recorded, so a script can rely on it.
int Plotvane::SelfCheck(Options& options)
{
    // Made absolute and then tidied as text: /opt/host/bin/../plugins is shown as
    // /opt/host/plugins. A folder that does not exist can be shown this way too.
    m_out << "plugin folder: "
          << std::filesystem::absolute(options.plugins).lexically_normal().string() << "\n";
    for (const auto& library : options.report.loaded) {
        m_out << "loaded: " << library.filename().string() << "\n";
    }
    for (const auto& failure : options.report.failed) {
        m_out << "failed: " << failure.library.filename().string() << ": " << failure.reason
              << "\n";
    }
    m_out << "deliverables: " << options.report.loaded.size() << " loaded, "
          << options.report.failed.size() << " failed\n";
    m_out << "registered components: " << com::ComponentRegistry::Instance().ProgIds().size()
          << "\n";
    m_out << "extensions started: " << options.app->Extensions().size() << "\n";
    m_out << "toolbars built: " << options.app->CommandBars().size() << "\n";
    const bool healthy = options.report.failed.empty() && options.app->StartupErrors().empty();
    m_out << (healthy ? "selfcheck: ok" : "selfcheck: problems found") << "\n";
    return healthy ? 0 : 1;
}

// Collects all lines first and prints them afterwards, because the categories give components by
// kind while the listing is by library. Within a library the lines keep the order of collection:
// extensions, commands, toolbars, menus.
int Plotvane::List(Options& options)
{
    auto& app = *options.app;
    auto& categories = host::ComponentCategories::Instance();
    std::vector<std::pair<std::string, std::string>> entries; // (library, line)
    // A library here is the prefix of a ProgID, not a file, so one deliverable may appear under
    // several. The set keeps each name once and sorts them.
    std::set<std::string> libraries;
    // Takes the lines by value, so they can be moved into the entries while the caller's own
    // vector stays as it was.
    auto add = [&](const std::string& progId, std::vector<std::string> lines) {
        const std::string library = LibraryOf(progId);
        libraries.insert(library);
        for (auto& line : lines) {
            entries.emplace_back(library, std::move(line));
        }
    };
    for (const auto& progId : categories.Members(host::ComponentCategories::kExtensions)) {
        const bool running = app.FindExtensionByName(progId) != nullptr;
        add(progId, {"  extension " + progId + (running ? "" : " (not started)")});
    }
    for (const auto& progId : categories.Members(host::ComponentCategories::kCommands)) {
        // Describing a command means creating it, and that may fail. The try block stands inside
        // the loop, so a failure becomes that command's line and the others are still listed.
        try {
            auto command = app.GetCommand(progId);
            // A tool is a command that also implements ITool, which the cast finds out from the
            // object itself.
            const bool tool = dynamic_cast<host::ITool*>(command.get()) != nullptr;
            add(progId,
                {std::string("  ") + (tool ? "tool " : "command ") + progId + ": " +
                 command->Caption() + " [" + command->Category() + "] " + command->Message()});
        } catch (const Error& error) {
            add(progId, {"  command " + progId + ": " + error.Description()});
        }
    }
    auto addBar = [&](const std::string& progId, const char* kind) {
        try {
            // A toolbar was built at start; a menu is built here to be shown.
            std::shared_ptr<host::CommandBar> bar;
            for (const auto& built : app.CommandBars()) {
                // ProgIDs are compared without regard to case, so a definition spelled differently
                // in the registration still finds the bar that was built from it.
                if (Lower(built->DefinitionProgId()) == Lower(progId)) {
                    bar = built;
                }
            }
            if (!bar) {
                bar = app.BuildCommandBar(progId);
            }
            std::vector<std::string> lines{std::string("  ") + kind + " " + progId + ": " +
                                           bar->Caption() + " (" + bar->Name() + ")"};
            for (const auto& item : bar->Describe(4)) {
                lines.push_back(item);
            }
            add(progId, lines);
        } catch (const Error& error) {
            add(progId, {std::string("  ") + kind + " " + progId + ": " + error.Description()});
        }
    };
    for (const auto& progId : categories.Members(host::ComponentCategories::kToolbars)) {
        addBar(progId, "toolbar");
    }
    for (const auto& progId : categories.Members(host::ComponentCategories::kMenus)) {
        addBar(progId, "menu");
    }
    for (const auto& library : options.report.loaded) {
        m_out << "deliverable file: " << library.filename().string() << "\n";
    }
    for (const auto& library : libraries) {
        m_out << "library " << library << "\n";
        // Goes through all entries once per library, which picks out its lines without disturbing
        // their order.
        for (const auto& [owner, line] : entries) {
            if (owner == library) {
                m_out << line << "\n";
            }
        }
    }
    return 0;
}

// Gives the lock to the caller, who must keep it in a variable for as long as the document is
// used: a result that is dropped would release it at once. Reading commands such as Show and
// Identify do not take it.
platform::sys::FileLock Plotvane::LockDocument(const std::filesystem::path& document)
{
    // The callback may be called more than once during a wait; the flag keeps the message to one
    // line.
    bool told = false;
    return platform::sys::FileLock::Acquire(document, kSource, kDocumentWait,
                                            [&](const std::string& holder) {
                                                if (!told) {
                                                    // seen now, not when the run ends
                                                    m_out << "waiting: " << holder << std::endl;
                                                    told = true;
                                                }
                                            });
}

// Without --map-srs this does nothing. With it, the document is also marked as changed. New, Add
// and RunCommand call it once their document is open or new, and before data is added or a command
// runs.
void Plotvane::ApplyMapSpatialReference(Options& options)
{
    if (options.mapSpatialReference) {
        options.app->Document()->FocusMap()->SetSpatialReference(*options.mapSpatialReference);
        options.app->Document()->SetDirty();
    }
}

int Plotvane::New(Options& options)
{
    const std::filesystem::path path = options.operands[0];
    // Taken before the test for the file. The other way round, two runs could both find no
    // document and the second would write over the first.
    const auto lock = LockDocument(path);
    std::error_code error;
    // With an error code, exists does not throw; when the file system reports an error, the answer
    // is false and the run goes on to the save.
    if (std::filesystem::exists(path, error)) {
        throw Error(platform::errors::kInvalidArgument, kSource,
                    "The document \"" + path.string() + "\" already exists.");
    }
    options.app->NewDocument();
    ApplyMapSpatialReference(options);
    options.app->SaveDocument(path);
    m_out << "saved: " << path.string() << "\n";
    return 0;
}

int Plotvane::Add(Options& options)
{
    auto& app = *options.app;
    const std::filesystem::path documentPath = options.operands[0];
    const std::string source = options.operands[1];
    const std::string layerName = options.operands.size() > 2 ? options.operands[2] : "";
    // Held from before the document is read until after it is saved, so another run that takes the
    // lock cannot change the file in between and have its change overwritten.
    const auto lock = LockDocument(documentPath);
    std::error_code error;
    // When the file is missing, the data goes into the document the application already has, and
    // the save at the end creates the file.
    if (std::filesystem::exists(documentPath, error)) {
        app.OpenDocument(documentPath);
    }
    // In lower case, so that ROADS.GPKG is known as a GeoPackage.
    const std::string extension = Lower(std::filesystem::path(source).extension().string());
    // Both kinds of source can hold many layers, so the name cannot be left out. The usage error
    // comes before the map is changed or anything is saved.
    if (layerName.empty() && (extension == ".dembrel" || extension == ".gpkg")) {
        throw UsageError(std::string("a ") +
                         (extension == ".gpkg" ? "GeoPackage" : "multi-user database") +
                         " source needs its LAYER");
    }
    // Before the data is added, so the reference the user asked for is there first and the map no
    // longer counts as one without a reference.
    ApplyMapSpatialReference(options);
    const auto map = app.Document()->FocusMap();
    const auto added = host::AddData(*map, source, layerName, options.name);
    // A layer of data that is not there is no layer to add: the document stays as it was. A
    // database server that does not answer now may later: that layer is kept, not valid.
    if (added.layer && !added.layer->Valid()) {
        // An empty text from MissingData means the layer is kept although it is not valid; it is
        // then reported as such below.
        if (const std::string missing = MissingData(added.layer->Source()); !missing.empty())
            throw Error(platform::errors::kNotFound, kSource, missing);
    }
    app.Document()->SetDirty();
    // Either a table or a layer comes back, and the other branch uses the layer without a test.
    if (added.table) {
        m_out << "added table " << added.table->Name() << " to map " << map->Name() << "\n";
    } else {
        m_out << "added " << host::LayerKindName(added.layer->Kind()) << " layer "
              << added.layer->Name() << " to map " << map->Name()
              << (added.layer->Valid() ? "" : " (not valid)") << "\n";
    }
    // The one write to the document, after everything that can fail: an exception further up
    // leaves the file as it was.
    app.SaveDocument(documentPath);
    m_out << "saved: " << documentPath.string() << "\n";
    return 0;
}

// Only reads: it saves nothing and takes no lock. Load problems are printed ahead of the listing
// and do not change the status, so a document with broken layers can still be looked at.
int Plotvane::Show(Options& options)
{
    auto& app = *options.app;
    app.OpenDocument(options.operands[0]);
    for (const auto& problem : app.LoadErrors()) {
        m_out << "load: " << problem << "\n";
    }
    const auto document = app.Document();
    m_out << "document " << document->Title() << "\n";
    for (const auto& map : document->Maps()) {
        m_out << "map " << map->Name() << " (frame " << document->Layout().ElementName(*map) << ")"
              << (map == document->FocusMap() ? " [focus]" : "") << "\n";
        m_out << "  spatial reference: " << SpatialReferenceName(map->SpatialReferenceWkt())
              << "\n";
        for (const auto& layer : map->AllLayers()) {
            const auto& source = layer->Source();
            m_out << "  " << host::LayerKindName(layer->Kind()) << " layer " << layer->Name();
            // A group is printed by name alone; format, workspace and dataset are given for the
            // layers that are not groups.
            if (layer->Kind() != host::LayerKind::Group) {
                m_out << ": " << source.format << " " << source.workspace << " " << source.dataset
                      << (layer->Valid() ? "" : " (not valid)");
            }
            m_out << "\n";
        }
        for (const auto& table : map->Tables()) {
            m_out << "  table " << table->Name() << ": " << table->Source().format << " "
                  << table->Source().workspace << " " << table->Source().dataset << "\n";
        }
    }
    // Only the identifier of each stream and the number of its values are printed, not the values.
    for (const auto& [id, values] : document->Streams()) {
        m_out << "stream " << id << ": " << values.size() << " values\n";
    }
    return 0;
}

// Opens the document, finds the layer by name in the focus map and asks it about one point.
// Nothing is saved. The layer is looked up before the coordinates are read, so with both wrong the
// missing layer is reported.
int Plotvane::Identify(Options& options)
{
    auto& app = *options.app;
    app.OpenDocument(options.operands[0]);
    const auto layer = app.Document()->FocusMap()->FindLayer(options.operands[1]);
    if (!layer) {
        throw Error(platform::errors::kNotFound, kSource,
                    "The focus map \"" + app.Document()->FocusMap()->Name() + "\" has no layer \"" +
                        options.operands[1] + "\".");
    }
    host::MapPoint point;
    // Operand 2 is X and operand 3 is Y. Text that is not numeric is a usage error, raised here
    // because the argument loop does not know what the operands mean.
    for (int i = 0; i < 2; ++i) {
        const std::string& text = options.operands[2 + i];
        if (!com::IsNumericText(text)) {
            throw UsageError("\"" + text + "\" is not a map coordinate");
        }
        (i == 0 ? point.x : point.y) = com::Variant(text).ToDouble();
    }
    const auto results = layer->Identify(point);
    // Finding nothing is an answer, not a failure: the status is 0 in both cases.
    if (results.empty()) {
        m_out << "nothing at " << com::FormatDouble(point.x) << ", " << com::FormatDouble(point.y)
              << "\n";
    }
    for (const auto& result : results) {
        m_out << result.name << ": " << result.value << "\n";
    }
    return 0;
}

// Keeps the event loop turning until the last form is unloaded or Ctrl-C comes. If no form is
// loaded at the call, it returns right after its message.
void Plotvane::Serve(Options& options)
{
    // A server's window answers its clients from the loop while it is loaded; Ctrl-C ends the
    // serving and the run goes on to its end as after any command.
    auto& loop = options.driver->Loop();
    m_out << "serving while " << loop.LoadedFormCount() << " form(s) are loaded; Ctrl-C ends\n"
          << std::flush;
    while (loop.LoadedFormCount() > 0) {
        // Takes the Ctrl-C as it ends the serving. Were the flag left set, the check in RunCommand
        // that follows would cancel the run, and its outputs and document would be lost.
        if (m_escape.exchange(false)) {
            break;
        }
        // The condition only looks at the flag and leaves it set, so that the exchange at the top
        // of the loop can take it and break.
        loop.RunUntil([&] { return loop.LoadedFormCount() == 0 || m_escape.load(); }, 200);
    }
}

// Takes the locks, opens an OutputRun, prepares the document, runs the command with its clicks,
// serves if asked, saves, and then ends the run. The locks are declared before the run and so are
// destroyed after it: whatever the run does at its end still happens under them. Exceptions go to
// Run; failures and cancels recorded in the run return 1.
int Plotvane::RunCommand(Options& options)
{
    auto& app = *options.app;
    // The document is this run's until it ends: another run of it waits, then gives up.
    std::vector<platform::sys::FileLock> locks;
    if (options.document) {
        locks.push_back(LockDocument(*options.document));
    }
    // A second lock is needed only for a second file. The paths are compared as absolute ones, so
    // --document a.qmd with --save-as ./b.qmd takes two locks, while the same name given twice
    // takes one and the run does not wait for itself.
    if (options.saveAs && (!options.document || std::filesystem::absolute(*options.saveAs) !=
                                                    std::filesystem::absolute(*options.document))) {
        locks.push_back(LockDocument(*options.saveAs));
    }
    // One run from the opening to the save: the command's outputs and the document go in place
    // together, or, after an error or a cancel, nothing changes at all.
    platform::sys::OutputRun run;
    if (options.document) {
        app.OpenDocument(*options.document);
        for (const auto& problem : app.LoadErrors()) {
            m_out << "load: " << problem << "\n";
        }
    }
    ApplyMapSpatialReference(options);
    // The selections are made in the given order, after the map has its reference and before the
    // command, which may work on them.
    for (const auto& [name, where] : options.selections) {
        const auto map = app.Document()->FocusMap();
        const std::size_t count = host::SelectByAttributes(*map, name, where);
        m_out << "selected: " << count << " of " << name << "\n";
    }
    if (options.network) {
        MakeNetworkCurrent(app, *options.network);
    }
    // Set after the opening, the selections and the choice of network, right before the command it
    // is meant to interrupt.
    if (options.escapeAfter > 0) {
        app.GetCancelTracker().ScheduleEscape(options.escapeAfter);
    }
    app.ExecuteCommand(options.operands[0]);
    // Clicks go to the current tool. A plain command leaves none, and input given for it is an
    // error instead of being dropped in silence.
    if (!options.actions.empty() && !app.CurrentTool()) {
        throw Error(platform::errors::kInvalidArgument, kSource,
                    "\"" + options.operands[0] +
                        "\" is not a tool: there is nothing to click with.");
    }
    // One input object serves all actions, so a press and the release that follows it go through
    // the same one.
    host::MapInput input(app);
    for (const MapAction& action : options.actions) {
        // Pixels refer to the display as it stands and keys to no place at all, so these two kinds
        // leave the extent alone.
        if (action.kind != MapAction::Kind::ClickPixel && action.kind != MapAction::Kind::Key) {
            ShowAllData(*app.Document()->FocusMap());
        }
        // A drag's release stays where the drag goes: only a new press or click pans.
        if (action.kind != MapAction::Kind::ClickPixel && action.kind != MapAction::Kind::Key &&
            action.kind != MapAction::Kind::Release) {
            PanToShow(*app.Document()->FocusMap(), action.point);
        }
        switch (action.kind) {
        case MapAction::Kind::ClickPixel:
            // Sent to the application as pixels with no Shift or other key, without the conversion
            // from map units.
            app.MouseDown(host::kLeftButton, 0, action.x, action.y);
            app.MouseUp(host::kLeftButton, 0, action.x, action.y);
            break;
        case MapAction::Kind::Click:
            input.ClickAt(action.point);
            break;
        case MapAction::Kind::ShiftClick:
            input.ClickAt(action.point, host::kLeftButton, host::kShiftMask);
            break;
        case MapAction::Kind::RightClick:
            input.RightClickAt(action.point);
            break;
        case MapAction::Kind::Press:
            input.PressAt(action.point);
            break;
        case MapAction::Kind::Release:
            input.ReleaseAt(action.point);
            break;
        case MapAction::Kind::Key:
            input.KeyUp(action.keyCode);
            break;
        }
    }
    // Whether the run ends here: after an error, or a cancel; a Ctrl-C that no loop took still
    // cancels it, up to the moment its outputs go in place.
    auto ended = [&] {
        // The order decides which reason is told: answers that did not fit come first, then a
        // failure, then a cancel. A true result means the message is already printed, so the
        // caller just returns 1. It is asked after the actions, after serving and after the save.
        if (m_escape.exchange(false)) {
            run.Cancel(host::Application::kCancelledText);
        }
        // Answers that did not fit the dialogs stopped the run, whatever the command made of the
        // error: that is the one reason to give.
        if (const auto& misfit = options.driver->Misfit()) {
            // The run is marked as failed too, since the command may have caught the error and
            // left the run in good standing.
            run.Fail(*misfit);
            m_err << "plotvane: error: " << *misfit << "\n";
            return true;
        }
        if (run.GetState() == platform::sys::OutputRun::State::Failed) {
            m_err << "plotvane: error: " << run.Reason() << "\n";
            return true;
        }
        if (run.GetState() == platform::sys::OutputRun::State::Cancelled) {
            m_err << "plotvane: cancelled: " << run.Reason() << "\n";
            return true;
        }
        return false;
    };
    // Answers left over are reported but do not change the status. They are counted before the
    // serving begins.
    const std::size_t unused = options.driver->PendingAnswers();
    if (unused != 0) {
        m_out << "unused answers: " << unused << "\n";
    }
    if (ended()) {
        return 1; // a server whose start failed serves nobody
    }
    if (options.serve) {
        Serve(options);
        if (ended()) {
            return 1;
        }
    }
    // Remembered here and printed at the very end, because the document is not in place until the
    // run has ended.
    std::string saved;
    if (options.saveAs) {
        app.SaveDocument(*options.saveAs);
        saved = options.saveAs->string();
    } else if (options.save) {
        app.SaveDocument();
        saved = app.Document()->FullName();
    }
    // The last look before the outputs take effect: a failure or a Ctrl-C during the save still
    // stops everything.
    if (ended()) {
        return 1;
    }
    try {
        run.End();
    } catch (const std::exception& error) {
        // The state tells on which side of the commit the failure lies. Before it, the exception
        // goes on to Run and the status is 1; after it, the failure becomes a warning and the
        // status stays 0.
        if (run.GetState() != platform::sys::OutputRun::State::Committed) {
            throw;
        }
        // The outputs and the document are in place, and what failed after that took none of
        // them back: the run is done, and says what did not go as asked.
        const auto* known = dynamic_cast<const Error*>(&error);
        // The same choice of message as in Run: misfit, description, then what().
        const auto& misfit = options.driver->Misfit();
        run.Warn(misfit ? *misfit : known ? known->Description() : std::string(error.what()));
    }
    // Warnings go to the error stream, so they do not mix with the output of a run that succeeded.
    for (const std::string& warning : run.Warnings()) {
        m_err << "plotvane: warning: " << warning << "\n";
    }
    if (!saved.empty()) {
        m_out << "saved: " << saved << "\n";
    }
    return 0;
}

} // namespace plotvane
