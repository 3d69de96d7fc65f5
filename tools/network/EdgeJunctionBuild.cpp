/*
 * Builds the edges and junctions of a drainage network from its lines, and writes the links
 * between them back into the lines, catchments, points and junctions. A first read of the lines
 * fills Lines; LineEnds searches its segments to tell whether a line end stands alone, and
 * Junctions finds or collects junctions by place. BuildEdgesAndJunctions then reads the lines a
 * second time in the same order, makes junctions and edges, and notes the values for existing rows
 * in maps keyed by object id. After the last line, UpdateRows stores those values in one sweep for
 * each of the four classes. Fail ends the pass at the first missing or unmatched value.
 */
#include "tools/network/EdgeJunctionBuild.h"

#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/Geometry.h"
#include "platform/host/Application.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/MouseCursor.h"
#include "platform/host/StatusBar.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modConst.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tools::network
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
using platform::com::Variant;

constexpr const char* kSource = "NerinNetworkGenerationWk";

// Callers rely on this never coming back: the code after a Fail goes on to use the very index,
// iterator or value that was just rejected.
[[noreturn]] void Fail(std::int32_t number, const std::string& text)
{
    shell::Quellith9Context::Instance().RaiseFrameworkError(number, kSource, text);
}

// Turns a field name into its position in the table. A missing field ends the run here, so the
// positions handed out are used later without another check.
int FieldOf(const gdb::Table& table, const std::string& name)
{
    const int index = table.FindField(name);
    if (index < 0)
        Fail(shell::modConst::kErrGeneralFailure,
             "The field " + name + " is missing in " + table.Name() + ",Operation cancelled!");
    return index;
}

// A field without a value can arrive as Null or as Empty, and both count as having none.
bool IsNull(const Variant& value) { return value.IsNull() || value.IsEmpty(); }

/// A uniform grid of square cells over items filed by the cells their box touches. The items of
/// a cell are a chain through one array (latest first), so that a cell costs one map entry and
/// an item one link, not a vector of its own: a million lines fill millions of cells.
class CellGrid
{
  public:
    // The size divides every coordinate, so zero or a negative size is replaced by 1.0.
    explicit CellGrid(double cellSize) : m_cell(cellSize > 0.0 ? cellSize : 1.0) {}

    // Both counts only set room aside; Insert may go beyond them.
    void Reserve(std::size_t cells, std::size_t links)
    {
        m_heads.reserve(cells);
        m_links.reserve(links);
    }
    void Insert(std::uint32_t item, double minX, double minY, double maxX, double maxY)
    {
        ForEachCell(minX, minY, maxX, maxY, [&](std::uint64_t key) {
            // A new cell starts with kEnd as its head. The first item of a cell becomes link 0
            // with next = kEnd and the head becomes 0; if the next insert falls in the same cell,
            // it becomes link 1 with next = 0 and the head becomes 1. A query then walks 1, 0,
            // kEnd.
            auto& head = m_heads.try_emplace(key, kEnd).first->second;
            m_links.push_back({item, head});
            head = std::uint32_t(m_links.size() - 1);
        });
    }
    template <class Visit>
    void Query(double minX, double minY, double maxX, double maxY, Visit&& visit) const
    {
        // Gives candidates, not matches. An item filed in several of the cells is visited once for
        // each, and cells whose keys coincide share one chain, so the visitor has to measure the
        // distance itself and must tolerate repeats.
        ForEachCell(minX, minY, maxX, maxY, [&](std::uint64_t key) {
            const auto found = m_heads.find(key);
            if (found != m_heads.end())
                for (std::uint32_t link = found->second; link != kEnd; link = m_links[link].next)
                    visit(m_links[link].item);
        });
    }

  private:
    template <class Visit>
    void ForEachCell(double minX, double minY, double maxX, double maxY, Visit&& visit) const
    {
        const auto cell = [&](double v) {
            // Rounding down keeps cells equally wide on both sides of zero: with a cell size of
            // 10, -3 falls in cell -1 and 25 in cell 2, where plain truncation would put -3 in
            // cell 0 beside 3. The clamp keeps huge quotients within what the 64-bit integer can
            // hold.
            return std::int64_t(std::floor(std::clamp(v / m_cell, -1e15, 1e15)));
        };
        // Both end cells are included: a box from 5 to 25 with a cell size of 10 takes cells 0, 1
        // and 2. Insert and Query must go through this same function, since an item is found only
        // under the key it was filed with. The key mixes x and y in unsigned arithmetic, so
        // negative cells wrap around in a defined way.
        for (std::int64_t x = cell(minX); x <= cell(maxX); ++x)
            for (std::int64_t y = cell(minY); y <= cell(maxY); ++y)
                visit(std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(y));
    }

