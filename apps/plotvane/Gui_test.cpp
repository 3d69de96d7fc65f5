// Runs `plotvane gui` as a process: without a display it says so; under a virtual X display
// (Debian's xvfb-run) the real window opens a terrain document and writes its picture, and a
// user's keys and clicks open the XML Manager and a question of it.
#include "platform/raster/Grid.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/testkit/TempFolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gdal.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct Result {
    int status = -1;
    std::string err;
};

class GuiTest : public testing::Test
{
  protected:
    // Runs a shell command line, its error output kept.
    Result Shell(const std::string& line)
    {
        const fs::path err = folder.Path() / "err.txt";
        const int raw = std::system((line + " 2>" + Quote(err.string()) + " >/dev/null").c_str());
        std::stringstream text;
        text << std::ifstream(err).rdbuf();
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }
    std::string Plotvane() const
    {
        return Quote(QV_PLOTVANE) + " --plugins " + Quote(QV_PLUGIN_FOLDER);
    }

    // The window of a document, 1000 x 700 pixels, pictured under a virtual display and opened
    // as another program reads the picture (nullptr, the failure noted, when there is none).
    GDALDatasetH WindowPicture(const fs::path& document)
    {
        const fs::path picture = folder.Path() / "window.png";
        const Result shown = Shell("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a -s "
                                   "'-screen 0 1280x900x24' " +
                                   Plotvane() + " --size 1000x700 --screenshot " +
                                   Quote(picture.string()) + " gui " + Quote(document.string()));
        if (shown.status != 0) {
            ADD_FAILURE() << shown.err;
            return nullptr;
        }
        GDALAllRegister();
        return GDALOpen(picture.string().c_str(), GA_ReadOnly);
    }

    platform::testkit::TempFolder folder{"qvgui"};
};

TEST_F(GuiTest, WithoutADisplayItSaysSoInOneLine)
{
    const Result result =
        Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Plotvane() + " gui");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "plotvane: no display to open the window on (DISPLAY is not set; try xvfb-run)\n");
    const Result dead =
        Shell("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 " + Plotvane() + " gui");
    EXPECT_EQ(dead.status, 1);
    EXPECT_EQ(dead.err, "plotvane: no display to open the window on (nothing answers on DISPLAY "
                        ":4242)\n");
}

TEST_F(GuiTest, TheWindowOpensATerrainDocumentUnderAVirtualDisplayAndPicturesIt)
{
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: scripts/install-deps.sh installs it";
    // A grid of a valley, 200 x 150 cells of 30 m in UTM 13 N, added to a new document.
    platform::raster::Grid<float> dem(
        platform::raster::GridGeometry{500000, 4100000, 30, 200, 150});
    for (std::int64_t row = 0; row < 150; ++row) {
        for (std::int64_t col = 0; col < 200; ++col) {
            dem(row, col) = static_cast<float>(1500 + std::abs(col - 100) * 3 + row * 2);
        }
    }
    const fs::path grid = folder.Path() / "dem.tif";
    const fs::path document = folder.Path() / "terrain.qmd";
    platform::testkit::WriteGeoTiff(grid, dem);
    ASSERT_EQ(
        Shell(Plotvane() + " add " + Quote(document.string()) + " " + Quote(grid.string())).status,
        0);

    // The picture is a PNG of the window, as another program reads it.
    GDALDatasetH png = WindowPicture(document);
    ASSERT_NE(png, nullptr);
    EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(png)), "PNG");
    EXPECT_EQ(GDALGetRasterXSize(png), 1000);
    EXPECT_EQ(GDALGetRasterYSize(png), 700);
    ASSERT_GE(GDALGetRasterCount(png), 3);
    // The middle of the window is the map, where the grid's stretch shows many shades.
    std::vector<std::uint8_t> band(200 * 100);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(png, 1), GF_Read, 500, 300, 200, 100, band.data(), 200,
                           100, GDT_Byte, 0, 0),
              CE_None);
    EXPECT_GT(std::set<std::uint8_t>(band.begin(), band.end()).size(), 20u);
    GDALClose(png);
}

