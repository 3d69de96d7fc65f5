// The network tools through the host: a dendritic lattice of drainage lines with their
// catchments and drainage points in a GeoPackage, a document showing them, then network
// generation, store flow direction and set flow direction, each run as a user runs it
// (plotvane, one process per command). Beside each run, a plain geodatabase baseline of the
// same writes in one transaction, timed in the same process.
//
// Usage: network_tools_bench PLOTVANE PLUGINS [side ...]   (side x side lattice nodes, so
// side^2 - 1 drainage lines; default sides 100 and 1000: 10 k and 1 M lines)
#include "framework/QvUtilsGen.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;
using Clock = std::chrono::steady_clock;

constexpr double kCell = 30.0;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Nodes are numbered x * side + y, and At undoes this by division and remainder: with a side of 3,
// node 7 is x = 2, y = 1 and lies at (60, 30).
struct Lattice {
    int side = 0;
    // Line i (0-based) starts at node from[i] and drains to node to[i]; next[i] is the line
    // that starts at to[i], -1 at the outlet (node 0).
    std::vector<int> from, to, next;
    std::vector<int> lineOfNode; // the line starting at a node, -1 for the outlet
    geo::Point At(int node) const { return {(node / side) * kCell, (node % side) * kCell}; }
};

// Each node but the outlet at (0, 0) drains west or south to a neighbour.
Lattice MakeLattice(int side)
{
    Lattice l;
    l.side = side;
    // The fixed seed gives the same lattice for the same side in each run, so timings of different
    // runs compare.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    l.lineOfNode.assign(std::size_t(side) * side, -1);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) {
            if (x == 0 && y == 0)
                continue;
            // The random draw happens only where both ways are open: on x = 0 the line must go
            // south, on y = 0 west. West lowers the node number by side, south by 1.
            const bool west = x > 0 && (y == 0 || unit(random) < 0.5);
            const int node = x * side + y;
            // The size is read before the push, so it is the index of the line being added. As
            // only node 0 is skipped, the line of a node has index node - 1.
            l.lineOfNode[node] = int(l.from.size());
            l.from.push_back(node);
            l.to.push_back(west ? node - side : node - 1);
        }
    for (int i = 0; i < int(l.from.size()); ++i)
        l.next.push_back(l.lineOfNode[l.to[i]]);
    return l;
}

// Each call builds a new reference object, and Placed calls it for every shape, so this cost is
// part of the timed junction writes of the baseline.
std::shared_ptr<const geo::SpatialReference> Utm()
{
    return std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32613));
}

// The object id and shape fields come first, then the given ones in order. String fields get a
// length of 30, which holds the longest fixed text written here (17 characters); other types pass
// 0.
std::shared_ptr<gdb::FeatureClass>
MakeClass(gdb::Workspace& workspace, const std::string& name, geo::GeometryType type,
          const std::vector<std::pair<std::string, gdb::FieldType>>& fields)
{
    gdb::Fields all;
    all.Add(gdb::Field::MakeOid());
    all.Add(gdb::Field::MakeShape(type, false, false, Utm()));
    for (const auto& [fieldName, fieldType] : fields)
        all.Add(
            gdb::Field::Make(fieldName, fieldType, fieldType == gdb::FieldType::String ? 30 : 0));
    return workspace.CreateFeatureClass(name, all, gdb::FeatureType::Simple, "");
}

geo::Geometry Placed(geo::Geometry shape)
{
    shape.SetSpatialReference(Utm());
    return shape;
}

