// GETPARAMS over loopback: the regions, parameters and regression flows of a stored watershed
// of three units whose local part and upstream units lie in two peak-flow regions.
#include "basin/server/ParamTexts.h"
#include "basin/server/ParamsTestData.h"
#include "basin/server/ServerState.h"
#include "platform/xml/XmlDocument.h"

#include <cmath>
#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

// The fixture's equations (platform/outside/QrfTestDatabase.h), by hand.
double North(double da, double prec)
{
    // Both inputs go through a base-10 logarithm, so they have to be above zero. For 54 and 5 the
    // exponent is 1 + 1.386 + 0.349 = 2.735, a flow of about 544.
    return std::pow(10.0, 1.0 + 0.8 * std::log10(da) + 0.5 * std::log10(prec));
}
double South(double da, double sl)
{
    // Here sl enters without a logarithm, so zero is allowed. For 54 and 6.8 the exponent is 0.5 +
    // 1.559 + 0.136 = 2.195, a flow of about 157.
    return std::pow(10.0, 0.5 + 0.9 * std::log10(da) + 0.02 * sl);
}

// The path with a regression result is pinned in three places: the reply's text, the statements
// run for it and the values left on the whole watershed's feature.
TEST_F(ParamsServerTest, GetParamsAnswersTheRegionsParametersAndFlowsOfAWatershed)
{
    // A fatal assertion inside StartServer leaves only StartServer itself. The macro passes the
    // failure on and ends the test, which would otherwise send its request without a running
    // server.
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    // RELATEDOIDS names the upstream units and W is the local part's own weight. DRAINID comes
    // back as the reply's NERINID.
    const auto local =
        AddWatershed(frame.Rectangle(2, 2, 8, 8), {{"RELATEDOIDS", Variant("2,3")},
                                                   {"W", Variant(10.0)},
                                                   {"DRAINID", Variant(std::int32_t(77))}});
    // The whole watershed's area is the regions' total: 216 cells of 0.25 km2.
    const auto global = AddWatershed(frame.Rectangle(2, 2, 20, 14), {});
    auto trace = std::make_shared<std::vector<std::string>>();
    // The trace is attached after the start and just before the request, so it holds none of the
    // start's statements.
    Form().State().statementTrace = trace;
    const std::string reply = Ask("CMD=GETPARAMS|OID=" + std::to_string(local) +
                                  "|MOID=" + std::to_string(global) + "|DATALOCATION=u1");

    // Regions: 18 cells of each in the local part (4.5 km2), units 2 and 3 add 10 km2 to region
    // 12 and 35 km2 to region 7 (unit 1's row is not upstream). PRECIP and SLOPE are the
    // weighted averages of the local 2 and 5 (weight 10) with the units' 4, 6 and 3, 9 (30, 60).
    const double da = 54, prec = (2 * 10 + 4 * 30 + 6 * 60) / 100.0,
                 sl = (5 * 10 + 3 * 30 + 9 * 60) / 100.0;
    // The expected reply has 5 and 6.8 as literal text, so the test stops here if the inputs no
    // longer give them: (20 + 120 + 360) / 100 and (50 + 90 + 540) / 100.
    ASSERT_EQ(prec, 5.0);
    ASSERT_NEAR(sl, 6.8, 1e-12);
    // Each equation gets the whole watershed's 54 as its area and not its region's share; the
    // shares only weight the results.
    const double north = North(da, prec), south = South(da, sl);
    // The weights are 4.5 + 10 = 14.5 and 4.5 + 35 = 39.5, which gives an average of about 261.
    const double averaged = (14.5 * north + 39.5 * south) / da;
    namespace texts = ParamTexts;
    const std::string value = texts::ThreeDigits(averaged);
    // The layout is compared to the byte, including the blank after "name=" in each PARAMETER. The
    // averaged equivyears are (14.5 * 5 + 39.5 * 3) / 54 = 3.54, written as 3.5. PREC has a
    // minimum of 10, so its value of 5 brings both its own warning and the general one at the end.
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n<Quiverel>\r\n<OID>" + std::to_string(local) +
        "</OID>\r\n<MOID>" + std::to_string(global) +
        "</MOID>\r\n<NERINID>77</NERINID>\r\n<HASOUTPUT>0</HASOUTPUT>\r\n<STATE>Testland</"
        "STATE>\r\n"
        "<STREAMFLOWS>\r\n<STREAMFLOW name=\"PEAKFLOWS\">\r\n"
        "<QRFproject state=\" XX\">\r\n<QRFScenario area=\"54\">\r\n"
        "<QRFRegion name=\"North\" DA=\"14.5\" PREC=\"5\"/>\r\n"
        "<QRFRegion name=\"South\" DA=\"39.5\" SL=\"6.8\"/>\r\n</QRFScenario>\r\n</QRFproject>\r\n"
        "<REGIONS>\r\n<REGION name=\"North\" area=\"14.5\">\r\n<PARAMETERS>\r\n"
        "<PARAMETER name= \"DA\" value=\"54\" units=\"square miles\" min=\"1\" max=\"100\" "
        "warning=\"\"/>\r\n"
        "<PARAMETER name= \"PREC\" value=\"5\" units=\"inches\" min=\"10\" max=\"60\" "
        "warning=\"below min value 10\"/>\r\n</PARAMETERS>\r\n</REGION>\r\n"
        "<REGION name=\"South\" area=\"39.5\">\r\n<PARAMETERS>\r\n"
        "<PARAMETER name= \"DA\" value=\"54\" units=\"square miles\" min=\"1\" max=\"100\" "
        "warning=\"\"/>\r\n"
        "<PARAMETER name= \"SL\" value=\"6.8\" units=\"ft_Per_mi\" min=\"0\" max=\"20\" "
        "warning=\"\"/>\r\n</PARAMETERS>\r\n</REGION>\r\n</REGIONS>\r\n<FLOWS>\r\n"
        "<FLOWTYPE name=\"Area-Averaged\" errortype=\"Prediction Error\" > \r\n"
        "<FLOW name=\"Q2\" value=\"" +
        value +
        "\" error=\"\" equivyears=\"3.5\" lowpredint=\"\" "
        "highpredint=\"\"/>\r\n</FLOWTYPE>\r\n"
        "<FLOWTYPE name=\"North\" errortype=\"Prediction Error\">\r\n"
        "<FLOW name=\"Q2\" value=\"" +
        texts::ThreeDigits(north) +
        "\" error=\"\" equivyears=\"5\" lowpredint=\"\" highpredint=\"\"/>\r\n</FLOWTYPE>\r\n"
        "<FLOWTYPE name=\"South\" errortype=\"Prediction Error\">\r\n"
        "<FLOW name=\"Q2\" value=\"" +
        texts::ThreeDigits(south) + "\" error=\"23\" equivyears=\"3\" lowpredint=\"" +
        texts::ThreeDigits(south * std::pow(10.0, -0.1645)) + "\" highpredint=\"" +
        texts::ThreeDigits(south * std::pow(10.0, 0.1645)) +
        "\"/>\r\n</FLOWTYPE>\r\n"
        "</FLOWS>\r\n<WARNINGS>\r\n<WARNING msg=\"Warning: Some parameters are outside the "
        "suggested range. Estimates will be extrapolations with unknown errors.\"/>\r\n"
        "</WARNINGS>\r\n</STREAMFLOW>\r\n</STREAMFLOWS>\r\n</Quiverel>";
    EXPECT_EQ(reply, expected);
    // Equality with the expected text does not show that this text is well-formed, so the reply is
    // parsed as well.
    auto xml = platform::xml::XmlDocument::Create();
    EXPECT_TRUE(xml->LoadXml(reply));
    // Every statement is fixed text; the values are bound.
    const std::string gis = "SELECT * FROM GISParameters WHERE ID = ? ";
    // The lists are compared in order, so an added, dropped or moved read fails the test. The
    // bound identifiers stand in brackets after the statement.
    EXPECT_EQ(*trace,
              (std::vector<std::string>{
                  gis + "[1]", gis + "[2]", gis + "[3]",
                  "SELECT DISTINCT(STATECODE) FROM REGIONS WHERE ID IN (?, ?) [12, 7]",
                  "SELECT ID, PARAMETER FROM [PARAMETERS ] WHERE REGIONID IN (?, ?) [12, 7]",
                  gis + "[1]", gis + "[2]", gis + "[1]", gis + "[3]"}));

    // The whole watershed's feature holds the flow and the aggregated parameters.
    const auto whole = watersheds->GetFeature(global);
    // The field holds the number of the reply's rounded text and not the unrounded average.
    EXPECT_EQ(whole->Value("Q2").ToDouble(), double(texts::Number(value)));
    EXPECT_EQ(whole->Value("PRECIP").ToDouble(), 5.0);
    EXPECT_NEAR(whole->Value("SLOPE").ToDouble(), 6.8, 1e-12);
}

} // namespace
} // namespace basin::server

