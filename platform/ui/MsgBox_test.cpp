/*
 * Tests the message and input boxes against a headless driver that answers with default buttons or
 * from a script. The checks cover the returned codes, the lines the driver echoes or records, and
 * the error texts when no answer fits. Each test gets its own fixture and so its own driver, which
 * keeps scripted answers from leaking between tests.
 */
#include "platform/com/Error.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/MsgBox.h"

#include <gtest/gtest.h>

namespace platform::ui
{
namespace
{

class MsgBoxTest : public testing::Test
{
  protected:
    void SetUp() override { SetActiveDriver(driver); }
    void TearDown() override { SetActiveDriver(nullptr); }

    std::shared_ptr<HeadlessDriver> driver = std::make_shared<HeadlessDriver>();
};

TEST_F(MsgBoxTest, AcceptingDefaultsPressesTheDefaultButtonOfEachSet)
{
    struct Case {
        int style;
        int answer;
        std::string line;
    };
    // Retry/Cancel with kDefaultButton3 names a third button that the set lacks, so the first one,
    // Retry, is expected. An icon adds a word after the buttons in the line.
    const Case cases[] = {
        {kOkOnly, kOk, "message box \"T\": Q [OK] -> OK"},
        {kOkCancel + kDefaultButton2, kCancel, "message box \"T\": Q [OK/Cancel] -> Cancel"},
        {kAbortRetryIgnore + kDefaultButton3 + kCritical, kIgnore,
         "message box \"T\": Q [Abort/Retry/Ignore, critical] -> Ignore"},
        {kYesNoCancel + kQuestion, kYes, "message box \"T\": Q [Yes/No/Cancel, question] -> Yes"},
        {kYesNo + kDefaultButton2 + kInformation, kNo,
         "message box \"T\": Q [Yes/No, information] -> No"},
        {kRetryCancel + kDefaultButton3, kRetry, "message box \"T\": Q [Retry/Cancel] -> Retry"},
    };
    driver->SetAcceptDefaults(true);
    std::vector<std::string> echoed;
    driver->SetEcho([&](const std::string& line) { echoed.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(MsgBox("Q", c.style, "T"), c.answer);
        // The newest line belongs to the box just shown, as each pass shows one box.
        EXPECT_EQ(echoed.back(), c.line);
    }
}

TEST_F(MsgBoxTest, ScriptedAnswersMustFitTheBox)
{
    driver->AnswerMessageBox(kNo, "Save the Edits?");
    EXPECT_EQ(MsgBox("Save the Edits?", kYesNoCancel), kNo);
    // The record lists the button set, icon and default button separately, although MsgBox took
    // them as one number.
    EXPECT_EQ(driver->MessageBoxes().back(),
              (MessageBoxRecord{"Save the Edits?", "", kYesNoCancel, 0, kDefaultButton1, kNo}));

    struct Case {
        int answer;
        std::string expected;
        std::string message;
    };
    // The first case fails on the button, since OK/Cancel has no Retry. The second scripts a
    // button the box does have, so only the prompt can be refused.
    const Case cases[] = {
        {kRetry, "",
         "The message box \"Clear all records in wsh?\" has no button Retry (it offers "
         "OK/Cancel)."},
        {kOk, "Append records to wsh?",
         "The message box \"Clear all records in wsh?\" is not the one the script answers: "
         "\"Append records to wsh?\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new driver per case starts with no leftover answers; it is called directly, so the
        // fixture's active driver plays no part.
        HeadlessDriver fresh;
        fresh.AnswerMessageBox(c.answer, c.expected);
        try {
            fresh.MessageBox({"Clear all records in wsh?", "", kOkCancel, 0});
            // Unlike FAIL, this does not return from the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.Description(), c.message);
        }
    }
    // The fixture's one scripted answer is already used and accepting defaults was not switched
    // on, so this box has nothing to answer it.
    try {
        MsgBox("Quellith will not run in Layout View.", kOkOnly, "Quellith Tools");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(
            error.Description(),
            "No scripted answer for the message box \"Quellith will not run in Layout View.\".");
    }
}

TEST_F(MsgBoxTest, InputBoxGivesTheTextOrEmptyWhenCancelled)
{
    // Answers are consumed in the order they are queued; nullopt stands for a cancel. The default
    // text "x" comes back in neither case.
    driver->AnswerInputBox("basin 12");
    driver->AnswerInputBox(std::nullopt);
    EXPECT_EQ(InputBox("Name?", "Batch", "x"), "basin 12");
    EXPECT_EQ(InputBox("Name?", "Batch", "x"), "");
    // The second entry is the cancelled box: the record still tells a cancel apart where InputBox
    // returned only "".
    EXPECT_EQ(HeadlessDriver::Describe(driver->Record()[1]),
              "input box \"Batch\": Name? -> <cancel>");
}

} // namespace
} // namespace platform::ui
