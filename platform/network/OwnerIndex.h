// Private to platform/network: element owners (class, object, sub id) to a 32-bit value, in one
// flat open-addressing table (linear probing, deletion by backward shift). Large networks look
// owners up millions of times while they load; a node-based map costs an allocation and a cache
// miss per entry there.
#pragma once

#include "platform/network/NetworkCodes.h"

#include <cstdint>
#include <vector>

namespace platform::network::detail
{

class OwnerIndex
{
  public:
    /// value 0 means "none": callers store ids from 1 up.
    std::int32_t Find(const ElementOwner& owner) const
    {
        if (m_slots.empty())
            return 0;
        for (std::size_t i = Home(owner);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == 0)
                return 0;
            if (slot.owner == owner)
                return slot.value;
        }
    }

    /// False (and nothing changed) when the owner is there already.
    bool Insert(const ElementOwner& owner, std::int32_t value)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow(m_slots.empty() ? 16 : m_slots.size() * 2);
        std::size_t i = Home(owner);
        for (; m_slots[i].value != 0; i = (i + 1) & m_mask)
            if (m_slots[i].owner == owner)
                return false;
        m_slots[i] = {owner, value};
        ++m_count;
        return true;
    }

    void Erase(const ElementOwner& owner)
    {
        if (m_slots.empty())
            return;
        std::size_t hole = Home(owner);
        for (;; hole = (hole + 1) & m_mask) {
            if (m_slots[hole].value == 0)
                return;
            if (m_slots[hole].owner == owner)
                break;
        }
        // Pull back later entries of the run that may no longer be reached past the hole.
        for (std::size_t next = (hole + 1) & m_mask; m_slots[next].value != 0;
             next = (next + 1) & m_mask) {
            const std::size_t home = Home(m_slots[next].owner);
            const bool between =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!between) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

    void Reserve(std::size_t count)
    {
        std::size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            Grow(capacity);
    }

    std::size_t Count() const { return m_count; }

  private:
    struct Slot {
        ElementOwner owner;
        std::int32_t value = 0;
    };

    std::size_t Home(const ElementOwner& o) const
    {
        // splitmix64's finaliser over the three ids
        std::uint64_t h =
            (std::uint64_t(std::uint32_t(o.classId)) << 32 | std::uint32_t(o.objectId)) ^
            (std::uint64_t(std::uint32_t(o.subId)) * 0x9E3779B97F4A7C15ull);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return std::size_t(h ^ (h >> 31)) & m_mask;
    }

    void Grow(std::size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.value != 0)
                Insert(slot.owner, slot.value);
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

} // namespace platform::network::detail
