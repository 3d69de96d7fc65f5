#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::ui
{
class UiDriver;
}

namespace platform::host
{

class CancelTracker;

/// What a command's run has seen of the user and of its own checks since it began, so that its
/// end tells a cancel from a refusal: the user's cancels (a Cancel button, Esc, a close box, a
/// message box answered Cancel, Abort or No, a dialog left; Esc of the cancel tracker), the
/// message boxes shown, the errors raised in forms' events, and the refusal a check left
/// pending. The application keeps one for each command run it runs (Application.h).
class RunOutcome
{
  public:
    /// Counts from now on what the driver (nullptr: none) and the tracker see.
    RunOutcome(const ui::UiDriver* driver, const CancelTracker& tracker);

    /// Whether the user turned anything down since the run began.
    bool UserCancelled() const;
    /// Whether the last modal form the run showed itself (not one shown from another's event)
    /// was left by the user's cancel: its Cancel button, Esc or its close box.
    bool DialogCancelled() const;
    /// What a cancel the command reports really is: nothing when the user cancelled; otherwise
    /// the refusal behind it, which the user was shown (the refusal still pending, or the last
    /// message box of the run); nothing too when the run said nothing at all.
    std::optional<std::string> RefusalBehindCancel() const;

    /// A check turned the user's entry down and said why (text): unless a later check of the run
    /// accepts an entry (Withdraw) or the user then cancels, the run fails with that text.
    void Refuse(std::string text);
    void Withdraw();

    /// The failure a run that reported none ends with: an error raised in a form's event, or a
    /// refusal still pending that the user did not answer by a cancel.
    std::optional<std::string> UnreportedFailure() const;
    /// A failure the command reports (text) as the run ends with it, with what the user was
    /// shown of it: no text is the last message of the run; a text that leaves out the error a
    /// box of the run told from its handler (the cause, told where it happened) names it too.
    std::string FailureText(const std::string& text) const;

  private:
    std::uint64_t UserCancels() const;

    const ui::UiDriver* m_driver;
    const CancelTracker& m_tracker;
    std::uint64_t m_userCancels = 0;
    std::uint64_t m_messages = 0;
    std::uint64_t m_errorMessages = 0;
    std::uint64_t m_eventErrors = 0;
    int m_trackerCancels = 0;
    int m_modalDepth = 0;
    std::uint64_t m_modalClosed = 0;
    struct Refusal {
        std::string text;
        std::uint64_t userCancels = 0; // the cancels when it was made
    };
    std::optional<Refusal> m_refusal;
};

} // namespace platform::host
