/*
 * Keeps junction and edge features with coordinates in step with a logical network of junction and
 * edge elements. An edge feature lives in a slot with its line, and ConnectEdge turns it into one
 * or more edge elements between junctions, making orphan junctions where a line end finds none.
 * Edits follow one pattern: take the affected edges apart with DisconnectEdge, change positions or
 * owners, connect them again and drop orphans that no line end needs. The grids hold element ids
 * and slots, so entries must be removed before the geometry they were filed under changes.
 */
#include "platform/network/GeometricNetwork.h"

#include "platform/com/Error.h"
#include "platform/geometry/GridIndex.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

namespace platform::network
{

namespace
{

constexpr const char* kSource = "GeometricNetwork";

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char above 127 may become.
std::string Lower(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The infinite default distance makes an unset projection lose each comparison and fail any finite
// tolerance, so callers need no separate flag for "nothing found".
struct Projection {
    double distance = std::numeric_limits<double>::infinity();
    double measure = 0.0;
    Point location;
};

// Clamps the foot of the perpendicular to the segment and returns its measure along the whole
// line. For a = (0,0), b = (10,0), p = (3,4) and startMeasure 5, t is 0.3, the location (3,0), the
// distance 4 and the measure 8. A segment of zero length gives t = 0, hence the point a, without
// dividing by zero.
Projection ProjectOnSegment(Point a, Point b, Point p, double startMeasure)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Point q{a.x + t * dx, a.y + t * dy};
    return {Distance(p, q), startMeasure + t * std::sqrt(length2), q};
}

// Entry i is the length from the start of the line to vertex i, so the last entry is the total
// length: (0,0), (3,4), (3,10) give 0, 5, 11. An empty line gives an empty result, so check the
// line's size before reading back().
std::vector<double> Cumulative(const Polyline& line)
{
    std::vector<double> cumulative(line.size(), 0.0);
    for (std::size_t i = 1; i < line.size(); ++i)
        cumulative[i] = cumulative[i - 1] + Distance(line[i - 1], line[i]);
    return cumulative;
}

/// The nearest point of the line to p, at a measure of at least minMeasure.
Projection ProjectOnLine(const Polyline& line, const std::vector<double>& cumulative, Point p,
                         double minMeasure = 0.0)
{
    Projection best;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (cumulative[i + 1] < minMeasure)
            continue;
        Point a = line[i];
        double start = cumulative[i];
        // The segment that straddles minMeasure is cut there, so only its later part can be hit.
        // On a segment from measure 0 to 10 with minMeasure 4, t is 0.4 and the search starts at
        // measure 4. The divisor is positive, as start < minMeasure <= cumulative[i + 1].
        if (start < minMeasure) {
            const double t = (minMeasure - start) / (cumulative[i + 1] - start);
            a = {a.x + t * (line[i + 1].x - a.x), a.y + t * (line[i + 1].y - a.y)};
            start = minMeasure;
        }
        const Projection candidate = ProjectOnSegment(a, line[i + 1], p, start);
        // The strict comparison keeps the earlier hit on a tie, for example where a line crosses
        // itself.
        if (candidate.distance < best.distance)
            best = candidate;
    }
    return best;
}

Point PointAt(const Polyline& line, const std::vector<double>& cumulative, double measure)
{
    // The first vertex strictly beyond the measure ends the wanted segment. With 0, 5, 11 a
    // measure of 5 gives segment 1 at t = 0, a negative measure gives the first point, and 11 or
    // more gives the last.
    auto at = std::upper_bound(cumulative.begin(), cumulative.end(), measure);
    if (at == cumulative.begin())
        return line.front();
    if (at == cumulative.end())
        return line.back();
    const std::size_t i = std::size_t(at - cumulative.begin()) - 1;
    const double length = cumulative[i + 1] - cumulative[i];
    const double t = length > 0.0 ? (measure - cumulative[i]) / length : 0.0;
    return {line[i].x + t * (line[i + 1].x - line[i].x),
            line[i].y + t * (line[i + 1].y - line[i].y)};
}

geometry::Envelope BoxAround(Point p, double radius)
{
    return {p.x - radius, p.y - radius, p.x + radius, p.y + radius};
}

geometry::Envelope SegmentBox(Point a, Point b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// An empty list means no filter: each class is accepted.
bool Accepts(const std::vector<std::int32_t>& classIds, std::int32_t classId)
{
    return classIds.empty() ||
           std::find(classIds.begin(), classIds.end(), classId) != classIds.end();
}

} // namespace

GeometricNetwork::GeometricNetwork(std::string name, std::string featureDataset,
                                   double snapTolerance, std::int32_t orphanClassId)
    : m_name(std::move(name)), m_featureDataset(std::move(featureDataset)),
      m_snapTolerance(snapTolerance), m_orphanClassId(orphanClassId), m_logical(m_name)
{
    // The parameter name has been moved from by now, so the checks and messages use m_name.
    if (m_name.empty())
        throw Error(errors::kInvalidArgument, kSource, "A geometric network needs a name.");
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(snapTolerance >= 0.0) || !std::isfinite(snapTolerance))
        throw Error(errors::kInvalidArgument, kSource,
                    "The snap tolerance of network " + m_name + " must be 0 or more.");
    // The orphan class is registered first and stays the last entry, since AddClass inserts in
    // front of it.
    m_classes.push_back(
        {orphanClassId, OrphanJunctionClassName(), FeatureType::SimpleJunction, true, true});
    // This is only a starting size: a tolerance of 0.01 gives cells of 0.16. FileEdge enlarges the
    // cells when segments turn out to be much longer.
    const double cellSize = snapTolerance > 0.0 ? snapTolerance * 16.0 : 1.0;
    m_junctionGrid = std::make_unique<geometry::GridIndex>(cellSize);
    m_segmentGrid = std::make_unique<geometry::GridIndex>(cellSize);
}

// Defined here, where GridIndex is a complete type, as the unique_ptr members need that to destroy
// their grids.
GeometricNetwork::~GeometricNetwork() = default;

