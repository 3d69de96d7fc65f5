// The line tools and the identifier assignment run by the host executable as a user runs it, on
// data of every kind of store that the test makes, the dialogs answered on the command line and
// the results read back by GDAL itself.
#ifdef QV_PLOTVANE

#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/TestWorkspaces.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/TempFolder.h"
#include "tools/shell/modConst.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <map>
#include <ogrsf_frmts.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace tools::attributes
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;

// What one run of the executable left behind. A status of -1 means that no exit code could be
// read; out holds standard output and standard error together.
struct Result {
    int status = -1;
    std::string out;
};

// Makes one shell word of any text by putting it in single quotes. A quote inside closes the word,
// adds an escaped quote and opens it again, so it's becomes 'it'\''s'. The answers passed to the
// host contain blanks, semicolons and parentheses, which the shell would otherwise interpret.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class AttributeToolsInPlotvane : public testing::Test
{
  protected:
    /// Runs the host executable; what it prints goes to a file of that name in the folder (one
    /// each for processes that run at once).
    Result Plotvane(const std::vector<std::string>& arguments,
                    const std::string& outName = "out.txt") const
    {
        std::string command = "QV_HEADLESS=1 " + Quote(QV_PLOTVANE) + " --plugins " +
                              Quote(shell::modConst::LibraryFolder());
        for (const auto& argument : arguments)
            command += " " + Quote(argument);
        const auto out = folder.Path() / outName;
        // Standard error is joined after the redirection to the file, so both streams end up
        // there. Input comes from /dev/null, so a run that tries to read gets end of file instead
        // of waiting for a terminal.
        command += " >" + Quote(out.string()) + " 2>&1 </dev/null";
        const int raw = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        // The exit code is valid only when the command ended normally, which WIFEXITED tells;
        // otherwise the status becomes -1 and cannot pass for the 0 or 1 the tests expect.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    /// A saved document whose focus map shows one layer of the store.
    std::string Document(const std::string& source, const std::string& dataset)
    {
        // The file name is the same for each call, so a test that needs a fresh document removes
        // the old one first, and one that needs several renames each before asking for the next.
        const std::string document = (folder.Path() / "lines.qmd").string();
        std::vector<std::string> arguments = {"add", document, source};
        // An empty dataset is left out rather than passed as an empty argument; a shapefile is
        // named in full by its source path.
        if (!dataset.empty())
            arguments.push_back(dataset);
        const Result added = Plotvane(arguments);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(added.status, 0) << added.out;
        return document;
    }

    /// Field values of a layer by feature id, as GDAL reads the store.
    static std::map<std::int64_t, std::string>
    Read(const std::string& gdalName, const std::string& layer, const std::string& field)
    {
        // GDAL opens nothing before its drivers are registered; calling this again on later reads
        // does no harm.
        GDALAllRegister();
        std::map<std::int64_t, std::string> values;
        GDALDatasetUniquePtr dataset(GDALDataset::Open(gdalName.c_str(), GDAL_OF_VECTOR));
        // A store or layer that cannot be opened gives an empty map and no failure of its own, so
        // callers have to check the number of entries before they rely on a loop over them.
        if (!dataset)
            return values;
        OGRLayer* lines = dataset->GetLayerByName(layer.c_str());
        if (!lines)
            return values;
        // A field that is unset and one that is Null both read as the word null, which keeps them
        // apart from an empty text.
        for (auto& feature : *lines)
            values[feature->GetFID()] =
                feature->IsFieldSetAndNotNull(feature->GetFieldIndex(field.c_str()))
                    ? feature->GetFieldAsString(field.c_str())
                    : "null";
        return values;
    }

    platform::testkit::TempFolder folder{"qv_attributes_plotvane"};
};

// Four lines in a row and a fifth from the end of the second: NextDownID follows the nodes the
// node step numbered first.
TEST_F(AttributeToolsInPlotvane, NodesAndNextLinesInEveryStore)
{
    for (const auto kind :
         {gdb::WorkspaceKind::PersonalGeodatabase, gdb::WorkspaceKind::ShapefileFolder,
          gdb::WorkspaceKind::MultiUserDatabase}) {
        SCOPED_TRACE(gdb::testing_support::KindName(kind));
        // Declared inside the loop, so each kind of store starts with workspaces of its own.
        gdb::testing_support::TestWorkspaces stores;
        const std::string path = stores.Path(kind);
        if (path.empty())
            continue; // no test database (scripts/with-test-database.sh)
        // The folder outlives the iteration, so the document that shows the previous store's layer
        // has to go before Document uses its name again.
        fs::remove(folder.Path() / "lines.qmd");
        {
            // The block ends the life of the workspace, the class and the session before the
            // executable opens the same store.
            auto store = gdb::Workspace::Create(path);
            gdb::Fields fields(
                {gdb::Field::MakeOid(),
                 gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, nullptr),
                 gdb::Field::Make("NerinID", gdb::FieldType::Integer)});
            auto lines = store->CreateFeatureClass("lines", fields);
            // Lines are connected only where their end coordinates are equal: the point 20, 0 ends
            // the second line and starts the third and the fifth.
            const std::vector<geo::Path> paths = {{{0, 0}, {10, 0}},
                                                  {{10, 0}, {20, 0}},
                                                  {{20, 0}, {30, 0}},
                                                  {{30, 0}, {40, 0}},
                                                  {{20, 0}, {20, 10}}};
            gdb::EditSession session(store);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                auto line = lines->CreateFeature();
                line->SetShape(geo::Geometry::MakePolyline({paths[i]}));
                // The lines get the identifiers 101 to 105 in the order of their paths, and these
                // are the values expected in NextDownID.
                line->SetValue("NerinID", platform::com::Variant(std::int32_t(101 + i)));
                line->Store();
            }
            session.Save();
        }
        // The host and GDAL name the same data differently. A personal geodatabase goes by its
        // path for both; the other two kinds need changes.
        std::string source = path, dataset = "lines", gdalName = path;
        if (kind == gdb::WorkspaceKind::ShapefileFolder) {
            // The host is given the .shp file itself, while GDAL opens the folder and finds the
            // layer under the file's base name.
            source = (fs::path(path) / "lines.shp").string();
            dataset.clear();
        } else if (kind == gdb::WorkspaceKind::MultiUserDatabase) {
            // For the database, path is a connection file. GDAL's PostgreSQL driver needs the
            // connection text inside it, and the active schema so that the plain name lines finds
            // the test's table.
            const auto connection = gdb::ConnectionFile::Read(path);
            gdalName = "PG:" + connection.ConnInfo() + " active_schema=" + connection.schema;
        }
        const std::string document = Document(source, dataset);
        const Result run =
            Plotvane({"--document", document, "--answer",
                      "form frmInputs: choose CboInputs(0)=lines; press cmdOK", "--answer",
                      "msgbox: OK", "run", "Quellith9.NextDownStreamIDSameFC"});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("message box \"Find Next Downstream Line\": Finding next "
                               "downstream operation successfully completed! [OK] -> OK\n"),
                  std::string::npos)
            << run.out;
        // The class was created with NerinID as its only attribute, so these three fields must
        // have been added by the run.
        const auto from = Read(gdalName, "lines", "FROM_NODE");
        const auto to = Read(gdalName, "lines", "TO_NODE");
        const auto next = Read(gdalName, "lines", "NextDownID");
        // Stops here when the read came back empty or short, before the lookups by feature id
        // below.
        ASSERT_EQ(from.size(), 5u);
        std::vector<std::string> rows;
        for (const auto& [fid, node] : from)
            rows.push_back(node + "-" + to.at(fid) + ":" + next.at(fid));
        // Line 2 ends where lines 3 and 5 start: the lower object id, line 3, wins.
        EXPECT_EQ(rows,
                  (std::vector<std::string>{"1-2:102", "2-3:103", "3-4:104", "4-5:-1", "3-6:-1"}));
    }
}

