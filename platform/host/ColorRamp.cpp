/*
 * Blends the two end colours channel by channel into a stored list that lookups read, so
 * CreateRamp must run again after Size or an end colour changes.
 */
#include "platform/host/ColorRamp.h"

#include <cmath>

namespace platform::host
{

bool ColorRamp::CreateRamp()
{
    m_colors.clear();
    if (Size < 1) {
        return false;
    }
    for (int i = 0; i < Size; ++i) {
        // One step would divide by zero, so it takes FromColor; with Size 3, i = 1 gives t = 0.5.
        const double t = Size == 1 ? 0.0 : static_cast<double>(i) / (Size - 1);
        auto mix = [t](int from, int to) {
            return static_cast<int>(std::lround(from + (to - from) * t));
        };
        m_colors.push_back(Color{mix(FromColor.red, ToColor.red),
                                 mix(FromColor.green, ToColor.green),
                                 mix(FromColor.blue, ToColor.blue), true});
    }
    return true;
}

Color ColorRamp::ColorAt(int index) const
{
    if (index < 0 || index >= ColorCount()) {
        return Color{};
    }
    return m_colors[index];
}

} // namespace platform::host