// The drainage data of terrain preprocessing: line NerinID i + 1, catchment NerinID
// 10 000 000 + i + 1, grid code i + 1.
void WriteDrainage(const Lattice& l, const std::string& path)
{
    auto workspace = gdb::Workspace::Create(path);
    std::string ids = "NERINIDTABLE", keys = "LAYERKEYTABLE";
    framework::QvUtilsGen().CreateUniqueIdTables(workspace, ids, keys, "LAYERKEY", "NERINID",
                                                 "LAYERNAME");
    using T = gdb::FieldType;
    // DrainID here, and JunctionID and NextDownID of the catchments, are created but left unset:
    // they are the fields that the generation step fills in, as PlainGenerationWrites shows.
    auto lines = MakeClass(*workspace, "DrainageLine", geo::GeometryType::Polyline,
                           {{"NerinID", T::Integer},
                            {"GridID", T::Integer},
                            {"DrainID", T::Integer},
                            {"NextDownID", T::Double}});
    auto catchments = MakeClass(*workspace, "Catchment", geo::GeometryType::Polygon,
                                {{"NerinID", T::Integer},
                                 {"GridID", T::Integer},
                                 {"JunctionID", T::Integer},
                                 {"NextDownID", T::Integer}});
    auto points =
        MakeClass(*workspace, "DrainagePoint", geo::GeometryType::Point,
                  {{"GridID", T::Integer}, {"DrainID", T::Integer}, {"JunctionID", T::Integer}});
    // One edit session spans the three classes, and StopEditing(true) at the end saves them
    // together. Each cursor lives in its own block and is flushed before the next one opens.
    workspace->StartEditing();
    {
        auto insert = lines->Insert(true);
        for (int i = 0; i < int(l.from.size()); ++i) {
            auto row = insert->CreateRowBuffer();
            const geo::Point a = l.At(l.from[i]), b = l.At(l.to[i]);
            row->SetShape(Placed(geo::Geometry::MakePolyline(
                {{a, {(a.x + b.x) / 2 + 3.0, (a.y + b.y) / 2 + 3.0}, b}})));
            row->SetValue("NerinID", Variant(i + 1));
            row->SetValue("GridID", Variant(i + 1));
            // NextDownID holds the NerinID of the next line, which is its index plus 1: next 3 is
            // written as 4.0, and the line into the outlet gets -1.0.
            row->SetValue("NextDownID", Variant(l.next[i] < 0 ? -1.0 : double(l.next[i] + 1)));
            insert->InsertRow(*row);
        }
        insert->Flush();
    }
    {
        auto insert = catchments->Insert(true);
        for (int i = 0; i < int(l.from.size()); ++i) {
            auto row = insert->CreateRowBuffer();
            const geo::Point a = l.At(l.from[i]);
            // The catchment is a 30 m square centred on the start node of its line: node (30, 30)
            // covers 15 to 45 both ways. Neighbours share their borders, and the outlet node has
            // no catchment.
            row->SetShape(Placed(geo::Geometry::MakePolygon(geo::Envelope{
                a.x - kCell / 2, a.y - kCell / 2, a.x + kCell / 2, a.y + kCell / 2})));
            row->SetValue("NerinID", Variant(10'000'000 + i + 1));
            row->SetValue("GridID", Variant(i + 1));
            insert->InsertRow(*row);
        }
        insert->Flush();
    }
    {
        auto insert = points->Insert(true);
        for (int i = 0; i < int(l.from.size()); ++i) {
            auto row = insert->CreateRowBuffer();
            const geo::Point a = l.At(l.from[i]), b = l.At(l.to[i]);
            // The point lies a quarter of the way down the straight between the two ends, beside
            // the bent line: from (30, 0) to (0, 0) it is (22.5, 0).
            row->SetShape(
                Placed(geo::Geometry::MakePoint({(a.x * 3 + b.x) / 4, (a.y * 3 + b.y) / 4})));
            row->SetValue("GridID", Variant(i + 1));
            insert->InsertRow(*row);
        }
        insert->Flush();
    }
    workspace->StopEditing(true);
}

