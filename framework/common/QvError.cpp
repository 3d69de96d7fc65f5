/*
 * Creates errors from given parts or from other exceptions, renders them as text and recognises a
 * cancellation.
 */
#include "framework/common/QvError.h"

#include "framework/common/QvKeyConstants.h"
#include "platform/com/Error.h"

namespace framework::common
{

QvError::QvError(std::int32_t number, std::string source, std::string description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
}

QvError QvError::FromPlatform(const platform::Error& error)
{
    return QvError(error.Number(), error.Source(), error.Description());
}

QvError QvError::Unexpected(std::string_view what, std::string_view where)
{
    // Uses the raised form of the number, -2147221504 + 20003 = -2147201501, as if it had been
    // thrown by RaiseFrameworkError.
    return QvError(kObjectErrorBase + E_GeneralFailure, std::string(where), std::string(what));
}

std::string QvError::toString() const
{
    return m_source + ":" + std::to_string(m_number) + ":" + m_description;
}

bool QvError::IsCancel() const noexcept
{
    // Matches 20000 and -2147201504, so both kept and thrown errors qualify.
    return m_number == E_OperationCancelled || m_number == kObjectErrorBase + E_OperationCancelled;
}

} // namespace framework::common
