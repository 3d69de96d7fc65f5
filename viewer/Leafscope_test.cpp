#include "platform/testkit/TempFolder.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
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
Ran RunAsUser(const platform::testkit::TempFolder& folder, const std::string& steps, bool managed)
{
    const auto document = folder.Path() / "config.xml";
    std::ofstream(document) << "<FrameworkConfig TagName=\"FrameworkConfig\"><QvLayers/>"
                               "</FrameworkConfig>\n";
    const auto script = folder.Path() / "user.sh";
    std::ofstream(script) << "\"$1\" \"$3\" & program=$!\n"
                             "trap 'kill $program 2>/dev/null' EXIT\n"
                             "t=$2 out=$4\n"
                          << steps
                          << "\nfor i in $(seq 600); do kill -0 $program 2>/dev/null || break; "
                             "sleep 0.1; done\n"
                             "if kill -0 $program 2>/dev/null; then echo running; "
                             "else wait $program; echo \"exit $?\"; fi\n"
                             "\"$t\" windows | sed 's/^/window: /'\n";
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
#endif

} // namespace
