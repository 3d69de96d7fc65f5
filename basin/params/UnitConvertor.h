#pragma once

#include "platform/com/Object.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace basin::params
{

/// Length units of the parameter engine's conversions (not the framework's enumeration of the
/// same name, which also has Meter).
enum OtherUnit : std::int32_t {
    Inch = 0,
    Foot = 1,
    Mile = 2,
    MM = 3,
    CM = 4,
    KM = 5,
};

/// Metres into other length units. Stateless.
class UnitConvertor final : public platform::com::Object
{
  public:
    /// How many of the unit make one metre. Inch and foot are the single-precision literals
    /// 39.372 and 3.281 widened (3.2809998989105225 for a foot), a mile is that foot factor over
    /// 5280; any other code gives 0.
    double Meter2OtherUnit(std::int32_t nOtherUnit) const;
    /// Empty: the system converts no angle into a distance.
    platform::com::Variant MilesPerDegree() const { return {}; }
};

} // namespace basin::params
