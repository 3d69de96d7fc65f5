// Times the network attribute tools' computations on bench/network's grid drainage (side x side
// nodes 30 m apart, about side² lines, 30 % of them complex edges, a junction feature at every
// tenth node), on one thread: the downstream length of every junction and every edge from one
// downstream tree, the next downstream junction of every junction feature, the sum of a field
// over everything upstream of every line (network and NextDownID links), and the same below a
// long braid. With a folder, the drainage is also written into a GeoPackage there
// with its network, and each of those tools runs end to end through the host executable beside
// this one (plotvane), beside a pass that reads every feature of the class the tool writes and
// writes one field in one edit session.
// Usage: network_attributes_bench [side] [folder] (default 1000, no folder).
#include "bench/network/GridLines.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/network/DownstreamTree.h"
#include "platform/network/FlowOrder.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkCatalog.h"
#include "platform/network/NetworkLoader.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/TraceFlowSolver.h"
#include "tools/attributes/DownstreamLengths.h"
#include "tools/attributes/UpstreamStatistics.h"
#include "tools/attributes/modNerinVectorTools.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

using namespace platform::network;
using Clock = std::chrono::steady_clock;

// Class ids of the three feature classes held in memory. The network reports them back as the
// owner of an element, which is how the code below tells a junction feature from other junctions.
constexpr std::int32_t kJunctions = 1, kSimple = 2, kComplex = 3;

// Wall time from a monotonic clock, so the time that a child process takes is included when a tool
// is run through the host.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Divides by whatever count the caller passes, though the label says edges: edge elements in the
// computations, lines or junction features end to end, reaches in the braid. 1 s over 2,000,000
// prints 500.0 ns.
void Report(const char* step, double seconds, double perCount)
{
    std::printf("%-52s %9.3f s %9.1f ns per edge\n", step, seconds, seconds * 1e9 / perCount);
}

/// A river of about `size` reaches that splits every 20 reaches or so into two channels of 5 to
/// 50 reaches that join again, one of them split once more on the way: Sum, Median and Mode over
/// everything upstream of every reach.
void LongBraid(std::size_t size, std::mt19937& random)
{
    // down[i] lists the reaches directly below reach i, so an empty list marks the outlet and a
    // list of two marks a split.
    std::vector<std::vector<std::int32_t>> down;
    const auto add = [&] {
        down.emplace_back();
        return std::int32_t(down.size() - 1);
    };
    // Hangs a chain of new reaches below an existing one and returns the last. With reaches 0 to 4
    // present, channel(4, 3) adds 5, 6 and 7, links 4 to 5 to 6 to 7 and returns 7.
    const auto channel = [&](std::int32_t from, int length) {
        std::int32_t at = from;
        for (int k = 0; k < length; ++k) {
            // The new reach is added before down[at] is looked up. Adding can move the whole
            // vector, so a reference taken earlier would dangle.
            const std::int32_t next = add();
            down[std::size_t(at)].push_back(next);
            at = next;
        }
        return at;
    };
    std::int32_t at = add();
    // Each pass starts and ends on a single reach, so everything built so far drains through `at`.
    // A pass adds between 16 and 147 reaches and the size is checked only between passes, so the
    // river can end up to 146 reaches over the size asked for.
    while (down.size() < size) {
        at = channel(at, 1 + int(random() % 40));
        // Both channels start from the same reach, which makes the split. This one has 5 to 50
        // reaches and stays whole.
        const std::int32_t a = channel(at, 5 + int(random() % 46));
        std::int32_t b = channel(at, 2 + int(random() % 10));
        // The second channel splits again at b, into c and d of 3 to 22 reaches each, which meet
        // in the new reach that b then names. From the outer split to that reach it is 6 to 34
        // reaches long.
        const std::int32_t c = channel(b, 3 + int(random() % 20));
        const std::int32_t d = channel(b, 3 + int(random() % 20));
        b = add();
        down[std::size_t(c)].push_back(b);
        down[std::size_t(d)].push_back(b);
        // The reach where both channels meet becomes the start of the next pass and, after the
        // last pass, the outlet.
        at = add();
        down[std::size_t(a)].push_back(at);
        down[std::size_t(b)].push_back(at);
    }
    std::vector<std::vector<tools::attributes::UpstreamStatistics::Item>> items(down.size());
    // One item for each reach, a whole number from 0 to 999, so that values repeat and the mode
    // has something to count.
    for (auto& owned : items)
        owned.push_back({double(random() % 1000), std::nullopt});
    std::printf("long braid of %zu reaches\n", down.size());
    // The order is built once, outside the timing, and shared by the three statistics, so their
    // figures differ by the statistic alone.
    const FlowOrder order(down);
    for (const auto& [name, code] :
         {std::pair<const char*, std::int32_t>{"Sum", 1}, {"Median", 6}, {"Mode", 7}}) {
        const auto start = Clock::now();
        const tools::attributes::UpstreamStatistics upstream(order, items, code);
        double sum = 0.0;
        // Asking for every reach belongs to the timed work, so a statistic that puts off work
        // until it is asked is still charged for it.
        for (std::size_t i = 0; i < down.size(); ++i)
            sum += upstream.OfNode(std::int32_t(i)).value_or(0.0);
        const std::string step = std::string("accumulation below a long braid (") + name + ")";
        Report(step.c_str(), Seconds(start), double(down.size()));
        std::printf("  the outlet's %s %.1f\n", name, upstream.OfNode(at).value_or(0.0));
    }
}

