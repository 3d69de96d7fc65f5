#pragma once

namespace platform::ui
{

/// The font family of controls and of the dialogs' buttons unless a form sets another: a generic
/// family, which every window system maps to its own sans-serif face.
inline constexpr const char* kDialogFontName = "Sans Serif";

} // namespace platform::ui
