/*
 * Checks the error convention from single helpers up to whole call stacks. The plain tests cover
 * QvError, the location text and the raising of numbered errors. The fixture tests run against a
 * headless UI driver, so message boxes can be answered and read back, and compare the complete box
 * text with one built independently by ExpectedBox. Some chain the levels by hand through
 * HandleErrorChain, others go through the Traced and Outermost wrappers.
 */
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvKeyConstants.h"
#include "platform/com/Error.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace framework::common
{
namespace
{

using namespace ErrorHandling;

// Swaps in a headless driver for each test and puts the previous one back afterwards, because the
// active driver is shared by the whole process and would otherwise leak into other tests.
class ErrorConvention : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_driver = std::make_shared<platform::ui::HeadlessDriver>();
        m_previous = platform::ui::SetActiveDriver(m_driver);
    }
    void TearDown() override { platform::ui::SetActiveDriver(m_previous); }

    platform::ui::HeadlessDriver& ui() { return *m_driver; }

    // The box's text for the locations (outermost first) and the error's number and description.
    static std::string ExpectedBox(const std::vector<std::string>& locations, std::int32_t number,
                                   const std::string& description)
    {
        // Spelled out in full instead of reusing the production constants, so a change of wording
        // or line breaks there shows up as a failure, including the spelling "occured".
        std::string text = "An error has occured in the application.   Record the call stack "
                           "sequence\r\nand the description of the error.\r\n\r\nError Call "
                           "Stack Sequence \r\n";
        // The box itself supplies the tab of the first location; the tabs of the others come from
        // the inner levels that added them.
        for (const std::string& location : locations)
            text += "\t" + location + "\r\n";
        // The leading line break gives the blank line between the last location and the error
        // block.
        text += "\r\nError Number \r\n\t" + std::to_string(number) + "\r\nDescription\r\n\t" +
                description + "\r\n\r\n";
        return text;
    }

  private:
    std::shared_ptr<platform::ui::HeadlessDriver> m_driver;
    std::shared_ptr<platform::ui::UiDriver> m_previous;
};

TEST(QvError, TextFormAndTwoSetsOfAccessors)
{
    QvError fresh;
    // A default error has empty source and description and number 0, which leaves just the two
    // colons around the zero.
    EXPECT_EQ(fresh.toString(), ":0:");

    QvError error;
    error.SetsSource("GetQvLayersByWrapper");
    error.SetNumber(20001);
    error.SetDescription("Incorrect Arguments for GetQvLayersByWrapper");
    EXPECT_EQ(error.lNumber(), 20001);
    EXPECT_EQ(error.Source(), "GetQvLayersByWrapper");
    EXPECT_EQ(error.sDescription(), "Incorrect Arguments for GetQvLayersByWrapper");
    EXPECT_EQ(error.toString(),
              "GetQvLayersByWrapper:20001:Incorrect Arguments for GetQvLayersByWrapper");
    // Written through one set of accessors and read through the other, to show that both reach the
    // same field.
    error.SetlNumber(7);
    EXPECT_EQ(error.Number(), 7);
}

TEST(ErrorLineTextTest, ZeroIsEmpty)
{
    EXPECT_EQ(ErrorLineText(0), "");
    EXPECT_EQ(ErrorLineText(12), "Line : 12");
    EXPECT_EQ(ErrorLocation("cmdCancel_Click", "frmInputs", 0), "cmdCancel_Click frmInputs ");
}

TEST(RaiseFrameworkErrorTest, RaisesWithBaseAndKeepsLastError)
{
    std::shared_ptr<QvError> last;
    try {
        RaiseFrameworkError(last, E_OperationCancelled, "GetQvLayersByCollection", "");
    } catch (const QvError& e) {
        // The thrown number is the base plus 20000: -2147221504 + 20000 = -2147201504. IsCancel
        // still recognises it in this form.
        EXPECT_EQ(e.Number(), -2147201504);
        EXPECT_EQ(e.Source(), "GetQvLayersByCollection");
        EXPECT_EQ(e.Description(), "OperationCancelled.");
        EXPECT_TRUE(e.IsCancel());
    }
    ASSERT_TRUE(last);
    // The kept error holds the plain number, without the base.
    EXPECT_EQ(last->lNumber(), 20000);
    EXPECT_EQ(last->sSource(), "GetQvLayersByCollection");
    EXPECT_EQ(last->sDescription(), "OperationCancelled.");

    // A number without a text and no description: the look-up fails, the last error stays.
    const auto before = last;
    EXPECT_THROW(RaiseFrameworkError(last, 20099, "x", ""), QvError);
    // Compares the pointers, so even an equal but newly made error would fail here.
    EXPECT_EQ(last, before);

    try {
        RaiseFrameworkError(last, e_incorrectarguments, "GetQvLayersByWrapper", "Bad lists");
    } catch (const QvError& e) {
        EXPECT_EQ(e.Number(), -2147201503);
        // A description that is given wins over the string-table text for 20001.
        EXPECT_EQ(e.Description(), "Bad lists");
    }
    EXPECT_EQ(last->lNumber(), 20001);
}

TEST_F(ErrorConvention, OutermostAloneShowsLocationThenBlock)
{
    ui().AnswerMessageBox(platform::ui::kOk);
    // No inner level has touched this error, so the outermost one formats the block itself. Kind 2
    // stands for a kind other than kSilent, and the number 5 is shown without any base added.
    HandleErrorChain(true, "cmdOK_Click frmInputs ", QvError(5, "src", "Invalid procedure call"),
                     2);
    const auto boxes = ui().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Unexpected Program Error");
    EXPECT_EQ(boxes[0].icon, platform::ui::kExclamation);
    EXPECT_EQ(boxes[0].buttons, platform::ui::kOkOnly);
    EXPECT_EQ(boxes[0].text, ExpectedBox({"cmdOK_Click frmInputs "}, 5, "Invalid procedure call"));
}

