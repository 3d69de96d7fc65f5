/*
 * Finds what layers cover by opening their data again on each call; a map's extent is the union of
 * its layers' extents, and nothing is cached.
 */
#include "platform/host/DataExtent.h"

#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/RasterWorkspace.h"

namespace platform::host
{

Extent DataExtentOf(const Layer& layer)
{
    const DataSource& source = layer.Source();
    // Only platform errors become an empty extent, so one unreadable layer does not stop the whole
    // map; other exceptions reach the caller.
    try {
        if (layer.Kind() == LayerKind::Raster && source.format == "GeoTIFF") {
            const auto extent = raster::RasterWorkspace::Open(source.workspace)
                                    .OpenDataset(source.dataset)
                                    .GetExtent();
            return {extent.xMin, extent.yMin, extent.xMax, extent.yMax};
        }
        if (layer.Kind() == LayerKind::Feature) {
            const auto extent =
                gdb::Workspace::Open(source.workspace)->OpenFeatureClass(source.dataset)->Extent();
            // An empty class falls through to the default Extent at the end, as do layer kinds not
            // handled here.
            if (!extent.IsEmpty())
                return {extent.xMin, extent.yMin, extent.xMax, extent.yMax};
        }
    } catch (const Error&) {
        // a layer whose data cannot be read covers nothing
    }
    return {};
}

Extent DataExtentOf(const Map& map)
{
    Extent full;
    for (const auto& layer : map.AllLayers())
        if (layer->Kind() != LayerKind::Group)
            full = full.Union(DataExtentOf(*layer));
    return full;
}

} // namespace platform::host