// The writes of the generation as plain geodatabase calls in one transaction: one junction per
// lattice node, one edge per line, and the identifiers written back into the three classes.
double PlainGenerationWrites(const Lattice& l, const std::string& path)
{
    // The time covers opening the file, creating the two classes and saving the session as well as
    // the row writes.
    const auto start = Clock::now();
    auto workspace = gdb::Workspace::Open(path);
    using T = gdb::FieldType;
    auto edges = MakeClass(*workspace, "PlainEdge", geo::GeometryType::Polyline,
                           {{"NerinID", T::Integer},
                            {"ReachCode", T::String},
                            {"FType", T::String},
                            {"FlowDir", T::Integer},
                            {"EdgeType", T::SmallInteger},
                            {"Enabled", T::SmallInteger}});
    auto junctions = MakeClass(*workspace, "PlainJunction", geo::GeometryType::Point,
                               {{"NERINID", T::Integer},
                                {"NextDownID", T::Integer},
                                {"FType", T::String},
                                {"SchemaRole", T::SmallInteger},
                                {"AncillaryRole", T::SmallInteger},
                                {"Enabled", T::SmallInteger}});
    workspace->StartEditing();
    // Identifiers come from separate ranges: lines from 1, catchments above 10,000,000, junctions
    // from 20,000,000 and edges from 30,000,000. They stay apart for sides up to 3162.
    const int junctionBase = 20'000'000;
    {
        auto insert = junctions->Insert(true);
        for (int node = 0; node < l.side * l.side; ++node) {
            auto row = insert->CreateRowBuffer();
            row->SetShape(Placed(geo::Geometry::MakePoint(l.At(node))));
            // Only node 0 has no line, so a negative index marks the outlet, which gets its own
            // type and role and no next junction. Any other junction points to the one at the
            // lower end of its line.
            const int line = l.lineOfNode[node];
            row->SetValue("NERINID", Variant(junctionBase + node));
            row->SetValue("NextDownID", Variant(line < 0 ? -1 : junctionBase + l.to[line]));
            row->SetValue("FType",
                          Variant(std::string(line < 0 ? "Drainage Outlet" : "Stream Confluence")));
            row->SetValue("SchemaRole", Variant(1));
            row->SetValue("AncillaryRole", Variant(line < 0 ? 2 : 0));
            row->SetValue("Enabled", Variant(1));
            insert->InsertRow(*row);
        }
        insert->Flush();
    }
    auto lines = workspace->OpenFeatureClass("DrainageLine");
    {
        auto insert = edges->Insert(true);
        auto cursor = lines->Search();
        int i = 0;
        while (const auto line = cursor->NextRow()) {
            auto row = insert->CreateRowBuffer();
            row->SetShape(line->Shape());
            row->SetValue("NerinID", Variant(30'000'000 + i));
            row->SetValue("ReachCode", Variant(line->Value("GridID").ToString()));
            row->SetValue("FType", Variant(std::string("Synthetic Channel")));
            row->SetValue("FlowDir", Variant(1));
            row->SetValue("EdgeType", Variant(1));
            row->SetValue("Enabled", Variant(1));
            insert->InsertRow(*row);
            ++i;
        }
        insert->Flush();
    }
    {
        auto cursor = lines->Update();
        while (const auto row = cursor->NextRow()) {
            // Grid code plus 10,000,000 is the NerinID that WriteDrainage gave the catchment of
            // the same line.
            row->SetValue("DrainID", Variant(10'000'000 + row->Value("GridID").ToLong()));
            cursor->UpdateRow(*row);
        }
    }
    {
        auto cursor = workspace->OpenFeatureClass("Catchment")->Update();
        while (const auto row = cursor->NextRow()) {
            // The grid code is the line index plus 1, so the index comes from the row itself and
            // does not depend on the order in which the cursor returns rows.
            const int i = row->Value("GridID").ToLong() - 1;
            row->SetValue("JunctionID", Variant(junctionBase + l.to[i]));
            // The next catchment is the one of the next line: next 3 gives 10,000,004.
            row->SetValue("NextDownID", Variant(l.next[i] < 0 ? -1 : 10'000'000 + l.next[i] + 1));
            cursor->UpdateRow(*row);
        }
    }
    {
        auto cursor = workspace->OpenFeatureClass("DrainagePoint")->Update();
        while (const auto row = cursor->NextRow()) {
            const int i = row->Value("GridID").ToLong() - 1;
            row->SetValue("JunctionID", Variant(junctionBase + l.to[i]));
            row->SetValue("DrainID", Variant(10'000'000 + i + 1));
            cursor->UpdateRow(*row);
        }
    }
    workspace->StopEditing(true);
    return Seconds(start);
}

// One field of every edge updated in one transaction: the plain counterpart of storing or
// setting the flow direction.
double PlainFieldUpdate(const std::string& path)
{
    // This needs the PlainEdge class, so PlainGenerationWrites must have run on the same file. It
    // wrote 1 to FlowDir, so writing 2 changes the value in each row.
    const auto start = Clock::now();
    auto workspace = gdb::Workspace::Open(path);
    workspace->StartEditing();
    {
        auto cursor = workspace->OpenFeatureClass("PlainEdge")->Update();
        while (const auto row = cursor->NextRow()) {
            row->SetValue("FlowDir", Variant(2));
            cursor->UpdateRow(*row);
        }
    }
    workspace->StopEditing(true);
    return Seconds(start);
}

// A status of -1 means that the process did not exit by itself, for example because a signal ended
// it.
struct ProcessRun {
    int status = -1;
    double seconds = 0.0;
    long peakKb = 0;
};

