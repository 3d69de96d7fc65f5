// Tests: a store whose inserts into one table fail, set up through GDAL itself.
#pragma once

#include "platform/gdb/ConnectionFile.h"

#include <cstdint>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <string>

namespace tools::watershed::testing_support
{

/// SQL on a GeoPackage (its path) or a PostGIS schema (its connection file).
inline void ExecuteOn(const std::string& store, bool postgis, const std::string& sql)
{
    const std::string target =
        postgis ? "PG:" + platform::gdb::ConnectionFile::Read(store).ConnInfo() : store;
    GDALDatasetUniquePtr db(GDALDataset::Open(target.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(db);
    db->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    ASSERT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
}

/// Makes every insert into the table fail, as a full disk would, once it holds n rows.
inline void FailInsertsOnceFull(const std::string& store, bool postgis, const std::string& table,
                                std::int64_t n)
{
    if (!postgis) {
        ExecuteOn(store, false,
                  "CREATE TRIGGER fail_store BEFORE INSERT ON \"" + table +
                      "\" WHEN (SELECT count(*) FROM \"" + table + "\") >= " + std::to_string(n) +
                      " BEGIN SELECT RAISE(ABORT, 'no space left on device'); END");
        return;
    }
    const std::string schema = platform::gdb::ConnectionFile::Read(store).schema;
    ExecuteOn(store, true,
              "CREATE FUNCTION " + schema +
                  ".fail_store() RETURNS trigger AS $$ BEGIN IF (SELECT count(*) FROM " + schema +
                  ".\"" + table + "\") >= " + std::to_string(n) +
                  " THEN RAISE EXCEPTION 'no space left on device'; END IF; RETURN NEW; END $$ "
                  "LANGUAGE plpgsql");
    ExecuteOn(store, true,
              "CREATE TRIGGER fail_store BEFORE INSERT ON " + schema + ".\"" + table +
                  "\" FOR EACH ROW EXECUTE FUNCTION " + schema + ".fail_store()");
}

} // namespace tools::watershed::testing_support
