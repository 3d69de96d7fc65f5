// "Remove User Selected Watershed" through the host: the chosen watersheds and the features
// that hang on them go in every related layer, keys compared by the related field's type, in
// two databases at once; a refusal, an empty layer or an error part-way leaves both databases
// as they were, as GDAL reads them.
#include "basin/regression/QRFWatershedRemove.h"
#include "basin/regression/RegressionCommandsTestData.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;

// OUTLETS and LINES use the default keys, NOTES names its own, and ABSENT never gets a map layer,
// so the run has to cope with an unbound definition.
const std::string kRelated = R"(
      <QvLayers>
        <QvLayer TagName="OUTLETS" Name="Outlet points"/>
        <QvLayer TagName="LINES" Name="Flow lines"/>
        <QvLayer TagName="NOTES" Name="Notes" AdditionalParams="FROMKEY=OWNER;TOKEY=DRAINID"/>
        <QvLayer TagName="ABSENT" Name="Absent layer"/>
      </QvLayers>)";

// WATERSHEDS, the definition's name, is what the messages show, not the layer's own name. An empty
// argument leaves the source without related layers.
std::string Function(const std::string& related = kRelated)
{
    return "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
           "<QvLayer TagName=\"FORUSERREMOVE\" Name=\"WATERSHEDS\">" +
           related + "</QvLayer></QvFunction>\n";
}

// The end of the confirmation text, shared by the tests; the count before it differs. ABSENT is
// listed although no layer is bound to it.
const std::string kConfirmAll = "\r\nand their related features in the following layers:\r\n"
                                "1. Outlet points as [OUTLETS]\r\n2. Flow lines as [LINES]\r\n"
                                "3. Notes as [NOTES]\r\n4. Absent layer as [ABSENT]";

using Rows = std::map<std::int64_t, std::vector<std::optional<std::string>>>;

// Fixture that writes two GeoPackages, opens them as layers and reads them back through OGR, so
// the checks do not rely on the code that did the deleting.
class RemoveWatersheds : public RegressionTest
{
  protected:
    /// Watersheds of these NERINIDs (nothing: a null one) in "basin.gpkg" with the outlet
    /// points there; flow lines (a text DRAINID) and notes (a text OWNER) in "other.gpkg".
    void Prepare(const std::string& function, const std::vector<std::optional<int>>& nerinIds)
    {
        Configure(function);
        const auto sr = std::make_shared<const geometry::SpatialReference>(
            geometry::SpatialReference::FromWkt("EPSG:32611"));
        // The positions play no part in the result; related features are found by key alone.
        const auto point = [&](double x) {
            auto shape = geometry::Geometry::MakePoint({500000.0 + x, 4200000.0});
            shape.SetSpatialReference(sr);
            return shape;
        };
        auto basin = gdb::Workspace::Create((Folder() / "basin.gpkg").string());
        // Both fields get the same value: NERINID serves the default key and DRAINID the TOKEY of
        // the notes.
        auto watersheds = basin->CreateFeatureClass(
            "Watersheds", ClassFields(geometry::GeometryType::Polygon, sr,
                                      FieldsOf(gdb::FieldType::Integer, {"NERINID", "DRAINID"})));
        int i = 0;
        // Object ids follow the order of the list, so {101, 102, 103} gets ids 1 to 3, which the
        // selections rely on.
        for (const auto& id : nerinIds) {
            auto shape = geometry::Geometry::MakePolygon(
                geometry::Envelope{500000.0 + i, 4200000.0, 500001.0 + i, 4200001.0});
            shape.SetSpatialReference(sr);
            ++i;
            const Variant value = id ? Variant(*id) : Variant::Null();
            AddFeature(*watersheds, shape, {{"NERINID", value}, {"DRAINID", value}});
        }
        auto outlets = basin->CreateFeatureClass(
            "Outlets", ClassFields(geometry::GeometryType::Point, sr,
                                   FieldsOf(gdb::FieldType::Integer, {"DRAINID"})));
        // Two outlets hang on 101, so one watershed can take several rows along; 999 belongs to no
        // watershed and must survive.
        for (const int id : {101, 101, 102, 103, 999})
            AddFeature(*outlets, point(id), {{"DRAINID", Variant(id)}});
        auto other = gdb::Workspace::Create((Folder() / "other.gpkg").string());
        auto lines = other->CreateFeatureClass(
            "Lines", ClassFields(geometry::GeometryType::Point, sr,
                                 {gdb::Field::Make("DRAINID", gdb::FieldType::String, 10)}));
        // "0102" equals 102 as a number but not as text, which shows how a text key is compared.
        for (const char* id : {"101", "102", "0102", "103"})
            AddFeature(*lines, point(1), {{"DRAINID", Variant(std::string(id))}});
        // OWNER holds the real key. DRAINID is 7 throughout and matches no watershed, so falling
        // back to the default FROMKEY would delete no notes.
        auto notes = other->CreateFeatureClass(
            "Notes", ClassFields(geometry::GeometryType::Point, sr,
                                 {gdb::Field::Make("OWNER", gdb::FieldType::String, 10),
                                  gdb::Field::Make("DRAINID", gdb::FieldType::Integer)}));
        for (const char* id : {"101", "103"})
            AddFeature(*notes, point(2),
                       {{"OWNER", Variant(std::string(id))}, {"DRAINID", Variant(7)}});
        // Both files are let go before the layers open them.
        basin.reset();
        other.reset();
        const std::string first = (Folder() / "basin.gpkg").string();
        const std::string second = (Folder() / "other.gpkg").string();
        // The layers carry the tags as names. The source must stay first, because SourceLayer
        // takes layer 0.
        Open({params::testing_support::FeatureLayer("FORUSERREMOVE", first, "Watersheds"),
              params::testing_support::FeatureLayer("OUTLETS", first, "Outlets"),
              params::testing_support::FeatureLayer("LINES", second, "Lines"),
              params::testing_support::FeatureLayer("NOTES", second, "Notes")});
    }
    void Click()
    {
        // Drives the command object directly; OnCreate comes first because it hands over the
        // application that OnClick works with.
        auto command = std::make_shared<QRFWatershedRemove>();
        command->OnCreate(app);
        command->OnClick();
    }
    /// Every class of both databases: the watersheds' NERINID, the related keys.
    std::vector<Rows> Stored() const
    {
        // The tests index this list, so the order is fixed: 0 watersheds, 1 outlets, 2 lines, 3
        // notes.
        return {OgrValues(Folder() / "basin.gpkg", "Watersheds", {"NERINID"}),
                OgrValues(Folder() / "basin.gpkg", "Outlets", {"DRAINID"}),
                OgrValues(Folder() / "other.gpkg", "Lines", {"DRAINID"}),
                OgrValues(Folder() / "other.gpkg", "Notes", {"OWNER"})};
    }
    // The first value of each row in order of its id, with "null" standing for a missing one.
    static std::vector<std::string> Keys(const Rows& rows)
    {
        std::vector<std::string> keys;
        for (const auto& [fid, values] : rows)
            keys.push_back(values[0].value_or("null"));
        return keys;
    }
    std::shared_ptr<host::Layer> SourceLayer() const
    {
        return app->Document()->FocusMap()->GetLayer(0);
    }
};