// Wraps a text in single quotes for a POSIX shell, where nothing between them is expanded. A
// single quote cannot stand inside, so each one closes the text, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/// Reads every feature of a class and writes one field of it in one edit session.
double Baseline(const std::string& gpkg, const std::string& name, const std::string& field)
{
    namespace gdb = platform::gdb;
    // The clock starts before the store is opened, because the tools compared with this pass also
    // open it in their own process.
    const auto start = Clock::now();
    auto store = gdb::Workspace::Open(gpkg);
    auto features = store->OpenFeatureClass(name);
    const int index = features->FindField(field);
    gdb::EditSession session(store);
    auto cursor = features->Update();
    while (const auto row = cursor->NextRow()) {
        // Puts back the value just read, so the pass costs a write for each feature but leaves the
        // data as it was for the tools that follow.
        row->SetValue(index, row->Value(index));
        cursor->UpdateRow(*row);
    }
    // The cursor is released before the session saves, so no update is still pending in it.
    cursor.reset();
    session.Save();
    return Seconds(start);
}

/// Writes the grid drainage into a GeoPackage (each line's length, NerinID and NextDownID, a
/// junction feature at every tenth node and the sink) with its network, then runs each tool
/// through the host executable beside `binary` as a user runs it, its form answered on the
/// command line, against the read-and-write-one-field pass over the class it writes.
int EndToEnd(int side, const std::filesystem::path& folder, const std::filesystem::path& binary)
{
    namespace gdb = platform::gdb;
    namespace geo = platform::geometry;
    using platform::com::Variant;
    std::filesystem::create_directories(folder);
    const std::string gpkg = (folder / "drainage.gpkg").string();
    const std::string document = (folder / "drainage.qmd").string();
    std::filesystem::remove(gpkg);
    // The document is removed along with the data, so that the add commands below do not meet the
    // layers of an earlier run.
    std::filesystem::remove(document);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto start = Clock::now();
    double lines = 0;
    std::int32_t points = 0;
    {
        auto store = gdb::Workspace::Create(gpkg);
        // EPSG 32611 is UTM zone 11 north on WGS 84, whose unit is the metre, so the grid's 30 is
        // 30 m.
        const auto reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
        // The dataset has to exist before the two classes are created inside it, and the three
        // share one spatial reference.
        store->CreateFeatureDataset("Hydro", *reference);
        gdb::Fields lineFields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Polyline, false, false, reference)});
        lineFields.Add(gdb::Field::Make("Len", gdb::FieldType::Double));
        lineFields.Add(gdb::Field::Make("NerinID", gdb::FieldType::Integer));
        lineFields.Add(gdb::Field::Make("NextDownID", gdb::FieldType::Integer));
        auto streams =
            store->CreateFeatureClass("Stream", lineFields, gdb::FeatureType::Simple, "Hydro");
        gdb::Fields pointFields(
            {gdb::Field::MakeOid(),
             gdb::Field::MakeShape(geo::GeometryType::Point, false, false, reference)});
        pointFields.Add(gdb::Field::Make("AncillaryRole", gdb::FieldType::Integer));
        pointFields.Add(gdb::Field::Make("NerinID", gdb::FieldType::Integer));
        auto outlets =
            store->CreateFeatureClass("Outlet", pointFields, gdb::FeatureType::Simple, "Hydro");
        // A line's NerinID is its place in the sequence; its NextDownID the line leaving its end.
        const auto key = [](double x, double y) {
            // Turns a node's position into one number. Adding 0.5 rounds to the nearest grid
            // index, so a small error in a coordinate cannot move it to the next node: (60, 90)
            // gives 2 * 100000 + 3 = 200003. Keys stay distinct while the y index is below 100000.
            return std::int64_t(x / 30.0 + 0.5) * 100000 + std::int64_t(y / 30.0 + 0.5);
        };
        std::unordered_map<std::int64_t, std::int32_t> leaving;
        {
            // A first pass over the same grid finds which line leaves each node, since a line's
            // successor may come later in the sequence. It uses its own generator with the same
            // seed, leaving `random` untouched for the pass that writes.
            std::mt19937 again(42);
            std::int32_t id = 0;
            bench::ForEachGridLine(side, again, [&](const bench::GridLine& line) {
                leaving[key(line.fromX, line.fromY)] = ++id;
                // The draw is thrown away. The writing pass makes one draw per line from the
                // generator that the grid also receives, so this pass must do the same, or the two
                // would drift apart and NextDownID would point at the wrong lines.
                unit(again);
            });
        }
        gdb::EditSession session(store);
        auto insert = streams->Insert(true);
        auto pointInsert = outlets->Insert(true);
        // Adds one junction feature and numbers it from 1 through the shared counter `points`,
        // which ends up as their total.
        const auto point = [&](double x, double y, std::int32_t role) {
            auto row = pointInsert->CreateRowBuffer();
            row->SetShape(geo::Geometry::MakePoint({x, y}));
            row->SetValue("AncillaryRole", Variant(role));
            row->SetValue("NerinID", Variant(++points));
            pointInsert->InsertRow(*row);
        };
        // The sink at the origin is written first and so gets NerinID 1; the features at other
        // nodes get the role 0.
        point(0, 0, 2);
        std::int32_t id = 0;
        bench::ForEachGridLine(side, random, [&](const bench::GridLine& line) {
            auto row = insert->CreateRowBuffer();
            row->SetShape(geo::Geometry::MakePolyline(
                {{{line.fromX, line.fromY}, {line.midX, line.midY}, {line.toX, line.toY}}}));
            row->SetValue("Len", Variant(30.0));
            row->SetValue("NerinID", Variant(++id));
            // A line whose end no other line leaves gets -1, which cannot be mistaken for a
            // NerinID, as those start at 1.
            const auto next = leaving.find(key(line.toX, line.toY));
            row->SetValue("NextDownID",
                          Variant(std::int32_t(next == leaving.end() ? -1 : next->second)));
            insert->InsertRow(*row);
            ++lines;
            // Exactly one draw is made for each line, whether or not a junction feature follows;
            // the first pass relies on that.
            if (unit(random) < 0.1)
                point(line.fromX, line.fromY, 0);
        });
        // Both cursors are flushed and released before the one save that covers lines and junction
        // features together.
        insert->Flush();
        pointInsert->Flush();
        insert.reset();
        pointInsert.reset();
        session.Save();
    }
    Report("writing the lines", Seconds(start), lines);
    std::printf("  %d junction features\n", points);

    start = Clock::now();
    {
        // The store is opened afresh, so the network is built from what was saved. The lines enter
        // as complex edges, the points as simple junctions.
        auto workspace = gdb::Workspace::Open(gpkg);
        auto networks = platform::network::NetworkWorkspaces::Instance().Of(workspace);
        auto network =
            networks->CreateNetwork("Hydro", "Streams", 0.01,
                                    {{"Stream", platform::network::FeatureType::ComplexEdge},
                                     {"Outlet", platform::network::FeatureType::SimpleJunction}});
        // Flow directions are set before the network is saved, because the tools run in other
        // processes and know only what is stored.
        network->Logical().EstablishFlowDirection();
        networks->Save(*network);
    }
    Report("building and writing the network", Seconds(start), lines);

    // Looks for the host in the folder of this executable: started as
    // build/network_attributes_bench, it runs build/plotvane.
    const std::string host = Quote((binary.parent_path() / "plotvane").string());
    for (const char* name : {"Stream", "Outlet"}) {
        // The setting in front of the command holds for that one process. Normal output is
        // dropped, while error messages still reach the terminal.
        const std::string add = "QV_HEADLESS=1 " + host + " --name " + name + " add " +
                                Quote(document) + " " + Quote(gpkg) + " " + name + " >/dev/null";
        // Without both layers in the document the tools' forms have nothing to choose, so a
        // failure ends the run here.
        if (std::system(add.c_str()) != 0) {
            std::printf("adding %s failed\n", name);
            return 1;
        }
    }
    // Each class gets its own baseline, as there are far fewer junction features than lines. Both
    // are taken before any tool has changed the data.
    const double lineBaseline = Baseline(gpkg, "Stream", "Len");
    const double pointBaseline = Baseline(gpkg, "Outlet", "NerinID");
    Report("baseline: read every line, write one field", lineBaseline, lines);
    Report("baseline: read every junction feature, write one field", pointBaseline, points);

    // One run through the host: the label to print, the command's name without its Quellith9
    // prefix, the answers to its form, and the class whose baseline it is measured against.
    struct Tool {
        const char* name;
        const char* progId;
        std::string answer;
        bool lines; // writes the lines, else the junction features
    };
    const std::string accumulate = "form frmAccumulate: select optNetworkFC; choose "
                                   "cboNetworkFC=Stream; ";
    // Each answer names the form, fills in its controls in order and ends by pressing cmdOK. Both
    // accumulations use the same command and differ only in the answers; they write to separate
    // fields, LenAbove and LenLinked, so neither result replaces the other.
    const std::vector<Tool> tools = {
        {"downstream length of the junctions", "clsCalcDSLJunctions",
         "form frmLengthDown: tick lboLayers=Outlet; choose cboLengthField=Len; press cmdOK",
         false},
        {"downstream length of the edges", "clsCalcDSLEdges",
         "form frmLengthDown: tick lboLayers=Stream; choose cboLengthField=Len; press cmdOK", true},
        {"next downstream junction", "clsNextDSJunctions",
         "form frmNextDSJunctions: tick lboLayers=Outlet; choose cboNerinIDField=NerinID; press "
         "cmdOK",
         false},
        {"accumulation through the network (Sum)", "clsAccumulate",
         "form frmAccumulate: select optNetworkFC; choose cboNetworkFC=Stream; choose "
         "cboSourceField=Len; select optSum; choose cboTargetFC=Stream; type "
         "cboTargetField=LenAbove; press cmdOK",
         true},
        {"accumulation by NextDownID links (Sum)", "clsAccumulate",
         "form frmAccumulate: select optNextDownID; choose cboNextDownFC=Stream; choose "
         "cboNextDownField=NextDownID; choose cboSourceField=Len; select optSum; choose "
         "cboTargetFC=Stream; type cboTargetField=LenLinked; press cmdOK",
         true},
    };
    int status = 0;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const Tool& tool = tools[i];
        // Logs are numbered from 1 in the order of the table, so the first tool writes run1.log.
        const std::string log = (folder / ("run" + std::to_string(i + 1) + ".log")).string();
        // Output goes to the log first and errors are then sent to the same place; in the reverse
        // order the errors would still go to the terminal. The answer is quoted because its
        // semicolons would otherwise end the shell command.
        const std::string run = "QV_HEADLESS=1 " + host + " --document " + Quote(document) +
                                " --network Streams --answer " + Quote(tool.answer) +
                                " --accept-defaults run Quellith9." + tool.progId + " >" +
                                Quote(log) + " 2>&1";
        start = Clock::now();
        const int result = std::system(run.c_str());
        const double seconds = Seconds(start);
        const double baseline = tool.lines ? lineBaseline : pointBaseline;
        const std::string step = std::string(tool.name) + ", end to end";
        // The figure is per line even for tools that write junction features, so all five can be
        // compared; the ratio below uses the baseline of the class written.
        Report(step.c_str(), seconds, lines);
        // std::system returns a wait status, from which WEXITSTATUS takes the exit code: a tool
        // that exits with 1 shows as 1, not 256.
        std::printf("  %.2f x the baseline, exit status %d (%s)\n", seconds / baseline,
                    WEXITSTATUS(result), log.c_str());
        // The raw status is tested, so a process ended by a signal counts as a failure too. The
        // other tools still run, and the failure shows in the final exit status.
        if (result != 0)
            status = 1;
    }
    return status;
}

