/*
 * Splits a nanosecond wait into the two fields of a timespec and calls ppoll with a null signal
 * mask, which leaves the thread's mask unchanged.
 */
#include "platform/ui/Poll.h"

#include <algorithm>
#include <ctime>

namespace platform::ui
{

int PollFor(std::span<pollfd> descriptors, std::chrono::nanoseconds wait)
{
    using namespace std::chrono;
    // ppoll refuses a negative timeout with EINVAL, so a deadline already passed becomes a zero
    // wait.
    const nanoseconds left = std::max(wait, nanoseconds::zero());
    const auto seconds = duration_cast<std::chrono::seconds>(left);
    // 2,500,000,000 ns becomes 2 s and 500,000,000 ns, which keeps the second field below one full
    // second as ppoll requires.
    const timespec timeout{static_cast<std::time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
    return ::ppoll(descriptors.data(), descriptors.size(), &timeout, nullptr);
}

} // namespace platform::ui
