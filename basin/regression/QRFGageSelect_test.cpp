// "Similar Gage Selection" through the host: the watershed's values and ranges shown in the
// "Select Parameters" dialog as the user answers it, the clause built from them, and the gage
// layer's selection, which must be exactly the rows SQLite selects with that clause.
#include "basin/regression/GageToolsTestData.h"
#include "basin/regression/QRFGageSelect.h"
#include "framework/common/dCollection.h"
#include "platform/db/Connection.h"
#include "platform/sys/OutputRun.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using namespace testing_support;

// Each test goes through the same order: Configure and MakeData prepare the settings and the
// classes, StartSelected binds the layers and selects the watershed, the answers to the dialogs
// are queued, and only then does Click run the command. The answers have to come first because the
// command asks its questions while Click is still running. A zero from PendingAnswers afterwards
// shows that every queued answer was used, so a dialog that failed to appear is noticed.
class GageSelect : public GageToolsTest
{
  protected:
    /// The similarity parameters: the area (alias DA_G, 25 %), the precipitation (alias PR_G,
    /// 5 % or per region 10, 20, 30 %, zero refused) and the slope the watershed lacks.
    static std::string Functions(const std::string& list = "GAGEPARAMS")
    {
        // The slope is configured and the gages have SL_G, but MakeData gives the watersheds no
        // SLOPE field, so no expected clause contains SL_G. ALLOWZERO=0 is what adds the separate
        // (PR_G<>0) term, and a parameter without that key gets no such term.
        return "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\"><QvFields TagName=\"" + list +
               "\">"
               "<QvField TagName=\"DRNAREA\" Name=\"DRNAREA\" Alias=\"DA_G\" Desc=\"Drainage "
               "area\" AdditionalParams=\"DefaultRange=25\"/>"
               "<QvField TagName=\"PRECIP\" Name=\"PRECIP\" Alias=\"PR_G\" Desc=\"Mean annual "
               "precipitation\" AdditionalParams=\"DefaultRange=5;RANGES=10,20,30;ALLOWZERO=0;"
               "Format=0.0\"/>"
               "<QvField TagName=\"SLOPE\" Name=\"SLOPE\" Alias=\"SL_G\" "
               "AdditionalParams=\"DefaultRange=10\"/>"
               "</QvFields></QvFunction>\n";
    }

