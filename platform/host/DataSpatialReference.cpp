/*
 * Reads a layer's coordinate system as WKT from its data. Two functions call each other:
 * ReferenceOf does the reading and may throw, while ReadableReferenceOf wraps it and turns
 * platform errors into "". The wrapper is what hosts receive.
 */
#include "platform/host/DataSpatialReference.h"

#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/raster/RasterWorkspace.h"

namespace platform::host
{

namespace
{

// Declared ahead because ReferenceOf calls it for the members of a group.
std::string ReadableReferenceOf(const Layer& layer);

std::string ReferenceOf(const Layer& layer)
{
    const DataSource& source = layer.Source();
    switch (layer.Kind()) {
    case LayerKind::Raster: {
        if (source.format != "GeoTIFF") {
            return {};
        }
        const std::string wkt = raster::RasterWorkspace::Open(source.workspace)
                                    .OpenDataset(source.dataset)
                                    .GetSpatialReference()
                                    .wkt;
        // Read as the geometry module reads it, so that every map holds the same dialect.
        return wkt.empty() ? wkt : geometry::SpatialReference::FromWkt(wkt).Wkt();
    }
    case LayerKind::Feature: {
        const auto reference = gdb::Workspace::Open(source.workspace)
                                   ->OpenFeatureClass(source.dataset)
                                   ->GetSpatialReference();
        return reference ? reference->Wkt() : std::string();
    }
    case LayerKind::Group:
        for (const auto& member : layer.Members()) {
            // Going through the wrapper means a member that cannot be read is skipped and the
            // search goes on to the next. Nested groups are searched the same way, depth first.
            if (std::string wkt = ReadableReferenceOf(*member); !wkt.empty()) {
                return wkt;
            }
        }
        return {};
    default:
        return {};
    }
}

std::string ReadableReferenceOf(const Layer& layer)
{
    try {
        return ReferenceOf(layer);
    } catch (const Error&) {
        return {}; // data that cannot be read tell nothing
    }
}

} // namespace

// The reader is a plain function without state, so each layer asked about is opened anew.
SpatialReferenceReader MakeDataSpatialReferenceReader() { return ReadableReferenceOf; }

} // namespace platform::host
