/*
 * Turns a row of expectations into a test: a fresh session and store are set up, the row's prepare
 * makes the inputs, the steps run in order, and the outputs are read back through GDAL's own
 * programs. One CaseContext carries the session, the store and the output data source through all
 * of this. A fatal failure in preparation or in a step ends the row, since what follows builds on
 * it.
 */
#include "platform/testkit/acceptance/CaseTable.h"

#include "platform/testkit/FolderSnapshot.h"
#include "platform/testkit/GeosValidity.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace platform::testkit::acceptance
{

namespace fs = std::filesystem;

// Only a step expected to fail pays for the two snapshots; one expected to exit 0 may change the
// folder freely. The ASSERT lines leave just this function, so a caller with more to do must test
// HasFatalFailure, as RunCase does.
void RunStep(const UserSession& session, const Step& step)
{
    // The session's own folders (temporary, configuration, plugins) are not the user's.
    const auto before =
        step.exitCode != 0 ? SnapshotOf(session.Folder(), ".user") : FolderSnapshot{};
    const auto result = session.Run(step.command, step.answers, step.options);
    ASSERT_FALSE(result.timedOut) << step.command << "\n" << result.out << result.err;
    ASSERT_EQ(result.exitCode, step.exitCode) << step.command << "\n" << result.out << result.err;
    if (step.exitCode != 0) {
        EXPECT_EQ(SnapshotOf(session.Folder(), ".user"), before)
            << step.command << " failed, and changed the user's folder:\n"
            << result.out << result.err;
    }
    if (!step.says.empty()) {
        EXPECT_NE((result.out + result.err).find(step.says), std::string::npos)
            << step.command << " does not say \"" << step.says << "\":\n"
            << result.out << result.err;
    }
}

void RunCase(const Case& row)
{
    if (!row.waitsFor.empty())
        GTEST_SKIP() << "waits for: " << row.waitsFor;
    UserSession session("qv-accept");
    session.UseFrame(row.frame);
    UserStore store(session.Folder(), row.store, "hydro");
    if (!store.Available())
        GTEST_SKIP() << "no PostgreSQL server for the tests (QV_TEST_PG)";
    // Outputs go to the map's feature dataset "Layers": in a shapefile folder, its subfolder.
    std::string outputs = (session / "map.gpkg").string();
    // readStore wins over targetStore. With only targetStore set, a shapefile folder is read at
    // OgrName() plus "/Layers" and another store at OgrName() itself; with neither, the outputs
    // are in map.gpkg.
    if (row.readStore)
        outputs = store.OgrName();
    else if (row.targetStore)
        outputs =
            row.store == StoreKind::ShapefileFolder ? store.OgrName() + "/Layers" : store.OgrName();
    CaseContext context{session, store, outputs};
    if (!row.plugins.empty())
        session.UsePlugins(row.plugins);
    session.NewDocument();
    row.prepare(context);
    // A fatal assertion inside prepare returns from prepare alone; without this test the steps
    // would run on inputs that were not made.
    if (testing::Test::HasFatalFailure())
        return;
    if (row.targetStore)
        session.TargetVectorsTo(store);
    for (const Step& step : row.steps) {
        RunStep(session, step);
        if (testing::Test::HasFatalFailure())
            return;
    }
    for (const ClassCheck& expected : row.classes) {
        SCOPED_TRACE("class " + expected.layer);
        const auto found = OgrSummary(context.outputs, expected.layer);
        ASSERT_TRUE(found.exists) << found.text;
        EXPECT_EQ(found.geometry, expected.geometry) << found.text;
        if (expected.features < 0) {
            EXPECT_GT(found.features, 0) << found.text;
        } else {
            EXPECT_EQ(found.features, expected.features) << found.text;
        }
        // The default kFrameEpsg expects the code of the row's frame, another number is compared
        // as it stands, and none skips the comparison.
        if (expected.epsg) {
            EXPECT_EQ(found.epsg, *expected.epsg == kFrameEpsg ? row.frame.epsg : *expected.epsg)
                << found.text;
        }
        for (const auto& [name, type] : expected.fields)
            EXPECT_EQ(found.FieldType(name), type) << name << "\n" << found.text;
    }
    for (const GridCheck& expected : row.grids) {
        SCOPED_TRACE("grid " + expected.file);
        const auto found = GdalSummary(session / expected.file);
        ASSERT_TRUE(found.exists) << found.text;
        EXPECT_EQ(found.epsg, row.frame.epsg) << found.text;
        if (!expected.sameAs.empty()) {
            EXPECT_TRUE(found.SameGeometryAs(GdalSummary(session / expected.sameAs))) << found.text;
        }
        // The tolerance is a thousandth of the wanted value but at least 0.001: 120 allows 0.12,
        // while 0.5 allows 0.001. A statistic that is wanted but missing fails and leaves only
        // this lambda, so the next ones are still compared.
        const auto near = [&](const char* what, std::optional<double> want,
                              std::optional<double> got) {
            if (want) {
                ASSERT_TRUE(got) << what << "\n" << found.text;
                EXPECT_NEAR(*got, *want, 1e-3 * std::max(1.0, std::abs(*want))) << what;
            }
        };
        near("minimum", expected.minimum, found.minimum);
        near("maximum", expected.maximum, found.maximum);
        near("mean", expected.mean, found.mean);
    }
    for (const ValueCheck& expected : row.values) {
        SCOPED_TRACE(expected.sql);
        const auto found = OgrNumber(context.outputs, expected.sql);
        ASSERT_TRUE(found);
        EXPECT_NEAR(*found, expected.expected, expected.tolerance);
    }
    row.check(context);
}

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

std::string CaseName::operator()(const testing::TestParamInfo<Case>& info) const
{
    // GoogleTest takes only letters, digits and underscores here, so "a-b c" becomes "a_b_c". Two
    // rows whose names differ only in replaced characters would collide, and it rejects
    // duplicates.
    std::string name;
    for (const char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

void ExpectValidShapes(const std::string& dataSource, const std::string& layer)
{
    for (const auto& row : OgrRows(dataSource, "SELECT * FROM " + layer))
        EXPECT_EQ(GeosValidity(row.at("wkt")), "Valid Geometry") << layer << ": " << row.at("wkt");
}

void ExpectLinesInOnePiece(const std::string& dataSource, const std::string& layer)
{
    int inParts = 0, lines = 0;
    for (const auto& row : OgrRows(dataSource, "SELECT * FROM " + layer)) {
        ++lines;
        // This text occurs where one part closes and the next opens: ((0 0,1 1),(2 2,3 3)) counts,
        // a multi-line with a single part does not.
        if (row.at("wkt").find("),(") != std::string::npos)
            ++inParts;
    }
    EXPECT_GT(lines, 0) << layer;
    EXPECT_EQ(inParts, 0) << layer << ": in parts, of " << lines << " lines";
}

void CutInHalf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    // The bytes are in memory and the reading stream is closed before the same path is truncated.
    // The half rounds down: 7 bytes leave 3.
    in.close();
    const std::string bytes = whole.str();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
}

std::string LastLinePlace(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The last line is the number of newlines plus one, so a file that ends in a newline gives the
    // empty line after it.
    const auto lines = 1 + std::count(bytes.begin(), bytes.end(), '\n');
    return " (line " + std::to_string(lines) + ", position ";
}

fs::path EastwardPlane(UserSession& session, const std::string& name, int cols, int rows)
{
    return session.Grid(name, cols, rows, [](int col, int) { return 120.0 - 0.5 * col; });
}

} // namespace platform::testkit::acceptance
