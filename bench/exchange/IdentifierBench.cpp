// The identifier cross-reference and update through the host's commands on a GeoPackage of
// squares (side x side, QV_BENCH_SIDE, 1000 by default) whose rows were copied with new
// identifiers, beside the same work in plain SQL on a copy of the same file: INSERT ... SELECT
// of the pairs, then UPDATE ... SET <reference> = (SELECT ...) through an index of the pairs.
// Both end in the same rows, which the benchmark checks. Not a test: it prints its times.
#include "exchange/ExchangeTestFixture.h"
#include "platform/ui/FormScript.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gdal_priv.h>
#include <sqlite3.h>

namespace exchange
{
namespace
{

using namespace testing_support;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

int Side()
{
    const char* side = std::getenv("QV_BENCH_SIDE");
    return side ? std::atoi(side) : 1000;
}

// A row's identifiers after a copy that gave it new ones: NERINID new, NERINIDORG its source's,
// DRAINID its own source id and NEXTDOWNID the next row's, both still the old identifiers.
constexpr std::int64_t kNewBase = 10000000;

void MakeSquares(const std::string& path, int side)
{
    auto workspace = gdb::Workspace::Create(path);
    const auto sr = std::make_shared<const geometry::SpatialReference>(
        geometry::SpatialReference::FromEpsg(26915));
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(geometry::GeometryType::Polygon, false, false, sr)});
    for (const char* name : {"NERINID", "NERINIDORG", "DRAINID", "NEXTDOWNID"})
        fields.Add(gdb::Field::Make(name, gdb::FieldType::Integer));
    fields.Add(gdb::Field::Make("ISDONE", gdb::FieldType::SmallInteger));
    fields.Add(gdb::Field::Make("NAME", gdb::FieldType::String, 20));
    auto squares = workspace->CreateFeatureClass("Catchment", fields);
    auto cursor = squares->Insert(true);
    auto row = cursor->CreateRowBuffer();
    const std::int64_t count = std::int64_t(side) * side;
    for (std::int64_t id = 1; id <= count; ++id) {
        const std::int64_t x = (id - 1) % side * 10, y = (id - 1) / side * 10;
        row->SetValue("NERINID", Variant(kNewBase + id));
        row->SetValue("NERINIDORG", Variant(id));
        row->SetValue("DRAINID", Variant(id));
        row->SetValue("NEXTDOWNID", Variant(id < count ? id + 1 : -1));
        row->SetValue("ISDONE", Variant(std::int16_t(1)));
        row->SetValue("NAME", Variant("square " + std::to_string(id)));
        const auto x0 = std::to_string(x), x1 = std::to_string(x + 10);
        const auto y0 = std::to_string(y), y1 = std::to_string(y + 10);
        row->SetShape(geometry::Geometry::FromWkt("POLYGON ((" + x0 + " " + y0 + ", " + x1 + " " +
                                                  y0 + ", " + x1 + " " + y1 + ", " + x0 + " " + y1 +
                                                  ", " + x0 + " " + y0 + "))"));
        cursor->InsertRow(*row);
    }
    cursor->Flush();
}

// A statement as SQLite runs it on the GeoPackage, with the functions its triggers call.
void Execute(GDALDataset& db, const char* sql)
{
    CPLErrorReset();
    if (auto* result = db.ExecuteSQL(sql, nullptr, nullptr))
        db.ReleaseResultSet(result);
    if (CPLGetLastErrorType() >= CE_Failure)
        ADD_FAILURE() << sql << ": " << CPLGetLastErrorMsg();
}

// The identifier columns of every row, in object id order, as one text to compare.
std::string Identifiers(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return text;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT OBJECTID, NERINID, DRAINID, NEXTDOWNID, ISDONE FROM Catchment "
                       "ORDER BY OBJECTID",
                       -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c)
            text += std::to_string(sqlite3_column_int64(statement, c)) + (c < 4 ? "," : "\n");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

class IdentifierBench : public ExchangeTest
{
};

