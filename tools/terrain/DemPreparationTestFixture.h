// Test support of the commands that prepare the elevation grid: requests answered through the
// framework's own layer request and the commands' forms, feature layers written to a GeoPackage
// of the test's folder, and the function parameters of the configuration.
#pragma once

#include "framework/ProgWorkMgr.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/Geometry.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/testkit/GdalFile.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/terrain/TerrainTestFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tools::terrain::testing_support
{

/// The grids of AddGrid: the west edge at x 500000, the north edge at y 4000000, cells of 30.
inline double CellX(double col) { return 500000.0 + (col + 0.5) * 30.0; }
inline double CellY(double row) { return 4000000.0 - (row + 0.5) * 30.0; }
inline platform::geometry::Point AtCell(double row, double col) { return {CellX(col), CellY(row)}; }

/// Whether two grids have the same size, NoData at the same cells and equal values elsewhere
/// (their geometry and NoData values aside); the first difference otherwise.
template <class A, class B>
::testing::AssertionResult SameCells(const platform::raster::Grid<A>& actual,
                                     const platform::raster::Grid<B>& expected)
{
    if (actual.Rows() != expected.Rows() || actual.Cols() != expected.Cols())
        return ::testing::AssertionFailure()
               << actual.Rows() << " x " << actual.Cols() << " cells instead of " << expected.Rows()
               << " x " << expected.Cols();
    for (std::int64_t r = 0; r < actual.Rows(); ++r)
        for (std::int64_t c = 0; c < actual.Cols(); ++c) {
            const bool noData = actual.IsNoData(r, c);
            if (noData != expected.IsNoData(r, c) ||
                (!noData && double(actual(r, c)) != double(expected(r, c))))
                return ::testing::AssertionFailure()
                       << "cell " << r << "," << c << ": "
                       << (noData ? std::string("NoData") : std::to_string(double(actual(r, c))))
                       << " instead of "
                       << (expected.IsNoData(r, c) ? std::string("NoData")
                                                   : std::to_string(double(expected(r, c))));
        }
    return ::testing::AssertionSuccess();
}

/// What GDAL itself finds in an output grid, without our readers: the geotransform of `expected`'s
/// geometry, the system of the input grid file, and the cells (NoData where expected has none).
template <class T>
::testing::AssertionResult ReadByGdalAs(const platform::raster::RasterDataset& written,
                                        const platform::raster::Grid<T>& expected,
                                        const std::filesystem::path& input)
{
    const auto file = platform::testkit::GdalFile::Read(written.Path());
    if (file.cells.empty())
        return ::testing::AssertionFailure() << "GDAL cannot read " << written.Path();
    if (file.geoTransform != expected.Geometry().GeoTransform())
        return ::testing::AssertionFailure() << "another geotransform";
    if (file.wkt != platform::testkit::GdalFile::Read(input).wkt)
        return ::testing::AssertionFailure() << "another system: " << file.wkt;
    if (file.rows != expected.Rows() || file.cols != expected.Cols())
        return ::testing::AssertionFailure() << "another size";
    for (std::int64_t i = 0; i < expected.CellCount(); ++i) {
        const bool noData = expected.IsNoData(i);
        if (noData != (written.NoData() && file.cells[std::size_t(i)] == *written.NoData()) ||
            (!noData && file.cells[std::size_t(i)] != double(expected[i])))
            return ::testing::AssertionFailure() << "another value at cell " << i;
    }
    return ::testing::AssertionSuccess();
}

class DemPreparationTest : public TerrainCommandTest
{
  protected:
    bool WithFrameworkDialog() const override { return true; }

    /// Features written to a new class of that name in a GeoPackage of the test's folder (their
    /// system EPSG code), added to the focus map as a layer of that name.
    std::shared_ptr<platform::host::Layer>
    AddFeatures(const std::string& name, platform::geometry::GeometryType type,
                std::vector<platform::geometry::Geometry> shapes, int epsg = 32613)
    {
        namespace gdb = platform::gdb;
        namespace geo = platform::geometry;
        const auto reference =
            std::make_shared<const geo::SpatialReference>(geo::SpatialReference::FromEpsg(epsg));
        // A GeoPackage of its own for each layer, so that a name can come back in a new case.
        const std::string path =
            (Folder() / ("features" + std::to_string(++m_featureFiles) + ".gpkg")).string();
        auto featureClass = gdb::Workspace::Create(path)->CreateFeatureClass(
            name, gdb::Fields({gdb::Field::MakeOid(),
                               gdb::Field::MakeShape(type, false, false, reference)}));
        for (auto& shape : shapes) {
            shape.SetSpatialReference(reference);
            auto row = featureClass->CreateFeature();
            row->SetShape(shape);
            row->Store();
        }
        auto layer = std::make_shared<platform::host::Layer>(
            platform::host::LayerKind::Feature, name,
            platform::host::DataSource{path, name, "GeoPackage"});
        app().Document()->FocusMap()->AddLayer(layer);
        return layer;
    }

    static platform::geometry::Geometry Line(std::vector<platform::geometry::Point> points)
    {
        return platform::geometry::Geometry::MakePolyline({std::move(points)});
    }
    static platform::geometry::Geometry Box(double row0, double col0, double row1, double col1)
    {
        // The corners at the cells' outer edges, so that the polygon holds exactly those cells.
        const double west = CellX(col0) - 15, east = CellX(col1) + 15;
        const double north = CellY(row0) + 15, south = CellY(row1) - 15;
        return platform::geometry::Geometry::MakePolygon(
            {{{west, south}, {east, south}, {east, north}, {west, north}, {west, south}}});
    }

    /// The output grid of that layer name taken off the map and deleted, as before a new run.
    void ForgetOutput(const std::string& layerName)
    {
        if (const auto layer = MapLayer(layerName)) {
            std::filesystem::remove(OutputGrid(layerName).Path());
            app().Document()->FocusMap()->DeleteLayer(layer);
        }
    }

    /// A function parameter of the library's configuration; SetParam writes it.
    std::string Param(const std::string& function, const std::string& param)
    {
        return Manager()->GetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                           function, param);
    }
    void SetParam(const std::string& function, const std::string& param, const std::string& value)
    {
        ASSERT_TRUE(Manager()->SetFunctionParam(shell::Quellith9Context::Instance().sConfigName,
                                                function, param, value));
    }

  private:
    int m_featureFiles = 0;
};

} // namespace tools::terrain::testing_support
