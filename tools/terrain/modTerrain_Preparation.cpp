// The steps the workers that prepare the elevation grid share: their inputs read as the
// conversions take them, and refused with the reason when they cannot be.
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/StatusBar.h"
#include "platform/raster/RasterDataset.h"
#include "tools/shell/modQuellithFunctions.h"
#include "tools/terrain/modTerrain.h"

#include <algorithm>
#include <limits>

namespace tools::terrain::modTerrain
{

namespace
{

namespace analysis = platform::analysis;
namespace geometry = platform::geometry;
using platform::com::Variant;

// The error number for inputs that cannot be used. ReadLayerFeatures also compares the cursor
// status with it.
constexpr std::int32_t kGeneralFailure = 20003;

std::vector<analysis::Point2> PointsOf(const geometry::Path& path)
{
    std::vector<analysis::Point2> points;
    points.reserve(path.size());
    for (const auto& point : path)
        points.push_back({point.x, point.y});
    return points;
}

} // namespace

// The members are initialised in the order the class declares them, and m_sameSystem reads the two
// before it, so it has to stay the last. Its tests are ordered too: the target is dereferenced
// only once both systems are known to have a text.
ShapeProjection::ShapeProjection(std::shared_ptr<const geometry::SpatialReference> source,
                                 const std::string& targetWkt)
    : m_source(std::move(source)), m_target(ReferenceOfWkt(targetWkt)),
      // Projecting costs a transformation per feature: shapes already in the target system are
      // taken as they are.
      m_sameSystem(!m_source || targetWkt.empty() || m_source->Wkt().empty() ||
                   m_source->IsSameSystem(*m_target))
{
}

geometry::Geometry ShapeProjection::operator()(geometry::Geometry shape,
                                               std::int64_t objectId) const
{
    // A shape without a reference gets that of its class first, because the projection needs to
    // know which system it starts from.
    if (!shape.GetSpatialReference())
        shape.SetSpatialReference(m_source);
    if (m_sameSystem || !shape.GetSpatialReference())
        return shape;
    try {
        return shape.Projected(m_target);
    } catch (const std::exception& e) {
        // The text begins with "its feature" because the readers put the layer in front of it, as
        // in "The layer Lakes cannot be used: its feature 12 cannot be projected into the system
        // of the grid: ...".
        throw platform::Error(platform::errors::kInvalidArgument, "modTerrain",
                              "its feature " + std::to_string(objectId) +
                                  " cannot be projected into the system of the grid: " + e.what());
    }
}

platform::raster::RasterDataset OpenInputRaster(const framework::QvLayers& layers,
                                                std::string_view tag, const std::string& source,
                                                const std::string& missingText)
{
    const auto definition = LayerOf(layers, tag);
    // A missing definition and a definition without a map layer get the same text, since in both
    // cases there is no layer whose name could be given.
    if (!definition || !definition->pLayer())
        Raise(kGeneralFailure, source, missingText);
    const auto& layer = *definition->pLayer();
    try {
        return RasterOfLayer(layer);
    } catch (const std::exception& e) {
        Raise(kGeneralFailure, source,
              "The layer " + layer.Name() + " cannot be read: " + e.what());
    }
}

platform::raster::AnyGrid ReadInputCells(const platform::raster::RasterDataset& dataset,
                                         const std::string& layerName, const std::string& source)
{
    // The optional lets the grid be filled inside the try block and used after it. A failed read
    // leaves through Raise, so the grid is there from then on.
    std::optional<platform::raster::AnyGrid> cells;
    try {
        cells = dataset.Read();
    } catch (const std::exception& e) {
        Raise(kGeneralFailure, source, "The layer " + layerName + " cannot be read: " + e.what());
    }
    // The visit settles the cell type once for the whole scan, which stops at the first cell with
    // data. Only a grid without data is walked to its end, and one with no cells at all counts as
    // having none.
    const bool hasData = std::visit(
        [](const auto& grid) {
            for (std::int64_t i = 0; i < grid.CellCount(); ++i)
                if (!grid.IsNoData(i))
                    return true;
            return false;
        },
        *cells);
    if (!hasData)
        Raise(kGeneralFailure, source,
              "The layer " + layerName +
                  " holds no cell with data, so there is nothing to work on.");
    // The grid is moved out of the optional, which saves a copy of all its cells.
    return std::move(*cells);
}

LayerFeatures ReadLayerFeatures(const platform::host::Layer& layer, const std::string& gridWkt,
                                bool ringsAsLines, const std::string& source)
{
    LayerFeatures features;
    // One try block spans the opening, the cursor and the projection, so whatever goes wrong
    // reaches the caller as kGeneralFailure with the layer's name and the reason, even when the
    // inner error had another number.
    try {
        const auto featureClass = shell::modQuellithFunctions::FeatureClassOfLayer(layer);
        features.type = featureClass->ShapeType();
        const ShapeProjection inGridSystem(featureClass->GetSpatialReference(), gridWkt);
        std::unique_ptr<platform::gdb::Cursor> cursor;
        std::vector<std::int64_t> selection;
        std::int32_t count = 0;
        const std::int32_t status =
            shell::modQuellithFunctions::GetSelectionOrAllCursor(layer, cursor, count, selection);
        // A status of kGeneralFailure is let through. The loop below then runs only if a cursor
        // was handed out, and the result may hold no features.
        if (status != 0 && status != kGeneralFailure)
            throw platform::Error(status, "modTerrain",
                                  "its features cannot be read (error " + std::to_string(status) +
                                      ").");
        while (cursor) {
            const auto row = cursor->NextRow();
            if (!row)
                break;
            // Empty shapes are passed over before the count goes up, so count holds only features
            // that have a shape.
            if (row->Shape().IsEmpty())
                continue;
            const geometry::Geometry shape = inGridSystem(row->Shape(), row->OID());
            ++features.count;
            const auto objectId = row->OID();
            // The value a feature carries into the conversion is its object id. A double holds
            // whole numbers exactly up to 2 to the power of 53.
            const double value = double(objectId);
            switch (shape.Type()) {
            case geometry::GeometryType::Polygon: {
                // With ringsAsLines the polygons end up in polylines while type still says
                // Polygon, so a caller has to go by the flag it passed to know which list is
                // filled.
                if (ringsAsLines) {
                    const auto rings = shell::modQuellithFunctions::SplitPolygonRings(shape);
                    if (!rings)
                        throw platform::Error(platform::errors::kInvalidArgument, "modTerrain",
                                              "the rings of feature " + std::to_string(objectId) +
                                                  " cannot be taken apart.");
                    analysis::VectorPolyline line{{}, value, objectId};
                    for (const auto& ring : rings->Parts())
                        line.parts.push_back(PointsOf(ring));
                    features.polylines.push_back(std::move(line));
                    break;
                }
                analysis::VectorPolygon polygon{{}, value, objectId};
                for (const auto& ring : shape.Parts())
                    polygon.rings.push_back({PointsOf(ring)});
                features.polygons.push_back(std::move(polygon));
                break;
            }
            case geometry::GeometryType::Polyline: {
                analysis::VectorPolyline line{{}, value, objectId};
                for (const auto& path : shape.Parts())
                    line.parts.push_back(PointsOf(path));
                features.polylines.push_back(std::move(line));
                break;
            }
            case geometry::GeometryType::Point:
            case geometry::GeometryType::Multipoint:
                // Each point of a multipoint becomes an entry of its own with the same object id:
                // one feature of three points adds three entries but raises count by one.
                for (const auto& point : shape.Points())
                    features.points.push_back({{point.x, point.y}, value, objectId});
                break;
            default:
                break;
            }
        }
    } catch (const std::exception& e) {
        Raise(kGeneralFailure, source,
              "The layer " + layer.Name() + " cannot be used: " + e.what());
    }
    return features;
}

std::vector<PolygonFeature> ReadAllPolygons(const platform::host::Layer& layer,
                                            const std::string& valueField,
                                            const std::string& gridWkt, const std::string& source)
{
    std::vector<PolygonFeature> polygons;
    std::shared_ptr<platform::gdb::FeatureClass> featureClass;
    try {
        featureClass = shell::modQuellithFunctions::FeatureClassOfLayer(layer);
    } catch (const std::exception& e) {
        Raise(kGeneralFailure, source,
              "The layer " + layer.Name() + " cannot be used: " + e.what());
    }
    // The index -1 stands both for no field wanted and for a field not found; the next test tells
    // them apart by the name.
    const int field = valueField.empty() ? -1 : featureClass->FindField(valueField);
    // This check sits outside the try blocks, so its 20002 is not caught below and turned into
    // kGeneralFailure.
    if (!valueField.empty() && field < 0)
        Raise(20002, source,
              "The field " + valueField + " is not a field of " + featureClass->Name() + ".");
    try {
        const ShapeProjection inGridSystem(featureClass->GetSpatialReference(), gridWkt);
        auto cursor = featureClass->Search();
        while (const auto row = cursor->NextRow()) {
            // The type is tested on each row and before the projection, so no transformation is
            // spent on a shape that is left out.
            if (row->Shape().IsEmpty() || row->Shape().Type() != geometry::GeometryType::Polygon)
                continue;
            // Without a field the value stays a default Variant.
            polygons.push_back({row->OID(), field >= 0 ? row->Value(field) : Variant(),
                                inGridSystem(row->Shape(), row->OID())});
        }
    } catch (const std::exception& e) {
        Raise(kGeneralFailure, source,
              "The layer " + layer.Name() + " cannot be used: " + e.what());
    }
    return polygons;
}

CellRange RangeOfCells(const platform::raster::AnyGrid& cells)
{
    return std::visit(
        [](const auto& grid) {
            // Starting from the infinities lets the first data cell set both ends; starting from 0
            // would give cells of 3 and 7 a minimum of 0 instead of 3. Without data the minimum
            // stays above the maximum, which callers can test for.
            CellRange range{std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
            for (std::int64_t i = 0; i < grid.CellCount(); ++i)
                if (!grid.IsNoData(i)) {
                    range.minimum = std::min(range.minimum, double(grid[i]));
                    range.maximum = std::max(range.maximum, double(grid[i]));
                }
            return range;
        },
        cells);
}

void ShowStatus(platform::host::Application* app, const std::string& text)
{
    // Without a host application there is no status bar, and the text is dropped.
    if (app)
        app->GetStatusBar().SetMessage(0, text);
}

} // namespace tools::terrain::modTerrain
