// Writes N point features (default one million) with three attributes into a new GeoPackage
// through an insert cursor, reads them all back through a search cursor, runs one attribute
// query, and prints rows per second for each phase.
//   gdb_bench [rows] [folder]
#include "platform/com/Error.h"
#include "platform/gdb/Workspace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

using platform::com::Variant;
using namespace platform::gdb;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Report(const char* phase, std::int64_t rows, double seconds)
{
    std::printf("%-28s %10lld rows %8.2f s %12.0f rows/s\n", phase, static_cast<long long>(rows),
                seconds, rows / seconds);
}

// Times each phase on the same class, in an order that matters: the later phases read what the
// insert wrote. Returns 0 when both the rows read and the rows counted equal the rows asked for,
// otherwise 1. Errors pass through to main.
int Run(std::int64_t rows, const std::filesystem::path& folder)
{
    const std::string path = (folder / "bench.gpkg").string();
    auto ws = Workspace::Create(path);
    auto sr = std::make_shared<const platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromEpsg(32633));
    Fields fields({Field::MakeOid(),
                   Field::MakeShape(platform::geometry::GeometryType::Point, false, false, sr)});
    fields.Add(Field::Make("GridID", FieldType::Integer));
    fields.Add(Field::Make("Elev", FieldType::Double));
    fields.Add(Field::Make("Label", FieldType::String, 16));
    auto points = ws->CreateFeatureClass("Points", fields);

    auto start = Clock::now();
    {
        // The cursor and buffer live in their own block, so the insert time includes the flush and
        // their release.
        auto cursor = points->Insert();
        auto row = cursor->CreateRowBuffer();
        // Looked up once, ahead of the loop, to keep name searches out of the time per row.
        const int grid = row->GetFields().FindField("GridID");
        const int elev = row->GetFields().FindField("Elev");
        const int label = row->GetFields().FindField("Label");
        for (std::int64_t i = 0; i < rows; ++i) {
            // Values repeat in cycles of different lengths. For i = 1234, GridID is 234, Elev is
            // 100 + 257 * 0.5 = 228.5, Label is p1234 and the point lies at 500234, 1.
            row->SetValue(grid, Variant(static_cast<std::int32_t>(i % 1000)));
            row->SetValue(elev, Variant(100.0 + static_cast<double>(i % 977) * 0.5));
            row->SetValue(label, Variant("p" + std::to_string(i % 100000)));
            row->SetShape(platform::geometry::Geometry::MakePoint(
                {500000.0 + static_cast<double>(i % 1000), static_cast<double>(i / 1000)}));
            cursor->InsertRow(*row);
        }
        cursor->Flush();
    }
    Report("insert (insert cursor)", rows, Seconds(start));

    start = Clock::now();
    std::int64_t read = 0;
    double sum = 0;
    {
        auto cursor = points->Search();
        const int elev = points->FindField("Elev");
        while (auto row = cursor->NextRow()) {
            // The shape's x is multiplied by 0 so that fetching the geometry counts in the time
            // without changing the checksum.
            sum += row->Value(elev).ToDouble() + row->Shape().AsPoint().x * 0;
            ++read;
        }
    }
    Report("read all (search cursor)", read, Seconds(start));

    start = Clock::now();
    // Elev > 150 holds when i % 977 is above 100. So i = 4007 (99, Elev 149.5) is left out and i =
    // 5007 (122, Elev 161) matches.
    const QueryFilter filter = QueryFilter::Where("GridID = 7 AND Elev > 150");
    std::int64_t matched = 0;
    {
        auto cursor = points->Search(&filter);
        while (cursor->NextRow())
            ++matched;
    }
    // The rate is over the rows in the class, not the matches, which are printed at the end.
    Report("query (where clause), scanned", rows, Seconds(start));

    start = Clock::now();
    const std::int64_t counted = points->FeatureCount();
    Report("count", counted, Seconds(start));
    std::printf("checksum %.1f, %lld matched\n", sum, static_cast<long long>(matched));
    return read == rows && counted == rows ? 0 : 1;
}

} // namespace

// Exits with 0 on success, 1 on a count mismatch or a platform error, and 2 when no temporary
// folder can be made.
int main(int argc, char** argv)
{
    const std::int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::filesystem::path folder;
    bool own = false;
    if (argc > 2) {
        folder = argv[2];
    } else {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gdb-bench-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in the string itself, so pattern holds the
        // real folder afterwards.
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "no temporary folder\n");
            return 2;
        }
        folder = pattern;
        own = true;
    }
    int status = 0;
    try {
        status = Run(rows, folder);
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", e.Description().c_str());
        status = 1;
    }
    // Placed after the try block so that a platform error also ends in the cleanup. A folder named
    // on the command line stays, with bench.gpkg in it.
    if (own)
        std::filesystem::remove_all(folder);
    return status;
}
