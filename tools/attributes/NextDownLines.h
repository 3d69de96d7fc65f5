#pragma once

#include "platform/com/Variant.h"

#include <cstdint>
#include <limits>
#include <unordered_map>

namespace tools::attributes
{

/// The next downstream line of each line by the digitised direction: of the other lines whose
/// from node is the line's to node, the one of the lowest object id. Lines are added with their
/// from node and identifier; a line is never its own next line.
class NextDownLines
{
  public:
    void Reserve(std::size_t lines) { m_starts.reserve(lines); }

    /// A line: its object id, its from node and the identifier a line upstream of it takes.
    void Add(std::int64_t oid, double fromNode, const platform::com::Variant& id)
    {
        m_starts[fromNode].Add(oid, id);
    }

    /// The identifier of the next line of the line with that object id and to node; nothing
    /// when no other line starts there (an outlet).
    const platform::com::Variant* NextOf(std::int64_t oid, double toNode) const
    {
        const auto found = m_starts.find(toNode);
        return found == m_starts.end() ? nullptr : found->second.NextOf(oid);
    }

  private:
    // The two lines of lowest object id that start at a node: the first that is not the line
    // asking is its next line.
    struct Starts {
        static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
        std::int64_t first = kNone, second = kNone;
        platform::com::Variant firstId, secondId;

        void Add(std::int64_t oid, const platform::com::Variant& id)
        {
            if (oid < first) {
                second = first;
                secondId = firstId;
                first = oid;
                firstId = id;
            } else if (oid < second) {
                second = oid;
                secondId = id;
            }
        }
        const platform::com::Variant* NextOf(std::int64_t oid) const
        {
            if (first != oid)
                return first == kNone ? nullptr : &firstId;
            return second == kNone ? nullptr : &secondId;
        }
    };

    std::unordered_map<double, Starts> m_starts;
};

} // namespace tools::attributes