    /// One watershed (selected) and gages on a lattice of values about the bands' edges, in
    /// regions 1 and 2.
    void MakeData(const Variant& area, const Variant& precip, const Variant& region,
                  gdb::FieldType regionType = gdb::FieldType::Integer)
    {
        // HYD_AREA is text here whatever type the gages' REGION has. The quotes in the clause
        // therefore depend on the type of the gage field, not on how the watershed stores its
        // region.
        auto watersheds = MakeClass("Watershed", geometry::GeometryType::Polygon,
                                    {gdb::Field::Make("DRNAREA", gdb::FieldType::Double),
                                     gdb::Field::Make("PRECIP", gdb::FieldType::Double),
                                     gdb::Field::Make("HYD_AREA", gdb::FieldType::String, 10)});
        // The polygon measures 1000 by 1000 units, while the cases give DRNAREA as 40, 50 or -40.
        // The bands expected in the clauses follow the stored field value and not the area of the
        // shape.
        watershedOid = Add(*watersheds,
                           geometry::Geometry::MakePolygon(
                               geometry::Envelope{500000.0, 4200000.0, 501000.0, 4201000.0}),
                           {{"DRNAREA", area}, {"PRECIP", precip}, {"HYD_AREA", region}});
        // This second watershed stays unselected at first. If its area of 1 were used by mistake,
        // the 25 % band would be 0.75 to 1.25 and no clause would match. It also supplies the
        // second feature for the test that selects two watersheds.
        Add(*watersheds,
            geometry::Geometry::MakePolygon(
                geometry::Envelope{502000.0, 4200000.0, 503000.0, 4201000.0}),
            {{"DRNAREA", Variant(1.0)}});
        // The gage fields bear the alias names DA_G and PR_G, because the command reads the
        // watershed by the field name and builds the clause with the alias.
        auto gages = MakeClass("StreamGages", geometry::GeometryType::Point,
                               {gdb::Field::Make("DA_G", gdb::FieldType::Double),
                                gdb::Field::Make("PR_G", gdb::FieldType::Double),
                                gdb::Field::Make("SL_G", gdb::FieldType::Double),
                                gdb::Field::Make("REGION", regionType, 10)});
        // The loops make 7 areas times 6 precipitations times 2 regions, 84 gages. For an area of
        // 40 at 25 % the band is 30 to 50, so 29.99999 and 50.00001 fall just outside while 30 and
        // 50 are on the edges and count. For a precipitation of 20 at 20 % the band is 16 to 24,
        // with 15.9 and 24.1 just outside.
        double x = 500000.0;
        for (const double da : {-50.00001, -30.0, 29.99999, 30.0, 40.0, 50.0, 50.00001})
            for (const double pr : {0.0, 15.9, 16.0, 20.0, 24.0, 24.1})
                for (const int r : {1, 2})
                    Add(*gages, geometry::Geometry::MakePoint({x += 10.0, 4200500.0}),
                        {{"DA_G", Variant(da)},
                         {"PR_G", Variant(pr)},
                         {"SL_G", Variant(1.0)},
                         {"REGION", regionType == gdb::FieldType::String
                                        ? Variant(std::to_string(r))
                                        : Variant(std::int32_t(r))}});
    }
    void StartSelected()
    {
        // Start may fail with a fatal assertion, which by itself only leaves Start. The wrapper
        // also ends this method, so that MapLayer is not used on a document that did not open;
        // callers wrap StartSelected for the same reason.
        ASSERT_NO_FATAL_FAILURE(
            Start({{"WATERSHED", "Watershed"}, {"STREAMGAGES", "StreamGages"}}));
        MapLayer("WATERSHED")->SetSelection({watershedOid});
    }

    /// The rows SQLite itself selects with the clause.
    std::vector<std::int64_t> SqliteSelection(const std::string& clause) const
    {
        // The query goes straight to the data file on its own connection and does not pass through
        // the map layer, so the expected rows do not depend on the code under test. Ordering by
        // rowid makes the list comparable with the layer's selection element by element.
        auto db = platform::db::Connection::Open(DataPath());
        auto rows = db->Query("SELECT rowid FROM StreamGages WHERE " + clause + " ORDER BY rowid");
        std::vector<std::int64_t> oids;
        for (; !rows->IsEOF(); rows->MoveNext())
            oids.push_back(rows->Value(0).ToLong());
        return oids;
    }
    static std::string Completion(std::size_t n)
    {
        // The box uses the plural for every count, so one gage reads "1 stream gages are
        // selected"; only the caption of the message window has a singular form. The text is
        // compared whole, including line breaks.
        return "Operation: Similar Gage Selection Is Completed .\r\n\r\n" + std::to_string(n) +
               " stream gages are selected\r\nWould you like to see the selection statement ?";
    }

    std::int64_t watershedOid = 0;
};

// One row of the table: the watershed's three values, what the user does in the dialog, and the
// complete clause expected. The clause serves twice, as the text to compare and as the query that
// yields the expected rows.
struct SelectionCase {
    std::string name;
    Variant area, precip, region;
    std::function<void(platform::ui::FormScript&)> answer;
    std::string clause;
};

