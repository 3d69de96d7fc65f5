// "QRF Ostrel" through the host: region shares folded as configured and equal to GEOS areas,
// the hydrologic region of the outlet point, parameters equal to plain reference computations,
// the preselection from the regions' parameter table, and runs that end early or are
// cancelled leaving the watersheds as they were.
#include "basin/regression/QRFGetParameters.h"
#include "basin/regression/RegressionCommandsTestData.h"
#include "platform/host/CancelTracker.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;
using params::testing_support::StatisticsInside;

// Kept apart from the parameters so that a test can pass an empty string for this node and provoke
// the error about the missing CONTROLLAYERS.
const std::string kControlLayers = R"(
  <QvLayers TagName="CONTROLLAYERS">
    <QvLayer TagName="WATERSHED" Name="WATERSHED" LayerType="0" ShapeType="4"/>
    <QvLayer TagName="QRFIDRegions" Name="QRFIDRegions" LayerType="0" ShapeType="4"/>
    <QvLayer TagName="WATERSHEDPOINT" Name="WATERSHEDPOINT" LayerType="0" ShapeType="1"/>
  </QvLayers>)";

// The mean elevation over the grid and the area in square kilometres by an operation.
const std::string kParameters = R"(
  <QvFields TagName="QRFFIELDS">
    <QvField TagName="ELEV" Name="ELEV" Desc="ELEV" Type="3"
             AdditionalParams="COMPMETHOD=MEAN;QVLAYER=RawDEM"/>
    <QvField TagName="DA" Name="DA" Desc="DA" Type="3"
             AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.AreaOp;UNITS=KM2"/>
  </QvFields>)";

// Builds the QRFParams node. An empty parameters or control argument leaves that node out
// altogether, which is how the bad-input cases are made. The settings are plain child elements, so
// a setting that is not passed is absent, not empty.
std::string Function(const std::string& settings, const std::string& parameters = kParameters,
                     const std::string& control = kControlLayers)
{
    return "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">" + settings + control +
           parameters + "</QvFunction>\n";
}

// The order fixes the indices the tests use: 0 is ELEV, 1 is DA, 2 to 6 are A1 to A5, 7 is A7 and
// 8 is HYD_AREA. A field inserted in the middle shifts the literal indices and the loop bounds in
// ExpectShares.
const std::vector<std::string> kWritten = {"ELEV", "DA", "A1", "A2",      "A3",
                                           "A4",   "A5", "A7", "HYD_AREA"};

// The tests follow one order: Configure writes the settings, MakeData the layers, Open the
// document, then the answers to forms and message boxes are queued, and Click runs the command.
// The answers must come before Click because the command shows its dialogs while OnClick is still
// running.
class RegressionParameters : public RegressionTest
{
  protected:
    void Click()
    {
        // A new command for each click, so nothing one run keeps in its object can reach the next.
        // OnCreate comes first because it hands the command the application it works on.
        auto command = std::make_shared<QRFGetParameters>();
        command->OnCreate(app);
        command->OnClick();
    }
    // Reads the stored file through OGR rather than through the application, so edits that were
    // never saved do not show. The key is the feature id, and a null field comes back as an empty
    // optional.
    std::map<std::int64_t, std::vector<std::optional<std::string>>> Written() const
    {
        return OgrValues(Folder() / "basin.gpkg", "Watersheds", kWritten);
    }
    /// A run of one watershed whose outlet lies in its middle: the values GDAL reads back.
    std::vector<std::optional<std::string>> RunOne(const std::string& settings,
                                                   const std::vector<Region>& regions)
    {
        Configure(Function(settings));
        MakeData({{101, Box(2, 2, 12, 12)}}, regions, {{101, {7, 7}}});
        Open(DataLayers());
        ui().WhenFormShows("frmSelection").Press("cmdOK");
        // The question about an empty selection is not expected here, although nothing is
        // selected: the layer holds a single watershed. The tests with several watersheds do queue
        // an answer for it.
        ui().AnswerMessageBox(platform::ui::kOk, "Parameters extraction successfully completed.");
        Click();
        // A queued answer left over means that a dialog the test expected never appeared.
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        return Written().at(1);
    }
};