namespace basin::server
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

// These watersheds get no flows, and each case has its reason in the log. The order of the steps
// matters: the last two change the shared set-up, first by emptying the database location and then
// by deleting the regression database, so requests that need either must come earlier.
TEST_F(ParamsServerTest, GetParamsOfWatershedsInOtherRegions)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    // One watershed serves as both OID and MOID, so the local shape is also the whole area.
    const auto ask = [&](const platform::geometry::Geometry& shape) {
        const auto oid = std::to_string(AddWatershed(shape, {}));
        return Ask("CMD=GETPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1");
    };
    // Nine cells of 0.25 km2 in the undefined region: 0.868726 square miles.
    const auto undefined = std::to_string(AddWatershed(frame.Rectangle(6, 16, 9, 19), {}));
    // A watershed in the undefined region gets an ordinary reply and not kError. NERINID is empty
    // because the feature was added without a DRAINID.
    EXPECT_EQ(
        Ask("CMD=GETPARAMS|OID=" + undefined + "|MOID=" + undefined + "|DATALOCATION=u1"),
        "<?xml version=\"1.0\"?>\r\n<Quiverel>\r\n<OID>" + undefined + "</OID>\r\n<MOID>" +
            undefined +
            "</MOID>\r\n<NERINID></NERINID>\r\n<HASOUTPUT>0</HASOUTPUT>\r\n<STATE></STATE>\r\n"
            "<STREAMFLOWS>\r\n<STREAMFLOW name=\"PEAKFLOWS\">\r\n<REGIONS>\r\n"
            "<REGION name=\"Undefined Region\" area=\"0.87\"/>\r\n</REGIONS>\r\n<WARNINGS>\r\n"
            "<WARNING msg=\"The selected watershed is entirely in an area for which flow "
            "equations were not defined.\"/>\r\n</WARNINGS>\r\n</STREAMFLOW>\r\n"
            "</STREAMFLOWS>\r\n</Quiverel>");
    EXPECT_TRUE(
        LoggedExactly("The watershed is located in an undefined PEAKFLOWS region." + kStamp));

    struct Case {
        platform::geometry::Geometry shape;
        std::string logged;
    };
    // The first shape touches regions 8 and 12, which belong to different states; the second lies
    // in region 99, which the database does not have. The two blanks before "not" are part of the
    // logged text.
    const std::vector<Case> refused = {
        {frame.Rectangle(2, 12, 5, 18), "More than one state was returned for regions 8, 12."},
        {frame.Rectangle(11, 16, 14, 19), "Region(s) 99  not defined in the QRF database."},
    };
    for (const auto& [shape, logged] : refused) {
        SCOPED_TRACE(logged);
        // The client sees only kError; what was wrong can be told from the log alone, so both are
        // checked.
        EXPECT_EQ(ask(shape), kError);
        EXPECT_TRUE(LoggedExactly(logged + kStamp));
    }
    manager->SetSchemaDatabaseLocation(params::Basinkit9Context::Instance().sConfigName, "");
    EXPECT_EQ(ask(frame.Rectangle(2, 2, 8, 8)), kError);
    EXPECT_TRUE(LoggedExactly("NerinMDBName is not defined." + kStamp));

    // The regression database gone: the reason names the file.
    std::filesystem::remove(Folder() / "lib" / "QuiverelDb.sqlite");
    // The deleted file ends in .sqlite while the logged reason names the .mdb path, so the check
    // has to expect the .mdb name.
    EXPECT_EQ(ask(frame.Rectangle(2, 2, 8, 8)), kError);
    EXPECT_TRUE(LoggedExactly("From DoGetParametersG: 4, The regression database " +
                              (Folder() / "lib" / "QuiverelDb.mdb").string() +
                              " could not be opened. LinePosition=22" + kStamp));
}

