// The parameter requests' server under test: a stored watershed of three cataloging units (the
// local part in unit 1, units 2 and 3 upstream), the grids of unit "u1", the parameter
// definitions and their global aggregation, the regression and schema databases.
#pragma once

#include "basin/server/RegressionTestData.h"
#include "basin/server/ServerTestData.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/testkit/GeoTiff.h"

#include <string>
#include <tuple>

namespace basin::server::testing_support
{

class ParamsServerTest : public ServerTest
{
  protected:
    /// The function elements of the configuration: WshParams with the parameter definitions
    /// (P1 the area, P2 formatted, P3, PRECIP, ELEVRANGE from the units only, and those the
    /// regression needs) and GlobalPointDelineation with the unit data and the aggregation.
    std::string Functions(const std::string& areaUnits, const std::string& moreFields) const
    {
        return "<QvFunction TagName=\"WshParams\" Name=\"WshParams\">"
               "<QvFields TagName=\"QvFields\">" +
               moreFields +
               "<QvField TagName=\"P1\" Name=\"P1\" Desc=\"Drainage area\" Type=\"3\" "
               "AdditionalParams=\"ISWATERSHEDAREA=1;COMPMETHOD=MEAN;DATASET=p1grid" +
               areaUnits +
               "\"/>"
               "<QvField TagName=\"P2\" Name=\"P2\" Desc=\"\" Type=\"3\" "
               "AdditionalParams=\"COMPMETHOD=MEAN;DATASET=p2grid;FORMAT=0.00\"/>"
               "<QvField TagName=\"P3\" Name=\"P3\" Type=\"3\" "
               "AdditionalParams=\"COMPMETHOD=MEAN;DATASET=p2grid\"/>"
               "<QvField TagName=\"PRECIP\" Name=\"PRECIP\" Type=\"3\" "
               "AdditionalParams=\"COMPMETHOD=MEAN;DATASET=precip\"/>"
               "<QvField TagName=\"ELEVRANGE\" Name=\"ELEVRANGE\" Type=\"3\" "
               "AdditionalParams=\"MINVALUE=100;MAXVALUE=900\"/>"
               "<QvField TagName=\"OUTP\" Name=\"OUTP\" Type=\"3\" "
               "AdditionalParams=\"COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.IWshParamOp\">"
               "<QvLayers TagName=\"QvLayers\"><QvLayer TagName=\"WshOutput\" Name=\"WshOutput\" "
               "LayerType=\"0\" ShapeType=\"4\"/></QvLayers></QvField>"
               "<QvField TagName=\"SLOPE\" Name=\"SLOPE\" Type=\"3\" "
               "AdditionalParams=\"COMPMETHOD=MEAN;DATASET=slope\"/>"
               "</QvFields></QvFunction>\n"
               "<QvFunction TagName=\"GlobalPointDelineation\" Name=\"GlobalPointDelineation\">"
               "<DataPath>" +
               (Folder() / "units").string() +
               "</DataPath><FlowDirGrid>fdr</FlowDirGrid>"
               "<GlobalParameter>"
               "<Param OutputField=\"P1\" Operation=\"Sum\" InputField=\"P1\"/>"
               "<Param OutputField=\"PRECIP\" Operation=\"WeightedAverage\" InputField=\"PRECIP\" "
               "WeightedField=\"W\"/>"
               "<Param OutputField=\"ELEVRANGE\" Operation=\"RANGE\" InputField1=\"ELEVMIN\" "
               "InputField2=\"ELEVMAX\"/>"
               "<Param OutputField=\"P2\" Operation=\"sum\" InputField=\"P2\"/>"
               "<Param OutputField=\"P3\" Operation=\"CUSTTYPE\" CUSTOPNAME=\"TestOps.Failing\"/>"
               "<Param OutputField=\"SLOPE\" Operation=\"WeightedAverage\" InputField=\"SLOPE\" "
               "WeightedField=\"W\"/>"
               "</GlobalParameter></QvFunction>\n";
    }

