// The Export command as a user runs it through the host (its location dialog answered OK), on a
// GeoPackage of squares (side x side, QV_BENCH_SIDE, 316 by default: about 100,000 rows) into a
// new GeoPackage and, when the tests' server is configured (QV_TEST_PG), into a multi-user
// database: once with the identifiers carried over (CopyUniqueID 1), once with new identifiers
// from the generator (CopyUniqueID 0). Not a test: it prints its times.
#include "exchange/ExchangeTestFixture.h"
#include "platform/ui/FormScript.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace exchange
{
namespace
{

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// The side of the grid, so a source holds its square: the default 316 gives 99,856 rows. atoi
// turns text that does not start with a number into 0, and a side of 0 leaves the class empty.
int Side()
{
    const char* side = std::getenv("QV_BENCH_SIDE");
    return side ? std::atoi(side) : 316;
}

// Writes the source class with ids 1 to side x side in one loop, refilling a single row buffer.
// Each value is derived from the id, so a given side yields the same rows on every call.
void MakeSquares(const std::string& path, int side)
{
    auto workspace = gdb::Workspace::Create(path);
    const auto sr = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromEpsg(26915));
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, sr)});
    for (const char* name : {"NERINID", "DRAINID", "ROWNO"})
        fields.Add(gdb::Field::Make(name, gdb::FieldType::Integer));
    fields.Add(gdb::Field::Make("AREA", gdb::FieldType::Double));
    fields.Add(gdb::Field::Make("NAME", gdb::FieldType::String, 20));
    auto squares = workspace->CreateFeatureClass("Squares", fields);
    auto cursor = squares->Insert(true);
    auto row = cursor->CreateRowBuffer();
    // Widened before the multiplication, so the product is worked out in 64 bits.
    const std::int64_t count = std::int64_t(side) * side;
    for (std::int64_t id = 1; id <= count; ++id) {
        // Ids start at 1 and fill the grid row by row, in cells 10 units wide. With side 316, id
        // 318 gives x = 317 % 316 * 10 = 10 and y = 317 / 316 * 10 = 10, the second square of the
        // second row.
        const std::int64_t x = (id - 1) % side * 10, y = (id - 1) / side * 10;
        row->SetValue("NERINID", Variant(id));
        row->SetValue("DRAINID", Variant(id + 1));
        row->SetValue("ROWNO", Variant(y));
        row->SetValue("AREA", Variant(100.0 + double(id) * 0.25));
        row->SetValue("NAME", Variant("square " + std::to_string(id)));
        const auto x0 = std::to_string(x), x1 = std::to_string(x + 10);
        const auto y0 = std::to_string(y), y1 = std::to_string(y + 10);
        // The ring ends on the corner it began with, as WKT polygons must be closed. Id 1 runs 0
        // 0, 10 0, 10 10, 0 10, 0 0.
        row->SetShape(geometry::Geometry::FromWkt("POLYGON ((" + x0 + " " + y0 + ", " + x1 + " " +
                                                  y0 + ", " + x1 + " " + y1 + ", " + x0 + " " + y1 +
                                                  ", " + x0 + " " + y0 + "))"));
        cursor->InsertRow(*row);
    }
    cursor->Flush();
}

class ExportBench : public ExchangeTest
{
};

// Runs the command for each workspace kind and CopyUniqueID value, and gives every run its own
// target and class name. The row count is read by opening the target again, so it shows what the
// command left there and not what it reported.
TEST_F(ExportBench, TheExportCommandIntoEachKind)
{
    Bind();
    const int side = Side();
    const std::string source = (Folder() / "source.gpkg").string();
    MakeSquares(source, side);
    std::printf("%d squares\n", side * side);
    int n = 0;
    for (const auto kind :
         {gdb::WorkspaceKind::PersonalGeodatabase, gdb::WorkspaceKind::MultiUserDatabase}) {
        for (const char* copyUniqueId : {"1", "0"}) {
            // The number grows before the empty path is tested, so skipped runs use one up as
            // well: 1 and 2 belong to the GeoPackage, 3 and 4 to the database.
            const std::string target = PathOf(kind, "target" + std::to_string(++n));
            if (target.empty())
                continue;
            gdb::Workspace::Create(target);
            // Every target of a multi-user database is the one schema of the test server.
            const std::string name = "Squares" + std::to_string(n);
            // FromLayer stays the same while ToLayer carries the run's number, which keeps
            // Squares3 and Squares4 apart in their shared schema.
            SetFunction("FCExport", "<QvFunction TagName=\"FCExport\" Name=\"FCExport\">"
                                    "<FromWorkspace>" +
                                        source + "</FromWorkspace><ToWorkspace>" + target +
                                        "</ToWorkspace><RemoveRecs>0</RemoveRecs><CopyUniqueID>" +
                                        copyUniqueId +
                                        "</CopyUniqueID><Add2Map>0</Add2Map><TrnLayers>"
                                        "<TrnLayer FromLayer=\"Squares\" ToLayer=\"" +
                                        name + "\"/></TrnLayers></QvFunction>");
            SetFunction("UniqueIDXRef",
                        "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\"><Workspace/>"
                        "<RemoveRecs>0</RemoveRecs><QvLayers/></QvFunction>");
            ui().ClearRecord();
            // The answer has to be in place before the command starts, because the form comes up
            // while ExecuteCommand is running.
            ui().WhenFormShows("frmBrowseLocation").Press("cmdOK");
            // Started after the target and settings are ready, so the time covers the command
            // alone.
            const auto start = Clock::now();
            app().ExecuteCommand("Shuttleway9.QvSWYDoExport");
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const auto rows = gdb::Workspace::Open(target)->OpenFeatureClass(name)->RowCount();
            std::printf("%-20s CopyUniqueID %s: %8.2f s, %lld rows\n",
                        kind == gdb::WorkspaceKind::MultiUserDatabase ? "multi-user database"
                                                                      : "GeoPackage",
                        copyUniqueId, seconds, static_cast<long long>(rows));
            for (const auto& text : Messages())
                std::printf("  %s\n", text.substr(0, 120).c_str());
            // EXPECT and not ASSERT: a wrong count fails the test but the remaining runs still
            // print their times.
            EXPECT_EQ(rows, std::int64_t(side) * side);
        }
    }
}

} // namespace
} // namespace exchange
