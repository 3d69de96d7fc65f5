/*
 * Keeps the position inside the range and passes messages to the listener.
 */
#include "platform/host/StepProgressor.h"

#include <algorithm>

namespace platform::host
{

void StepProgressor::SetPosition(int position)
{
    // std::clamp needs min not above max, so an inverted range takes the position as given.
    m_position = m_max >= m_min ? std::clamp(position, m_min, m_max) : position;
}

void StepProgressor::SetMessage(std::string message)
{
    m_message = std::move(message);
    if (OnMessage) {
        OnMessage(m_message);
    }
}

void StepProgressor::Step() { SetPosition(m_position + m_step); }

void StepProgressor::Hide() { m_visible = false; }

} // namespace platform::host
