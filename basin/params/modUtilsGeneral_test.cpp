/*
 * Checks the stand-alone table form of GetRowCursor against a small GeoPackage in a temporary
 * folder. One table in a map is read without a selection, with one and after clearing it, using
 * the same cursor, count and flag so that each call must overwrite the last; a table without data
 * then has to throw and leave them unchanged.
 */
#include "basin/params/modUtilsGeneral.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Map.h"
#include "platform/host/StandaloneTable.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace basin::params
{
namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
using platform::com::Variant;

// Reads the cursor to its end, so it can be used once per cursor.
std::vector<std::int64_t> Ids(gdb::Cursor& cursor)
{
    std::vector<std::int64_t> ids;
    while (auto row = cursor.NextRow())
        ids.push_back(row->OID());
    return ids;
}

// A gage table of four rows in a GeoPackage, shown in a map as a stand-alone table.
TEST(RowCursors, AStandaloneTableGivesItsSelectionOrAllItsRows)
{
    platform::testkit::TempFolder folder("basinrows");
    const std::string gpkg = (folder.Path() / "gages.gpkg").string();
    auto workspace = gdb::Workspace::Create(gpkg);
    auto table = workspace->CreateTable(
        "GAGES",
        gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("NAME", gdb::FieldType::String, 20)}));
    for (const char* name : {"Upper", "Middle", "Lower", "Mouth"}) {
        auto row = table->CreateRow();
        row->SetValue("NAME", Variant(std::string(name)));
        row->Store();
    }
    host::Map map("Layers");
    map.AddTable(std::make_shared<host::StandaloneTable>(
        "Gages", host::DataSource{gpkg, "GAGES", "GeoPackage"}));
    const auto gages = map.GetTable(0);

    std::unique_ptr<gdb::Cursor> cursor;
    std::int32_t count = 0;
    bool selectedOnly = true;
    modUtilsGeneral::GetRowCursor(*gages, cursor, count, selectedOnly);
    // Stops the test here on a null cursor, since it is dereferenced below.
    ASSERT_TRUE(cursor);
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(selectedOnly);
    EXPECT_EQ(Ids(*cursor), (std::vector<std::int64_t>{1, 2, 3, 4}));

    // Given as 4, 2 but read back as 2, 4: the rows come in the table's order, not in that of the
    // selection.
    gages->SetSelection({4, 2});
    modUtilsGeneral::GetRowCursor(*gages, cursor, count, selectedOnly);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(selectedOnly);
    EXPECT_EQ(Ids(*cursor), (std::vector<std::int64_t>{2, 4}));

    gages->ClearSelection();
    modUtilsGeneral::GetRowCursor(*gages, cursor, count, selectedOnly);
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(selectedOnly);

    // A table without its data passes the error on and leaves the outputs alone.
    const host::StandaloneTable missing("Gone", host::DataSource{gpkg, "NOTABLE", "GeoPackage"});
    // An empty cursor and the odd count 7 make any write before the error visible.
    cursor.reset();
    count = 7;
    EXPECT_THROW(modUtilsGeneral::GetRowCursor(missing, cursor, count, selectedOnly),
                 platform::Error);
    EXPECT_FALSE(cursor);
    EXPECT_EQ(count, 7);
}

} // namespace
} // namespace basin::params
