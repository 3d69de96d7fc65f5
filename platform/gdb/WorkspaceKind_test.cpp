/*
 * Runs tables of sample paths and names through the path and name functions and compares each
 * result with the expected one. Nothing is opened or created, so the paths need not exist.
 */
#include "platform/gdb/WorkspaceKind.h"

#include <gtest/gtest.h>

namespace platform::gdb
{
namespace
{

TEST(WorkspaceKind, DecidesTheKindOfEveryPathForm)
{
    struct Case {
        std::string path;
        WorkspaceKind kind;
        std::string file;
    };
    // The file column also pins that only the ending is rewritten: "QzTemp.MDB" keeps its mixed
    // case, and a connection file keeps its own ending. "/data/mdb_files" contains "mdb" without
    // ending in ".mdb", so it stays a folder.
    const Case cases[] = {
        {"C:\\data\\basin.mdb", WorkspaceKind::PersonalGeodatabase, "C:/data/basin.gpkg"},
        {"/data/QzTemp.MDB", WorkspaceKind::PersonalGeodatabase, "/data/QzTemp.gpkg"},
        {"/data/basin.gpkg/", WorkspaceKind::PersonalGeodatabase, "/data/basin.gpkg"},
        {"Database Connections\\gis.DEMBREL", WorkspaceKind::MultiUserDatabase,
         "Database Connections/gis.DEMBREL"},
        {"/conn/gis.dembrel", WorkspaceKind::MultiUserDatabase, "/conn/gis.dembrel"},
        {"C:\\data\\shapes\\", WorkspaceKind::ShapefileFolder, "C:/data/shapes"},
        {"/data/mdb_files", WorkspaceKind::ShapefileFolder, "/data/mdb_files"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share the same two expectations.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(WorkspaceKindOfPath(c.path), c.kind);
        EXPECT_EQ(PersonalGeodatabaseFile(c.path), c.file);
    }
}

TEST(WorkspaceKind, BaseNamesIgnoreOwnerCaseAndExtensionButNotLongerNames)
{
    struct Case {
        std::string a, b;
        bool same;
    };
    // "ADJOINTCATCHMENT" ends in "CATCHMENT", so a comparison of endings alone would wrongly
    // accept it.
    const Case cases[] = {
        {"GIS.OWNER.Catchment", "Catchment", true},
        {"gis.owner.CATCHMENT", " catchment ", true},
        {"ADJOINTCATCHMENT", "CATCHMENT", false},
        {"GIS.OWNER.AdjointCatchment", "Catchment", false},
        {"ai1.shp", "AI1", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(HasSameBaseName(c.a, c.b), c.same);
    }
    EXPECT_EQ(DatasetBaseName("GIS.OWNER.Catchment"), "Catchment");
}

} // namespace
} // namespace platform::gdb
