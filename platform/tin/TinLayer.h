#pragma once

#include "platform/tin/Tin.h"

namespace platform::host
{
class Layer;
}

namespace platform::tin
{

/// The TIN a TIN layer shows, read from its "<dataset>.tin" on first use and kept with the layer
/// from then on, so that what a tool changes in memory (constraints, selections) stays with the
/// layer and never reaches the file. Throws platform::Error naming the layer when it is no TIN
/// layer or its file cannot be read.
Tin& TinOfLayer(const host::Layer& layer);

} // namespace platform::tin
