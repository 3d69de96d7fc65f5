// "LP Gage Extrapolation" through the host on a GeoPackage the test makes: the smallest control
// area within the window around each watershed's area leads by its key (compared as the gage
// key field's type) to a gage, whose values, adjusted for the area difference, go into the
// watershed with its flows; the values and the report are checked against hand-computed ones
// as GDAL reads them back. Refusals leave the data as they were; an error part-way keeps
// nothing of the run.
#include "basin/regression/QrfLPGageExtr.h"
#include "basin/regression/RegressionCommandsTestData.h"
#include "framework/frmMessage.h"
#include "platform/host/GraphicsContainer.h"
#include "platform/ui/Form.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace basin::regression
{
namespace
{

using namespace testing_support;

const std::vector<std::string> kSuffixes = {"2", "5", "10", "25", "50", "100"};

/// A polygon of the test: a rectangle, or nothing for an empty shape.
struct Rect {
    double x0, y0, x1, y1;
};

struct ControlArea {
    Rect at;
    std::optional<std::string> wshId, pntId;
};

struct Gage {
    std::string staNum;
    std::string staName;
    std::vector<std::optional<double>> r; ///< R2 .. R100
};

struct WatershedRow {
    std::optional<Rect> at;               ///< nothing: an empty shape
    std::vector<std::optional<double>> q; ///< Q2 .. Q100
    std::optional<double> cq10;           ///< C_Q10, the one C_Q field the class has
};

std::string Function(const std::string& settings)
{
    return "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">" + settings + "</QvFunction>\n";
}

class GageExtrapolation : public RegressionTest
{
  protected:
    /// "gages.gpkg": the watersheds (their R<T>_mod and Q<T>_mod fields of that type), the
    /// control areas and the gage points (STA_NUM text), and a map whose layers are named after
    /// the tags.
    void Prepare(const std::string& settings, const std::vector<WatershedRow>& watersheds,
                 const std::vector<ControlArea>& controls, const std::vector<Gage>& gages,
                 gdb::FieldType modType = gdb::FieldType::Double, bool withR50 = true,
                 bool controlsApart = false)
    {
        Configure(Function(settings));
        if (debugLevel != 0) {
            const auto file = Folder() / "lib" / "QuellithTools.xml";
            std::stringstream text;
            text << std::ifstream(file).rdbuf();
            std::string xml = text.str();
            xml.replace(xml.find("<Debug>0</Debug>"), 16,
                        "<Debug>" + std::to_string(debugLevel) + "</Debug>");
            std::ofstream(file) << xml;
        }
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        const auto polygon = [&](const std::optional<Rect>& r) {
            auto shape =
                r ? geometry::Geometry::MakePolygon(geometry::Envelope{
                        500000.0 + r->x0, 4200000.0 + r->y0, 500000.0 + r->x1, 4200000.0 + r->y1})
                  : geometry::Geometry();
            shape.SetSpatialReference(sr);
            return shape;
        };
        auto store = gdb::Workspace::Create(Gpkg());
        std::vector<gdb::Field> fields;
        for (const auto& suffix : kSuffixes) {
            fields.push_back(gdb::Field::Make("Q" + suffix, gdb::FieldType::Double));
            fields.push_back(gdb::Field::Make("R" + suffix + "_mod", modType));
            fields.push_back(gdb::Field::Make("Q" + suffix + "_mod", modType));
        }
        fields.push_back(gdb::Field::Make("C_Q10", gdb::FieldType::Double));
        auto watershedClass = store->CreateFeatureClass(
            "Watersheds", ClassFields(geometry::GeometryType::Polygon, sr, fields));
        for (const auto& watershed : watersheds) {
            std::vector<std::pair<std::string, Variant>> values;
            for (std::size_t t = 0; t < kSuffixes.size(); ++t) {
                if (t < watershed.q.size() && watershed.q[t])
                    values.emplace_back("Q" + kSuffixes[t], Variant(*watershed.q[t]));
                // A value that a run leaving Q<T>_mod alone keeps.
                if (modType == gdb::FieldType::Double)
                    values.emplace_back("Q" + kSuffixes[t] + "_mod", Variant(7.0));
            }
            if (watershed.cq10)
                values.emplace_back("C_Q10", Variant(*watershed.cq10));
            AddFeature(*watershedClass, polygon(watershed.at), values);
        }
        const std::string controlStore =
            controlsApart ? (Folder() / "controls.gpkg").string() : Gpkg();
        auto controlWorkspace = controlsApart ? gdb::Workspace::Create(controlStore) : store;
        auto controlClass = controlWorkspace->CreateFeatureClass(
            "ControlAreas", ClassFields(geometry::GeometryType::Polygon, sr,
                                        {gdb::Field::Make("WSHID", gdb::FieldType::String, 12),
                                         gdb::Field::Make("PNTID", gdb::FieldType::String, 12)}));
        for (const auto& control : controls) {
            std::vector<std::pair<std::string, Variant>> values;
            if (control.wshId)
                values.emplace_back("WSHID", Variant(*control.wshId));
            if (control.pntId)
                values.emplace_back("PNTID", Variant(*control.pntId));
            AddFeature(*controlClass, polygon(control.at), values);
        }
        std::vector<gdb::Field> gageFields = {
            gdb::Field::Make("STA_NUM", gdb::FieldType::String, 12),
            gdb::Field::Make("STA_NAME", gdb::FieldType::String, 40)};
        for (const auto& suffix : kSuffixes)
            if (withR50 || suffix != "50")
                gageFields.push_back(gdb::Field::Make("R" + suffix, gdb::FieldType::Double));
        auto gageClass = store->CreateFeatureClass(
            "Gages", ClassFields(geometry::GeometryType::Point, sr, gageFields));
        for (const auto& gage : gages) {
            auto point = geometry::Geometry::MakePoint({500001.0, 4200001.0});
            point.SetSpatialReference(sr);
            std::vector<std::pair<std::string, Variant>> values = {
                {"STA_NUM", Variant(gage.staNum)}};
            if (!gage.staName.empty())
                values.emplace_back("STA_NAME", Variant(gage.staName));
            for (std::size_t t = 0; t < kSuffixes.size(); ++t)
                if (t < gage.r.size() && gage.r[t] && (withR50 || kSuffixes[t] != "50"))
                    values.emplace_back("R" + kSuffixes[t], Variant(*gage.r[t]));
            AddFeature(*gageClass, point, values);
        }
        store.reset();
        controlWorkspace.reset();
        Open({params::testing_support::FeatureLayer("WATERSHED", Gpkg(), "Watersheds"),
              params::testing_support::FeatureLayer("GSPOLY", controlStore, "ControlAreas"),
              params::testing_support::FeatureLayer("STREAMGAGES", Gpkg(), "Gages")});
    }

    std::string Gpkg() const { return (Folder() / "gages.gpkg").string(); }

    /// Clicks the command; the answers are queued by the test.
    void Click()
    {
        auto command = std::make_shared<QrfLPGageExtr>();
        command->OnCreate(app);
        command->OnClick();
    }

    /// Queues OK to "all features", OK to the report question and reads the report window.
    void AnswerAllAndReadReport()
    {
        ui().AnswerMessageBox(platform::ui::kOk,
                              "No features are selected on layer Watersheds\r\nOK       = to "
                              "apply the operaion to all features on layer Watersheds\r\nCancel "
                              "= to exit.");
        AnswerReport();
    }
    void AnswerReport()
    {
        // The framework shares one message window, which an earlier run may have left open.
        framework::frmMessage::Shared()->Unload();
        ui().AnswerMessageBox(platform::ui::kOk,
                              "Operation: LP Gage Extrapolation is completed.\r\n\r\nWould you "
                              "like to see the report ? ");
        ui().WhenFormShows("frmMessage")
            .Run("read the report",
                 [this](platform::ui::Form& form) {
                     reportTitle = form.Caption();
                     report = form.GetControl("txtMessage").Text();
                 })
            .CloseBox();
    }

    /// R<T>_mod and Q<T>_mod of every watershed as GDAL reads them, by feature id.
    std::map<std::int64_t, std::vector<std::optional<std::string>>> Written() const
    {
        std::vector<std::string> fields;
        for (const auto& suffix : kSuffixes) {
            fields.push_back("R" + suffix + "_mod");
            fields.push_back("Q" + suffix + "_mod");
        }
        return OgrValues(Folder() / "gages.gpkg", "Watersheds", fields);
    }

    std::string report, reportTitle;
    int debugLevel = 0;
};

// One gage with R2 1.5, R5 missing, R10 1, R25 2, R50 1.2 and R100 3.
const Gage kGage{"0101", "Little Creek", {1.5, std::nullopt, 1.0, 2.0, 1.2, 3.0}};

TEST_F(GageExtrapolation, TheSmallestMatchingControlAreaLeadsToItsGageByTextKey)
{
    // Watershed 1: 10 x 10 = 100 with control areas of 120 and 80 (both within 50%): the 80
    // wins, its key "0101" finds the gage stored after a gage "101" that a numeric comparison
    // would take. Flows: Q2 200, Q5 100, C_Q10 300 over Q10 999, Q25 none, Q50 80, Q100 10.
    // Watershed 2: an empty shape, no values, no line, but its number.
    // Watershed 3: 100 with a control area of exactly 150 (the upper bound) whose WSHID is
    // empty: its PNTID "77" finds a gage without a name.
    // Watershed 4: 100 whose only control area (40) lies outside the window.
    Prepare("",
            {{Rect{0, 0, 10, 10}, {200.0, 100.0, 999.0, std::nullopt, 80.0, 10.0}, 300.0},
             {std::nullopt, {1.0}, std::nullopt},
             {Rect{100, 0, 110, 10}, {50.0}, std::nullopt},
             {Rect{200, 0, 210, 10}, {50.0}, std::nullopt}},
            {{{0, 0, 12, 10}, "101", std::nullopt},
             {{0, 0, 8, 10}, "0101", "99"},
             {{100, 0, 115, 10}, std::nullopt, "77"},
             {{200, 0, 204, 10}, "0101", std::nullopt}},
            {{"101", "Decoy", {9.0, 9.0, 9.0, 9.0, 9.0, 9.0}},
             kGage,
             {"77", "", {2.0}},
             {"77", "Second of a key", {5.0}}});
    AnswerAllAndReadReport();
    app->GetStatusBar().ClearHistory();
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);

    EXPECT_EQ(reportTitle, "Operation: LP Gage Extrapolation is completed.");
    EXPECT_EQ(report, "1. Watersheds OBJECTID=1. Gage point's STA_NAME=Little Creek "
                      "LayerName=Gages.\r\n"
                      "3. Watersheds OBJECTID=3. Gage point's OBJECTID=3. LayerName=Gages.\r\n"
                      "4. Watersheds OBJECTID=4. No matching gage is found within 50% of "
                      "drainage area residing in the waterway.");

    // By hand, Aw 100 and Ag 80: R_mod = R - (20 x 2 / 80)(R - 1) = R - (R - 1) / 2.
    const auto written = Written();
    using Values = std::vector<std::optional<std::string>>;
    EXPECT_EQ(written.at(1), (Values{"1.25", "250", std::nullopt, "7", "1", "300", "1.5", "7",
                                     "1.1", "88", "2", "20"}));
    EXPECT_EQ(written.at(2), (Values{std::nullopt, "7", std::nullopt, "7", std::nullopt, "7",
                                     std::nullopt, "7", std::nullopt, "7", std::nullopt, "7"}));
    // Aw 100, Ag 150: R_mod = 2 - (50 x 2 / 150) x 1 = 4/3, the flow 50 times that.
    const auto r3 = written.at(3);
    ASSERT_TRUE(r3[0] && r3[1]);
    EXPECT_NEAR(std::stod(*r3[0]), 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(std::stod(*r3[1]), 50 * 4.0 / 3.0, 1e-10);
    EXPECT_EQ(written.at(4), written.at(2));

    const auto& history = app->GetStatusBar().History();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back(), "Processing 4 of 4 [oid=4] Layer=Watersheds");
}

// The window's half-width: a number strictly between 0 and 10, else 0.5 (held in single
// precision, so 0.75 rather than 0.7). A watershed of 100 with control areas of 30 and 140: the
// 30 needs f of at least 0.7; with f above 1 every intersecting control area not larger than
// (1 + f) x 100 qualifies.
TEST_F(GageExtrapolation, TheAreaFractionTakesOnlyNumbersBetweenZeroAndTen)
{
    struct Case {
        const char* setting;
        double winner; ///< the area of the control area that wins; 0: none
    };
    const std::vector<Case> cases = {
        {"", 140},
        {"AREAFRACTION=0", 140},
        {"AREAFRACTION=10", 140},
        {"AREAFRACTION=-1", 140},
        {"AREAFRACTION=abc", 140},
        {"AREAFRACTION=0.75", 30},
        {"AREAFRACTION=9.99", 30},
        {"AREAFRACTION=0.3;KEYFROM= ;KEYTO=", 0}, // blank keys keep the defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::filesystem::remove(Gpkg());
        const std::string settings =
            *c.setting ? std::string("<LPGAGEEXTR_PARAMS>") + c.setting + "</LPGAGEEXTR_PARAMS>"
                       : std::string();
        Prepare(settings, {{Rect{0, 0, 10, 10}, {100.0}, std::nullopt}},
                {{{0, 0, 3, 10}, "A", std::nullopt}, {{0, 0, 14, 10}, "B", std::nullopt}},
                {{"A", "Small", {1.5}}, {"B", "Large", {1.5}}});
        AnswerAllAndReadReport();
        Click();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        const auto r2 = Written().at(1)[0];
        if (c.winner == 0) {
            EXPECT_FALSE(r2);
            continue;
        }
        ASSERT_TRUE(r2);
        EXPECT_NEAR(std::stod(*r2), 1.5 - (std::fabs(100 - c.winner) * 2 / c.winner) * 0.5, 1e-12);
    }
}

// Configured key fields: the control area's PNTID (text) compared with the gages' object id, a
// number field.
TEST_F(GageExtrapolation, ConfiguredKeysAreComparedAsTheGageKeyFieldsType)
{
    Prepare("<LPGAGEEXTR_PARAMS>KEYFROM=PNTID;KEYTO=OBJECTID</LPGAGEEXTR_PARAMS>",
            {{Rect{0, 0, 10, 10}, {100.0}, std::nullopt},
             {Rect{100, 0, 110, 10}, {100.0}, std::nullopt}},
            {{{0, 0, 10, 10}, std::nullopt, "2.0"}, {{100, 0, 110, 10}, std::nullopt, "two"}},
            {{"1", "First", {3.0}}, {"2", "Second", {4.0}}});
    AnswerAllAndReadReport();
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // "2.0" is the number 2 for a number field; "two" is no number and matches no gage.
    EXPECT_EQ(report, "1. Watersheds OBJECTID=1. Gage point's STA_NAME=Second "
                      "LayerName=Gages.\r\n"
                      "2. Watersheds OBJECTID=2. No matching gage is found within 50% of "
                      "drainage area residing in the waterway.");
    EXPECT_EQ(Written().at(1)[0], "4");
}

// Control areas in a database of their own are read beside the edit session of the watersheds'.
TEST_F(GageExtrapolation, ControlAreasOfAnotherDatabase)
{
    Prepare("", {{Rect{0, 0, 10, 10}, {200.0}, std::nullopt}},
            {{{0, 0, 8, 10}, "0101", std::nullopt}}, {kGage}, gdb::FieldType::Double, true, true);
    AnswerAllAndReadReport();
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    const auto written = Written().at(1);
    EXPECT_EQ(written[0], "1.25");
    EXPECT_EQ(written[1], "250");
}

// Only the selected watersheds are processed, and the selections stay as they were; a declined
// report still keeps the edits; at debug level 1 the matched control area is drawn.
TEST_F(GageExtrapolation, TheSelectionIsProcessedAndKept)
{
    for (const int debug : {0, 2, 1}) {
        SCOPED_TRACE(debug);
        std::filesystem::remove(Gpkg());
        debugLevel = debug;
        Prepare("",
                {{Rect{0, 0, 10, 10}, {100.0}, std::nullopt},
                 {Rect{100, 0, 110, 10}, {100.0}, std::nullopt}},
                {{{0, 0, 10, 10}, "0101", std::nullopt}, {{100, 0, 110, 10}, "0101", std::nullopt}},
                {kGage});
        const auto map = app->Document()->FocusMap();
        map->GetLayer(0)->SetSelection({2});
        map->GetLayer(2)->SetSelection({1});
        ui().AnswerMessageBox(platform::ui::kCancel);
        Click();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        if (debug != 1) { // the framework's own debug windows aside
            EXPECT_TRUE(ui().FormsShown().empty());
        }
        const auto written = Written();
        EXPECT_FALSE(written.at(1)[0]);
        EXPECT_EQ(written.at(2)[0], "1.5");
        EXPECT_EQ(map->GetLayer(0)->Selection(), (std::vector<std::int64_t>{2}));
        EXPECT_EQ(map->GetLayer(2)->Selection(), (std::vector<std::int64_t>{1}));
        EXPECT_EQ(map->Graphics().Elements().size(), debug == 1 ? 1u : 0u);
    }
}

// Refusals before any edit: the data stay as they were.
TEST_F(GageExtrapolation, RefusalsLeaveTheDataAsTheyWere)
{
    // A gage class without R50.
    Prepare("", {{Rect{0, 0, 10, 10}, {100.0}, std::nullopt}},
            {{{0, 0, 10, 10}, "0101", std::nullopt}}, {kGage}, gdb::FieldType::Double, false);
    const auto before = Written();
    ui().AnswerMessageBox(platform::ui::kOk, "R50 Field does not exist in Gages");
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(Written(), before);

    // All features declined.
    std::filesystem::remove(Gpkg());
    Prepare("", {{Rect{0, 0, 10, 10}, {100.0}, std::nullopt}},
            {{{0, 0, 10, 10}, "0101", std::nullopt}}, {kGage});
    ui().AnswerMessageBox(platform::ui::kCancel);
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_FALSE(Written().at(1)[0]);

    // Editing of the user's own under way, kept by Cancel: the run touches neither.
    auto editor = host::FindEditor(*app);
    editor->StartEditing(gdb::Workspace::Open(Gpkg()));
    auto own = editor->EditWorkspace()->OpenFeatureClass("Watersheds")->GetFeature(1);
    own->SetValue("R2_mod", Variant(3.0));
    own->Store();
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kCancel, "Save the Edits?\n\nYes - Save the edits\nNo - "
                                                 "Cancel all the edits\nCancel - Exit and do "
                                                 "nothing\n");
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(editor->GetEditState(), host::EditState::Editing);
    EXPECT_EQ(
        editor->EditWorkspace()->OpenFeatureClass("Watersheds")->GetFeature(1)->Value("R2_mod"),
        Variant(3.0));
    editor->StopEditing(false);
    EXPECT_FALSE(Written().at(1)[0]);

    // No watershed at all.
    std::filesystem::remove(Gpkg());
    Prepare("", {}, {{{0, 0, 10, 10}, "0101", std::nullopt}}, {kGage});
    ui().AnswerMessageBox(platform::ui::kOk, "No exist on layer: Watersheds");
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_TRUE(Written().empty());
}

// A value that the second watershed's field cannot hold ends the run with the error text; the
// first watershed, already stored, is not kept either.
TEST_F(GageExtrapolation, AnErrorPartWayKeepsNothingOfTheRun)
{
    Prepare("",
            {{Rect{0, 0, 10, 10}, {100.0}, std::nullopt},
             {Rect{100, 0, 110, 10}, {1.0e9}, std::nullopt}},
            {{{0, 0, 10, 10}, "0101", std::nullopt}, {{100, 0, 110, 10}, "0101", std::nullopt}},
            {kGage}, gdb::FieldType::SmallInteger);
    const auto before = Written();
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kOk);
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    const auto boxes = ui().MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text.rfind("From: QrfLPGageExtr", 0), 0u) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find(" lNumber = 20\r\n"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(host::FindEditor(*app)->GetEditState(), host::EditState::NotEditing);
}

} // namespace
} // namespace basin::regression