// Esc at the 7000th row keeps the rows saved after the 5000th.
TEST_F(AttributeToolsInPlotvane, EscInALargeLayerKeepsWhatWasSaved)
{
    const std::string gpkg = (folder.Path() / "hydro.gpkg").string();
    {
        auto store = gdb::Workspace::Create(gpkg);
        gdb::Fields fields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, nullptr),
             gdb::Field::Make("NerinID", gdb::FieldType::Integer)});
        auto lines = store->CreateFeatureClass("lines", fields);
        gdb::EditSession session(store);
        for (int i = 0; i < 12000; ++i) {
            // NerinID is left unset, so a number found later can only come from the run.
            auto line = lines->CreateFeature();
            line->SetShape(geo::Geometry::MakePolyline({{{i * 1.0, 0}, {i + 1.0, 0}}}));
            line->Store();
        }
        session.Save();
    }
    const std::string document = Document(gpkg, "lines");
    const Result run = Plotvane({"--document", document, "--escape-after", "7000", "--answer",
                                 "form frmAssignNerinID: tick lboLayers=lines; press cmdOK",
                                 "--answer", "msgbox: OK", "run", "Quellith9.clsAssignNerinID"});
    EXPECT_EQ(run.status, 1) << run.out; // a cancelled run, whatever it saved on the way
    EXPECT_NE(run.out.find("message box \"AssignNerinID\": Operation cancelled by the user [OK] "
                           "-> OK\n"),
              std::string::npos)
        << run.out;
    std::size_t numbered = 0;
    for (const auto& [fid, id] : Read(gpkg, "lines", "NerinID")) {
        if (id != "null")
            ++numbered;
        // Checks both directions: features up to 5000 must have a number, and later ones must not,
        // including those from 5001 on that were reached before Esc but not yet saved.
        EXPECT_EQ(id != "null", fid <= 5000) << "feature " << fid;
    }
    // The loop above would pass without a single check if the read returned nothing; the count
    // rules that out.
    EXPECT_EQ(numbered, 5000u);

    // A run that ends with an error box is a failed run for whoever started it.
    const Result refused =
        Plotvane({"--document", document, "--answer", "form frmAssignNerinID: press cmdOK",
                  "--answer", "msgbox: OK", "run", "Quellith9.clsAssignNerinID"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("No layer selected to assign NerinID!"), std::string::npos)
        << refused.out;
}