// A full run with a selection: the results in both files, the status texts and the end of the edit
// session.
TEST_F(RemoveWatersheds, TheSelectedAndWhatHangsOnThemGoInBothDatabases)
{
    Prepare(Function(), {101, 102, 103});
    // Ids 1 and 2 are 101 and 102. With a selection there is no question about deleting
    // everything, so a single answer is queued.
    SourceLayer()->SetSelection({1, 2});
    ui().AnswerMessageBox(platform::ui::kYes,
                          "Please confirm to delete 2 feature(s) on WATERSHEDS layer" +
                              kConfirmAll);
    // Leaves only this run's texts in the history searched below.
    app->GetStatusBar().ClearHistory();
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    const auto stored = Stored();
    EXPECT_EQ(Keys(stored[0]), (std::vector<std::string>{"103"}));
    EXPECT_EQ(Keys(stored[1]), (std::vector<std::string>{"103", "999"}));
    // A text key is compared as text: "0102" is not 102.
    EXPECT_EQ(Keys(stored[2]), (std::vector<std::string>{"0102", "103"}));
    EXPECT_EQ(Keys(stored[3]), (std::vector<std::string>{"103"}));
    // The four are two outlets, one line and one note of 101. What 102 itself takes along appears
    // in no text, because the count is read before its rows are deleted.
    const auto& history = app->GetStatusBar().History();
    // The second watershed's text counts the four related features the first took along.
    for (const std::string status :
         {"1 of 2 delete from Watersheds. 0 related features  [OUTLETS] [LINES] [NOTES]",
          "2 of 2 delete from Watersheds. 4 related features  [OUTLETS] [LINES] [NOTES]"})
        EXPECT_NE(std::find(history.begin(), history.end(), status), history.end())
            << status << "\n"
            << testing::PrintToString(history);
    // A completed run must also close the edit session, or the user would be left editing.
    EXPECT_EQ(host::FindEditor(*app)->GetEditState(), host::EditState::NotEditing);
}

// Null stands in the middle on purpose: 101 has been deleted by then and 103 has not been reached,
// so an unchanged state proves that the first deletions were undone.
TEST_F(RemoveWatersheds, AnErrorPartWayLeavesBothDatabasesAsTheyWere)
{
    // The second watershed has no key: the first one's deletions are undone with it.
    Prepare(Function(), {101, std::nullopt, 103});
    const auto before = Stored();
    // Accepts the question about deleting all features, asked because nothing is selected; its
    // text is left unchecked here.
    ui().AnswerMessageBox(platform::ui::kOk);
    ui().AnswerMessageBox(platform::ui::kYes,
                          "Please confirm to delete 3 feature(s) on WATERSHEDS layer" +
                              kConfirmAll);
    // Step 20 is the last one set before the deletions, so errors raised while deleting carry this
    // number.
    ui().AnswerMessageBox(platform::ui::kOk,
                          "QRFWatershedRemove.RemoveWatersheds: 10, Invalid use of Null: a source "
                          "feature has no key value. lnumber=20");
    Click();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // Compares the rows of the four classes in both files, not just the watersheds.
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(host::FindEditor(*app)->GetEditState(), host::EditState::NotEditing);
}