// A1 to A5 hold the expected shares or 0; A7, which the run does not clear, holds its share
// or nothing.
void ExpectShares(const std::vector<std::optional<std::string>>& values,
                  const std::map<std::string, double>& shares)
{
    // Starts at 2 to skip ELEV and DA and stops at 7, before HYD_AREA, which is text and would not
    // pass through std::stod.
    for (std::size_t i = 2; i <= 7; ++i) {
        SCOPED_TRACE(kWritten[i]);
        const auto share = shares.find(kWritten[i]);
        // A null A7 and an A7 of 0 are different results: without a share the field must still be
        // null, whereas A1 to A5 must then hold 0.
        if (kWritten[i] == "A7" && share == shares.end()) {
            EXPECT_FALSE(values[i]);
            continue;
        }
        // Guards the dereference below. A failed ASSERT leaves only this helper, so the calling
        // test goes on with its own checks.
        ASSERT_TRUE(values[i]);
        EXPECT_NEAR(std::stod(*values[i]), share == shares.end() ? 0.0 : share->second, 1e-9);
    }
}

// A region over the columns col0 to col1 of every row.
Region Columns(std::int32_t value, double col0, double col1, std::string hydArea = "")
{
    // The rows from -1 to 41 reach beyond the watersheds used with this helper, so a region's
    // share depends on its columns alone.
    return {value, std::move(hydArea), Box(col0, -1, col1, 41)};
}

