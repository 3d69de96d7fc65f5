#pragma once

#include "platform/host/GraphicsContainer.h"

#include <memory>
#include <string>

namespace platform::host
{

class Map;

/// The page of the document: its graphics, among them one map-frame element per map. A map
/// frame's element name keys the map's own settings, so it stays as the document stored it.
class PageLayout
{
  public:
    GraphicsContainer& Graphics() { return m_graphics; }
    const GraphicsContainer& Graphics() const { return m_graphics; }

    /// The frame showing the map, or nullptr.
    std::shared_ptr<GraphicElement> FindFrame(const Map& map) const;
    /// Adds a frame for a map; the element name defaults to the map's name.
    std::shared_ptr<GraphicElement> AddFrame(const Map& map, std::string elementName = {},
                                             Extent bounds = {0, 0, 1, 1});
    /// The frame's element name of a map ("" when it has none).
    std::string ElementName(const Map& map) const;
    /// Keeps the frames pointing at a map that was renamed.
    void RenameMap(const std::string& oldName, const std::string& newName);
    void RemoveFrame(const Map& map);

  private:
    GraphicsContainer m_graphics;
};

} // namespace platform::host
