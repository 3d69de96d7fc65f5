#pragma once

#include <chrono>
#include <poll.h>
#include <span>

namespace platform::ui
{

/// poll(2) that waits at most `wait` at the steady clock's own resolution (ppoll), so that no wait
/// is cut short by a rounding down to whole milliseconds; zero or less only looks at what is
/// ready. Returns what ppoll returns: the number of ready descriptors, 0 when the time passed,
/// -1 with errno set (EINTR: a signal came; the caller looks again).
int PollFor(std::span<pollfd> descriptors, std::chrono::nanoseconds wait);

} // namespace platform::ui