/// Each tool's computation alone, on the network held in memory.
void Computations(int side)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    FeatureClassData junctions{kJunctions, "NerinJunction", false, {}, {}};
    FeatureClassData simple{kSimple, "DrainageLine", true, {}, {}};
    FeatureClassData complex{kComplex, "NerinEdge", true, {}, {}};
    // The sink takes object id 1, which is why the ids of the other junction features start at 2.
    junctions.points.push_back({1, {0, 0}, AncillaryRole::Sink});
    // One counter numbers the lines of both edge classes, so an id occurs in only one of them and
    // each class has gaps.
    std::int32_t nextLine = 1, nextPoint = 2;
    // Each line's NerinID is its object id; its NextDownID the line that starts at its end.
    std::unordered_map<std::int64_t, std::int32_t> lineStartingAt;
    std::vector<std::pair<std::int64_t, std::int64_t>> lineEnds; // start and end node keys
    auto key = [](double x, double y) {
        return std::int64_t(x / 30.0) * 100000 + std::int64_t(y / 30.0);
    };
    bench::ForEachGridLine(side, random, [&](const bench::GridLine& grid) {
        const Point from{grid.fromX, grid.fromY};
        Polyline line{from, {grid.midX, grid.midY}, {grid.toX, grid.toY}};
        // Recorded before the line is stored, because storing it advances nextLine.
        lineStartingAt[key(grid.fromX, grid.fromY)] = nextLine;
        // Entry i belongs to the line with id i + 1; the accumulation by links depends on that
        // offset.
        lineEnds.push_back({key(grid.fromX, grid.fromY), key(grid.toX, grid.toY)});
        (unit(random) < 0.3 ? complex : simple).edges.push_back({nextLine++, std::move(line)});
        if (unit(random) < 0.1)
            junctions.points.push_back({nextPoint++, from, AncillaryRole::None});
    });
    // The count is taken now because the class data is moved into the loader below.
    const std::size_t features = junctions.points.size();
    NetworkCatalog catalog;
    NetworkLoader loader(catalog);
    loader.SetFeatureDatasetName("Hydro");
    loader.SetNetworkName("Bench");
    loader.SetSnapTolerance(0.01);
    loader.AddFeatureClass(std::move(simple), FeatureType::SimpleEdge);
    loader.AddFeatureClass(std::move(complex), FeatureType::ComplexEdge);
    loader.AddFeatureClass(std::move(junctions), FeatureType::SimpleJunction);
    auto network = loader.LoadNetwork();
    LogicalNetwork& net = network->Logical();
    // Directions must be set before the solver is built and before any edge is asked which way it
    // flows.
    net.EstablishFlowDirection();
    // Counts edge elements, not lines: a complex edge can consist of several. It is a double
    // because it serves as the divisor of the figures.
    const double edges = net.ElementCount(ElementType::Edge);
    std::printf("network of %d x %d nodes: %.0f edge elements, %d junctions, %zu junction "
                "features\n",
                side, side, edges, net.ElementCount(ElementType::Junction), features);

    // Every element's length as its share of a length field.
    std::vector<double> values(std::size_t(net.MaxEid(ElementType::Edge)) + 1, 0.0);
    // The list is indexed by element id and reaches up to the highest one, hence the extra place.
    // Ids that no edge uses keep the value 0.
    for (Eid e : net.Elements(ElementType::Edge))
        values[std::size_t(e)] = network->EdgeElementLength(e);
    const TraceFlowSolver solver(net);

    auto start = Clock::now();
    // Building the tree falls within the timing. After that each junction is a question to the
    // finished result.
    const tools::attributes::DownstreamLengths lengths(*network, solver, values);
    double sum = 0.0;
    std::size_t reached = 0;
    // A junction that does not reach the outlet has no length; it is left out of both the sum and
    // the count, so the mean is over connected junctions alone.
    for (Eid j : net.Elements(ElementType::Junction))
        if (const auto length = lengths.OfJunction(j)) {
            sum += *length;
            ++reached;
        }
    Report("downstream length of every junction", Seconds(start), edges);
    std::printf("  %zu junctions reach the outlet, mean length %.1f m\n", reached,
                sum / double(reached));
    start = Clock::now();
    std::size_t edgeFeatures = 0;
    // Every id is tried in both classes although it exists in just one, so half of the lookups
    // come back empty and are skipped: 1000 lines make 2000 lookups and at most 1000 edge
    // features.
    for (std::int32_t classId : {kSimple, kComplex})
        for (std::int32_t oid = 1; oid < nextLine; ++oid) {
            const auto elements = net.ElementsOfFeature(ElementType::Edge, classId, oid);
            if (!elements.empty()) {
                sum += lengths.OfEdges(elements).value_or(0.0);
                ++edgeFeatures;
            }
        }
    Report("downstream length of every edge (tree included)", Seconds(start) + 0.0, edges);
    std::printf("  %zu edge features\n", edgeFeatures);

    start = Clock::now();
    std::size_t found = 0;
    for (Eid j : net.Elements(ElementType::Junction))
        if (net.Owner(ElementType::Junction, j).classId == kJunctions)
            found += tools::attributes::modNerinVectorTools::WalkDownstream(net, j, [&](Eid next) {
                         const ElementOwner owner = net.Owner(ElementType::Junction, next);
                         return owner.classId == kJunctions ? owner.objectId : 0;
                     }) != 0;
    Report("next downstream junction of every junction feature", Seconds(start), edges);
    std::printf("  %zu have one\n", found);

    // Sum of each line's length over everything upstream of it, through the network.
    start = Clock::now();
    const FlowOrder order(solver);
    std::vector<std::vector<tools::attributes::UpstreamStatistics::Item>> items(
        std::size_t(net.MaxEid(ElementType::Junction)) + 1);
    for (Eid e : net.Elements(ElementType::Edge)) {
        // An edge's length is credited to the junction at its lower end. An edge drawn from
        // junction 4 to junction 7 counts at 7 when it flows as drawn, and at 4 otherwise.
        const Eid down = net.GetFlowDirection(e) == FlowDirection::WithDigitized
                             ? net.ToJunction(e)
                             : net.FromJunction(e);
        items[std::size_t(down)].push_back({values[std::size_t(e)], std::nullopt});
    }
    // Here the nodes of the order are junctions, so the items are indexed by junction id. Code 1
    // is the Sum, as in the braid's table.
    const tools::attributes::UpstreamStatistics upstream(order, items, 1);
    sum = 0.0;
    for (Eid j : net.Elements(ElementType::Junction))
        sum += upstream.OfNode(j).value_or(0.0);
    Report("accumulation through the network (Sum)", Seconds(start), edges);

    // The same by NerinID and NextDownID links between lines.
    start = Clock::now();
    std::vector<std::vector<std::int32_t>> downstream(lineEnds.size());
    std::vector<std::vector<tools::attributes::UpstreamStatistics::Item>> lineItems(
        lineEnds.size());
    for (std::size_t i = 0; i < lineEnds.size(); ++i) {
        // Turns the next line's id into an index: id 5 is entry 4. A line with no successor keeps
        // an empty list and so is an outlet.
        if (const auto next = lineStartingAt.find(lineEnds[i].second); next != lineStartingAt.end())
            downstream[i].push_back(next->second - 1);
        // Every line weighs 1, so the sum at a line is a number of lines, not a length.
        lineItems[i].push_back({1.0, std::nullopt});
    }
    const FlowOrder lineOrder(downstream);
    const tools::attributes::UpstreamStatistics byLinks(lineOrder, lineItems, 1);
    double largest = 0.0;
    // The largest sum is the one at the outlet, since sums only grow on the way down when every
    // line adds 1.
    for (std::size_t i = 0; i < lineEnds.size(); ++i)
        largest = std::max(largest, byLinks.OfNode(std::int32_t(i)).value_or(0.0));
    Report("accumulation by NextDownID links (Sum)", Seconds(start), edges);
    std::printf("  the outlet line gathers %.0f lines\n", largest);
    // The braid gets as many reaches as the network has edge elements, which keeps its figures per
    // edge comparable with those above.
    LongBraid(std::size_t(edges), random);
}

} // namespace

int main(int argc, char** argv)
{
    const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
    Computations(side);
    // Without a folder the computations are all there is to do, and nothing has been written to
    // disk.
    if (argc < 3)
        return 0;
    // The program's own path is passed on because the host executable is looked for beside it.
    return EndToEnd(side, argv[2], argv[0]);
}
