#pragma once

#include "platform/network/LogicalNetwork.h"
#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <vector>

namespace platform::network
{

/// An enumeration of element ids of one kind, as traces and feature look-ups hand them out:
/// its count, a reset, and the next id (0 after the last). It remembers the logical network it
/// came from, so callers can tell enumerations of another network apart (by identity).
class EnumNetEID
{
  public:
    EnumNetEID(const LogicalNetwork& network, ElementType type, std::vector<Eid> eids)
        : m_network(&network), m_type(type), m_eids(std::move(eids))
    {
    }

    const LogicalNetwork& Network() const { return *m_network; }
    ElementType Type() const { return m_type; }
    std::int32_t Count() const { return std::int32_t(m_eids.size()); }
    void Reset() { m_next = 0; }
    /// The next id, or 0 when every id has been handed out.
    Eid Next() { return m_next < m_eids.size() ? m_eids[m_next++] : 0; }
    const std::vector<Eid>& Ids() const { return m_eids; }

  private:
    const LogicalNetwork* m_network;
    ElementType m_type;
    std::vector<Eid> m_eids;
    std::size_t m_next = 0;
};

} // namespace platform::network
