#pragma once

#include "framework/common/QvError.h"
#include "platform/com/Error.h"

#include <cstdint>
#include <exception>
#include <string>

namespace basin::common
{

/// The number an error of the framework or the platform carries; `otherwise` for any other
/// exception, which has none.
inline std::int32_t ErrorNumberOf(const std::exception& e, std::int32_t otherwise = 0)
{
    if (const auto* qv = dynamic_cast<const framework::common::QvError*>(&e))
        return qv->Number();
    if (const auto* error = dynamic_cast<const platform::Error*>(&e))
        return error->Number();
    return otherwise;
}

/// The description an error of the framework or the platform carries, or any other
/// exception's text.
inline std::string ErrorDescriptionOf(const std::exception& e)
{
    if (const auto* qv = dynamic_cast<const framework::common::QvError*>(&e))
        return qv->Description();
    if (const auto* error = dynamic_cast<const platform::Error*>(&e))
        return error->Description();
    return e.what();
}

} // namespace basin::common

// The engine's modules read errors by these names.
namespace basin::params
{
using common::ErrorDescriptionOf;
using common::ErrorNumberOf;
} // namespace basin::params
