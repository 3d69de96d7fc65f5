// The "Select Parameters" dialog as a user answers it: the rows it shows, ranges edited in the
// floating editor (accepted, refused, applied on Enter or on leaving), the status bar under the
// pointer, and what OK, Cancel and the close box leave in the caller's definitions.
#include "basin/params/ParamsTestData.h"
#include "basin/regression/frmSetFields.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/common/dCollection.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace basin::regression
{
namespace
{

using framework::QvFields;

class SelectParameters : public params::testing_support::HostTest
{
  protected:
    /// Definitions (name, value, additional parameters, description).
    void Define(const std::vector<std::array<std::string, 4>>& rows)
    {
        fields = std::make_shared<QvFields>();
        for (const auto& [name, value, params, desc] : rows) {
            auto field = QvFields::Create(name, 0, 3, name, desc);
            field->SetValue(value);
            field->SetAdditionalParams(params);
            fields->Add(field, name);
        }
    }
    std::string Range(const std::string& name) const
    {
        return fields->GetQvFieldByTagName(name)->GetAdditionalParams()->GetValueString(
            "DefaultRange");
    }
    /// The rows' texts as the list shows them: "FIELD|VALUE|RANGE".
    static std::vector<std::string> Rows(const frmSetFields& form)
    {
        std::vector<std::string> rows;
        for (const auto& item : form.lvwFields.ListItems())
            rows.push_back(item.text + "|" + item.subItems.at(0) + "|" + item.subItems.at(1));
        return rows;
    }
    /// Shows the dialog modal on the definitions; the script acts first, then reads the form.
    void Show(const std::function<void(platform::ui::FormScript&)>& act,
              const std::function<void(frmSetFields&)>& read = {})
    {
        frmSetFields form;
        form.init(fields);
        auto& script = ui().WhenFormShows("frmSetFields");
        act(script);
        if (read)
            script.Run("read the form", [&](platform::ui::Form&) { read(form); });
        if (!closedByBox)
            script.Press(pressAtEnd);
        form.Show(platform::ui::kModal);
        cancelled = form.bCancel;
        sameRegion = form.chkSameRegion.Value();
        form.Unload();
    }

    std::shared_ptr<QvFields> fields;
    std::string pressAtEnd = "cmdOK";
    bool closedByBox = false;
    bool cancelled = false;
    int sameRegion = 0;
};

TEST_F(SelectParameters, ShowsValuesFormattedAndBlankRangesAsNA)
{
    Define({{"DRNAREA", "12.5", "DefaultRange=25", "Drainage area"},
            {"PRECIP", "20.125", "Format=0.0;DefaultRange= ", "Precipitation"},
            {"LC", "n/a", "", "Land cover"}});
    std::vector<std::string> rows;
    Show([](auto&) {}, [&](frmSetFields& form) { rows = Rows(form); });
    EXPECT_EQ(rows,
              (std::vector<std::string>{"DRNAREA|12.5000|25", "PRECIP|20.1|NA", "LC|n/a|NA"}));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(sameRegion, 1);
    // OK writes every row's cell back, the NA shown for a blank range included.
    EXPECT_EQ(Range("DRNAREA"), "25");
    EXPECT_EQ(Range("PRECIP"), "NA");
    EXPECT_EQ(Range("LC"), "NA");
}

TEST_F(SelectParameters, EntriesAreAcceptedAsTypedOrRefused)
{
    Define({{"DRNAREA", "40", "DefaultRange=25", "Drainage area"},
            {"PRECIP", "20", "DefaultRange=5", "Precipitation"},
            {"SLOPE", "2", "DefaultRange=10", "Slope"}});
    const struct {
        std::string typed;
        bool enter;
        std::string stored;
    } cases[] = {{"30", true, "30"},  {"12.5", false, "12.5"}, {" na ", true, " na "},
                 {"Na", false, "Na"}, {"0", true, "25"},       {"-5", false, "25"},
                 {"abc", true, "25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Define({{"DRNAREA", "40", "DefaultRange=25", "Drainage area"}});
        if (c.stored == "25")
            ui().AnswerMessageBox(platform::ui::kOk, c.typed + " is not a valid range entry.\r\n"
                                                               "Range value is not changed.");
        bool hidden = false;
        Show(
            [&](platform::ui::FormScript& form) {
                form.DoubleClickRow("lvwFields", 0).Type("txtValue", c.typed);
                if (c.enter)
                    form.Key("txtValue", 13);
            },
            [&](frmSetFields& form) { hidden = !form.txtValue.Visible(); });
        EXPECT_EQ(hidden, c.enter);
        EXPECT_EQ(Range("DRNAREA"), c.stored);
        EXPECT_EQ(ui().PendingAnswers(), 0u);
    }
}

TEST_F(SelectParameters, CancelAndTheCloseBoxKeepTheRanges)
{
    for (const bool byBox : {false, true}) {
        Define({{"DRNAREA", "40", "DefaultRange=25", "Drainage area"}});
        closedByBox = byBox;
        pressAtEnd = "Cancel";
        Show([&](platform::ui::FormScript& form) {
            form.DoubleClickRow("lvwFields", 0).Type("txtValue", "30").Key("txtValue", 13);
            form.Check("chkSameRegion", 0);
            if (byBox)
                form.CloseBox();
        });
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(Range("DRNAREA"), "25");
    }
    // The same-region box is checked again whenever the dialog opens.
    closedByBox = false;
    pressAtEnd = "cmdOK";
    Show([](auto&) {});
    EXPECT_EQ(sameRegion, 1);
}

TEST_F(SelectParameters, TheEditorLiesOverTheRangeCellAndThePointerShowsTheDescription)
{
    Define({{"DRNAREA", "40", "DefaultRange=25", "Drainage area"},
            {"PRECIP", "20", "DefaultRange=5", "Mean annual precipitation"}});
    platform::ui::Rect editor{};
    bool shownWithoutRow = true;
    std::string status;
    Show(
        [&](platform::ui::FormScript& form) {
            form.DoubleClick("lvwFields")
                .Run("see the editor",
                     [&](platform::ui::Form& f) {
                         shownWithoutRow = f.GetControl("txtValue").Visible();
                     })
                .PointAtRow("lvwFields", 1)
                .Run("read the status bar",
                     [&](platform::ui::Form& f) { status = f.GetControl("StatusBar1").Text(); })
                .PointAtRow("lvwFields", -1)
                .DoubleClickRow("lvwFields", 1);
        },
        [&](frmSetFields& form) {
            editor = {form.txtValue.Left(), form.txtValue.Top(), form.txtValue.Width(),
                      form.txtValue.Height()};
            // Moving off the rows keeps the text.
            EXPECT_EQ(form.StatusBar1.Text(), "Mean annual precipitation");
            EXPECT_EQ(form.txtValue.Text(), "5");
        });
    EXPECT_FALSE(shownWithoutRow);
    EXPECT_EQ(status, "Mean annual precipitation");
    // The list is as wide as the window less 400 twips (4340), its columns as the fill sizes
    // them: 4340 x 1.9 / 4 = 2061 and 4340 / 4 = 1085 before the RANGE column (868 wide); one
    // header and one row of 255 twips above row 1.
    EXPECT_EQ(editor.Left, 90 + 2061 + 1085 + 40);
    EXPECT_EQ(editor.Top, 45 + 255 + 255);
    EXPECT_EQ(editor.Width, 868);
    EXPECT_EQ(editor.Height, 255);
}

TEST_F(SelectParameters, AnEmptyListChangesNothing)
{
    fields = std::make_shared<QvFields>();
    std::size_t rows = 1;
    Show([](auto&) {}, [&](frmSetFields& form) { rows = form.lvwFields.ListItems().size(); });
    EXPECT_EQ(rows, 0u);
    EXPECT_FALSE(cancelled);
}

} // namespace
} // namespace basin::regression
