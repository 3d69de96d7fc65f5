// The EDITWATERSHED request: redline sketches that add to or cut from a stored watershed,
// stored as a new pour point, a new local watershed and, when the stored one was joined from
// cataloging units, a new global watershed. Stored records are never changed.
#include "basin/params/SupportingData.h"
#include "basin/params/modUtilsGeneral.h"
#include "basin/server/EditPolygons.h"
#include "basin/server/RequestSupport.h"
#include "basin/server/ServerState.h"
#include "basin/server/frmSocket.h"
#include "framework/ProgWorkMgr.h"
#include "framework/common/ErrorHandling.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/sys/Clock.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <vector>

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace xml = platform::xml;
using platform::com::Variant;

// Turns a redline document and the ObjectID of a stored watershed into new records, leaving the
// stored rows as they are. The XML helpers read the document into an ordered list of sketches in
// the map's reference, and the request method applies them one after another to the stored
// polygon. All lookups and parsing come before the edit opens, so a request refused there has
// created no rows. Inside the edit the pour point and the edited watershed are stored first, then
// joined with the cataloging units if the stored record lists any. The reply goes back only once
// the commit has returned.
constexpr const char* kSource = "DoEditWatershedG";

// Keeps document order and drops text and comment nodes, so that whitespace between tags is not
// taken for a sketch or a vertex.
std::vector<xml::XmlNode> ChildElements(const xml::XmlNode& node)
{
    std::vector<xml::XmlNode> elements;
    for (const auto& child : node.ChildNodes())
        if (child.NodeType() == xml::XmlNodeType::Element)
            elements.push_back(child);
    return elements;
}

// Returns an empty node when no child has the name; callers test the result in their if before
// using it.
xml::XmlNode FirstChildNamed(const xml::XmlNode& node, const std::string& name)
{
    for (const auto& child : ChildElements(node))
        if (child.NodeName() == name)
            return child;
    return {};
}

// A missing attribute and a non-numeric one both raise the type mismatch, so one bad vertex fails
// the whole request instead of bending the polygon.
double Coordinate(const xml::XmlNode& vertex, const char* name)
{
    const auto text = vertex.GetAttribute(name);
    if (!text || !platform::com::IsNumericText(*text))
        throw platform::Error(
            platform::errors::kTypeMismatch, kSource,
            std::string("Type mismatch: a vertex of the redline has no numeric ") + name);
    return Variant(*text).ToDouble();
}

/// The sketches of the redline document: each child of a "features" element under
/// "redlineconfig", its action from attributes/attribute[@name='editaction']/@value (else the
/// previous sketch's, 0 for the first), its vertices from the children of "points", given the
/// web map's reference and projected into the map's. A document that does not parse, or holds
/// no sketch, fails the request: storing the stored polygon again as an edit would hide it.
EditPolygons ReadSketches(const std::string& document,
                          const std::shared_ptr<const geo::SpatialReference>& webMap,
                          const std::shared_ptr<const geo::SpatialReference>& map)
{
    const auto redline = xml::XmlDocument::Create();
    if (!redline->LoadXml(document))
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "The redline document does not parse: " +
                                  redline->ParseError().reason);
    EditPolygons sketches;
    // Declared outside both loops because a sketch without its own action inherits the last one,
    // even across "features" elements. Sketches with the actions 1, none, 0 are read as 1, 1, 0.
    std::int16_t action = 0;
    for (const auto& features : redline->GetElementsByTagName("features")) {
        // An element of this name under any other parent is passed over.
        if (features.ParentNode().NodeName() != "redlineconfig")
            continue;
        for (const auto& sketch : ChildElements(features)) {
            if (const auto attributes = FirstChildNamed(sketch, "attributes"))
                for (const auto& attribute : ChildElements(attributes))
                    if (attribute.NodeName() == "attribute" &&
                        attribute.GetAttribute("name") ==
                            std::optional<std::string>("editaction")) {
                        // A missing or non-integer value leaves the inherited action in force.
                        const auto value = attribute.GetAttribute("value");
                        if (value && params::modUtilsGeneral::IsIntegerValue(Variant(*value)))
                            action = Variant(*value).ToInteger();
                        // The first "editaction" attribute decides, even if its value was
                        // unusable; later ones are not read.
                        break;
                    }
            geo::Path ring;
            if (const auto points = FirstChildNamed(sketch, "points"))
                for (const auto& vertex : ChildElements(points))
                    ring.push_back({Coordinate(vertex, "x"), Coordinate(vertex, "y")});
            auto edit = std::make_shared<EditPolygon>();
            edit->EditAction = action;
            edit->Shape = geo::Geometry::MakePolygon({ring});
            // Without a web map reference the coordinates are taken to be in the map's own system
            // already, and no projection follows.
            edit->Shape.SetSpatialReference(webMap ? webMap : map);
            if (webMap && map)
                edit->Shape = edit->Shape.Projected(map);
            sketches.Add(edit);
        }
    }
    if (sketches.Count() == 0)
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "The redline document holds no sketch.");
    return sketches;
}