// RunOne's watershed spans columns 2 to 12, so a region covering the columns a to b inside it has
// the share (b - a) / 10. The outlet is at (7, 7).
TEST_F(RegressionParameters, SmallRegionsFoldIntoTheLargestAsTheThresholdSays)
{
    struct Case {
        std::string name;
        std::string settings;
        // Stored order matters for ties. With the threshold 0.2, region 488 covers columns 11 to
        // 12 (10 %), while 487 and 489 cover 4.5 columns each (45 %). The 10 % goes to 487, which
        // is stored before 489, giving A1 = 55 and A3 = 45.
        std::vector<Region> regions;
        std::map<std::string, double> shares; ///< of A1..A5, A7; the others hold 0
        // Follows the outlet, not the largest share. In the 0.45 case A1 takes 100, yet the code
        // is "12", because column 7 lies in region 488. Where a region has no code of its own, its
        // number less the base is expected: 489 - 486 = 3.
        std::string hydArea;
    };
    // The boundary at 11.7 leaves 9.7 of the 10 columns in region 488 and 0.3 in region 490, hence
    // 97 % for A2 and 3 % for A4.
    const std::vector<Region> split97 = {Columns(488, -1, 11.7), Columns(490, 11.7, 41, "9")};
    // The threshold is a fraction: 0.05 means 5 %, so the 3 % share is folded and A2 becomes 100.
    // A working 0.5 would fold it as well, so the unfolded result shows that 0.5, like 5 or a
    // word, counts as no threshold, while 0.45 is still applied. In that case the shares are 40,
    // 35 and 25 %, all below the threshold, and the largest receives the rest.
    const std::vector<Case> cases = {
        {"3 % folded at 0.05",
         "<RegionThresholdPct>0.05</RegionThresholdPct>",
         split97,
         {{"A2", 100}},
         "2"},
        {"0.5 folds nothing",
         "<RegionThresholdPct>0.5</RegionThresholdPct>",
         split97,
         {{"A2", 97}, {"A4", 3}},
         "2"},
        {"5 folds nothing",
         "<RegionThresholdPct>5</RegionThresholdPct>",
         split97,
         {{"A2", 97}, {"A4", 3}},
         "2"},
        {"a word folds nothing",
         "<RegionThresholdPct>some</RegionThresholdPct>",
         split97,
         {{"A2", 97}, {"A4", 3}},
         "2"},
        {"the largest is never folded away",
         "<RegionThresholdPct>0.45</RegionThresholdPct>",
         {Columns(487, -1, 6), Columns(488, 6, 9.5, "12"), Columns(489, 9.5, 41)},
         {{"A1", 100}},
         "12"},
        {"a small region met first, then two equal largest: the earlier of them receives",
         "<RegionThresholdPct>0.2</RegionThresholdPct>",
         {Columns(488, 11, 41), Columns(487, -1, 6.5), Columns(489, 6.5, 11)},
         {{"A1", 55}, {"A3", 45}},
         "3"},
        {"an outlet on the boundary of two regions: the one stored first",
         "",
         {Columns(489, 7, 41, "9"), Columns(488, -1, 7, "8")},
         {{"A2", 50}, {"A3", 50}},
         "9"},
        {"region 7 of the default base", "", {Columns(493, -1, 41)}, {{"A7", 100}}, "7"},
        {"base 500",
         "<REGIONIDBASE>500</REGIONIDBASE>",
         {Columns(502, -1, 41)},
         {{"A2", 100}},
         "2"},
        {"a base that is no number",
         "<REGIONIDBASE>x</REGIONIDBASE>",
         {Columns(489, -1, 41)},
         {{"A3", 100}},
         "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto values = RunOne(c.settings, c.regions);
        ExpectShares(values, c.shares);
        EXPECT_EQ(values[8], c.hydArea);
    }
}

TEST_F(RegressionParameters, SharesAreGeosAreasAndParametersThePlainComputations)
{
    // The expected shares below are computed without folding, so the shapes must give no region a
    // share between 0 and 1 % of a watershed. Keep to this when changing corners.
    Configure(Function("<RegionThresholdPct>0.01</RegionThresholdPct>"));
    // A slanted region boundary through the first watershed, a concave second one, a third
    // outside every region (its outlet in one all the same) and a fourth without an outlet.
    const std::vector<Watershed> watersheds = {
        {101, {{2.3, 2.4}, {14.6, 2.1}, {14.2, 12.7}, {2.6, 12.3}}},
        {102, {{16.2, 3.1}, {35.7, 3.4}, {35.2, 10.6}, {24.4, 11.2}, {23.9, 30.3}, {16.6, 29.8}}},
        {103, Box(3, 30, 8, 36)},
        {104, Box(9, 18, 14, 24)},
    };
    const std::vector<Region> regions = {
        {488, "21", {{-1, -1}, {9.1, -1}, {5.3, 28}, {-1, 28}}},
        {489, "", {{9.1, -1}, {41, -1}, {41, 14.2}, {5.3, 28}}},
        {490, "", {{5.3, 28}, {41, 14.2}, {41, 29}, {20, 29}}},
        {491, "", Box(30, 33, 40, 40)},
    };
    // Outlets are matched by identifier, not by position. The outlet of 103 lies far outside its
    // watershed, in region 491, and still gives it a code. The outlet 999 lies inside watershed
    // 104 but must not be taken for it.
    MakeData(watersheds, regions,
             {{101, {5, 6}}, {102, {20, 10}}, {103, {35, 36}}, {999, {10, 20}}});
    Open(DataLayers());
    ui().WhenFormShows("frmSelection").Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk,
                          "No feature is selected in layer Watersheds\r\nThe selected "
                          "parameter(s) will be calculated for all features in Watersheds");
    ui().AnswerMessageBox(platform::ui::kOk, "Parameters extraction successfully completed.");
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(platform::sys::TempPath()) / "logfile.log"));

    const auto written = Written();
    ASSERT_EQ(written.size(), watersheds.size());
    for (std::size_t w = 0; w < watersheds.size(); ++w) {
        SCOPED_TRACE(watersheds[w].nerinId);
        const auto polygon = surface->Polygon({watersheds[w].corners});
        // Feature ids start at 1 and follow the order of the vector, so watershed w is row w + 1.
        const auto& values = written.at(std::int64_t(w + 1));
        // The regions' shares: GEOS intersection areas over the watershed's area.
        std::map<std::string, double> expected;
        for (const auto& region : regions) {
            const double area =
                polygon.Intersection(surface->Polygon({region.corners}), geometry::Dimension::Areas)
                    .Area();
            // A region that does not overlap the watershed stays out of the map, so ExpectShares
            // wants 0 for it. The divisor is the whole watershed's area, so the shares need not
            // add up to 100: the top of the second watershed rises above region 490.
            if (area > 0)
                expected["A" + std::to_string(region.value - 486)] = area / polygon.Area() * 100.0;
        }
        ExpectShares(values, expected);
        // This test makes no parameter table and leaves PROCESSALLFIELDS out, yet both parameters
        // must be written.
        ASSERT_TRUE(values[0] && values[1]);
        EXPECT_NEAR(std::stod(*values[0]), StatisticsInside(surface->dem, polygon).Mean(), 1e-6);
        EXPECT_NEAR(std::stod(*values[1]), polygon.Area() / 1e6, 1e-9);
    }
    // Makes sure the test data does its work: if the boundary missed the first watershed, the
    // comparison above would still pass without a split having been tested.
    EXPECT_GT(std::stod(*written.at(1)[3]), 0.0); // the slanted boundary splits the first
    EXPECT_GT(std::stod(*written.at(1)[4]), 0.0);
    // The code of the region under the outlet: its own, else its number.
    EXPECT_EQ(written.at(1)[8], "21");
    EXPECT_EQ(written.at(2)[8], "3");
    EXPECT_EQ(written.at(3)[8], "5");
    EXPECT_EQ(written.at(4)[8], "old"); // no outlet drains it
}

