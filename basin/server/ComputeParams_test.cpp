// COMPUTEPARAMS over loopback: the named parameters of a stored watershed, computed over its
// local part and aggregated over its upstream units.
#include "basin/params/IWshParamOp.h"
#include "basin/server/ParamsTestData.h"
#include "framework/QvUtilsGen.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/ConnectionFile.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/Editor.h"
#include "platform/testkit/TestSchema.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;
using platform::com::Variant;

TEST_F(ParamsServerTest, ComputeParamsAnswersTheNamedParametersOfAWatershed)
{
    // StartServer's own fatal assertions would leave just that function; the macro makes them end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The sixteen before it make the watershed's object id 17.
    for (int i = 0; i < 16; ++i)
        AddWatershed(frame.Rectangle(0, 0, 1, 1), {});
    ASSERT_EQ(AddWatershed(frame.Rectangle(2, 2, 8, 8), {{"DRAINID", Variant(std::int32_t(5))}}),
              17);

    // P1, the area, is computed and not written; P9 has no definition; P3 is not asked for.
    EXPECT_EQ(Ask("CMD=COMPUTEPARAMS|OID=17|MOID=17|LAYERNAME=x|WORKSPACE=y|DATALOCATION=u1|"
                  "PARAMS=p2, P9"),
              "<?xml version=\"1.0\"?>\r\n<Quiverel>\r\n<OID>17</OID>\r\n<MOID>17</MOID>\r\n"
              "<NERINID>5</NERINID>\r\n<HASOUTPUT>0</HASOUTPUT>\r\n"
              "<WARNING>Parameter P9 not defined in the XML.</WARNING>\r\n<PARAMETERS>\r\n"
              "<PARAMETER name=\"P2\" value=\"7.50\"/>\r\n</PARAMETERS>\r\n</Quiverel>");
    EXPECT_TRUE(Logged("Parameter P9 not defined in the XML."));
    // Read from the feature class, not from the reply: P1 was stored although the reply leaves it
    // out, and P3, neither asked for nor the area, stayed null.
    const auto stored = watersheds->GetFeature(17);
    // Compared as float because the expected area is a single-precision number; its double would
    // not equal 12.3456 exactly.
    EXPECT_FLOAT_EQ(float(stored->Value("P1").ToDouble()), 12.3456f);
    EXPECT_EQ(stored->Value("P2").ToDouble(), 7.5);
    EXPECT_TRUE(stored->Value("P3").IsNull());

    // The area parameter asked for is written like any other, under its description.
    EXPECT_NE(Ask("CMD=COMPUTEPARAMS|OID=17|MOID=17|DATALOCATION=u1|PARAMS=P1")
                  .find("<PARAMETER name=\"Drainage area\" value=\"12.3\"/>"),
              std::string::npos);
}