    // Marks the end of a chain, so no link may ever have this index.
    static constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
    struct Link {
        std::uint32_t item, next;
    };
    double m_cell;
    std::unordered_map<std::uint64_t, std::uint32_t> m_heads; // the latest link of each cell
    std::vector<Link> m_links;
};

/// A place in x and y: all the pass measures.
struct XY {
    double x = 0.0, y = 0.0;
};

// Distance from p to the nearest place on the segment a-b. t is the position of the foot of the
// perpendicular along the segment, held between 0 and 1 so that the ends count as nearest beyond
// them. For a = (0,0) and b = (10,0), p = (3,4) gives t = 0.3 and distance 4, while p = (13,4)
// gives t = 1.3, held to 1, and distance 5.
double SegmentDistance(XY p, XY a, XY b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // A segment of no length would divide by zero; t = 0 measures to its one point instead.
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/// The drainage lines as the pass reads them at its start: what the look-ups across lines need.
/// Shapes and next-downstream identifiers are read again line by line as the pass goes, so
/// that no line's shape is held for the whole pass.
struct Lines {
    struct Line {
        std::int64_t oid;
        Variant gridId;
        // First point of the first part and last point of the last part, in the order the shape is
        // stored. The pass takes from as the upstream end and to as the downstream end.
        XY from, to;
        double length;
    };
    struct Segment {
        // Position in lines, not an object id.
        std::uint32_t line;
        XY a, b;
    };
    std::vector<Line> lines;
    std::vector<Segment> segments;
    std::unordered_map<double, std::uint32_t> byNerinId; // the first line of each identifier
};

/// Whether exactly one drainage line comes within the tolerance of a point: the line end is
/// single, touched by the line itself alone.
class LineEnds
{
  public:
    // Keeps a reference to lines and files segments by their index, so the Lines object must
    // outlive this one and its segments must not change afterwards.
    LineEnds(const Lines& lines, double cellSize) : m_lines(lines), m_grid(cellSize)
    {
        // Two links a segment is an estimate; a segment that crosses more cells makes the array
        // grow.
        m_grid.Reserve(lines.segments.size(), 2 * lines.segments.size());
        for (std::uint32_t i = 0; i < lines.segments.size(); ++i) {
            const auto& s = lines.segments[i];
            m_grid.Insert(i, std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x),
                          std::max(s.a.y, s.b.y));
        }
    }

    bool IsSingle(XY p, double tolerance) const
    {
        std::optional<std::uint32_t> first;
        bool second = false;
        m_grid.Query(p.x - tolerance, p.y - tolerance, p.x + tolerance, p.y + tolerance,
                     [&](std::uint32_t index) {
                         const auto& s = m_lines.segments[index];
                         // Repeat visits and further segments of the line already found are
                         // skipped, so a line that touches the point with two of its segments
                         // still counts once. After a second line is found the answer is settled
                         // and the remaining visits do nothing.
                         if (second || (first && *first == s.line) ||
                             SegmentDistance(p, s.a, s.b) > tolerance)
                             return;
                         if (first)
                             second = true;
                         else
                             first = s.line;
                     });
        // A point with no line within the tolerance is not single either.
        return first && !second;
    }

  private:
    const Lines& m_lines;
    CellGrid m_grid;
};

/// What a junction's NextDownID becomes: nothing (kKeep), -1 (kOutlet), or the NerinID of
/// another junction of the pass (its index).
constexpr std::int64_t kKeep = -2;
// Both marks are negative, so neither can be mistaken for an index, which starts at 0.
constexpr std::int64_t kOutlet = -1;

struct Junction {
    std::int64_t oid;
    XY point;
    Variant nerinId;
    // Holds an index rather than a pointer because the list of junctions still grows, and may
    // move, while the lines are processed.
    std::int64_t nextDown = kKeep;
};