// Runs the command by its registered name for a table of endings and checks the boxes, the
// reported state and the stored rows. The last case is the one that does delete, with no related
// layers configured.
TEST_F(RemoveWatersheds, RefusalsAndMissingDataDeleteNothing)
{
    struct Case {
        // One ending of the command: the data and configuration it starts from, the boxes
        // answered, and what must remain.
        std::string name;
        std::string function;
        std::vector<std::optional<int>> nerinIds;
        std::vector<std::pair<int, std::string>> answers; ///< button and text, in order
        std::vector<std::string> watershedsAfter;
        /// How the command's run ends: the user's cancel, or a refusal with what was said.
        platform::sys::OutputRun::State state;
        std::string reason;
        std::string title = {}; ///< of the first box
    };
    using State = platform::sys::OutputRun::State;
    // The command reports its cancel with an empty text, and the run then carries this standard
    // one as its reason.
    const std::string userCancel = host::Application::kCancelledText;
    const std::string noneSelected =
        "No features are selected on layer WATERSHEDS\r\nOK       = to delete all features on "
        "layer WATERSHEDS\r\nCancel = to exit.";
    // Turning down a question ends as Cancelled, while a message that merely informs, such as the
    // one for the empty layer, ends as Failed with that message as the reason.
    const std::vector<Case> cases = {
        {"confirmation declined",
         Function(),
         {101, 102},
         {{platform::ui::kOk, noneSelected},
          {platform::ui::kNo,
           "Please confirm to delete 2 feature(s) on WATERSHEDS layer" + kConfirmAll}},
         {"101", "102"},
         State::Cancelled,
         userCancel},
        {"all declined",
         Function(),
         {101, 102},
         {{platform::ui::kCancel, noneSelected}},
         {"101", "102"},
         State::Cancelled,
         userCancel},
        {"nothing to remove",
         Function(),
         {},
         {{platform::ui::kOk, "No feature to remove in layer: WATERSHEDS"}},
         {},
         State::Failed,
         "No feature to remove in layer: WATERSHEDS"},
        {"no source configured",
         "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\"/>\n",
         {101},
         {{platform::ui::kOk, "Configuration layer node QvLayer[@TagName='FORUSERREMOVE'] is "
                              "not found under QuellithTools"}},
         {"101"},
         State::Failed,
         "Configuration layer node QvLayer[@TagName='FORUSERREMOVE'] is not found under "
         "QuellithTools",
         "Remove user defined watershed"},
        {"no related layers: the watersheds alone",
         Function(""),
         {101, 102},
         {{platform::ui::kOk, noneSelected},
          {platform::ui::kYes, "Please confirm to delete 2 feature(s) on WATERSHEDS layer\r\nand "
                               "their related features in the following layers:\r\n"}},
         {},
         State::Committed,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its databases anew, since the files of the one before are deleted at
        // the end of the loop.
        Prepare(c.function, c.nerinIds);
        const auto before = Stored();
        // Forgets the boxes of earlier cases; the count and the title below are for this case
        // alone.
        ui().ClearRecord();
        for (const auto& [button, text] : c.answers)
            ui().AnswerMessageBox(button, text);
        {
            // The run surrounds the command and is ended before its state and reason are read.
            platform::sys::OutputRun run;
            app->ExecuteCommand("Basinkit9.QRFWatershedRemove");
            run.End();
            EXPECT_EQ(run.GetState(), c.state);
            EXPECT_EQ(run.Reason(), c.reason);
        }
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        // Fatal on a mismatch, so that the first box is not read from an empty list.
        ASSERT_EQ(ui().MessageBoxes().size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(ui().MessageBoxes()[0].title, c.title);
        }
        const auto after = Stored();
        EXPECT_EQ(Keys(after[0]), c.watershedsAfter);
        // Starts at 1 because the watersheds were checked above. Outlets, lines and notes stay the
        // same in all cases, even where the watersheds are deleted.
        for (std::size_t i = 1; i < after.size(); ++i)
            EXPECT_EQ(after[i], before[i]);
        // The application is shut down and released before its files are removed, so that the
        // layers no longer hold them and Prepare can create them again.
        app->Shutdown();
        app.reset();
        std::filesystem::remove(Folder() / "basin.gpkg");
        std::filesystem::remove(Folder() / "other.gpkg");
    }
}

} // namespace
} // namespace basin::regression