TEST_F(ParamsServerTest, ComputeParamsAggregatesOverTheUpstreamUnits)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // The local part carries its own weight W = 10 and names units 2 and 3 as its upstream units;
    // the aggregated values go to the second, larger watershed.
    const auto local = AddWatershed(frame.Rectangle(2, 2, 8, 8),
                                    {{"RELATEDOIDS", Variant("2, 3")}, {"W", Variant(10.0)}});
    const auto global = AddWatershed(frame.Rectangle(2, 0, 20, 20), {});
    // One request covers the name rules: blanks are trimmed, case does not matter, the second
    // PRECIP is dropped, and an undefined name is escaped in the XML but logged as it is. The
    // reply lists P2, PRECIP, ELEVRANGE, which is the definitions' order and not that of PARAMS.
    const std::string reply =
        Ask("CMD=COMPUTEPARAMS|OID=" + std::to_string(local) + "|MOID=" + std::to_string(global) +
            "|DATALOCATION=u1|PARAMS= precip ,ElevRange,PRECIP,<b>,p2");
    // PRECIP: (2 x 10 + 4 x 30 + 6 x 60) / (10 + 30 + 60) = 5; ELEVRANGE: 1000 - 80 = 920; P2's
    // operation "sum" is no operation (names compare exactly), so it stays empty.
    EXPECT_EQ(reply, "<?xml version=\"1.0\"?>\r\n<Quiverel>\r\n<OID>" + std::to_string(local) +
                         "</OID>\r\n<MOID>" + std::to_string(global) +
                         "</MOID>\r\n<NERINID></NERINID>\r\n<HASOUTPUT>0</HASOUTPUT>\r\n"
                         "<WARNING>Parameter &lt;b&gt; not defined in the XML.</WARNING>\r\n"
                         "<PARAMETERS>\r\n<PARAMETER name=\"P2\" value=\"\"/>\r\n"
                         "<PARAMETER name=\"PRECIP\" value=\"5\"/>\r\n"
                         "<PARAMETER name=\"ELEVRANGE\" value=\"920\"/>\r\n"
                         "</PARAMETERS>\r\n</Quiverel>");
    const auto whole = watersheds->GetFeature(global);
    // The area was not asked for, yet it is summed over the local part and both units: 12.3456 + 5
    // + 7. The float is widened first because its rounding error, about 1e-7, is larger than the
    // tolerance of 1e-9.
    EXPECT_NEAR(whole->Value("P1").ToDouble(), double(12.3456f) + 5 + 7, 1e-9);
    EXPECT_EQ(whole->Value("PRECIP").ToDouble(), 5.0);
    EXPECT_EQ(whole->Value("ELEVRANGE").ToDouble(), 920.0);
    // The aggregation leaves the local part's own value alone: 2 here, against 5 in the whole
    // watershed.
    EXPECT_EQ(watersheds->GetFeature(local)->Value("PRECIP").ToDouble(), 2.0);
    // These three are logged without appearing in the reply's WARNING. ELEVRANGE fails for the
    // local part and still gets 920 from the aggregation.
    for (const std::string line :
         {"Raster not found for QvLayer . Parameter ELEVRANGE cannot be computed.",
          "Computation of parameter P2 failed during the global aggregation. Check that the "
          "fields used for the aggregation exist and are populated.",
          "Parameter <b> not defined in XML for aggregation."})
        EXPECT_TRUE(LoggedExactly(line + kStamp)) << line;
}

TEST_F(ParamsServerTest, ACustomOperationsOutputClassIsMadeBesideTheWatersheds)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const auto oid = std::to_string(AddWatershed(frame.Rectangle(2, 2, 8, 8), {}));
    // OID and MOID are the same here, so the local part is the whole watershed.
    const std::string reply =
        Ask("CMD=COMPUTEPARAMS|OID=" + oid + "|MOID=" + oid + "|DATALOCATION=u1|PARAMS=OUTP");
    EXPECT_NE(reply.find("<HASOUTPUT>1</HASOUTPUT>"), std::string::npos) << reply;
    auto workspace = platform::gdb::Workspace::Open((Folder() / "server.gpkg").string());
    EXPECT_TRUE(workspace->OpenFeatureClass("WshOutput"));
    // The new class must also be a layer of the focus map, not just a table in the workspace.
    EXPECT_TRUE(manager->pUtils()->GetpLayerByName(*app->Document()->FocusMap(), "WshOutput"));
    // As another program reads it: a polygon layer in the watersheds' coordinate system.
    FILE* pipe = popen(
        ("ogrinfo -ro -so '" + (Folder() / "server.gpkg").string() + "' WshOutput 2>&1").c_str(),
        "r");
    // fgets must not be given a null stream, so a failed popen ends the test here.
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // Reads pieces of at most 4095 characters until the end of the output; a longer line simply
    // arrives in several pieces.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for the command and returns its status. If ogrinfo is not installed the shell's
    // status is not 0 and the test fails, with the shell's message in output because of 2>&1.
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_NE(output.find("Geometry: Multi Polygon"), std::string::npos) << output;
    EXPECT_NE(output.find("UTM zone 11N"), std::string::npos) << output;
}

