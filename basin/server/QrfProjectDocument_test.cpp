/*
 * Checks ComposeXMLString against real database files rather than mocks. The fixture writes a
 * regression library and a schema database into a temporary folder, opens the library and fills
 * three fields, of which one has no value. The tests then pass region entries as pairs of
 * identifier and area, and compare the whole document text, the single-region documents, the
 * warnings and what was written back into the request. Log lines are collected in the fixture, so
 * a test can tell a silent success from a reported failure.
 */
#include "basin/server/QrfProjectDocument.h"
#include "basin/server/RegressionTestData.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "platform/outside/QrfProject.h"
#include "platform/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace basin::server
{
namespace
{

using namespace testing_support;

class QrfDocument : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The fixture data has to be on disk before OpenDatabase runs. Files are written as
        // ".sqlite" but opened by their ".mdb" names, which platform/db resolves to the file
        // beside them.
        platform::outside::testing_support::RegressionFixture fixture;
        // A parameter of North that GISParameters does not map.
        fixture.extra = {"INSERT INTO [PARAMETERS ] VALUES (4, 'FOR', 12, 0, 100, 'percent', 0)"};
        platform::outside::testing_support::WriteRegressionDatabase(
            (folder / "QuiverelDb.sqlite").string(), fixture);
        project.OpenDatabase((folder / "QuiverelDb.mdb").string());
        WriteSchemaDatabase((folder / "Nerin.sqlite").string());
        // Filled by position: the library, the schema database path, then the identifier of the
        // region to leave out. The pointer refers to the fixture's own project, so both live
        // equally long.
        sources = {&project, (folder / "Nerin.mdb").string(), "363"};
        // The tag serves both as the field's name and as its key in the collection, which is how
        // the second test finds the fields again.
        const auto add = [&](const char* tag, const char* value, const char* params) {
            auto field = framework::QvFields::Create(tag, 1);
            field->SetValue(value);
            field->SetAdditionalParams(params);
            fields.Add(field, tag);
        };
        add("DrainageArea", "40.7", "ISWATERSHEDAREA=1");
        add("Precip", "41.789", "");
        // The empty value is deliberate: it is what produces the SL warning and stops the
        // regression in the first test.
        add("Slope", "", "");
        request.sAreaParamTag = "DrainageArea";
        request.log = [this](const std::string& line) { log.push_back(line); };
    }

    // Declared first and therefore destroyed last, after the project that has a database open
    // inside it.
    platform::testkit::TempFolder folder{"qrfdoc"};
    platform::outside::QrfProject project;
    QrfDocumentSources sources;
    framework::QvFields fields;
    ParamsRequest request;
    std::vector<std::string> log;
};

TEST_F(QrfDocument, TwoRegionsGiveTheDocumentAndOneDocumentPerRegion)
{
    std::string warnings;
    NamedDocuments single;
    const std::string document = ComposeXMLString(fields, {{"12", "30.45678"}, {"7", "10.2"}},
                                                  " XX", warnings, single, request, sources);
    // Both kinds of document share this frame: 30.5 for North and 10.2 for South add up to 40.7,
    // and a single-region document carries that same total.
    const std::string head = "<QRFproject state=\" XX\">\r\n<QRFScenario area=\"40.7\">\r\n";
    const std::string tail = "\r\n</QRFScenario>\r\n</QRFproject>";
    EXPECT_EQ(document, head +
                            "<QRFRegion name=\"North\" DA=\"30.5\" PREC=\"41.8\" FOR=\"\"/>\r\n"
                            "<QRFRegion name=\"South\" DA=\"10.2\" SL=\"\"/>" +
                            tail);
    // The unmapped FOR has no attribute there, and the area is the whole watershed's.
    EXPECT_EQ(single,
              (NamedDocuments{
                  {"North", head + "<QRFRegion name=\"North\" DA=\"40.7\" PREC=\"41.8\"/>" + tail},
                  {"South", head + "<QRFRegion name=\"South\" DA=\"40.7\" SL=\"\"/>" + tail}}));
    // FOR is missing from the keys because it has no mapping. DA holds 30.5, the area of the first
    // entry, not South's 10.2; the areas by region are kept in dRegionAreas.
    EXPECT_EQ(request.dParamValues->ReturnKeys(), (std::vector<std::string>{"DA", "PREC", "SL"}));
    EXPECT_EQ(request.dParamValues->GetValueString("DA"), "30.5");
    EXPECT_EQ(request.dParamValues->GetValueString("PREC"), "41.8");
    EXPECT_EQ(request.dRegionAreas->GetValueString("North"), "30.5");
    EXPECT_EQ(request.dRegionAreas->GetValueString("South"), "10.2");
    EXPECT_EQ(request.sAreaParamCode, "DA");
    // Only SL is reported. FOR is blank in the document too, but without a mapping it causes no
    // warning.
    EXPECT_EQ(warnings, "\r\n<WARNING msg=\"Parameter SL could not be computed.\"/>");
    EXPECT_FALSE(request.bRunRegression);
    EXPECT_TRUE(log.empty());
}

TEST_F(QrfDocument, UndefinedAndUnknownRegionsCountInTheTotalOnly)
{
    // A value that is not a number passes through unrounded, and its ampersand shows the escaping.
    fields.GetQvFieldByTagName("Precip")->SetValue("a&b");
    fields.GetQvFieldByTagName("DrainageArea")
        ->SetAdditionalParams("ISWATERSHEDAREA=1;FORMAT=0.00");
    std::string warnings;
    NamedDocuments single;
    // With the format 0.00 the total is 30.46 + 1 + 2 = 33.46, although 363 (undefined) and 99
    // (unknown) get no region line.
    const std::string document =
        ComposeXMLString(fields, {{"12", "30.45678"}, {"363", "1"}, {"99", "2"}}, " XX", warnings,
                         single, request, sources);
    EXPECT_EQ(document, "<QRFproject state=\" XX\">\r\n<QRFScenario area=\"33.46\">\r\n"
                        "<QRFRegion name=\"North\" DA=\"30.46\" PREC=\"a&amp;b\" FOR=\"\"/>\r\n"
                        "</QRFScenario>\r\n</QRFproject>");
    // Three entries were passed, so single-region documents are made, but only North was written.
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(request.bRunRegression);

    // Without the schema database the document fails as a whole.
    sources.schemaDatabase = (folder / "none.mdb").string();
    EXPECT_EQ(ComposeXMLString(fields, {{"12", "3"}}, " XX", warnings, single, request, sources),
              "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Error in ComposeXMLString: ", 0), 0u) << log[0];
}

} // namespace
} // namespace basin::server
