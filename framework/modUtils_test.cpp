/*
 * Checks how PathInFolder treats relative and absolute locations, and what getWorkspacePath
 * returns and writes for a workspace created in a temporary folder.
 */
#include "framework/modUtils.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace framework
{
namespace
{

TEST(modUtilsTest, ALocationIsPutInAFolderOnlyWhenRelative)
{
    struct Case {
        const char *folder, *location, *path;
    };
    // The absolute rows cover a leading slash, a leading double backslash and a drive letter; the
    // last row has an empty folder, which must not put a "/" in front.
    const Case cases[] = {
        {"/opt/plugins/", "Schema/schema.mdb", "/opt/plugins/Schema/schema.mdb"},
        {"/opt/plugins", "schema.mdb", "/opt/plugins/schema.mdb"},
        {"/opt/plugins/", "/data/schema.mdb", "/data/schema.mdb"},
        {"/opt/plugins/", "\\\\server\\schema.mdb", "\\\\server\\schema.mdb"},
        {"/opt/plugins/", "C:\\Data\\schema.mdb", "C:\\Data\\schema.mdb"},
        {"", "schema.mdb", "schema.mdb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modUtils::PathInFolder(c.folder, c.location), c.path) << c.location;
}

TEST(modUtilsTest, WorkspacePathAndVersion)
{
    platform::testkit::TempFolder folder("modutils");
    auto workspace = platform::gdb::Workspace::Create((folder / "basin.gpkg").string());
    auto table = workspace->CreateTable("T", platform::gdb::Fields({platform::gdb::Field::Make(
                                                 "A", platform::gdb::FieldType::Integer)}));
    // The marker text tells a version left untouched, as without a dataset, from one overwritten
    // with "", as with the table.
    std::string version = "unchanged";
    EXPECT_EQ(modUtils::getWorkspacePath(workspace, nullptr, version), workspace->PathName());
    EXPECT_EQ(version, "unchanged");
    EXPECT_EQ(modUtils::getWorkspacePath(workspace, table, version), workspace->PathName());
    EXPECT_EQ(version, "");
    // A null workspace is an ordinary input that gives an empty path.
    EXPECT_EQ(modUtils::getWorkspacePath(nullptr, nullptr, version), "");
}

} // namespace
} // namespace framework