TEST_F(RegressionParameters, TheRegionsParameterTableChoosesTheParametersOffered)
{
    struct Case {
        std::string name;
        std::string settings;
        std::vector<Region> regions;
        // Both false means that nothing is preselected in the form, so the run cannot get past it.
        bool elev, da; ///< written
    };
    // The watershed lies in columns 2 to 12, so the last case, with region 488 from column 30,
    // meets no region even though the table lists 488. With "yes" the result is the same as
    // without the setting: the table decides and only ELEV is written.
    const std::vector<Case> cases = {
        {"the region's parameter", "", {Columns(488, -1, 41)}, true, false},
        {"another region's parameter", "", {Columns(490, -1, 41)}, false, true},
        {"a region the table does not list", "", {Columns(491, -1, 41)}, false, false},
        {"every parameter",
         "<PROCESSALLFIELDS>2</PROCESSALLFIELDS>",
         {Columns(488, -1, 41)},
         true,
         true},
        {"a word is no number",
         "<PROCESSALLFIELDS>yes</PROCESSALLFIELDS>",
         {Columns(488, -1, 41)},
         true,
         false},
        {"no region met", "", {Columns(488, 30, 41)}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(Function(c.settings));
        MakeData({{101, Box(2, 2, 12, 12)}}, c.regions, {{101, {7, 7}}});
        // Two rows must have no effect: NOSUCHTAG names a parameter that is not defined, and no
        // case has a region 492.
        MakeParameterTable({{488, "ELEV"}, {490, "DA"}, {490, "NOSUCHTAG"}, {492, "ELEV"}});
        Open(DataLayers());
        if (c.elev || c.da) {
            ui().WhenFormShows("frmSelection").Press("cmdOK");
            ui().AnswerMessageBox(platform::ui::kOk,
                                  "Parameters extraction successfully completed.");
        } else {
            // Nothing offered: OK asks for a choice, and the user gives up.
            ui().WhenFormShows("frmSelection").Press("cmdOK").Press("cmdCancel");
            ui().AnswerMessageBox(platform::ui::kOk, "You need to select at least one parameter.");
        }
        Click();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        const auto values = Written().at(1);
        EXPECT_EQ(values[0].has_value(), c.elev);
        EXPECT_EQ(values[1].has_value(), c.da);
        // The table was found in the watersheds' database and put on the map.
        const auto& tables = app->Document()->FocusMap()->Tables();
        // Checked in each case, so the table is expected on the map even when PROCESSALLFIELDS is
        // 2 or no region is met.
        EXPECT_EQ(tables.size(), 1u);
        app->Shutdown();
        app.reset();
    }
}

TEST_F(RegressionParameters, ACancelledOrSelectedRunWritesOnlyWhatItShould)
{
    Configure(Function(""));
    MakeData({{101, Box(2, 2, 12, 12)}, {102, Box(14, 2, 24, 12)}, {103, Box(26, 2, 36, 12)}},
             {Columns(488, -1, 41)}, {{101, {7, 7}}, {102, {19, 7}}, {103, {31, 7}}});
    Open(DataLayers());
    // The state that the cancelled runs must leave and that the unselected watersheds must still
    // have at the end.
    const auto before = Written();

    // Esc after the first watershed: none keeps anything.
    app->GetCancelTracker().ScheduleEscape(2);
    ui().WhenFormShows("frmSelection").Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kOk, "Operation cancelled by the user!");
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(Written(), before);
    // The edit session must be closed as well as its edits dropped, since the later clicks in this
    // test start from the same application.
    EXPECT_EQ(host::FindEditor(*app)->GetEditState(), host::EditState::NotEditing);

    // Cancel at the question: nothing written, nothing more said.
    ui().ClearRecord();
    // No answer is queued for frmSelection, because the run ends at this question.
    ui().AnswerMessageBox(platform::ui::kCancel);
    Click();
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Written(), before);

    // A selection: only it, without a question, and it stays selected.
    const auto layer = app->Document()->FocusMap()->GetLayer(0);
    // The selection below goes to a layer found by its position. If the order of the layers
    // changed, the run would find no selected watershed, so the test stops here instead.
    ASSERT_EQ(layer->Name(), "WATERSHED");
    // The value is a feature id, not the watershed's own number: 2 is the watershed 102.
    layer->SetSelection({2});
    ui().ClearRecord();
    ui().WhenFormShows("frmSelection").Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kOk, "Parameters extraction successfully completed.");
    Click();
    EXPECT_EQ(Messages().size(), 1u);
    const auto after = Written();
    EXPECT_EQ(after.at(1), before.at(1));
    EXPECT_EQ(after.at(3), before.at(3));
    // Index 3 is A2: region 488 covers the whole watershed.
    EXPECT_EQ(after.at(2)[3], "100");
    EXPECT_EQ(layer->Selection(), (std::vector<std::int64_t>{2}));
}