TEST_F(IdentifierBench, CrossReferenceAndUpdateBesidePlainSql)
{
    Bind();
    const int side = Side();
    const std::string ours = (Folder() / "ours.gpkg").string();
    const std::string plain = (Folder() / "plain.gpkg").string();
    auto start = Clock::now();
    MakeSquares(ours, side);
    std::filesystem::copy_file(ours, plain);
    std::printf("%d squares made in %.2f s\n", side * side, Seconds(start));
    SetFunction("UniqueIDXRef", "<QvFunction TagName=\"UniqueIDXRef\" Name=\"UniqueIDXRef\">"
                                "<Workspace>" +
                                    ours +
                                    "</Workspace><RemoveRecs>0</RemoveRecs><QvLayers>"
                                    "<QvLayer TagName=\"Catchment\" Name=\"Catchment\"/>"
                                    "</QvLayers></QvFunction>");

    double engine = 0;
    for (const char* command : {"Shuttleway9.UniqueIDXRef", "Shuttleway9.UniqueIDUpdate"}) {
        ui().ClearRecord();
        ui().WhenFormShows("frmBrowseForWorkspace").Press("cmdOK");
        start = Clock::now();
        app().ExecuteCommand(command);
        const double seconds = Seconds(start);
        engine += seconds;
        std::printf("%-28s %8.2f s\n", command, seconds);
        for (const auto& text : Messages())
            std::printf("  %s\n", text.c_str());
    }

    GDALDatasetUniquePtr db(
        GDALDataset::Open(plain.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr));
    ASSERT_TRUE(db);
    start = Clock::now();
    db->StartTransaction();
    Execute(*db, "CREATE TABLE NERINIDXREF (OBJECTID INTEGER PRIMARY KEY, NERINID INTEGER, "
                 "NERINIDORG INTEGER)");
    Execute(*db,
            "INSERT INTO NERINIDXREF (NERINID, NERINIDORG) SELECT NERINID, NERINIDORG FROM "
            "Catchment WHERE NERINID >= 0 AND NERINIDORG >= 0 AND (ISDONE = 1 OR ISDONE = 16)");
    Execute(*db, "UPDATE Catchment SET ISDONE = 4 WHERE NERINID >= 0 AND NERINIDORG >= 0 AND "
                 "(ISDONE = 1 OR ISDONE = 16)");
    db->CommitTransaction();
    const double crossReference = Seconds(start);
    start = Clock::now();
    db->StartTransaction();
    Execute(*db, "CREATE INDEX NERINIDXREF_ORG ON NERINIDXREF (NERINIDORG)");
    Execute(*db, "UPDATE Catchment SET "
                 "DRAINID = COALESCE((SELECT NERINID FROM NERINIDXREF WHERE NERINIDORG = DRAINID), "
                 "DRAINID), "
                 "NEXTDOWNID = COALESCE((SELECT NERINID FROM NERINIDXREF WHERE NERINIDORG = "
                 "NEXTDOWNID), NEXTDOWNID), ISDONE = 8 "
                 "WHERE ISDONE = 4 AND (DRAINID IN (SELECT NERINIDORG FROM NERINIDXREF) OR "
                 "NEXTDOWNID IN (SELECT NERINIDORG FROM NERINIDXREF))");
    db->CommitTransaction();
    const double update = Seconds(start);
    db.reset();
    std::printf("%-28s %8.2f s\n%-28s %8.2f s\n", "plain SQL cross-reference", crossReference,
                "plain SQL update", update);
    std::printf("commands %.2f s against plain SQL %.2f s: %.2fx\n", engine,
                crossReference + update, engine / (crossReference + update));
    // Compared as a whole: a difference names its first line only, not a million rows.
    const std::string mine = Identifiers(ours), theirs = Identifiers(plain);
    std::size_t line = 0;
    while (line < mine.size() && line < theirs.size() && mine[line] == theirs[line])
        ++line;
    line = mine.rfind('\n', line) == std::string::npos ? 0 : mine.rfind('\n', line) + 1;
    EXPECT_TRUE(mine == theirs) << "first difference: " << mine.substr(line, 40) << " against "
                                << theirs.substr(line, 40);
}

} // namespace
} // namespace exchange