// The grids hold element ids and slot numbers that mean something only next to the logical network
// and slot vector they were filed from, so these must change hands together. A new data member
// that belongs to the network's state has to be added here as well.
void GeometricNetwork::Swap(GeometricNetwork& other) noexcept
{
    using std::swap;
    swap(m_name, other.m_name);
    swap(m_featureDataset, other.m_featureDataset);
    swap(m_snapTolerance, other.m_snapTolerance);
    swap(m_orphanClassId, other.m_orphanClassId);
    swap(m_nextOrphanId, other.m_nextOrphanId);
    swap(m_classes, other.m_classes);
    m_logical.Swap(other.m_logical);
    swap(m_junctionFeatures, other.m_junctionFeatures);
    swap(m_edgeSlots, other.m_edgeSlots);
    swap(m_edgeFeatures, other.m_edgeFeatures);
    swap(m_freeSlots, other.m_freeSlots);
    swap(m_junctionGrid, other.m_junctionGrid);
    swap(m_segmentGrid, other.m_segmentGrid);
    swap(m_locatorGrid, other.m_locatorGrid);
    swap(m_extentSum, other.m_extentSum);
    swap(m_extentCount, other.m_extentCount);
}

void GeometricNetwork::AddClass(const NetworkClass& networkClass)
{
    const std::int32_t type = std::int32_t(networkClass.featureType);
    if (type < 7 || type > 10)
        throw Error(errors::kInvalidArgument, kSource,
                    "Feature type " + std::to_string(type) + " of class " + networkClass.name +
                        " is not a network feature type.");
    // ClassByName ignores case, so names that differ in case alone count as duplicates. The orphan
    // class takes part in this check, as it is in m_classes from the start.
    if (ClassById(networkClass.classId) || ClassByName(networkClass.name))
        throw Error(errors::kInvalidArgument, kSource,
                    "The class " + networkClass.name + " (id " +
                        std::to_string(networkClass.classId) + ") is already in network " + m_name +
                        ".");
    NetworkClass added = networkClass;
    // Clearing the flag leaves the class made by the constructor as the one whose features
    // AddJunctionFeature refuses.
    added.orphanJunctions = false;
    m_classes.insert(m_classes.end() - 1, added);
}

// Returns null for an unknown id. The pointer leads into the m_classes vector, so it must not be
// kept across AddClass, which shifts or reallocates the entries.
const NetworkClass* GeometricNetwork::ClassById(std::int32_t classId) const
{
    for (const NetworkClass& c : m_classes)
        if (c.classId == classId)
            return &c;
    return nullptr;
}

const NetworkClass* GeometricNetwork::ClassByName(const std::string& name) const
{
    const std::string wanted = Lower(name);
    for (const NetworkClass& c : m_classes)
        if (Lower(c.name) == wanted)
            return &c;
    return nullptr;
}

// Looks up a class and checks its kind in one step: an unknown id is reported as not found, a
// junction class where an edge class is wanted (or the reverse) as an invalid argument. Callers
// can therefore use the reference without further tests.
const NetworkClass& GeometricNetwork::ClassOf(std::int32_t classId, bool junction) const
{
    const NetworkClass* c = ClassById(classId);
    if (!c)
        throw Error(errors::kNotFound, kSource,
                    "Class id " + std::to_string(classId) + " is not a class of network " + m_name +
                        ".");
    const bool isJunction = c->featureType == FeatureType::SimpleJunction ||
                            c->featureType == FeatureType::ComplexJunction;
    if (isJunction != junction)
        throw Error(errors::kInvalidArgument, kSource,
                    "The class " + c->name + " of network " + m_name + " is not " +
                        (junction ? "a junction" : "an edge") + " class.");
    return *c;
}

// Falls back to the class id when the class is unknown, so it can be used in error messages about
// any pair of ids.
std::string GeometricNetwork::FeatureText(std::int32_t classId, std::int32_t objectId) const
{
    const NetworkClass* c = ClassById(classId);
    return "feature " + std::to_string(objectId) + " of " +
           (c ? c->name : "class " + std::to_string(classId));
}

// Replaces both grids and files everything again under the new cell size; a size that is zero,
// negative, infinite or NaN is ignored. The locator grid is merely dropped, and LocatorGrid builds
// it anew with the new size when next asked.
void GeometricNetwork::SetIndexCellSize(double cellSize)
{
    if (!(cellSize > 0.0) || !std::isfinite(cellSize))
        return;
    m_junctionGrid = std::make_unique<geometry::GridIndex>(cellSize);
    m_segmentGrid = std::make_unique<geometry::GridIndex>(cellSize);
    m_locatorGrid.reset();
    for (Eid j : m_logical.Elements(ElementType::Junction))
        FileJunction(j);
    // While the flag is set, FileEdge neither counts the segments a second time nor calls back
    // into this method. The former value is put back at the end.
    const bool refiling = std::exchange(m_refiling, true);
    for (std::uint32_t slot = 0; slot < m_edgeFeatures.size(); ++slot)
        if (m_edgeFeatures[slot].alive)
            FileEdge(slot);
    m_refiling = refiling;
}

// The counts are estimates for a bulk load. With 1000 junction features and 800 edge features,
// room is made for 1800 junctions, 1000 edge elements and 916 edge slots; the extra quarter of
// edge elements is for pieces of split complex edges.
void GeometricNetwork::Reserve(std::size_t junctionFeatures, std::size_t edgeFeatures,
                               std::size_t segments)
{
    // Edge ends add about one orphan junction per edge feature.
    m_logical.Reserve(junctionFeatures + edgeFeatures, edgeFeatures * 5 / 4);
    m_junctionFeatures.reserve(junctionFeatures);
    m_edgeSlots.reserve(edgeFeatures);
    m_edgeFeatures.reserve(edgeFeatures + edgeFeatures / 8 + 16); // room for later edits
    m_junctionGrid->Reserve(junctionFeatures + edgeFeatures);
    m_segmentGrid->Reserve(segments * 2);
}

void GeometricNetwork::FileJunction(Eid junction)
{
    const Point p = m_logical.JunctionPosition(junction);
    m_junctionGrid->Insert(std::uint64_t(junction), {p.x, p.y, p.x, p.y});
}

// The box is computed from the junction's present position, so this must run before the junction
// is moved or removed; afterwards it would name a place where the junction was not filed.
void GeometricNetwork::UnfileJunction(Eid junction)
{
    const Point p = m_logical.JunctionPosition(junction);
    m_junctionGrid->Remove(std::uint64_t(junction), {p.x, p.y, p.x, p.y});
}

