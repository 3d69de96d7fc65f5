#pragma once

#include "platform/ui/Control.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui
{

/// One button of a button bar: the key its click reports, its caption and its tool tip.
struct ToolbarButton {
    std::string key;
    std::string caption;
    std::string toolTip;
};

/// A button bar of a form: AddItem adds a button key (captioned by its key), AddButton a button
/// with its caption and tool tip; a click on a button raises ButtonClick with its key.
class Toolbar : public Control
{
  public:
    Toolbar(Form& form, std::string name, Rect rect = {}, int index = -1)
        : Control(form, ControlKind::Toolbar, std::move(name), rect, index)
    {
    }
    void AddButton(std::string key, std::string caption, std::string toolTip = {})
    {
        AddItem(key);
        m_buttons.push_back({std::move(key), std::move(caption), std::move(toolTip)});
    }
    /// The button of a key (its key as caption when AddItem added it).
    ToolbarButton Button(const std::string& key) const
    {
        for (const auto& button : m_buttons) {
            if (button.key == key) {
                return button;
            }
        }
        return {key, key, {}};
    }
    std::function<void(const std::string& key)> ButtonClick;

  private:
    std::vector<ToolbarButton> m_buttons;
};

} // namespace platform::ui
