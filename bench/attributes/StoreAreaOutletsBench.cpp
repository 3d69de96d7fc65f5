// Times Store Area Outlets end to end through the host executable, each of its three methods, on
// side x side square areas 100 m wide (10,000 by default): a stream along the middle of every row
// of squares flows west through them to a sink of its own, a junction where it crosses each
// square's west side, a drainage point in each square, and each square's NextDownID its west
// neighbour (the westmost squares hold their outlet already and stay out of the selection for the
// next-downstream method, which would otherwise replace it). The data, its network and the
// document are made first, then each method runs as a user runs it, its form answered on the
// command line.
// Usage: store_area_outlets_bench <plotvane> <plugin folder> [side] [folder]
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/LogicalNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace net = platform::network;
using platform::com::Variant;
using Clock = std::chrono::steady_clock;

// Takes the start by value and reads the steady clock now, so one start can be read repeatedly and
// changes to the system clock don't distort a time.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Makes one shell word of a path or name for the commands run through std::system. Inside single
// quotes the shell treats no character specially except the quote itself, so each quote in the
// text closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Adds the named integer fields to the object ID and the shape and puts the class into the feature
// dataset Hydro, which therefore has to exist before the first call. The reference repeats the one
// Write gives that dataset.
std::shared_ptr<gdb::FeatureClass> Create(gdb::Workspace& store, const std::string& name,
                                          geo::GeometryType type,
                                          const std::vector<std::string>& integers)
{
    const auto reference =
        std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(32611));
    gdb::Fields fields(
        {gdb::Field::MakeOid(), gdb::Field::MakeShape(type, false, false, reference)});
    for (const std::string& field : integers)
        fields.Add(gdb::Field::Make(field, gdb::FieldType::Integer));
    return store.CreateFeatureClass(name, fields, gdb::FeatureType::Simple, "Hydro");
}

/// Writes the squares, the streams, their junctions and the drainage points, and builds the
/// network Streams with the flow as drawn.
void Write(const std::string& gpkg, int side)
{
    auto store = gdb::Workspace::Create(gpkg);
    store->CreateFeatureDataset("Hydro", geo::SpatialReference::FromEpsg(32611));
    auto streams = Create(*store, "Stream", geo::GeometryType::Polyline, {});
    auto outlets = Create(*store, "Outlet", geo::GeometryType::Point, {"NerinID", "AncillaryRole"});
    auto squares = Create(*store, "Square", geo::GeometryType::Polygon,
                          {"JunctionID", "DrainID", "NerinID", "NextDownID"});
    auto drains = Create(*store, "Drain", geo::GeometryType::Point, {"DrainID"});
    {
        // The inner block ends the cursors and the session before the network is built, so
        // CreateNetwork works on saved features.
        gdb::EditSession session(store);
        auto lines = streams->Insert(true);
        auto points = outlets->Insert(true);
        auto areas = squares->Insert(true);
        auto pour = drains->Insert(true);
        // A row of squares has side + 1 junctions, so the numbers run from 1, west to east and row
        // by row, in the order the points are inserted. With side 100, row 2 and column 3 give 2 *
        // 101 + 3 + 1 = 206.
        const auto junctionId = [&](int row, int column) { return row * (side + 1) + column + 1; };
        for (int r = 0; r < side; ++r) {
            const double y = 100.0 * r + 50.0;
            // One pass more than there are squares: the last one, c == side, makes just the
            // junction at the east end of the row.
            for (int c = 0; c <= side; ++c) {
                auto point = points->CreateRowBuffer();
                point->SetShape(geo::Geometry::MakePoint({100.0 * c, y}));
                point->SetValue("NerinID", Variant(std::int32_t(junctionId(r, c))));
                // The westmost junction of a row, where its stream ends, gets 2; the others keep
                // 0.
                point->SetValue("AncillaryRole", Variant(std::int32_t(c == 0 ? 2 : 0)));
                points->InsertRow(*point);
                if (c == side)
                    continue;
                auto line = lines->CreateRowBuffer();
                // Drawn from the east side to the west side. Write later sets the flow along the
                // drawn direction, so swapping these two points would turn every stream eastward.
                // The ends have exactly the coordinates of the junctions on both sides.
                line->SetShape(
                    geo::Geometry::MakePolyline({{{100.0 * c + 100.0, y}, {100.0 * c, y}}}));
                lines->InsertRow(*line);
                const double x = 100.0 * c;
                // Squares count side to a row, junctions side + 1, so the two numbers drift apart
                // by one per row: with side 100, row 2 and column 3 give square 204, whose west
                // junction is 206.
                const std::int32_t id = r * side + c + 1;
                auto area = areas->CreateRowBuffer();
                area->SetShape(geo::Geometry::MakePolygon({{{x, y - 50},
                                                            {x + 100, y - 50},
                                                            {x + 100, y + 50},
                                                            {x, y + 50},
                                                            {x, y - 50}}}));
                // Just the westmost square starts with its outlet; 0 stands in the others until a
                // method fills them.
                area->SetValue("JunctionID", Variant(std::int32_t(c == 0 ? junctionId(r, 0) : 0)));
                area->SetValue("DrainID", Variant(id));
                area->SetValue("NerinID", Variant(id));
                // The square one number lower is the west neighbour within a row. The westmost
                // square gets -1, since id - 1 would be the last square of the row before.
                area->SetValue("NextDownID", Variant(std::int32_t(c == 0 ? -1 : id - 1)));
                areas->InsertRow(*area);
                auto drain = pour->CreateRowBuffer();
                // Lies 20 m from the west side and 5 m off the stream, so the west junction is
                // clearly the nearest: about 20.6 m away, against 80.2 m for the east one. The
                // proximity method thus has the same expected answer as the intersection.
                drain->SetShape(geo::Geometry::MakePoint({x + 20.0, y + 5.0}));
                drain->SetValue("DrainID", Variant(id));
                pour->InsertRow(*drain);
            }
        }
        // The cursors are flushed before Save so that rows they still hold become part of what is
        // saved.
        for (auto* insert : {lines.get(), points.get(), areas.get(), pour.get()})
            insert->Flush();
        session.Save();
    }
    const auto networks = net::NetworkWorkspaces::Instance().Of(store);
    const auto network = networks->CreateNetwork(
        "Hydro", "Streams", 0.01,
        {{"Stream", net::FeatureType::SimpleEdge}, {"Outlet", net::FeatureType::SimpleJunction}});
    // Each edge is given its direction explicitly; as the lines are drawn westward, the flow runs
    // west to the junction with role 2.
    for (net::Eid e : network->Logical().Elements(net::ElementType::Edge))
        networks->SetFlowDirection(*network, e, net::FlowDirection::WithDigitized);
}