void GeometricNetwork::FileEdge(std::uint32_t slot)
{
    // Only complex edges are split by junctions, so only they need filing while a network is
    // built; the locator's index of every line exists once a locator asked for it.
    const EdgeFeature& f = m_edgeFeatures[slot];
    if (!m_refiling) {
        // A network filled feature by feature (or read back) learns the size of its segments
        // as they come: cells far smaller than the segments would file each under thousands.
        for (std::size_t i = 0; i + 1 < f.line.size(); ++i) {
            // The longer side of the segment's box is what counts, since it decides how many cells
            // the segment spans along an axis.
            m_extentSum += std::max(std::abs(f.line[i + 1].x - f.line[i].x),
                                    std::abs(f.line[i + 1].y - f.line[i].y));
            ++m_extentCount;
        }
        const double mean = m_extentCount ? m_extentSum / double(m_extentCount) : 0.0;
        // With cells of 0.16, a mean side of 10 exceeds 1.28 and the cells grow to 20. The mean
        // must then pass 160 before the next rebuild, so growth by this factor keeps full rebuilds
        // rare during a load.
        if (f.alive && mean > 8.0 * m_segmentGrid->CellSize()) {
            SetIndexCellSize(std::max(2.0 * mean, 4.0 * m_snapTolerance));
            return; // filed with every other feature
        }
    }
    for (std::size_t i = 0; i + 1 < f.line.size(); ++i) {
        const geometry::Envelope box = SegmentBox(f.line[i], f.line[i + 1]);
        // The key holds the slot in the upper 32 bits and the segment index in the lower 32;
        // segment 5 of slot 3 is 3 << 32 | 5. Queries unpack it the same way.
        if (f.complex)
            m_segmentGrid->Insert(std::uint64_t(slot) << 32 | i, box);
        if (m_locatorGrid)
            m_locatorGrid->Insert(std::uint64_t(slot) << 32 | i, box);
    }
}

// Recomputes keys and boxes from the stored line, so it has to run while the slot still holds the
// line and the complex flag it was filed with. DisconnectEdge and AttachEdgeGeometry call it
// before anything is overwritten.
void GeometricNetwork::UnfileEdge(std::uint32_t slot)
{
    const EdgeFeature& f = m_edgeFeatures[slot];
    for (std::size_t i = 0; i + 1 < f.line.size(); ++i) {
        const geometry::Envelope box = SegmentBox(f.line[i], f.line[i + 1]);
        if (f.complex)
            m_segmentGrid->Remove(std::uint64_t(slot) << 32 | i, box);
        if (m_locatorGrid)
            m_locatorGrid->Remove(std::uint64_t(slot) << 32 | i, box);
    }
}

// Builds the index of all living lines, simple and complex, on first use, which spares a network
// that is never searched for edges the cost. Though const, the first call sets m_locatorGrid; from
// then on FileEdge and UnfileEdge keep it current.
const geometry::GridIndex& GeometricNetwork::LocatorGrid() const
{
    if (!m_locatorGrid) {
        auto grid = std::make_unique<geometry::GridIndex>(m_segmentGrid->CellSize());
        for (std::uint32_t slot = 0; slot < m_edgeFeatures.size(); ++slot) {
            const EdgeFeature& f = m_edgeFeatures[slot];
            if (!f.alive)
                continue;
            for (std::size_t i = 0; i + 1 < f.line.size(); ++i)
                grid->Insert(std::uint64_t(slot) << 32 | i, SegmentBox(f.line[i], f.line[i + 1]));
        }
        m_locatorGrid = std::move(grid);
    }
    return *m_locatorGrid;
}

// Returns the nearest junction within the snap tolerance, or 0 if there is none. Among equally
// near ones the lowest id wins, so the answer does not depend on the order in which the grid
// reports them.
Eid GeometricNetwork::FindJunctionNear(Point point, Eid exclude) const
{
    Eid best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    m_junctionGrid->Query(BoxAround(point, m_snapTolerance), [&](std::uint64_t item) {
        const Eid j = Eid(item);
        if (j == exclude)
            return;
        const double d = Distance(point, m_logical.JunctionPosition(j));
        // The grid is asked with a square, so the true distance is tested again: with a tolerance
        // of 1, a junction offset by (0.9, 0.9) lies in the box but about 1.27 away.
        if (d <= m_snapTolerance && (d < bestDistance || (d == bestDistance && j < best))) {
            best = j;
            bestDistance = d;
        }
    });
    return best;
}

bool GeometricNetwork::IsOrphan(Eid junction) const
{
    return m_logical.Owner(ElementType::Junction, junction).classId == m_orphanClassId;
}

// Reuses a junction within tolerance or makes an orphan there and files it. It does not split
// complex edges under the new orphan; created tells ConnectEdge to do so once its own edge is in
// place.
Eid GeometricNetwork::JunctionAtEnd(Point point, bool& created)
{
    created = false;
    if (const Eid near = FindJunctionNear(point))
        return near;
    const Eid orphan = m_logical.AddJunction({m_orphanClassId, m_nextOrphanId++, 0}, point);
    FileJunction(orphan);
    created = true;
    return orphan;
}

// An edge element whose feature has no line yet has no slot, and at() then throws
// std::out_of_range.
std::uint32_t GeometricNetwork::SlotOfEdge(Eid edge) const
{
    const ElementOwner owner = m_logical.Owner(ElementType::Edge, edge);
    return m_edgeSlots.at({owner.classId, owner.objectId});
}

// Tells whether the junction holds an end of the whole feature and not just a cut between two of
// its pieces. With pieces 0, 1 and 2, the from junction of piece 0 and the to junction of piece 2
// count. The last piece is recognized by the lack of an element with the next subId, so piece
// numbers must have no gaps.
bool GeometricNetwork::IsFeatureEnd(Eid edge, Eid junction) const
{
    const ElementOwner owner = m_logical.Owner(ElementType::Edge, edge);
    if (owner.subId == 0 && m_logical.FromJunction(edge) == junction)
        return true;
    const bool last = m_logical.ElementOf(ElementType::Edge,
                                          {owner.classId, owner.objectId, owner.subId + 1}) == 0;
    return last && m_logical.ToJunction(edge) == junction;
}

// An orphan is needed as long as at least one line ends at it. One that merely divides complex
// edges passing through has no reason to stay.
bool GeometricNetwork::NeedsOrphan(Eid junction) const
{
    for (Eid edge : m_logical.AdjacentEdges(junction))
        if (IsFeatureEnd(edge, junction))
            return true;
    return false;
}

