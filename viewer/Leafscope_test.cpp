#include "platform/testkit/TempFolder.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace
{

struct Ran {
    int status;
    std::string out;
};

// Runs the program with its error output joined to its output.
Ran Leafscope(const std::string& environment, const std::string& arguments)
{
    FILE* pipe =
        ::popen(("env " + environment + " " QV_LEAFSCOPE " " + arguments + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 512> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    return {WEXITSTATUS(status), out};
}

constexpr const char* kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

TEST(LeafscopeProgram, WithoutADisplayItSaysSoAndFails)
{
    const Ran run = Leafscope(kNoDisplay, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Leafscope: no display to open the window on (DISPLAY is not set)\n");
}

TEST(LeafscopeProgram, HelpPrintsTheUsageAndOpensNothing)
{
    for (const char* option : {"--help", "-h"}) {
        const Ran run = Leafscope(kNoDisplay, option);
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out.rfind("Usage: Leafscope [--screenshot PICTURE] [FILE]\n", 0), 0u)
            << run.out;
    }
    const Ran missing = Leafscope(kNoDisplay, "--screenshot");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out.rfind("Leafscope: --screenshot needs the file of the picture\n", 0), 0u)
        << missing.out;
}

// The window of a document, pictured: a PNG of the window's size (read from its header).
TEST(LeafscopeProgram, TheScreenshotIsAPictureOfTheWindow)
{
    platform::testkit::TempFolder folder{"leafscope-picture"};
    const auto document = folder.Path() / "config.xml";
    std::ofstream(document) << "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers/>"
                               "</FrameworkConfig>\n";
    const auto picture = folder.Path() / "window.png";
    const Ran run = Leafscope(
        "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + (folder.Path() / "config").string(),
        "--screenshot '" + picture.string() + "' '" + document.string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    std::ifstream file(picture, std::ios::binary);
    std::string header(24, '\0');
    file.read(header.data(), 24);
    ASSERT_EQ(header.substr(1, 3), "PNG");
    const auto number = [&](int at) {
        return (static_cast<unsigned char>(header[at]) << 24) |
               (static_cast<unsigned char>(header[at + 1]) << 16) |
               (static_cast<unsigned char>(header[at + 2]) << 8) |
               static_cast<unsigned char>(header[at + 3]);
    };
    // The viewer's window is 9885 by 10830 twips: at 96 dots an inch about 659 by 722 pixels.
    EXPECT_NEAR(number(16), 659, 40);
    EXPECT_NEAR(number(20), 722, 60);
}

#ifdef QV_X_WINDOW_TOOL
// The program on a configuration with an empty QvLayers, under a virtual display (and a window
// manager, openbox, when asked), and a user's steps: shell lines where $t is the window tool and
// $out the folder. The program's exit status is printed after the steps, or "running" when it
// is still there a minute on: far above what an ending takes on a loaded machine or in the
// sanitized build, so that only a program that does not end meets it. Then the titles of the
// windows left, each after "window: ".
constexpr const char* kEmptyLayers =
    "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers/></FrameworkConfig>\n";

Ran RunAsUser(const platform::testkit::TempFolder& folder, const std::string& steps, bool managed,
              const std::string& configuration = kEmptyLayers, bool waitsForTheEnd = true)
{
    const auto document = folder.Path() / "config.xml";
    std::ofstream(document) << configuration;
    const auto script = folder.Path() / "user.sh";
    std::ofstream(script)
        << "\"$1\" \"$3\" & program=$!\n"
           "trap 'kill $program 2>/dev/null' EXIT\n"
           "t=$2 out=$4\n"
        << steps << "\n"
        << (waitsForTheEnd ? "for i in $(seq 600); do kill -0 $program 2>/dev/null || break; "
                             "sleep 0.1; done\n"
                             "if kill -0 $program 2>/dev/null; then echo running; "
                             "else wait $program; echo \"exit $?\"; fi\n"
                             "\"$t\" windows | sed 's/^/window: /'\n"
                           : "");
    return Leafscope(
        "-u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" +
            (folder.Path() / "config").string() + " xvfb-run -a -s '-screen 0 1280x1024x24' " +
            (managed ? "'" QV_X_WINDOW_TOOL "' managed " : "") + "sh '" + script.string() + "'",
        "'" QV_X_WINDOW_TOOL "' '" + document.string() + "' '" + folder.Path().string() + "'");
}

// Closed with its close box (the window manager's delete message; there is none on the virtual
// display, so the test sends it as one would), the window's program ends with exit 0.
TEST(LeafscopeProgram, ClosingItsWindowEndsTheProgram)
{
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: scripts/install-deps.sh installs it";
    platform::testkit::TempFolder folder{"leafscope-close"};
    const Ran run = RunAsUser(folder, "\"$t\" close Nodrel || echo unseen", false);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("exit 0\n"), std::string::npos) << run.out;
}

// Under a window manager, as a user has the program: a right click on the QvLayers entry and
// Add open the XML Creator; the main window closed with its close box while the Creator is
// open takes the Creator with it, and the program ends with exit 0, leaving no window.
TEST(LeafscopeProgram, ClosingTheMainWindowTakesTheXmlCreatorWithIt)
{
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null && command -v openbox >/dev/null"), 0)
        << "xvfb-run or openbox is missing: scripts/install-deps.sh installs them";
    platform::testkit::TempFolder folder{"leafscope-creator-close"};
    // The tree's second row (QvLayers) lies 184 pixels down the window; Add is the first command
    // it can take.
    const Ran run = RunAsUser(folder,
                              "\"$t\" click Nodrel 60 184 3 && \"$t\" keys Nodrel Down Return &&\n"
                              "\"$t\" owner 'Add QvLayers' >\"$out/owner.txt\" &&\n"
                              "\"$t\" close Nodrel || echo unseen",
                              true);
    std::stringstream owner;
    owner << std::ifstream(folder.Path() / "owner.txt").rdbuf();
    // The Creator was open, over the main window.
    EXPECT_EQ(owner.str().rfind("Nodrel", 0), 0u) << owner.str() << run.out;
    EXPECT_NE(run.out.find("exit 0\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("window: "), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0) << run.out;
}

// A binary PPM picture as the window tool writes it.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    std::array<unsigned char, 3> At(int x, int y) const
    {
        const std::size_t at = 3 * (static_cast<std::size_t>(y) * width + x);
        return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
                static_cast<unsigned char>(rgb[at + 2])};
    }
};

Picture ReadPicture(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    Picture picture;
    std::string magic;
    int depth = 0;
    in >> magic >> picture.width >> picture.height >> depth;
    in.get();
    picture.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (magic != "P6" || picture.rgb.size() != 3u * picture.width * picture.height)
        picture = {};
    return picture;
}

// The tree's rows lie 13 pixels apart from 170 down the window (its top-left entry, the
// document's root).
constexpr int kRootRow = 170, kRowHeight = 13;

// Deleted from its popup, an entry takes its highlight with it: the entry that moves into its
// row is not shown as selected, which nothing describes.
TEST(LeafscopeProgram, AnEntryDeletedLeavesNoEntryHighlighted)
{
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: scripts/install-deps.sh installs it";
    platform::testkit::TempFolder folder{"leafscope-delete"};
    const int note = kRootRow + 2 * kRowHeight;
    const std::string row = " 60 " + std::to_string(note);
    // Note is clicked, then deleted by its popup's Delete (the first entry it enables) and
    // the question's default answer, Yes.
    const Ran run =
        RunAsUser(folder,
                  "\"$t\" click Nodrel" + row +
                      " && \"$t\" picture Nodrel \"$out/before.ppm\" &&\n"
                      "\"$t\" click Nodrel" +
                      row +
                      " 3 && \"$t\" keys Nodrel Down Return &&\n"
                      "\"$t\" keys Nodrel Return && sleep 0.5 &&\n"
                      "\"$t\" picture Nodrel \"$out/after.ppm\"",
                  false,
                  "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers TagName=\"Layers\"/>"
                  "<Note>text</Note><Other/><Last/></FrameworkConfig>\n",
                  false);
    EXPECT_EQ(run.status, 0) << run.out;
    const Picture before = ReadPicture(folder.Path() / "before.ppm");
    const Picture after = ReadPicture(folder.Path() / "after.ppm");
    ASSERT_GT(before.width, 600) << run.out;
    ASSERT_EQ(after.width, before.width);
    // The highlight is the colour right of the clicked entry's caption, which the tree's white
    // and black show nowhere else (a window with the focus or without shows it a shade apart).
    const auto highlight = before.At(400, note);
    const auto counted = [&](const Picture& picture) {
        int pixels = 0;
        for (int y = kRootRow - 8; y < picture.height - 40; ++y)
            for (int x = 10; x < picture.width - 10; ++x) {
                const auto pixel = picture.At(x, y);
                bool near = true;
                for (int i = 0; i < 3; ++i)
                    near = near && std::abs(pixel[i] - highlight[i]) <= 12;
                pixels += near;
            }
        return pixels;
    };
    EXPECT_GT(counted(before), 500);
    EXPECT_EQ(counted(after), 0);
}

// The XML Creator opens on the middle of the screen, wherever the window it was opened from
// lies: here moved to the screen's corner.
TEST(LeafscopeProgram, TheXmlCreatorOpensOnTheMiddleOfTheScreen)
{
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: scripts/install-deps.sh installs it";
    platform::testkit::TempFolder folder{"leafscope-creator-place"};
    // The root is a QvLayers element: its popup's first enabled entry is Add.
    const Ran run =
        RunAsUser(folder,
                  "\"$t\" move Nodrel 0 0 && \"$t\" geometry Nodrel >\"$out/main.txt\" &&\n"
                  "\"$t\" click Nodrel 60 " +
                      std::to_string(kRootRow) +
                      " 3 && \"$t\" keys Nodrel Down Return &&\n"
                      "\"$t\" geometry 'Add QvLayers' >\"$out/creator.txt\"",
                  false, "<QvLayers TagName=\"Layers\"/>\n", false);
    EXPECT_EQ(run.status, 0) << run.out;
    int x = 0, y = 0, width = 0, height = 0;
    std::ifstream(folder.Path() / "main.txt") >> x >> y >> width >> height;
    ASSERT_GT(width, 0) << run.out;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    const double mainCentre = x + width / 2.0;
    x = y = width = height = 0;
    std::ifstream(folder.Path() / "creator.txt") >> x >> y >> width >> height;
    ASSERT_GT(width, 0) << run.out;
    EXPECT_NEAR(x + width / 2.0, 640, 2);
    EXPECT_NEAR(y + height / 2.0, 512, 2);
    EXPECT_GT(std::abs(x + width / 2.0 - mainCentre), 100); // not over the window it came from
}
#endif

} // namespace
