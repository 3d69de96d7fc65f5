/*
 * Gives each piece of an intersection class the key of the From area and of the To area around it,
 * and the piece's share of each area's size. One search shape per piece serves both lookups, and
 * each lookup returns key and share together, so the two are either both set or both Null. The
 * four result fields must exist before the loop starts, because it finds them by name once and
 * then writes by index.
 */
#include "timeseries/IdTransfer.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/host/CancelTracker.h"
#include "timeseries/PieceGeometry.h"

namespace timeseries
{

using platform::com::Variant;
namespace gdb = platform::gdb;

namespace
{

/// The key and share a piece takes from the areas of one class that hold it: the last area found
/// wins; none found gives Null for both.
struct AreaMatch {
    Variant key = Variant::Null();
    Variant share = Variant::Null();
};

// pieceArea is the size of the whole piece, not of the search shape, so shrinking does not lower
// the share: a 5 by 5 piece in an area of 100 gives 25 / 100 = 0.25, although the search square is
// only 4 by 4.
AreaMatch MatchArea(gdb::FeatureClass& areas, int keyField,
                    const platform::geometry::Geometry& search, double pieceArea)
{
    AreaMatch match;
    if (search.IsEmpty())
        return match;
    auto filter = gdb::QueryFilter::Spatial(search, gdb::SpatialRelation::Within);
    filter.geometryField = areas.ShapeFieldName();
    auto cursor = areas.Search(&filter);
    while (auto area = cursor->NextRow()) {
        const double areaSize = area->Shape().Area();
        // Written as a negation so that NaN is refused along with zero and negative sizes; the
        // size is the divisor below.
        if (!(areaSize > 0))
            throw platform::Error(platform::errors::kInvalidArgument, "TSProcessor",
                                  "the area " + std::to_string(area->OID()) + " of " +
                                      areas.Name() + " has no size");
        const Variant key = area->Value(keyField);
        // A Null key is an error here, because Null in the result already means that no area was
        // found.
        if (key.IsNull())
            throw platform::Error(platform::errors::kInvalidUseOfNull, "TSProcessor",
                                  "the area " + std::to_string(area->OID()) + " of " +
                                      areas.Name() + " has no key");
        match.key = Variant(key.ToString());
        match.share = Variant(pieceArea / areaSize);
    }
    return match;
}

} // namespace

/// The intersection fields the engine adds when the class lacks them.
void EnsureIntersectionFields(gdb::FeatureClass& pieces)
{
    const std::pair<const char*, gdb::FieldType> fields[] = {{"KEYFROM", gdb::FieldType::Integer},
                                                             {"KEYTO", gdb::FieldType::Integer},
                                                             {"PCTFROM", gdb::FieldType::Double},
                                                             {"PCTTO", gdb::FieldType::Double}};
    for (const auto& [name, type] : fields) {
        // A field already there is kept whatever its type, so a second call adds nothing.
        if (pieces.FindField(name) >= 0)
            continue;
        gdb::Field field;
        field.name = name;
        field.aliasName = name;
        field.type = type;
        if (type == gdb::FieldType::Double) {
            field.precision = 10;
            field.scale = 5;
        }
        pieces.AddField(field);
    }
}

std::int32_t RunIdTransfer(gdb::FeatureClass& from, int fromKey, gdb::FeatureClass& to, int toKey,
                           gdb::FeatureClass& pieces, platform::host::CancelTracker& cancel,
                           bool& cancelled,
                           const std::function<void(std::int32_t, std::int64_t)>& progress)
{
    cancelled = false;
    const int keyFrom = pieces.FindField("KEYFROM");
    const int keyTo = pieces.FindField("KEYTO");
    const int pctFrom = pieces.FindField("PCTFROM");
    const int pctTo = pieces.FindField("PCTTO");
    const std::int64_t count = pieces.FeatureCount();
    std::int32_t taken = 0;
    auto cursor = pieces.Update();
    while (auto piece = cursor->NextRow()) {
        ++taken;
        // The piece is counted before this check: Esc seen at the third piece returns 3 with two
        // pieces written. Those two are not taken back here; undoing them is left to the caller's
        // edit session.
        if (!cancel.Continue()) {
            cancelled = true;
            return taken;
        }
        if (progress)
            progress(taken, count);
        const platform::geometry::Geometry& shape = piece->Shape();
        const double area = shape.Area();
        const platform::geometry::Geometry search = SearchShapeOfPiece(shape);
        // Both lookups finish before the first SetValue, so an error from either leaves this piece
        // unchanged.
        const AreaMatch fromMatch = MatchArea(from, fromKey, search, area);
        const AreaMatch toMatch = MatchArea(to, toKey, search, area);
        piece->SetValue(keyFrom, fromMatch.key);
        piece->SetValue(pctFrom, fromMatch.share);
        piece->SetValue(keyTo, toMatch.key);
        piece->SetValue(pctTo, toMatch.share);
        cursor->UpdateRow(*piece);
    }
    return taken;
}

} // namespace timeseries
