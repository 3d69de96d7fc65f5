#include "platform/testkit/StoredDecimals.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace platform::testkit
{

std::string StoredWithDecimals(double stored, double exact, int decimals)
{
    const double unit = std::pow(10.0, -decimals);
    const double steps = stored / unit;
    std::ostringstream wrong;
    wrong.precision(17);
    if (std::abs(steps - std::round(steps)) > 1e-6 * std::max(1.0, std::abs(steps)))
        wrong << stored << " has more than " << decimals << " decimals";
    // Half a unit either way: a value on a half may go to either side.
    else if (std::abs(stored - exact) > unit / 2 + 1e-9 * std::max(1.0, std::abs(exact)))
        wrong << stored << " is not " << exact << " rounded to " << decimals << " decimals";
    return wrong.str();
}

} // namespace platform::testkit
