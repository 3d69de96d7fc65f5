// Test support of the morphology tests: a host started with the tool library, the framework and
// this library, terrain grids written as GeoTIFF files, TINs written as ".tin" files, feature
// layers in GeoPackages of the test's folder, and tables read back through OGR, as another
// program reads them.
#pragma once

#include "morphology/Dralith9Context.h"
#include "morphology/Register.h"
#include "platform/com/Variant.h"
#include "platform/raster/RasterDataset.h"
#include "platform/tin/Tin.h"
#include "platform/tin/TinDataset.h"
#include "tools/debrisflow/DebrisFlowTestFixture.h"

#include <gdal.h>
#include <map>
#include <ogr_api.h>
#include <string>
#include <vector>

namespace morphology::testing_support
{

/// The values of a row as OGR reads them, by field name: numbers as doubles, Null missing.
using StoredRow = std::map<std::string, double>;

class MorphologyTest : public tools::debrisflow::testing_support::DebrisFlowTest
{
  protected:
    void SetUp() override
    {
        Dralith9Context::Instance().Reset();
        DebrisFlowTest::SetUp();
        // The host creates the library's commands, which bind it to the framework.
        app().GetCommand("Dralith9.clsDrainageArea");
        app().GetCommand("Dralith9.clsLayerSetup");
    }
    void TearDown() override
    {
        DebrisFlowTest::TearDown();
        Dralith9Context::Instance().Reset();
    }
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        RegisterDralith9(registry);
    }

    void RunMorphology(const std::string& className)
    {
        ui().ClearRecord();
        app().ExecuteCommand("Dralith9." + className);
    }

    /// A grid in that system written to the input folder as "<name>.tif" and added to the focus
    /// map; its geometry is the grid's own.
    void AddDem(const std::string& name, const platform::raster::AnyGrid& grid,
                const std::string& system = "EPSG:32613")
    {
        const auto path = Folder() / "input" / (name + ".tif");
        platform::raster::RasterDataset::Create(
            path, grid, platform::geometry::SpatialReference::FromWkt(system).Wkt());
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Raster, name,
            platform::host::DataSource{(Folder() / "input").string(), name, "GeoTIFF"}));
    }

    /// A TIN written to the input folder as "<name>.tin" and added to the focus map.
    void AddTin(const std::string& name, const platform::tin::Tin& tin)
    {
        platform::tin::TinDataset::Write(tin, Folder() / "input" / (name + ".tin"));
        app().Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Tin, name,
            platform::host::DataSource{(Folder() / "input").string(), name, "TIN"}));
    }

    /// Sets a parameter of a function of the library's configuration.
    void SetSetting(const std::string& function, const std::string& key, const std::string& text)
    {
        auto& context = Dralith9Context::Instance();
        ASSERT_TRUE(context.pProgWorkMgr);
        auto node = context.pProgWorkMgr->GetFunctionParamNode(context.sConfigName, function, key);
        ASSERT_TRUE(node) << function << "/" << key;
        node.SetText(text);
    }
    std::string Setting(const std::string& function, const std::string& key)
    {
        auto& context = Dralith9Context::Instance();
        return context.pProgWorkMgr->GetFunctionParam(context.sConfigName, function, key, "");
    }

    /// Every row of a layer or table of an OGR data source in the order OGR gives them.
    static std::vector<StoredRow> ReadRows(const std::string& source, const std::string& layerName,
                                           const std::string& orderBy = {})
    {
        std::vector<StoredRow> rows;
        GDALDatasetH dataset =
            GDALOpenEx(source.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!dataset)
            return rows;
        OGRLayerH layer = nullptr;
        if (orderBy.empty())
            layer = GDALDatasetGetLayerByName(dataset, layerName.c_str());
        else
            layer = GDALDatasetExecuteSQL(
                dataset, ("SELECT * FROM \"" + layerName + "\" ORDER BY " + orderBy).c_str(),
                nullptr, nullptr);
        OGRFeatureH feature = nullptr;
        while (layer && (feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            StoredRow row;
            row["OID"] = double(OGR_F_GetFID(feature));
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
                if (OGR_F_IsFieldSetAndNotNull(feature, i))
                    row[OGR_Fld_GetNameRef(OGR_F_GetFieldDefnRef(feature, i))] =
                        OGR_F_GetFieldAsDouble(feature, i);
            rows.push_back(row);
            OGR_F_Destroy(feature);
        }
        if (!orderBy.empty() && layer)
            GDALDatasetReleaseResultSet(dataset, layer);
        GDALClose(dataset);
        return rows;
    }

    /// The path of the data a map layer or table of the focus map shows.
    std::string WorkspaceOf(const std::string& name)
    {
        if (const auto layer = MapLayer(name))
            return layer->Source().workspace;
        for (const auto& table : app().Document()->FocusMap()->Tables())
            if (table->Name() == name)
                return table->Source().workspace;
        return {};
    }
};

} // namespace morphology::testing_support