// Collects slots instead of acting on them during the query, because rebuilding an edge changes
// the very grid being searched. A point near a vertex matches two segments of the same line, hence
// the duplicates are removed.
std::vector<std::uint32_t> GeometricNetwork::ComplexEdgesThrough(Point point) const
{
    std::vector<std::uint32_t> slots;
    m_segmentGrid->Query(BoxAround(point, m_snapTolerance), [&](std::uint64_t item) {
        const auto slot = std::uint32_t(item >> 32);
        const auto segment = std::size_t(item & 0xffffffffu);
        const EdgeFeature& f = m_edgeFeatures[slot];
        if (!f.complex)
            return;
        if (ProjectOnSegment(f.line[segment], f.line[segment + 1], point, 0.0).distance <=
            m_snapTolerance)
            slots.push_back(slot);
    });
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

// Rebuilds the complex edges that pass within tolerance of the junction but are not yet connected
// to it. The junction must already be filed, since ConnectEdge finds it through the junction grid.
// Edges already attached are skipped, which also keeps an edge that has just been connected from
// being taken apart again.
void GeometricNetwork::SplitEdgesAt(Eid junction)
{
    const Point p = m_logical.JunctionPosition(junction);
    for (std::uint32_t slot : ComplexEdgesThrough(p)) {
        const EdgeFeature& f = m_edgeFeatures[slot];
        bool onIt = false;
        for (Eid edge : m_logical.AdjacentEdges(junction)) {
            const ElementOwner owner = m_logical.Owner(ElementType::Edge, edge);
            onIt = onIt || (owner.classId == f.key.classId && owner.objectId == f.key.objectId);
        }
        if (!onIt)
            Rebuild(slot);
    }
}

// Connects an edge again between its old end junctions, so that ConnectEdge looks afresh for
// junctions along the line. Flow directions are carried over through flows.
void GeometricNetwork::Rebuild(std::uint32_t slot)
{
    std::vector<PieceFlow> flows;
    const std::vector<Eid> old = DisconnectEdge(slot, &flows);
    if (old.empty())
        return;
    ConnectEdge(slot, old.front(), old.back(), flows);
    // This waits until the edge is connected again; before that, the orphans at its own ends would
    // look unneeded and be removed. A junction listed twice or already gone does no harm, as
    // RemoveOrphanIfUnneeded checks that it still exists.
    for (Eid j : old)
        RemoveOrphanIfUnneeded(j);
}

// Pulls the line's ends onto its junctions if the class snaps. The measures are computed again
// because moving an end changes the length, and ConnectEdge relies on them for the splits it finds
// next.
void GeometricNetwork::SnapEnds(EdgeFeature& feature, Eid start, Eid end)
{
    if (!ClassById(feature.key.classId)->snapping)
        return;
    feature.line.front() = m_logical.JunctionPosition(start);
    feature.line.back() = m_logical.JunctionPosition(end);
    feature.cumulative = Cumulative(feature.line);
}

// Removes the feature's edge elements and grid entries but leaves the slot with its line, so the
// caller must connect it again or release it. Returns the junctions along the line, one more than
// the pieces: front() and back() are its ends. If flows is given, it receives each piece's
// direction with its stretch of the line.
std::vector<Eid> GeometricNetwork::DisconnectEdge(std::uint32_t slot, std::vector<PieceFlow>* flows)
{
    EdgeFeature& f = m_edgeFeatures[slot];
    const std::vector<Eid> pieces =
        m_logical.ElementsOfFeature(ElementType::Edge, f.key.classId, f.key.objectId);
    std::vector<Eid> junctions;
    const double length = f.cumulative.back();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0)
            junctions.push_back(m_logical.FromJunction(pieces[i]));
        junctions.push_back(m_logical.ToJunction(pieces[i]));
        if (flows && length > 0.0) {
            // Stretches are stored as fractions so that they can be applied to a line of another
            // length. A line of 100 split at 40 yields 0 to 0.4 and 0.4 to 1.
            const double from = i == 0 ? 0.0 : f.splits[i - 1] / length;
            const double to = i + 1 == pieces.size() ? 1.0 : f.splits[i] / length;
            flows->push_back({from, to, m_logical.GetFlowDirection(pieces[i])});
        }
        // The piece's junctions and flow direction are read above, while the element still exists.
        m_logical.RemoveEdge(pieces[i]);
    }
    UnfileEdge(slot);
    return junctions;
}

std::vector<Eid> GeometricNetwork::ConnectEdge(std::uint32_t slot, Eid keepStart, Eid keepEnd,
                                               const std::vector<PieceFlow>& previous)
{
    // A caller passes 0, or an id that may have been removed meanwhile, to have the junction
    // looked up at the line's end instead.
    auto valid = [&](Eid j) { return j != 0 && m_logical.HasElement(ElementType::Junction, j); };
    EdgeFeature& f = m_edgeFeatures[slot];
    bool startCreated = false, endCreated = false;
    const Eid start = valid(keepStart) ? keepStart : JunctionAtEnd(f.line.front(), startCreated);
    // The start's junction is filed by now, so a closed line finds the orphan just made for its
    // start and does not create a second one.
    const Eid end = valid(keepEnd) ? keepEnd : JunctionAtEnd(f.line.back(), endCreated);
    SnapEnds(f, start, end);

    struct OnLine {
        double measure;
        Eid junction;
    };
    std::vector<OnLine> interior;
    if (f.complex) {
        std::vector<Eid> candidates;
        for (std::size_t i = 0; i + 1 < f.line.size(); ++i) {
            geometry::Envelope box = SegmentBox(f.line[i], f.line[i + 1]);
            // The box is widened by the tolerance because a junction beside the segment counts as
            // on it.
            box.Expand(m_snapTolerance, m_snapTolerance);
            m_junctionGrid->Query(box,
                                  [&](std::uint64_t item) { candidates.push_back(Eid(item)); });
        }
        // A junction near a vertex is reported for both adjoining segments; without this it would
        // split the line twice at the same place.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (Eid j : candidates) {
            if (j == start || j == end)
                continue;
            const Point p = m_logical.JunctionPosition(j);
            // A junction by an end of the line stands beside the end junction, not on the line.
            if (Distance(p, f.line.front()) <= m_snapTolerance ||
                Distance(p, f.line.back()) <= m_snapTolerance)
                continue;
            const Projection onLine = ProjectOnLine(f.line, f.cumulative, p);
            // The measure must lie strictly inside the line, so that the first and last pieces
            // have a positive length.
            if (onLine.distance <= m_snapTolerance && onLine.measure > 0.0 &&
                onLine.measure < f.cumulative.back())
                interior.push_back({onLine.measure, j});
        }
        // Pieces are cut in order along the line. Equal measures are ordered by junction id, which
        // makes the sequence repeatable.
        std::sort(interior.begin(), interior.end(), [](const OnLine& a, const OnLine& b) {
            return a.measure != b.measure ? a.measure < b.measure : a.junction < b.junction;
        });
    }

    std::vector<Eid> sequence{start};
    f.splits.clear();
    for (const OnLine& o : interior) {
        sequence.push_back(o.junction);
        f.splits.push_back(o.measure);
    }
    sequence.push_back(end);

    const double length = f.cumulative.back();
    std::vector<Eid> pieces;
    for (std::size_t i = 0; i + 1 < sequence.size(); ++i) {
        FlowDirection flow = FlowDirection::Uninitialized;
        if (!previous.empty() && length > 0.0) {
            const double from = i == 0 ? 0.0 : f.splits[i - 1] / length;
            const double to = i + 1 == f.splits.size() + 1 ? 1.0 : f.splits[i] / length;
            // A new piece takes the direction of the old stretch that contains its middle. If old
            // stretches 0 to 0.4 and 0.4 to 1 become one piece 0 to 0.7, the middle 0.35 picks the
            // first. A middle exactly on a boundary picks the later one, as the loop does not stop
            // at the first match.
            const double middle = (from + to) / 2.0;
            for (const PieceFlow& old : previous)
                if (old.from <= middle && middle <= old.to)
                    flow = old.flow;
        }
        // The subId counts from 0 along the line. IsFeatureEnd, EdgeElementGeometry and
        // NearestEdge depend on piece i lying between splits i - 1 and i.
        pieces.push_back(m_logical.AddEdge({f.key.classId, f.key.objectId, std::int32_t(i)},
                                           sequence[i], sequence[i + 1], flow));
    }
    FileEdge(slot);
    // New orphans split other complex edges only now that this edge holds them in place.
    if (startCreated)
        SplitEdgesAt(start);
    if (endCreated && end != start)
        SplitEdgesAt(end);
    return pieces;
}

