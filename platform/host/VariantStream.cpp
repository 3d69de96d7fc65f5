/*
 * Reads walk forward by index while writes append at the end, so neither disturbs the other.
 */
#include "platform/host/VariantStream.h"

#include "platform/com/Error.h"

namespace platform::host
{

com::Variant VariantStream::Read()
{
    if (m_position >= m_values.size()) {
        throw Error(errors::kIo, "platform::host::VariantStream",
                    "The document stream of " + m_owner + " holds no more values (" +
                        std::to_string(m_values.size()) + " were written).");
    }
    // The position moves only when a value is returned; a failed read leaves it unchanged.
    return m_values[m_position++];
}

void VariantStream::Write(const com::Variant& value) { m_values.push_back(value); }

} // namespace platform::host
