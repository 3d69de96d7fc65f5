/*
 * Checks that settings survive a round trip through the INI file and that application names cannot
 * lead out of the settings folder. The fixture places the configuration folder inside a folder of
 * the test's own, so the user's real settings are not involved. The first test builds on its own
 * earlier steps, so their order matters.
 */
#include "platform/com/Error.h"
#include "platform/sys/TestFolder.h"
#include "platform/sys/UserSettings.h"

namespace platform::sys
{
namespace
{

using UserSettings = test::SysTest;

TEST_F(UserSettings, SavedSettingsReadBackExactly)
{
    EXPECT_EQ(GetSetting("Quellith9", "Fill", "ZLimit", "none"), "none");
    SaveSetting("Quellith9", "Fill", "ZLimit", "12.5");
    // Outer blanks and, on the next line, enclosing quotes are what INI reading would strip if
    // they were saved unprotected.
    SaveSetting("Quellith9", "Fill", "Folder", "  /data/with blanks/  ");
    SaveSetting("Quellith9", "Fill", "Quoted", "\"as typed\"");
    SaveSetting("Quellith9", "Colours", "Back", "255");
    struct Case {
        const char* key;
        const char* value;
    };
    // Reads back with the case of the application, section and first key changed, to show that
    // none of them matters.
    for (const Case& c : {Case{"zlimit", "12.5"}, Case{"Folder", "  /data/with blanks/  "},
                          Case{"Quoted", "\"as typed\""}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetSetting("QUELLITH9", "fill", c.key), c.value);
    }
    EXPECT_EQ(SettingsFile("Quellith9"), Root() / "home" / ".config" / "qvtools" / "quellith9.ini");
    EXPECT_EQ(
        GetAllSettings("Quellith9", "Fill"),
        (std::vector<std::pair<std::string, std::string>>{
            {"ZLimit", "12.5"}, {"Folder", "  /data/with blanks/  "}, {"Quoted", "\"as typed\""}}));

    DeleteSetting("Quellith9", "Fill", "ZLimit");
    EXPECT_EQ(GetSetting("Quellith9", "Fill", "ZLimit", "gone"), "gone");
    // Without a key the whole section goes; "Colours" in the same file must remain, as checked
    // below.
    DeleteSetting("Quellith9", "Fill");
    EXPECT_TRUE(GetAllSettings("Quellith9", "Fill").empty());
    EXPECT_EQ(GetSetting("Quellith9", "Colours", "Back"), "255");
    DeleteSetting("Quellith9", "Nothing", "here"); // nothing to delete is fine
}

TEST_F(UserSettings, ApplicationNamesCannotLeaveTheSettingsFolder)
{
    // Covers an empty name, leading dots and both separators; each must be refused before anything
    // is saved.
    for (const char* application : {"", "..", ".hidden", "../escape", "a/b", "a\\b"}) {
        SCOPED_TRACE(application);
        try {
            SaveSetting(application, "S", "k", "v");
            ADD_FAILURE() << "saved";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), "\"" + std::string(application) +
                                           "\" cannot be the name of an application's settings.");
        }
    }
}

} // namespace
} // namespace platform::sys
