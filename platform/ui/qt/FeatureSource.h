#pragma once

#include "platform/geometry/Geometry.h"
#include "platform/host/DataSource.h"
#include "platform/host/Extent.h"
#include "platform/host/Layer.h"
#include "platform/host/Symbol.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gdb
{
class Workspace;
}

namespace platform::ui::qt
{

/// One feature as the map draws it: its shape in map units, the value its renderer classes it
/// by and its label.
struct DrawnFeature {
    std::int64_t oid = -1;
    std::vector<QPolygonF> parts; ///< the paths of lines, the rings of polygons (odd-even)
    std::vector<QPointF> points;  ///< points and multipoints
    QRectF bounds;
    std::string value;
    std::string label;
    QPointF labelAt;
};

/// How shapes of a geometry type are drawn: Marker, Line or Fill.
host::SymbolKind SymbolKindOf(geometry::GeometryType type);

/// The features a feature layer shows, read once through the workspace's search cursor (the
/// layer's definition query applied) and kept for the drawings that follow.
class FeatureSource
{
  public:
    /// valueField is the renderer's field ("" for none; "<table>.<field>" is read through the
    /// layer's join to that table), labelField the layer's display field ("" for no labels).
    /// Throws platform::Error when the class cannot be read or has no such field.
    FeatureSource(const std::shared_ptr<gdb::Workspace>& workspace, const host::DataSource& source,
                  const std::vector<host::LayerJoin>& joins, const std::string& definitionQuery,
                  const std::string& valueField, const std::string& labelField);

    /// Marker, Line or Fill: how its shapes are drawn.
    host::SymbolKind Kind() const { return m_kind; }
    const std::vector<DrawnFeature>& Features() const { return m_features; }
    host::Extent Bounds() const { return m_bounds; }

  private:
    host::SymbolKind m_kind = host::SymbolKind::Fill;
    std::vector<DrawnFeature> m_features;
    host::Extent m_bounds;
};

} // namespace platform::ui::qt
