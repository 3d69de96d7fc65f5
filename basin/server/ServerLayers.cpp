/*
 * Asks the framework for the layers the server works with and fills the state with the classes
 * behind them. The request goes out as one list of tagged definitions and comes back as resolved
 * ones, which are checked, completed with output classes that have no layer yet, and turned into
 * feature classes. The first requirement that fails ends the binding with false, in most cases
 * after a message box. The work manager and the watershed's field definitions must be in the state
 * beforehand.
 */
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/server/ServerState.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"

#include <string>
#include <vector>

namespace basin::server
{

namespace
{

using framework::QvLayer;
using framework::QvLayers;
using platform::com::Variant;

// Equal values here do not mean equal things: kRasterLayer, kSimple and kPoint are all 1 but go to
// different parameters.
constexpr std::int32_t kFeatureLayer = 0, kRasterLayer = 1, kAnyShape = 7, kSimple = 1, kPoint = 1,
                       kPolygon = 4;

/// The message of a missing output class, with what the user must check.
std::string NotDefined(const std::string& text)
{
    return text + "\r\nMake sure the target vector location is set.\r\nConfiguration Name=" +
           kServerConfigName;
}

} // namespace

// On false the state may be partly filled: a missing edge class, for example, is found out after
// the watershed, point and unit classes were set. Only true makes it usable.
bool BindServerLayers(ServerState& state)
{
    framework::QvProgWorkMgr& manager = *state.progMgr;
    const auto& context = params::Basinkit9Context::Instance();

    QvLayers request;
    const auto add = [&](const char* tag, bool input, std::int32_t kind, std::int32_t creation,
                         std::shared_ptr<framework::QvFields> fields, bool allowNull) {
        // The tag serves both as the definition's tag and as its key in the list.
        request.Add(QvLayers::Create(tag, input, kind, creation, std::move(fields), kAnyShape,
                                     kSimple, allowNull),
                    tag);
    };
    add("GlobalWatershed", false, kFeatureLayer, framework::E_CanCreateOrAppend,
        state.watershedFields, true);
    add("GlobalWatershedPoint", false, kFeatureLayer, framework::E_CanCreateOrAppend, nullptr,
        true);
    // The units are asked for with the one definition they are read by, their NAME: an input
    // cannot be given the watershed's parameter fields, which only the outputs carry.
    auto unitFields = std::make_shared<framework::QvFields>();
    // A new definition is built from the watershed's NAME instead of sharing the object, so that
    // what is done to the units' field does not reach the output's.
    if (const auto name = state.watershedFields->GetQvFieldByTagName("NAME"))
        unitFields->Add(framework::QvFields::Create(name->TagName(), name->MustExist(),
                                                    name->FieldType(), name->Name()),
                        name->TagName());
    // The units are the one entry that may not stay without a layer; the others allow null and are
    // checked below as far as they are needed.
    add("CUPolygon", true, kFeatureLayer, framework::E_CanNotCreate, unitFields, false);
    add("CUEdge", true, kFeatureLayer, framework::E_CanNotCreate, nullptr, true);
    add("CUJunction", true, kFeatureLayer, framework::E_CanNotCreate, nullptr, true);
    add("WshidPeakRegions", true, kRasterLayer, framework::E_CanNotCreate, nullptr, true);
    add("WshidLowRegions", true, kRasterLayer, framework::E_CanNotCreate, nullptr, true);

    // The same resource text names the setting's default here and the parameter's key below.
    std::string helpTopic = manager.GetFunctionParam(std::string_view(state.configName),
                                                     "WSHOstrel", manager.GetResString(102));
    if (helpTopic.empty())
        helpTopic = "Ostrel";
    framework::common::dCollection params;
    // The keys are the manager's own resource texts, so they have to be fetched from it and not
    // written out here.
    params.Add(Variant(std::string("Open Socket")), manager.GetResString(101));
    params.Add(Variant(context.sHelpFile), manager.GetResString(136));
    params.Add(Variant(helpTopic), manager.GetResString(102));
    params.Add(Variant(std::int16_t(0)), manager.GetResString(105));
    params.Add(Variant(manager.GetElementName(state.focusMap.get())), manager.GetResString(103));
    params.Add(Variant(state.configName), manager.GetResString(132));

    const auto result = manager.GetQvLayersByCollection(request, params);
    // The layers are expected under the key "0". No result, a value that is no object and an
    // object of another type all end as null layers, and the binding then stops without a message.
    const Variant resolved = result ? result->GetValue("0") : Variant();
    state.layers = resolved.Type() == platform::com::VariantType::Object
                       ? std::dynamic_pointer_cast<QvLayers>(resolved.ToObject())
                       : nullptr;
    if (!state.layers)
        return false;
    const auto definition = [&](const char* tag) { return state.layers->GetQvLayerByTagName(tag); };
    const auto watershed = definition("GlobalWatershed");
    const auto point = definition("GlobalWatershedPoint");
    const auto units = definition("CUPolygon");
    // A missing CUPolygon definition also ends here as a null field, so it is reported with the
    // same message as a missing NAME.
    const auto nameField =
        units && units->Fields() ? units->Fields()->GetQvFieldByTagName("NAME") : nullptr;
    if (!nameField) {
        platform::ui::MsgBox("NAME field is not found in CUPolygon");
        return false;
    }
    if (!watershed) {
        platform::ui::MsgBox(NotDefined("GlobalWatershed layer is not defined."));
        return false;
    }
    if (!point) {
        platform::ui::MsgBox("GlobalWatershedPoint layer is not defined.");
        return false;
    }
    // Only the definitions of the two region layers are required. One without a raster layer
    // passes, and BindServerData then leaves its raster null.
    if (!definition("WshidPeakRegions")) {
        platform::ui::MsgBox("Peak Flow Region Layer is not defined.");
        return false;
    }
    if (!definition("WshidLowRegions")) {
        platform::ui::MsgBox("LowFlow Region Layer is not defined.");
        return false;
    }
    // Output classes the request left without a layer are made now (the point class in the
    // watershed class's database when that was made too).
    std::shared_ptr<platform::gdb::Workspace> made;
    // Both calls share the workspace variable, so the watershed class has to come first for the
    // point class to follow it.
    CreateMissingOutput(state, *watershed, kPolygon, made);
    CreateMissingOutput(state, *point, kPoint, made);
    // The handlers fill these in themselves (the identifier on first store, the request's
    // name stamp).
    if (const auto& fields = watershed->Fields())
        for (const char* tag : {"NERINID", "NAME", "DESCRIPTION", "GLOBALWSHD"})
            if (const auto field = fields->GetQvFieldByTagName(tag))
                field->SetRequired(false);
    const auto classOf = [&](const std::shared_ptr<QvLayer>& layer) {
        return layer && layer->pLayer()
                   ? params::FeatureClassOfLayer(*layer->pLayer(), state.app.get())
                   : nullptr;
    };
    // Read only after the missing outputs were made, because a definition without a layer gives no
    // class.
    state.watershedClass = classOf(watershed);
    if (!state.watershedClass) {
        platform::ui::MsgBox(NotDefined("GlobalWatershed layer is not defined."));
        return false;
    }
    state.pointClass = classOf(point);
    if (!state.pointClass) {
        platform::ui::MsgBox(NotDefined("Watershed (Pour) Point Layer is not defined."));
        return false;
    }
    state.unitClass = classOf(units);
    state.unitNameField = nameField->Name();
    // -1 stands for a missing unit class as well as for a missing field, so the one check below
    // covers both.
    state.unitNameIndex = state.unitClass ? state.unitClass->FindField(state.unitNameField) : -1;
    if (state.unitNameIndex < 0) {
        platform::ui::MsgBox(state.unitNameField + " is not found in " +
                             (units->pLayer() ? units->pLayer()->Name() : std::string()));
        return false;
    }
    const auto edges = definition("CUEdge");
    state.edgeClass = classOf(edges);
    // The edges were requested as optional but are required here, since the network and the
    // relationship are searched for in their workspace.
    if (!state.edgeClass) {
        platform::ui::MsgBox((edges ? edges->Name() : std::string()) +
                             " is not a valid CUEdge layer.");
        return false;
    }
    return true;
}

} // namespace basin::server
