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

platform::raster::RasterDataset OpenInputRaster(const framework::QvLayers& layers,
                                                std::string_view tag, const std::string& source,
                                                const std::string& missingText)
{
    const auto definition = LayerOf(layers, tag);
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
    std::optional<platform::raster::AnyGrid> cells;
    try {
        cells = dataset.Read();
    } catch (const std::exception& e) {
        Raise(kGeneralFailure, source, "The layer " + layerName + " cannot be read: " + e.what());
    }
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
    return std::move(*cells);
}

LayerFeatures ReadLayerFeatures(const platform::host::Layer& layer, const std::string& gridWkt,
                                bool ringsAsLines, const std::string& source)
{
    LayerFeatures features;
    try {
        const auto featureClass = shell::modQuellithFunctions::FeatureClassOfLayer(layer);
        features.type = featureClass->ShapeType();
        const auto classReference = featureClass->GetSpatialReference();
        const auto gridReference = ReferenceOfWkt(gridWkt);
        // Projecting costs a transformation per feature: the features of a class in the grid's
        // system are taken as they are.
        const bool sameSystem = !classReference || gridWkt.empty() ||
                                classReference->Wkt().empty() ||
                                classReference->IsSameSystem(*gridReference);
        std::unique_ptr<platform::gdb::Cursor> cursor;
        std::vector<std::int64_t> selection;
        std::int32_t count = 0;
        const std::int32_t status =
            shell::modQuellithFunctions::GetSelectionOrAllCursor(layer, cursor, count, selection);
        if (status != 0 && status != kGeneralFailure)
            throw platform::Error(status, "modTerrain",
                                  "its features cannot be read (error " + std::to_string(status) +
                                      ").");
        while (cursor) {
            const auto row = cursor->NextRow();
            if (!row)
                break;
            geometry::Geometry shape = row->Shape();
            if (shape.IsEmpty())
                continue;
            if (!shape.GetSpatialReference())
                shape.SetSpatialReference(classReference);
            if (!sameSystem && shape.GetSpatialReference()) {
                try {
                    shape = shape.Projected(gridReference);
                } catch (const std::exception& e) {
                    throw platform::Error(platform::errors::kInvalidArgument, "modTerrain",
                                          "its feature " + std::to_string(row->OID()) +
                                              " cannot be projected into the system of the "
                                              "grid: " +
                                              e.what());
                }
            }
            ++features.count;
            const auto objectId = row->OID();
            const double value = double(objectId);
            switch (shape.Type()) {
            case geometry::GeometryType::Polygon: {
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

CellRange RangeOfCells(const platform::raster::AnyGrid& cells)
{
    return std::visit(
        [](const auto& grid) {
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
    if (app)
        app->GetStatusBar().SetMessage(0, text);
}

} // namespace tools::terrain::modTerrain