// Without a regression result the request still succeeds. The regions then carry parameters with
// only a name and a value, and no FLOWS element follows them.
TEST_F(ParamsServerTest, GetParamsWithoutRegressionShowsTheDocumentsRegionsAndWarnings)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    // Unit 1 holds no parameters: the aggregation fails and the regression does not run.
    const auto local = std::to_string(AddWatershed(
        frame.Rectangle(2, 2, 4, 8), {{"RELATEDOIDS", Variant("1")}, {"W", Variant(10.0)}}));
    // This polygon measures 100 * 250000 m2 = 2.5E+07, while the regions add up to 3 + 99 = 102
    // km2, or 1.02E+08. The difference causes the log line checked below.
    const auto global = std::to_string(AddWatershed(frame.Rectangle(0, 0, 5, 20), {}));
    const std::string reply =
        Ask("CMD=GETPARAMS|OID=" + local + "|MOID=" + global + "|DATALOCATION=u1");
    // 12 cells of 0.25 km2 and unit 1's 99 km2, all in region 12.
    const std::string section =
        "<STREAMFLOW name=\"PEAKFLOWS\">\r\n<QRFproject state=\" XX\">\r\n"
        "<QRFScenario area=\"102\">\r\n<QRFRegion name=\"North\" DA=\"102\" PREC=\"\"/>\r\n"
        "</QRFScenario>\r\n</QRFproject>\r\n<REGIONS>\r\n<REGION name=\"North\" area=\"102\">\r\n"
        "<PARAMETERS>\r\n<PARAMETER name= \"DA\" value=\"102\"/>\r\n"
        "<PARAMETER name= \"PREC\" value=\"\"/>\r\n</PARAMETERS>\r\n</REGION>\r\n</REGIONS>\r\n"
        "<WARNINGS>\r\n<WARNING msg=\"Parameter PREC could not be computed.\"/>\r\n</WARNINGS>\r\n"
        "</STREAMFLOW>\r\n</STREAMFLOWS>\r\n</Quiverel>";
    // The sizes are unsigned: for a reply shorter than the section the subtraction below would
    // wrap around and substr would throw.
    ASSERT_GE(reply.size(), section.size());
    EXPECT_EQ(reply.substr(reply.size() - section.size()), section);
    // The aggregation calls the parameter PRECIP and the regression calls it PREC, so the log and
    // the reply's warning name it differently.
    EXPECT_TRUE(Logged("Computation of parameter PRECIP failed during the global aggregation."));
    // The whole watershed's polygon (100 cells) is not the regions' total: logged, not refused.
    EXPECT_TRUE(LoggedExactly("HUC regions areas incorrectly preprocessed. Shape area = 2.5E+07, "
                              "Sum of regions area = 1.02E+08" +
                              kStamp));
    // No flow was computed, so the field stays null and does not become zero.
    EXPECT_TRUE(watersheds->GetFeature(std::stoll(global))->Value("Q2").IsNull());
}

