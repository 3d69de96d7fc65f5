#pragma once

#include <cstdint>

namespace platform::host
{

/// Draw phases of a view, combined as flags in partial refreshes.
inline constexpr int kPhaseBackground = 1;
inline constexpr int kPhaseGeography = 2;
inline constexpr int kPhaseGeoSelection = 4;
inline constexpr int kPhaseGraphics = 8;
inline constexpr int kPhaseSelection = 16;
inline constexpr int kPhaseForeground = 32;
inline constexpr int kAllPhases = 63;

/// What a map tells its listeners; every member does nothing unless overridden.
class IActiveViewEvents
{
  public:
    virtual ~IActiveViewEvents() = default;
    /// After a phase was drawn; display is the screen display (0 headless).
    virtual void AfterDraw(std::intptr_t display, int phase) { (void)display, (void)phase; }
    /// After each layer was drawn, with its position, in verbose mode only.
    virtual void AfterItemDraw(int index, std::intptr_t display, int phase)
    {
        (void)index, (void)display, (void)phase;
    }
    virtual void SelectionChanged() {}
    virtual void ItemAdded() {}
    virtual void ItemDeleted() {}
    virtual void ContentsChanged() {}
};

} // namespace platform::host
