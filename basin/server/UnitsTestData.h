// The served area of the delineation tests: one valley DEM of 9 x 18 cells of 30 m draining
// east along its middle row, cut into three cataloging units of six columns (Upper, Middle,
// Lower from west to east). Each unit's folder holds its grids (NoData outside the unit) and
// "<unit>.gpkg" with its two catchments (the west and east halves, GRIDID 1 and 2) and the
// adjoint catchment of the east half (the west half). The server's GeoPackage holds the output
// classes, the unit polygons, a junction at each unit's outlet, the edges between them built
// into the network "CUNetwork" with flow eastwards, and the relationship of units to junctions.
#pragma once

#include "basin/params/ParamsTestData.h"
#include "basin/params/SupportingData.h"
#include "basin/server/ServerTestData.h"
#include "platform/analysis/FlowDirection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/gdb/Row.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/network/GeometricNetwork.h"
#include "platform/network/NetworkWorkspace.h"
#include "platform/network/NetworkWorkspaces.h"
#include "platform/network/UtilityNetworkAnalysisExt.h"
#include "platform/outside/UniqueIdMgr.h"
#include "platform/outside/WshConnector.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/testkit/units/UnitNetwork.h"
#include "platform/testkit/units/Upstream.h"

#include <cmath>
#include <string>
#include <vector>

namespace basin::server::testing_support
{

// Fixture whose expected values and served data come from the same source: SetUp computes one
// direction grid for the whole valley, the unit folders are cut from it, and LocalCells and
// AllCells trace it again for the tests. A test writes the configuration with ConfigureUnits,
// starts the server with OpenUnits, sends requests and reads the stored rows back with Rows and
// Text.
class UnitsTest : public ServerTest
{
  protected:
    // These belong together: kCols is three times kUnitCols, and the loops over the units count to
    // a literal 3, the number of names in kUnits. kMiddle is the centre of the nine rows, so the
    // valley is symmetrical.
    static constexpr int kRows = 9, kCols = 18, kMiddle = 4, kUnitCols = 6;
    static constexpr const char* kUnits[] = {"Upper", "Middle", "Lower"};

    void RegisterBefore(platform::com::ComponentRegistry& registry) override
    {
        platform::host::RegisterEditor(registry, platform::host::ComponentCategories::Instance());
        platform::network::RegisterComponents(registry,
                                              platform::host::ComponentCategories::Instance());
    }

    void SetUp() override
    {
        ServerTest::SetUp();
        // The workspaces hang on one instance shared by the whole process, so they are reset here
        // and again in TearDown to keep the networks of one test from the next.
        platform::network::NetworkWorkspaces::Instance().Reset();
        // 5 March 2026, 00:01:40.
        platform::sys::SysContext::Instance().fixedNow =
            platform::com::MakeDate({2026, 3, 5, 0, 1, 40});
        // Set before any data is written: Block stamps it on each polygon and the grids are
        // written with its text.
        reference = std::make_shared<const platform::geometry::SpatialReference>(
            platform::geometry::SpatialReference::FromWkt("EPSG:32611"));
        platform::raster::Grid<float> dem(lattice, 0.0f, -9999.0f);
        // The lowest cell is the east end of the middle row, (4, 17), at 100; (4, 0) lies at 134
        // and the corner (0, 0) at 174. A step towards the middle row drops 10 over 30 m, a
        // diagonal one 12 over about 42 m, a step east only 2. The steepest way therefore runs
        // straight down the column to the middle row and then east.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                dem(r, c) = float(100 + 10 * std::abs(r - kMiddle) + 2 * (kCols - 1 - c));
        // Has to come before the unit folders are written, since their grids and streams are
        // derived from it.
        directions = platform::analysis::FlowDirection(dem);
        WriteUnitFolders();
        WriteServerData();
    }
    void TearDown() override
    {
        ServerTest::TearDown();
        platform::network::NetworkWorkspaces::Instance().Reset();
    }

