// A watershed delineated over loopback, then its parameters and flows asked for with the pairs
// the delineation answered: the three units cut from one valley DEM, in two peak-flow regions.
#include "basin/server/ParamTexts.h"
#include "basin/server/RegressionTestData.h"
#include "basin/server/UnitsTestData.h"
#include "platform/gdb/Table.h"
#include "platform/host/MapInput.h"
#include "platform/sys/OutputRun.h"
#include "platform/testkit/OgrTable.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <cmath>
#include <cstring>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <map>
#include <ogrsf_frmts.h>
#include <optional>

namespace basin::server
{
namespace
{

using namespace testing_support;
using platform::com::Variant;
namespace gdb = platform::gdb;

// Drives delineation and parameter requests against a started server and checks what they store,
// answer and show. ServeValley has to run first in a test, because it writes the grids, fields,
// region table and schema database before OpenUnits. The tests then pass the identifiers of a
// delineation on to a parameter request. Results are checked in three places: the store file as
// OGR reads it, the server's own feature classes, and the text of the reply or window. Grids of
// constant value and fixed unit values let the expected averages be worked out by hand.
class DelineateThenParams : public UnitsTest
{
  protected:
    /// The valley's parameter grids and fields, two peak-flow regions (12 west, 7 east) with
    /// the units' areas in them, the schema database; the server started (wshParams is added to
    /// the server's settings).
    void ServeValley(const std::string& wshParams = {},
                     std::optional<platform::sys::OutputRun>* commandRun = nullptr)
    {
        // The grids named here are filled below with the constants 1, 2 and 5, so the mean over a
        // local watershed of any shape is known beforehand.
        const std::string params =
            "<QvFields TagName=\"QvFields\">"
            "<QvField TagName=\"DAREA\" Name=\"DAREA\" Type=\"3\" "
            "AdditionalParams=\"ISWATERSHEDAREA=1;COMPMETHOD=MEAN;DATASET=one;UNITS=KM2\"/>"
            "<QvField TagName=\"PRECIP\" Name=\"PRECIP\" Type=\"3\" "
            "AdditionalParams=\"COMPMETHOD=MEAN;DATASET=precip\"/>"
            "<QvField TagName=\"SLOPE\" Name=\"SLOPE\" Type=\"3\" "
            "AdditionalParams=\"COMPMETHOD=MEAN;DATASET=slope\"/></QvFields>";
        // PRECIP and SLOPE are the two global parameters, both averaged with DAREA as the weight.
        // The caller's wshParams go inside the WshParams function after the fields, which is how
        // one test adds its exclusion settings.
        Configure(
            {},
            "<QvFunction TagName=\"GlobalPointDelineation\" Name=\"GlobalPointDelineation\">"
            "<DataPath>" +
                (Folder() / "units").string() +
                "</DataPath><FlowDirGrid>fdr</FlowDirGrid><StreamGrid>str</StreamGrid>"
                "<Catchment>Catchment</Catchment><AdjointCatchment>AdjointCatchment"
                "</AdjointCatchment><NetworkName>CUNetwork</NetworkName><RelationshipName>"
                "CUPolygonHasCUJunction</RelationshipName><GlobalParameter>"
                "<Param OutputField=\"PRECIP\" Operation=\"WeightedAverage\" "
                "InputField=\"PRECIP\" WeightedField=\"DAREA\"/>"
                "<Param OutputField=\"SLOPE\" Operation=\"WeightedAverage\" "
                "InputField=\"SLOPE\" WeightedField=\"DAREA\"/></GlobalParameter></QvFunction>\n"
                "<QvFunction TagName=\"WshParams\" Name=\"WshParams\">" +
                params + wshParams + "</QvFunction>\n");
        // The parameters' grids of every unit, their fields and the units' own values.
        for (const char* unit : kUnits)
            for (const auto& [name, value] :
                 {std::pair{"one", 1.0f}, {"precip", 2.0f}, {"slope", 5.0f}})
                platform::raster::RasterWorkspace::Create(Folder() / "units" / unit)
                    .Write(name, platform::raster::Grid<float>(lattice, value, -9999.0f),
                           reference->Wkt());
        auto server = Server();
        auto watersheds = server->OpenFeatureClass("GlobalWatershed");
        auto units = server->OpenFeatureClass("CUPolygon");
        // The computed values are stored in these fields of the watershed records, where the tests
        // read them back.
        for (const char* name : {"DAREA", "PRECIP", "SLOPE"})
            watersheds->AddField(gdb::Field::Make(name, gdb::FieldType::Double));
        for (const char* name : {"PRECIP", "SLOPE", "DAREA"})
            units->AddField(gdb::Field::Make(name, gdb::FieldType::Double));
        // The three numbers are PRECIP, SLOPE and DAREA, in the order they are set below. The
        // areas 30 and 60 give the upstream units a joint weight of 90 in the expected averages.
        const std::map<std::int64_t, std::array<double, 3>> unitValues = {{unitIds[0], {4, 3, 30}},
                                                                          {unitIds[1], {6, 9, 60}}};
        for (const auto& [oid, values] : unitValues) {
            auto unit = units->GetFeature(oid);
            unit->SetValue("PRECIP", Variant(values[0]));
            unit->SetValue("SLOPE", Variant(values[1]));
            unit->SetValue("DAREA", Variant(values[2]));
            unit->Store();
        }
        // Region 12 in the west half of the grid, region 7 in the east half; the units' areas in
        // them as the regions' tool would have stored them.
        platform::raster::Grid<std::int32_t> regions(lattice, 7, -1);
        // The grid starts out as 7 throughout, so only the columns below kCols / 2 need rewriting
        // to 12.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols / 2; ++c)
                regions(r, c) = 12;
        platform::raster::RasterWorkspace::Create(Folder() / "units")
            .Write("peakregions", regions, reference->Wkt());
        extraLayers.push_back(params::testing_support::RasterLayer(
            "WshidPeakRegions", Folder() / "units", "peakregions"));
        auto table = server->CreateTable(
            "HUCPeakFlowRegions",
            gdb::Fields({gdb::Field::MakeOid(), gdb::Field::Make("HUCOID", gdb::FieldType::Integer),
                         gdb::Field::Make("REGIONID", gdb::FieldType::String, 25),
                         gdb::Field::Make("AREAINREGION", gdb::FieldType::Double)}));
        // The table holds areas in map units, so the cell counts below are multiplied by the area
        // of one cell.
        const double cell = lattice.CellArea();
        // The first unit lies wholly in region 12 with 6 * kRows cells. The second is split
        // evenly, 3 * kRows cells in each region, so both regions take part in the averaged flow.
        for (const auto& [unit, region, cells] : std::vector<std::tuple<int, const char*, int>>{
                 {0, "12", 6 * kRows}, {1, "12", 3 * kRows}, {1, "7", 3 * kRows}}) {
            auto row = table->CreateRow();
            row->SetValue("HUCOID", Variant(std::int32_t(unitIds[std::size_t(unit)])));
            // The region is text here, while the grid holds the integers 12 and 7. The digits have
            // to agree for the two to be matched.
            row->SetValue("REGIONID", Variant(region));
            row->SetValue("AREAINREGION", Variant(cells * cell));
            row->Store();
        }
        WriteSchemaDatabase((Folder() / "lib" / "Nerin.sqlite").string(),
                            {{1, "DAREA"}, {2, "PRECIP"}, {3, "SLOPE"}});
        // The run of the host's command that opens the server window (run --serve).
        if (commandRun)
            commandRun->emplace();
        // Everything above is written before a command run begins, so that run covers the serving
        // and not the preparation of the data.
        OpenUnits();
        manager->SetSchemaDatabaseLocation(params::Basinkit9Context::Instance().sConfigName,
                                           "Nerin.mdb");
    }
};

// Each request is a run of its own, committed before it is answered: another program reads the
// records and values a reply names at once, writes beside them, and finds them still there when
// the run of the command that serves ends in failure.
TEST_F(DelineateThenParams, WhatAReplyNamesIsInTheStoreForOtherProgramsAtOnce)
{
    // Kept optional so that the test can end the run itself, by reset, before its last check.
    std::optional<platform::sys::OutputRun> command;
    // A fatal failure inside a helper only leaves the helper; the wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(ServeValley({}, &command));
    const auto store = Folder() / "server.gpkg";
    // Reads through OGR straight from the file, not through the server's workspace, so it sees
    // only what another program would. The result maps each record's OID to its field texts, with
    // no text for a null.
    const auto read = [&](const std::string& layer, const std::vector<std::string>& fields) {
        return platform::testkit::OgrFieldTexts(store, layer, fields);
    };
    const std::string delineated = DelineateAt(kMiddle, 14);
    ASSERT_EQ(delineated.substr(0, 4), "OID=") << delineated;
    // Takes the digits between "KEY=" and the next bar. In "OID=5|MOID=6|" the key MOID gives 6.
    // The key OID also occurs inside MOID, but the first match is the right one because the reply
    // was just checked to begin with "OID=".
    const auto value = [&](const char* key) {
        const auto at = delineated.find(std::string(key) + "=") + std::strlen(key) + 1;
        return std::stoll(delineated.substr(at, delineated.find('|', at) - at));
    };
    const std::int64_t oid = value("OID"), moid = value("MOID");
    auto watersheds = read("GlobalWatershed", {"Description", "NERINID", "PRECIP"});
    ASSERT_EQ(watersheds.size(), 2u);
    // The delineation first describes its local record as "GW". Once units upstream are joined,
    // that record has to read "LW" and the joined one "GW".
    EXPECT_EQ(watersheds[oid][0], "LowerLW");
    EXPECT_EQ(watersheds[moid][0], "LowerGW");
    EXPECT_TRUE(watersheds[moid][1]);
    EXPECT_EQ(read("GlobalWatershedPoint", {"DESCRIPTION"}).size(), 1u);
    // SQLite keeps this file beside the database while a rollback-journal transaction is open, so
    // its absence shows that the request left none pending.
    EXPECT_FALSE(std::filesystem::exists(store.string() + "-journal"));

    // Another program writes to the store between two requests: nothing holds it.
    {
        // The dataset closes at the end of this block, before the next request writes to the same
        // file.
        GDALDatasetUniquePtr other(
            GDALDataset::Open(store.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(other);
        OGRLayer* junctions = other->GetLayerByName("CUJunction");
        ASSERT_TRUE(junctions);
        OGRFeature feature(junctions->GetLayerDefn());
        OGRPoint at(Centre(0, 0).x, Centre(0, 0).y);
        // OGR copies the geometry here, so the point may live on the stack.
        feature.SetGeometry(&at);
        EXPECT_EQ(junctions->CreateFeature(&feature), OGRERR_NONE) << CPLGetLastErrorMsg();
    }

    // The delineation's reply is already a list of pairs separated by bars, so it goes into the
    // next request unchanged.
    const std::string computed = Send("CMD=COMPUTEPARAMS|" + delineated + "|PARAMS=PRECIP");
    ASSERT_NE(computed.find("<PARAMETER name=\"PRECIP\""), std::string::npos) << computed;
    watersheds = read("GlobalWatershed", {"Description", "NERINID", "PRECIP"});
    // The text is absent while the field is null, so this holds only once the parameter has been
    // written to the file.
    EXPECT_TRUE(watersheds[moid][2]) << "the global watershed's PRECIP";
    EXPECT_FALSE(std::filesystem::exists(store.string() + "-journal"));

    // The serving command fails at its end: what was answered stays.
    command->Fail("the serving ended in an error");
    // Destroying the run ends it, so the failure has to be declared before this.
    command.reset();
    // Both records must still exist with the very values read before the failure; a missing or
    // additional record would also break the equality.
    EXPECT_EQ(read("GlobalWatershed", {"PRECIP"}),
              (std::map<std::int64_t, std::vector<std::optional<std::string>>>{
                  {oid, {watersheds[oid][2]}}, {moid, {watersheds[moid][2]}}}));
}

TEST_F(DelineateThenParams, TheFlowsFollowTheEquationsOnTheParametersAnswered)
{
    ASSERT_NO_FATAL_FAILURE(ServeValley());

    const std::string delineated = DelineateAt(kMiddle, 14);
    ASSERT_EQ(delineated.substr(0, 4), "OID=") << delineated;
    const std::string reply = Send("CMD=GETPARAMS|" + delineated);
    // Parsing only proves that the reply is well-formed XML. The values are picked from the text
    // below.
    auto xml = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(xml->LoadXml(reply)) << reply;

    // The reply's regions and parameters, then the equations on them.
    std::map<std::string, double> area;
    std::map<std::string, std::map<std::string, double>> value;
    // The region whose tag was passed last; the PARAMETER tags that follow belong to it.
    std::string current;
    // Steps from one "<" to the next, beginning at the first region and stopping at "</REGIONS>",
    // so tags after the regions are not taken for parameters.
    for (std::size_t at = reply.find("<REGION "); at != std::string::npos;
         at = reply.find("<", at + 1)) {
        // Finds the name with a blank before it, then takes the text between the next two quotes.
        // Skipping to the quote accepts both value="2" and value= "2".
        const auto attribute = [&](const std::string& name) {
            // PARAMETER writes a blank after "name=".
            const auto from = reply.find(" " + name + "=", at);
            const auto start = reply.find('"', from) + 1;
            return reply.substr(start, reply.find('"', start) - start);
        };
        // The blank at the end of the compared text keeps "<REGIONS" from counting as a region.
        if (reply.compare(at, 8, "<REGION ") == 0) {
            current = attribute("name");
            area[current] = ParamTexts::Number(attribute("area"));
        } else if (reply.compare(at, 11, "<PARAMETER ") == 0) {
            value[current][attribute("name")] = ParamTexts::Number(attribute("value"));
        } else if (reply.compare(at, 10, "</REGIONS>") == 0) {
            break;
        }
    }
    ASSERT_EQ(area.size(), 2u) << reply;
    // The same as 10 * DA^0.8 * PREC^0.5. It uses the values printed in the reply, already
    // rounded, so the flow is expected to follow from what the client can read.
    const double north = std::pow(10.0, 1.0 + 0.8 * std::log10(value["North"]["DA"]) +
                                            0.5 * std::log10(value["North"]["PREC"]));
    // SL enters without a logarithm: a slope of 5 adds 0.1 to the exponent.
    const double south =
        std::pow(10.0, 0.5 + 0.9 * std::log10(value["South"]["DA"]) + 0.02 * value["South"]["SL"]);
    // Averages the regional flows by area and formats the result as the reply does. With areas 3
    // and 1 and flows 10 and 20 it would be 50 / 4 = 12.5.
    const std::string flow = ParamTexts::ThreeDigits(
        (area["North"] * north + area["South"] * south) / (area["North"] + area["South"]));
    EXPECT_NE(reply.find("<FLOWTYPE name=\"Area-Averaged\" errortype=\"Prediction Error\" > \r\n"
                         "<FLOW name=\"Q2\" value=\"" +
                         flow + "\""),
              std::string::npos)
        << reply;
    // The parameters: the engine's 2 and 5 over the local part, weighted with the units'.
    const auto oid = std::stoll(delineated.substr(4, delineated.find('|') - 4));
    // Skips the five characters of "MOID=", and the number then runs to the next bar.
    const auto moidAt = delineated.find("MOID=") + 5;
    const auto moid = std::stoll(delineated.substr(moidAt, delineated.find('|', moidAt) - moidAt));
    const auto local = Server()->OpenFeatureClass("GlobalWatershed")->GetFeature(oid);
    const auto global = Server()->OpenFeatureClass("GlobalWatershed")->GetFeature(moid);
    // The precipitation grid is 2 in every cell, so the local mean is exact and needs no
    // tolerance.
    EXPECT_EQ(local->Value("PRECIP").ToDouble(), 2.0);
    const double weight = local->Value("DAREA").ToDouble();
    // The local part weighs its own DAREA, the two units 30 and 60. With a local weight of 10 this
    // would be (20 + 120 + 360) / 100 = 5, and the slope (50 + 90 + 540) / 100 = 6.8.
    const double precip = (2 * weight + 4 * 30 + 6 * 60) / (weight + 90);
    const double slope = (5 * weight + 3 * 30 + 9 * 60) / (weight + 90);
    // The record holds the unrounded average, while the reply shows it rounded, hence the detour
    // through ThreeDigits in the next checks.
    EXPECT_NEAR(global->Value("PRECIP").ToDouble(), precip, 1e-9);
    EXPECT_EQ(value["North"]["PREC"], ParamTexts::Number(ParamTexts::ThreeDigits(precip)));
    EXPECT_EQ(value["South"]["SL"], ParamTexts::Number(ParamTexts::ThreeDigits(slope)));
    // Unlike the parameters, the flow is stored as the rounded number that the reply prints.
    EXPECT_EQ(global->Value("Q2").ToDouble(), ParamTexts::Number(flow));
}

// The desktop's map tool: a click delineates, the warning's question is answered Yes, and the
// parameters' document shows in the "Parameters" window; the web service's request shows none.
TEST_F(DelineateThenParams, TheMapToolShowsTheParametersOfTheWatershedItDelineated)
{
    ASSERT_NO_FATAL_FAILURE(
        ServeValley("<ExcludePolyName>Exclusion</ExcludePolyName><ExcludeCodeFieldName>CODE"
                    "</ExcludeCodeFieldName><ExcludeReasonFieldName>REASON"
                    "</ExcludeReasonFieldName>"));
    // A reason of code 0 over the whole valley: delineated, with its warning.
    auto exclusion = Server()->CreateFeatureClass(
        "Exclusion", gdb::Fields({gdb::Field::MakeOid(),
                                  gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon,
                                                        false, false, reference),
                                  gdb::Field::Make("CODE", gdb::FieldType::Integer),
                                  gdb::Field::Make("REASON", gdb::FieldType::String, 50)}));
    auto zone = exclusion->CreateFeature();
    auto shape = platform::geometry::Geometry::MakePolygon(platform::geometry::Envelope{
        lattice.EdgeX(0), lattice.EdgeY(kRows), lattice.EdgeX(kCols), lattice.EdgeY(0)});
    shape.SetSpatialReference(reference);
    zone->SetShape(shape);
    // Only code 1 stops a delineation; with 0 the reason is merely reported, which is what leads
    // to the question below.
    zone->SetValue("CODE", Variant(std::int32_t(0)));
    zone->SetValue("REASON", Variant("Regulated"));
    zone->Store();
    auto map = app->Document()->FocusMap();
    map->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, "Exclusion",
        platform::host::DataSource{Server()->PathName(), "Exclusion", "GeoPackage"}));
    Form().Unload(); // the tool opens the server itself
    map->SetExtent(
        {lattice.EdgeX(0), lattice.EdgeY(kRows), lattice.EdgeX(kCols), lattice.EdgeY(0)});

