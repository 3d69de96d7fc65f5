#pragma once

#include <memory>

namespace framework
{
class QvField;
class QvLayer;
class QvLayers;
} // namespace framework

namespace basin::params
{

/// The FORGLOBAL mark of a nested layer: its attribute (name trimmed, any case) numeric and 1.
bool ForGlobal(framework::QvLayer& layer);

/// Adds to request the layers one parameter definition needs, as Compute Local Parameters and the
/// regression parameters ask for them: the raster named by QVLAYER; else its one nested layer (as
/// an input); else, for a non-custom method, a raster under the parameter's own tag (its
/// QVLAYER, DATASET and LAYERTYPE set to say so); for a custom method every nested layer not
/// marked FORGLOBAL, those not for input made creatable, with the fields their writer stores.
void AddParameterLayers(framework::QvField& field, framework::QvLayers& request);

} // namespace basin::params