TEST_F(RegressionParameters, BadInputSaysWhatIsWrongAndWritesNothing)
{
    // DA names an operation that cannot be found and A7 names none at all, while ELEV is sound.
    // One run thus shows both messages and that a bad parameter does not stop a good one.
    const std::string noOperation = R"(
  <QvFields TagName="QRFFIELDS">
    <QvField TagName="ELEV" Name="ELEV" Type="3" AdditionalParams="COMPMETHOD=MEAN;QVLAYER=RawDEM"/>
    <QvField TagName="DA" Name="DA" Type="3"
             AdditionalParams="COMPMETHOD=CUSTTYPE;CUSTOPNAME=Nobody.AreaOp"/>
    <QvField TagName="A7" Name="A7" Type="3" AdditionalParams="COMPMETHOD=CUSTTYPE"/>
  </QvFields>)";
    const std::string missingControl =
        "The node QvLayers[@TagName='CONTROLLAYERS'] is not found under QRFParams.";
    struct Case {
        std::string name;
        std::string function;
        bool watersheds;
        std::vector<std::string> messages;
        // The default lets the cases that must end before the form leave this member out.
        bool elevWritten = false;
    };
    const std::vector<Case> cases = {
        {"no parameters", Function("", ""), true, {"Parameters not defined in the XML."}},
        {"no control layers",
         Function("", kParameters, ""),
         true,
         {"From: GetQRFParams2," + missingControl + " lNumber = 10\r\n2, " + missingControl}},
        {"a region field the regions lack",
         Function("<REGIONIDFIELD>ZONE</REGIONIDFIELD>"),
         true,
         {"RegionID Field [ZONE] is not found in Region Layer: QRFIDRegions"}},
        {"no watershed", Function(""), false, {"No feature exist in layer Watersheds"}},
        {"operations that cannot be made",
         Function("<PROCESSALLFIELDS>1</PROCESSALLFIELDS>", noOperation),
         true,
         {"Custom operation Nobody.AreaOp used to compute parameter DA not found. This "
          "parameter will not be computed.",
          "Custom operation CUSTOPNAME not defined in the XML for the parameter A7. This "
          "parameter will not be computed.",
          "Parameters extraction successfully completed."},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.function);
        // An empty list still creates the layer, so the case tests a layer without features, not
        // an absent one.
        MakeData(c.watersheds ? std::vector<Watershed>{{101, Box(2, 2, 12, 12)}}
                              : std::vector<Watershed>{},
                 {Columns(488, -1, 41)}, {{101, {7, 7}}});
        Open(DataLayers());
        const auto before = Written();
        ui().ClearRecord();
        // The other cases stop before the form is shown, so an answer queued for them would remain
        // pending and fail the check below.
        if (c.elevWritten)
            ui().WhenFormShows("frmSelection").Press("cmdOK");
        for (const auto& message : c.messages)
            ui().AnswerMessageBox(platform::ui::kOk, message);
        Click();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        // Compares the whole list in order, so an extra message, such as a report of success after
        // an error, fails the case.
        EXPECT_EQ(Messages(), c.messages);
        const auto after = Written();
        if (!c.elevWritten) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_TRUE(after.at(1)[0]);
            EXPECT_FALSE(after.at(1)[1]);
        }
        app->Shutdown();
        app.reset();
    }
}

} // namespace
} // namespace basin::regression
