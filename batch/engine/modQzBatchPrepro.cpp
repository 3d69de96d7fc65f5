/*
 * Arranges and symbolizes the result layers in the focus map. Both public functions turn a tag
 * into a map layer through LayerOfTag, which trusts the layer bound to the definition first and
 * falls back on a search by name and kind in NamedLayer. Without a document or focus map they do
 * nothing. Standard exceptions stay inside: the reordering reports them in a message box, the
 * symbolizing drops them.
 */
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

#include <algorithm>
#include <cctype>
#include <exception>

namespace batch::engine::modQzBatchPrepro
{

namespace
{

namespace host = platform::host;

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    // The four-iterator form compares lengths too, so "Catchment" does not match "CatchmentGrid".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold for non-ASCII letters.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The first valid layer of that name and kind among the map's layers and the members of its
// group layers.
std::shared_ptr<host::Layer> NamedLayer(const host::Map& map, const std::string& name,
                                        host::LayerKind kind)
{
    const auto fits = [&](const std::shared_ptr<host::Layer>& layer) {
        return layer && layer->Valid() && layer->Kind() == kind &&
               SameNameIgnoringCase(layer->Name(), name);
    };
    // Order decides between duplicates: a group's members are tried right after the group itself
    // and before the layer below it. Members that are groups are not opened in turn.
    for (const auto& layer : map.Layers()) {
        if (fits(layer))
            return layer;
        if (layer && layer->Kind() == host::LayerKind::Group)
            for (const auto& member : layer->Members())
                if (fits(member))
                    return member;
    }
    return nullptr;
}

// The map layer of a tag's result: the layer the run bound to its definition while the map
// still shows it, else one of the definition's name (or alias) and kind, so that a debug grid
// named like a result ("DrainagePoint") is never taken for the result itself.
std::shared_ptr<host::Layer> LayerOfTag(const host::Map& map, framework::QvLayers& layers,
                                        const std::string& tag, bool orAlias = false)
{
    const auto definition = layers.GetQvLayerByTagName(tag);
    if (!definition)
        return nullptr;
    // Validity alone is not enough, since a layer can be valid and yet no longer on this map;
    // hence the search in AllLayers before it is accepted.
    if (const auto& bound = definition->pLayer(); bound && bound->Valid()) {
        const auto all = map.AllLayers();
        if (std::find(all.begin(), all.end(), bound) != all.end())
            return bound;
    }
    // Every type other than RasterLayer is looked for as a feature layer.
    const host::LayerKind kind = definition->LayerType() == framework::RasterLayer
                                     ? host::LayerKind::Raster
                                     : host::LayerKind::Feature;
    auto layer = NamedLayer(map, definition->Name(), kind);
    // The alias is tried only after the whole map has been searched for the name, so a layer with
    // the name wins even if one with the alias stands higher.
    if (!layer && orAlias && !definition->Alias().empty())
        layer = NamedLayer(map, definition->Alias(), kind);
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
        // Everything is hidden first, so only the results found in the loop below end up visible.
        for (const auto& layer : map.AllLayers())
            if (layer)
                layer->SetVisible(false);
        // Taken off before the moves, so that the positions below count the final stack.
        if (const auto adjoint = LayerOfTag(map, layers, "AdjointCatchment"))
            utils.RemoveLayerInPlotvane(map, adjoint);
        struct Place {
            const char* tag;
            int position;
            bool orAlias;
        };
        // The order of the entries matters because two share position 2. Points, lines, catchments
        // and relief go to 0, 1, 2 and 3; AgreeStream then enters at 2 and pushes catchments to 3
        // and relief to 4. Placed before Catchment, it would end up beneath it.
        for (const Place& place :
             {Place{"DrainagePoint", 0, false}, Place{"DrainageLine", 1, false},
              Place{"Catchment", 2, false}, Place{"ShadedRelief", 3, false},
              Place{"AgreeStream", 2, true}}) {
            const auto layer = LayerOfTag(map, layers, place.tag, place.orAlias);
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
        const auto layer = LayerOfTag(*document->FocusMap(), layers, tag);
        if (!layer)
            return;
        // Done before the renderer is tested, so a layer that keeps its own non-simple renderer is
        // shown as well.
        layer->SetVisible(true);
        auto renderer = layer->GetRenderer();
        if (renderer && renderer->kind != platform::host::RendererKind::Simple)
            return;
        // The symbol is set on a copy, which keeps the other settings of the existing renderer.
        // The layer's own renderer is not touched until SetRenderer, so an exception while a
        // symbol is being made leaves the old one in place.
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
            // Tags are compared with exact case. Any other tag ends here with the layer visible
            // and its renderer unchanged.
            return;
        }
        layer->SetRenderer(symbolized);
    } catch (const std::exception&) {
        // the layer keeps the symbol it had
    }
}

} // namespace batch::engine::modQzBatchPrepro
