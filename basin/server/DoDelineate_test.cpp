// DELINEATE through the connector on the three-unit valley: the stored polygons against plain
// upstream walks (GEOS symmetric differences), the records as the web service reads them, and
// the requests that stop with their warning and store nothing.
#include "basin/server/ServerState.h"
#include "basin/server/UnitsTestData.h"
#include "platform/analysis/AnalysisEnvironment.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/host/Application.h"
#include "platform/raster/RasterDataset.h"
#include "platform/sys/OutputRun.h"
#include "platform/testkit/GeosValidity.h"
#include "platform/testkit/TestSchema.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace basin::server
{
namespace
{

using namespace testing_support;
using platform::geometry::Geometry;

class Delineate : public UnitsTest
{
};

TEST_F(Delineate, TheLocalWatershedIsTheUnitsOwnAndTheGlobalOneAddsTheUnitsUpstream)
{
    ConfigureUnits();
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    struct Case {
        std::string name;
        int row, col;
        /// The cell the point is delineated from (a snapped point moves there).
        int pourRow, pourCol;
        /// In the order the trace selects their junctions.
        std::vector<int> upstreamUnits;
    };
    const std::vector<Case> cases = {
        {"in the lowest unit, below two", kMiddle, 14, kMiddle, 14, {0, 1}},
        {"in the middle unit: the one below is not upstream", kMiddle, 8, kMiddle, 8, {0}},
        {"off the stream, snapped onto it", 1, 9, kMiddle, 9, {0}},
        {"in the top unit: none upstream", kMiddle, 2, kMiddle, 2, {}},
    };
    const std::string workspace = Server()->PathName();
    std::size_t watershedCount = 0, pointCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = DelineateAt(c.row, c.col);
        const auto watersheds = Rows("GlobalWatershed");
        const auto points = Rows("GlobalWatershedPoint");
        const std::size_t made = c.upstreamUnits.empty() ? 1 : 2;
        ASSERT_EQ(watersheds.size(), watershedCount + made) << reply;
        ASSERT_EQ(points.size(), pointCount + 1);
        const auto& local = watersheds[watershedCount];
        const auto& global = watersheds.back();
        const auto& outlet = points.back();
        watershedCount += made;
        ++pointCount;
        const std::string unit = kUnits[UnitOf(c.col)];

        const Geometry expectedLocal = Polygon(LocalCells(c.pourRow, c.pourCol));
        EXPECT_NEAR(platform::testkit::SymmetricDifferenceArea(local->Shape(), expectedLocal), 0,
                    1e-6)
            << local->Shape().ToWkt();
        const Geometry expectedGlobal = Polygon(AllCells(c.pourRow, c.pourCol));
        EXPECT_NEAR(platform::testkit::SymmetricDifferenceArea(global->Shape(), expectedGlobal), 0,
                    1e-6)
            << global->Shape().ToWkt();
        EXPECT_EQ(platform::testkit::GeosValidity(global->Shape().ToWkt()), "Valid Geometry");
        EXPECT_EQ(outlet->Shape().AsPoint().x, Centre(c.pourRow, c.pourCol).x);
        EXPECT_EQ(outlet->Shape().AsPoint().y, Centre(c.pourRow, c.pourCol).y);

        std::string related;
        for (const int u : c.upstreamUnits)
            related += (related.empty() ? "" : ",") + std::to_string(unitIds[u]);
        const std::string drainId = Text(*global, "NERINID");
        ASSERT_FALSE(drainId.empty());
        EXPECT_EQ(reply, "OID=" + std::to_string(local->OID()) +
                             "|MOID=" + std::to_string(global->OID()) +
                             "|LAYERNAME=GlobalWatershed|WORKSPACE=" + workspace +
                             "|DATALOCATION=" + unit + "|DRAINID=" + drainId + "|WARNING=");
        // The records as the request's table has them.
        EXPECT_EQ(Text(*outlet, "NAME"), "T202635_100");
        EXPECT_EQ(Text(*outlet, "DESCRIPTION"), unit + "P");
        EXPECT_EQ(Text(*outlet, "DRAINID"), drainId);
        EXPECT_EQ(Text(*global, "Name"), "T202635_100");
        EXPECT_EQ(Text(*global, "Description"), unit + "GW");
        EXPECT_EQ(Text(*global, "GlobalWshd"), "1");
        EXPECT_EQ(Text(*global, "DRAINID"), drainId);
        if (made == 2) {
            EXPECT_EQ(Text(*global, "RELATEDOIDS"), std::to_string(local->OID()));
            EXPECT_EQ(Text(*local, "RELATEDOIDS"), related);
            EXPECT_EQ(Text(*local, "Name"), "T202635_100");
            EXPECT_EQ(Text(*local, "Description"), unit + "LW");
            EXPECT_EQ(Text(*local, "GlobalWshd"), "0");
            EXPECT_EQ(Text(*local, "DRAINID"), drainId);
            EXPECT_NE(Text(*local, "NERINID"), drainId);
        } else {
            EXPECT_EQ(Text(*global, "RELATEDOIDS"), "");
        }
    }
    // Nothing of a request stays set: the analysis default, the editing, the selectability.
    EXPECT_EQ(platform::analysis::AnalysisContext::Instance().DefaultDepth(), 0u);
    EXPECT_NE(platform::host::FindEditor(*app)->GetEditState(), platform::host::EditState::Editing);
}

TEST_F(Delineate, ARequestThatCannotBeServedSaysWhyAndStoresNothing)
{
    ConfigureUnits({}, "<NimbrelProjectionFileName>web.prj</NimbrelProjectionFileName>");
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    const auto units = Folder() / "units";
    std::filesystem::remove(units / "Upper" / "str.tif");
    std::filesystem::rename(units / "Middle", units / "Gone");
    const auto at = [&](int row, int col) {
        const auto p = Centre(row, col);
        return "X=" + params::NumberText(p.x) + "|Y=" + params::NumberText(p.y);
    };
    struct Case {
        std::string request, reply, logged;
    };
    const std::vector<Case> cases = {
        {"CMD=DELINEATE|X=12.5|Y=-3|NeedProjection=0",
         "WARNING= Point: x:12.5 and y:-3 is not in the study area.",
         "Point:x=12.5 and y=-3 is not in the study area."},
        {"CMD=DELINEATE|" + at(kMiddle, 2) + "|NeedProjection=0",
         "WARNING=Grid str not found in " + (units / "Upper").string() + ".", ""},
        {"CMD=DELINEATE|" + at(kMiddle, 8) + "|NeedProjection=0",
         "WARNING=The selected location is in an area where Quellith data is not available.",
         (units / "Middle").string() + " is not a raster workspace"},
        // The projection file is named but missing: an empty reply.
        {"CMD=DELINEATE|" + at(kMiddle, 14), "",
         "Projection file " + (Folder() / "lib" / "web.prj").string() + " does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Send(c.request), c.reply);
        if (!c.logged.empty()) {
            EXPECT_TRUE(Logged(c.logged));
        }
    }

    // The host editing the server's classes: the request leaves its session alone.
    const auto editor = platform::host::FindEditor(*app);
    editor->StartEditing(Server());
    EXPECT_EQ(Send("CMD=DELINEATE|" + at(kMiddle, 14) + "|NeedProjection=0"),
              "WARNING= The delineation failed. Please contact the administrator.");
    EXPECT_TRUE(Logged("From DoDelineate ErrHandler:"));
    EXPECT_EQ(editor->GetEditState(), platform::host::EditState::Editing);
    editor->StopEditing(false);
    EXPECT_TRUE(Rows("GlobalWatershed").empty());
    EXPECT_TRUE(Rows("GlobalWatershedPoint").empty());
}

TEST_F(Delineate, AFailedUpstreamTraceKeepsNothing)
{
    // A network name that names no network: the units upstream cannot be traced.
    ConfigureUnits({}, {}, "NoSuchNetwork");
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    EXPECT_EQ(DelineateAt(kMiddle, 14),
              "WARNING= The delineation failed. Please contact the administrator.");
    EXPECT_TRUE(Logged("From DoDelineate:<BR>afterfeaturecreated.<BR>ErrorOccurred on "
                       "FindFlowElements."));
    EXPECT_TRUE(Rows("GlobalWatershed").empty());
    EXPECT_TRUE(Rows("GlobalWatershedPoint").empty());
    // Where no unit network lies near, the request goes on without it.
    EXPECT_EQ(DelineateAt(kMiddle, 2).substr(0, 4), "OID=");
}

// Something the request calls fails its run (it told the user why, and went on): the request's
// writes are thrown away, so its reply names no record, and the next request is served.
TEST_F(Delineate, ARequestWhoseRunFailedNamesNoRecord)
{
    ConfigureUnits();
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    bool reported = false;
    // The request lets the host's events run; one of them fails what is under way.
    const int pump = Loop().AddPump([&] {
        if (!reported && Form().bBusy && platform::sys::OutputRun::Current()) {
            reported = true;
            platform::host::Application::ReportFailure("The flow grid could not be read.");
        }
    });
    const std::string reply = DelineateAt(kMiddle, 14);
    Loop().RemovePump(pump);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reply, "WARNING= The delineation failed. Please contact the administrator.");
    EXPECT_TRUE(Logged("The request's writes were not saved: The flow grid could not be read."));
    EXPECT_TRUE(Rows("GlobalWatershed").empty());
    EXPECT_TRUE(Rows("GlobalWatershedPoint").empty());
    EXPECT_EQ(DelineateAt(kMiddle, 14).substr(0, 4), "OID=");
    EXPECT_EQ(Rows("GlobalWatershedPoint").size(), 1u);
}

TEST_F(Delineate, TheStartUpFindsTheUnitNetworkAndTheRegionRastersInTheMap)
{
    ConfigureUnits();
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    EXPECT_TRUE(Form().State().network);
    EXPECT_TRUE(Form().State().relationship);
    EXPECT_TRUE(Form().State().junctionLayer);
    EXPECT_FALSE(Form().State().peakRegions);
    // A peak-flow region grid in the map: the next start-up holds its raster.
    app->Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Raster, "WshidPeakRegions",
        platform::host::DataSource{(Folder() / "units" / "Upper").string(), "fdr", "GeoTIFF"}));
    Click();
    ASSERT_TRUE(Form().State().peakRegions);
    EXPECT_EQ(Form().State().peakRegions->Cols(), kCols);
    EXPECT_FALSE(Form().State().lowRegions);
}

