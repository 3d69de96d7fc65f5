/*
 * Reads and writes text values in the INI file whose path the object holds; GetValue passes errors
 * on, while SetValue and GetNumericValue turn them into a result.
 */
#include "uniqueid/clsGetParams.h"

#include "platform/com/Variant.h"
#include "platform/sys/IniFile.h"

#include <exception>

namespace uniqueid
{

namespace
{
constexpr std::size_t kBufferSize = 16384;
}

std::string clsGetParams::GetValue(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const
{
    return platform::sys::ReadProfileString(m_file, section, key, defaultValue, kBufferSize);
}

bool clsGetParams::SetValue(std::string_view section, std::string_view key,
                            std::string_view value) const
{
    try {
        platform::sys::WriteProfileString(m_file, section, key, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string clsGetParams::GetNumericValue(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const
{
    // A file that exists but cannot be read ends as "0", so the caller cannot tell it from a
    // stored 0.
    try {
        const std::string text = GetValue(section, key, defaultValue);
        // The default is tested too: a missing key with the default "none" gives "0".
        return platform::com::IsNumericText(text) ? text : "0";
    } catch (const std::exception&) {
        return "0";
    }
}

} // namespace uniqueid
