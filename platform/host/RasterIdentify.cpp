/*
 * Answers an identify on a GeoTIFF raster layer by opening the dataset afresh on each call and
 * reading the one cell under the point, so nothing is kept between calls.
 */
#include "platform/host/RasterIdentify.h"

#include "platform/com/Variant.h"
#include "platform/raster/RasterWorkspace.h"

#include <cstdint>
#include <vector>

namespace platform::host
{

IdentifyFunction MakeRasterIdentify()
{
    return [](const Layer& layer, const MapPoint& point) {
        std::vector<IdentifyResult> results;
        const DataSource& source = layer.Source();
        if (layer.Kind() != LayerKind::Raster || source.format != "GeoTIFF") {
            return results;
        }
        const auto dataset =
            platform::raster::RasterWorkspace::Open(source.workspace).OpenDataset(source.dataset);
        const auto& geometry = dataset.Geometry();
        const auto cell = geometry.CellAt(point.x, point.y);
        // No cell means the point lies off the grid; the dereferences below need this return
        // first.
        if (!cell) {
            return results;
        }
        // An empty value marks a cell without data, which still gives a result row.
        const auto value = dataset.ReadPixel(cell->row, cell->col);
        results.push_back({"Pixel value", value ? platform::com::FormatDouble(*value) : "NoData"});
        return results;
    };
}

} // namespace platform::host