    // Whole division: columns 0 to 5 give unit 0, 6 to 11 unit 1 and 12 to 17 unit 2.
    static int UnitOf(int col) { return col / kUnitCols; }
    platform::testkit::Cell Cell(int row, int col) const { return {row, col}; }
    platform::geometry::Point Centre(int row, int col) const
    {
        return platform::testkit::CellCentre(lattice, {row, col});
    }
    /// The cells of the unit that drain to the cell on the unit's own grid.
    std::vector<platform::testkit::Cell> LocalCells(int row, int col) const
    {
        // The other units are NoData in this grid, so the trace stops at the unit's west edge even
        // where water comes in from the unit before.
        return platform::testkit::UpstreamCells(UnitDirections(UnitOf(col)), {row, col});
    }
    std::vector<platform::testkit::Cell> AllCells(int row, int col) const
    {
        // Traces over the unit borders. For (4, 6), the first middle cell of the second unit, this
        // adds all of columns 0 to 5, 54 cells more than LocalCells finds.
        return platform::testkit::UpstreamCells(directions, {row, col});
    }
    platform::geometry::Geometry Polygon(const std::vector<platform::testkit::Cell>& cells) const
    {
        return platform::testkit::CellsPolygon(lattice, cells);
    }

    platform::raster::Grid<std::uint8_t> UnitDirections(int unit) const
    {
        // A copy, so the shared grid stays whole. It keeps the full 9 x 18 lattice and is not
        // cropped, so a row and column mean the same cell in each unit's grid.
        auto grid = directions;
        // The grid's own NoData value where it has one, otherwise 255. It is set on the copy as
        // well, so that the cells filled below count as NoData in either case.
        const auto noData = directions.NoData().value_or(255);
        grid.SetNoData(noData);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                if (UnitOf(c) != unit)
                    grid(r, c) = noData;
        return grid;
    }

    /// The functions of the configuration the server reads (and more when given).
    void ConfigureUnits(const std::string& openSocket = {}, const std::string& wshParams = {},
                        const std::string& network = "CUNetwork")
    {
        // The grid and class names must match those WriteUnitFolders writes: fdr, str, Catchment
        // and AdjointCatchment. The network's name is a parameter so that a test can name another
        // than the one in the database. wshParams goes in unescaped, as the XML content of its
        // element.
        Configure(openSocket,
                  "<QvFunction TagName=\"GlobalPointDelineation\" "
                  "Name=\"GlobalPointDelineation\"><DataPath>" +
                      (Folder() / "units").string() +
                      "</DataPath><FlowDirGrid>fdr</FlowDirGrid><StreamGrid>str</StreamGrid>"
                      "<Catchment>Catchment</Catchment><AdjointCatchment>AdjointCatchment"
                      "</AdjointCatchment><NetworkName>" +
                      network +
                      "</NetworkName><RelationshipName>CUPolygonHasCUJunction"
                      "</RelationshipName></QvFunction>\n"
                      "<QvFunction TagName=\"WshParams\" Name=\"WshParams\">" +
                      wshParams + "</QvFunction>\n");
    }
    /// Opens the server with the identifier manager numbering from 501.
    void OpenUnits(const std::vector<std::string>& leaveOut = {})
    {
        // On a failure this returns from OpenUnits alone, before app is used below. The calling
        // test runs on unless it checks for the failure itself.
        ASSERT_NO_FATAL_FAILURE(Open(leaveOut));
        platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(
            std::make_shared<params::testing_support::CountingIdServer>());
    }

    /// The reply of a request through the connector.
    std::string Send(std::string request)
    {
        // Each request has a connector of its own. A failed connection comes back as text in place
        // of the reply, so a test that compares replies shows it in its message.
        platform::outside::WshConnector connector;
        std::int32_t target = port;
        if (!connector.init("LOCALHOST", target))
            return "(not connected)";
        return connector.sendcommand(request);
    }
    std::string DelineateAt(int row, int col)
    {
        // The point is a cell centre in the lattice's own coordinates, hence NeedProjection=0. For
        // column 0, X is 500015, half a cell from the west edge.
        const auto p = Centre(row, col);
        return Send("CMD=DELINEATE|X=" + params::NumberText(p.x) + "|Y=" + params::NumberText(p.y) +
                    "|NeedProjection=0");
    }

    std::shared_ptr<platform::gdb::Workspace> Server()
    {
        return platform::gdb::Workspace::Open((Folder() / "server.gpkg").string());
    }
    std::vector<std::shared_ptr<platform::gdb::Row>> Rows(const std::string& className)
    {
        std::vector<std::shared_ptr<platform::gdb::Row>> rows;
        auto cursor = Server()->OpenFeatureClass(className)->Search();
        while (auto row = cursor->NextRow())
            rows.push_back(std::move(row));
        return rows;
    }
    static std::string Text(const platform::gdb::Row& row, const char* field)
    {
        // The field has to exist in the row: the index found is used without a check.
        return row.ValueText(row.GetFields().FindField(field));
    }