ProcessRun RunProcess(const std::vector<std::string>& arguments, const fs::path& log)
{
    ProcessRun result;
    // Text still in the buffer would be copied into the child by fork and printed a second time
    // when the child reopens stdout.
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // Both streams append, so the commands run for one side collect in a single log.
        std::freopen(log.c_str(), "a", stdout);
        std::freopen(log.c_str(), "a", stderr);
        // The pointers refer to the strings in arguments, which outlive the call. execv needs the
        // closing null pointer and does not search PATH, so the first argument must be a path to
        // the program.
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // This is reached only if execv fails. _exit ends the child without running the exit
        // handlers or flushing the buffers it inherited from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest peak of
    // all children so far, and a small run after a big one would show the wrong figure.
    wait4(child, &status, 0, &usage);
    result.seconds = Seconds(start);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKb = usage.ru_maxrss;
    return result;
}

// Seconds become microseconds per line: 2 s over the 9,999 lines of a side of 100 is about 200 us.
// A baseline of zero prints a ratio of 0 instead of dividing by it.
void Report(const char* step, const ProcessRun& run, double plain, double lines)
{
    std::printf(
        "  %-26s %9.2f s  %8.2f us/line  peak %7.0f MB  exit %d   plain %8.2f s  ratio %.2f\n",
        step, run.seconds, run.seconds * 1e6 / lines, run.peakKb / 1024.0, run.status, plain,
        plain > 0 ? run.seconds / plain : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: network_tools_bench PLOTVANE PLUGINS [side ...]\n");
        return 2;
    }
    // The paths are made absolute because execv takes the program path as it stands.
    const std::string plotvane = fs::absolute(argv[1]).string();
    const std::string plugins = fs::absolute(argv[2]).string();
    std::vector<int> sides;
    for (int i = 3; i < argc; ++i)
        sides.push_back(std::atoi(argv[i]));
    if (sides.empty())
        sides = {100, 1000};

    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array. The folder is kept after the run, with the data and the logs.
    char pattern[] = "/tmp/network-tools-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    std::printf("working folder %s\n", root.c_str());
    for (int side : sides) {
        const Lattice lattice = MakeLattice(side);
        const double lines = double(lattice.from.size());
        const fs::path folder = root / std::to_string(side);
        fs::create_directories(folder);
        const std::string data = (folder / "bench.gpkg").string();
        const std::string document = (folder / "bench.qmd").string();
        const fs::path log = folder / "plotvane.log";
        auto start = Clock::now();
        WriteDrainage(lattice, data);
        // Each class is added to the document by a process of its own, so the data file must be
        // complete by now. These runs count in the "data written" time printed next.
        for (const char* name : {"DrainageLine", "Catchment", "DrainagePoint"})
            RunProcess({plotvane, "--plugins", plugins, "add", document, data, name}, log);
        std::printf("%d x %d lattice: %.0f drainage lines (data written in %.1f s)\n", side, side,
                    lines, Seconds(start));

        const std::string plainCopy = (folder / "plain.gpkg").string();
        // The copy is made before the tool runs, so the baseline starts from the same data and its
        // writes never touch the tool's file.
        fs::copy_file(data, plainCopy);
        const double plainGeneration = PlainGenerationWrites(lattice, plainCopy);
        // The two runs below tick the layer NerinEdge, which is not among the three classes added
        // above, so they rely on this run having created it and on --save keeping it in the
        // document.
        const ProcessRun generation =
            RunProcess({plotvane, "--plugins", plugins, "--document", document, "--accept-defaults",
                        "--save", "run", "Quellith9.clsNerinNetworkGen"},
                       log);
        Report("network generation", generation, plainGeneration, lines);

        // One plain update of a single field is the baseline for both flow direction runs, as
        // either is compared with one write per edge.
        const double plainUpdate = PlainFieldUpdate(plainCopy);
        const ProcessRun store =
            RunProcess({plotvane, "--plugins", plugins, "--document", document, "--answer",
                        "form frmGetFlowDir: tick lboLayers=NerinEdge; press cmdOK",
                        "--accept-defaults", "run", "Quellith9.clsGetFlowDir"},
                       log);
        Report("store flow direction", store, plainUpdate, lines);
        const ProcessRun set =
            RunProcess({plotvane, "--plugins", plugins, "--document", document, "--answer",
                        "form frmSetFlowDir: tick lboLayers=NerinEdge; select OptAF; press cmdOK",
                        "--accept-defaults", "run", "Quellith9.clsSetFlowDir"},
                       log);
        Report("set flow direction", set, plainUpdate, lines);
    }
    std::printf("logs of the runs: plotvane.log in each folder\n");
    return 0;
}
