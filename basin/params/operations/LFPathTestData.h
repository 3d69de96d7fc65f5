// Test support of the longest-flow-path operations: a small hand-made elevation grid, its map
// layers, the two output classes "LongestFlowPath3D" and "Slp1085Point" with their layer
// definitions, and a running host with the channel surface of the flow-path tests.
#pragma once

#include "basin/params/FlowPathTestData.h"
#include "basin/params/IWshParamOp.h"
#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "framework/common/dCollection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace basin::params::testing_support
{

using platform::com::Variant;

/// A small metric grid (30 m cells, Z in metres) written cell by cell from a function of row
/// and column (NaN for NoData), with its raster layer.
struct SmallGrid : CellFrame {
    static constexpr float kNoData = -9999.0f;

    SmallGrid(const std::filesystem::path& folder, const std::string& name, int rows, int cols,
              const std::function<double(int, int)>& value, double cell = 30.0)
        : CellFrame(MetricSystem().code, cell, cols, rows), grid(lattice, 0.0f, kNoData)
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const double v = value(r, c);
                grid(r, c) = std::isnan(v) ? kNoData : float(v);
            }
        dataset = platform::testkit::WriteGeoTiff(folder / (name + ".tif"), grid, sr->Wkt());
        layer = RasterLayer(name, folder, name);
    }

    raster::Grid<float> grid;
    std::optional<raster::RasterDataset> dataset;
    std::shared_ptr<host::Layer> layer;
};

/// The two output classes of the 10-85 operations in a GeoPackage, with their layers and layer
/// definitions.
struct FlowPathOutputs {
    FlowPathOutputs(const std::shared_ptr<gdb::Workspace>& workspace,
                    std::shared_ptr<const geometry::SpatialReference> sr)
    {
        auto pathFields = FieldsOf(gdb::FieldType::Integer, {"NERINID", "DRAINID"});
        for (auto& field : FieldsOf(gdb::FieldType::Double,
                                    {"SLP1085", "SLP", "ELEVUP", "ELEVDS", "ELEV10", "ELEV85"}))
            pathFields.push_back(std::move(field));
        paths = workspace->CreateFeatureClass(
            "LongestFlowPath3D",
            ClassFields(geometry::GeometryType::Polyline, sr, std::move(pathFields), true));
        auto pointFields = FieldsOf(gdb::FieldType::Integer, {"NERINID", "DRAINID"});
        pointFields.push_back(gdb::Field::Make("NAME", gdb::FieldType::String, 10));
        pointFields.push_back(gdb::Field::Make("ELEV", gdb::FieldType::Double));
        points = workspace->CreateFeatureClass(
            "Slp1085Point",
            ClassFields(geometry::GeometryType::Point, sr, std::move(pointFields), true));
        const std::string gpkg = workspace->PathName();
        pathDefinition = LayerDefinition(
            "LongestFlowPath3D", 0, FeatureLayer("LongestFlowPath3D", gpkg, "LongestFlowPath3D"),
            {"DRAINID", "Slp1085", "Slp", "ElevUP", "ElevDS", "Elev10", "Elev85"});
        // Field names differ from the tags in case only: the class's names are found by name.
        for (const char* tag : {"Slp1085", "Slp", "ElevUP", "ElevDS", "Elev10", "Elev85"})
            pathDefinition->Fields()->GetQvFieldByTagName(tag)->SetName(Upper(tag));
        pointDefinition =
            LayerDefinition("Slp1085Point", 0, FeatureLayer("Slp1085Point", gpkg, "Slp1085Point"),
                            {"Name", "DrainID", "Elev"});
    }

    std::vector<std::shared_ptr<gdb::Row>> PathsOf(std::int32_t id) const
    {
        return RowsOf(*paths, id);
    }
    std::vector<std::shared_ptr<gdb::Row>> PointsOf(std::int32_t id) const
    {
        return RowsOf(*points, id);
    }

    std::shared_ptr<gdb::FeatureClass> paths, points;
    std::shared_ptr<framework::QvLayer> pathDefinition, pointDefinition;

  private:
    static std::vector<std::shared_ptr<gdb::Row>> RowsOf(gdb::FeatureClass& features,
                                                         std::int32_t id)
    {
        const gdb::QueryFilter filter = gdb::QueryFilter::Where("DRAINID = " + std::to_string(id));
        auto cursor = features.Search(&filter, false);
        std::vector<std::shared_ptr<gdb::Row>> rows;
        while (auto row = cursor->NextRow())
            rows.push_back(row);
        return rows;
    }
};

