#include "basin/params/UnitConvertor.h"

namespace basin::params
{

double UnitConvertor::Meter2OtherUnit(std::int32_t nOtherUnit) const
{
    // The inch factor as the system has always returned it: the single-precision value just
    // below 39.372.
    constexpr float kInch = 39.37199783325195f;
    constexpr float kFoot = 3.281f;
    switch (nOtherUnit) {
    case Inch:
        return double(kInch);
    case Foot:
        return double(kFoot);
    case Mile:
        return double(kFoot) / 5280.0;
    case MM:
        return 1000.0;
    case CM:
        return 100.0;
    case KM:
        return 1.0 / 1000.0;
    default:
        return 0.0;
    }
}

} // namespace basin::params