// A layer without a renderer is drawn in a colour of its own; the picture of the window shows
// that colour beside the layer's name in the table of contents (the window's left part), not a
// picture of a layer in general.
TEST_F(GuiTest, ALayerWithoutARendererShowsItsMapColourInTheContents)
{
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: scripts/install-deps.sh installs it";
    const fs::path areas = folder.Path() / "areas.geojson";
    std::ofstream(areas) << R"({"type": "FeatureCollection", "features": [{"type": "Feature",
 "properties": {"id": 1}, "geometry": {"type": "Polygon", "coordinates": [[[500000.5, 4100000.25],
 [500300.5, 4100000.25], [500300.5, 4100200.25], [500000.5, 4100200.25],
 [500000.5, 4100000.25]]]}}]})";
    const fs::path gpkg = folder.Path() / "areas.gpkg";
    ASSERT_EQ(Shell("ogr2ogr -f GPKG -a_srs EPSG:32613 -nln Lakes " + Quote(gpkg.string()) + " " +
                    Quote(areas.string()))
                  .status,
              0);
    const fs::path document = folder.Path() / "lakes.qmd";
    ASSERT_EQ(Shell(Plotvane() + " add " + Quote(document.string()) + " " + Quote(gpkg.string()) +
                    " Lakes")
                  .status,
              0);
    GDALDatasetH png = WindowPicture(document);
    ASSERT_NE(png, nullptr);
    ASSERT_GE(GDALGetRasterCount(png), 3);
    const int width = GDALGetRasterXSize(png), height = GDALGetRasterYSize(png);
    std::vector<std::vector<std::uint8_t>> bands(3, std::vector<std::uint8_t>(width * height));
    for (int band = 0; band < 3; ++band) {
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(png, band + 1), GF_Read, 0, 0, width, height,
                               bands[band].data(), width, height, GDT_Byte, 0, 0),
                  CE_None);
    }
    GDALClose(png);
    const auto colour = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        return std::array<int, 3>{bands[0][at], bands[1][at], bands[2][at]};
    };
    // The map fills the window's right part, the polygon the map's middle.
    const auto drawn = colour(width * 2 / 3, height / 2);
    ASSERT_NE(drawn, (std::array<int, 3>{255, 255, 255}));
    int shownBesideTheName = 0;
    for (int y = height / 5; y < height * 9 / 10; ++y) {
        for (int x = 0; x < width / 4; ++x) {
            shownBesideTheName += colour(x, y) == drawn;
        }
    }
    EXPECT_GE(shownBesideTheName, 40); // the swatch's inside: some 10 x 8 pixels
}