// Each flow type keeps its own edits. A failure in the second one turns the whole reply into
// kError but does not undo what the first has saved.
TEST_F(ParamsServerTest, ARefusedLowFlowTypeKeepsThePeakFlowsSaved)
{
    // The low-flow regions: all region 99.
    std::filesystem::create_directories(Folder() / "units");
    platform::raster::Grid<std::int32_t> low(frame.lattice, 99, -1);
    platform::testkit::WriteGeoTiff(Folder() / "units" / "lowregions.tif", low, frame.sr->Wkt());
    extraLayers.push_back(
        params::testing_support::RasterLayer("WshidLowRegions", Folder() / "units", "lowregions"));
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    const auto local = std::to_string(AddWatershed(
        frame.Rectangle(2, 2, 8, 8), {{"RELATEDOIDS", Variant("2,3")}, {"W", Variant(10.0)}}));
    const auto global = std::to_string(AddWatershed(frame.Rectangle(2, 2, 20, 14), {}));
    EXPECT_EQ(Ask("CMD=GETPARAMS|OID=" + local + "|MOID=" + global + "|DATALOCATION=u1"), kError);
    // The units' workspace has no region table of the low flows.
    EXPECT_TRUE(LoggedExactly("From DoGetParametersG: The following sql statement failed: SELECT "
                              "REGIONID, sum(AREAINREGION) AS SumOfAreaInRegion FROM "
                              "HUCLowFlowRegions WHERE HUCOID in (2,3) group by REGIONID" +
                              kStamp));
    // The peak flows' flow type ended first and kept its edits.
    const auto whole = watersheds->GetFeature(std::stoll(global));
    // A null here would mean that the low flows' failure had also taken back the peak flows.
    EXPECT_FALSE(whole->Value("Q2").IsNull());
    EXPECT_EQ(whole->Value("PRECIP").ToDouble(), 5.0);
}