// A global operation that fails with an error of its own.
class FailingOperation final : public params::IWshParamOp
{
  public:
    std::int16_t Evaluate(framework::QvField&, const platform::raster::RasterDataset*,
                          const platform::raster::RasterDataset*, platform::geometry::Geometry&,
                          framework::common::dCollection&) override
    {
        // Does not throw, so a request gets past the local computation and fails later, in the
        // aggregation.
        return 0;
    }
    std::int16_t GetGlobalParameter(framework::QvField&, const platform::raster::RasterDataset*,
                                    const platform::raster::RasterDataset*,
                                    const platform::geometry::Geometry*,
                                    framework::common::dCollection&) override
    {
        // Both the number and the text come back in the log line that the tests expect: "4, The
        // disk is full."
        throw platform::Error(platform::errors::kIo, "TestOps.Failing", "The disk is full.");
    }
};

// The failure has to come after a value was written, otherwise the test would show nothing about
// undoing: P2 is computed first, and P3 then throws in the same edit.
TEST_F(ParamsServerTest, AFailedRequestKeepsNothingItWrote)
{
    // Registered before the server starts, under the name by which the operation is created; each
    // creation returns a new object.
    platform::com::ComponentRegistry::Instance().Register("TestOps.Failing", [] {
        return platform::com::ObjectPtr(std::make_shared<FailingOperation>());
    });
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const auto local = AddWatershed(frame.Rectangle(2, 2, 8, 8), {{"RELATEDOIDS", Variant("2,3")}});
    const auto global = AddWatershed(frame.Rectangle(2, 0, 20, 20), {});
    // P2 is computed into the local part, then P3's global operation fails.
    EXPECT_EQ(Ask("CMD=COMPUTEPARAMS|OID=" + std::to_string(local) +
                  "|MOID=" + std::to_string(global) + "|DATALOCATION=u1|PARAMS=P2,P3"),
              kError);
    // Step 51 is set just before AggregateParameters, so this position shows that the extraction
    // of step 50 had already finished.
    EXPECT_TRUE(
        LoggedExactly("From DoComputeParametersG: 4, The disk is full. LinePosition=51" + kStamp));
    // Null in both watersheds: the P2 computed into the local part is gone, and the whole
    // watershed never received one.
    EXPECT_TRUE(watersheds->GetFeature(local)->Value("P2").IsNull());
    EXPECT_TRUE(watersheds->GetFeature(global)->Value("P2").IsNull());
}

TEST_F(ParamsServerTest, ComputeParamsRefusesWhatItCannotAnswer)
{
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // RELATEDOIDS holds text that is no list of object ids; the last case expects it to be refused
    // with that text in the log.
    const auto local = std::to_string(
        AddWatershed(frame.Rectangle(2, 2, 8, 8), {{"RELATEDOIDS", Variant("2) OR (1=1")}}));
    const auto global = std::to_string(AddWatershed(frame.Rectangle(2, 0, 20, 20), {}));
    struct Case {
        std::string request, logged;
    };
    // Each case is a request and the line it must log. An empty line means that just the error
    // reply is checked, as for the three DATALOCATION values with a slash or a colon in them.
    const std::vector<Case> cases = {
        {"OID=99|MOID=99|DATALOCATION=u1", "OBJECTID=99 returns nothing."},
        {"OID=" + local + "|MOID=" + local + "|DATALOCATION=../u1", ""},
        {"OID=" + local + "|MOID=" + local + "|DATALOCATION=a/b", ""},
        {"OID=" + local + "|MOID=" + local + "|DATALOCATION=C:x", ""},
        {"OID=" + local + "|MOID=" + global + "|DATALOCATION=u1",
         "RELATEDOIDS 2) OR (1=1 is not a list of object ids."},
    };
    for (const auto& [request, logged] : cases) {
        SCOPED_TRACE(request);
        // Every case asks for P2, which is defined, so the refusal does not come from the
        // parameter name.
        EXPECT_EQ(Ask("CMD=COMPUTEPARAMS|" + request + "|PARAMS=P2"), kError);
        if (!logged.empty()) {
            EXPECT_TRUE(LoggedExactly(logged + kStamp));
        }
    }
    // Nothing was computed into the stored watershed.
    EXPECT_TRUE(watersheds->GetFeature(std::stoll(local))->Value("P2").IsNull());
}

