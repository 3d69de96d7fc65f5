// Watershed parameter set-up.
#include "basin/params/IWshParamOp.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/host/Application.h"
#include "platform/host/Map.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cctype>

namespace tools::shell::modQuellithFunctions
{

namespace host = platform::host;
namespace raster = platform::raster;
using basin::params::AsVariant;
using basin::params::IWshParamOp;
using basin::params::Trim;
using basin::params::Upper;
using basin::params::WshParam;
using framework::common::dCollection;
using platform::com::Variant;

/// The parameter engine's watershed-parameter object, created through the registry.
constexpr const char* kWshParamProgId = "Basinkit9.WshParam";

namespace
{

// The line break goes in front of each message, so a non-empty text starts with one and an empty
// text means there was nothing to report.
void AddMessage(std::string& strMsg, const std::string& message) { strMsg += "\r\n" + message; }

/// A dataset name from a configuration names a dataset, never a path.
bool IsPlainDatasetName(const std::string& name)
{
    // The name is later joined to a folder, so separators, "..", a null character, an empty name
    // and more than 128 characters are refused. "elev" passes; "../../elev" fails at its first
    // slash.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos &&
           name.size() <= 128;
}

// Turns an empty optional into a null pointer, so that rasters opened by name and rasters taken
// from layers can share one "not found" test.
std::shared_ptr<raster::RasterDataset> Shared(std::optional<raster::RasterDataset> dataset)
{
    return dataset ? std::make_shared<raster::RasterDataset>(std::move(*dataset)) : nullptr;
}

// Reopens the raster from the layer's data source. A null layer or one of another kind gives null,
// so callers can pass the result of a lookup without checking it.
std::shared_ptr<raster::RasterDataset> RasterOfLayer(const host::Layer* layer)
{
    if (!layer || layer->Kind() != host::LayerKind::Raster)
        return nullptr;
    return Shared(Quellith9Context::Instance().Utils().OpenRasterDataset(
        layer->Source().dataset, layer->Source().workspace));
}

/// Resolves a nested definition's map layer: from its own target location, then the given
/// folders in turn, then the map by name.
bool ResolveLayer(framework::QvLayer& definition, const host::Map* map,
                  const std::vector<std::string>& folders, const std::string& lastFolder)
{
    auto& context = Quellith9Context::Instance();
    std::string message;
    // A definition that already has a map layer counts as found without any search. The text the
    // manager writes to the local message is dropped; callers word their own. Without a manager,
    // only a layer already attached can succeed here.
    auto tryFolder = [&](const std::string& folder) {
        if (!definition.pLayer() && context.pProgWorkMgr)
            context.pProgWorkMgr->FindpLayer4QvLayer(&definition, message, folder);
        return definition.pLayer() != nullptr;
    };
    if (tryFolder(definition.TargetLocation()))
        return true;
    for (const auto& folder : folders)
        if (tryFolder(folder))
            return true;
    // The map is asked only after the definition's own location and the listed folders have
    // failed. The layer found is attached to the definition, so later calls find it at once.
    if (map)
        if (auto layer = context.Utils().GetpLayerByName(*map, definition.Name())) {
            definition.SetpLayer(layer);
            return true;
        }
    // The last folder comes after the map, so a layer of the right name on the map wins over a
    // dataset in that folder.
    return tryFolder(lastFolder);
}

} // namespace

// Creates one engine object for each field and gives it either a raster or a custom operation,
// depending on COMPMETHOD. A problem with one parameter is written to strMsg and clears Required
// on the caller's own definition, which stays changed after the return. A missing engine, or a
// custom object of the wrong type, throws and ends the whole set-up.
std::int16_t SetupWshParameters(host::Application* pApp, framework::QvFields& cQvFields,
                                const std::shared_ptr<host::Map>& pMap,
                                const std::shared_ptr<platform::gdb::Row>& pGlobalFeature,
                                const std::shared_ptr<platform::gdb::Row>& pLocalFeature,
                                framework::QvLayer& pGlobalLayer, framework::QvLayer& pUnitLayer,
                                std::string& strMsg, std::shared_ptr<dCollection>& dSupportingData,
                                std::shared_ptr<dCollection>& dWshParams,
                                const std::string& sDataPath, const std::string& sUnitName)
{
    auto& context = Quellith9Context::Instance();
    auto& utils = context.Utils();
    // Both collections and the message text start afresh, so repeated calls do not mix their
    // results with those of an earlier run.
    dWshParams = std::make_shared<dCollection>();
    dSupportingData = std::make_shared<dCollection>();
    strMsg.clear();
    std::string dataPath = sDataPath;
    // With the path "/x/data" and the unit "HUC01", the unit folder becomes "/x/data/HUC01" and
    // the unit database "/x/data/HUC01/HUC01.mdb". An empty path gets no slash, which would turn
    // it into the root folder.
    if (!dataPath.empty() && dataPath.back() != '/' && dataPath.back() != '\\')
        dataPath += '/';
    const std::string unitFolder = dataPath + sUnitName;
    const std::string unitDatabase = unitFolder + "/" + sUnitName + ".mdb";
    // Opened once before the loop and shared by all output layers that the custom parameters
    // create.
    auto outputWorkspace = utils.OpenFeatureWorkspace(pGlobalLayer.TargetLocation());
    // The parameters' features are made from the watersheds', in their coordinate system.
    const auto watershedReference =
        pGlobalLayer.pLayer() ? utils.GetLayerSpatialReference(*pGlobalLayer.pLayer()) : nullptr;
    // Set by the first custom parameter that gets as far as having its operation, so the shared
    // entries are written once.
    bool supportingAdded = false;

    for (const auto& definition : cQvFields) {
        // The cast also gives null when the registered object is of another type. Without the
        // engine no parameter can be set up, hence the exception and not a message.
        auto param = std::dynamic_pointer_cast<WshParam>(CreateObjectByProgID(kWshParamProgId));
        if (!param)
            throw platform::Error(platform::errors::kNotFound, "SetupWshParameters",
                                  std::string("The watershed parameter engine ") + kWshParamProgId +
                                      " is not loaded.");
        const auto keys = definition->GetAdditionalParams();
        const std::string method = keys->GetValueString("COMPMETHOD");
        param->init(definition->Name(), method);
        const std::string tag = definition->TagName();

        // The method is trimmed and upper-cased for this test only, so "custtype" and "CustType"
        // both take the custom path; init above received the text as written.
        if (Upper(Trim(method)) != "CUSTTYPE") {
            std::shared_ptr<raster::RasterDataset> found;
            const std::string dataset = keys->GetValueString("DATASET");
            if (!dataset.empty()) {
                if (IsPlainDatasetName(dataset)) {
                    // The order decides which raster wins: the unit's own folder, then a map layer
                    // showing that dataset, then the general data folder.
                    found = Shared(utils.OpenRasterDataset(dataset, unitFolder));
                    if (!found && pMap)
                        found = RasterOfLayer(utils.GetpLayerByDatasetName(*pMap, dataset).get());
                    if (!found)
                        found = Shared(utils.OpenRasterDataset(dataset, dataPath));
                }
                // This is also reached for a refused name. It does not end the search: a raster
                // found further down still sets up the parameter, and the message stays in the
                // text.
                if (!found)
                    AddMessage(strMsg, "Raster dataset " + dataset +
                                           " not found. Checking corresponding QvLayer.");
            }
            const std::string qvLayer = keys->GetValueString("QVLAYER");
            // QVLAYER holds a tag, which the manager turns into a layer definition. It is tried
            // only when DATASET gave nothing.
            if (!found && !qvLayer.empty() && context.pProgWorkMgr) {
                if (auto layerDefinition = context.pProgWorkMgr->GetQvLayerByTagName(qvLayer)) {
                    // A definition read from the configuration has no map layer yet: resolve it.
                    if (!layerDefinition->pLayer())
                        ResolveLayer(*layerDefinition, pMap.get(), {unitFolder}, dataPath);
                    found = RasterOfLayer(layerDefinition->pLayer().get());
                }
            }
            // Tells "a nested layer was found but gave no raster" from "nothing was found"; only
            // the latter is reported below.
            bool searchedNested = false;
            // The nested definition counts only when it is the single one and has layer type 1,
            // the type treated as raster here. With several, this step is passed over.
            if (!found && definition->QvLayers() && definition->QvLayers()->Count() == 1) {
                auto nested = definition->QvLayers()->Item(1); // positions count from 1
                if (nested && nested->LayerType() == 1) {
                    if (ResolveLayer(*nested, pMap.get(), {unitFolder}, dataPath)) {
                        // A layer found ends the search, raster or not, without a message.
                        searchedNested = true;
                        found = RasterOfLayer(nested->pLayer().get());
                    }
                }
            }
            if (found) {
                param->SetpRaster(*found);
                dWshParams->SetValue(
                    Variant(std::static_pointer_cast<platform::com::Object>(param)), param->sKeys);
            } else if (!searchedNested) {
                // Such a parameter is not put into dWshParams at all, unlike an incomplete custom
                // one, which is still handed over.
                definition->SetRequired(false);
                AddMessage(strMsg, "Raster not found for QvLayer " + qvLayer + ". Parameter " +
                                       tag + " cannot be computed.");
            }
            continue;
        }

        const std::string customName = Trim(keys->GetValueString("CUSTOPNAME"));
        if (customName.empty()) {
            definition->SetRequired(false);
            AddMessage(strMsg, "Custom operation CUSTOPNAME not defined in the XML for the "
                               "parameter " +
                                   tag + ". This parameter will not be computed.");
            continue;
        }
        // An operation that cannot be created costs only this parameter. One that is created but
        // lacks the expected interface throws further down.
        auto object = CreateObjectByProgID(customName);
        if (!object) {
            definition->SetRequired(false);
            AddMessage(strMsg, "Custom operation " + customName + " used to compute parameter " +
                                   tag + " not found. This parameter will not be computed.");
            continue;
        }
        auto operation = std::dynamic_pointer_cast<IWshParamOp>(object);
        if (!operation)
            throw platform::Error(platform::errors::kTypeMismatch, "SetupWshParameters",
                                  "The custom operation " + customName +
                                      " is not a watershed-parameter operation.");
        param->SetpOperator(operation);
        // Only a missing input clears this. An output that cannot be created is reported, but the
        // parameter stays required.
        bool complete = true;
        if (const auto& nested = definition->QvLayers()) {
            for (const auto& layer : *nested) {
                if (!layer)
                    continue;
                // Inputs have to exist already and are searched for. Of the rest, only layers of
                // type 0 are created; an output raster is passed over without a message.
                if (layer->ForInput()) {
                    // Type 1 is looked for in the unit folder and type 0 in the unit database.
                    // Another type gets no folder here and relies on its own location, the map and
                    // the last folder.
                    std::vector<std::string> folders;
                    if (layer->LayerType() == 1)
                        folders.push_back(unitFolder);
                    else if (layer->LayerType() == 0)
                        folders.push_back(unitDatabase);
                    const std::string last =
                        layer->LayerType() == 1 ? dataPath : pUnitLayer.TargetLocation();
                    // The loop goes on after a missing input, so the text names each one that is
                    // missing.
                    if (!ResolveLayer(*layer, pMap.get(), folders, last)) {
                        AddMessage(strMsg, "Input " + layer->Name() + " not found for parameter " +
                                               tag + ". ");
                        complete = false;
                    }
                } else if (layer->LayerType() == 0) {
                    // The definition is overwritten before the layer is created, so that the
                    // output lands beside the global watersheds. Allowing append lets a later run
                    // meet the class it made before.
                    layer->SetCanCreate(framework::E_CanCreateOrAppend);
                    layer->SetTargetLocation(pGlobalLayer.TargetLocation());
                    layer->SetTargetDatasets(pGlobalLayer.TargetDatasets());
                    utils.CreateFeatureLayerFromQvLayer(layer.get(), outputWorkspace, "OBJECTID",
                                                        "SHAPE", watershedReference);
                    // The attached layer is the sign of success, as the result of the call above
                    // is not used.
                    if (layer->pLayer()) {
                        // The map is checked for this dataset in this workspace first, so a second
                        // run does not show the output twice. Without an application or a map, the
                        // output is made but not displayed.
                        if (pApp && pMap &&
                            !utils.GetpLayerByDatasetName(*pMap, layer->Name(),
                                                          pGlobalLayer.TargetLocation()))
                            utils.AddFeatureLayer(*pApp, FeatureClassOfLayer(*layer->pLayer()),
                                                  layer->Name(), true, true);
                    } else {
                        AddMessage(strMsg, "Output " + layer->Name() +
                                               " could not be created for parameter " + tag + ". ");
                    }
                }
            }
        }
        if (!complete) {
            definition->SetRequired(false);
            AddMessage(strMsg, "Required input dataset(s) not defined for parameter " + tag +
                                   ". This parameter will not be computed.");
        }
        // Reached even when inputs are missing. Whoever computes the parameters has to look at
        // Required and not just at what the collection contains.
        dWshParams->SetValue(Variant(std::static_pointer_cast<platform::com::Object>(param)),
                             param->sKeys);
        // These entries describe the watershed and not a single parameter. When the fields hold
        // only raster parameters they are left out, and PROGMGR is the sole key.
        if (!supportingAdded) {
            supportingAdded = true;
            dSupportingData->SetValue(AsVariant(pLocalFeature), "LOCALFEATURE");
            dSupportingData->SetValue(AsVariant(pGlobalFeature), "MFEATURE");
            dSupportingData->SetValue(
                Variant(std::static_pointer_cast<platform::com::Object>(pMap)), "MAP");
            dSupportingData->SetValue(Variant(unitFolder), "DATAPATH");
            // A missing feature is recorded as -1, so the key exists in either case.
            dSupportingData->SetValue(
                Variant(static_cast<std::int32_t>(pLocalFeature ? pLocalFeature->OID() : -1)),
                "OID");
            dSupportingData->SetValue(
                Variant(static_cast<std::int32_t>(pGlobalFeature ? pGlobalFeature->OID() : -1)),
                "MOID");
        }
    }
    dSupportingData->SetValue(
        Variant(std::static_pointer_cast<platform::com::Object>(context.pProgWorkMgr)), "PROGMGR");
    // The result is 0 even when some parameters could not be set up; strMsg and the Required flags
    // carry that information.
    return 0;
}

// Writes dFactor only when it returns true. A reference that is not projected, or has no unit
// name, is explained in a message box; an exception gives false without one. For a system in US
// survey feet the factor is 1200/3937, about 0.3048.
bool GetLinearUnitFactor(const platform::geometry::SpatialReference& pSpatialReference,
                         double& dFactor)
{
    try {
        if (!pSpatialReference.IsProjected()) {
            platform::ui::MsgBox(
                "Please specify the spatial reference in projected coordinate system and try "
                "again!",
                platform::ui::kOkOnly + platform::ui::kInformation, "Conversion Factors");
            return false;
        }
        if (pSpatialReference.UnitName().empty()) {
            platform::ui::MsgBox("Spatial reference does not have linear unit,",
                                 platform::ui::kOkOnly + platform::ui::kInformation,
                                 "Conversion Factors");
            return false;
        }
        dFactor = pSpatialReference.MetresPerUnit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tools::shell::modQuellithFunctions
