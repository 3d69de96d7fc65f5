// Builds a GeoPackage with F square areas (default 100,000) and a series table of F x S rows
// (default 100 steps, 10 M rows), then times:
//   - SQLite's own GROUP BY FEATUREID, TSDATETIME of the rows into a table (the reference);
//   - the engine's pivot: the step index TS2FLD, the pivot table of the type and its index;
//   - the engine's value transfer of the type through one piece per area into a new table.
// Prints seconds and the peak resident memory after each phase.
//   timeseries_bench [features] [steps] [folder]
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/UiDriver.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

using platform::com::Variant;
namespace gdb = platform::gdb;
using Clock = std::chrono::steady_clock;

// Wall time, not processor time, so waits for the disk count. The steady clock does not move when
// the system time is set.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(const char* phase, double seconds)
{
    // ru_maxrss is the highest value since the process began and never falls, so a phase that
    // needs less memory than an earlier one repeats the earlier figure. Linux gives it in
    // kilobytes, hence the division by 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-44s %9.2f s   peak RSS %8.1f MB\n", phase, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    // Shows each phase as soon as it ends even when stdout goes to a pipe or file, and keeps its
    // line if a later phase dies.
    std::fflush(stdout);
}

// Creates the class and fills it with squares whose NERINID runs from 1 to features. With pieces
// set, each square also links key i to the same key i at 1.0 on both sides, so one piece stands
// for one whole area.
std::shared_ptr<gdb::FeatureClass> Areas(gdb::Workspace& workspace, const std::string& name,
                                         std::int64_t features, bool pieces)
{
    auto sr = std::make_shared<const platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(32633));
    gdb::Fields fields({gdb::Field::MakeOid(),
                        gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon, false,
                                              false, sr)});
    fields.Add(gdb::Field::Make("NERINID", gdb::FieldType::Integer));
    // The prefix picks the type: PCTFROM and PCTTO become doubles, KEYFROM and KEYTO integers like
    // the NERINID they refer to.
    if (pieces)
        for (const char* field : {"KEYFROM", "KEYTO", "PCTFROM", "PCTTO"})
            fields.Add(gdb::Field::Make(field, std::string(field).rfind("PCT", 0) == 0
                                                   ? gdb::FieldType::Double
                                                   : gdb::FieldType::Integer));
    auto fc = workspace.CreateFeatureClass(name, fields);
    auto cursor = fc->Insert();
    // One buffer serves all inserts. Each pass sets the same fields again, so no value of the
    // previous square is carried over.
    auto row = cursor->CreateRowBuffer();
    for (std::int64_t i = 1; i <= features; ++i) {
        // A grid of 1000 squares to a row, 10 units apart and 9 wide, so neighbours never touch.
        // The integer division gives the row: i = 2345 lands at x = 3450, y = 20.
        const double x = static_cast<double>(i % 1000) * 10, y = static_cast<double>(i / 1000) * 10;
        row->SetShape(platform::geometry::Geometry::MakePolygon(
            std::vector<platform::geometry::Path>{{{x, y}, {x, y + 9}, {x + 9, y + 9}, {x + 9, y}, {x, y}}}));
        // Keys are stored as 32-bit integers, so the feature count has to fit that range.
        row->SetValue("NERINID", Variant(static_cast<std::int32_t>(i)));
        if (pieces) {
            row->SetValue("KEYFROM", Variant(static_cast<std::int32_t>(i)));
            row->SetValue("KEYTO", Variant(static_cast<std::int32_t>(i)));
            row->SetValue("PCTFROM", Variant(1.0));
            row->SetValue("PCTTO", Variant(1.0));
        }
        cursor->InsertRow(*row);
    }
    cursor->Flush();
    return fc;
}