// With one grid behind both flow types, their sections have to agree in everything but the name of
// the STREAMFLOW element.
TEST_F(ParamsServerTest, BothFlowTypesEachGetTheirSection)
{
    // The low flows' regions on the same grid as the peak flows'.
    extraLayers.push_back(
        params::testing_support::RasterLayer("WshidLowRegions", Folder() / "units", "peakregions"));
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    const auto oid = std::to_string(AddWatershed(frame.Rectangle(2, 2, 8, 8), {}));
    const std::string reply = Ask("CMD=GETPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1");
    auto xml = platform::xml::XmlDocument::Create();
    ASSERT_TRUE(xml->LoadXml(reply)) << reply;
    const std::string peakTag = "<STREAMFLOW name=\"PEAKFLOWS\">";
    const std::string lowTag = "<STREAMFLOW name=\"LOWFLOWS\">";
    const auto peak = reply.find(peakTag), low = reply.find(lowTag);
    const auto end = reply.find("</STREAMFLOWS>");
    // The positions are subtracted from each other below, so a missing tag has to stop the test
    // here; with npos the lengths would be meaningless.
    ASSERT_NE(peak, std::string::npos);
    ASSERT_NE(low, std::string::npos);
    // The parameters computed once serve both sections alike; the header is written once.
    EXPECT_EQ(reply.substr(peak + peakTag.size(), low - peak - peakTag.size()),
              reply.substr(low + lowTag.size(), end - low - lowTag.size()));
    // Both searches ending at the same position show a single occurrence. The closing tag has a
    // slash and does not match.
    EXPECT_EQ(reply.find("<Quiverel>"), reply.rfind("<Quiverel>"));
    // Two sections without flows would be equal too, so this makes sure that a regression result
    // is in the reply.
    EXPECT_NE(reply.find("<FLOWTYPE name=\"Area-Averaged\""), std::string::npos);
}