TEST_F(Delineate, APointOfTheWebMapIsProjectedIntoTheMapsSystem)
{
    ConfigureUnits({}, "<NimbrelProjectionFileName>web.prj</NimbrelProjectionFileName>");
    const auto geographic = std::make_shared<const platform::geometry::SpatialReference>(
        platform::geometry::SpatialReference::FromWkt("EPSG:4326"));
    std::ofstream(Folder() / "lib" / "web.prj") << geographic->Wkt();
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    auto centre = Geometry::MakePoint(Centre(kMiddle, 14));
    centre.SetSpatialReference(reference);
    const auto lonLat = centre.Projected(geographic).AsPoint();
    const std::string reply = Send("CMD=DELINEATE|X=" + params::NumberText(lonLat.x) +
                                   "|Y=" + params::NumberText(lonLat.y));
    EXPECT_NE(reply.find("|DATALOCATION=Lower|"), std::string::npos) << reply;
    const auto points = Rows("GlobalWatershedPoint");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0]->Shape().AsPoint().x, Centre(kMiddle, 14).x, 1e-6);
    EXPECT_NEAR(points[0]->Shape().AsPoint().y, Centre(kMiddle, 14).y, 1e-6);
}

TEST_F(Delineate, MissingOutputClassesAreMadeInTheVectorLocationAndServe)
{
    ConfigureUnits();
    // The configuration's vector location, a database without the output classes.
    const auto outputs = Folder() / "outputs.gpkg";
    platform::gdb::Workspace::Create(outputs.string());
    const auto file = Folder() / "lib" / "QuellithTools.xml";
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string xml = text.str();
    xml.replace(xml.find("<VectorLocation></VectorLocation>"), 33,
                "<VectorLocation>" + outputs.string() + "</VectorLocation>");
    std::ofstream(file) << xml;
    ASSERT_NO_FATAL_FAILURE(OpenUnits({"GlobalWatershed", "GlobalWatershedPoint"}));
    ASSERT_EQ(Form().ListeningPort(), port);
    const auto& state = Form().State();
    ASSERT_TRUE(state.watershedClass && state.pointClass);
    EXPECT_EQ(state.watershedClass->GetWorkspace()->PathName(), outputs.string());
    EXPECT_EQ(state.watershedClass->ShapeType(), platform::geometry::GeometryType::Polygon);
    EXPECT_EQ(state.pointClass->ShapeType(), platform::geometry::GeometryType::Point);
    const std::string reply = DelineateAt(kMiddle, 2);
    EXPECT_EQ(reply.substr(0, 4), "OID=") << reply;
}