// Does nothing for a junction that is gone, belongs to a feature or still holds a line end, so
// callers may pass any junction they have touched. An orphan without edges is simply removed.
void GeometricNetwork::RemoveOrphanIfUnneeded(Eid junction)
{
    if (!m_logical.HasElement(ElementType::Junction, junction) || !IsOrphan(junction) ||
        NeedsOrphan(junction))
        return;
    // Only complex edges pass through it: take it out of them and join their pieces again.
    std::vector<std::uint32_t> slots;
    for (Eid edge : m_logical.AdjacentEdges(junction))
        slots.push_back(SlotOfEdge(edge));
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    std::vector<std::pair<std::uint32_t, std::vector<PieceFlow>>> flows;
    std::vector<std::vector<Eid>> ends;
    // All edges come off the junction first, and it leaves the grid before any of them is
    // connected again. Otherwise ConnectEdge would find it on the line and split there once more.
    for (std::uint32_t slot : slots) {
        flows.push_back({slot, {}});
        ends.push_back(DisconnectEdge(slot, &flows.back().second));
    }
    UnfileJunction(junction);
    m_logical.RemoveJunction(junction);
    for (std::size_t i = 0; i < slots.size(); ++i)
        ConnectEdge(slots[i], ends[i].front(), ends[i].back(), flows[i].second);
}

Eid GeometricNetwork::JunctionOfFeature(std::int32_t classId, std::int32_t objectId) const
{
    auto found = m_junctionFeatures.find({classId, objectId});
    if (found == m_junctionFeatures.end())
        throw Error(errors::kNotFound, kSource,
                    "The " + FeatureText(classId, objectId) + " is not a junction of network " +
                        m_name + ".");
    return found->second;
}

GeometricNetwork::EdgeFeature& GeometricNetwork::EdgeOf(std::int32_t classId, std::int32_t objectId)
{
    // Lets both overloads share one lookup; casting const away is allowed because this overload
    // runs on a non-const object.
    return const_cast<EdgeFeature&>(std::as_const(*this).EdgeOf(classId, objectId));
}

const GeometricNetwork::EdgeFeature& GeometricNetwork::EdgeOf(std::int32_t classId,
                                                              std::int32_t objectId) const
{
    auto found = m_edgeSlots.find({classId, objectId});
    if (found != m_edgeSlots.end())
        return m_edgeFeatures[found->second];
    // Edge elements can exist before their line has been attached, and the error tells that case
    // apart from a feature the network does not know.
    if (m_logical.ElementOf(ElementType::Edge, {classId, objectId, 0}) != 0)
        throw Error(errors::kNotFound, kSource,
                    "The line of the " + FeatureText(classId, objectId) +
                        " has not been read for network " + m_name + ".");
    throw Error(errors::kNotFound, kSource,
                "The " + FeatureText(classId, objectId) + " is not an edge of network " + m_name +
                    ".");
}

bool GeometricNetwork::HasFeature(std::int32_t classId, std::int32_t objectId) const
{
    return m_junctionFeatures.count({classId, objectId}) || m_edgeSlots.count({classId, objectId});
}

Eid GeometricNetwork::AddJunctionFeature(std::int32_t classId, std::int32_t objectId, Point point,
                                         AncillaryRole role)
{
    const NetworkClass& c = ClassOf(classId, true);
    if (c.orphanJunctions)
        throw Error(errors::kInvalidArgument, kSource,
                    "Features of " + c.name + " are made by network " + m_name + " itself.");
    if (HasFeature(classId, objectId))
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) + " is already in network " + m_name +
                        ".");
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) + " has no valid point.");
    const ElementOwner owner{classId, objectId, 0};
    const Eid near = FindJunctionNear(point);
    Eid junction = 0;
    // Only an orphan is taken over. If the nearest junction belongs to a feature, the new feature
    // gets a junction of its own, even within tolerance.
    if (near != 0 && IsOrphan(near)) {
        // The feature takes the orphan's place, element id and edges included.
        UnfileJunction(near);
        m_logical.SetJunctionOwner(near, owner);
        m_logical.SetJunctionPosition(near, point);
        m_logical.SetJunctionRole(near, role);
        FileJunction(near);
        junction = near;
        m_junctionFeatures[{classId, objectId}] = junction;
        std::vector<std::uint32_t> slots;
        for (Eid edge : m_logical.AdjacentEdges(junction))
            slots.push_back(SlotOfEdge(edge));
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        // The junction may now stand slightly apart from where the orphan stood, so the edges are
        // rebuilt to snap to the new position and find their splits again.
        for (std::uint32_t slot : slots)
            Rebuild(slot);
    } else {
        junction = m_logical.AddJunction(owner, point, role);
        FileJunction(junction);
        m_junctionFeatures[{classId, objectId}] = junction;
    }
    // Orphans are absorbed before edges are split: edges that ended at them are then attached to
    // the junction, and SplitEdgesAt leaves them alone.
    AbsorbOrphansAt(junction);
    SplitEdgesAt(junction);
    return junction;
}