    /// The server's classes with the parameters' fields, the three units, the grids of u1 and
    /// the databases; then the host and the server. With regions, the peak-flow region grid
    /// (region 12 in columns 0 to 4, 7 east of them) is in the map, the units' areas in the
    /// regions in their table, and the area parameter's unit is KM2. The socket's settings as
    /// Configure takes them.
    void StartServer(bool regions = false, const std::string& moreFields = {},
                     const std::string& openSocket = {})
    {
        std::filesystem::create_directories(Folder() / "lib");
        platform::outside::testing_support::WriteRegressionDatabase(
            (Folder() / "lib" / "QuiverelDb.sqlite").string(), regression);
        Configure(openSocket, Functions(regions ? ";UNITS=KM2" : "", moreFields));
        MakeServerClasses();
        auto workspace = platform::gdb::Workspace::Open(ServerPath());
        watersheds = workspace->OpenFeatureClass("GlobalWatershed");
        units = workspace->OpenFeatureClass("CUPolygon");
        for (const char* name : {"P1", "P2", "P3", "PRECIP", "ELEVRANGE", "W", "SLOPE"})
            watersheds->AddField(
                platform::gdb::Field::Make(name, platform::gdb::FieldType::Double));
        for (const char* name : {"P1", "P2", "PRECIP", "W", "ELEVMIN", "ELEVMAX", "SLOPE"})
            units->AddField(platform::gdb::Field::Make(name, platform::gdb::FieldType::Double));
        using V = platform::com::Variant;
        params::testing_support::AddFeature(*units, frame.Rectangle(0, 0, 10, 20),
                                            {{"NAME", V("u1")}});
        params::testing_support::AddFeature(*units, frame.Rectangle(10, 0, 20, 10),
                                            {{"NAME", V("u2")},
                                             {"P1", V(5.0)},
                                             {"P2", V(1.0)},
                                             {"PRECIP", V(4.0)},
                                             {"W", V(30.0)},
                                             {"ELEVMIN", V(80.0)},
                                             {"ELEVMAX", V(850.0)},
                                             {"SLOPE", V(3.0)}});
        params::testing_support::AddFeature(*units, frame.Rectangle(10, 10, 20, 20),
                                            {{"NAME", V("u3")},
                                             {"P1", V(7.0)},
                                             {"P2", V(2.0)},
                                             {"PRECIP", V(6.0)},
                                             {"W", V(60.0)},
                                             {"ELEVMIN", V(120.0)},
                                             {"ELEVMAX", V(1000.0)},
                                             {"SLOPE", V(9.0)}});

        const auto folder = Folder() / "units" / "u1";
        std::filesystem::create_directories(folder);
        const auto grid = [&](const char* name, float value) {
            platform::raster::Grid<float> cells(frame.lattice, value, -9999.0f);
            platform::testkit::WriteGeoTiff(folder / (std::string(name) + ".tif"), cells,
                                            frame.sr->Wkt());
        };
        grid("fdr", 1.0f);
        grid("p1grid", 12.3456f);
        grid("p2grid", 7.5f);
        grid("precip", 2.0f);
        grid("slope", 5.0f);
        WriteSchemaDatabase((Folder() / "lib" / "Nerin.sqlite").string(),
                            {{1, "P1"}, {2, "PRECIP"}, {3, "SLOPE"}});
        if (regions) {
            // Below row 15: region 8 (of another state), the undefined region 363 and region
            // 99, which the regression database does not hold.
            platform::raster::Grid<std::int32_t> cells(frame.lattice, 7, -1);
            for (int r = 0; r < 20; ++r)
                for (int c = 0; c < 20; ++c)
                    cells(r, c) = r < 15 ? (c < 5 ? 12 : 7) : c < 5 ? 8 : c < 10 ? 363 : 99;
            platform::testkit::WriteGeoTiff(Folder() / "units" / "peakregions.tif", cells,
                                            frame.sr->Wkt());
            extraLayers.push_back(params::testing_support::RasterLayer(
                "WshidPeakRegions", Folder() / "units", "peakregions"));
            auto table = workspace->CreateTable(
                "HUCPeakFlowRegions",
                platform::gdb::Fields(
                    {platform::gdb::Field::MakeOid(),
                     platform::gdb::Field::Make("HUCOID", platform::gdb::FieldType::Integer),
                     platform::gdb::Field::Make("HUCNAME", platform::gdb::FieldType::String, 25),
                     platform::gdb::Field::Make("REGIONID", platform::gdb::FieldType::String, 25),
                     platform::gdb::Field::Make("AREAINREGION",
                                                platform::gdb::FieldType::Double)}));
            for (const auto& [unit, region, area] :
                 std::vector<std::tuple<int, const char*, double>>{
                     {2, "12", 10e6}, {2, "7", 15e6}, {3, "7", 20e6}, {1, "12", 99e6}}) {
                auto row = table->CreateRow();
                row->SetValue("HUCOID", V(std::int32_t(unit)));
                row->SetValue("REGIONID", V(region));
                row->SetValue("AREAINREGION", V(area));
                row->Store();
            }
        }
        ASSERT_NO_FATAL_FAILURE(Open());
        manager->SetSchemaDatabaseLocation(params::Basinkit9Context::Instance().sConfigName,
                                           "Nerin.mdb");
    }

    /// A stored watershed's feature of the shape (in cells) and values.
    std::int64_t
    AddWatershed(const platform::geometry::Geometry& shape,
                 const std::vector<std::pair<std::string, platform::com::Variant>>& values)
    {
        return params::testing_support::AddFeature(*watersheds, shape, values)->OID();
    }

    /// The request's reply over loopback, as a web service's client reads it.
    std::string Ask(const std::string& request)
    {
        std::string reply;
        Background client([&] {
            RawClient raw(port);
            raw.Send(request + "ZY6834");
            reply = raw.ReadReply();
        });
        Serve(client);
        const auto end = reply.rfind("ZY6834");
        return end == std::string::npos ? reply : reply.substr(0, end);
    }

    /// Region 8 "East" of state YY besides the library's fixture.
    platform::outside::testing_support::RegressionFixture regression{
        0.1,
        0.1,
        0,
        0,
        {"INSERT INTO States VALUES ('YY', 'Otherland')",
         "INSERT INTO REGIONS VALUES (8, 'YY', 'East')"}};
    params::testing_support::CellFrame frame{"EPSG:32611", 500.0, 20, 20};
    std::shared_ptr<platform::gdb::FeatureClass> watersheds, units;
    const std::string kError =
        "GETPARAMERROR= The computation failed. Please contact the administrator.";
};

} // namespace basin::server::testing_support
