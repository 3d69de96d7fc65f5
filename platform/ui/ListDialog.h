#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui
{

/// The form name of the host's list-choice dialog, by which scripts answer it.
inline constexpr const char* kListDialogName = "frmHostList";

/// The host's list-choice dialog: a modal form "frmHostList" with the title as caption, the
/// entries in list lstItems (the preselected one chosen), OK (cmdOK, the default) and Cancel
/// (cmdCancel); a double click on an entry is OK. Returns the chosen position, or nothing when
/// cancelled or closed or when OK was pressed with no entry chosen.
std::optional<int> ShowListDialog(const std::string& title, const std::vector<std::string>& entries,
                                  int preselected = -1, std::intptr_t owner = 0);

} // namespace platform::ui