std::vector<Eid> GeometricNetwork::AddEdgeFeature(std::int32_t classId, std::int32_t objectId,
                                                  Polyline line)
{
    const NetworkClass& c = ClassOf(classId, false);
    // An edge class's features are never junction features: its own map is the one to ask.
    if (m_edgeSlots.count({classId, objectId}))
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) + " is already in network " + m_name +
                        ".");
    std::vector<double> cumulative = Cumulative(line);
    bool finite = true;
    for (Point p : line)
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    // The size test comes first, as back() on the measures of an empty line would be undefined.
    if (line.size() < 2 || !finite || !(cumulative.back() > 0.0))
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) +
                        " has no line of positive length to connect.");
    std::uint32_t slot;
    // A freed slot is used again before the vector grows. DeleteFeature has already taken the old
    // feature's segments out of the grids, so no old key leads to the new line.
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = std::uint32_t(m_edgeFeatures.size());
        m_edgeFeatures.emplace_back();
    }
    m_edgeFeatures[slot] = EdgeFeature{{classId, objectId},
                                       std::move(line),
                                       std::move(cumulative),
                                       {},
                                       c.featureType == FeatureType::ComplexEdge,
                                       true};
    m_edgeSlots.emplace(FeatureKey{classId, objectId}, slot);
    // With 0 for both junctions, ConnectEdge looks them up at the line's ends; with no earlier
    // flows, the pieces start out uninitialized.
    return ConnectEdge(slot, 0, 0, {});
}

void GeometricNetwork::MoveJunctionFeature(std::int32_t classId, std::int32_t objectId, Point point)
{
    const Eid junction = JunctionOfFeature(classId, objectId);
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) + " has no valid point.");
    // A feature stored again in its place (its attributes changed) keeps its element.
    if (m_logical.JunctionPosition(junction) == point)
        return;
    std::vector<std::uint32_t> slots;
    for (Eid edge : m_logical.AdjacentEdges(junction))
        slots.push_back(SlotOfEdge(edge));
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    // Edges that end at the junction follow it; edges it only split are joined again.
    std::vector<std::vector<PieceFlow>> flows(slots.size());
    // Every attached edge is taken apart before the junction moves, since their ends, splits and
    // grid entries still belong to the old place.
    std::vector<std::vector<Eid>> ends;
    for (std::size_t i = 0; i < slots.size(); ++i)
        ends.push_back(DisconnectEdge(slots[i], &flows[i]));
    UnfileJunction(junction);
    m_logical.SetJunctionPosition(junction, point);
    FileJunction(junction);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EdgeFeature& f = m_edgeFeatures[slots[i]];
        const bool endsHere = ends[i].front() == junction || ends[i].back() == junction;
        // For a snapping class, SnapEnds moves the line's end when the edge is connected. Other
        // classes need it done here, or the line would stay behind at the old point. Both ends are
        // tested, as a closed line may begin and end at this junction.
        if (endsHere && !ClassById(f.key.classId)->snapping) {
            if (ends[i].front() == junction)
                f.line.front() = point;
            if (ends[i].back() == junction)
                f.line.back() = point;
            f.cumulative = Cumulative(f.line);
        }
        ConnectEdge(slots[i], ends[i].front(), ends[i].back(), flows[i]);
    }
    // Earlier edges may have passed through orphans that the changed lines no longer reach. This
    // waits until all edges are connected, so that an orphan still in use is not taken for an
    // unneeded one.
    for (const auto& junctions : ends)
        for (Eid j : junctions)
            RemoveOrphanIfUnneeded(j);
    AbsorbOrphansAt(junction);
    SplitEdgesAt(junction);
}

void GeometricNetwork::AbsorbOrphansAt(Eid junction)
{
    // Edge ends held by orphans where the junction now stands are the junction's from now on,
    // as a load of the same features would connect them.
    const Point p = m_logical.JunctionPosition(junction);
    // Each round removes one orphan and then searches again, because connecting edges changes the
    // grid and cannot be done inside the query. The loop ends when no orphan is left within
    // tolerance.
    for (;;) {
        Eid orphan = 0;
        m_junctionGrid->Query(BoxAround(p, m_snapTolerance), [&](std::uint64_t item) {
            const Eid j = Eid(item);
            if (j != junction && orphan == 0 && IsOrphan(j) &&
                Distance(p, m_logical.JunctionPosition(j)) <= m_snapTolerance)
                orphan = j;
        });
        if (orphan == 0)
            return;
        std::vector<std::uint32_t> slots;
        for (Eid edge : m_logical.AdjacentEdges(orphan))
            slots.push_back(SlotOfEdge(edge));
        std::sort(slots.begin(), slots.end());
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        std::vector<std::vector<PieceFlow>> flows(slots.size());
        std::vector<std::vector<Eid>> ends;
        for (std::size_t i = 0; i < slots.size(); ++i)
            ends.push_back(DisconnectEdge(slots[i], &flows[i]));
        UnfileJunction(orphan);
        m_logical.RemoveJunction(orphan);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Either end, or both for a closed line, may have been the orphan; an end elsewhere
            // keeps its junction.
            const Eid start = ends[i].front() == orphan ? junction : ends[i].front();
            const Eid end = ends[i].back() == orphan ? junction : ends[i].back();
            ConnectEdge(slots[i], start, end, flows[i]);
        }
    }
}