// The statistic keeps its dot in the reply, Q7.5, while its field is named with an underscore,
// Q7_5.
TEST_F(ParamsServerTest, AFlowWithoutItsFieldGetsOneOfNoWidthLimit)
{
    // A statistic "7.5" in both regions: its field Q7_5 is in neither the class nor the
    // definitions.
    for (const char* sql :
         {"INSERT INTO DEPVARS VALUES (12, 2, '7.5', 7.5, 2.5, 30, 0.1, 0, 5), "
          "(7, 2, '7.5', 7.5, 2.0, 40, 0.1, 0, 3)",
          "INSERT INTO COEFFICIENTS VALUES (12, 2, 1, 0.8, 'LOG10'), (7, 2, 1, 0.9, 'LOG10')"})
        regression.extra.push_back(sql);
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    const auto oid = std::to_string(AddWatershed(frame.Rectangle(2, 2, 8, 8), {}));
    const std::string reply = Ask("CMD=GETPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1");
    // 9 km2 in all, half in each region; the flow is far above 10, the old limit of a field
    // of width 0.
    const double flow = (std::pow(10.0, 2.5 + 0.8 * std::log10(9.0)) +
                         std::pow(10.0, 2.0 + 0.9 * std::log10(9.0))) /
                        2;
    // The regions give about 1834 and 722, whose mean of 1278 is written as 1280. As their areas
    // are equal, the plain mean is also the weighted one.
    const std::string value = ParamTexts::ThreeDigits(flow);
    EXPECT_NE(reply.find("<FLOW name=\"Q7.5\" value=\"" + value + "\""), std::string::npos)
        << reply;
    // The file is opened anew, so the checks see the field and the value that reached the storage.
    auto workspace = platform::gdb::Workspace::Open((Folder() / "server.gpkg").string());
    const auto stored = workspace->OpenFeatureClass("GlobalWatershed")->GetFeature(std::stoll(oid));
    ASSERT_GE(stored->GetFields().FindField("Q7_5"), 0);
    EXPECT_EQ(stored->Value("Q7_5").ToDouble(), ParamTexts::Number(value));
}

TEST_F(ParamsServerTest, AFlowTooWideForItsFieldIsAnsweredAndNotStored)
{
    // Q2 of width 1 with 1 decimal takes values up to 10.
    ASSERT_NO_FATAL_FAILURE(StartServer(
        true, "<QvField TagName=\"Q2\" Name=\"Q2\" Type=\"3\" FieldWidth=\"1\" Decimals=\"1\"/>"));
    const auto oid = std::to_string(AddWatershed(frame.Rectangle(2, 2, 8, 8), {}));
    const std::string reply = Ask("CMD=GETPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1");
    // 4.5 km2 in each region; PREC 2 and SL 5 over the local part alone.
    const double flow = (North(9, 2) + South(9, 5)) / 2;
    // About 82 and 29 average to 55.4, well above the field's limit of 10.
    const std::string value = ParamTexts::ThreeDigits(flow);
    EXPECT_NE(reply.find("<FLOW name=\"Q2\" value=\"" + value + "\""), std::string::npos) << reply;
    EXPECT_TRUE(LoggedExactly("Q2= " + value + " exceeds the width of the field." + kStamp));
    // The field stays null and does not hold a shortened number; only the reply and the log have
    // the flow.
    EXPECT_TRUE(watersheds->GetFeature(std::stoll(oid))->Value("Q2").IsNull());
}

