#pragma once

#include <string>

namespace platform::host
{

/// Tells in a message box what a run made, once it is in place (a closing message saying a
/// command succeeded). In an open run the box shows when the outputs are in place, and not at all
/// when the run fails, is cancelled or cannot put them in place; its answer is settled right
/// before they go in place (sys::OutputRun::WhenInPlace), so that a scripted answer that does not
/// fit the box fails the run while nothing has changed. Where work is in place for good already
/// (kept at a checkpoint of the run, or done inside a sys::OutsideRun, where the box shows at
/// once), an answer that does not fit is the run's warning instead, and the box takes its
/// default. Without a run, it shows at once.
void MsgBoxWhenInPlace(const std::string& prompt, int style, const std::string& title);

} // namespace platform::host
