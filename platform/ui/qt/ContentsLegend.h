#pragma once

#include "platform/host/Renderer.h"

#include <QIcon>
#include <string>
#include <vector>

namespace platform::ui::qt
{

/// One line of a layer's legend in the table of contents: a class's symbol and its label.
struct LegendEntry {
    std::string label;
    std::shared_ptr<host::Symbol> symbol;
};

/// The key to a layer drawn by classes: a heading (the renderer's, else its field) and one
/// entry per class in the renderer's order, unique values' "all other values" last when it is
/// drawn. A simple renderer has no key of its own (its symbol is the layer's icon).
struct Legend {
    std::string heading;
    std::vector<LegendEntry> entries;
};

Legend LegendOf(const host::Renderer& renderer);

/// A 16 x 16 picture of a symbol as the map draws it: a filled box with its outline, a line
/// across or a marker.
QIcon SymbolSwatch(const host::Symbol& symbol);

} // namespace platform::ui::qt