    // The answer has to be registered before the click, because the question comes up while the
    // click is being handled.
    ui().AnswerMessageBox(platform::ui::kYes,
                          "Warning: Regulated\r\nDo you want to compute the parameters for this "
                          "watershed?");
    std::string caption, shown;
    // The form is read while it is open and then closed. The callback writes into the two strings
    // above, so they must outlive the click.
    ui().WhenFormShows("frmMessage")
        .Run("read the parameters",
             [&](platform::ui::Form& form) {
                 caption = form.Caption();
                 shown = form.GetControl("txtMessage").Text();
             })
        .CloseBox();
    app->ExecuteCommand("Basinkit9.WSHDelineate");
    const auto at = Centre(kMiddle, 14);
    platform::host::MapInput(*app).ClickAt({at.x, at.y});

    EXPECT_EQ(caption, "Parameters");
    const auto windows = ui().FormsShown();
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.back(), (platform::ui::FormRecord{"frmMessage", "Parameters", true}));
    // The flag must be down again after the click, or the request sent below would count as a
    // desktop one.
    EXPECT_FALSE(params::Basinkit9Context::Instance().bDesktopRequest);
    // The document is the reply the same request answers the web service, which sees no window.
    const auto watersheds = Rows("GlobalWatershed");
    ASSERT_EQ(watersheds.size(), 2u);
    // Forgets the windows of the click, so that the last check sees only those the request itself
    // opens.
    ui().ClearRecord();
    // The click returns no reply to reuse, so the pairs are rebuilt from the records. The local
    // watershed is stored before the global one, which makes the first row OID and the last MOID.
    const std::string reply =
        Send("CMD=GETPARAMS|OID=" + std::to_string(watersheds.front()->OID()) +
             "|MOID=" + std::to_string(watersheds.back()->OID()) + "|DATALOCATION=Lower");
    EXPECT_EQ(shown, reply);
    EXPECT_NE(reply.find("<FLOW name=\"Q2\""), std::string::npos) << reply;
    EXPECT_TRUE(ui().FormsShown().empty());
}

} // namespace
} // namespace basin::server