// Two users number their own layers of one PostGIS schema at the same time, each in a process of
// its own (the utility menu's Assign UniqueID): the layers share the schema's counter, and the
// blocks the two runs reserve from it never overlap.
TEST_F(AttributeToolsInPlotvane, TwoProcessesAssigningIntoOneSchemaGetBlocksOfTheirOwn)
{
    gdb::testing_support::TestWorkspaces stores;
    const std::string path = stores.Path(gdb::WorkspaceKind::MultiUserDatabase);
    if (path.empty())
        GTEST_SKIP() << "no test database (scripts/with-test-database.sh)";
    constexpr int kRows = 3000;
    const std::vector<std::string> layers = {"lines_a", "lines_b"};
    {
        auto store = gdb::Workspace::Create(path);
        gdb::Fields fields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, nullptr),
             gdb::Field::Make("NerinID", gdb::FieldType::Integer)});
        for (const auto& name : layers) {
            auto lines = store->CreateFeatureClass(name, fields);
            gdb::EditSession session(store);
            for (int i = 0; i < kRows; ++i) {
                auto line = lines->CreateFeature();
                line->SetShape(geo::Geometry::MakePolyline({{{i * 1.0, 0}, {i + 1.0, 0}}}));
                line->Store();
            }
            session.Save();
        }
    }
    std::vector<std::string> documents;
    for (const auto& name : layers) {
        fs::remove(folder.Path() / "lines.qmd");
        const std::string document = (folder.Path() / (name + ".qmd")).string();
        // Moves the document away from the name that Document uses, so that each process opens a
        // file of its own.
        fs::rename(Document(path, name), document);
        documents.push_back(document);
    }
    // Sized before the threads start. Each thread writes only the element of its own index, so no
    // lock is needed and the vector must not grow meanwhile.
    std::vector<Result> runs(layers.size());
    {
        std::vector<std::thread> users;
        // The index is captured by value, because the loop changes it while the threads are
        // already running.
        for (std::size_t i = 0; i < layers.size(); ++i)
            users.emplace_back([&, i] {
                runs[i] = Plotvane(
                    {"--document", documents[i], "--answer",
                     "form frmAssignNerinID: type txtNerinID=NerinID; tick lboLayers=" + layers[i] +
                         "; press cmdOK",
                     "--answer", "msgbox: OK", "run", "Toolgrove9.clsAssignNerinID"},
                    "out_" + layers[i] + ".txt");
            });
        // The results may be read only after both threads have been joined; destroying a thread
        // that is still joinable would end the program.
        for (auto& user : users)
            user.join();
    }
    const auto connection = gdb::ConnectionFile::Read(path);
    const std::string gdalName =
        "PG:" + connection.ConnInfo() + " active_schema=" + connection.schema;
    std::set<std::int64_t> every;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(layers[i]);
        EXPECT_EQ(runs[i].status, 0) << runs[i].out;
        EXPECT_NE(runs[i].out.find("NerinIDs were successfully assigned"), std::string::npos)
            << runs[i].out;
        const auto ids = Read(gdalName, layers[i], "NerinID");
        // A layer that could not be read gives an empty map and would otherwise pass the loop
        // below unchecked.
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(kRows));
        for (const auto& [fid, id] : ids) {
            ASSERT_NE(id, "null") << "feature " << fid;
            every.insert(std::stoll(id));
        }
    }
    // A set keeps a value once, so 3000 rows in each of two layers must leave 6000 entries; one
    // identifier used in both would leave 5999.
    EXPECT_EQ(every.size(), 2u * kRows) << "an identifier was given twice";
}

} // namespace
} // namespace tools::attributes

#endif
