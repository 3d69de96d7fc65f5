// The "Stream Thresholds" dialog answered by the headless driver: the conversions between cells
// and square kilometres, the refusals that keep the focus in their box, and Cancel or the close
// box leaving a refused entry without a word.
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"
#include "tools/watershed/frmFlowPathTQRS.h"

#include <functional>
#include <gtest/gtest.h>

namespace tools::watershed
{
namespace
{

namespace ui = platform::ui;

class StreamThresholdsForm : public testing::Test
{
  protected:
    void SetUp() override
    {
        driver->SetAcceptDefaults(true); // message boxes are answered with OK
        ui::SetActiveDriver(driver);
    }
    void TearDown() override { ui::SetActiveDriver(nullptr); }

    /// The dialog as the command sets it up for 30 m cells: 5000 and 500 cells.
    void Fill(frmFlowPathTQRS& form)
    {
        form.Load();
        form.dCF = 0.0009;
        form.txtCellsBig.SetText("5000");
        form.txtAreaBig.SetText("4.5");
        form.txtCellsSmall.SetText("500");
        form.txtAreaSmall.SetText("0.45");
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& box : driver->MessageBoxes())
            texts.push_back(box.title + ": " + box.text);
        return texts;
    }

    std::shared_ptr<ui::HeadlessDriver> driver = std::make_shared<ui::HeadlessDriver>();
};

TEST_F(StreamThresholdsForm, AcceptedEntriesConvertBetweenCellsAndSquareKilometres)
{
    struct Case {
        const char* box;
        const char* typed;
        const char* converted; ///< the pair's other box
        std::string expected;
    };
    const Case cases[] = {
        {"txtAreaBig", "2", "txtCellsBig", "2222.22222222222"}, // the exact quotient
        {"txtCellsSmall", "1000", "txtAreaSmall", "0.9"},       // whole cells x dCF
        {"txtCellsSmall", "1000.5", "txtAreaSmall", "0.9"},     // halves to even
        {"txtCellsBig", "6000", "txtAreaBig", "5.4"},
        {"txtAreaSmall", "0.9", "txtCellsSmall", "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        frmFlowPathTQRS form;
        Fill(form);
        driver->WhenFormShows("frmFlowPathTQRS").Type(c.box, c.typed).Press("cmdOK");
        form.Show(ui::kModal);
        EXPECT_FALSE(form.bCancelled);
        EXPECT_EQ(form.GetControl(c.converted).Text(), c.expected);
        EXPECT_EQ(form.GetControl(c.box).Text(), c.typed);
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(StreamThresholdsForm, RefusedEntriesKeepTheFocusUntilCancelOrTheCloseBox)
{
    const std::string zero =
        "Stream Threshold: Enter a numeric value greater than zero for the threshold!";
    const std::string aboveSmall =
        "Stream Threshold: Enter a numeric value greater than the small threshold!";
    const std::string belowBig = "Stream Threshold: Enter a numeric value less than the big "
                                 "threshold!";
    struct Case {
        const char* box;
        const char* typed;
        std::string message;
    };
    std::vector<Case> cases;
    for (const char* box : {"txtAreaBig", "txtCellsBig", "txtAreaSmall", "txtCellsSmall"})
        for (const char* typed : {"0", "-1", "abc"})
            cases.push_back({box, typed, zero});
    cases.push_back({"txtAreaBig", "0.45", aboveSmall}); // equal to the small area
    cases.push_back({"txtAreaSmall", "4.5", belowBig});  // equal to the big area
    cases.push_back({"txtCellsSmall", "5000", belowBig});
    cases.push_back({"txtCellsBig", "400", aboveSmall});
    for (const bool closeBox : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.box) + " " + c.typed + (closeBox ? " close box" : ""));
            driver->ClearRecord();
            frmFlowPathTQRS form;
            Fill(form);
            // OK and the other boxes cannot take the focus while the entry is refused.
            auto& script =
                driver->WhenFormShows("frmFlowPathTQRS")
                    .Type(c.box, c.typed)
                    .Press("cmdOK")
                    .Type(std::string(c.box) == "txtAreaBig" ? "txtCellsBig" : "txtAreaBig", "7");
            if (closeBox)
                script.CloseBox();
            else
                script.Press("cmdCancel");
            form.Show(ui::kModal);
            EXPECT_TRUE(form.bCancelled);
            EXPECT_FALSE(form.Visible());
            EXPECT_EQ(Messages(), (std::vector<std::string>{c.message, c.message}));
            if (!closeBox) {
                EXPECT_EQ(form.GetControl(c.box).Text(), c.typed);
                EXPECT_EQ(form.txtCellsBig.Text(),
                          std::string(c.box) == "txtCellsBig" ? c.typed : "5000");
                EXPECT_EQ(form.txtAreaBig.Text(),
                          std::string(c.box) == "txtAreaBig" ? c.typed : "4.5");
            }
        }
}

TEST_F(StreamThresholdsForm, ADisabledBigPairIsNeverRewrittenAndATextInTheOtherBoxIsReported)
{
    frmFlowPathTQRS form;
    Fill(form);
    form.txtCellsBig.SetEnabled(false);
    form.txtAreaBig.SetEnabled(false);
    driver->WhenFormShows("frmFlowPathTQRS").Type("txtCellsSmall", "1000").Press("cmdOK");
    form.Show(ui::kModal);
    EXPECT_FALSE(form.bCancelled);
    EXPECT_EQ(form.txtAreaSmall.Text(), "0.9");
    EXPECT_EQ(form.txtCellsBig.Text(), "5000");

    // The big cells compared with small cells holding text: the check itself fails, and the
    // entry stays as typed, unconverted.
    frmFlowPathTQRS again;
    Fill(again);
    again.txtCellsSmall.SetText("many");
    driver->WhenFormShows("frmFlowPathTQRS").Type("txtCellsBig", "6000").Press("cmdOK");
    again.Show(ui::kModal);
    EXPECT_FALSE(again.bCancelled);
    EXPECT_EQ(Messages(), std::vector<std::string>{": Type mismatch"});
    EXPECT_EQ(again.txtCellsBig.Text(), "6000");
    EXPECT_EQ(again.txtAreaBig.Text(), "4.5");
}

} // namespace
} // namespace tools::watershed
