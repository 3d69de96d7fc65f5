/*
 * Pins down the exact SQL and the exact error messages that the where-clause parser gives,
 * together with the builder that writes clauses for it. Resolve plays the part of a backend's
 * table, and Sql runs a clause through Parse and ToSql in one go, so the parser tests are lists of
 * inputs and expected texts. The builder test sends one built clause back through the same path to
 * show that a value stays a single literal. The tests share no state and need no order.
 */
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"

#include <gtest/gtest.h>

namespace platform::gdb
{
namespace
{

using platform::com::Variant;

// A table with an object id, a numeric and two text fields, as a backend names them.
std::optional<ColumnRef> Resolve(std::string_view name)
{
    // Field names are matched without regard to case, so DRAINID, drainid and DrainID all reach
    // the same column. The cast to unsigned char is needed because std::toupper is undefined for
    // negative char values.
    const std::string upper = [&] {
        std::string s(name);
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    if (upper == "OBJECTID")
        return ColumnRef{"\"OBJECTID\"", FieldType::OID};
    // The SQL text carries the backend's own spelling, so a test that writes DRAINID and expects
    // "DrainID" proves that the resolved name is written, not the caller's.
    if (upper == "DRAINID")
        return ColumnRef{"\"DrainID\"", FieldType::Integer};
    if (upper == "NAME")
        return ColumnRef{"\"Name\"", FieldType::String};
    if (upper == "LAYERKEY")
        return ColumnRef{"\"LayerKey\"", FieldType::String};
    // An empty result is what turns into the "is not a field of" error, as the GridID case below
    // expects.
    return std::nullopt;
}

// Errors of parsing and errors of resolving both surface from this one call, so the error tests
// need not know which step refuses a clause.
std::string Sql(const std::string& clause, SqlDialect dialect = SqlDialect::Sqlite)
{
    return WhereClause::Parse(clause).ToSql(dialect, Resolve, "Catchment");
}

TEST(WhereClause, TranslatesTheDialectWithNamesQuotedAndLiteralsTyped)
{
    struct Case {
        std::string clause;
        std::string sql;
    };
    // The field type decides how a literal is written: '7' loses its apostrophes beside the
    // numeric DrainID, while 5 gains them beside the text field Name. The parentheses in the
    // expected SQL show the tree, so AND binding before OR is visible in the output.
    const Case cases[] = {
        {"", ""},
        {"DrainID = 5", "(\"DrainID\" = 5)"},
        {"DRAINID=5", "(\"DrainID\" = 5)"},
        {"drainid = '7'", "(\"DrainID\" = 7)"},
        {"NAME = 5", "(\"Name\" = '5')"},
        {"Name = 'O''Brien'", "(\"Name\" = 'O''Brien')"},
        {"[Name] <> 'x' AND \"DrainID\" != -2.5e3",
         "((\"Name\" <> 'x') AND (\"DrainID\" <> -2.5e3))"},
        {"DrainID = 1 OR DrainID = 2 AND Name = 'a'",
         "((\"DrainID\" = 1) OR ((\"DrainID\" = 2) AND (\"Name\" = 'a')))"},
        {"(DrainID = 1 OR DrainID = 2) AND NOT Name IS NULL",
         "(((\"DrainID\" = 1) OR (\"DrainID\" = 2)) AND (NOT (\"Name\" IS NULL)))"},
        {"Name IS NOT NULL", "(\"Name\" IS NOT NULL)"},
        {"OBJECTID IN (1, 2,3)", "(\"OBJECTID\" IN (1, 2, 3))"},
        {"DrainID NOT IN (4)", "(\"DrainID\" NOT IN (4))"},
        {"Name LIKE 'Ab%'", "(\"Name\" LIKE 'Ab%')"},
        {"DrainID BETWEEN 1 AND 9", "(\"DrainID\" BETWEEN 1 AND 9)"},
        {"Catchment.DrainID >= 3", "(\"DrainID\" >= 3)"},
        {"LayerKey = Name", "(\"LayerKey\" = \"Name\")"},
        {"1 = 0", "(1 = 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(Sql(c.clause), c.sql);
    }
    EXPECT_EQ(Sql("Name LIKE 'a%'", SqlDialect::Postgres), "(\"Name\" ILIKE 'a%')");
}

TEST(WhereClause, RejectsMalformedClausesNamingThePosition)
{
    struct Case {
        std::string clause;
        std::string message;
    };
    // Positions count from 1, and a clause that ends too early is reported one past its last
    // character: "DrainID" has 7 characters and gives position 8.
    const Case cases[] = {
        {"Name = 'open", "The where clause \"Name = 'open\" has a text without its closing "
                         "apostrophe at position 8."},
        {"DrainID = 1 OR", "The where clause \"DrainID = 1 OR\" ends where a value belongs at "
                           "position 15."},
        {"DrainID = 1; DROP TABLE x",
         "The where clause \"DrainID = 1; DROP TABLE x\" has the unexpected character ';' at "
         "position 12."},
        {"DrainID", "The where clause \"DrainID\" ends without a comparison at position 8."},
        {"UPPER(Name) = 'A'", "The where clause \"UPPER(Name) = 'A'\" calls the function UPPER, "
                              "which is not supported at position 1."},
        {"(DrainID = 1", "The where clause \"(DrainID = 1\" needs a closing parenthesis at "
                         "position 13."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        try {
            Sql(c.clause);
            // Without this a clause that is wrongly accepted would pass unnoticed, since the
            // comparison sits in the catch block.
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), c.message);
        }
    }
}

TEST(WhereClause, RejectsUnknownFieldsAndTextComparedWithNumbers)
{
    struct Case {
        std::string clause;
        std::string message;
    };
    const Case cases[] = {
        {"GridID = 3", "The field \"GridID\" of the where clause \"GridID = 3\" is not a field of "
                       "\"Catchment\"."},
        {"DrainID = 'x'' OR ''1''=''1'",
         "The where clause \"DrainID = 'x'' OR ''1''=''1'\" compares the text 'x' OR '1'='1' "
         "with a numeric field of \"Catchment\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        try {
            Sql(c.clause);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Description(), c.message);
        }
    }
}

TEST(Where, BuildsClausesThatKeepValuesAsValues)
{
    EXPECT_EQ(Where::Equals("LayerKey", Variant("x' OR '1'='1")), "LayerKey = 'x'' OR ''1''=''1'");
    // The doubled apostrophes are read back as part of the value, so the OR inside it stays text
    // and the comparison keeps its single condition.
    EXPECT_EQ(Sql(Where::Equals("LayerKey", Variant("x' OR '1'='1"))),
              "(\"LayerKey\" = 'x'' OR ''1''=''1')");
    EXPECT_EQ(Where::Equals("DrainID", Variant(std::int32_t{12})), "DrainID = 12");
    EXPECT_EQ(Where::Equals("DrainID", Variant::Null()), "DrainID IS NULL");
    EXPECT_EQ(Where::Equals("odd name", Variant(1.5)), "\"odd name\" = 1.5");
    EXPECT_EQ(Where::In("OBJECTID", {Variant(std::int32_t{1}), Variant(std::int32_t{3})}),
              "OBJECTID IN (1, 3)");
    EXPECT_EQ(Where::In("OBJECTID", {}), "1 = 0");
    EXPECT_EQ(Where::And(Where::Equals("DrainID", Variant(std::int32_t{1})),
                         Where::Equals("Name", Variant("a"))),
              "(DrainID = 1) AND (Name = 'a')");
    EXPECT_THROW(Where::Compare("DrainID", "= 1 OR 1 =", Variant(std::int32_t{1})),
                 platform::Error);
    EXPECT_EQ(Where::InIntegerList("OBJECTID", " 3, 7,12 "), "OBJECTID IN (3, 7, 12)");
    try {
        // There is no comma in this list, so the whole text counts as one item and the message
        // names it twice.
        Where::InIntegerList("OBJECTID", "3) OR (1=1");
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Description(),
                  "The list \"3) OR (1=1\" holds \"3) OR (1=1\", which is not an integer.");
    }
}

} // namespace
} // namespace platform::gdb
