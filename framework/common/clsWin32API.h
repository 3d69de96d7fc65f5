#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ui
{
class Form;
class ListView;
} // namespace platform::ui

namespace framework::common
{

/// The insert-after handle that makes a window topmost, and the one that ends it.
inline constexpr std::intptr_t kHwndTopMost = -1;
inline constexpr std::intptr_t kHwndNoTopMost = -2;
/// The local-machine root of GetKeyValue.
inline constexpr std::int32_t kHkeyLocalMachine = static_cast<std::int32_t>(0x80000002u);

/// Window helpers the forms of every deliverable use (topmost placement, owner), the start of
/// the system-information program and a read-only settings reader. Works on the form model;
/// calls of the original window system without an equivalent there answer 0.
class clsWin32API
{
  public:
    /// Places the form above others (kHwndTopMost) or among them (kHwndNoTopMost) without
    /// moving or sizing it; 1 when done, 0 for any other insert-after handle.
    std::int32_t SetTopMost(platform::ui::Form& form, std::intptr_t insertAfter) const;
    /// Brings the form to the top: shown forms keep their order in the model, so nothing to do.
    void BringWinToTop(platform::ui::Form& form) const;
    /// Top-level windows are not known by class name here: always 0.
    std::intptr_t FindWindow(std::string_view className, std::string_view windowTitle) const;
    /// The owner a form was shown over (its previous owner, 16-bit); the model sets the owner
    /// when the form is shown, so the new one takes effect at the next Show.
    std::int16_t RelateMeTo(platform::ui::Form& form, std::intptr_t owner) const;
    /// Adds style bits to a list view's extended style. The form model's list views keep no
    /// extended style (grid lines and full-row selection are the renderer's defaults), so there
    /// is nothing to set: -1, the result of a setting that could not be made.
    std::int32_t SetListViewExtendedAttrib(platform::ui::ListView& listView,
                                           std::int32_t styleBits) const;
    /// Messages to windows have no receiver in the form model: 0.
    std::int32_t SendMessageLong(std::intptr_t window, std::int32_t message, std::int32_t wParam,
                                 std::int32_t lParam) const;
    /// The system-information program does not exist on this platform: shows "System
    /// Information Is Unavailable At This Time" (OK only) under the calling library's title.
    /// Nothing named in settings is run.
    void StartSysInfo(std::string_view appTitle = "Corelane") const;
    /// Reads a value read-only; this platform keeps no machine registry, so the result is false
    /// and the output becomes "".
    bool GetKeyValue(std::int32_t root, std::string_view keyPath, std::string_view valueName,
                     std::string& output) const;
};

} // namespace framework::common