/// The junctions of the pass, those of the class at its start and those it makes, by place.
class Junctions
{
  public:
    explicit Junctions(double cellSize) : m_grid(cellSize) {}

    void Reserve(std::size_t count)
    {
        m_grid.Reserve(count, count);
        m_all.reserve(count);
    }
    // The returned index stays valid for the life of the object, since entries are only appended.
    // A reference obtained through operator[] or All() lasts only until the next Add.
    std::uint32_t Add(Junction junction)
    {
        const auto index = std::uint32_t(m_all.size());
        m_grid.Insert(index, junction.point.x, junction.point.y, junction.point.x,
                      junction.point.y);
        m_all.push_back(std::move(junction));
        return index;
    }
    /// The junction of lowest object id within the tolerance of the point.
    std::optional<std::uint32_t> Find(XY p, double tolerance) const
    {
        std::optional<std::uint32_t> best;
        m_grid.Query(p.x - tolerance, p.y - tolerance, p.x + tolerance, p.y + tolerance,
                     [&](std::uint32_t index) {
                         const Junction& j = m_all[index];
                         if (std::hypot(j.point.x - p.x, j.point.y - p.y) > tolerance)
                             return;
                         // Among the junctions within reach, the object id decides and not the
                         // distance: with a tolerance of 0.5, object 7 at 0.4 is chosen over
                         // object 12 at 0.1. The result therefore doesn't depend on the order in
                         // which the grid visits them.
                         if (!best || j.oid < m_all[*best].oid)
                             best = index;
                     });
        return best;
    }
    Junction& operator[](std::uint32_t index) { return m_all[index]; }
    const std::vector<Junction>& All() const { return m_all; }

  private:
    CellGrid m_grid;
    std::vector<Junction> m_all;
};

/// The first row (in object-id order) of each value of a field, with the values the pass reads.
struct Keyed {
    std::int64_t oid;
    Variant nerinId;
};

/// Calls take(key, row) for the first row of each numeric value of the field.
template <class Take>
void ForFirstOfEachValue(gdb::FeatureClass& featureClass, int keyField, Take&& take)
{
    // Rows that repeat a value reach take as well; it is the callers' maps that keep the first row
    // and ignore later ones.
    auto cursor = featureClass.Search(nullptr, false);
    while (const auto row = cursor->NextRow()) {
        const Variant key = row->Value(keyField);
        if (IsNull(key) || !key.IsNumeric())
            continue;
        // Comparing keys as doubles lets a value match between classes even when their fields hold
        // different numeric types.
        take(key.ToDouble(), *row);
    }
}

std::unordered_map<double, Keyed> FirstByValue(gdb::FeatureClass& featureClass, int keyField,
                                               int nerinField)
{
    std::unordered_map<double, Keyed> first;
    ForFirstOfEachValue(featureClass, keyField, [&](double key, const gdb::Row& row) {
        // Looking first avoids reading the NerinID of a row that would be dropped as a duplicate.
        if (!first.count(key))
            first.emplace(key, Keyed{row.OID(), row.Value(nerinField)});
    });
    return first;
}

std::unordered_map<double, std::int64_t> FirstOidByValue(gdb::FeatureClass& featureClass,
                                                         int keyField)
{
    std::unordered_map<double, std::int64_t> first;
    ForFirstOfEachValue(featureClass, keyField, [&](double key, const gdb::Row& row) {
        first.try_emplace(key, row.OID());
    });
    return first;
}

