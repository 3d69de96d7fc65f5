// Test support of the debris-flow commands: the drainage areas as a GeoPackage layer of the
// focus map, grids added as GeoTIFF layers, and the fields of the drainage areas read back
// through OGR, as another program reads them.
#pragma once

#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/DemPreparationTestFixture.h"

#include <gdal.h>
#include <map>
#include <ogr_api.h>
#include <optional>
#include <string>
#include <vector>

namespace tools::debrisflow::testing_support
{

/// The values of a drainage area as OGR reads them: Null fields are missing.
using StoredValues = std::map<std::string, double>;

class DebrisFlowTest : public terrain::testing_support::DemPreparationTest
{
  protected:
    /// Polygons as the drainage-area layer "DrainageArea" (UTM 13 N unless told otherwise),
    /// with the given double fields, every value Null.
    std::shared_ptr<platform::host::Layer>
    AddDrainageAreas(std::vector<platform::geometry::Geometry> shapes,
                     const std::vector<std::string>& doubleFields = {}, int epsg = 32613)
    {
        auto layer = AddFeatures("DrainageArea", platform::geometry::GeometryType::Polygon,
                                 std::move(shapes), epsg);
        auto areas = Areas();
        for (const auto& name : doubleFields)
            areas->AddField(
                platform::gdb::Field::Make(name, platform::gdb::FieldType::Double, 14, 0, 2));
        return layer;
    }

    /// A feature of a layer AddLayerOf makes: its shape and values by field name.
    struct FeatureRow {
        platform::geometry::Geometry shape;
        std::map<std::string, platform::com::Variant> values;
    };
    /// A layer of that name on a new class with the fields (their types) and the rows, object
    /// ids 1, 2, ... in order.
    std::shared_ptr<platform::host::Layer>
    AddLayerOf(const std::string& name, platform::geometry::GeometryType type,
               const std::vector<std::pair<std::string, platform::gdb::FieldType>>& fields,
               const std::vector<FeatureRow>& rows, int epsg = 32613)
    {
        std::vector<platform::geometry::Geometry> shapes;
        for (const auto& row : rows)
            shapes.push_back(row.shape);
        auto layer = AddFeatures(name, type, shapes, epsg);
        auto featureClass = ClassOf(name);
        for (const auto& [field, fieldType] : fields)
            featureClass->AddField(platform::gdb::Field::Make(
                field, fieldType, fieldType == platform::gdb::FieldType::String ? 50 : 0));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            auto stored = featureClass->GetRow(std::int64_t(k + 1));
            for (const auto& [field, value] : rows[k].values)
                stored->SetValue(field, value);
            stored->Store();
        }
        return layer;
    }

    /// The class a layer of the focus map shows.
    std::shared_ptr<platform::gdb::FeatureClass> ClassOf(const std::string& layerName)
    {
        const auto& source = MapLayer(layerName)->Source();
        return platform::gdb::Workspace::Open(source.workspace)->OpenFeatureClass(source.dataset);
    }

    std::shared_ptr<platform::gdb::FeatureClass> Areas()
    {
        const auto& source = MapLayer("DrainageArea")->Source();
        return platform::gdb::Workspace::Open(source.workspace)->OpenFeatureClass(source.dataset);
    }

    /// Sets fields of a drainage area (NaN: Null).
    void SetValues(std::int64_t oid, const std::map<std::string, double>& values)
    {
        auto areas = Areas();
        auto row = areas->GetRow(oid);
        for (const auto& [name, value] : values)
            row->SetValue(name, std::isnan(value) ? platform::com::Variant::Null()
                                                  : platform::com::Variant(value));
        row->Store();
    }

    /// Every drainage area's double fields read straight through OGR, by feature id; texts
    /// receives the text fields.
    std::map<std::int64_t, StoredValues>
    ReadAreas(std::map<std::int64_t, std::map<std::string, std::string>>* texts = nullptr)
    {
        std::map<std::int64_t, StoredValues> result;
        const auto& source = MapLayer("DrainageArea")->Source();
        GDALDatasetH dataset =
            GDALOpenEx(source.workspace.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!dataset)
            return result;
        OGRLayerH layer = GDALDatasetGetLayerByName(dataset, source.dataset.c_str());
        OGRFeatureH feature = nullptr;
        while (layer && (feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            StoredValues values;
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i) {
                OGRFieldDefnH definition = OGR_F_GetFieldDefnRef(feature, i);
                if (!OGR_F_IsFieldSetAndNotNull(feature, i))
                    continue;
                if (OGR_Fld_GetType(definition) == OFTReal)
                    values[OGR_Fld_GetNameRef(definition)] = OGR_F_GetFieldAsDouble(feature, i);
                else if (OGR_Fld_GetType(definition) == OFTString && texts)
                    (*texts)[OGR_F_GetFID(feature)][OGR_Fld_GetNameRef(definition)] =
                        OGR_F_GetFieldAsString(feature, i);
            }
            result[OGR_F_GetFID(feature)] = values;
            OGR_F_Destroy(feature);
        }
        GDALClose(dataset);
        return result;
    }
};

} // namespace tools::debrisflow::testing_support
