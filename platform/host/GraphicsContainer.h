#pragma once

#include "platform/host/GraphicElement.h"

#include <memory>
#include <string_view>
#include <vector>

namespace platform::host
{

/// The graphics of a map or of the page layout, in drawing order (the last on top).
class GraphicsContainer
{
  public:
    /// zOrder 0 puts the element on top; another value counts from the bottom.
    void AddElement(std::shared_ptr<GraphicElement> element, int zOrder = 0);
    /// Removes an element; false when it was not in the container.
    bool DeleteElement(const std::shared_ptr<GraphicElement>& element);
    /// Removes every element of that name; returns how many went.
    int DeleteElementsNamed(std::string_view name);
    void DeleteAllElements() { m_elements.clear(); }
    std::shared_ptr<GraphicElement> FindByName(std::string_view name) const;
    const std::vector<std::shared_ptr<GraphicElement>>& Elements() const { return m_elements; }

  private:
    std::vector<std::shared_ptr<GraphicElement>> m_elements;
};

} // namespace platform::host
