/*
 * Decides whether a value fits a domain's range or one of its codes.
 */
#include "platform/gdb/Domain.h"

namespace platform::gdb
{

bool Domain::Accepts(const platform::com::Variant& value) const
{
    if (value.IsNull() || value.IsEmpty())
        return true;
    if (type == DomainType::Range) {
        if (!value.IsNumeric())
            return false;
        const double number = value.ToDouble();
        // Both ends belong to the range: with 0 to 10, 10 passes and 10.5 fails.
        return number >= minValue && number <= maxValue;
    }
    for (const CodedValue& coded : codes)
        if (platform::com::CompareValues(coded.code, value) == 0)
            return true;
    return false;
}

} // namespace platform::gdb