TEST_F(ParamsServerTest, LowFlowsAreAnsweredInCalendarOrder)
{
    // Twelve monthly statistics after "2", stored in a shuffled order of months.
    const std::vector<std::string> months = {"Jul", "Feb", "Dec", "Jan", "Mar", "Oct",
                                             "Apr", "Nov", "May", "Sep", "Jun", "Aug"};
    for (std::size_t i = 0; i < months.size(); ++i)
        for (const auto& [region, b] : {std::pair{12, 0.8}, {7, 0.9}}) {
            // Number 1 belongs to the fixture's "2", so the months get 2 to 13. Region and number
            // together tie a statistic to its coefficient row.
            const std::string seq = std::to_string(i + 2);
            // The constant grows by 0.01 from month to month, so no two months share a flow and a
            // value saved in the wrong field would show.
            regression.extra.push_back("INSERT INTO DEPVARS VALUES (" + std::to_string(region) +
                                       ", " + seq + ", '" + months[i] + "_Q50', 0, " +
                                       std::to_string(1.0 + 0.01 * double(i)) + ", 30, 0.1, 0, 5)");
            regression.extra.push_back("INSERT INTO COEFFICIENTS VALUES (" +
                                       std::to_string(region) + ", " + seq + ", 1, " +
                                       std::to_string(b) + ", 'LOG10')");
        }
    extraLayers.push_back(
        params::testing_support::RasterLayer("WshidLowRegions", Folder() / "units", "peakregions"));
    ASSERT_NO_FATAL_FAILURE(StartServer(true));
    const auto oid = std::to_string(AddWatershed(frame.Rectangle(2, 2, 8, 8), {}));
    const std::string reply = Ask("CMD=GETPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1");
    // The statistics' names of the area-averaged list of each flow type, in reply order.
    const auto names = [&](const std::string& flowType) {
        std::vector<std::string> found;
        // The inner search finds the flow type's section and the outer one the first averaged list
        // after it. Without the inner one both calls would read the peak flows' list.
        auto at = reply.find("<FLOWTYPE name=\"Area-Averaged\"",
                             reply.find("<STREAMFLOW name=\"" + flowType + "\">"));
        const auto end = reply.find("</FLOWTYPE>", at);
        // When no entry is left, find gives npos, which is above end and stops the loop too. The
        // text "<FLOW name" does not match the opening "<FLOWTYPE name".
        while ((at = reply.find("<FLOW name=\"", at)) < end) {
            // The searched text is 12 characters long, so this moves to the first character of the
            // name.
            at += 12;
            found.push_back(reply.substr(at, reply.find('"', at) - at));
        }
        return found;
    };
    // The statistic "2" is answered as Q2, while a name such as Jul_Q50 is used as it stands.
    std::vector<std::string> stored{"Q2"}, calendar{"Q2"};
    for (const auto& month : months)
        stored.push_back(month + "_Q50");
    for (const char* month :
         {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        calendar.push_back(std::string(month) + "_Q50");
    EXPECT_EQ(names("PEAKFLOWS"), stored);
    EXPECT_EQ(names("LOWFLOWS"), calendar);
    // Each month's flow went into its own field.
    const auto whole = watersheds->GetFeature(std::stoll(oid));
    // Jan is at index 3 of the shuffled list, hence the constant 1.03. The regions give about 62.1
    // and 77.4, so the field should hold 69.8.
    const double january = (std::pow(10.0, 1.03 + 0.8 * std::log10(9.0)) +
                            std::pow(10.0, 1.03 + 0.9 * std::log10(9.0))) /
                           2;
    EXPECT_EQ(whole->Value("Jan_Q50").ToDouble(),
              ParamTexts::Number(ParamTexts::ThreeDigits(january)));
}

TEST_F(ParamsServerTest, GetParamsWithoutRegionGridsIsRefused)
{
    // The start without the argument leaves the server with no region grids, so the request is
    // refused before there is a region to compute flows for.
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const auto oid = std::to_string(AddWatershed(frame.Rectangle(2, 2, 8, 8), {}));
    EXPECT_EQ(Ask("CMD=GETPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1"), kError);
    EXPECT_TRUE(LoggedExactly("No regions selected." + kStamp));
}

} // namespace
} // namespace basin::server
