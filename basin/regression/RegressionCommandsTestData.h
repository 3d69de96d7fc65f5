// Test support of the regression commands on watershed features: the library's configuration
// with the function QRFParams, a started host with the library and the editor registered and a
// map of the test's layers, saved or not, the framework's layer dialog answered as a user picks
// (the map layer named after each tag), and watersheds, regression regions and outlet points
// drawn in cells of a small elevation grid, read back through GDAL as another program reads
// them.
#pragma once

#include "basin/params/Basinkit9Context.h"
#include "basin/params/ParamsTestData.h"
#include "basin/server/ServerTestData.h"
#include "framework/ProgWorkMgr.h"
#include "platform/gdb/Cursor.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/testkit/OgrTable.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace basin
{
void RegisterBasinkit9(platform::com::ComponentRegistry& registry);
}

namespace basin::regression::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;
namespace host = platform::host;
using params::testing_support::AddFeature;
using params::testing_support::ClassFields;
using params::testing_support::FieldsOf;
using platform::com::Variant;
using server::testing_support::AcceptingLayerDialog;

/// A feature class's field values as GDAL reads them from the GeoPackage, by object id.
inline std::map<std::int64_t, std::vector<std::optional<std::string>>>
OgrValues(const std::filesystem::path& gpkg, const std::string& layerName,
          const std::vector<std::string>& fields)
{
    return platform::testkit::OgrFieldTexts(gpkg, layerName, fields);
}

/// A regression region: its stored region value, its hydrologic region code and its shape
/// in cells.
struct Region {
    std::int32_t value;
    std::string hydArea;
    std::vector<std::pair<double, double>> corners;
};

/// A watershed: its NERINID (and DRAINID) and its shape in cells.
struct Watershed {
    std::int32_t nerinId;
    std::vector<std::pair<double, double>> corners;
};

/// An outlet point: the NERINID of the watershed it drains and its place in cells.
struct Outlet {
    std::int32_t drainId;
    std::pair<double, double> at;
};

/// A rectangle's corners from cell positions.
inline std::vector<std::pair<double, double>> Box(double col0, double row0, double col1,
                                                  double row1)
{
    return {{col0, row0}, {col1, row0}, {col1, row1}, {col0, row1}};
}

/// The fields of the watersheds the command writes or reads.
inline const std::vector<std::string> kWatershedDoubles = {"ELEV", "DA", "A1", "A2",
                                                           "A3",   "A4", "A5", "A7"};

