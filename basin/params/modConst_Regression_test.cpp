// The regression procedures that read the configuration: region numbers, the workbook's path
// and the regression tools' layer lists.
#include "basin/params/ParamsTestData.h"
#include "basin/params/modConst.h"

#include <fstream>

namespace basin::params
{
namespace
{

using testing_support::HostTest;

// Each test hands Bind an XML fragment and only then uses the manager. Bind may be called
// repeatedly within a test, since every call rewrites the configuration file.
class RegressionSettings : public HostTest
{
  protected:
    /// The library's configuration with QRFParams holding these elements, bound.
    void Bind(const std::string& settings)
    {
        const auto lib = Folder() / "lib";
        std::filesystem::create_directories(lib);
        // The trailing slash matters because the workbook lookup joins folder and file name by
        // plain concatenation. The folder is set and the file written before the framework is
        // bound, as BindFramework is passed only the configuration's file name.
        Basinkit9Context::Instance().sDllPath = lib.string() + "/";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it. The settings are inserted unescaped and have to be
        // well-formed XML.
        std::ofstream(lib / "QuellithTools.xml")
            << "<?xml version=\"1.0\"?>\n<QuellithTools><ProgParams><QvFunctions>"
               "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
            << settings << "</QvFunction></QvFunctions></ProgParams></QuellithTools>\n";
        // A failed ASSERT only leaves Bind itself, which is why the tests wrap their calls in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NO_FATAL_FAILURE(StartHost());
        ASSERT_TRUE(modConst::BindFramework(*app, modConst::kConfigurationFile));
    }
    // Tags are collected in list order, so comparing the result also checks the order of the
    // layers.
    static std::vector<std::string> Tags(const framework::QvLayers& layers)
    {
        std::vector<std::string> tags;
        for (const auto& layer : layers)
            tags.push_back(layer->TagName());
        return tags;
    }
};

TEST_F(RegressionSettings, RegionNumbersAreValueMinusBaseTheBaseReadOnceWhenNegative)
{
    // The field base is what the caller passes in, baseAfter what its variable must hold after the
    // call.
    struct Case {
        std::string setting;
        std::int32_t value, base;
        std::int32_t region, baseAfter;
    };
    // With setting "500", value 502 and base -1, the base is read and stored as 500 and the region
    // is 2. With "abc" or an empty setting nothing replaces -1, so subtracting it raises the value
    // by one.
    const std::vector<Case> cases = {
        {"486", 487, -1, 1, 486},  {"500", 502, -1, 2, 500},
        {"abc", 487, -1, 488, -1}, // not a number: the base stays
        {"", 493, -1, 494, -1},    {"486", 493, 486, 7, 486},
        {"100", 493, 486, 7, 486}, // a base of the caller's own is not replaced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting + " " + std::to_string(c.value));
        ASSERT_NO_FATAL_FAILURE(Bind("<REGIONIDBASE>" + c.setting + "</REGIONIDBASE>"));
        // The function writes through its reference, so each case works on its own copy.
        std::int32_t base = c.base;
        EXPECT_EQ(modConst::GetRegressionRegionID(manager.get(), c.value, base), c.region);
        EXPECT_EQ(base, c.baseAfter);
    }
    // Without a manager nothing is read.
    std::int32_t base = -1;
    EXPECT_EQ(modConst::GetRegressionRegionID(nullptr, 487, base), 488);
    EXPECT_EQ(base, -1);
}

TEST_F(RegressionSettings, TheWorkbookIsTheConfiguredFileOrTheDefaultBesideTheLibrary)
{
    const auto lib = Folder() / "lib";
    // This folder exists beside the library, so the "sub" case fails on the kind of entry, not on
    // a missing path.
    std::filesystem::create_directories(lib / "sub");
    // This file lies outside the library folder and is therefore found only by its full path.
    std::ofstream(Folder() / "own.xlsx") << "x";
    std::ofstream(lib / "beside.xlsx") << "x";
    const std::string library = lib.string() + "/";
    const std::string own = (Folder() / "own.xlsx").string();
    // No default workbook is created here, so the cases expecting it also show that its path is
    // returned whether or not the file exists.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", library + "RegressionCalculator.xlsx"},
        {own, own},
        {"beside.xlsx", library + "beside.xlsx"},
        {"missing.xlsx", library + "RegressionCalculator.xlsx"},
        {"sub", library + "RegressionCalculator.xlsx"}, // a folder is no workbook
    };
    for (const auto& [setting, expected] : cases) {
        SCOPED_TRACE(setting);
        ASSERT_NO_FATAL_FAILURE(Bind("<EXCELDOCLOCATION>" + setting + "</EXCELDOCLOCATION>"));
        EXPECT_EQ(modConst::GetRegressionWorkbookPath(*manager), expected);
    }
}

TEST_F(RegressionSettings, ControlLayersAreFollowedByTheParametersNewNestedLayers)
{
    const std::string control = "<QvLayers TagName=\"CONTROLLAYERS\">"
                                "<QvLayer TagName=\"WATERSHED\" Name=\"Watersheds\"/>"
                                "<QvLayer TagName=\"QRFIDRegions\" Name=\"Regions\"/>"
                                "</QvLayers>";
    // QRFIDRegions repeats a control layer's tag under another name, PrecipGrid is new, and DA has
    // no nested layers at all, which exercises the skip for such fields.
    const std::string fields =
        "<QvFields TagName=\"QRFFIELDS\">"
        "<QvField TagName=\"PRECIP\" Name=\"PRECIP\"><QvLayers>"
        "<QvLayer TagName=\"QRFIDRegions\" Name=\"Other regions\"/>"
        "<QvLayer TagName=\"PrecipGrid\" Name=\"Precipitation\"/></QvLayers></QvField>"
        "<QvField TagName=\"DA\" Name=\"DA\"/>"
        "</QvFields>";
    ASSERT_NO_FATAL_FAILURE(Bind(control + fields));
    const auto layers = modConst::GetControlLayers(*manager);
    ASSERT_TRUE(layers);
    EXPECT_EQ(Tags(*layers), (std::vector<std::string>{"WATERSHED", "QRFIDRegions", "PrecipGrid"}));
    // The name tells which of the two layers with this tag was kept: the control layer, not the
    // nested "Other regions".
    EXPECT_EQ(layers->GetQvLayerByTagName("QRFIDRegions")->Name(), "Regions");

    // Either node missing: nothing.
    ASSERT_NO_FATAL_FAILURE(Bind(control));
    EXPECT_FALSE(modConst::GetControlLayers(*manager));
    ASSERT_NO_FATAL_FAILURE(Bind(fields));
    EXPECT_FALSE(modConst::GetControlLayers(*manager));
}

TEST_F(RegressionSettings, GageExtrapolationLayersAreTheQvLayersElementOfItsParameter)
{
    // The Other element comes first to show that the layer list is found by its element name, not
    // by its position.
    ASSERT_NO_FATAL_FAILURE(Bind(
        "<LPGAGEEXTR_PARAMS><Other/><QvLayers><QvLayer TagName=\"GAGES\" Name=\"Gages\"/>"
        "<QvLayer TagName=\"WATERSHED\" Name=\"Watersheds\"/></QvLayers></LPGAGEEXTR_PARAMS>"));
    const auto layers = modConst::GetGageExtrapolationLayers(*manager);
    ASSERT_TRUE(layers);
    EXPECT_EQ(Tags(*layers), (std::vector<std::string>{"GAGES", "WATERSHED"}));

    // The first case lacks the parameter altogether. The second has the list in lower case, which
    // must not match, since element names are compared exactly.
    for (const std::string settings :
         {"", "<LPGAGEEXTR_PARAMS><qvlayers><QvLayer TagName=\"GAGES\"/></qvlayers>"
              "</LPGAGEEXTR_PARAMS>"}) {
        SCOPED_TRACE(settings);
        ASSERT_NO_FATAL_FAILURE(Bind(settings));
        EXPECT_FALSE(modConst::GetGageExtrapolationLayers(*manager));
    }
}

} // namespace
} // namespace basin::params
