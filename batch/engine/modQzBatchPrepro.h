#pragma once

#include <string>

namespace framework
{
class QvLayers;
class QvUtilsGen;
} // namespace framework
namespace platform::host
{
class Application;
}

/// What the map shows after a batch run: the symbols of the catchment, drainage-line and
/// drainage-point layers, and the short stack of result layers at the top of the map.
namespace batch::engine::modQzBatchPrepro
{

/// Every layer of the focus map hidden, the adjoint-catchment layer taken off the map (its data
/// stays), then from the top: drainage points, drainage lines, AGREE stream (by name, else
/// alias), catchments, shaded relief. A missing definition or layer is skipped; an error shows
/// "orderlayer " and its description.
void ReorderResultLayers(platform::host::Application& app, framework::QvUtilsGen& utils,
                         framework::QvLayers& layers);

/// The fixed symbol of the layer of tag ("Catchment": hollow red outline 1.5; "DrainageLine":
/// solid line 0,207,255 of 1.5; "DrainagePoint": green circle of 6), the layer made visible; a
/// missing layer or another renderer is left as it was. Errors end it silently.
void SymbolizeResultLayer(platform::host::Application& app, framework::QvUtilsGen& utils,
                          framework::QvLayers& layers, const std::string& tag);

} // namespace batch::engine::modQzBatchPrepro