    // The one lattice behind the DEM, the grids and the polygons, so cell indexes can be carried
    // from one to the other.
    platform::raster::GridGeometry lattice{500000.0, 4200000.0, 30.0, kCols, kRows};
    platform::raster::Grid<std::uint8_t> directions;
    std::shared_ptr<const platform::geometry::SpatialReference> reference;
    // Filled by SetUp with what WriteUnitNetwork returns; empty before that.
    std::vector<std::int64_t> unitIds;

  private:
    platform::geometry::Geometry Block(int col0, int col1) const
    {
        // Both columns are included, hence the edge of col1 + 1, and the block takes in all the
        // rows. Row 0 is the northern one, so the lower edge is that of kRows. Block(0, 2) is 90 m
        // wide and 270 m high.
        auto shape = platform::geometry::Geometry::MakePolygon(platform::geometry::Envelope{
            lattice.EdgeX(col0), lattice.EdgeY(kRows), lattice.EdgeX(col1 + 1), lattice.EdgeY(0)});
        shape.SetSpatialReference(reference);
        return shape;
    }

    void WriteUnitFolders()
    {
        namespace gdb = platform::gdb;
        // Streams: the cells that drain at least 8 cells of the whole grid.
        platform::raster::Grid<std::int32_t> streams(lattice, -1, -1);
        // The limit of 8 picks out the middle row: each of its cells gathers at least its own
        // column of nine, while a cell beside it gathers no more than the four on its side.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                if (AllCells(r, c).size() >= 8)
                    streams(r, c) = 1;
        for (int u = 0; u < 3; ++u) {
            const auto folder = Folder() / "units" / kUnits[u];
            auto unitStreams = streams;
            // Streams are traced on the whole valley and cut to the unit afterwards, as the
            // directions are.
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    if (UnitOf(c) != u)
                        unitStreams(r, c) = -1;
            const auto grids = platform::raster::RasterWorkspace::Create(folder);
            grids.Write("fdr", UnitDirections(u), reference->Wkt());
            grids.Write("str", unitStreams, reference->Wkt());
            const auto database =
                gdb::Workspace::Create((folder / (std::string(kUnits[u]) + ".gpkg")).string());
            const auto make =
                [&](const std::string& name,
                    const std::vector<std::pair<int, platform::geometry::Geometry>>& polygons) {
                    auto fc = database->CreateFeatureClass(
                        name, gdb::Fields(
                                  {gdb::Field::MakeOid(),
                                   gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon,
                                                         false, false, reference),
                                   gdb::Field::Make("GRIDID", gdb::FieldType::Integer)}));
                    for (const auto& [id, shape] : polygons) {
                        auto row = fc->CreateFeature();
                        row->SetShape(shape);
                        row->SetValue("GRIDID", platform::com::Variant(std::int32_t(id)));
                        row->Store();
                    }
                };
            // For the second unit west is 6: its catchments take columns 6 to 8 and 9 to 11.
            const int west = u * kUnitCols;
            make("Catchment",
                 {{1, Block(west, west + 2)}, {2, Block(west + 3, west + kUnitCols - 1)}});
            // The GRIDID is that of the east catchment, while the shape is the area draining into
            // it, the west half. The west catchment gets no adjoint row, not even in the units
            // that have another one upstream.
            make("AdjointCatchment", {{2, Block(west, west + 2)}});
        }
    }

    void WriteServerData()
    {
        MakeServerClasses(true, false);
        platform::testkit::UnitNetwork network;
        // The outlets are the last middle cells of the units: (4, 5), (4, 11) and (4, 17).
        for (int u = 0; u < 3; ++u)
            network.units.push_back({kUnits[u], Block(u * kUnitCols, u * kUnitCols + kUnitCols - 1),
                                     Centre(kMiddle, u * kUnitCols + kUnitCols - 1)});
        // Three units need two edges, each from one outlet to the next one east, columns 5 to 11
        // and 11 to 17. The ends are computed just as the outlets above, so they coincide with the
        // junctions exactly.
        for (int u = 0; u < 2; ++u)
            network.edges.push_back({Centre(kMiddle, u * kUnitCols + kUnitCols - 1),
                                     Centre(kMiddle, (u + 1) * kUnitCols + kUnitCols - 1)});
        unitIds = platform::testkit::WriteUnitNetwork(Server(), *reference, network);
    }
};

} // namespace basin::server::testing_support