// The server's classes in a GeoPackage and in a multi-user database: what a request stores is
// kept when it succeeds and discarded when it fails, and on the multi-user database it is
// edited in the host's editor, whose listeners hear of it; a host that is editing there
// refuses the request.
class ParamsEditing : public ParamsServerTest,
                      public ::testing::WithParamInterface<platform::gdb::WorkspaceKind>
{
  protected:
    // Gives the host its editor before the server starts; the test later finds it with FindEditor
    // and listens to it.
    void RegisterBefore(platform::com::ComponentRegistry& registry) override
    {
        platform::host::RegisterEditor(registry, platform::host::ComponentCategories::Instance());
    }
    // Runs before the fixture is destroyed, so whatever the base class releases here is released
    // while m_schema still exists.
    void TearDown() override { ParamsServerTest::TearDown(); }
    /// The multi-user database of a fresh schema; false without a test server.
    bool UseMultiUserDatabase()
    {
        // Without a test server the caller skips the test instead of failing it.
        if (!m_schema.Available())
            return false;
        // Must be set before StartServer, which the test calls afterwards; the file written here
        // leads to the fresh schema.
        serverConnection = (Folder() / "server.dembrel").string();
        platform::gdb::ConnectionFile::FromConnInfo(platform::testkit::TestSchema::ConnInfo(),
                                                    m_schema.Name())
            .Write(serverConnection);
        return true;
    }

  private:
    platform::testkit::TestSchema m_schema; // dropped when the test is over
};

/// What the host's editor tells: sessions started and stopped, operations stopped by name.
class EditRecord final : public platform::host::IEditEvents
{
  public:
    // Keeps a reference, so the editor must outlive the record. The test declares the editor
    // first, and its own pointer to it is therefore released last.
    explicit EditRecord(platform::host::Editor& editor) : m_editor(editor) {}
    void OnStartEditing() override { events.push_back("start"); }
    void OnChange() override
    {
        // The event carries no name, so the latest entry of the editor's operation list is taken;
        // an empty list records "operation " with nothing after it.
        const auto names = m_editor.OperationNames();
        events.push_back("operation " + (names.empty() ? std::string() : names.back()));
    }
    void OnStopEditing(bool save) override { events.push_back(save ? "saved" : "discarded"); }
    std::vector<std::string> events;

  private:
    platform::host::Editor& m_editor;
};

