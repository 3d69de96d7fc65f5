#pragma once

#include <filesystem>

namespace platform::sys
{

/// Makes the folder a run's outputs go into, with its missing parents, and returns whether it is
/// there. Within a run (OutputRun), the folders made here are the run's too: when the run does
/// not end well, those still empty are removed again (nothing in a folder is ever removed), so a
/// refused, failed or cancelled run leaves no new folder behind. Without a run they stay.
bool MakeOutputFolder(const std::filesystem::path& folder);

} // namespace platform::sys
