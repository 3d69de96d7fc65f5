// A small regression database for tests: state XX ("Testland") with the regions 12 "North" and
// 7 "South", one statistic "2" each:
//   North  log10 Q2 = 1.0 + 0.8 log10 DA + 0.5 log10 PREC
//   South  log10 Q2 = 0.5 + 0.9 log10 DA + 0.02 SL
// DA is the area parameter of both. SEP, EST and further statistics come from the caller.
#pragma once

#include "platform/db/Connection.h"

#include <string>
#include <vector>

namespace platform::outside::testing_support
{

struct RegressionFixture {
    double northSep = 0.1, southSep = 0.1;
    double northEst = 0, southEst = 0;
    /// Statements run after the tables are filled (more regions, states, statistics).
    std::vector<std::string> extra;
};

inline void WriteRegressionDatabase(const std::string& path, const RegressionFixture& f = {})
{
    auto db = db::Connection::Open(path, true);
    const auto n = [](double value) { return std::to_string(value); };
    for (const std::string& sql :
         {std::string("CREATE TABLE States (statecode TEXT, state TEXT)"),
          std::string("CREATE TABLE REGIONS (ID INTEGER, STATECODE TEXT, NAME TEXT)"),
          std::string("CREATE TABLE [PARAMETERS ] (ID INTEGER, PARAMETER TEXT, REGIONID "
                      "INTEGER, MINVALUE DOUBLE, MAXVALUE DOUBLE, UNITS TEXT, ISAREA INTEGER)"),
          std::string("CREATE TABLE DEPVARS (REGIONID INTEGER, SEQ INTEGER, NAME TEXT, "
                      "RETURNPERIOD DOUBLE, B0 DOUBLE, SEE DOUBLE, SEP DOUBLE, EST DOUBLE, "
                      "EQYEARS DOUBLE)"),
          std::string("CREATE TABLE COEFFICIENTS (REGIONID INTEGER, SEQ INTEGER, PARAMETERID "
                      "INTEGER, B DOUBLE, TRANSFORM TEXT)"),
          std::string("INSERT INTO States VALUES ('XX', 'Testland')"),
          std::string("INSERT INTO REGIONS VALUES (12, 'XX', 'North'), (7, 'XX', 'South')"),
          std::string("INSERT INTO [PARAMETERS ] VALUES "
                      "(1, 'DA', 12, 1, 100, 'square miles', 1), "
                      "(2, 'PREC', 12, 10, 60, 'inches', 0), "
                      "(1, 'DA', 7, 1, 100, 'square miles', 1), "
                      "(3, 'SL', 7, 0, 20, 'ft/mi', 0)"),
          "INSERT INTO DEPVARS VALUES (12, 1, '2', 2, 1.0, 30, " + n(f.northSep) + ", " +
              n(f.northEst) + ", 5), (7, 1, '2', 2, 0.5, 40, " + n(f.southSep) + ", " +
              n(f.southEst) + ", 3)",
          std::string("INSERT INTO COEFFICIENTS VALUES (12, 1, 1, 0.8, 'LOG10'), "
                      "(12, 1, 2, 0.5, 'LOG10'), (7, 1, 1, 0.9, 'LOG10'), "
                      "(7, 1, 3, 0.02, 'NONE')")})
        db->Execute(sql);
    for (const auto& sql : f.extra)
        db->Execute(sql);
}

} // namespace platform::outside::testing_support
