#pragma once

#include "platform/ui/Form.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform::ui
{

/// A library's forms: its default instances (one per form class, made on first use, as the
/// original's `frmX.Show` uses) and the other forms it tracks. Each deliverable keeps one in
/// its context object; IsLoaded and Find answer over the loaded ones.
class Forms
{
  public:
    /// The default instance of a form class, made on first use. After an Unload it is the same
    /// object again, loading fresh on its next Show.
    template <class T> std::shared_ptr<T> Default()
    {
        auto& slot = m_defaults[std::type_index(typeid(T))];
        if (!slot) {
            slot = std::make_shared<T>();
            m_tracked.push_back(slot);
        }
        return std::static_pointer_cast<T>(slot);
    }

    /// Tracks a form made with `new` so that IsLoaded and Find see it while it lives.
    void Track(const std::shared_ptr<Form>& form);
    /// Whether a loaded form has that name (trimmed, without regard to case).
    bool IsLoaded(std::string_view name) const;
    /// The first loaded form of that name, or nullptr.
    std::shared_ptr<Form> Find(std::string_view name) const;
    std::vector<std::shared_ptr<Form>> Loaded() const;
    /// Unloads every loaded form (the library is closing); a form may refuse.
    void UnloadAll(int reason = kAppWindows);
    /// Drops every default instance and tracked form (tests' reset).
    void Reset();

  private:
    std::map<std::type_index, std::shared_ptr<Form>> m_defaults;
    std::vector<std::weak_ptr<Form>> m_tracked;
};

} // namespace platform::ui
