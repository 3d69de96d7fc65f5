/*
 * Judges how a command's run ended by comparing the counters of the driver and the cancel tracker
 * with the values they had at construction, so what happened earlier does not count. Refuse and
 * Withdraw keep at most one pending refusal beside those counters. A missing driver leaves only
 * the tracker and the refusal to go by.
 */
#include "platform/host/RunOutcome.h"

#include "platform/host/CancelTracker.h"
#include "platform/ui/UiDriver.h"

namespace platform::host
{

RunOutcome::RunOutcome(const ui::UiDriver* driver, const CancelTracker& tracker)
    : m_driver(driver), m_tracker(tracker), m_trackerCancels(tracker.Cancels())
{
    if (m_driver) {
        m_userCancels = m_driver->UserCancels();
        m_messages = m_driver->MessagesShown();
        m_errorMessages = m_driver->ErrorMessagesShown();
        m_eventErrors = m_driver->EventErrors();
        m_modalDepth = m_driver->ModalDepth();
        // Counts closings at the depth the run began at, so the depth must be read first.
        m_modalClosed = m_driver->ModalFormsClosed(m_modalDepth);
    }
}

std::uint64_t RunOutcome::UserCancels() const
{
    return (m_driver ? m_driver->UserCancels() : 0) +
           static_cast<std::uint64_t>(m_tracker.Cancels());
}

bool RunOutcome::UserCancelled() const
{
    return m_tracker.Cancels() != m_trackerCancels ||
           (m_driver && m_driver->UserCancels() != m_userCancels);
}

bool RunOutcome::DialogCancelled() const
{
    return m_driver && m_driver->ModalFormsClosed(m_modalDepth) != m_modalClosed &&
           m_driver->LastModalFormCancelled(m_modalDepth);
}

std::optional<std::string> RunOutcome::RefusalBehindCancel() const
{
    // The user's cancel outranks a pending refusal, and the refusal outranks the last message
    // shown.
    if (UserCancelled())
        return std::nullopt;
    if (m_refusal)
        return m_refusal->text;
    if (m_driver && m_driver->MessagesShown() != m_messages)
        return m_driver->LastMessage();
    return std::nullopt;
}

// Stamps the refusal with the current cancel total: made at 2, it lapses in UnreportedFailure once
// the total reaches 3, while cancels before it do not matter.
void RunOutcome::Refuse(std::string text) { m_refusal = Refusal{std::move(text), UserCancels()}; }

void RunOutcome::Withdraw() { m_refusal.reset(); }

std::optional<std::string> RunOutcome::UnreportedFailure() const
{
    if (m_driver && m_driver->EventErrors() != m_eventErrors)
        return m_driver->LastEventError();
    if (m_refusal && UserCancels() == m_refusal->userCancels)
        return m_refusal->text;
    return std::nullopt;
}

std::string RunOutcome::FailureText(const std::string& text) const
{
    if (!m_driver)
        return text;
    if (text.empty())
        return m_driver->MessagesShown() != m_messages ? m_driver->LastMessage() : text;
    // The first error told is where the failure began; the others passed it on.
    for (const std::string& shown : m_driver->ErrorMessagesSince(m_errorMessages)) {
        // Skips a message that holds the text or is held by it, so a box saying "From: QrfBatch"
        // above the same error adds nothing.
        if (shown.empty() || text.find(shown) != std::string::npos ||
            shown.find(text) != std::string::npos)
            continue;
        return text + " (" + shown + ")";
    }
    return text;
}

} // namespace platform::host
