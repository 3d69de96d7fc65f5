// The workbook tools under test: the library's configuration with a QRFParams function, a
// GeoPackage of watersheds and stream gages shown in a saved map document, the regression
// workbook the build made (the demo database's equations) in the library folder, and the host.
#pragma once

#include "basin/params/Basinkit9Context.h"
#include "basin/params/ParamsTestData.h"
#include "basin/server/ServerTestData.h"
#include "framework/ProgWorkMgr.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gdal_priv.h>
#include <map>
#include <ogrsf_frmts.h>
#include <string>
#include <vector>

namespace basin::regression::testing_support
{

namespace gdb = platform::gdb;
namespace geometry = platform::geometry;

/// RegressionCalculator.xlsx as the build wrote it beside the deliverables.
inline std::filesystem::path BuiltRegressionWorkbook()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "plugins" /
           "RegressionCalculator.xlsx";
}

/// Values of one feature by field name (numbers as text are stored as numbers).
using Values = std::map<std::string, std::string>;

class WorkbookToolsTest : public params::testing_support::HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        RegisterBasinkit9(platform::com::ComponentRegistry::Instance());
        std::filesystem::create_directories(Lib());
        params::Basinkit9Context::Instance().sDllPath = Lib().string() + "/";
        std::filesystem::copy_file(BuiltRegressionWorkbook(), Lib() / "RegressionCalculator.xlsx");
    }

    std::filesystem::path Lib() const { return Folder() / "lib"; }

    /// The configuration file with QRFParams holding the given elements.
    void Configure(const std::string& qrfParams, const std::string& programParams = {})
    {
        std::ofstream(Lib() / "QuellithTools.xml")
            << "<?xml version=\"1.0\"?>\n<QuellithTools>\n  <ProgParams>\n"
               "    <Debug>0</Debug>\n"
            << programParams
            << "    <QvFunctions>\n"
               "      <QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">\n"
            << qrfParams
            << "      </QvFunction>\n    </QvFunctions>\n  </ProgParams>\n</QuellithTools>\n";
    }

    /// A feature class of the GeoPackage "basins.gpkg" with the fields (numbers as doubles,
    /// names in textFields as texts, "NERINID" as an integer) and one feature per value set.
    void MakeClass(const std::string& name, geometry::GeometryType type,
                   const std::vector<std::string>& fieldNames, const std::vector<Values>& features,
                   const std::vector<std::string>& textFields = {})
    {
        const auto path = (Folder() / "basins.gpkg").string();
        auto workspace = std::filesystem::exists(path) ? gdb::Workspace::Open(path)
                                                       : gdb::Workspace::Create(path);
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        std::vector<gdb::Field> fields{gdb::Field::MakeOid(),
                                       gdb::Field::MakeShape(type, false, false, sr)};
        for (const auto& field : fieldNames) {
            const bool text =
                std::find(textFields.begin(), textFields.end(), field) != textFields.end();
            fields.push_back(text ? gdb::Field::Make(field, gdb::FieldType::String, 200)
                             : field == "NERINID"
                                 ? gdb::Field::Make(field, gdb::FieldType::Integer)
                                 : gdb::Field::Make(field, gdb::FieldType::Double));
        }
        auto featureClass = workspace->CreateFeatureClass(name, gdb::Fields(fields));
        double x = 500000;
        for (const auto& values : features) {
            auto row = featureClass->CreateFeature();
            row->SetShape(type == geometry::GeometryType::Point
                              ? geometry::Geometry::MakePoint({x, 4200000})
                              : geometry::Geometry::MakePolygon(
                                    geometry::Envelope{x, 4200000, x + 100, 4200100}));
            x += 1000;
            for (const auto& [field, value] : values)
                row->SetValue(field, value.empty() ? platform::com::Variant()
                                     : std::find(textFields.begin(), textFields.end(), field) !=
                                             textFields.end()
                                         ? platform::com::Variant(value)
                                         : platform::com::Variant(std::stod(value)));
            row->Store();
        }
    }

    /// Starts the host with a map of the classes (layers named after them), saved as
    /// "basins.qmd" unless not saved.
    void Open(const std::vector<std::string>& classes, bool saved = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartHost());
        manager->SetLayerDialog(layerDialog);
        auto map = app->Document()->FocusMap();
        for (auto name = classes.rbegin(); name != classes.rend(); ++name)
            map->AddLayer(std::make_shared<platform::host::Layer>(
                platform::host::LayerKind::Feature, *name,
                platform::host::DataSource{(Folder() / "basins.gpkg").string(), *name,
                                           "GeoPackage"}));
        if (saved)
            app->SaveDocument(Folder() / "basins.qmd");
        params::Basinkit9Context::Instance().bFrameworkBound = false;
    }

    std::shared_ptr<platform::host::Layer> MapLayer(const std::string& name)
    {
        for (const auto& layer : app->Document()->FocusMap()->Layers())
            if (layer->Name() == name)
                return layer;
        return nullptr;
    }

    /// The rows of a table as another program reads the GeoPackage (OGR), in object-id order.
    std::vector<Values> ReadTable(const std::string& table, const std::vector<std::string>& fields)
    {
        GDALAllRegister();
        std::vector<Values> rows;
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open((Folder() / "basins.gpkg").c_str(), GDAL_OF_VECTOR));
        OGRLayer* layer = dataset ? dataset->GetLayerByName(table.c_str()) : nullptr;
        if (!layer)
            return rows;
        for (auto& feature : *layer) {
            Values values;
            for (const auto& field : fields) {
                const int index = feature->GetFieldIndex(field.c_str());
                values[field] = index < 0 ? "(no field)"
                                : !feature->IsFieldSetAndNotNull(index)
                                    ? "null"
                                    : feature->GetFieldAsString(index);
            }
            rows.push_back(values);
        }
        return rows;
    }

    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : ui().MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    std::shared_ptr<server::testing_support::AcceptingLayerDialog> layerDialog =
        std::make_shared<server::testing_support::AcceptingLayerDialog>();
};

} // namespace basin::regression::testing_support
