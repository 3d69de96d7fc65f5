#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui
{

// Message-box styles: one button set + one icon + one default button, added together.
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kAbortRetryIgnore = 2;
inline constexpr int kYesNoCancel = 3;
inline constexpr int kYesNo = 4;
inline constexpr int kRetryCancel = 5;
inline constexpr int kCritical = 16;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;
inline constexpr int kDefaultButton1 = 0;
inline constexpr int kDefaultButton2 = 256;
inline constexpr int kDefaultButton3 = 512;

// The buttons a message box returns.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

inline int ButtonSet(int style) { return style & 0x0F; }
inline int IconOf(int style) { return style & 0x70; }
inline int DefaultButtonOf(int style) { return style & 0x300; }

/// The return codes of a style's buttons, left to right ({kYes, kNo} for kYesNo).
std::vector<int> ButtonsOf(int style);
/// The button that Enter presses: the one the style's default-button flag names (the first when
/// it names a button the set lacks).
int DefaultAnswerOf(int style);
/// "OK", "Cancel", ... "No" for a return code; "" for another number.
std::string AnswerName(int answer);
/// The return code of "OK", "yes", ... (any case), or 0.
int AnswerFromName(std::string_view name);

/// Shows a message box through the active driver and returns the button pressed. The caller
/// passes its library's title where the original showed the application's title by default.
int MsgBox(const std::string& prompt, int style = kOkOnly, const std::string& title = {},
           std::intptr_t owner = 0);

/// Shows an input box; returns "" when cancelled, as the original does.
std::string InputBox(const std::string& prompt, const std::string& title = {},
                     const std::string& defaultText = {});

} // namespace platform::ui
