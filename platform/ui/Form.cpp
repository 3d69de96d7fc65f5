/*
 * Takes a form through loading, showing, hiding and unloading, and keeps plain pointers to its
 * registered controls and control arrays. Load attaches it to the active driver's event loop, Show
 * hands it to the driver, and Unload detaches it and puts the controls back to their design state.
 * The flags m_loaded, m_visible and m_modal decide what each call does. They change around the
 * event handlers, which may themselves unload or hide the form, so the order of the steps matters.
 */
#include "platform/ui/Form.h"

#include "platform/com/Error.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/UiDriver.h"

#include <algorithm>

namespace platform::ui
{

namespace
{

constexpr const char* kSource = "platform::ui::Form";
constexpr int kBorderTwips = 60;
constexpr int kCaptionTwips = 330;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char may
               // hold; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// The caption copies m_name, not the parameter, which has been moved from by then; m_name must
// stay declared before m_caption.
Form::Form(std::string name) : m_name(std::move(name)), m_caption(m_name) {}

Form::~Form()
{
    // The driver that shows the form is the active one; a hidden form has no face to drop.
    if (UiDriver* driver = m_visible ? ActiveDriverIfSet() : nullptr) {
        driver->FormDestroyed(*this);
    }
    // The loop may be gone before the form. The members of a derived form, its controls among
    // them, are already destroyed here, which is why Detach must not look into them.
    if (auto loop = m_loop.lock()) {
        loop->Detach(*this);
    }
}

std::string Form::DisplayName() const { return "\"" + m_caption + "\" (" + m_name + ")"; }

void Form::SetSize(int width, int height)
{
    const bool changed = width != m_rect.Width || height != m_rect.Height;
    m_rect.Width = width;
    m_rect.Height = height;
    // Before loading, a new size is only stored, since Load raises Resize itself.
    if (changed && m_loaded && Resize) {
        Resize();
    }
}

int Form::ScaleWidth() const { return std::max(0, m_rect.Width - 2 * kBorderTwips); }

int Form::ScaleHeight() const
{
    // A height of 3000 leaves 3000 - 120 - 330 = 2550 twips; a form smaller than its frame gives
    // 0, never a negative size.
    return std::max(0, m_rect.Height - 2 * kBorderTwips - kCaptionTwips);
}

void Form::Load()
{
    if (m_loaded) {
        return;
    }
    // Taken on the first load only, before OnLoad can change a control, and in the order of
    // m_controls, by which Unload matches the states again.
    if (!m_haveDesign) {
        // What the constructor declared is the state every later load starts from.
        m_design.clear();
        for (Control* control : m_controls) {
            m_design.push_back(control->State());
        }
        m_haveDesign = true;
    }
    // Set before OnLoad, so a handler that calls Load or Show does not start a second load.
    m_loaded = true;
    auto loop = ActiveDriver().SharedLoop();
    loop->Attach(*this);
    // Remembered so that Unload leaves the loop joined here, even if another driver is active by
    // then.
    m_loop = loop;
    if (OnLoad) {
        OnLoad();
    }
    if (Resize) {
        Resize();
    }
}

void Form::Show(int mode, std::intptr_t owner)
{
    const bool modal = mode == kModal;
    // Only modeless to modal is refused; a form shown modally may be shown again as modeless.
    if (modal && m_visible && !m_modal) {
        throw Error(errors::kInvalidArgument, kSource,
                    "Form already displayed; can't show modally: " + DisplayName() + ".");
    }
    Load();
    if (!m_loaded) {
        return; // its Load unloaded it
    }
    // Already shown in this mode: Activate is not raised again and the owner stays as it was.
    if (m_visible && m_modal == modal) {
        return;
    }
    m_visible = true;
    m_modal = modal;
    m_owner = owner;
    // A focus chosen earlier, for instance in OnLoad, is kept. Otherwise the first visible,
    // enabled control in tab order gets it, without a GotFocus event.
    if (m_activeControl == nullptr) {
        for (Control* control : TabOrder()) {
            if (control->Visible() && control->Enabled()) {
                m_activeControl = control;
                break;
            }
        }
    }
    if (Activate) {
        Activate();
    }
    UiDriver& driver = ActiveDriver();
    const int depth = modal ? driver.NoteModalFormOpened() : -1;
    // Cleared before the driver takes over, because Unload sets it while a modal FormShown is
    // still running.
    m_leftByCancel = false;
    try {
        driver.FormShown(*this, modal);
    } catch (...) {
        // A show that failed (a modal wait, or a host that refuses a modeless window) leaves the
        // form loaded but hidden, so it can be shown again.
        m_visible = false;
        m_modal = false;
        // The depth from NoteModalFormOpened is handed back on this path as well; a failed show
        // does not count as left by cancel.
        if (modal)
            driver.NoteModalFormClosed(depth, false);
        throw;
    }
    if (modal)
        driver.NoteModalFormClosed(depth, m_leftByCancel);
}

void Form::Hide()
{
    if (!m_visible) {
        return;
    }
    // Cleared before the driver is told, so a Hide called again from there returns at once. The
    // form stays loaded and its timers go on.
    m_visible = false;
    m_modal = false;
    ActiveDriver().FormHidden(*this);
}

// Returns false when a handler sets cancel to anything but 0; the form then stays loaded. A form
// that is not loaded counts as unloaded.
bool Form::Unload(int reason)
{
    if (!m_loaded) {
        return true;
    }
    int cancel = 0;
    if (QueryUnload) {
        QueryUnload(cancel, reason);
    }
    if (cancel != 0) {
        return false;
    }
    // Read before OnUnload, which may hide the form and so clear m_visible.
    const bool closedByUser = reason == kFormControlMenu && m_visible;
    if (closedByUser) {
        ActiveDriver().NoteUserCancel(); // the user closed the window instead of answering it
    }
    if (OnUnload) {
        OnUnload(cancel);
    }
    if (cancel != 0) {
        return false;
    }
    // Noted only once neither handler has refused; Show passes it on when the modal wait ends.
    if (closedByUser) {
        m_leftByCancel = true;
    }
    Hide();
    m_loaded = false;
    m_activeControl = nullptr;
    m_mousePointer = 0;
    if (auto loop = m_loop.lock()) {
        loop->Detach(*this);
    }
    m_loop.reset();
    // Run-time elements go first, since the loop below pairs m_controls and m_design by position.
    for (ControlArrayBase* array : m_arrays) {
        array->UnloadRuntimeElements();
    }
    // The controls declared by the constructor come back as they were before the first load.
    for (std::size_t i = 0; i < m_controls.size() && i < m_design.size(); ++i) {
        m_controls[i]->RestoreState(m_design[i]);
        if (auto* listView = dynamic_cast<ListView*>(m_controls[i])) {
            listView->ClearAll();
        } else if (auto* treeView = dynamic_cast<TreeView*>(m_controls[i])) {
            treeView->ClearNodes();
        }
    }
    return true;
}

bool Form::PopupMenu(const Control& menu)
{
    PopupRequest request{menu.DisplayName(), {}};
    // Runs parallel to request.entries, so the index the driver returns finds the control.
    std::vector<Control*> entries;
    for (Control* control : m_controls) {
        if (control->Kind() != ControlKind::Menu || control->Container() != menu.Name() ||
            !control->Visible()) {
            continue;
        }
        if (control->Caption() == "-") {
            // A separator is noted as the index of the entry after it: Open, -, Exit gives two
            // entries and a separator before entry 1.
            request.separatorsBefore.push_back(entries.size());
            continue;
        }
        entries.push_back(control);
        request.entries.emplace_back(control->DisplayName(), control->Caption());
        request.enabled.push_back(control->Enabled());
    }
    const auto chosen = ActiveDriver().PopupMenu(request);
    // No choice and an index out of range both end here, and no click is raised.
    if (!chosen || *chosen >= entries.size()) {
        return false;
    }
    if (!entries[*chosen]->Enabled()) {
        throw Error(errors::kInvalidArgument, kSource,
                    "The menu entry " + entries[*chosen]->DisplayName() + " of form " +
                        DisplayName() + " is disabled and cannot be chosen.");
    }
    entries[*chosen]->RaiseClick();
    return true;
}

Control* Form::FindControl(std::string_view name, int index) const
{
    for (Control* control : m_controls) {
        // Names match whatever their case, but the index must be equal, so an array element is
        // found only by its own number.
        if (control->Index() == index && EqualNoCase(control->Name(), name)) {
            return control;
        }
    }
    return nullptr;
}

Control& Form::GetControl(std::string_view name, int index) const
{
    if (Control* control = FindControl(name, index)) {
        return *control;
    }
    std::string shown(name);
    // Index 2 is shown as name(2); a negative index leaves the bare name.
    if (index >= 0) {
        shown += "(" + std::to_string(index) + ")";
    }
    throw Error(errors::kNotFound, kSource,
                "Form " + DisplayName() + " has no control " + shown + ".");
}

// Returns a copy, so callers can go through it while controls come and go.
std::vector<Control*> Form::Controls() const { return m_controls; }

std::vector<Control*> Form::TabOrder() const
{
    std::vector<Control*> order;
    for (Control* control : m_controls) {
        if (control->TakesFocus() && control->TabStop()) {
            order.push_back(control);
        }
    }
    // Stable, so controls with the same TabIndex keep the order they were registered in.
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    return order;
}

Control* Form::DefaultButton() const
{
    for (Control* control : m_controls) {
        // If several buttons are marked, the first one registered wins.
        if (control->Kind() == ControlKind::CommandButton && control->State().isDefault) {
            return control;
        }
    }
    return nullptr;
}

Control* Form::CancelButton() const
{
    for (Control* control : m_controls) {
        if (control->Kind() == ControlKind::CommandButton && control->State().isCancel) {
            return control;
        }
    }
    return nullptr;
}

void Form::Register(Control& control) { m_controls.push_back(&control); }

void Form::Unregister(Control& control)
{
    auto it = std::find(m_controls.begin(), m_controls.end(), &control);
    if (it == m_controls.end()) {
        return;
    }
    const auto position = static_cast<std::size_t>(it - m_controls.begin());
    m_controls.erase(it);
    // Drops the state at the same position so the later pairs still match: without B, the controls
    // A, C keep the states A, C. Controls registered after the first load may have no state here.
    if (position < m_design.size()) {
        m_design.erase(m_design.begin() + static_cast<std::ptrdiff_t>(position));
    }
    if (m_activeControl == &control) {
        m_activeControl = nullptr;
    }
}

void Form::Register(ControlArrayBase& array) { m_arrays.push_back(&array); }

void Form::Unregister(ControlArrayBase& array) { std::erase(m_arrays, &array); }

void Form::MoveFocus(Control* control)
{
    if (control == m_activeControl) {
        return;
    }
    Control* previous = m_activeControl;
    // The control being entered decides whether the one being left is validated; moving the focus
    // to nothing skips validation.
    if (previous != nullptr && control != nullptr && control->CausesValidation() &&
        !previous->RaiseValidate()) {
        return; // the entry was refused: the focus stays with it
    }
    m_activeControl = control;
    if (previous != nullptr) {
        previous->RaiseLostFocus();
    }
    // A LostFocus handler may have moved the focus on; the control passed over then gets no
    // GotFocus.
    if (control != nullptr && m_activeControl == control) {
        control->RaiseGotFocus();
    }
}

} // namespace platform::ui