void GeometricNetwork::MoveEdgeFeature(std::int32_t classId, std::int32_t objectId,
                                       const Polyline& line)
{
    // Called for its error alone: it throws if the feature is unknown or has no line yet.
    EdgeOf(classId, objectId);
    std::vector<double> cumulative = Cumulative(line);
    if (line.size() < 2 || !(cumulative.back() > 0.0))
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) +
                        " has no line of positive length to connect.");
    const std::uint32_t slot = m_edgeSlots.at({classId, objectId});
    // A feature stored again on its line (its attributes changed) keeps its elements: the line
    // as the network holds it differs at most by the ends it snapped onto its junctions.
    const Polyline& held = m_edgeFeatures[slot].line;
    // Inner vertices must match exactly, while the ends may differ by up to the tolerance. For
    // two-point lines the inner range is empty and the ends alone decide.
    if (held.size() == line.size() &&
        std::equal(held.begin() + 1, held.end() - 1, line.begin() + 1) &&
        Distance(held.front(), line.front()) <= m_snapTolerance &&
        Distance(held.back(), line.back()) <= m_snapTolerance)
        return;
    std::vector<PieceFlow> flows;
    const std::vector<Eid> old = DisconnectEdge(slot, &flows);
    // The new line is stored only after DisconnectEdge has used the old one to clear the grid
    // entries.
    m_edgeFeatures[slot].line = line;
    m_edgeFeatures[slot].cumulative = std::move(cumulative);
    // The ends are looked up afresh, while the old orphans still stand. An end that has barely
    // moved thus gets its former junction back, and the loop below removes those left without use.
    ConnectEdge(slot, 0, 0, flows);
    for (Eid j : old)
        RemoveOrphanIfUnneeded(j);
}

// Deleting a junction feature does not delete the edges that meet there: a connected junction
// becomes an orphan with a new id and loses its role. RemoveOrphanIfUnneeded then removes it if it
// merely split complex edges. An edge feature takes its elements with it, and its slot goes to the
// free list.
void GeometricNetwork::DeleteFeature(std::int32_t classId, std::int32_t objectId)
{
    if (auto found = m_junctionFeatures.find({classId, objectId});
        found != m_junctionFeatures.end()) {
        const Eid junction = found->second;
        m_junctionFeatures.erase(found);
        if (m_logical.IsConnected(junction)) {
            m_logical.SetJunctionOwner(junction, {m_orphanClassId, m_nextOrphanId++, 0});
            m_logical.SetJunctionRole(junction, AncillaryRole::None);
            RemoveOrphanIfUnneeded(junction);
        } else {
            UnfileJunction(junction);
            m_logical.RemoveJunction(junction);
        }
        return;
    }
    EdgeOf(classId, objectId);
    const std::uint32_t slot = m_edgeSlots.at({classId, objectId});
    const std::vector<Eid> old = DisconnectEdge(slot, nullptr);
    m_edgeFeatures[slot] = EdgeFeature{};
    m_edgeSlots.erase({classId, objectId});
    // The slot may be handed out again only now that its segments are out of the grids and its key
    // is out of m_edgeSlots.
    m_freeSlots.push_back(slot);
    for (Eid j : old)
        RemoveOrphanIfUnneeded(j);
}

AncillaryRole GeometricNetwork::GetAncillaryRole(std::int32_t classId, std::int32_t objectId) const
{
    return m_logical.JunctionRole(JunctionOfFeature(classId, objectId));
}

void GeometricNetwork::SetAncillaryRole(std::int32_t classId, std::int32_t objectId,
                                        AncillaryRole role)
{
    m_logical.SetJunctionRole(JunctionOfFeature(classId, objectId), role);
}

Point GeometricNetwork::JunctionFeaturePoint(std::int32_t classId, std::int32_t objectId) const
{
    return m_logical.JunctionPosition(JunctionOfFeature(classId, objectId));
}

// Returns the line as the network holds it, with ends snapped where the class snaps. The reference
// leads into a slot, so adding, moving or deleting features may change or invalidate it.
const Polyline& GeometricNetwork::EdgeFeatureShape(std::int32_t classId,
                                                   std::int32_t objectId) const
{
    return EdgeOf(classId, objectId).line;
}