// Returns the first match in cursor order, or null when no row matches; further matches are
// ignored.
std::shared_ptr<gdb::Row> FirstWhere(gdb::FeatureClass& featureClass, const std::string& clause)
{
    const auto filter = gdb::QueryFilter::Where(clause);
    auto cursor = featureClass.Search(&filter, false);
    return cursor->NextRow();
}

} // namespace

// Has three ways out: the records reply after the commit, the reply carried by a RequestEnd when a
// lookup finds nothing, and kFailedReply for any other exception. No exception of the work itself
// reaches the caller.
std::string frmSocket::DoEditWatershedG(std::int32_t oid, const std::string& location,
                                        const std::string& redline)
{
    ServerState& state = *m_state;
    // The marker lives in the server state, so the handler at the end can log how far the request
    // got; move it along with the step it stands for.
    state.iStep = 0;
    const auto step = [&](std::int16_t marker) { state.iStep = marker; };
    const auto log = [&](const std::string& text) { LogMessage(text, -1); };
    try {
        state.iDebug = state.progMgr->iProgDebug();
        step(1);
        step(2);
        const auto webMap = WebMapReference(state, log);
        step(4);
        const auto mapReference = MapReference(state);
        step(5);
        const OutputFields fields =
            ResolveOutputFields(state, *state.watershedClass, *state.pointClass);
        step(12);
        const std::string layerName = state.watershedClass->AliasName();
        const std::string workspacePath = state.watershedClass->GetWorkspace()->PathName();
        step(13);
        const std::string byOid =
            gdb::Where::Equals(state.watershedClass->OIDFieldName(), Variant(oid));
        const auto stored = FirstWhere(*state.watershedClass, byOid);
        if (!stored) {
            log(byOid + " returns nothing.");
            throw RequestEnd{};
        }
        step(14);
        // Read before any row is created, so a malformed document ends the request with nothing to
        // undo.
        const EditPolygons sketches = ReadSketches(redline, webMap, mapReference);
        step(141);
        geo::Geometry combined = stored->Shape();
        for (const auto& sketch : sketches) {
            // Both operands made simple, so that a self-touching sketch or a polygon of an
            // earlier operation never fails the overlay.
            const geo::Geometry shape = sketch->Shape.Simplify();
            // Action 0 adds the sketch and any other value cuts it away. The order of the sketches
            // matters: adding an area and then cutting the same area leaves it out, while cutting
            // and then adding leaves it in.
            combined = sketch->EditAction == 0 ? shape.Union(combined.Simplify())
                                               : combined.Simplify().Difference(shape);
        }
        if (!combined.GetSpatialReference())
            combined.SetSpatialReference(state.watershedClass->GetSpatialReference());
        step(142);

        // The pour point of the stored watershed, by its DRAINID in the point class's field.
        step(15);
        // The link to the pour point is this value; when it is null or empty, or the point class
        // has no such field, no search is made and the request ends below.
        const Variant storedDrainId = ValueIfPresent(*stored, fields.drainId);
        std::shared_ptr<gdb::Row> storedPoint;
        std::string byDrainId;
        if (!storedDrainId.IsNull() && !storedDrainId.IsEmpty() && !fields.pointDrainId.empty()) {
            byDrainId = gdb::Where::Equals(fields.pointDrainId, storedDrainId);
            storedPoint = FirstWhere(*state.pointClass, byDrainId);
        } else {
            // Not a clause here, only the text for the log line that follows.
            byDrainId = "DRAINID of " + byOid;
        }
        if (!storedPoint) {
            log(byDrainId + " returns nothing.");
            throw RequestEnd{};
        }
        // The units the stored watershed was joined from, refused unless a list of integers.
        const std::string related = fields.relatedOids.empty()
                                        ? std::string()
                                        : params::Trim(stored->ValueText(
                                              stored->GetFields().FindField(fields.relatedOids)));
        // Stays empty when the stored watershed lists no units, and that alone decides further
        // down whether units are joined.
        std::string byUnits;
        if (!related.empty())
            byUnits = gdb::Where::InIntegerList(state.unitClass->OIDFieldName(), related);

        step(16);
        RequestEdit edit(state, kSource);
        step(17);
        // One stamp for the whole request, so the point and the watersheds made from it share a
        // name.
        const std::string stamp = NameStamp();
        auto outlet = edit.points->CreateFeature();
        // The new point takes the stored one's place: editing the polygon does not move the
        // outlet.
        outlet->SetShape(storedPoint->Shape());
        SetIfPresent(*outlet, fields.pointName, Variant(stamp));
        SetIfPresent(*outlet, fields.pointDescription, Variant(location + "P"));
        outlet->Store();

        auto local = edit.watersheds->CreateFeature();
        local->SetShape(combined);
        step(18);
        SetIfPresent(*local, fields.name, Variant(stamp));
        SetIfPresent(*local, fields.description, Variant(location + "GW"));
        // Marked as global from the start, since without units this row is the whole result.
        SetIfPresent(*local, fields.globalWshd, Variant(std::int32_t{1}));
        local->Store();
        // Read only after the first Store, as nothing here sets the identifier field itself. The
        // value then goes into this row's and the point's DRAINID, which is why both are stored a
        // second time.
        Variant drainId = ValueIfPresent(*local, fields.nerinId);
        SetIfPresent(*local, fields.drainId, drainId);
        local->Store();
        step(19);
        SetIfPresent(*outlet, fields.pointDrainId, drainId);
        outlet->Store();
        // The edited watershed stands as its own global one unless a joined one is stored. With
        // the ids 12 and 13, the reply names 12 and 12 without units, 12 and 13 with them.
        std::int64_t newMoid = local->OID();

        // A stored watershed joined from units is joined again from the edited polygon.
        if (!byUnits.empty()) {
            step(20);
            // The edited polygon comes first, followed by the unit polygons; the count test below
            // relies on it always being there.
            std::vector<geo::Geometry> parts{local->Shape()};
            {
                const auto filter = gdb::QueryFilter::Where(byUnits);
                auto cursor = state.unitClass->Search(&filter, false);
                while (const auto unit = cursor->NextRow())
                    parts.push_back(unit->Shape());
            }
            step(24);
            // The unit list is carried over to the new row, so that a later edit of this row can
            // find the same units again.
            SetIfPresent(*local, fields.relatedOids, Variant(related));
            local->Store();
            // More than one part means at least one listed unit was found. For the list "3,5" with
            // both present there are three parts; with neither there is one, and no global
            // watershed is stored.
            if (parts.size() > 1) {
                step(25);
                newMoid = StoreGlobalWatershed(edit, fields, *local, *outlet, parts, stamp,
                                               location, drainId);
                step(26);
            }
        }

        step(27);
        // The host's waiting events run while the edit is still open, before its writes are
        // committed.
        if (state.app)
            state.app->DoEvents();
        // Composed before the commit, so that a failure here still leaves the writes uncommitted.
        const std::string reply =
            RecordsReply(local->OID(), newMoid, layerName, workspacePath, location, drainId, "");
        edit.Commit();
        if (state.iDebug == 3) {
            LogMessage("Parameters Saved", state.dTimeMark);
            state.dTimeMark = platform::sys::Timer();
        }
        return reply;
    } catch (const RequestEnd& end) {
        // Must stand before the catch-all: this is a deliberate end whose reason has already been
        // logged, not a failure to report.
        return end.reply;
    } catch (...) {
        const auto error =
            framework::common::ErrorHandling::TrappedError(std::current_exception(), kSource);
        log("From DoEditWatershedG ErrHandler:" + std::to_string(error.Number()) + ", " +
            error.Description() + " LinePosition=" + std::to_string(state.iStep));
        return kFailedReply;
    }
}

} // namespace basin::server