Lines ReadLines(gdb::FeatureClass& featureClass, int gridField, int nerinField)
{
    Lines read;
    auto cursor = featureClass.Search(nullptr, false);
    while (const auto row = cursor->NextRow()) {
        const geo::Geometry& shape = row->Shape();
        // The first and last points are taken below, which needs at least one point.
        if (shape.IsEmpty())
            Fail(shell::modConst::kErrGeneralFailure, "The feature " + std::to_string(row->OID()) +
                                                          " of " + featureClass.Name() +
                                                          " has no shape,Operation cancelled!");
        const auto index = std::uint32_t(read.lines.size());
        const auto xy = [](const geo::Point& p) { return XY{p.x, p.y}; };
        const std::vector<geo::Point> points = shape.Points();
        for (std::size_t part = 0; part < shape.PartCount(); ++part) {
            const geo::Path& path = shape.Part(part);
            // Segments are made within each part, so the gap between two parts does not count as
            // line. Written as i + 1 < size(), the test also holds for an empty path, where size()
            // - 1 would wrap around.
            for (std::size_t i = 0; i + 1 < path.size(); ++i)
                read.segments.push_back({index, xy(path[i]), xy(path[i + 1])});
            // A part of one point becomes a segment of no length, so that LineEnds can still find
            // it.
            if (path.size() == 1)
                read.segments.push_back({index, xy(path[0]), xy(path[0])});
        }
        const Variant nerinId = row->Value(nerinField);
        // A line without a numeric NerinID can't be looked up as another line's next downstream
        // one, but it is still processed itself. Of several lines with the same identifier, the
        // first read is kept.
        if (!IsNull(nerinId) && nerinId.IsNumeric())
            read.byNerinId.try_emplace(nerinId.ToDouble(), index);
        read.lines.push_back({row->OID(), row->Value(gridField), xy(points.front()),
                              xy(points.back()), shape.Length()});
    }
    // The pass holds these to its end: no room to spare.
    read.lines.shrink_to_fit();
    read.segments.shrink_to_fit();
    return read;
}

/// A cell size near the typical segment length, so that a line end's search looks at a few
/// cells.
double TypicalSegmentLength(const Lines& lines)
{
    std::vector<double> sample;
    // Looks at a spread of segments instead of all of them: 1,000,000 segments give a step of 244
    // and about 4,100 samples, while fewer than 8,192 segments give a step of 1 and are all looked
    // at.
    const std::size_t step = std::max<std::size_t>(1, lines.segments.size() / 4096);
    for (std::size_t i = 0; i < lines.segments.size(); i += step) {
        const auto& s = lines.segments[i];
        if (const double length = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y); length > 0.0)
            sample.push_back(length);
    }
    // With no segment of any length there is nothing to go by, and any positive size serves.
    if (sample.empty())
        return 1.0;
    // The median is not pulled up by a few very long segments as a mean would be, and nth_element
    // finds it without sorting the whole sample.
    std::nth_element(sample.begin(), sample.begin() + std::ptrdiff_t(sample.size() / 2),
                     sample.end());
    return sample[sample.size() / 2];
}

/// Writes the values of the map into the rows of the class that have some.
template <class Values, class Apply>
void UpdateRows(gdb::FeatureClass& featureClass, const Values& values, Apply&& apply,
                platform::host::CancelTracker& cancel)
{
    if (values.empty())
        return;
    auto cursor = featureClass.Update(nullptr, false);
    while (const auto row = cursor->NextRow()) {
        // The cursor runs over the whole class, and rows without an entry are passed over
        // untouched. The cancel test comes after this one, so it is made only for rows about to be
        // written.
        const auto found = values.find(row->OID());
        if (found == values.end())
            continue;
        if (!cancel.Continue())
            Fail(shell::modConst::kErrCancelled, "Operation cancelled by the user!");
        apply(*row, found->second);
        cursor->UpdateRow(*row);
    }
}

} // namespace