std::vector<std::int32_t> GeometricNetwork::OrphanJunctionIds() const
{
    std::vector<std::int32_t> ids;
    for (Eid j : m_logical.Elements(ElementType::Junction)) {
        const ElementOwner owner = m_logical.Owner(ElementType::Junction, j);
        if (owner.classId == m_orphanClassId)
            ids.push_back(owner.objectId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

Polyline GeometricNetwork::EdgeElementGeometry(Eid edge) const
{
    const ElementOwner owner = m_logical.Owner(ElementType::Edge, edge);
    const EdgeFeature& f = EdgeOf(owner.classId, owner.objectId);
    const auto piece = std::size_t(owner.subId);
    // Piece i runs from split i - 1 to split i, with the line's start and end as outer bounds.
    // With splits 40 and 70 on a line of 100, piece 1 covers 40 to 70 and piece 2 covers 70 to
    // 100.
    const double from = piece == 0 ? 0.0 : f.splits[piece - 1];
    const double to = piece == f.splits.size() ? f.cumulative.back() : f.splits[piece];
    Polyline part{PointAt(f.line, f.cumulative, from)};
    // The strict comparisons leave out a vertex that lies exactly at a bound, which PointAt
    // already supplies; it would otherwise appear twice.
    for (std::size_t i = 0; i < f.line.size(); ++i)
        if (f.cumulative[i] > from && f.cumulative[i] < to)
            part.push_back(f.line[i]);
    part.push_back(PointAt(f.line, f.cumulative, to));
    return part;
}

double GeometricNetwork::EdgeElementLength(Eid edge) const
{
    const ElementOwner owner = m_logical.Owner(ElementType::Edge, edge);
    const EdgeFeature& f = EdgeOf(owner.classId, owner.objectId);
    const auto piece = std::size_t(owner.subId);
    const double from = piece == 0 ? 0.0 : f.splits[piece - 1];
    const double to = piece == f.splits.size() ? f.cumulative.back() : f.splits[piece];
    return to - from;
}

double GeometricNetwork::FeatureLength(std::int32_t classId, std::int32_t objectId) const
{
    return EdgeOf(classId, objectId).cumulative.back();
}

// Uses the caller's tolerance, not the snap tolerance, and returns nothing if no accepted junction
// is that near. Equal distances go to the lower element id.
std::optional<ElementLocation>
GeometricNetwork::NearestJunction(Point point, double tolerance,
                                  const std::vector<std::int32_t>& classIds) const
{
    std::optional<ElementLocation> best;
    m_junctionGrid->Query(BoxAround(point, tolerance), [&](std::uint64_t item) {
        const Eid j = Eid(item);
        if (!Accepts(classIds, m_logical.Owner(ElementType::Junction, j).classId))
            return;
        const Point p = m_logical.JunctionPosition(j);
        const double d = Distance(point, p);
        if (d <= tolerance &&
            (!best || d < best->distance || (d == best->distance && j < best->eid)))
            best = ElementLocation{ElementType::Junction, j, p, d, 0.0};
    });
    return best;
}

// Finds the nearest line in the locator grid, which covers simple edges too, and then names the
// piece of the feature that was hit. The percentage runs along that piece in the line's own
// direction, whatever its flow.
std::optional<ElementLocation>
GeometricNetwork::NearestEdge(Point point, double tolerance,
                              const std::vector<std::int32_t>& classIds) const
{
    std::optional<ElementLocation> best;
    LocatorGrid().Query(BoxAround(point, tolerance), [&](std::uint64_t item) {
        const auto slot = std::uint32_t(item >> 32);
        const auto segment = std::size_t(item & 0xffffffffu);
        const EdgeFeature& f = m_edgeFeatures[slot];
        if (!Accepts(classIds, f.key.classId))
            return;
        const Projection p =
            ProjectOnSegment(f.line[segment], f.line[segment + 1], point, f.cumulative[segment]);
        if (p.distance > tolerance)
            return;
        // The number of splits at or before the measure is the piece's subId. With splits 40 and
        // 70, a measure of 39 gives 0, 40 gives 1 and 90 gives 2.
        const auto piece = std::int32_t(
            std::upper_bound(f.splits.begin(), f.splits.end(), p.measure) - f.splits.begin());
        const Eid edge =
            m_logical.ElementOf(ElementType::Edge, {f.key.classId, f.key.objectId, piece});
        if (best &&
            (p.distance > best->distance || (p.distance == best->distance && edge >= best->eid)))
            return;
        const double from = piece == 0 ? 0.0 : f.splits[std::size_t(piece) - 1];
        const double to = std::size_t(piece) == f.splits.size() ? f.cumulative.back()
                                                                : f.splits[std::size_t(piece)];
        // On a piece from 40 to 70, a measure of 55 gives 50 percent. A piece without length gives
        // 0.
        const double percent = to > from ? (p.measure - from) / (to - from) * 100.0 : 0.0;
        best = ElementLocation{ElementType::Edge, edge, p.location, p.distance, percent};
    });
    return best;
}

// Derives the split measures of existing pieces from the positions of the junctions between them;
// n pieces give n - 1 splits. Each search starts at the previous measure, so the splits cannot run
// backwards where a line crosses or nears itself.
void GeometricNetwork::RecomputeSplits(EdgeFeature& f)
{
    const std::vector<Eid> pieces =
        m_logical.ElementsOfFeature(ElementType::Edge, f.key.classId, f.key.objectId);
    f.splits.clear();
    double measure = 0.0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const Point p = m_logical.JunctionPosition(m_logical.ToJunction(pieces[i]));
        measure = ProjectOnLine(f.line, f.cumulative, p, measure).measure;
        f.splits.push_back(measure);
    }
}

// Supplies the line for a feature whose edge elements already exist. Unlike AddEdgeFeature, it
// neither creates elements nor moves the line's ends; it works out where the present pieces meet
// and files the segments.
void GeometricNetwork::AttachEdgeGeometry(std::int32_t classId, std::int32_t objectId,
                                          const Polyline& line)
{
    const NetworkClass& c = ClassOf(classId, false);
    if (m_logical.ElementsOfFeature(ElementType::Edge, classId, objectId).empty())
        throw Error(errors::kNotFound, kSource,
                    "The " + FeatureText(classId, objectId) + " has no edge element in network " +
                        m_name + ".");
    std::vector<double> cumulative = Cumulative(line);
    if (line.size() < 2)
        throw Error(errors::kInvalidArgument, kSource,
                    "The " + FeatureText(classId, objectId) + " has no line.");
    std::uint32_t slot;
    if (auto found = m_edgeSlots.find({classId, objectId}); found != m_edgeSlots.end()) {
        slot = found->second;
        // A line attached earlier is unfiled before it is overwritten, while its boxes can still
        // be computed.
        UnfileEdge(slot);
    } else {
        slot = std::uint32_t(m_edgeFeatures.size());
        m_edgeFeatures.emplace_back();
        m_edgeSlots[{classId, objectId}] = slot;
    }
    m_edgeFeatures[slot] = EdgeFeature{{classId, objectId},
                                       std::move(line),
                                       std::move(cumulative),
                                       {},
                                       c.featureType == FeatureType::ComplexEdge,
                                       true};
    RecomputeSplits(m_edgeFeatures[slot]);
    FileEdge(slot);
}

void GeometricNetwork::RenumberOrphanJunctions(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& ids)
{
    // Through ids no feature uses, so that a new id may be another orphan's old one.
    std::vector<std::pair<Eid, std::int32_t>> moved;
    for (const auto& [from, to] : ids) {
        const Eid junction = m_logical.ElementOf(ElementType::Junction, {m_orphanClassId, from, 0});
        if (junction == 0)
            throw Error(errors::kNotFound, kSource,
                        "Network " + m_name + " has no orphan junction " + std::to_string(from) +
                            ".");
        // To swap ids 1 and 2, the orphans first become -1 and -2 and then 2 and 1; assigning
        // directly would for a moment give both the same owner.
        m_logical.SetJunctionOwner(junction, {m_orphanClassId, -1 - std::int32_t(moved.size()), 0});
        moved.push_back({junction, to});
    }
    for (const auto& [junction, to] : moved) {
        m_logical.SetJunctionOwner(junction, {m_orphanClassId, to, 0});
        // Keeps the next id above those just given out, so JunctionAtEnd does not hand out one of
        // them again.
        m_nextOrphanId = std::max(m_nextOrphanId, to + 1);
    }
}

// Rebuilds the feature map and the junction grid from the logical network, which must therefore be
// filled first. The next orphan id is raised above the highest in use, so that new orphans do not
// collide with existing ones.
void GeometricNetwork::AttachJunctions()
{
    m_junctionFeatures.clear();
    m_junctionGrid->Clear();
    for (Eid j : m_logical.Elements(ElementType::Junction)) {
        const ElementOwner owner = m_logical.Owner(ElementType::Junction, j);
        if (owner.classId != m_orphanClassId)
            m_junctionFeatures[{owner.classId, owner.objectId}] = j;
        else
            m_nextOrphanId = std::max(m_nextOrphanId, owner.objectId + 1);
        FileJunction(j);
    }
}

} // namespace platform::network
