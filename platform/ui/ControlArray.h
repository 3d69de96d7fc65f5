#pragma once

#include "platform/com/Error.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui
{

/// The part of a control array its form needs: dropping the elements loaded at run time.
class ControlArrayBase
{
  public:
    ControlArrayBase(Form& form, std::string name) : m_form(form), m_name(std::move(name))
    {
        m_form.Register(*this);
    }
    ControlArrayBase(const ControlArrayBase&) = delete;
    ControlArrayBase& operator=(const ControlArrayBase&) = delete;
    virtual ~ControlArrayBase() { m_form.Unregister(*this); }

    const std::string& Name() const noexcept { return m_name; }
    /// Removes every element loaded by Load(i); called when the form unloads.
    virtual void UnloadRuntimeElements() = 0;

  protected:
    Form& m_form;
    std::string m_name;
};

/// A control array: elements of one kind under one name, told apart by index, sharing event
/// handlers that receive the index. Elements declared with Add exist from the start; Load(i)
/// adds one at run time, copying the properties of the lowest element except that it starts
/// hidden, as the original's `Load ctl(i)` does. Run-time elements go away when the form unloads.
template <class T> class ControlArray : public ControlArrayBase
{
  public:
    ControlArray(Form& form, std::string name) : ControlArrayBase(form, std::move(name)) {}

    /// Declares a design-time element.
    T& Add(int index, Rect rect = {}) { return Insert(index, rect, false); }

    /// Loads a new element at run time (hidden, a copy of the lowest element). Throws
    /// platform::Error when the index is taken or the array has no element to copy.
    T& Load(int index)
    {
        if (m_elements.count(index) != 0) {
            throw Error(errors::kInvalidArgument, "platform::ui::ControlArray",
                        "Object already loaded: " + m_name + "(" + std::to_string(index) + ")");
        }
        if (m_elements.empty()) {
            throw Error(errors::kInvalidArgument, "platform::ui::ControlArray",
                        "Control array " + m_name + " has no element to load a copy of.");
        }
        m_unloaded.clear();
        ControlState state = m_elements.begin()->second.control->State();
        state.visible = false;
        state.list.clear();
        state.itemData.clear();
        state.selected.clear();
        state.listIndex = -1;
        T& element = Insert(index, state.rect, true);
        element.RestoreState(state);
        return element;
    }

    /// Unloads a run-time element; throws platform::Error for a design-time or missing one.
    void Unload(int index)
    {
        auto it = m_elements.find(index);
        if (it == m_elements.end() || !it->second.runtime) {
            throw Error(errors::kInvalidArgument, "platform::ui::ControlArray",
                        "Can't unload " + m_name + "(" + std::to_string(index) +
                            "): it was not loaded at run time.");
        }
        m_elements.erase(it);
    }

    /// The element at index; throws platform::Error when it does not exist.
    T& operator()(int index) const
    {
        auto it = m_elements.find(index);
        if (it == m_elements.end()) {
            throw Error(errors::kNotFound, "platform::ui::ControlArray",
                        "Control array element '" + std::to_string(index) + "' of " + m_name +
                            " doesn't exist.");
        }
        return *it->second.control;
    }
    bool Exists(int index) const { return m_elements.count(index) != 0; }
    int Count() const { return static_cast<int>(m_elements.size()); }
    /// The lowest and highest index; -1 for an empty array.
    int LBound() const { return m_elements.empty() ? -1 : m_elements.begin()->first; }
    int UBound() const { return m_elements.empty() ? -1 : m_elements.rbegin()->first; }
    std::vector<int> Indices() const
    {
        std::vector<int> indices;
        for (const auto& [index, element] : m_elements) {
            indices.push_back(index);
        }
        return indices;
    }

    void UnloadRuntimeElements() override
    {
        // The form may unload from inside an element's own event: the element leaves the form
        // now, and its object lives on until the next load, so the running handler stays valid.
        m_unloaded.clear();
        for (auto it = m_elements.begin(); it != m_elements.end();) {
            if (it->second.runtime) {
                m_form.Unregister(*it->second.control);
                m_unloaded.push_back(std::move(it->second.control));
                it = m_elements.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::function<void(int index)> Click;
    std::function<void(int index)> DblClick;
    std::function<void(int index)> Change;
    std::function<void(int index)> GotFocus;
    std::function<void(int index)> LostFocus;
    std::function<void(int index, int& keyAscii)> KeyPress;

  private:
    struct Element {
        std::unique_ptr<T> control;
        bool runtime = false;
    };

    T& Insert(int index, Rect rect, bool runtime)
    {
        if (m_elements.count(index) != 0) {
            throw Error(errors::kInvalidArgument, "platform::ui::ControlArray",
                        "Object already loaded: " + m_name + "(" + std::to_string(index) + ")");
        }
        auto control = std::make_unique<T>(m_form, m_name, rect, index);
        control->Click = [this, index] { Forward(Click, index); };
        control->DblClick = [this, index] { Forward(DblClick, index); };
        control->Change = [this, index] { Forward(Change, index); };
        control->GotFocus = [this, index] { Forward(GotFocus, index); };
        control->LostFocus = [this, index] { Forward(LostFocus, index); };
        control->KeyPress = [this, index](int& keyAscii) {
            if (KeyPress) {
                KeyPress(index, keyAscii);
            }
        };
        T& result = *control;
        m_elements[index] = Element{std::move(control), runtime};
        return result;
    }

    static void Forward(const std::function<void(int)>& handler, int index)
    {
        if (handler) {
            handler(index);
        }
    }

    std::map<int, Element> m_elements;
    std::vector<std::unique_ptr<T>> m_unloaded;
};

} // namespace platform::ui