#ifdef QV_X_WINDOW_TOOL
// The titles of a file's lines.
std::vector<std::string> Lines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Where a window whose title starts with the text is stacked (0 at the bottom), or -1.
int StackedAt(const std::vector<std::string>& stacking, const std::string& title)
{
    for (std::size_t i = 0; i < stacking.size(); ++i) {
        if (stacking[i].rfind(title, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A user at the window of `plotvane gui` on a new document map.qmd, under a virtual display:
// the steps are shell lines, where $t is the window tool and $out the test's folder. The
// program's exit status is printed to the error output after the steps, or "running" when it
// is still there a minute on; whatever happens it is ended. Under a window manager (openbox)
// when asked.
class WindowUserTest : public GuiTest
{
  protected:
    // The document holds the grid when one is given; the window then opens 1000 x 700 pixels
    // large, so that all of it is on the screen and can be pictured.
    Result RunAsUser(const std::string& steps, bool managed, const fs::path& grid = {})
    {
        const fs::path document = folder.Path() / "map.qmd";
        const std::string made =
            grid.empty() ? " new " + Quote(document.string())
                         : " add " + Quote(document.string()) + " " + Quote(grid.string());
        if (Shell(Plotvane() + made).status != 0) {
            return {-1, "plotvane" + made + " failed"};
        }
        created = fs::last_write_time(document);
        std::stringstream text;
        text << std::ifstream(document).rdbuf();
        madeText = text.str();
        const fs::path script = folder.Path() / "user.sh";
        std::ofstream(script) << "\"$1\" --plugins \"$2\" "
                              << (grid.empty() ? "" : "--size 1000x700 ")
                              << "gui \"$3\" & program=$!\n"
                                 "trap 'kill $program 2>/dev/null' EXIT\n"
                                 "t=$4 out=$5\n"
                              << steps
                              << "\nfor i in $(seq 600); do kill -0 $program 2>/dev/null || "
                                 "break; sleep 0.1; done\n"
                                 "if kill -0 $program 2>/dev/null; then echo running >&2; "
                                 "else wait $program; echo \"exit $?\" >&2; fi\n";
        return Shell("env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" +
                     Quote((folder.Path() / "config").string()) +
                     " xvfb-run -a -s '-screen 0 1280x1024x24' " +
                     (managed ? Quote(QV_X_WINDOW_TOOL) + " managed " : std::string()) + "sh " +
                     Quote(script.string()) + " " + Quote(QV_PLOTVANE) + " " +
                     Quote(QV_PLUGIN_FOLDER) + " " + Quote(document.string()) + " " +
                     Quote(QV_X_WINDOW_TOOL) + " " + Quote(folder.Path().string()));
    }
    void SetUp() override
    {
        ASSERT_EQ(std::system("command -v xvfb-run >/dev/null && command -v openbox >/dev/null"), 0)
            << "xvfb-run or openbox is missing: scripts/install-deps.sh installs them";
    }

    // A grid of 50 x 40 cells of 30 m in UTM 13 N, a valley with one sink, beside the document.
    fs::path Valley()
    {
        platform::raster::Grid<float> dem(
            platform::raster::GridGeometry{500000, 4100000, 30, 50, 40});
        for (std::int64_t row = 0; row < 40; ++row) {
            for (std::int64_t col = 0; col < 50; ++col) {
                dem(row, col) = static_cast<float>(1500 + std::abs(col - 25) * 3 + row * 2);
            }
        }
        dem(20, 20) -= 20.0f;
        const fs::path grid = folder.Path() / "dem.tif";
        platform::testkit::WriteGeoTiff(grid, dem);
        return grid;
    }
    // What `plotvane show` prints of the document, as another process reads it.
    std::string Shown()
    {
        const fs::path listing = folder.Path() / "shown.txt";
        if (Shell("{ " + Plotvane() + " show " + Quote((folder.Path() / "map.qmd").string()) +
                  " >" + Quote(listing.string()) + "; }")
                .status != 0) {
            return "plotvane show failed";
        }
        std::stringstream text;
        text << std::ifstream(listing).rdbuf();
        return text.str();
    }

    fs::file_time_type created; // when the document was made
    std::string madeText;       // what it held then
};

// The shades of the map's part of a picture of the window (1000 x 700 pixels, a binary PPM
// file): right of the table of contents, below the toolbars, above the status bar. Empty when
// it cannot be read.
std::set<std::array<int, 3>> MapShades(const fs::path& picture)
{
    std::ifstream in(picture, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    std::vector<char> pixels(static_cast<std::size_t>(width) * height * 3);
    std::set<std::array<int, 3>> shades;
    if (!in || magic != "P6" || maximum != 255 || width < 1000 || height < 700 ||
        !in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()))) {
        return shades;
    }
    for (int y = 160; y < 660; ++y) {
        for (int x = 300; x < 980; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            shades.insert({static_cast<unsigned char>(pixels[at]),
                           static_cast<unsigned char>(pixels[at + 1]),
                           static_cast<unsigned char>(pixels[at + 2])});
        }
    }
    return shades;
}

// Under a window manager, a tool run from the menu bar that adds a layer marks the document:
// the user's keys and clicks open Terrain Preprocessing > Fill Sinks on a document holding a
// grid, press its OK and the OK of the message that the run succeeded; the title then shows the
// mark, and Ctrl+Q asks whether to save the changes. Save keeps the filled grid's layer in the
// document, Discard leaves the document as it was made.
TEST_F(WindowUserTest, ALayerAToolAddedIsSavedAtQuitWhenTheUserSaysSo)
{
    // Terrain Preprocessing is the menu bar's eighth menu, Fill Sinks its fourth command; the
    // form's OK button lies 64, 186 pixels into it. The message of the run has the form's title.
    // In the question Save has the focus, Discard is next.
    for (const auto& [answer, keys, saved] :
         {std::tuple{"Save", "Return", true}, {"Discard", "Tab Return", false}}) {
        SCOPED_TRACE(answer);
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            fs::remove_all(entry.path());
        }
        const Result run = RunAsUser(
            std::string("\"$t\" click map.qmd 20 8 &&\n"
                        "\"$t\" keys map.qmd Right Right Right Right Right Right Right Down Down "
                        "Down Return &&\n"
                        "\"$t\" click 'Fill Sinks' 64 186 && sleep 2 &&\n"
                        "\"$t\" keys 'Fill Sinks' Return &&\n"
                        "\"$t\" geometry 'map.qmd* - ' >/dev/null &&\n"
                        "\"$t\" keys map.qmd Control+q &&\n"
                        "\"$t\" stacking =Plotvane >\"$out/question.txt\" &&\n"
                        "\"$t\" keys =Plotvane ") +
                keys,
            true, Valley());
        const auto stacking = Lines(folder.Path() / "question.txt");
        EXPECT_NE(std::find(stacking.begin(), stacking.end(), "Plotvane"), stacking.end())
            << run.err;
        EXPECT_NE(std::find(stacking.begin(), stacking.end(), "map.qmd* - Plotvane"),
                  stacking.end())
            << run.err;
        EXPECT_NE(run.err.find("exit 0\n"), std::string::npos) << run.err;
        const std::string shown = Shown();
        EXPECT_EQ(shown.find("raster layer NerinDEM: GeoTIFF ") != std::string::npos, saved)
            << shown;
        EXPECT_NE(shown.find("raster layer dem: GeoTIFF "), std::string::npos) << shown;
        if (!saved) {
            std::stringstream text;
            text << std::ifstream(folder.Path() / "map.qmd").rdbuf();
            EXPECT_EQ(text.str(), madeText);
        }
    }
}

// Under a window manager, Toolgrove > Add New Map makes the new map the one the view draws: on a
// document whose map shows a grid, the user's keys open the command and type the name
// "Second"; the picture of the window's map part is then the new, empty map's white alone.
TEST_F(WindowUserTest, AddNewMapShowsTheNewEmptyMap)
{
    // Toolgrove is the last menu before Help, Add New Map its second command; the input box is
    // titled with the program's name alone. Closed, the window asks whether to save the added
    // map, answered Discard.
    const Result run = RunAsUser("sleep 1 && \"$t\" picture map.qmd \"$out/before.ppm\" &&\n"
                                 "\"$t\" keys map.qmd Alt Left Left Down Down Return &&\n"
                                 "\"$t\" keys =Plotvane Shift+s e c o n d Return &&\n"
                                 "\"$t\" gone =Plotvane && sleep 1 &&\n"
                                 "\"$t\" picture map.qmd \"$out/after.ppm\" &&\n"
                                 "\"$t\" close map.qmd && \"$t\" keys =Plotvane Tab Return",
                                 true, Valley());
    EXPECT_GT(MapShades(folder.Path() / "before.ppm").size(), 20u) << run.err;
    EXPECT_EQ(MapShades(folder.Path() / "after.ppm"),
              (std::set<std::array<int, 3>>{{255, 255, 255}}))
        << run.err;
    EXPECT_NE(run.err.find("exit 0\n"), std::string::npos) << run.err;
}

// With no window manager to keep it on top, a dialog the XML Manager opens is owned by the XML
// Manager's window (not the main window's, which the XML Manager covers): the user's keys open
// Toolgrove > XML Manager... from the menu bar, a right-click on the tree's first entry its
// commands, and InsertNode asks the name of the node in an input box titled with the program's
// name alone.
TEST_F(WindowUserTest, AQuestionOfTheXmlManagerIsOwnedByItsWindow)
{
    // Toolgrove is the last menu before Help, XML Manager... its fourth command; the tree's first
    // row lies 180 pixels down the window; InsertNode is the sixth command a node without
    // layers can take.
    const Result run = RunAsUser("\"$t\" keys map.qmd Alt Left Left Down Down Down Down Return &&\n"
                                 "\"$t\" click Nodrel 30 180 3 &&\n"
                                 "\"$t\" keys Nodrel Down Down Down Down Down Down Return &&\n"
                                 "\"$t\" owner =Plotvane >\"$out/owner.txt\" &&\n"
                                 "\"$t\" keys =Plotvane Escape &&\n"
                                 "\"$t\" close Nodrel && sleep 0.5 && \"$t\" close map.qmd",
                                 false);
    EXPECT_EQ(Lines(folder.Path() / "owner.txt"),
              std::vector<std::string>{"Nodrel - Toolgrove \u2014 Plotvane"})
        << run.err;
    // Closed, the XML Manager and then the main window end the program.
    EXPECT_NE(run.err.find("exit 0\n"), std::string::npos) << run.err;
}

// Under a window manager (openbox), which keeps the topmost XML Manager above the program's
// other windows: a modal dialog or form opened from the main window shows above the XML
// Manager, whatever opened it. A user's keys and clicks open Toolgrove > XML Manager..., delete
// an entry of its tree (its question answered Yes), open File > Save As... (Esc) and Terrain
// Preprocessing > Fill Sinks (closed), and close the main window, which asks whether to save
// the changed document; the window manager's stacking is read at each, and the question
// answered Save ends the program with exit 0, the document saved.
TEST_F(WindowUserTest, DialogsOfTheMainWindowShowAboveTheXmlManagerUnderAWindowManager)
{
    // The XML Manager's tree shows the configuration's root and its two children, the last
    // 196 pixels down the window; Delete is the first command it can take. File is the menu
    // bar's first menu, Save As... its fourth command; Terrain Preprocessing is the eighth menu,
    // Fill Sinks its fourth command.
    const Result run = RunAsUser(
        "\"$t\" keys map.qmd Alt Left Left Down Down Down Down Return &&\n"
        "\"$t\" click Nodrel 60 196 3 && \"$t\" keys Nodrel Down Return &&\n"
        "\"$t\" stacking =Plotvane >\"$out/delete.txt\" &&\n"
        "\"$t\" keys =Plotvane Return &&\n"
        "\"$t\" click map.qmd 20 8 && \"$t\" keys map.qmd Down Down Down Down Return &&\n"
        "\"$t\" stacking 'Save As' >\"$out/saveas.txt\" &&\n"
        "\"$t\" keys 'Save As' Escape &&\n"
        "\"$t\" click map.qmd 20 8 &&\n"
        "\"$t\" keys map.qmd Right Right Right Right Right Right Right Down Down Down Return &&\n"
        "\"$t\" stacking 'Fill Sinks' >\"$out/fillsinks.txt\" &&\n"
        "\"$t\" close 'Fill Sinks' && \"$t\" close map.qmd &&\n"
        "\"$t\" stacking =Plotvane >\"$out/question.txt\" &&\n"
        "\"$t\" keys =Plotvane Return",
        true);
    for (const auto& [file, dialog] : {std::pair{"delete.txt", "Plotvane"},
                                       {"saveas.txt", "Save As"},
                                       {"fillsinks.txt", "Fill Sinks"},
                                       {"question.txt", "Plotvane"}}) {
        SCOPED_TRACE(file);
        const auto stacking = Lines(folder.Path() / file);
        std::string listed;
        for (const auto& title : stacking) {
            listed += title + "\n";
        }
        const int manager = StackedAt(stacking, "Nodrel - Toolgrove");
        ASSERT_GE(manager, 0) << listed << run.err;
        EXPECT_GT(StackedAt(stacking, dialog), manager) << listed;
        EXPECT_LT(StackedAt(stacking, "map.qmd"), manager) << listed;
    }
    EXPECT_NE(run.err.find("exit 0\n"), std::string::npos) << run.err;
    // Saved by the answer (the tool run since put its configuration back in, so the document
    // is read for its time).
    EXPECT_NE(fs::last_write_time(folder.Path() / "map.qmd"), created)
        << "the answer Save saved nothing";
}

// Under a window manager: the XML Manager closed while its XML Creator is open takes the
// Creator with it, so that no window is left to change the configuration unseen; the main
// window closed then ends the program with exit 0. A user's keys and clicks open Toolgrove >
// XML Manager..., open DefaultConfig and its TemplateView in the tree, and Add on its QvLayers.
TEST_F(WindowUserTest, ClosingTheXmlManagerTakesItsXmlCreatorWithIt)
{
    // DefaultConfig is the tree's second row, 182 pixels down the window; opened with its
    // TemplateView, QvLayers is the fourth, 209 pixels down. Add is its first command.
    const Result run =
        RunAsUser("\"$t\" keys map.qmd Alt Left Left Down Down Down Down Return &&\n"
                  "\"$t\" click Nodrel 60 182 && \"$t\" keys Nodrel Right Down Right &&\n"
                  "\"$t\" click Nodrel 90 209 3 && \"$t\" keys Nodrel Down Return &&\n"
                  "\"$t\" owner 'Add QvLayers' >\"$out/owner.txt\" &&\n"
                  "\"$t\" close Nodrel && \"$t\" gone Nodrel &&\n"
                  "\"$t\" windows >\"$out/windows.txt\" &&\n"
                  "\"$t\" close map.qmd",
                  true);
    // The Creator was open, over the XML Manager; with it closed only the main window is left.
    const auto owner = Lines(folder.Path() / "owner.txt");
    ASSERT_EQ(owner.size(), 1u) << run.err;
    EXPECT_EQ(owner[0].rfind("Nodrel - Toolgrove", 0), 0u) << owner[0];
    EXPECT_EQ(Lines(folder.Path() / "windows.txt"), std::vector<std::string>{"map.qmd - Plotvane"})
        << run.err;
    EXPECT_NE(run.err.find("exit 0\n"), std::string::npos) << run.err;
}
#endif

} // namespace
