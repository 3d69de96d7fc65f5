#pragma once

#include "platform/com/Object.h"

#include <cstdint>

namespace platform::host
{

/// A map tool: a command that, once clicked, becomes the host's current tool and receives the
/// mouse and key events of the map display. x and y are device pixels of the display; the tool
/// turns them into map units through the map's display transformation.
class ITool : public virtual com::Object
{
  public:
    /// The cursor to show over the display (a system cursor code, 0 for the default).
    virtual std::int32_t Cursor() = 0;
    /// Asked when another tool takes over; false keeps this one current.
    virtual bool Deactivate() = 0;
    /// True when the tool showed its own context menu (the host then shows none).
    virtual bool OnContextMenu(std::int32_t x, std::int32_t y) = 0;
    virtual void OnDblClick() = 0;
    virtual void OnKeyDown(std::int32_t keyCode, std::int32_t shift) = 0;
    virtual void OnKeyUp(std::int32_t keyCode, std::int32_t shift) = 0;
    virtual void OnMouseDown(std::int32_t button, std::int32_t shift, std::int32_t x,
                             std::int32_t y) = 0;
    virtual void OnMouseMove(std::int32_t button, std::int32_t shift, std::int32_t x,
                             std::int32_t y) = 0;
    virtual void OnMouseUp(std::int32_t button, std::int32_t shift, std::int32_t x,
                           std::int32_t y) = 0;
    /// hdc is the device context being redrawn (0 headless).
    virtual void Refresh(std::intptr_t hdc) = 0;
};

} // namespace platform::host
