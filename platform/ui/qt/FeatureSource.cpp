/*
 * Reads a feature class once into plain shapes, values and labels that can be drawn without going
 * back to the workspace. The constructor does all the work: it opens the class, resolves the value
 * and label fields, then walks the cursor and adds each non-empty shape to the list and to the
 * common bounds.
 */
#include "platform/ui/qt/FeatureSource.h"

#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/JoinedValues.h"

#include <optional>

namespace platform::ui::qt
{

using geometry::GeometryType;

host::SymbolKind SymbolKindOf(GeometryType type)
{
    switch (type) {
    case GeometryType::Point:
    case GeometryType::Multipoint:
        return host::SymbolKind::Marker;
    case GeometryType::Polyline:
        return host::SymbolKind::Line;
    default:
        return host::SymbolKind::Fill;
    }
}

FeatureSource::FeatureSource(const std::shared_ptr<gdb::Workspace>& workspace,
                             const host::DataSource& source,
                             const std::vector<host::LayerJoin>& joins,
                             const std::string& definitionQuery, const std::string& valueField,
                             const std::string& labelField)
{
    auto featureClass = workspace->OpenFeatureClass(source.dataset);
    m_kind = SymbolKindOf(featureClass->ShapeType());
    // A named local, so that the address given to Search stays good for as long as the cursor is
    // read.
    const gdb::QueryFilter filter = gdb::QueryFilter::Where(definitionQuery);
    auto cursor = featureClass->Search(&filter);
    std::optional<host::JoinedField> value;
    if (!valueField.empty()) {
        value.emplace(joins, source.workspace, workspace, *featureClass, valueField);
    }
    const int labelIndex = labelField.empty() ? -1 : cursor->GetFields().FindField(labelField);
    // Tested before the first row is read, so a wrong renderer field throws even for a class
    // without features.
    if (value && !value->Found()) {
        throw Error(errors::kNotFound, "platform::ui::qt::FeatureSource",
                    "The renderer's field \"" + valueField + "\" is not a field of \"" +
                        source.dataset + "\".");
    }
    while (auto row = cursor->NextRow()) {
        const geometry::Geometry& shape = row->Shape();
        // A row without a shape adds no feature, so a position in Features() is not a row number;
        // use oid to get back to the row.
        if (shape.IsEmpty()) {
            continue;
        }
        DrawnFeature feature;
        feature.oid = row->OID();
        // Markers fill points and the other kinds fill parts; the other list stays empty.
        if (m_kind == host::SymbolKind::Marker) {
            for (const auto& point : shape.Points()) {
                feature.points.emplace_back(point.x, point.y);
            }
        } else {
            for (const auto& part : shape.Parts()) {
                QPolygonF polygon;
                polygon.reserve(static_cast<qsizetype>(part.size()));
                for (const auto& point : part) {
                    polygon << QPointF(point.x, point.y);
                }
                feature.parts.push_back(std::move(polygon));
            }
        }
        const auto envelope = shape.GetEnvelope();
        // The smaller y becomes the rectangle's top, which keeps its height positive: an envelope
        // from (10, 20) to (30, 50) gives top 20, width 20 and height 30.
        feature.bounds =
            QRectF(QPointF(envelope.xMin, envelope.yMin), QPointF(envelope.xMax, envelope.yMax));
        m_bounds = m_bounds.Union({envelope.xMin, envelope.yMin, envelope.xMax, envelope.yMax});
        if (value) {
            const com::Variant shown = value->ValueOf(*row);
            // A null value and an empty one both become "", so the renderer cannot tell them
            // apart.
            feature.value = shown.IsNull() || shown.IsEmpty() ? std::string() : shown.ToString();
        }
        if (labelIndex >= 0) {
            feature.label = row->ValueText(labelIndex);
            // The label's anchor depends on how the shape is drawn; a multipoint gets one label,
            // at its first point.
            const auto at = m_kind == host::SymbolKind::Fill   ? shape.LabelPoint()
                            : m_kind == host::SymbolKind::Line ? shape.PointAlong(0.5, true)
                                                               : shape.FirstPoint();
            feature.labelAt = QPointF(at.x, at.y);
        }
        m_features.push_back(std::move(feature));
    }
}

} // namespace platform::ui::qt