class RegressionTest : public params::testing_support::HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        RegisterBasinkit9(platform::com::ComponentRegistry::Instance());
    }
    void RegisterBefore(platform::com::ComponentRegistry& registry) override
    {
        host::RegisterEditor(registry, host::ComponentCategories::Instance());
    }

    /// The library's configuration "QuellithTools.xml" in the folder "lib" of the test's
    /// folder, holding these functions (QvFunction elements).
    void Configure(const std::string& functions)
    {
        const auto lib = Folder() / "lib";
        std::filesystem::create_directories(lib);
        params::Basinkit9Context::Instance().sDllPath = lib.string() + "/";
        std::ofstream(lib / "QuellithTools.xml")
            << "<?xml version=\"1.0\"?>\n<QuellithTools>\n  <ProgParams>\n"
               "    <VectorLocation></VectorLocation>\n    <RasterLocation></RasterLocation>\n"
               "    <Debug>0</Debug>\n    <QvFunctions>\n"
            << functions << "    </QvFunctions>\n  </ProgParams>\n</QuellithTools>\n";
    }

    /// Starts the host with a map of these layers (the first given on top) and, unless told
    /// otherwise, saves its document as "regression.qmd" of the test's folder.
    void Open(const std::vector<std::shared_ptr<host::Layer>>& layers = {}, bool save = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartHost());
        manager->SetLayerDialog(layerDialog);
        auto map = app->Document()->FocusMap();
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
            map->AddLayer(*layer);
        if (save)
            app->SaveDocument(Folder() / "regression.qmd");
        // A new host: the library binds its framework anew.
        params::Basinkit9Context::Instance().bFrameworkBound = false;
    }

    /// The test's GeoPackage "basin.gpkg" (made with the elevation grid "RawDEM.tif" on first
    /// use) with the watersheds, the regions and the outlet points given, and the table
    /// GISParameters naming ELEV and DA for every region, replacing those of an earlier call.
    void MakeData(const std::vector<Watershed>& watersheds, const std::vector<Region>& regions,
                  const std::vector<Outlet>& outlets)
    {
        if (!surface) {
            surface.emplace(Folder(), params::testing_support::MetricSystem());
            platform::testkit::WriteGeoTiff(Folder() / "RawDEM.tif", surface->dem,
                                            surface->sr->Wkt());
        }
        auto& workspace = *surface->workspace;
        for (const char* name : {"Watersheds", "Regions", "Outlets"})
            if (workspace.Exists(name, gdb::DatasetType::FeatureClass))
                workspace.OpenFeatureClass(name)->Delete();
        auto fields = FieldsOf(gdb::FieldType::Integer, {"NERINID", "DRAINID"});
        for (auto& field : FieldsOf(gdb::FieldType::Double, kWatershedDoubles))
            fields.push_back(std::move(field));
        fields.push_back(gdb::Field::Make("HYD_AREA", gdb::FieldType::String, 10));
        auto watershedClass = workspace.CreateFeatureClass(
            "Watersheds", ClassFields(geometry::GeometryType::Polygon, surface->sr, fields));
        for (const auto& watershed : watersheds)
            AddFeature(*watershedClass, surface->Polygon({watershed.corners}),
                       {{"NERINID", Variant(watershed.nerinId)},
                        {"DRAINID", Variant(watershed.nerinId)},
                        {"HYD_AREA", Variant(std::string("old"))}});
        auto regionClass = workspace.CreateFeatureClass(
            "Regions", ClassFields(geometry::GeometryType::Polygon, surface->sr,
                                   {gdb::Field::Make("REGIONID", gdb::FieldType::Integer),
                                    gdb::Field::Make("HYD_AREA", gdb::FieldType::String, 10)}));
        for (const auto& region : regions)
            AddFeature(
                *regionClass, surface->Polygon({region.corners}),
                {{"REGIONID", Variant(region.value)}, {"HYD_AREA", Variant(region.hydArea)}});
        auto outletClass = workspace.CreateFeatureClass(
            "Outlets", ClassFields(geometry::GeometryType::Point, surface->sr,
                                   {gdb::Field::Make("DRAINID", gdb::FieldType::Integer)}));
        // Every region's equations use both parameters unless a test says otherwise.
        std::vector<std::pair<std::int32_t, std::string>> parameters;
        for (const auto& region : regions)
            for (const char* tag : {"ELEV", "DA"})
                parameters.emplace_back(region.value, tag);
        MakeParameterTable(parameters);
        for (const auto& outlet : outlets) {
            auto point =
                geometry::Geometry::MakePoint(surface->At(outlet.at.first, outlet.at.second));
            point.SetSpatialReference(surface->sr);
            AddFeature(*outletClass, point, {{"DRAINID", Variant(outlet.drainId)}});
        }
    }

    /// The table GISParameters of the GeoPackage: the parameters each stored region value's
    /// equations use.
    void MakeParameterTable(const std::vector<std::pair<std::int32_t, std::string>>& rows)
    {
        auto& workspace = *surface->workspace;
        if (workspace.Exists("GISParameters", gdb::DatasetType::Table))
            workspace.OpenTable("GISParameters")->Delete();
        auto table = workspace.CreateTable(
            "GISParameters",
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::Make("REGIONID", gdb::FieldType::Integer),
                         gdb::Field::Make("GISParameter", gdb::FieldType::String, 25)}));
        for (const auto& [value, tag] : rows) {
            auto row = table->CreateRow();
            row->SetValue("REGIONID", Variant(value));
            row->SetValue("GISParameter", Variant(tag));
            row->Store();
        }
    }

    /// The map layers of MakeData's classes and the elevation grid, each named after the tag
    /// the configuration gives it.
    std::vector<std::shared_ptr<host::Layer>> DataLayers() const
    {
        const std::string gpkg = (Folder() / "basin.gpkg").string();
        return {params::testing_support::FeatureLayer("WATERSHED", gpkg, "Watersheds"),
                params::testing_support::FeatureLayer("QRFIDRegions", gpkg, "Regions"),
                params::testing_support::FeatureLayer("WATERSHEDPOINT", gpkg, "Outlets"),
                params::testing_support::RasterLayer("RawDEM", Folder(), "RawDEM")};
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::shared_ptr<AcceptingLayerDialog> layerDialog = std::make_shared<AcceptingLayerDialog>();
    std::optional<params::testing_support::TestSurface> surface;
};

} // namespace basin::regression::testing_support
