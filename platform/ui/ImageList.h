#pragma once

#include "platform/ui/Control.h"

#include <cstdint>

namespace platform::ui
{

/// A list of pictures by name; a picture's handle is its position + 1 (0 is no picture).
class ImageList : public Control
{
  public:
    ImageList(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::ImageList, std::move(name), rect, index)
    {
    }
    /// The handle of the picture at position index (0 first), 0 when there is none.
    std::int32_t Picture(int index) const
    {
        return index >= 0 && index < ListCount() ? index + 1 : 0;
    }
};

} // namespace platform::ui