// Runs once for each kind of workspace. One request succeeds and one fails in its aggregation; the
// stored values must come out the same on both kinds, while the editor's events differ.
TEST_P(ParamsEditing, AStoredWatershedIsEditedAsItsWorkspaceNeeds)
{
    const bool multiUser = GetParam() == platform::gdb::WorkspaceKind::MultiUserDatabase;
    if (multiUser && !UseMultiUserDatabase())
        GTEST_SKIP() << "QV_TEST_PG names no test database (scripts/with-test-database.sh)";
    platform::com::ComponentRegistry::Instance().Register("TestOps.Failing", [] {
        return platform::com::ObjectPtr(std::make_shared<FailingOperation>());
    });
    ASSERT_NO_FATAL_FAILURE(StartServer());
    // Makes sure that the server really opened the kind under test, since the expected events
    // depend on it.
    ASSERT_EQ(watersheds->GetWorkspace()->Kind(), GetParam());
    const auto kept = AddWatershed(frame.Rectangle(2, 2, 8, 8), {});
    const auto lost = AddWatershed(frame.Rectangle(2, 2, 8, 8), {{"RELATEDOIDS", Variant("2,3")}});
    const auto lostGlobal = AddWatershed(frame.Rectangle(2, 0, 20, 20), {});
    auto editor = platform::host::FindEditor(*app);
    ASSERT_TRUE(editor);
    auto record = std::make_shared<EditRecord>(*editor);
    // Connected after the watersheds are added, so the record holds events of the requests and
    // none of the preparation.
    editor->Connect(record);

    const auto request = [](std::int64_t oid, std::int64_t moid, const char* params) {
        return "CMD=COMPUTEPARAMS|OID=" + std::to_string(oid) + "|MOID=" + std::to_string(moid) +
               "|DATALOCATION=u1|PARAMS=" + params;
    };
    // OID equals MOID, so nothing is aggregated from upstream units and P3's failing operation is
    // not involved.
    const std::string answer = Ask(request(kept, kept, "P2"));
    EXPECT_NE(answer.find("<PARAMETER name=\"P2\" value=\"7.50\"/>"), std::string::npos) << answer;
    // P2 is computed into the local part, then P3's global operation fails.
    EXPECT_EQ(Ask(request(lost, lostGlobal, "P2,P3")), kError);
    // As another program on another connection reads them.
    auto stored = platform::gdb::Workspace::Open(ServerPath())->OpenFeatureClass("GlobalWatershed");
    // Read through a workspace opened anew, so a value that the server merely held in memory would
    // not pass.
    EXPECT_EQ(stored->GetFeature(kept)->Value("P2").ToDouble(), 7.5);
    EXPECT_TRUE(stored->GetFeature(lost)->Value("P2").IsNull());
    EXPECT_TRUE(stored->GetFeature(lostGlobal)->Value("P2").IsNull());
    // Three events for each request: the successful one stops its operation and saves, the failed
    // one cancels its operation and discards the session.
    const std::vector<std::string> edited = {"start", "operation editor stopped",    "saved",
                                             "start", "operation editing cancelled", "discarded"};
    // On the GeoPackage the host's editor takes no part, so the record must stay empty although
    // the values are stored and discarded in the same way.
    EXPECT_EQ(record->events, multiUser ? edited : std::vector<std::string>{});
    if (!multiUser)
        return;

    // The user edits the database: the request stores nothing and says why in the log.
    editor->StartEditing(platform::gdb::Workspace::Open(ServerPath()));
    // Asks for P2 with OID equal to MOID, the same form of request that succeeded above, so the
    // open session is what makes it fail.
    EXPECT_EQ(Ask(request(lost, lost, "P2")), kError);
    // Position 45 is the step at which WatershedEdit is created, before the extraction, so no
    // value has been computed into the watershed yet.
    EXPECT_TRUE(LoggedExactly("From DoComputeParametersG: 3, The host is editing " + ServerPath() +
                              ": the request stores nothing while it does. LinePosition=45" +
                              kStamp));
    // Ends the user's session without saving; the check after it then sees what is stored in the
    // database itself.
    editor->StopEditing(false);
    EXPECT_TRUE(stored->GetFeature(lost)->Value("P2").IsNull());
}

INSTANTIATE_TEST_SUITE_P(Workspaces, ParamsEditing,
                         ::testing::Values(platform::gdb::WorkspaceKind::PersonalGeodatabase,
                                           platform::gdb::WorkspaceKind::MultiUserDatabase),
                         [](const auto& kind) {
                             // The returned text becomes part of the test's name, where GoogleTest
                             // accepts letters, digits and underscores, for example
                             // Workspaces/ParamsEditing.AStoredWatershedIsEditedAsItsWorkspaceNeeds/GeoPackage.
                             return kind.param == platform::gdb::WorkspaceKind::MultiUserDatabase
                                        ? "MultiUserDatabase"
                                        : "GeoPackage";
                         });

} // namespace
} // namespace basin::server