/// The published 10-85 slope of a 3D line, walked vertex by vertex: the elevation difference
/// between the points 85 % and 10 % of the length from the outlet over 75 % of the length.
inline double PublishedSlope(const geometry::Geometry& line)
{
    const auto points = line.Points();
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i - 1].DistanceTo(points[i]);
    const auto zAt = [&](double fromOutlet) {
        double target = length - fromOutlet, walked = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double segment = points[i - 1].DistanceTo(points[i]);
            if (walked + segment >= target && segment > 0)
                return points[i - 1].z +
                       (points[i].z - points[i - 1].z) * (target - walked) / segment;
            walked += segment;
        }
        return points.back().z;
    };
    return (zAt(0.85 * length) - zAt(0.10 * length)) / (0.75 * length);
}

/// The greatest rise from one vertex of a 3D line to the next (0 for a line that never rises).
inline double MaxRise(const geometry::Geometry& line)
{
    double rise = 0;
    const auto p = line.Points();
    for (std::size_t i = 1; i < p.size(); ++i)
        rise = std::max(rise, p[i].z - p[i - 1].z);
    return rise;
}

/// A running host with the framework, the identifier manager (501, 502, ...) and the network
/// analysis extension, and the channel surface with its watersheds and output classes.
class LFPathTest : public HostTest
{
  protected:
    void SetUp() override
    {
        HostTest::SetUp();
        StartHost();
        platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(
            std::make_shared<CountingIdServer>());

        surface.emplace(Folder());
        watersheds = surface->workspace->CreateFeatureClass(
            "Watersheds", ClassFields(geometry::GeometryType::Polygon, surface->sr,
                                      FieldsOf(gdb::FieldType::Integer, {"NERINID"})));
        outputs.emplace(surface->workspace, surface->sr);
        data.SetValue(Variant(std::static_pointer_cast<platform::com::Object>(manager)), "PROGMGR");
    }
    void TearDown() override
    {
        outputs.reset();
        surface.reset();
        HostTest::TearDown();
    }
    void RegisterBefore(platform::com::ComponentRegistry& registry) override
    {
        if (WithNetworkAnalysis())
            platform::network::RegisterComponents(registry, host::ComponentCategories::Instance());
    }

    /// Whether the host runs the network-analysis extension.
    virtual bool WithNetworkAnalysis() const { return true; }

    std::shared_ptr<gdb::Row> AddWatershed(const geometry::Geometry& shape, std::int32_t id)
    {
        return AddFeature(*watersheds, shape, {{"NERINID", Variant(id)}});
    }

    std::shared_ptr<host::Layer> Raster(const std::string& name, const std::string& dataset)
    {
        return RasterLayer(name, Folder(), dataset);
    }

    /// The channel's elevations with a rise in the channel at row 4, column 5, as "bumped".
    void WriteBumpedDem() const
    {
        auto bumped = surface->dem;
        bumped(4, 5) = 150.0f;
        platform::testkit::WriteGeoTiff(Folder() / "bumped.tif", bumped, surface->sr->Wkt());
    }

    /// The parameter with the flow directions, the DEM and the two output layers.
    std::shared_ptr<framework::QvField> Parameter(const std::string& params,
                                                  const std::string& dem = "chdem")
    {
        auto field = framework::QvFields::Create("SLP1085", framework::E_Check, 3);
        field->SetAdditionalParams(params);
        auto nested = std::make_shared<framework::QvLayers>();
        nested->Add(LayerDefinition("FlowDirGrid", 1, Raster("Flow directions", "chdir")),
                    "FlowDirGrid");
        nested->Add(LayerDefinition("RawDEM", 1, Raster("DEM", dem)), "RawDEM");
        nested->Add(outputs->pathDefinition, "LongestFlowPath3D");
        nested->Add(outputs->pointDefinition, "Slp1085Point");
        field->SetQvLayers(nested);
        return field;
    }

    std::int16_t Evaluate(IWshParamOp& op, framework::QvField& field,
                          const std::shared_ptr<gdb::Row>& watershed)
    {
        data.SetValue(AsVariant(watershed), "LOCALFEATURE");
        data.SetValue(AsVariant(watershed), "MFEATURE");
        geometry::Geometry polygon = watershed->Shape();
        return op.Evaluate(field, nullptr, nullptr, polygon, data);
    }

    std::optional<geometry::Geometry> StoredPath() const
    {
        return GeometryOf(data.GetValue("LONGESTFLOWPATH"));
    }

    /// What a one-cell watershed of that identifier leaves: no value, nothing under
    /// "LONGESTFLOWPATH", its path feature replaced by one without a shape and no slope points.
    void ExpectNoPathFor(const framework::QvField& field, std::int32_t id) const
    {
        EXPECT_EQ(field.Value(), "");
        EXPECT_FALSE(StoredPath());
        const auto stored = outputs->PathsOf(id);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_TRUE(stored.front()->Shape().IsEmpty());
        EXPECT_TRUE(outputs->PointsOf(id).empty());
    }

    std::optional<ChannelSurface> surface;
    std::shared_ptr<gdb::FeatureClass> watersheds;
    std::optional<FlowPathOutputs> outputs;
    framework::common::dCollection data;
};

} // namespace basin::params::testing_support