/// The number of squares whose JunctionID is the NerinID of the junction on their west side, or
/// of the westmost square's of their row.
int RightOutlets(const std::string& gpkg, int side, bool outletOnOwnSide)
{
    // Opens the geopackage anew for each check, since the values were written by the host in a
    // process of its own.
    const auto squares = gdb::Workspace::Open(gpkg)->OpenFeatureClass("Square");
    const int junctionIdIndex = squares->FindField("JunctionID");
    int right = 0;
    auto cursor = squares->Search(nullptr, true);
    while (const auto row = cursor->NextRow()) {
        // Relies on object IDs running from 1 in the order Write inserted the squares. With side
        // 100, object 204 has index 203, hence row 2 and column 3; expected is 206 for the outlet
        // on its own side, or 203 for the one at the row's west end.
        const std::int64_t index = row->OID() - 1, r = index / side, c = index % side;
        const std::int64_t expected = r * (side + 1) + (outletOnOwnSide ? c : 0) + 1;
        right += row->Value(junctionIdIndex).ToLong() == expected;
    }
    return right;
}

/// Selects every square but the westmost of each row in the document's Area layer, or none.
void SelectAreas(const std::string& document, int side, bool westmostLeftOut)
{
    // The selection reaches the host through the saved document, so this has to run before the
    // command is started.
    const auto opened = platform::host::MapDocument::Open(document);
    const auto map = opened->GetMap(0);
    for (int i = 0; i < map->LayerCount(); ++i)
        if (const auto layer = map->GetLayer(i); layer->Name() == "Area") {
            // Stays empty when no square is to be left out, and setting it then clears a selection
            // saved earlier.
            std::vector<std::int64_t> chosen;
            if (westmostLeftOut)
                for (std::int64_t id = 1; id <= std::int64_t(side) * side; ++id)
                    if ((id - 1) % side != 0)
                        chosen.push_back(id);
            layer->SetSelection(chosen);
        }
    opened->Save(document);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <plotvane> <plugin folder> [side] [folder]\n", argv[0]);
        return 2;
    }
    const std::string plotvane = argv[1], plugins = argv[2];
    const int side = argc > 3 ? std::atoi(argv[3]) : 100;
    const std::filesystem::path folder =
        argc > 4 ? std::filesystem::path(argv[4])
                 : std::filesystem::temp_directory_path() / "store_area_outlets_bench";
    // Deletes the folder with all it holds, including one named on the command line, so that no
    // geopackage, document or log of an earlier run is mixed in.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string gpkg = (folder / "areas.gpkg").string();
    const std::string document = (folder / "areas.qmd").string();
    auto start = Clock::now();
    Write(gpkg, side);
    std::printf("%d squares, their streams, junctions, drainage points and network: %.2f s\n",
                side * side, Seconds(start));
    // Common start of every host command. The assignment in front sets the variable for that one
    // command and leaves this process's environment alone.
    const std::string host = "QV_HEADLESS=1 " + Quote(plotvane) + " --plugins " + Quote(plugins);
    // The layer names differ from the dataset names and have to match the ones the form answers
    // choose; SelectAreas also looks for "Area" by name.
    for (const auto& [layer, dataset] :
         std::vector<std::pair<std::string, std::string>>{{"Streams", "Stream"},
                                                          {"NerinJunction", "Outlet"},
                                                          {"Area", "Square"},
                                                          {"DrainagePoint", "Drain"}}) {
        const std::string add = host + " --name " + Quote(layer) + " add " + Quote(document) + " " +
                                Quote(gpkg) + " " + Quote(dataset) + " >/dev/null";
        // A missing layer would leave the form answers without a choice, so the program stops here
        // and times nothing.
        if (std::system(add.c_str()) != 0) {
            std::fprintf(stderr, "adding %s failed\n", layer.c_str());
            return 1;
        }
    }
    struct Method {
        const char* name;
        // Goes into the shell command as it stands, without Quote, so each answer brings its own
        // single quotes.
        std::string answers;
        bool westmostLeftOut;
        bool outletOnOwnSide; // else the westmost square's of the row
    };
    // The methods share one geopackage, and the order matters for the check. The first two should
    // leave each square its own west junction, the third the westmost one: with side 100, square
    // 204 goes from 206 to 203, so the last count can't be met by values left from before.
    const std::vector<Method> methods = {
        {"junction intersect",
         "--answer 'form frmStoreAreaOutlets: select optIntersect; press cmdOK' --answer 'form "
         "frmInputs: choose CboInputs(0)=NerinJunction; choose CboInputs(1)=Area; press cmdOK'",
         false, true},
        {"drainage point proximity",
         "--answer 'form frmStoreAreaOutlets: select optDrainID; press cmdOK' --answer 'form "
         "frmInputs: choose CboInputs(0)=NerinJunction; choose CboInputs(1)=Area; choose "
         "CboInputs(2)=DrainagePoint; press cmdOK'",
         false, true},
        {"next downstream area",
         "--answer 'form frmStoreAreaOutlets: select optNextDownID; press cmdOK' --answer 'form "
         "frmInputs: choose CboInputs(0)=Area; press cmdOK'",
         true, false},
    };
    // A method that fails marks the run as failed, but the remaining ones are still timed.
    int status = 0;
    for (const Method& method : methods) {
        SelectAreas(document, side, method.westmostLeftOut);
        std::string file = method.name;
        std::replace(file.begin(), file.end(), ' ', '_');
        const std::string log = (folder / (file + ".log")).string();
        // Standard output is sent to the log first and standard error then joined to it; in the
        // opposite order the errors would miss the log.
        const std::string run =
            host + " --document " + Quote(document) + " --network Streams " + method.answers +
            " --accept-defaults run Quellith9.clsStoreAreaOutlets >" + Quote(log) + " 2>&1";
        // Restarted after the selection is saved, so the time covers the shell, the host's start,
        // loading the document and the command itself.
        start = Clock::now();
        const int result = std::system(run.c_str());
        const double seconds = Seconds(start);
        // On POSIX, std::system returns a wait status, from which the macro takes the exit code.
        // The test below uses the whole result, so an end by a signal counts as a failure too.
        std::printf("%-28s %8.2f s end to end (exit status %d)\n", method.name, seconds,
                    WEXITSTATUS(result));
        const int right = RightOutlets(gpkg, side, method.outletOnOwnSide);
        std::printf("%-28s %8d of %d squares hold the junction expected\n", "", right, side * side);
        // An exit status of 0 isn't enough: every square must also hold the expected junction.
        if (result != 0 || right != side * side) {
            std::fprintf(stderr, "see %s\n", log.c_str());
            status = 1;
        }
    }
    return status;
}
