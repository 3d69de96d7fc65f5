#include "batch/engine/modQzBatchPrepro.h"

#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/Renderer.h"
#include "platform/ui/MsgBox.h"

#include <exception>

namespace batch::engine::modQzBatchPrepro
{

namespace
{

std::shared_ptr<platform::host::Layer> LayerOfTag(framework::QvUtilsGen& utils,
                                                  const platform::host::Map& map,
                                                  framework::QvLayers& layers,
                                                  const std::string& tag, bool orAlias = false)
{
    const auto definition = layers.GetQvLayerByTagName(tag);
    if (!definition)
        return nullptr;
    auto layer = utils.GetpLayerByName(map, definition->Name(), false);
    if (!layer && orAlias && !definition->Alias().empty())
        layer = utils.GetpLayerByName(map, definition->Alias(), false);
    return layer;
}

} // namespace

void ReorderResultLayers(platform::host::Application& app, framework::QvUtilsGen& utils,
                         framework::QvLayers& layers)
{
    try {
        const auto document = app.Document();
        if (!document || !document->FocusMap())
            return;
        auto& map = *document->FocusMap();
        for (const auto& layer : map.AllLayers())
            if (layer)
                layer->SetVisible(false);
        if (const auto adjoint = LayerOfTag(utils, map, layers, "AdjointCatchment"))
            utils.RemoveLayerInPlotvane(map, adjoint);
        struct Place {
            const char* tag;
            int position;
            bool orAlias;
        };
        for (const Place& place :
             {Place{"DrainagePoint", 0, false}, Place{"DrainageLine", 1, false},
              Place{"Catchment", 2, false}, Place{"ShadedRelief", 3, false},
              Place{"AgreeStream", 2, true}}) {
            const auto layer = LayerOfTag(utils, map, layers, place.tag, place.orAlias);
            if (!layer)
                continue;
            layer->SetVisible(true);
            map.MoveLayer(layer, place.position);
        }
        map.Refresh();
    } catch (const std::exception& error) {
        platform::ui::MsgBox(std::string("orderlayer ") + error.what(), platform::ui::kOkOnly, "");
    }
}

void SymbolizeResultLayer(platform::host::Application& app, framework::QvUtilsGen& utils,
                          framework::QvLayers& layers, const std::string& tag)
{
    try {
        const auto document = app.Document();
        if (!document || !document->FocusMap())
            return;
        const auto layer = LayerOfTag(utils, *document->FocusMap(), layers, tag);
        if (!layer)
            return;
        layer->SetVisible(true);
        auto renderer = layer->GetRenderer();
        if (renderer && renderer->kind != platform::host::RendererKind::Simple)
            return;
        auto symbolized = renderer ? std::make_shared<platform::host::Renderer>(*renderer)
                                   : std::make_shared<platform::host::Renderer>();
        if (tag == "Catchment") {
            const auto red = utils.GetRGBColor(255, 0, 0);
            symbolized->symbol =
                utils.CreateSimpleFillSymbol(red, utils.CreateSimpleLineSymbol(red, 0, 1.5), 1);
        } else if (tag == "DrainageLine") {
            symbolized->symbol =
                utils.CreateSimpleLineSymbol(utils.GetRGBColor(0, 207, 255), 0, 1.5);
        } else if (tag == "DrainagePoint") {
            symbolized->symbol =
                utils.CreateSimpleMarkerSymbol(utils.GetRGBColor(0, 255, 0), 0.0, 6.0, 0, 0.0, 0.0);
        } else {
            return;
        }
        layer->SetRenderer(symbolized);
    } catch (const std::exception&) {
        // the layer keeps the symbol it had
    }
}

} // namespace batch::engine::modQzBatchPrepro
