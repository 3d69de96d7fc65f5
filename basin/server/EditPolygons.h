#pragma once

#include "platform/geometry/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace basin::server
{

/// One redline sketch of an EDITWATERSHED request: 0 adds its polygon to the watershed, any
/// other action cuts it away. The shape is in the map's spatial reference.
struct EditPolygon {
    std::int16_t EditAction = 0;
    platform::geometry::Geometry Shape;
};

/// The sketches of one request in the order they came, optionally keyed.
class EditPolygons
{
  public:
    /// Appends the edit, under the key when it is not empty (a key taken already is refused:
    /// false, nothing added).
    bool Add(std::shared_ptr<EditPolygon> edit, const std::string& key = {});
    /// The edit at a 1-based index, or under a key; nothing when absent.
    std::shared_ptr<EditPolygon> Item(std::int32_t index) const;
    std::shared_ptr<EditPolygon> Item(const std::string& key) const;
    std::int32_t Count() const { return std::int32_t(m_edits.size()); }
    /// Removes the edit; an absent index or key is passed over.
    void Remove(std::int32_t index);
    void Remove(const std::string& key);

    auto begin() const { return m_edits.begin(); }
    auto end() const { return m_edits.end(); }

  private:
    std::vector<std::shared_ptr<EditPolygon>> m_edits;
    std::vector<std::string> m_keys; // beside each edit, "" when it has none
};

} // namespace basin::server
