/*
 * Drives the opener through its public functions, on files written under the fixture's Root(). The
 * first test passes targets that must be refused, the second passes ones that must be recorded in
 * order, and the third opens nothing but asks IsHeadless under changing settings.
 */
#include "platform/com/Error.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/sys/TestFolder.h"
#include "platform/testkit/EnvironmentVariable.h"

namespace platform::sys
{
namespace
{

namespace fs = std::filesystem;

using DocumentOpener = test::SysTest;

TEST_F(DocumentOpener, RefusesAnythingButADocument)
{
    const fs::path folder = Root() / "docs";
    WriteFile(folder / "tool.exe", "MZ");
    // Refused for its extension, which is tested before the first bytes are read; the reason
    // expected below is therefore not the one for programs.
    WriteFile(folder / "script.sh", "#!/bin/sh\n");
    WriteFile(folder / "macros.xlsm", "PK");
    // This file and the next carry document extensions, so only their first bytes can give them
    // away.
    WriteFile(folder / "disguised.pdf", "#!/bin/sh\necho hi\n");
    // The literal is split because a hex escape takes every hex digit that follows it, and "E" is
    // one. The length 4 covers the byte 0x7f and the three letters.
    WriteFile(folder / "elf.html", std::string("\x7f"
                                               "ELF",
                                               4));
    // Name and content are those of a document, so the refusal has to come from the execute bit
    // added next.
    WriteFile(folder / "runnable.txt", "text");
    fs::permissions(folder / "runnable.txt", fs::perms::owner_exec, fs::perm_options::add);
    // The extension would pass; the folder must be refused earlier, by the test for a regular
    // file.
    fs::create_directories(folder / "folder.html");

    struct Case {
        std::string target;
        std::string reason;
    };
    // The targets after the empty one are not accepted as web addresses, by their scheme or by a
    // character such as a blank, "$" or a quote. They are then looked up as paths, hence "the file
    // does not exist".
    const Case cases[] = {
        {(folder / "tool.exe").string(), "it is not a document the system can show"},
        {(folder / "script.sh").string(), "it is not a document the system can show"},
        {(folder / "macros.xlsm").string(), "it is not a document the system can show"},
        {(folder / "disguised.pdf").string(), "it is a program, and programs are never run"},
        {(folder / "elf.html").string(), "it is a program, and programs are never run"},
        {(folder / "runnable.txt").string(), "it is a program, and programs are never run"},
        {(folder / "folder.html").string(), "it is not a file"},
        {(folder / "missing.pdf").string(), "the file does not exist"},
        {"", "no document is named"},
        {"javascript:alert(1)", "the file does not exist"},
        {"file:///bin/sh", "the file does not exist"},
        {"https://example.org/a b", "the file does not exist"},
        {"https://example.org/$(reboot)", "the file does not exist"},
        {"http://example.org/'quoted'", "the file does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            OpenDocument(c.target);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), platform::errors::kInvalidArgument);
            EXPECT_EQ(e.Description(), "\"" + c.target + "\" is not opened: " + c.reason + ".");
        }
    }
    // None of the refused targets may have left an entry in the record.
    EXPECT_TRUE(OpenedDocuments().empty());
}

TEST_F(DocumentOpener, HeadlessModeRecordsWhatWouldBeOpened)
{
    const fs::path folder = Root() / "docs";
    WriteFile(folder / "Help.HTML", "<html></html>");
    WriteFile(folder / "manual.pdf", "%PDF-1.4");
    WriteFile(folder / "RC_W_1234_202701011140.xlsx", "PK");
    OpenDocument((folder / "manual.pdf").string());
    OpenDocument((folder / "RC_W_1234_202701011140.xlsx").string());
    // Found only if NormalizePath takes the backslash for a separator; the extension in capitals
    // must match as well.
    OpenHelpFile(folder.string() + "\\Help.HTML", "Fill sinks");
    // The scheme is recognised in capitals, and the address is expected back unchanged.
    OpenDocument("HTTPS://example.org/help");
    OpenDocument("https://example.org/help?topic=fill%20sinks&lang=en#top");
    // The expected paths are canonical because CheckedTarget resolves links, and the test folder
    // itself may be reached through one.
    EXPECT_EQ(OpenedDocuments(),
              (std::vector<OpenedDocument>{
                  {fs::canonical(folder / "manual.pdf").string(), ""},
                  {fs::canonical(folder / "RC_W_1234_202701011140.xlsx").string(), ""},
                  {fs::canonical(folder / "Help.HTML").string(), "Fill sinks"},
                  {"HTTPS://example.org/help", ""},
                  {"https://example.org/help?topic=fill%20sinks&lang=en#top", ""}}));
}

TEST_F(DocumentOpener, HeadlessUnlessTheEnvironmentGivesADisplay)
{
    // While headless holds a value IsHeadless returns it at once, so it is cleared to let the
    // environment decide.
    SysContext::Instance().headless.reset();
    // The answers are kept here and checked after the block, when the variables have their former
    // values again.
    bool withoutDisplay = false, withDisplay = false, forced = false, setByHost = false;
    {
        // Each is put back as it was, whatever the test sets it to in between.
        const testkit::EnvironmentVariable wayland("WAYLAND_DISPLAY", nullptr);
        const testkit::EnvironmentVariable display("DISPLAY", nullptr);
        const testkit::EnvironmentVariable headless("QV_HEADLESS", nullptr);
        withoutDisplay = IsHeadless();
        ::setenv("DISPLAY", ":0", 1);
        withDisplay = IsHeadless();
        ::setenv("QV_HEADLESS", "1", 1);
        forced = IsHeadless();
        // QV_HEADLESS is still "1" at this point, so a false answer shows that the context's
        // setting goes before the environment.
        SysContext::Instance().headless = false;
        setByHost = IsHeadless();
    }
    EXPECT_TRUE(withoutDisplay);
    EXPECT_FALSE(withDisplay);
    EXPECT_TRUE(forced);
    EXPECT_FALSE(setByHost);
}

} // namespace
} // namespace platform::sys
