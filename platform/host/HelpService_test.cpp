/*
 * Checks which files HelpService accepts and the exact message for each refusal, using real files
 * in a temporary folder and a sibling of it. One service goes through the whole test, first
 * without help folders and then with two, so the order of the steps matters. A viewer that
 * collects requests takes the place of the desktop's opener, and its list is compared at the end.
 */
#include "platform/com/Error.h"
#include "platform/host/HelpService.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace platform::host
{
namespace
{

TEST(HelpServiceTest, OnlyHelpDocumentsAreShownAndNothingIsRun)
{
    // The process id keeps test processes running at the same time out of each other's folders.
    const auto folder =
        std::filesystem::temp_directory_path() / ("qv_help_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Basinkit.html") << "<html></html>";
    std::ofstream(folder / "tool.sh") << "#!/bin/sh\n";
    std::ofstream(folder / "Old.HLP") << "x";
    // The sibling's name starts with the folder's full name, so a check by text prefix would
    // wrongly take elsewhere.pdf for a file of the help folder.
    const auto other = folder.string() + "_other";
    std::filesystem::create_directories(other);
    std::ofstream(other + "/elsewhere.pdf") << "x";
    HelpService help;
    try {
        // The file exists and has an accepted extension, so the lack of help folders is the only
        // reason left to refuse it. No viewer is needed yet, as the call throws before showing
        // anything.
        help.Show((folder / "Basinkit.html").string(), "WshParams");
        ADD_FAILURE() << "shown without help folders";
    } catch (const Error& error) {
        EXPECT_EQ(error.Description(), "The help file \"" + (folder / "Basinkit.html").string() +
                                           "\" is not opened: the host has no help folder.");
    }
    const auto help2 = folder / "help";
    std::filesystem::create_directories(help2);
    std::ofstream(help2 / "Quellith.html") << "<html></html>";
    // Quellith.html lies only in the second folder, so finding it by its bare name proves that the
    // search goes on past the first.
    help.SetHelpFolders({folder.string(), help2.string()});
    std::vector<HelpRequest> shown;
    help.Viewer = [&](const HelpRequest& request) { shown.push_back(request); };
    help.Show((folder / "Basinkit.html").string(), "WshParams", 112);
    // A bare name is looked for in the help folders, whatever the current folder holds.
    const auto current = std::filesystem::current_path();
    // Puts a file of the same name in the current folder; the request must still resolve to the
    // copy in help2.
    std::filesystem::current_path(other);
    std::ofstream("Quellith.html") << "<html>planted</html>";
    help.Show("Quellith.html", "FlowDirection");
    // Goes back before the sibling folder, current until here, is removed at the end.
    std::filesystem::current_path(current);
    struct Case {
        std::string file;
        std::string message;
    };
    // Relative names that fail are reported as being in none of the folders, even "../", which
    // leads to an existing file. Absolute ones get a message of their own for a file outside the
    // folders and for one that does not exist. Old.HLP shows that lower-casing the extension does
    // not let an unlisted one in.
    const Case cases[] = {
        {"Missing.html", "The help file \"Missing.html\" is in none of the help folders (" +
                             folder.string() + ", " + help2.string() + ")."},
        {"../" + folder.filename().string() + "_other/elsewhere.pdf",
         "The help file \"../" + folder.filename().string() +
             "_other/elsewhere.pdf\" is in none of the help folders (" + folder.string() + ", " +
             help2.string() + ")."},
        {(folder / "tool.sh").string(),
         "The help file \"" + (folder / "tool.sh").string() +
             "\" is not in a format the help can show (HTML, PDF or text) and is not opened."},
        {(folder / "Old.HLP").string(),
         "The help file \"" + (folder / "Old.HLP").string() +
             "\" is not in a format the help can show (HTML, PDF or text) and is not opened."},
        {(folder / ".." / (folder.filename().string() + "_other") / "elsewhere.pdf").string(),
         "The help file \"" +
             (folder / ".." / (folder.filename().string() + "_other") / "elsewhere.pdf").string() +
             "\" is outside the help folders and is not opened."},
        {(folder / "gone.pdf").string(),
         "The help file \"" + (folder / "gone.pdf").string() + "\" does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            help.Show(c.file, "x");
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
    // Exactly two entries: no refused case reached the viewer, and the context id is 112 where
    // given and 0 by default.
    EXPECT_EQ(shown,
              (std::vector<HelpRequest>{{(folder / "Basinkit.html").string(), "WshParams", 112},
                                        {(help2 / "Quellith.html").string(), "FlowDirection", 0}}));
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(other);
}

} // namespace
} // namespace platform::host
