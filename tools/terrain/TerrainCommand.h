#pragma once

// The terrain commands' frame is the shell's: the names the terrain folder has always used.
#include "tools/shell/RequestCommand.h"

namespace tools::terrain
{

using shell::DriverTexts;
using shell::LayerRequest;
using TerrainCommand = shell::RequestCommand;

} // namespace tools::terrain