class DelineateIntoADatabase : public UnitsTest
{
  protected:
    platform::testkit::TestSchema schema; // dropped after the server let its connections go
};

// The output classes the server makes in a multi-user database take the configuration's fields
// declared without a width: the identifiers go on past 9,999 as the store reads them.
TEST_F(DelineateIntoADatabase, TheIdentifiersGoOnPastNineThousandNineHundredAndNinetyNine)
{
    if (!schema.Available())
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    ConfigureUnits();
    const std::string outputs = (Folder() / "outputs.dembrel").string();
    platform::gdb::ConnectionFile::FromConnInfo(platform::testkit::TestSchema::ConnInfo(),
                                                schema.Name())
        .Write(outputs);
    platform::gdb::Workspace::Create(outputs);
    const auto file = Folder() / "lib" / "QuellithTools.xml";
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string xml = text.str();
    xml.replace(xml.find("<VectorLocation></VectorLocation>"), 33,
                "<VectorLocation>" + outputs + "</VectorLocation>");
    std::ofstream(file) << xml;
    ASSERT_NO_FATAL_FAILURE(OpenUnits({"GlobalWatershed", "GlobalWatershedPoint"}));
    auto ids = std::make_shared<params::testing_support::CountingIdServer>();
    ids->last = 9998;
    platform::outside::FindUniqueIdMgr(*app)->SetUniqueIdServer(ids);
    for (const std::string id : {"9999", "10000", "10001"}) {
        const std::string reply = DelineateAt(kMiddle, 2);
        EXPECT_EQ(reply.substr(0, 4), "OID=") << reply;
        EXPECT_NE(reply.find("|DRAINID=" + id + "|"), std::string::npos) << reply;
    }
    std::vector<std::int32_t> stored;
    auto cursor =
        platform::gdb::Workspace::Open(outputs)->OpenFeatureClass("GlobalWatershed")->Search();
    while (auto row = cursor->NextRow())
        stored.push_back(row->Value("NERINID").ToLong());
    EXPECT_EQ(stored, (std::vector<std::int32_t>{9999, 10000, 10001}));
}

