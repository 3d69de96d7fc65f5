#pragma once

#include <string_view>

namespace framework
{

/// Shows a form's help document at the topic through the running host's help, which opens only
/// documents of its help folders, by absolute path (a bare name is looked for there, never in
/// the current folder). A document that cannot be shown, a missing one among them, is told to
/// the user in a message naming it. Never throws.
void ShowFormHelp(std::string_view helpFile, std::string_view topic);

} // namespace framework