// Each phase has its own scope, so its workspace, connection or engine is gone before the next
// phase opens the same file. Returns 1 as soon as an engine call reports failure; exceptions pass
// to main.
int Run(std::int64_t features, std::int64_t steps, const std::filesystem::path& folder)
{
    const std::string path = (folder / "series.gpkg").string();
    // Lets a folder be used again: a database left by an earlier run is deleted first, and a
    // missing one is no error.
    std::filesystem::remove(path);
    auto start = Clock::now();
    {
        auto workspace = gdb::Workspace::Create(path);
        Areas(*workspace, "Catchment", features, false);
        Areas(*workspace, "Pieces", features, true);
        workspace->CreateTable(
            "TIMESERIES", gdb::Fields({gdb::Field::MakeOid(),
                                       gdb::Field::Make("FEATUREID", gdb::FieldType::Integer),
                                       gdb::Field::Make("TSTYPEID", gdb::FieldType::Integer),
                                       gdb::Field::Make("TSDATETIME", gdb::FieldType::String, 20),
                                       gdb::Field::Make("TSVALUE", gdb::FieldType::Double)}));
        workspace->CreateTable(
            "TSTYPEINFO", gdb::Fields({gdb::Field::MakeOid(),
                                       gdb::Field::Make("TSTYPEID", gdb::FieldType::Integer),
                                       gdb::Field::Make("VARIABLE", gdb::FieldType::String)}));
    }
    {
        auto store = platform::db::Connection::Open(path, true);
        // Both inserts share one transaction. In the second, f counts from 1 to features and s
        // from 0 to steps - 1, and their cross join gives features x steps rows. Feature 100 at
        // step 2 gets the date 2020-01-03 and the value 100 % 97 + 2 * 0.25 = 3.5.
        store->BeginTrans();
        store->Execute("INSERT INTO TSTYPEINFO (TSTYPEID, VARIABLE) VALUES (1, 'Rain')");
        // Steps as ISO dates, one a day; values from the feature and the step.
        store->Execute(
            "WITH RECURSIVE f(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM f WHERE i < ?), "
            "s(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM s WHERE j < ?) "
            "INSERT INTO TIMESERIES (FEATUREID, TSTYPEID, TSDATETIME, TSVALUE) "
            "SELECT i, 1, date('2020-01-01', '+' || j || ' days'), (i % 97) + j * 0.25 "
            "FROM f, s",
            {Variant(static_cast<std::int32_t>(features)),
             Variant(static_cast<std::int32_t>(steps - 1))});
        store->CommitTrans();
    }
    // Taken after both scopes have ended, so closing the workspace and the connection is part of
    // this time.
    Report("data made", Seconds(start));

    {
        auto store = platform::db::Connection::Open(path, true);
        start = Clock::now();
        // Each pair of feature and date occurs once, so MIN passes the single value through and
        // the result has as many rows as TIMESERIES. What is timed is the grouping and the
        // writing.
        store->Execute("CREATE TABLE grouped AS SELECT FEATUREID, TSDATETIME, MIN(TSVALUE) AS V "
                       "FROM TIMESERIES GROUP BY FEATUREID, TSDATETIME");
        Report("reference: SQLite GROUP BY into a table", Seconds(start));
        store->Execute("DROP TABLE grouped");
    }

    {
        timeseries::TSProcessor engine;
        framework::common::dCollection params;
        auto definition = framework::QvLayers::Create("TSDISPLAY", true);
        definition->SetpLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, "Catchment",
            platform::host::DataSource{path, "Catchment", "GeoPackage"}));
        // Joins an area to its series rows: NERINID and FEATUREID both run from 1 to features, so
        // each area finds exactly its own steps.
        auto link = std::make_shared<timeseries::TSLinkField>();
        link->FromField = "NERINID";
        link->ToField = "FEATUREID";
        link->ToTable = "TIMESERIES";
        // Add takes the value first and its key second.
        params.Add(Variant(path), "STRADOCON");
        params.Add(Variant(definition), "QvLayer");
        params.Add(Variant(link), "LinkField");
        params.Add(Variant("TSTYPEINFO"), "TSTypeTABLE");
        params.Add(Variant("TSTYPEID"), "TSTypeIDField");
        params.Add(Variant("VARIABLE"), "TSTypeNameField");
        params.Add(Variant("TSDATETIME"), "TSDateTimeField");
        params.Add(Variant("TSVALUE"), "TSValueField");
        // Init signals success with 0, UpdateMgrTables below with true, so the two tests read
        // opposite ways. Init stays outside the timing.
        if (engine.Init(nullptr, params, true) != 0)
            return 1;
        start = Clock::now();
        if (!engine.UpdateMgrTables("1"))
            return 1;
        Report("pivot: TS2FLD, TSCatchment1 and its index", Seconds(start));
    }

    {
        // A fresh engine without Init: the path, tables and keys all go in as arguments. Source
        // and target areas are the same class, and type 1 is the one inserted above.
        timeseries::TSProcessor engine;
        std::string workspacePath = path, from = "Catchment", to = "Catchment", pieces = "Pieces",
                    source = "TIMESERIES", target = "TSOUT", fromKey = "NERINID",
                    toKey = "NERINID", type = "1";
        start = Clock::now();
        if (engine.DoTSIDValueTransfer(workspacePath, from, to, pieces, source, target, fromKey,
                                       toKey, type, "1") != 0)
            return 1;
        Report("value transfer into TSOUT", Seconds(start));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments are positional, so naming a folder means giving both counts too. Text that is not
    // a number reads as 0.
    const std::int64_t features = argc > 1 ? std::atoll(argv[1]) : 100000;
    const std::int64_t steps = argc > 2 ? std::atoll(argv[2]) : 100;
    std::filesystem::path folder;
    if (argc > 3) {
        folder = argv[3];
    } else {
        // mkdtemp replaces the X characters in place, so this must be a writable array. The path
        // copies the result, which outlives the array.
        char pattern[] = "/tmp/timeseries-bench-XXXXXX";
        folder = mkdtemp(pattern);
    }
    auto driver = std::make_shared<platform::ui::HeadlessDriver>();
    driver->SetAcceptDefaults(true);
    // Must be in place before Run, so that a message box raised by the engine goes to this driver
    // and can be printed afterwards.
    platform::ui::SetActiveDriver(driver);
    std::printf("%lld features x %lld steps = %lld rows in %s\n", static_cast<long long>(features),
                static_cast<long long>(steps), static_cast<long long>(features * steps),
                folder.string().c_str());
    try {
        const int result = Run(features, steps, folder);
        // Printed for a failed result as well, where these texts may be the only explanation.
        for (const auto& box : driver->MessageBoxes())
            std::printf("message: %s\n", box.text.c_str());
        // Only the temporary folder is deleted; a folder named on the command line keeps its
        // series.gpkg.
        if (argc <= 3)
            std::filesystem::remove_all(folder);
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