TEST_F(Delineate, APointInAnExclusionPolygonOfCodeOneIsRefusedWithTheReasons)
{
    namespace gdb = platform::gdb;
    ConfigureUnits({}, "<ExcludePolyName>Exclusion</ExcludePolyName><ExcludeCodeFieldName>CODE"
                       "</ExcludeCodeFieldName><ExcludeReasonFieldName>REASON"
                       "</ExcludeReasonFieldName>");
    ASSERT_NO_FATAL_FAILURE(OpenUnits());
    auto exclusion = Server()->CreateFeatureClass(
        "Exclusion", gdb::Fields({gdb::Field::MakeOid(),
                                  gdb::Field::MakeShape(platform::geometry::GeometryType::Polygon,
                                                        false, false, reference),
                                  gdb::Field::Make("CODE", gdb::FieldType::Integer),
                                  gdb::Field::Make("REASON", gdb::FieldType::String, 50)}));
    // A (code 2) over the middle unit, B (code 1) over its east half.
    for (const auto& [code, reason, col0] :
         std::vector<std::tuple<int, std::string, int>>{{2, "A", 6}, {1, "B", 9}}) {
        auto row = exclusion->CreateFeature();
        auto shape = Geometry::MakePolygon(platform::geometry::Envelope{
            lattice.EdgeX(col0), lattice.EdgeY(kRows), lattice.EdgeX(12), lattice.EdgeY(0)});
        shape.SetSpatialReference(reference);
        row->SetShape(shape);
        row->SetValue("CODE", platform::com::Variant(std::int32_t(code)));
        row->SetValue("REASON", platform::com::Variant(reason));
        row->Store();
    }
    app->Document()->FocusMap()->AddLayer(std::make_shared<platform::host::Layer>(
        platform::host::LayerKind::Feature, "Exclusion",
        platform::host::DataSource{Server()->PathName(), "Exclusion", "GeoPackage"}));
    Click(); // the start-up finds the layer now

    EXPECT_EQ(DelineateAt(kMiddle, 10), "WARNING=A;B");
    EXPECT_TRUE(Rows("GlobalWatershed").empty());
    const std::string reply = DelineateAt(kMiddle, 7);
    EXPECT_EQ(reply.substr(0, 4), "OID=");
    EXPECT_EQ(reply.substr(reply.size() - 10), "|WARNING=A");
}

// At debug level 4 the reply of a request that fails after the output class is read names the
// positions of its fields and where it lies.
TEST_F(Delineate, AtDebugLevelFourTheReplyNamesTheOutputFieldsAndTheirClass)
{
    ConfigureUnits();
    const auto file = Folder() / "lib" / "QuellithTools.xml";
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string xml = text.str();
    xml.replace(xml.find("<Debug>0</Debug>"), 16, "<Debug>4</Debug>");
    std::ofstream(file) << xml;
    // The Lower unit's east catchment is gone: no catchment holds a point there.
    auto catchments =
        platform::gdb::Workspace::Open((Folder() / "units" / "Lower" / "Lower.gpkg").string())
            ->OpenFeatureClass("Catchment");
    const auto east = platform::gdb::QueryFilter::Where("GRIDID=2");
    ASSERT_EQ(catchments->DeleteRows(&east), 1);
    ASSERT_NO_FATAL_FAILURE(OpenUnits());

    // The classes as MakeServerClasses lays them out: the point's DRAINID and NAME, the
    // watershed's NERINID, Name and Description; then its workspace, alias and target dataset
    // (the map's name).
    EXPECT_EQ(DelineateAt(kMiddle, 16),
              "<BR><br>2,3,5,4,3Description<BR>" + Server()->PathName() +
                  ",GlobalWatershed,Layers<BR>No catchment containing the "
                  "point is found.");
    EXPECT_TRUE(Rows("GlobalWatershed").empty());
}

} // namespace
} // namespace basin::server