// Runs the whole pass on the classes in the input. Junctions are stored one by one as the lines
// are processed, and existing rows are updated at the end. A failure or a cancel leaves by way of
// Fail, and nothing in this function takes back what was stored before it.
void BuildEdgesAndJunctions(platform::host::Application& app, const EdgeJunctionBuildInput& in)
{
    using namespace shell::modConst;
    auto& cancel = app.GetCancelTracker();
    cancel.Reset();
    auto& cursorShape = app.GetMouseCursor();
    auto& progressor = app.GetStatusBar().Progressor();

    gdb::FeatureClass& linesClass = *in.lines;
    // All fields are resolved before anything is read or written, so a missing field stops the run
    // before the first junction is made.
    const int lineGrid = FieldOf(linesClass, in.lineFields.gridId);
    const int lineNextDown = FieldOf(linesClass, in.lineFields.nextDownId);
    const int lineNerin = FieldOf(linesClass, in.lineFields.nerinId);
    const int lineDrain = FieldOf(linesClass, in.lineFields.drainId);
    const int catchmentGrid = FieldOf(*in.catchments, in.catchmentFields.gridId);
    const int catchmentNerin = FieldOf(*in.catchments, in.catchmentFields.nerinId);
    const int catchmentJunction = FieldOf(*in.catchments, in.catchmentFields.junctionId);
    const int catchmentNextDown = FieldOf(*in.catchments, in.catchmentFields.nextDownId);
    const int pointGrid = FieldOf(*in.points, in.pointFields.gridId);
    const int pointJunction = FieldOf(*in.points, in.pointFields.junctionId);
    const int pointDrain = FieldOf(*in.points, in.pointFields.drainId);
    const int edgeReach = FieldOf(*in.edges, in.edgeFields.reachCode);
    const int edgeFType = FieldOf(*in.edges, in.edgeFields.fType);
    const int edgeFlow = FieldOf(*in.edges, in.edgeFields.flowDir);
    const int edgeType = FieldOf(*in.edges, in.edgeFields.edgeType);
    const int edgeEnabled = FieldOf(*in.edges, in.edgeFields.enabled);
    const int junctionNerin = FieldOf(*in.junctions, in.junctionFields.nerinId);
    const int junctionNextDown = FieldOf(*in.junctions, in.junctionFields.nextDownId);
    const int junctionFType = FieldOf(*in.junctions, in.junctionFields.fType);
    const int junctionSchema = FieldOf(*in.junctions, in.junctionFields.schemaRole);
    const int junctionAncillary = FieldOf(*in.junctions, in.junctionFields.ancillaryRole);
    const int junctionEnabled = FieldOf(*in.junctions, in.junctionFields.enabled);

    const std::string nullGrid = "Null value found for " + in.lineFields.gridId + " in " +
                                 in.lineName + ",Operation cancelled!";
    const std::string nullNextDown = "Null value found for " + in.lineFields.nextDownId + " in " +
                                     in.lineName + ",Operation cancelled!";
    const std::string gridMismatch =
        "Mismatch in " + in.lineFields.gridId + ",Operation cancelled!";
    const std::string nextDownMismatch =
        "Mismatch in " + in.lineFields.nextDownId + ",Operation cancelled!";

    // What the pass reads, once.
    const Lines lines = ReadLines(linesClass, lineGrid, lineNerin);
    const auto catchmentOf = FirstByValue(*in.catchments, catchmentGrid, catchmentNerin);
    const auto pointOf = FirstOidByValue(*in.points, pointGrid);
    const double cellSize = TypicalSegmentLength(lines);
    const LineEnds ends(lines, cellSize);
    Junctions junctions(cellSize);
    {
        auto cursor = in.junctions->Search(nullptr, false);
        std::vector<Junction> existing;
        // A junction without a shape has no place to be filed under. It is left out, so no line
        // end can use it and its NextDownID is not written.
        while (const auto row = cursor->NextRow())
            if (!row->Shape().IsEmpty()) {
                const geo::Point& p = row->Shape().AsPoint();
                existing.push_back({row->OID(), {p.x, p.y}, row->Value(junctionNerin)});
            }
        // A tree of lines has one junction more than lines.
        junctions.Reserve(existing.size() + lines.lines.size() + 1);
        for (Junction& j : existing)
            junctions.Add(std::move(j));
    }

    // What the pass writes into rows that exist, after the last line. The values are those of
    // rows held to the end of the pass (a catchment's NerinID, a junction's), pointed to.
    const Variant outletId(std::int32_t(-1));
    struct CatchmentValues {
        std::optional<std::uint32_t> junction; // the junction whose NerinID is JunctionID
        const Variant* nextDown = nullptr;
    };
    struct PointValues {
        std::uint32_t junction;
        const Variant* drainId;
    };
    // Keyed by the object id of the row to be written. Lines that share a GridID lead to the same
    // catchment and point, and the last such line decides the values.
    std::unordered_map<std::int64_t, CatchmentValues> catchmentValues;
    std::unordered_map<std::int64_t, PointValues> pointValues;
    std::unordered_map<std::int64_t, const Variant*> lineDrainIds;
    catchmentValues.reserve(lines.lines.size());
    pointValues.reserve(lines.lines.size());
    lineDrainIds.reserve(lines.lines.size());

    auto insertEdges = in.edges->Insert(true);
    // A working copy, because it shrinks as short lines come up.
    double tolerance = in.searchTolerance;
    const auto message = [&](std::size_t n) {
        progressor.SetMessage("Generating NerinEdges and NerinJunctions " + std::to_string(n) +
                              ".. Hit Esc to Cancel");
    };
    // A junction at the line end within the tolerance, or a new one stored there.
    const auto junctionAt = [&](XY p, bool upstream, bool single) {
        // A junction already there is taken as it is: its type, roles and enabled value are not
        // rewritten, and single plays no part.
        if (const auto found = junctions.Find(p, tolerance))
            return *found;
        auto row = in.junctions->CreateFeature();
        row->SetShape(geo::Geometry::MakePoint({p.x, p.y}));
        // A lone upstream end becomes "Drainage Inlet" with schema role 0 and ancillary role 0, a
        // lone downstream end "Drainage Outlet" with 1 and 2, and an end shared with another line
        // "Stream Confluence" with 1 and 0.
        const bool outlet = !upstream && single;
        row->SetValue(junctionEnabled, Variant(std::int16_t(1)));
        row->SetValue(junctionAncillary, Variant(std::int16_t(outlet ? 2 : 0)));
        row->SetValue(junctionFType,
                      Variant(single ? (upstream ? "Drainage Inlet" : "Drainage Outlet")
                                     : "Stream Confluence"));
        row->SetValue(junctionSchema, Variant(std::int16_t(upstream && single ? 0 : 1)));
        // Store has to come before the NerinID is read, since a new feature gets its identifiers
        // on its first store. That value is later written as JunctionID and NextDownID into other
        // rows.
        row->Store();
        return junctions.Add({row->OID(), p, row->Value(junctionNerin)});
    };

    // The lines again in the same order, for what is used of each line once.
    auto lineRows = linesClass.Search(nullptr, false);
    for (std::size_t n = 1; n <= lines.lines.size(); ++n) {
        const Lines::Line& line = lines.lines[n - 1];
        const auto lineRow = lineRows->NextRow();
        // Ends, length and GridID come from the first read, shape and NextDownID from this one.
        // Comparing object ids makes sure both belong to the same line.
        if (!lineRow || lineRow->OID() != line.oid)
            Fail(kErrGeneralFailure, "The features of " + linesClass.Name() +
                                         " changed during the pass,Operation cancelled!");
        if (cursorShape.Current() != platform::host::kCursorBusy)
            cursorShape.SetCursor(platform::host::kCursorBusy);
        if (!cancel.Continue())
            Fail(kErrCancelled, std::string(kMsgCancelledByUser));
        // Half the length keeps the two ends of a straight line from sharing one junction. The
        // smaller value stays in force for the lines that follow: starting at 10, a line of length
        // 8 lowers it to 4, and a later line of length 30 is still searched with 4. A line of zero
        // length leaves it unchanged.
        if (line.length > 0.0 && line.length / 2.0 < tolerance)
            tolerance = line.length / 2.0;

        message(n);
        // The question is put to the segments of all lines, including those whose turn comes
        // later, so a confluence is recognised when the first of its lines arrives.
        const bool upstreamSingle = ends.IsSingle(line.from, tolerance);
        const std::uint32_t up = junctionAt(line.from, true, upstreamSingle);
        const bool downstreamSingle = ends.IsSingle(line.to, tolerance);
        const std::uint32_t down = junctionAt(line.to, false, downstreamSingle);
        // A lone downstream end is marked as an outlet, and the upstream junction is pointed at
        // the downstream one. Where several lines start at the same junction, the last one
        // processed decides. A shared end from which no line starts keeps kKeep, and its row is
        // not touched.
        if (downstreamSingle)
            junctions[down].nextDown = kOutlet;
        junctions[up].nextDown = down;

        if (IsNull(line.gridId))
            Fail(kErrGeneralFailure, nullGrid);
        const auto catchment = catchmentOf.find(line.gridId.ToDouble());
        if (catchment == catchmentOf.end())
            Fail(kErrGeneralFailure, gridMismatch);
        catchmentValues[catchment->second.oid].junction = down;
        // Points into catchmentOf, which is constant from here on, so the address stays good until
        // the updates at the end. The same value becomes the DrainID of both the point and the
        // line.
        const Variant& drainId = catchment->second.nerinId;
        const auto point = pointOf.find(line.gridId.ToDouble());
        if (point == pointOf.end())
            Fail(kErrGeneralFailure, gridMismatch);
        pointValues[point->second] = {down, &drainId};

        const Variant nextDownId = lineRow->Value(lineNextDown);
        if (IsNull(nextDownId))
            Fail(kErrGeneralFailure, nullNextDown);
        // -1 means that nothing lies downstream, and the catchment gets -1 as well.
        if (nextDownId.ToDouble() == -1.0) {
            catchmentValues[catchment->second.oid].nextDown = &outletId;
        } else {
            // Translates a link between lines into one between catchments. If NextDownID is 57,
            // the line with NerinID 57 is found; if its GridID is 4, the catchment with GridID 4
            // is found; if that one's NerinID is 210, this line's catchment gets NextDownID 210.
            const auto next = lines.byNerinId.find(nextDownId.ToDouble());
            if (next == lines.byNerinId.end())
                Fail(kErrGeneralFailure, nextDownMismatch);
            const Variant& nextGrid = lines.lines[next->second].gridId;
            if (IsNull(nextGrid))
                Fail(kErrGeneralFailure, nullGrid);
            const auto below = catchmentOf.find(nextGrid.ToDouble());
            if (below == catchmentOf.end())
                Fail(kErrGeneralFailure, gridMismatch);
            catchmentValues[catchment->second.oid].nextDown = &below->second.nerinId;
        }

        auto edge = insertEdges->CreateRowBuffer();
        edge->SetShape(lineRow->Shape());
        edge->SetValue(edgeFlow, Variant(std::int32_t(1)));
        edge->SetValue(edgeFType, Variant("Synthetic Channel"));
        edge->SetValue(edgeType, Variant(std::int16_t(1)));
        edge->SetValue(edgeEnabled, Variant(std::int16_t(1)));
        // The reach code is the line's GridID as text.
        edge->SetValue(edgeReach, Variant(line.gridId.ToString()));
        insertEdges->InsertRow(*edge);
        lineDrainIds[line.oid] = &drainId;
        progressor.Step();
    }
    // Edge rows still held by the cursor are written out, and the cursor is released, before the
    // update cursors open.
    insertEdges->Flush();
    insertEdges.reset();

    // The identifiers the lines gave the rows, now that every junction has its NerinID.
    const auto nerinIdOf = [&](std::uint32_t junction) -> const Variant& {
        return junctions.All()[junction].nerinId;
    };
    // The pointers lead into the list of junctions itself, so no junction may be added from here
    // on: a growing list could move and leave them dangling.
    std::unordered_map<std::int64_t, const Variant*> junctionNextDowns;
    junctionNextDowns.reserve(junctions.All().size());
    // Turns indexes into identifiers: if a junction's nextDown is 5 and the junction at index 5
    // has NerinID 88, its row gets 88. Junctions left at kKeep stay out of the map, so their
    // stored NextDownID remains.
    for (const Junction& j : junctions.All())
        if (j.nextDown != kKeep)
            junctionNextDowns[j.oid] =
                j.nextDown == kOutlet ? &outletId : &nerinIdOf(std::uint32_t(j.nextDown));
    UpdateRows(
        *in.junctions, junctionNextDowns,
        [&](gdb::Row& row, const Variant* value) { row.SetValue(junctionNextDown, *value); },
        cancel);
    UpdateRows(
        *in.catchments, catchmentValues,
        [&](gdb::Row& row, const CatchmentValues& values) {
            if (values.junction)
                row.SetValue(catchmentJunction, nerinIdOf(*values.junction));
            if (values.nextDown)
                row.SetValue(catchmentNextDown, *values.nextDown);
        },
        cancel);
    UpdateRows(
        *in.points, pointValues,
        [&](gdb::Row& row, const PointValues& values) {
            row.SetValue(pointJunction, nerinIdOf(values.junction));
            row.SetValue(pointDrain, *values.drainId);
        },
        cancel);
    UpdateRows(
        linesClass, lineDrainIds,
        [&](gdb::Row& row, const Variant* value) { row.SetValue(lineDrain, *value); }, cancel);
}

} // namespace tools::network
