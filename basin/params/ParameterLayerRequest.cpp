/*
 * Turns one parameter definition into layer requests appended to a shared collection. The
 * definition's COMPMETHOD decides whether a single raster or its nested layers are requested, and
 * a per-layer attribute check holds back nested layers meant for global use. The definition and
 * its nested layers can be modified along the way, so a call does more than fill the request.
 */
#include "basin/params/ParameterLayerRequest.h"

#include "basin/params/SupportingData.h"
#include "basin/params/operations/modQuellithFunctions_Curve3D.h"
#include "framework/QvField.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlAttributes.h"

#include <string>

namespace basin::params
{

// The first attribute whose trimmed, upper-cased name matches decides; a missing node, a missing
// attribute or a value other than the number 1 gives false.
bool ForGlobal(framework::QvLayer& layer)
{
    const auto node = layer.XMLNode();
    if (!node)
        return false;
    const auto attributes = node.Attributes();
    for (std::int32_t i = 0; i < attributes.Length(); ++i)
        if (const auto attribute = attributes.Item(i);
            Upper(Trim(attribute.NodeName())) == "FORGLOBAL") {
            const auto number = NumberOf(attribute.NodeValue());
            return number && *number == 1.0;
        }
    return false;
}

void AddParameterLayers(framework::QvField& field, framework::QvLayers& request)
{
    using framework::QvLayers;
    using platform::com::Variant;
    const auto keys = field.GetAdditionalParams();
    const std::string method = Upper(Trim(keys->GetValueString("COMPMETHOD")));
    const std::string layerTag = keys->GetValueString("QVLAYER");
    const auto& nested = field.QvLayers();
    // A QVLAYER tag takes precedence over nested layers; with neither, nothing is requested.
    if (method != "CUSTTYPE") {
        if (!layerTag.empty()) {
            request.Add(QvLayers::Create(layerTag, true, framework::RasterLayer,
                                         framework::E_CanNotCreate, nullptr, 1, 1),
                        layerTag);
        } else if (nested && nested->Count() == 1) {
            nested->Item(1)->SetForInput(true);
            request.Add(nested->Item(1), nested->Item(1)->TagName());
        } else if (nested) {
            // A raster under the parameter's own tag: a dataset is found by that tag, as no
            // dataset is named "True".
            request.Add(QvLayers::Create(field.TagName(), true, framework::RasterLayer,
                                         framework::E_CanNotCreate, nullptr, 1, 1, false,
                                         field.TagName()),
                        field.TagName());
            // Reached with zero nested layers or with two or more: three of them still yield one
            // raster request, and the settings are rewritten to name it.
            keys->SetValue(Variant(field.TagName()), "QVLAYER");
            keys->SetValue(Variant(std::string()), "DATASET");
            keys->SetValue(Variant(std::string("1")), "LAYERTYPE");
        }
    } else if (nested) {
        for (const auto& layer : *nested) {
            if (!layer->ForInput()) {
                // Done before the global check, so output layers left out of the request are
                // prepared too.
                layer->SetCanCreate(framework::E_CanCreateOrAppend);
                modQuellithFunctions::AddWrittenFields(*layer);
            }
            if (!ForGlobal(*layer))
                request.Add(layer, layer->TagName());
        }
    }
}

} // namespace basin::params