// Three levels, as the original's handlers did: the innermost and the middle re-raise, the
// outermost shows the whole stack, outermost location first.
TEST_F(ErrorConvention, InnerLevelsAccumulateTheCallStack)
{
    std::shared_ptr<QvError> last;
    auto innermost = [&] {
        try {
            RaiseFrameworkError(last, E_GeneralFailure, "Inner", "It broke");
        } catch (const QvError& e) {
            HandleErrorChain(false, "Inner modA Line : 3", e, 0);
        }
    };
    auto middle = [&] {
        try {
            innermost();
        } catch (const QvError& e) {
            // The innermost handler threw a new QvError, yet number and source are those of the
            // original raise: -2147221504 + 20003 = -2147201501.
            EXPECT_EQ(e.Number(), -2147201501);
            EXPECT_EQ(e.Source(), "Inner");
            HandleErrorChain(false, "Middle modB ", e, 0);
        }
    };
    ui().AnswerMessageBox(platform::ui::kOk);
    try {
        middle();
        FAIL() << "the middle level re-raises";
    } catch (const QvError& e) {
        EXPECT_EQ(e.Number(), -2147201501);
        EXPECT_EQ(e.Source(), "Inner");
        // The outermost location goes in front of the text collected so far, hence the order modC,
        // modB, modA in the box.
        HandleErrorChain(true, "Outer modC Line : 9", e, 3);
    }
    const auto boxes = ui().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              ExpectedBox({"Outer modC Line : 9", "Middle modB ", "Inner modA Line : 3"},
                          -2147201501, "It broke"));
}

TEST_F(ErrorConvention, SilentKindShowsNothing)
{
    // The outermost level returns instead of throwing, in contrast to the inner levels, which
    // leave by an exception.
    EXPECT_NO_THROW(HandleErrorChain(true, "Form_Load frmInputs ", QvError(1, "s", "d"), kSilent));
    EXPECT_TRUE(ui().MessageBoxes().empty());
}

// The "already formatted" mark travels with the error: a chained error that some other code
// swallowed does not spoil the next, unrelated chain.
TEST_F(ErrorConvention, SwallowedChainDoesNotLeakIntoTheNextError)
{
    try {
        HandleErrorChain(false, "Lost modX ", QvError(1, "s", "first"), 0);
    } catch (const QvError&) {
        // code outside the convention drops it
    }
    ui().AnswerMessageBox(platform::ui::kOk);
    // This error is a separate object whose mark is still unset, so it gets its own block with
    // number 2 and no trace of "Lost modX".
    HandleErrorChain(true, "Next modY ", QvError(2, "s", "second"), 0);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, ExpectedBox({"Next modY "}, 2, "second"));
}

TEST_F(ErrorConvention, TracedAndOutermostWrapAnyException)
{
    // Throws something other than a QvError, so the conversion in TrappedError is exercised along
    // with the location.
    auto inner = [] {
        return Traced("ReadConfig", []() -> int {
            throw platform::Error(4, "platform.xml", "cannot read /x.xml");
        });
    };
    QvError failure;
    const bool ok = Outermost(
        "OnClick", kSilent, [&] { inner(); }, &failure);
    EXPECT_FALSE(ok);
    // Platform numbers are taken over unchanged; the base is not added.
    EXPECT_EQ(failure.Number(), 4);
    EXPECT_EQ(failure.Source(), "platform.xml");
    // The failure is copied out before the outermost level adds its own location, so it starts
    // with the inner level's line.
    EXPECT_TRUE(failure.Chained());
    // The inner level put its procedure, module (this file) and line in front.
    EXPECT_EQ(failure.Description().rfind("\tReadConfig ErrorHandling_test Line : ", 0), 0u)
        << failure.Description();
    EXPECT_NE(failure.Description().find("\tcannot read /x.xml\r\n"), std::string::npos);
    EXPECT_TRUE(ui().MessageBoxes().empty());

    // Without an error the wrapper passes the body's result through.
    EXPECT_EQ(Traced("Fine", [] { return 42; }), 42);
}

// End to end: two inner levels and an entry point; the box lists the entry point first.
TEST_F(ErrorConvention, EntryPointShowsTheWholeCallStack)
{
    int innerLine = 0, middleLine = 0, outerLine = 0;
    std::shared_ptr<QvError> last;
    auto inner = [&] {
        // The wrapper records the line of its call through a default argument, so each call must
        // stay directly below the line that computes its number; a line inserted between them
        // breaks the expected text.
        innerLine = __LINE__ + 1;
        Traced("ReadLayers",
               [&] { RaiseFrameworkError(last, e_incorrectarguments, "GetQvLayers", ""); });
    };
    auto middle = [&] {
        middleLine = __LINE__ + 1;
        Traced("ResolveRequest", [&] { inner(); });
    };
    ui().AnswerMessageBox(platform::ui::kOk);
    outerLine = __LINE__ + 1;
    const bool ok = Outermost("OnClick", 0, [&] { middle(); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    // The module is the stem of this source file's name, so renaming the file changes the expected
    // text.
    auto at = [](const char* procedure, int line) {
        return std::string(procedure) + " ErrorHandling_test Line : " + std::to_string(line);
    };
    // The description was left empty at the raise, so the box shows the string-table text of
    // 20001.
    EXPECT_EQ(ui().MessageBoxes()[0].text,
              ExpectedBox({at("OnClick", outerLine), at("ResolveRequest", middleLine),
                           at("ReadLayers", innerLine)},
                          -2147201503, "IncorrectArguments."));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->lNumber(), 20001);
}

} // namespace
} // namespace framework::common
