/*
 * Reads vector layers through OGR's C interface and turns their features into text that tests can
 * compare. One function picks named fields and keys them by feature id; the other writes out whole
 * rows in the order OGR returns them. Both copy everything out of a feature before destroying it
 * and close the dataset before returning.
 */
#include "platform/testkit/OgrTable.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

namespace platform::testkit
{

std::map<std::int64_t, std::vector<std::optional<std::string>>>
OgrFieldTexts(const std::filesystem::path& file, const std::string& layer,
              const std::vector<std::string>& fields)
{
    std::map<std::int64_t, std::vector<std::optional<std::string>>> values;
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpenEx(file.string().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                      nullptr, nullptr, nullptr);
    if (!dataset)
        return values;
    if (OGRLayerH handle = GDALDatasetGetLayerByName(dataset, layer.c_str())) {
        OGR_L_ResetReading(handle);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(handle)) {
            // A feature gets its entry even when no fields are asked for, so the map's keys still
            // tell which ids exist.
            auto& row = values[OGR_F_GetFID(feature)];
            for (const auto& name : fields) {
                const int index = OGR_F_GetFieldIndex(feature, name.c_str());
                // The index is tested first because a negative one is no valid argument to the
                // field calls. Each case pushes one item, so positions match the names: for {"a",
                // "b"} with b null, the row is {"5", nothing}.
                if (index < 0 || !OGR_F_IsFieldSetAndNotNull(feature, index))
                    row.push_back(std::nullopt);
                else
                    row.push_back(std::string(OGR_F_GetFieldAsString(feature, index)));
            }
            OGR_F_Destroy(feature);
        }
    }
    GDALClose(dataset);
    return values;
}

std::string OgrRowsText(const std::filesystem::path& file, const std::string& layer)
{
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpenEx(file.string().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                                      nullptr, nullptr, nullptr);
    if (!dataset)
        return "<does not open>";
    std::string rows;
    // Appends one layer's rows to the shared text. A feature with id 7, fields 12 and null, and a
    // point gives "7|12|<null>|POINT (1 2)"; without a shape the last part is absent rather than
    // marked.
    const auto rowsOf = [&](OGRLayerH handle) {
        OGR_L_ResetReading(handle);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(handle)) {
            rows += std::to_string(OGR_F_GetFID(feature));
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
                rows += "|" + std::string(OGR_F_IsFieldSetAndNotNull(feature, i)
                                              ? OGR_F_GetFieldAsString(feature, i)
                                              : "<null>");
            // The shape still belongs to the feature, so it is exported before the feature is
            // destroyed and is not freed here.
            if (OGRGeometryH shape = OGR_F_GetGeometryRef(feature)) {
                char* wkt = nullptr;
                OGR_G_ExportToWkt(shape, &wkt);
                rows += "|" + std::string(wkt ? wkt : "");
                // The WKT was allocated by GDAL and must go back through CPLFree.
                CPLFree(wkt);
            }
            rows += "\n";
            OGR_F_Destroy(feature);
        }
    };
    if (layer.empty()) {
        for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
            OGRLayerH handle = GDALDatasetGetLayer(dataset, i);
            rows += "layer " + std::string(OGR_L_GetName(handle)) + "\n";
            rowsOf(handle);
        }
    } else if (OGRLayerH handle = GDALDatasetGetLayerByName(dataset, layer.c_str())) {
        rowsOf(handle);
    } else {
        // Distinguishes a layer that is not found from one without rows, which gives empty text.
        rows = "<none>";
    }
    GDALClose(dataset);
    return rows;
}

} // namespace platform::testkit