TEST_F(GageSelect, SelectsTheGagesWithinEveryBandAsSqliteDoes)
{
    const auto ok = [](platform::ui::FormScript& form) { form.Press("cmdOK"); };
    // The half width of a band is the value times its percentage: 20 with region 2's 20 % gives 4,
    // hence 16 to 24, and region 1's 10 % gives 18 to 22. Region 4 keeps the default 5 %, 19 to
    // 21, and "North" takes 50 %, 10 to 30. For -40 at 25 % the bounds are -50 and -30, and the
    // smaller one must come first or the band would hold no gage.
    const std::vector<SelectionCase> cases = {
        {"region 2 takes the second of RANGES; the slope has no watershed value", Variant(40.0),
         Variant(20.0), Variant(std::string("2")), ok,
         "(REGION=2) AND (DA_G>=30.00000 AND DA_G<=50.00000) AND (PR_G>=16.00000 AND "
         "PR_G<=24.00000) AND (PR_G<>0)"},
        {"an empty region is region 1", Variant(40.0), Variant(20.0), Variant(std::string()), ok,
         "(REGION=1) AND (DA_G>=30.00000 AND DA_G<=50.00000) AND (PR_G>=18.00000 AND "
         "PR_G<=22.00000) AND (PR_G<>0)"},
        {"region 4 lies beyond RANGES and keeps DefaultRange; a region box left unchecked",
         Variant(40.0), Variant(20.0), Variant(std::string("4")),
         [](platform::ui::FormScript& form) { form.Check("chkSameRegion", 0).Press("cmdOK"); },
         "(DA_G>=30.00000 AND DA_G<=50.00000) AND (PR_G>=19.00000 AND PR_G<=21.00000) AND "
         "(PR_G<>0)"},
        {"a region that is not a number gets 50 %", Variant(40.0), Variant(20.0),
         Variant(std::string("North")),
         [](platform::ui::FormScript& form) { form.Check("chkSameRegion", 0).Press("cmdOK"); },
         "(DA_G>=30.00000 AND DA_G<=50.00000) AND (PR_G>=10.00000 AND PR_G<=30.00000) AND "
         "(PR_G<>0)"},
        {"a range set to NA leaves the area out", Variant(40.0), Variant(20.0),
         Variant(std::string("2")),
         [](platform::ui::FormScript& form) {
             // Row 0 is the area, the first field of the list, and key 13 is Enter, which confirms
             // the edit before OK is pressed. The lower-case "na" is accepted too.
             form.DoubleClickRow("lvwFields", 0).Type("txtValue", "na").Key("txtValue", 13);
             form.Press("cmdOK");
         },
         "(REGION=2) AND (PR_G>=16.00000 AND PR_G<=24.00000) AND (PR_G<>0)"},
        {"a negative value gives its band in order", Variant(-40.0), Variant(20.0),
         Variant(std::string("2")), ok,
         "(REGION=2) AND (DA_G>=-50.00000 AND DA_G<=-30.00000) AND (PR_G>=16.00000 AND "
         "PR_G<=24.00000) AND (PR_G<>0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case builds its classes under the same names, so the data of the previous case has
        // to go before MakeData runs again. MakeData also sets watershedOid anew for
        // StartSelected.
        ResetData();
        Configure({}, Functions());
        MakeData(c.area, c.precip, c.region);
        ASSERT_NO_FATAL_FAILURE(StartSelected());
        // The expected rows are fetched before the click, since their number is part of the
        // message the user must be shown. An empty result is refused because two empty selections
        // would agree without proving anything; the first case, for example, yields 3 areas times
        // 3 precipitations, 9 gages.
        const auto expected = SqliteSelection(c.clause);
        ASSERT_FALSE(expected.empty());
        c.answer(ui().WhenFormShows("frmSetFields"));
        ui().AnswerMessageBox(platform::ui::kYes, Completion(expected.size()));
        std::string caption, text;
        ReadMessageWindow(caption, text);
        Click<QRFGageSelect>();
        EXPECT_EQ(ui().PendingAnswers(), 0u);
        EXPECT_EQ(text, c.clause);
        EXPECT_EQ(caption, std::to_string(expected.size()) +
                               " stream gages are selected using the following where clause:");
        EXPECT_EQ(MapLayer("STREAMGAGES")->Selection(), expected);
    }
}

TEST_F(GageSelect, TextRegionsAreComparedAsTextAndOneGageIsNamedSo)
{
    // Only the list of the regression parameters exists: it is offered instead.
    Configure({}, "<QvFunction TagName=\"QRFParams\" Name=\"QRFParams\">"
                  "<QvFields TagName=\"QRFFIELDS\"><QvField TagName=\"DRNAREA\" Name=\"DRNAREA\" "
                  "Alias=\"DA_G\" AdditionalParams=\"DefaultRange=0.00002\"/><QvField "
                  "TagName=\"PRECIP\" Name=\"PRECIP\" Alias=\"PR_G\" "
                  "AdditionalParams=\"DefaultRange=0.00002\"/></QvFields></QvFunction>\n");
    MakeData(Variant(50.0), Variant(24.0), Variant(std::string("2")), gdb::FieldType::String);
    ASSERT_NO_FATAL_FAILURE(StartSelected());
    // A range of 0.00002 % of 50 is 0.00001, which gives 49.99999 to 50.00001 and lets in the
    // gages of area 50 and 50.00001. For 24 the half width is 0.0000048, which vanishes at five
    // decimals, so both bounds read 24.00000 and the exact value still matches.
    const std::string clause = "(REGION='2') AND (DA_G>=49.99999 AND DA_G<=50.00001) AND "
                               "(PR_G>=24.00000 AND PR_G<=24.00000)";
    ASSERT_EQ(SqliteSelection(clause).size(), 2u);
    ui().WhenFormShows("frmSetFields").Press("cmdOK");
    ui().AnswerMessageBox(platform::ui::kYes, Completion(2));
    std::string caption, text;
    ReadMessageWindow(caption, text);
    Click<QRFGageSelect>();
    EXPECT_EQ(text, clause);
    EXPECT_EQ(MapLayer("STREAMGAGES")->Selection(), SqliteSelection(clause));

    // Narrowed to the one gage of area 50 exactly; the statement is not asked for.
    ui().WhenFormShows("frmSetFields")
        .DoubleClickRow("lvwFields", 0)
        .Type("txtValue", "0.0000001")
        .Press("cmdOK");
    // With 0.0000001 % both area bounds round to 50.00000, which drops the gage of 50.00001. The
    // typed range takes effect here without an Enter before OK.
    ui().AnswerMessageBox(platform::ui::kYes, Completion(1));
    ReadMessageWindow(caption, text);
    Click<QRFGageSelect>();
    EXPECT_EQ(caption, "1 stream gage is selected using the following where clause:");
    EXPECT_EQ(MapLayer("STREAMGAGES")->Selection(),
              SqliteSelection("(REGION='2') AND DA_G=50 AND PR_G=24"));
    // The range typed in the previous run is not remembered: the dialog starts from the configured
    // 0.00002 again and two gages are found. After the answer No there is no message window to
    // read.
    ui().AnswerMessageBox(platform::ui::kNo, Completion(2));
    ui().WhenFormShows("frmSetFields").Press("cmdOK");
    Click<QRFGageSelect>();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
}

TEST_F(GageSelect, CancelAndBadInputLeaveTheSelectionAlone)
{
    Configure({}, Functions() + "<QvFunction TagName=\"Broken\" Name=\"Broken\"/>");
    MakeData(Variant(40.0), Variant(20.0), Variant(std::string("2")));
    ASSERT_NO_FATAL_FAILURE(StartSelected());
    auto gages = MapLayer("STREAMGAGES");
    // Gage 3 is a marker selection. Any path that clears or replaces the gage selection shows up
    // as a difference from it.
    gages->SetSelection({3});
    const auto refreshes = [&] { return app->Document()->FocusMap()->Refreshes().size(); };

    // Cancel: no selection, no redraw.
    const auto before = refreshes();
    ui().WhenFormShows("frmSetFields").Press("Cancel");
    Click<QRFGageSelect>();
    EXPECT_EQ(gages->Selection(), std::vector<std::int64_t>{3});
    EXPECT_EQ(refreshes(), before);

    // No or two watersheds selected: refused, and the run fails with what the user was told.
    const std::string oneOnly =
        "Please select one and only one watersehd for the [similar gage selection operation].";
    for (const std::vector<std::int64_t>& selection :
         {std::vector<std::int64_t>{}, std::vector<std::int64_t>{1, 2}}) {
        // The empty list and the pair of both watersheds stand on either side of the one allowed
        // count. Each pass has its own OutputRun, so the state read belongs to that click alone.
        MapLayer("WATERSHED")->SetSelection(selection);
        ui().AnswerMessageBox(platform::ui::kOk, oneOnly);
        platform::sys::OutputRun run;
        Click<QRFGageSelect>();
        EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
        EXPECT_EQ(run.Reason(), oneOnly);
    }
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    EXPECT_EQ(gages->Selection(), std::vector<std::int64_t>{3});
}

TEST_F(GageSelect, AConfiguredFieldTheGagesLackIsAnErrorNotAClause)
{
    std::string functions = Functions();
    // The 12 characters replaced are exactly Alias="PR_G" with its quotes. The new alias would be
    // valid SQL if it were pasted into the clause, so the test shows that an alias is matched
    // against the gage fields before it is used.
    functions.replace(functions.find("Alias=\"PR_G\""), 12, "Alias=\"PR_G OR 1=1\"");
    Configure({}, functions);
    MakeData(Variant(40.0), Variant(20.0), Variant(std::string("2")));
    ASSERT_NO_FATAL_FAILURE(StartSelected());
    MapLayer("STREAMGAGES")->SetSelection({3});
    ui().WhenFormShows("frmSetFields").Press("cmdOK");
    const std::string description = "The field \"PR_G OR 1=1\" is not a field of StreamGages.";
    // The message contains the clause as far as it had been built: the region and the area are in
    // it, and the precipitation, whose field name was refused, is not.
    const std::string shown = "From: QrfGageSelect2," + description +
                              " lNumber = 14\r\n(REGION=2) AND (DA_G>=30.00000 AND "
                              "DA_G<=50.00000)\r\n2, " +
                              description;
    ui().AnswerMessageBox(platform::ui::kOk, shown);
    platform::sys::OutputRun run;
    Click<QRFGageSelect>();
    EXPECT_EQ(ui().PendingAnswers(), 0u);
    // The error ends the run as failed with the text shown, not as a selection made.
    EXPECT_EQ(run.GetState(), platform::sys::OutputRun::State::Failed);
    EXPECT_EQ(run.Reason(), shown);
    EXPECT_EQ(MapLayer("STREAMGAGES")->Selection(), std::vector<std::int64_t>{3});
}

TEST(GageSelectRanges, TheRegionPicksItsEntryOfRanges)
{
    // With "10,20,30" region 1 gives 10 and region 2 gives 20, region 4 is past the end and leaves
    // the 5, and "0" and "x" give 50. The entry is taken as written, so "10, 20" yields " 20" with
    // its blank.
    const struct {
        std::string ranges, region, expected;
    } cases[] = {{"10,20,30", "2", "20"}, {"10,20,30", "1", "10"}, {"10,20,30", "4", "5"},
                 {"10,20,30", "0", "50"}, {"10,20,30", "x", "50"}, {"10, 20", "2", " 20"},
                 {"", "2", "5"}};
    for (const auto& c : cases) {
        framework::common::dCollection params;
        params.Add(Variant(std::string("5")), "DefaultRange");
        // For the row with empty ranges the key is left out altogether, which tests a missing list
        // and not an empty one.
        if (!c.ranges.empty())
            params.Add(Variant(c.ranges), "RANGES");
        QRFGageSelect::SetRegionRange(params, c.region);
        EXPECT_EQ(params.GetValueString("DefaultRange"), c.expected) << c.ranges << " " << c.region;
    }
}

} // namespace
} // namespace basin::regression
