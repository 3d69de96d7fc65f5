/*
 * Computes the parameters of a stored watershed and brackets the database edit they are written
 * in. SetUpParameters turns the needed tags into entries with a grid or a custom operation,
 * ExtractParameters runs the extraction on the local watershed with them, and AggregateParameters
 * combines local and upstream values into the global row as the configuration tells. The
 * ParameterPass remembers what has been set up and aggregated, so a later call in the same pass
 * does not repeat it. A parameter that fails is logged and switches the regression off, while the
 * others go on. WatershedEdit drops its edits unless it is ended with saving.
 */
#include "basin/server/WatershedParameters.h"

#include "basin/common/GlobalAggregation.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/IWshParamOp.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "basin/server/ServerState.h"
#include "basin/server/StoredWatershed.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/modUtils.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/com/Error.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/xml/XmlNode.h"

#include <algorithm>

namespace basin::server
{

namespace
{

namespace gdb = platform::gdb;
namespace raster = platform::raster;
using framework::modUtils::Trim;
using framework::modUtils::UCase;
using platform::com::Variant;

// Compares without regard to case, as HasTag does, and removes each match, not just the first.
void Remove(std::vector<std::string>& tags, const std::string& tag)
{
    tags.erase(std::remove_if(tags.begin(), tags.end(),
                              [&](const std::string& t) { return UCase(t) == UCase(tag); }),
               tags.end());
}

/// A dataset name of the configuration names a dataset, never a path.
bool IsPlainDatasetName(const std::string& name)
{
    // Separators, a colon or two dots in a row rule a name out: "grid.tif" passes, while
    // "sub/grid", "c:grid" and "a..b" do not. The name is looked up inside given folders, and such
    // parts could lead out of them.
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::optional<raster::RasterDataset> RasterOfLayer(framework::QvUtilsGen& utils,
                                                   const platform::host::Layer* layer)
{
    // Null is accepted, so callers can pass the outcome of a lookup on without testing it.
    if (!layer || layer->Kind() != platform::host::LayerKind::Raster)
        return std::nullopt;
    return utils.OpenRasterDataset(layer->Source().dataset, layer->Source().workspace);
}

/// A nested definition's map layer: from its own target location, the given folders in turn,
/// the map by name.
bool ResolveLayer(ServerState& state, framework::QvLayer& definition,
                  const std::vector<std::string>& folders)
{
    // With the folders unit and data, the order is the definition's own location, unit, the map,
    // data: the last folder is held back until the map has been asked.
    std::string message;
    // A definition that already has its layer succeeds at once. Otherwise success is judged by the
    // layer being set, and the search's message is not used.
    const auto tryFolder = [&](const std::string& folder) {
        if (!definition.pLayer())
            state.progMgr->FindpLayer4QvLayer(&definition, message, folder);
        return definition.pLayer() != nullptr;
    };
    if (tryFolder(definition.TargetLocation()))
        return true;
    // Written as i + 1 < size because size - 1 would wrap round for an empty list. With a single
    // folder the loop does not run, and the map comes before that folder.
    for (std::size_t i = 0; i + 1 < folders.size(); ++i)
        if (tryFolder(folders[i]))
            return true;
    if (state.focusMap)
        if (auto layer =
                state.progMgr->pUtils()->GetpLayerByName(*state.focusMap, definition.Name())) {
            // Kept in the definition, so the next lookup of the same definition ends at its first
            // test.
            definition.SetpLayer(layer);
            return true;
        }
    return !folders.empty() && tryFolder(folders.back());
}

/// The grid of a parameter that a statistic reads; nothing (after its log lines) when none.
std::optional<raster::RasterDataset> FindGrid(ServerState& state, StoredWatershed& watershed,
                                              framework::QvField& definition,
                                              framework::common::dCollection& keys,
                                              const ParamsRequest& request)
{
    // Three sources are tried in turn, DATASET, QVLAYER and a single nested layer; the first that
    // opens as a raster wins.
    framework::QvUtilsGen& utils = *state.progMgr->pUtils();
    const std::string& dataPath = state.settings.dataPath;
    const std::string dataset = keys.GetValueString("DATASET");
    if (!dataset.empty()) {
        std::optional<raster::RasterDataset> found;
        if (IsPlainDatasetName(dataset)) {
            // The watershed's own unit folder comes first, then the map and last the shared data
            // path, so a unit's grid wins over one of the same name elsewhere.
            found = utils.OpenRasterDataset(dataset, watershed.unitFolder);
            if (!found && state.focusMap)
                found = RasterOfLayer(utils,
                                      utils.GetpLayerByDatasetName(*state.focusMap, dataset).get());
            if (!found)
                found = utils.OpenRasterDataset(dataset, dataPath);
        }
        if (found)
            return found;
        // Also reached by a name that is not plain, which was never looked up. The line does not
        // mean failure yet, since the layer sources follow.
        Log(request, "Raster dataset " + dataset + " not found. Checking corresponding QvLayer.");
    }
    const std::string qvLayer = keys.GetValueString("QVLAYER");
    if (!qvLayer.empty() && state.layers) {
        // The layers of the server's state come before those the manager knows under the same tag.
        auto layer = state.layers->GetQvLayerByTagName(qvLayer);
        if (!layer)
            layer = state.progMgr->GetQvLayerByTagName(qvLayer);
        // A layer that is found but is no raster does not end the search; the nested definition is
        // still tried.
        if (layer &&
            (layer->pLayer() || ResolveLayer(state, *layer, {watershed.unitFolder, dataPath})))
            if (auto found = RasterOfLayer(utils, layer->pLayer().get()))
                return found;
    }
    // Taken only when there is exactly one nested layer; with two or more the parameter has no
    // grid from here. Item counts from 1.
    if (definition.QvLayers() && definition.QvLayers()->Count() == 1) {
        const auto nested = definition.QvLayers()->Item(1);
        if (nested && nested->LayerType() == 1 &&
            ResolveLayer(state, *nested, {watershed.unitFolder, dataPath}))
            if (auto found = RasterOfLayer(utils, nested->pLayer().get()))
                return found;
    }
    return std::nullopt;
}

void FillSupportingData(ServerState& state, StoredWatershed& watershed, ParameterPass& pass,
                        bool withUnitLayer)
{
    // The data is the same for all parameters of a pass, so it is filled once, by the first custom
    // operation that gets this far.
    if (pass.supportingFilled)
        return;
    pass.supportingFilled = true;
    auto& data = *watershed.supporting;
    const auto layer = [&](const char* tag) {
        // Without a layer list the entry is still written, holding a null layer.
        return Variant(state.layers ? state.layers->GetQvLayerByTagName(tag) : nullptr);
    };
    data.SetValue(params::AsVariant(watershed.local), "LOCALFEATURE");
    data.SetValue(params::AsVariant(watershed.global), "MFEATURE");
    data.SetValue(Variant(state.focusMap), "MAP");
    data.SetValue(Variant(watershed.unitFolder), "DATAPATH");
    data.SetValue(Variant(state.progMgr), "PROGMGR");
    data.SetValue(layer("GlobalWatershedPoint"), "POINTLAYER");
    data.SetValue(layer("GlobalWatershed"), "WATERSHEDLAYER");
    data.SetValue(Variant(watershed.oid), "OID");
    data.SetValue(Variant(watershed.moid), "MOID");
    if (withUnitLayer)
        data.SetValue(layer("CUPolygon"), "HUCPOLYLAYER");
}

// A failed creation and an object of another type both come back as null, so callers have one case
// to log.
std::shared_ptr<params::IWshParamOp> CreateOperation(const std::string& progId)
{
    try {
        return std::dynamic_pointer_cast<params::IWshParamOp>(platform::com::CreateObject(progId));
    } catch (const std::exception&) {
        return nullptr;
    }
}

/// The output class of a custom operation, made or opened beside the watershed class and added
/// to the map when it has no layer of it yet.
void MakeOutputLayer(ServerState& state, framework::QvLayer& layer, const std::string& tag,
                     const ParamsRequest& request, ParameterPass& pass)
{
    framework::QvUtilsGen& utils = *state.progMgr->pUtils();
    const auto watershedLayer =
        state.layers ? state.layers->GetQvLayerByTagName("GlobalWatershed") : nullptr;
    // The output goes to the location of the watershed class, and further down it takes that
    // class's spatial reference too.
    const std::string target = watershedLayer ? watershedLayer->TargetLocation() : std::string();
    layer.SetCanCreate(framework::E_CanCreateOrAppend);
    layer.SetTargetLocation(target);
    if (watershedLayer)
        layer.SetTargetDatasets(watershedLayer->TargetDatasets());
    auto workspace = utils.OpenFeatureWorkspace(target);
    if (workspace)
        utils.CreateFeatureLayerFromQvLayer(&layer, workspace, "OBJECTID", "SHAPE",
                                            state.watershedClass->GetSpatialReference());
    if (!layer.pLayer()) {
        // Only logged: the caller goes on with the parameter, unlike after a missing input.
        Log(request,
            "Output " + layer.Name() + " could not be created for parameter " + tag + ". ");
        return;
    }
    pass.hasOutput = 1;
    // The map is asked for the dataset at this location first, so parameters that share an output
    // class do not add its layer twice.
    if (state.app && state.focusMap &&
        !utils.GetpLayerByDatasetName(*state.focusMap, layer.Name(), target))
        if (const auto features = params::FeatureClassOfLayer(*layer.pLayer(), state.app.get()))
            utils.AddFeatureLayer(*state.app, features, layer.Name(), true, true);
}

/// Sets up one definition; false (after its log line) when it cannot be computed.
bool SetUpOne(ServerState& state, StoredWatershed& watershed, framework::QvField& definition,
              framework::common::dCollection& parameters, ParamsRequest& request,
              ParameterPass& pass, bool markArea, bool withUnitLayer)
{
    const std::string tag = definition.TagName();
    const auto keys = definition.GetAdditionalParams();
    // If several definitions carry the mark, the last one set up gives the tag.
    if (markArea && Trim(keys->GetValueString("ISWATERSHEDAREA")) == "1")
        request.sAreaParamTag = tag;
    auto param = std::make_shared<params::WshParam>();
    const std::string method = keys->GetValueString("COMPMETHOD");
    param->init(definition.Name(), method);
    // Files the entry under its own key. The grid branch calls this only once the grid is there,
    // so a parameter without one never enters the collection.
    const auto add = [&] {
        parameters.SetValue(Variant(std::static_pointer_cast<platform::com::Object>(param)),
                            param->sKeys);
    };
    // Whatever is not CUSTTYPE, in upper or lower case, counts as a statistic and needs a grid.
    if (UCase(Trim(method)) != "CUSTTYPE") {
        auto grid = FindGrid(state, watershed, definition, *keys, request);
        if (!grid) {
            Log(request, "Raster not found for QvLayer " + keys->GetValueString("QVLAYER") +
                             ". Parameter " + tag + " cannot be computed.");
            return false;
        }
        param->SetpRaster(std::move(*grid));
        add();
        return true;
    }
    // A custom operation is named by its registered name and gets its inputs through nested layers
    // and the supporting data, not through a grid of the entry.
    const std::string progId = Trim(keys->GetValueString("CUSTOPNAME"));
    if (progId.empty()) {
        Log(request, "Custom operation CUSTOPNAME not defined in the XML for the parameter " + tag +
                         ". This parameter will not be computed.");
        return false;
    }
    // Only operations a loaded deliverable registered can be made: a configured name never
    // loads anything else.
    const auto operation = CreateOperation(progId);
    if (!operation) {
        Log(request, "Custom operation " + progId + " used to compute parameter " + tag +
                         " not found. This parameter will not be computed.");
        return false;
    }
    param->SetpOperator(operation);
    bool complete = true;
    if (const auto& nested = definition.QvLayers())
        for (const auto& layer : *nested) {
            // Nested layers that are not inputs and have type 0 are outputs to be made; other
            // layers that are not inputs are passed over.
            if (layer && !layer->ForInput() && layer->LayerType() == 0) {
                MakeOutputLayer(state, *layer, tag, request, pass);
                continue;
            }
            if (!layer || !layer->ForInput())
                continue;
            // Type 1 inputs are sought in the unit folder and the data path. Other types get only
            // the location of the unit layer, and ResolveLayer asks the map before that single
            // folder.
            std::vector<std::string> folders{watershed.unitFolder, state.settings.dataPath};
            if (layer->LayerType() != 1) {
                const auto unit =
                    state.layers ? state.layers->GetQvLayerByTagName("CUPolygon") : nullptr;
                folders = {unit ? unit->TargetLocation() : std::string()};
            }
            if (!ResolveLayer(state, *layer, folders)) {
                // The loop goes on after a missing input, so the log names each one that is
                // missing and not just the first.
                Log(request, "Input " + layer->Name() + " not found for parameter " + tag + ". ");
                complete = false;
            }
        }
    add();
    FillSupportingData(state, watershed, pass, withUnitLayer);
    if (!complete) {
        Log(request, "Required input dataset(s) not defined for parameter " + tag +
                         ". This parameter will not be computed.");
        return false;
    }
    return true;
}

std::string Attribute(const platform::xml::XmlNode& node, const char* name)
{
    return node.GetAttribute(name).value_or(std::string());
}

bool IsStatistic(const std::string& operation)
{
    // Compared exactly, unlike the other operation names, which are matched in upper case. "sum"
    // is not recognised here and ends as a failed aggregation.
    for (const char* name : {"Sum", "Minimum", "Maximum", "Average", "Count", "Median", "Mode",
                             "StandardDeviation", "WeightedAverage"})
        if (operation == name)
            return true;
    return false;
}

} // namespace

// Tags from requests, definitions and configuration may differ in case, so this test ignores it;
// "Area" and "AREA" are the same tag.
bool HasTag(const std::vector<std::string>& tags, const std::string& tag)
{
    const std::string wanted = UCase(tag);
    return std::any_of(tags.begin(), tags.end(),
                       [&](const std::string& t) { return UCase(t) == wanted; });
}

std::shared_ptr<framework::common::dCollection>
SetUpParameters(ServerState& state, StoredWatershed& watershed,
                const std::vector<std::string>& needed, ParamsRequest& request, ParameterPass& pass,
                bool markArea, bool withUnitLayer)
{
    auto parameters = std::make_shared<framework::common::dCollection>();
    framework::QvFields& definitions = *state.watershedFields;
    const std::string related = WatershedFieldName(state, "RELATEDOIDS");
    // The field of related identifiers is no computed parameter: it is taken out of the required
    // ones and emptied. ExtractParameters does so again just before the extraction.
    if (const auto field = definitions.GetQvFieldByName(related)) {
        field->SetRequired(false);
        field->SetValue({});
    }
    for (const auto& definition : definitions) {
        const std::string tag = definition->TagName();
        // The definitions are shared through the server's state, so a flag left over from another
        // request has to be switched off, not merely left alone.
        if (!HasTag(needed, tag)) {
            definition->SetRequired(false);
            continue;
        }
        definition->SetRequired(true);
        // Set up earlier in this pass: the definition stays required, but the returned collection
        // holds no new entry for it.
        if (HasTag(pass.processed, tag))
            continue;
        // Marked before the set-up and taken back on failure, so a later call in the pass tries
        // the tag again.
        pass.processed.push_back(tag);
        if (!SetUpOne(state, watershed, *definition, *parameters, request, pass, markArea,
                      withUnitLayer)) {
            definition->SetRequired(false);
            Remove(pass.processed, tag);
            // One parameter that cannot be set up is enough to switch the regression off for the
            // request.
            request.bRunRegression = false;
        }
    }
    return parameters;
}

std::string ExtractParameters(ServerState& state, StoredWatershed& watershed,
                              framework::common::dCollection& parameters, ParamsRequest& request)
{
    framework::QvFields& definitions = *state.watershedFields;
    if (const auto field = definitions.GetQvFieldByName(WatershedFieldName(state, "RELATEDOIDS"))) {
        field->SetRequired(false);
        field->SetValue({});
    }
    std::string engineText;
    // The flow direction grid is optional and goes in as a null pointer when the watershed has
    // none.
    state.extractParams->ExtParametersByFeatureG(
        state.progMgr.get(), *watershed.local, watershed.flowDir ? &*watershed.flowDir : nullptr,
        definitions, engineText, &parameters, watershed.supporting.get());
    // Messages come back through the MSG entry of the supporting data. It is emptied after
    // reading, so the next extraction does not report an old message again.
    const std::string message = watershed.supporting->GetValueString("MSG");
    if (!message.empty()) {
        Log(request, message);
        watershed.supporting->SetValue(Variant(std::string()), "MSG");
    }
    return message;
}

void AggregateParameters(ServerState& state, StoredWatershed& watershed,
                         const std::vector<std::string>& needed, ParamsRequest& request,
                         ParameterPass& pass)
{
    // Without a global watershed there is no row to write to, and nothing is logged either.
    if (!watershed.globalFound)
        return;
    framework::QvFields& definitions = *state.watershedFields;
    const auto unitLayer = state.layers ? state.layers->GetQvLayerByTagName("CUPolygon") : nullptr;
    const auto watershedLayer =
        state.layers ? state.layers->GetQvLayerByTagName("GlobalWatershed") : nullptr;
    const std::string unitName = unitLayer ? unitLayer->Name() : std::string();
    const std::string watershedName = watershedLayer ? watershedLayer->Name() : std::string();
    // The layer's own field definitions are preferred; the server's serve when the layer is
    // missing or has none.
    const auto layerFields = watershedLayer && watershedLayer->Fields() ? watershedLayer->Fields()
                                                                        : state.watershedFields;
    std::vector<std::string> aggregatedNow;

    std::string config = state.configName;
    const auto node =
        state.progMgr->GetFunctionParamNode(config, "GlobalPointDelineation", "GlobalParameter");
    // Without the configuration node the loop does not run, and each needed tag not aggregated
    // earlier is logged at the end.
    for (auto child = node ? node.FirstChild() : platform::xml::XmlNode(); child;
         child = child.NextSibling()) {
        if (child.NodeType() != platform::xml::XmlNodeType::Element)
            continue;
        // A missing attribute reads as empty for this child only.
        const std::string input = Attribute(child, "InputField");
        const std::string input1 = Attribute(child, "InputField1");
        const std::string input2 = Attribute(child, "InputField2");
        const std::string weighted = Attribute(child, "WeightedField");
        const std::string output = Attribute(child, "OutputField");
        const std::string operationText = Attribute(child, "Operation");
        const std::string progId = Trim(Attribute(child, "CUSTOPNAME"));
        // Only logged, and before the test for need, so a wrong field name shows up even for an
        // output nobody asked for.
        for (const auto& [name, value] : {std::pair{"InputField", input},
                                          {"InputField1", input1},
                                          {"InputField2", input2},
                                          {"WeightedField", weighted}})
            if (!value.empty() && state.unitClass && state.unitClass->FindField(value) < 0)
                Log(request,
                    std::string(name) + " " + value + " not found in layer " + unitName + ".");
        std::string outputField = output;
        // The configured output is looked up as a tag, and the name of the definition found
        // replaces it. That name is what the tests below compare and what the row is written by.
        std::shared_ptr<framework::QvField> layerField =
            layerFields ? layerFields->GetQvFieldByTagName(output) : nullptr;
        if (layerField)
            outputField = layerField->Name();
        else if (HasTag(needed, output))
            Log(request, "OutputField " + output + " not found in layer " + watershedName + ".");
        // If two configuration entries write the same output, the first one counts and the second
        // is skipped.
        if (!HasTag(needed, outputField) || HasTag(pass.aggregated, outputField))
            continue;
        // Marked before the computation, so a failed parameter is not tried again in this pass and
        // is not also logged as undefined at the end.
        pass.aggregated.push_back(outputField);
        aggregatedNow.push_back(outputField);

        const std::string operation = Trim(operationText);
        // Starts as a failure: an unknown operation or a branch that gives up early is reported
        // below without code of its own.
        std::int16_t result = -1;
        gdb::Row& global = *watershed.global;
        if (UCase(operation) == "RANGE") {
            result = common::GlobalAggregation::AggregateRangeParameter(
                watershed.upstream, global, definitions, input1, input2, outputField);
        } else if (UCase(operation) == "EQUAL") {
            // EQUAL copies one value of the local row to the global row. Both fields have to
            // exist, or the result stays at failure.
            const int out = global.GetFields().FindField(outputField);
            const int in = watershed.local->GetFields().FindField(input);
            if (out >= 0 && in >= 0) {
                global.SetValue(out, watershed.local->Value(in));
                global.Store();
                result = 0;
            }
        } else if (UCase(operation) == "CUSTTYPE") {
            const auto definition =
                layerField ? layerField : definitions.GetQvFieldByTagName(output);
            // Without the output field the operation has nowhere to write: a failure.
            if (global.GetFields().FindField(outputField) < 0 || !definition) {
                result = -1;
            } else if (progId.empty()) {
                // The result stays at -1 here and in the next branch, so the log gets this reason
                // and then the general failure line.
                Log(request,
                    "Custom operation CUSTOPNAME not defined in the XML for the parameter " +
                        outputField + ". This parameter will not be computed.");
            } else if (const auto custom = CreateOperation(progId); !custom) {
                Log(request, "Custom operation " + progId + " used to compute parameter " +
                                 outputField + " not found. This parameter will not be computed.");
            } else {
                // The operation gets no rows directly, only the supporting data, which
                // FillSupportingData fills. It hands its value back through the definition's text.
                result = custom->GetGlobalParameter(*definition, nullptr, nullptr, nullptr,
                                                    *watershed.supporting);
                // Success with a blank value is still success, and the row keeps what it had.
                if (result == 0 && !Trim(definition->Value()).empty()) {
                    global.SetValue(outputField, Variant(definition->Value()));
                    global.Store();
                }
            }
        } else if (IsStatistic(operation)) {
            result = common::GlobalAggregation::AggregateStatisticParameter(
                watershed.upstream, *watershed.local, global, input, outputField, weighted,
                operation);
        }
        // The loop goes on with the next entry; only the regression is given up.
        if (result != 0) {
            request.bRunRegression = false;
            Log(request, "Computation of parameter " + outputField +
                             " failed during the global aggregation. Check that the fields used "
                             "for the aggregation exist and are populated.");
        }
    }
    // What is left are needed tags for which no configuration entry was taken up in this pass.
    for (const auto& tag : needed)
        if (!HasTag(pass.aggregated, tag))
            Log(request, "Parameter " + tag + " not defined in XML for aggregation.");
}

void ReadBackValues(framework::QvFields& definitions, const gdb::Row& feature)
{
    const auto& fields = feature.GetFields();
    for (const auto& definition : definitions) {
        // The definition's name is tried first and its alias second. A definition without a field
        // keeps its old value, while a null in the row replaces it with an empty text.
        int index = fields.FindField(definition->Name());
        if (index < 0)
            index = fields.FindField(definition->Alias());
        if (index < 0)
            continue;
        const Variant value = feature.Value(index);
        definition->SetValue(value.IsNull() || value.IsEmpty() ? std::string() : value.ToString());
    }
}

WatershedEdit::WatershedEdit(const ServerState& state, std::shared_ptr<gdb::Workspace> workspace)
    : m_workspace(std::move(workspace))
{
    if (!m_workspace)
        return;
    // The store the server keeps open between requests writes in this request's run.
    m_workspace->TakePartInRun();
    if (m_workspace->Kind() != gdb::WorkspaceKind::MultiUserDatabase) {
        // The session belongs to someone else: m_started stays false, so End neither saves nor
        // drops their edits.
        if (m_workspace->IsBeingEdited())
            return;
        m_workspace->StartEditing(false);
        m_workspace->StartEditOperation();
        m_started = true;
        return;
    }
    // A multi-user database keeps one version, which every statement reads as last committed:
    // the session starts on it up to date. The host's editor holds the session, so that the
    // desktop's listeners hear of the request's edits.
    if (!state.app || !(m_editor = platform::host::FindEditor(*state.app)))
        throw platform::Error(platform::errors::kNotFound, "WatershedEdit",
                              "The host has no editor to store the parameters of " +
                                  m_workspace->PathName() + " with.");
    // Joining a session the host has open would tie the request's edits to the user's own, so the
    // request is refused before a session is begun.
    if (m_editor->GetEditState() == platform::host::EditState::Editing)
        throw platform::Error(platform::errors::kInvalidArgument, "WatershedEdit",
                              "The host is editing " + m_editor->EditWorkspace()->PathName() +
                                  ": the request stores nothing while it does.");
    // The session comes before the operation; End closes them the other way round.
    m_editor->StartEditing(m_workspace);
    m_started = true;
    m_editor->StartOperation();
}

WatershedEdit::~WatershedEdit()
{
    try {
        // After an earlier End this does nothing. Without one, as when an exception leaves the
        // request, the edits are dropped. Exceptions are held back because one leaving a
        // destructor would end the program.
        End(false);
    } catch (...) {
        // Ending an edit never stops the request's own reply.
    }
}

void WatershedEdit::End(bool save)
{
    if (!m_started)
        return;
    // Cleared first, so that an ending that throws is not run a second time by the destructor.
    m_started = false;
    if (m_editor) {
        // The editor belongs to the host, and its session may have been ended there in the
        // meantime; then there is nothing left to end.
        if (m_editor->GetEditState() != platform::host::EditState::Editing)
            return;
        // The operation is closed whether or not the edits are kept; it is StopEditing that saves
        // or drops them.
        if (m_editor->IsInOperation())
            m_editor->StopOperation(save ? "editor stopped" : "editing cancelled");
        m_editor->StopEditing(save);
    } else if (save) {
        m_workspace->StopEditOperation("editor stopped");
        m_workspace->StopEditing(true);
    } else {
        // Without the editor, the open operation is undone before the session is closed without
        // saving.
        m_workspace->AbortEditOperation();
        m_workspace->StopEditing(false);
    }
}

} // namespace basin::server
