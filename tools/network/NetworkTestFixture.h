// Test support of the network tools: the terrain commands' host (a saved document, the layer
// dialog that accepts what the request resolved) with the host's editor and network-analysis
// extension, the library's host application set as the commands' creation sets it, and helpers
// that write GeoPackage classes and show them in the focus map.
#pragma once

#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tools::network::testing_support
{

namespace gdb = platform::gdb;
namespace geo = platform::geometry;
namespace net = platform::network;

/// A field of a class the tests write: its name, type and one value per feature.
struct TestField {
    std::string name;
    gdb::FieldType type = gdb::FieldType::Integer;
    std::vector<platform::com::Variant> values;
};

/// A row of a class as the tests read it: its values by field name, and its shape.
struct Record {
    std::int64_t oid;
    std::map<std::string, platform::com::Variant> values;
    geo::Geometry shape;
    std::int32_t Long(const std::string& field) const { return values.at(field).ToLong(); }
};

inline std::vector<Record> ReadAll(gdb::FeatureClass& featureClass)
{
    std::vector<Record> records;
    auto cursor = featureClass.Search(nullptr, false);
    while (const auto row = cursor->NextRow()) {
        Record record{row->OID(), {}, row->Shape()};
        for (const auto& field : featureClass.GetFields())
            if (field.type != gdb::FieldType::Geometry)
                record.values[field.name] = row->Value(field.name);
        records.push_back(std::move(record));
    }
    return records;
}

class NetworkCommandTest : public terrain::testing_support::TerrainCommandTest
{
  protected:
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        net::RegisterComponents(registry, platform::host::ComponentCategories::Instance());
    }
    void SetUp() override
    {
        net::NetworkWorkspaces::Instance().Reset();
        TerrainCommandTest::SetUp();
        shell::Quellith9Context::Instance().pHostApp = appPtr();
    }
    void TearDown() override
    {
        TerrainCommandTest::TearDown();
        net::NetworkWorkspaces::Instance().Reset();
    }

    std::shared_ptr<net::UtilityNetworkAnalysisExt> Extension()
    {
        return std::dynamic_pointer_cast<net::UtilityNetworkAnalysisExt>(
            app().FindExtensionByName(net::UtilityNetworkAnalysisExt::kProgId));
    }
    std::shared_ptr<platform::host::Editor> Editor() { return platform::host::FindEditor(app()); }

    /// The UTM 11 N reference of the tests' data.
    static std::shared_ptr<const geo::SpatialReference> Reference()
    {
        return std::make_shared<const geo::SpatialReference>(
            geo::SpatialReference::FromEpsg(32611));
    }

    /// A class of shapes (points or lines) with fields, in a feature dataset of the workspace
    /// (made when missing; "" for none), written outside any edit session.
    static std::shared_ptr<gdb::FeatureClass>
    WriteClass(gdb::Workspace& workspace, const std::string& featureDataset,
               const std::string& name, const std::vector<geo::Geometry>& shapes,
               const std::vector<TestField>& fields = {},
               geo::GeometryType emptyType = geo::GeometryType::Point)
    {
        if (!featureDataset.empty() &&
            !workspace.Exists(featureDataset, gdb::DatasetType::FeatureDataset))
            workspace.CreateFeatureDataset(featureDataset, *Reference());
        gdb::Fields all;
        all.Add(gdb::Field::MakeOid());
        geo::GeometryType type = emptyType;
        for (const geo::Geometry& shape : shapes)
            if (!shape.IsEmpty()) {
                type = shape.Type();
                break;
            }
        all.Add(gdb::Field::MakeShape(type, false, false, Reference()));
        for (const TestField& field : fields)
            all.Add(gdb::Field::Make(field.name, field.type));
        auto featureClass =
            workspace.CreateFeatureClass(name, all, gdb::FeatureType::Simple, featureDataset);
        auto insert = featureClass->Insert(true);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            auto row = insert->CreateRowBuffer();
            geo::Geometry shape = shapes[i];
            if (!shape.IsEmpty()) {
                shape.SetSpatialReference(Reference());
                row->SetShape(std::move(shape));
            }
            for (const TestField& field : fields)
                if (i < field.values.size())
                    row->SetValue(field.name, field.values[i]);
            insert->InsertRow(*row);
        }
        insert->Flush();
        return featureClass;
    }

    /// A feature layer of the focus map on a class.
    std::shared_ptr<platform::host::Layer> ShowLayer(const std::string& layerName,
                                                     const gdb::Workspace& workspace,
                                                     const std::string& className)
    {
        auto layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, layerName,
            platform::host::DataSource{workspace.PathName(), className,
                                       gdb::FormatName(workspace.Kind())});
        app().Document()->FocusMap()->AddLayer(layer);
        return layer;
    }

    static geo::Geometry Line(std::vector<geo::Point> points)
    {
        return geo::Geometry::MakePolyline({std::move(points)});
    }
    static geo::Geometry At(double x, double y) { return geo::Geometry::MakePoint({x, y}); }
};

} // namespace tools::network::testing_support
