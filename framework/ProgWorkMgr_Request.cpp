// The layer request: the array form, the resolution against the map's view of the
// configuration, and the readiness of inputs and outputs without a dialog.
#include "framework/ConfigNodes.h"
#include "framework/Corelane9Context.h"
#include "framework/ILayerRequestDialog.h"
#include "framework/OutputShapes.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/ErrorHandling.h"
#include "framework/common/QvError.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Table.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "platform/raster/RasterWorkspace.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <optional>

namespace framework
{

namespace
{

using common::KeyName;
using common::QvError;
using ConfigNodes::Child;
using platform::com::Variant;
using platform::xml::XmlNode;
namespace gdb = platform::gdb;
namespace host = platform::host;

// The source named in the errors of ResolveQvLayers, which callers reach through
// GetQvLayersByCollection.
constexpr std::string_view kRequestSource = "GetQvLayersByCollection";

// Raises a framework error the convention's way and returns the QvError it left as the last
// framework error: a fresh object for this failure alone.
std::shared_ptr<QvError> Failure(std::int32_t number, std::string_view source,
                                 std::string_view description)
{
    auto& context = Corelane9Context::Instance();
    try {
        common::ErrorHandling::RaiseFrameworkError(context.lastFrameworkError, number,
                                                   std::string(source), std::string(description));
    } catch (const QvError&) {
        // raised and caught here: the request reports it as its result
    }
    return context.lastFrameworkError;
}

// A request's result is a collection with the resolved layers under "0" or the error under "1".
// The array form also puts Nothing under "0" on failure; ResolvedLayers reads both shapes as "no
// layers".
std::shared_ptr<common::dCollection> ErrorResult(const std::shared_ptr<QvError>& error,
                                                 bool withEmptyLayers = false)
{
    auto result = std::make_shared<common::dCollection>();
    if (withEmptyLayers)
        result->Add(Variant::Nothing(), "0");
    result->Add(Variant(platform::com::ObjectPtr(error)), "1");
    return result;
}

// A layer on a feature class, named as given; it is not added to any map.
std::shared_ptr<host::Layer> FeatureLayerOn(const gdb::Table& featureClass, std::string name)
{
    // A class without a workspace still gives a layer, with empty path and format.
    auto workspace = featureClass.GetWorkspace();
    return std::make_shared<host::Layer>(
        host::LayerKind::Feature, std::move(name),
        host::DataSource{workspace ? workspace->PathName() : std::string(), featureClass.Name(),
                         workspace ? gdb::FormatName(workspace->Kind()) : std::string()});
}

// The layers' text form as the debug listings show it.
std::string Listing(const QvLayers& layers)
{
    std::string text;
    int number = 0;
    for (const auto& layer : layers) {
        if (!layer)
            continue;
        ++number;
        text += "Layer" + std::to_string(number) + "=" + layer->TagName() + "\r\n" +
                layer->toString("  ") + "\r\n";
    }
    return text;
}

// The definition element among a section's QvLayer children whose TagName is the tag.
XmlNode LayerElementIn(const XmlNode& section, std::string_view tag)
{
    return ConfigNodes::ChildWithAttribute(section, KeyName(common::E_LayerNode),
                                           KeyName(common::E_TagName), tag);
}

// Tells whether the definition is bound to real data, as a map layer or as a standalone table.
bool HasLayerOrTable(const QvLayer& layer)
{
    return layer.pLayer() != nullptr || layer.pTable() != nullptr;
}

} // namespace

// ---- The array form ----------------------------------------------------------------------------

std::shared_ptr<common::dCollection> QvProgWorkMgr::GetQvLayersByWrapper(
    QvProgWorkMgr* pQvProgMgr, const std::vector<std::string>& slayers,
    const std::vector<std::string>& sParams, const std::vector<std::string>& colFieldDefs)
{
    return Wrapper("GetQvLayersByWrapper", pQvProgMgr, slayers, sParams, colFieldDefs, nullptr,
                   nullptr);
}

std::shared_ptr<common::dCollection> QvProgWorkMgr::GetQvLayersByWrapper1(
    QvProgWorkMgr* pQvProgMgr, const std::vector<std::string>& slayers,
    const std::vector<std::string>& sParams, const std::vector<std::string>& colFieldDefs,
    const platform::com::ObjectPtr& oFormInput,
    const std::shared_ptr<common::dCollection>& dUserFormParams)
{
    return Wrapper("GetQvLayersByWrapper1", pQvProgMgr, slayers, sParams, colFieldDefs, oFormInput,
                   dUserFormParams);
}

// Turns ten parallel comma lists into layer definitions, entry j of each list belonging to layer
// j. By index: 0 tag, 1 for input, 2 can create, 3 layer type, 4 shape type, 5 feature type, 6
// allow null, 7 name, 8 description, 9 alias. With "A,B" in list 0 and "1,0" in list 1, A is an
// input and B an output.
std::shared_ptr<common::dCollection> QvProgWorkMgr::Wrapper(
    std::string_view name, QvProgWorkMgr* manager, const std::vector<std::string>& slayers,
    const std::vector<std::string>& sParams, const std::vector<std::string>& colFieldDefs,
    const platform::com::ObjectPtr& oFormInput,
    const std::shared_ptr<common::dCollection>& dUserFormParams)
{
    // Not derived from std::exception, which is why it has a catch clause of its own at the end.
    struct ArgumentError {
    };
    const auto argumentError = [&] {
        return ErrorResult(Failure(common::e_incorrectarguments, name,
                                   "Incorrect Arguments for " + std::string(name)),
                           true);
    };
    try {
        // The manager is tested here because the end of the function calls it without asking
        // again. The fixed sizes allow the indexing below.
        if (!manager || slayers.size() != 10 || sParams.size() != 6)
            return argumentError();
        // Index 3 is the verify flag, as the order of keys further down shows.
        if (!Variant(sParams[3]).IsNumeric())
            return argumentError();
        std::vector<std::vector<std::string>> lists(10);
        for (std::size_t i = 0; i < 10; ++i)
            common::modStringHandler::SplitToArray(slayers[i], ",", lists[i]);
        const std::size_t count = lists[0].size();
        // Tags, input flags and creation rules are compulsory: equally many of each, at least one,
        // and no blank entry. The number of tags sets the number of layers.
        for (std::size_t i = 0; i < 3; ++i) {
            if (lists[i].size() != count || count == 0)
                return argumentError();
            for (const std::string& entry : lists[i])
                if (modUtils::Trim(entry).empty())
                    return argumentError();
        }
        std::vector<bool> used(10, true);
        for (std::size_t i = 3; i < 10; ++i) {
            // An optional list counts as given only if its first entry is not empty. For two
            // layers, ",Walls" as list 7 is ignored altogether, and the second layer gets no name
            // from it either. A list may be longer than the tags; the surplus is not read.
            used[i] = !lists[i].empty() && !lists[i][0].empty();
            if (used[i] && lists[i].size() < count)
                throw ArgumentError{}; // a used list shorter than the tags
        }
        const auto entry = [&](std::size_t list, std::size_t j) {
            return modUtils::Trim(lists[list][j]);
        };

        auto layers = std::make_shared<QvLayers>();
        for (std::size_t j = 0; j < count; ++j) {
            auto layer = std::make_shared<QvLayer>();
            layer->SetTagName(entry(0, j));
            const Variant forInput(entry(1, j));
            const Variant canCreate(entry(2, j));
            if (!forInput.IsNumeric() || !canCreate.IsNumeric())
                return argumentError();
            // Any number other than 0 makes the layer an input.
            layer->SetForInput(forInput.ToLong() != 0);
            layer->SetCanCreate(canCreate.ToLong());
            // In lists 3 to 5 an entry that is no number is skipped and the definition keeps its
            // initial value, whereas lists 1 and 2 fail the whole request.
            if (used[3] && Variant(entry(3, j)).IsNumeric())
                layer->SetLayerType(Variant(entry(3, j)).ToLong());
            if (used[4] && Variant(entry(4, j)).IsNumeric())
                layer->SetShapeType(Variant(entry(4, j)).ToLong());
            if (used[5] && Variant(entry(5, j)).IsNumeric())
                layer->SetFeatureType(Variant(entry(5, j)).ToLong());
            if (used[6] && !entry(6, j).empty()) {
                const std::string text = modUtils::UCase(entry(6, j));
                if (text == "TRUE")
                    layer->SetAllowNull(true);
                else if (text == "FALSE")
                    layer->SetAllowNull(false);
                else if (Variant(entry(6, j)).IsNumeric())
                    layer->SetAllowNull(Variant(entry(6, j)).ToDouble() != 0);
                else
                    throw ArgumentError{}; // no truth value
            }
            if (used[7] && !entry(7, j).empty())
                layer->SetName(entry(7, j));
            if (used[8] && !entry(8, j).empty())
                layer->SetDesc(entry(8, j));
            if (used[9] && !entry(9, j).empty())
                layer->SetAlias(entry(9, j));

            auto fields = std::make_shared<QvFields>();
            // Each layer goes through all field definitions and picks its own. An item reads:
            // layer tag, field tag, must exist, type, width, decimals, allow null, name, alias,
            // description; the first three are compulsory.
            for (const std::string& item : colFieldDefs) {
                std::vector<std::string> parts;
                common::modStringHandler::SplitToArray(item, ",", parts);
                // Checked before the tag is looked at, so one short item fails the request
                // whichever layer it names.
                if (parts.size() < 3)
                    return argumentError();
                for (std::string& part : parts)
                    part = modUtils::Trim(part);
                // Compared to the letter, case included. An item whose tag belongs to no requested
                // layer is passed over without a message.
                if (parts[0] != layer->TagName())
                    continue;
                auto field = std::make_shared<QvField>();
                field->SetTagName(parts[1]);
                const Variant mustExist(parts[2]);
                if (!mustExist.IsNumeric())
                    return argumentError();
                field->SetMustExist(mustExist.ToInteger());
                // Covers both an item that ends early and a part that is no number; either way the
                // field keeps its initial value.
                const auto numeric = [&](std::size_t i) {
                    return i < parts.size() && Variant(parts[i]).IsNumeric();
                };
                if (numeric(3))
                    field->SetFieldType(Variant(parts[3]).ToLong());
                if (numeric(4))
                    field->SetFieldWidth(Variant(parts[4]).ToInteger());
                if (numeric(5))
                    field->SetDecimals(Variant(parts[5]).ToInteger());
                if (numeric(6))
                    field->SetAllowNull(Variant(parts[6]).ToInteger());
                // The text parts are set whenever they are present, even empty, unlike a layer's
                // own name, description and alias above.
                if (parts.size() > 7)
                    field->SetName(parts[7]);
                if (parts.size() > 8)
                    field->SetAlias(parts[8]);
                if (parts.size() > 9)
                    field->SetDesc(parts[9]);
                fields->Add(field);
            }
            layer->SetFields(fields);
            layers->Add(layer);
        }

        auto params = std::make_shared<common::dCollection>();
        // The order must match that of sParams, since the two are paired by index alone.
        const common::QvKeyConstants keys[] = {common::E_Title,     common::E_HelpFileName,
                                               common::E_HelpTopic, common::E_Verify,
                                               common::E_MapName,   common::E_ConfigNodeName};
        for (std::size_t i = 0; i < 6; ++i)
            params->Add(Variant(sParams[i]), manager->GetResString(keys[i]));
        // The user's form and its parameters are added only when given, so the resolver can tell a
        // plain request from one with a form.
        if (dUserFormParams)
            params->Add(Variant(platform::com::ObjectPtr(dUserFormParams)),
                        manager->GetResString(common::E_UserFormdParams));
        if (oFormInput)
            params->Add(Variant(oFormInput), manager->GetResString(common::E_UserForm));
        return manager->GetQvLayersByCollection(*layers, *params);
    } catch (const std::exception&) {
        // A standard exception thrown anywhere above, in parsing or in the call just made, is
        // answered as wrong arguments too.
        return argumentError();
    } catch (const ArgumentError&) {
        return argumentError();
    }
}

// ---- The resolution ----------------------------------------------------------------------------

std::shared_ptr<common::dCollection>
QvProgWorkMgr::GetQvLayersByCollection(QvLayers& cLayersin, common::dCollection& dParams)
{
    // The resolution only returns its errors; telling the application is done here, once for every
    // way it can fail.
    auto result = ResolveQvLayers(cLayersin, dParams);
    if (!ResolvedLayers(result.get())) {
        const Variant error = result ? result->GetValue("1") : Variant();
        const auto failure = error.IsObject() ? error.As<QvError>() : nullptr;
        // A cancel is reported apart from a failure, since the user brought it about and it is no
        // error of the run.
        if (failure && failure->IsCancel())
            host::Application::ReportCancel(failure->Description());
        else
            host::Application::ReportFailure(failure ? failure->toString()
                                                     : std::string("No layers were resolved."));
    }
    return result;
}

// Resolves a request in numbered steps and returns the collection that ErrorResult describes. It
// changes the request itself by filling in empty names and adding form parameters, the manager's
// m_map, m_configNodeName and m_prepareMsg, and the map's view in the master document. The steps
// depend on each other: the map gives the view, the view gives the definitions, and these give the
// locations.
std::shared_ptr<common::dCollection> QvProgWorkMgr::ResolveQvLayers(QvLayers& cLayersin,
                                                                    common::dCollection& dParams)
{
    try {
        const std::string title = dParams.GetValueString(KeyName(common::E_Title));
        // 1. Nothing is resolved for a document that has no file yet: outputs would have no
        // place. The user has just been told, so the callers stay silent (a cancel).
        if (!m_utils->IsDocumentSaved(
                m_app.get(), "Please save the Plotvane document before continuing.", title, false))
            return ErrorResult(Failure(common::E_OperationCancelled, kRequestSource, ""));

        // 2. The map.
        const std::string mapName = dParams.GetValueString(KeyName(common::E_MapName));
        std::shared_ptr<host::Map> focus = m_doc ? m_doc->FocusMap() : nullptr;
        if (!mapName.empty()) {
            // The name is tried as a map view first, then as a map's own name. If neither fits,
            // the focus map is used without a message.
            std::shared_ptr<host::Map> map = GetpMapView(mapName, false);
            if (!map && m_doc)
                map = m_utils->GetMapByName(*m_doc, mapName);
            if (!map)
                map = focus;
            // Kept in the manager beyond this request: a later request without a map name works in
            // this map again, as long as the document still holds it.
            m_map = map;
        }
        // A map kept from a document that has since been replaced is no map of this one.
        if (m_map && m_doc &&
            std::find(m_doc->Maps().begin(), m_doc->Maps().end(), m_map) == m_doc->Maps().end())
            m_map = nullptr;
        if (!m_map)
            m_map = focus;
        // The map's frame name keys its view of the configuration; a request that names no
        // map works in the current one under that map's frame name.
        const std::string requestMap = GetElementName(m_map.get());
        // From here on requestMap is the frame name as it stands and xmlMap its form as an element
        // name, "2" and "Z2" for example. Lookups of parameters and locations take the first,
        // element names and target datasets the second.
        const std::string xmlMap = requestMap.empty() ? std::string() : MapViewKey(requestMap);

        // 3. and 4. The configuration and the form.
        m_configNodeName = dParams.GetValueString(KeyName(common::E_ConfigNodeName));
        const platform::com::ObjectPtr userForm =
            dParams.GetValue(KeyName(common::E_UserForm)).IsObject()
                ? dParams.GetValue(KeyName(common::E_UserForm)).ToObject()
                : nullptr;
        if (userForm) {
            auto formParams = std::dynamic_pointer_cast<common::dCollection>(
                dParams.GetValue(KeyName(common::E_UserFormdParams)).IsObject()
                    ? dParams.GetValue(KeyName(common::E_UserFormdParams)).ToObject()
                    : nullptr);
            // A collection made here is also stored in dParams, which is what the dialog receives;
            // otherwise the titles added below would be lost.
            if (!formParams) {
                formParams = std::make_shared<common::dCollection>();
                dParams.SetValue(Variant(platform::com::ObjectPtr(formParams)),
                                 KeyName(common::E_UserFormdParams));
            }
            for (const auto key : {common::E_Title, common::E_HelpTopic, common::E_HelpFileName})
                formParams->Add(Variant(dParams.GetValueString(KeyName(key))), KeyName(key));
        }

        // 5. The verify flag: a whole number, blanks around it allowed, empty meaning 0.
        const std::string verifyText =
            modUtils::Trim(dParams.GetValueString(KeyName(common::E_Verify)));
        // 0 lets the request finish silently when every layer is ready. Any other value, " 1 " for
        // instance, always leads to the dialog.
        std::int16_t verify = 0;
        if (!verifyText.empty()) {
            const Variant value(verifyText);
            if (!value.IsNumeric())
                return ErrorResult(Failure(common::e_incorrectarguments, kRequestSource,
                                           "The verify flag \"" + verifyText +
                                               "\" of the layer request is not a number."));
            verify = value.ToInteger();
        }

        // 6. and 7.
        if (iProgDebug() == 100 && m_app) {
            const std::string folder = m_utils->GetQmdPath(*m_app);
            platform::ui::MsgBox("Qmd Full Path: " + folder +
                                     " Mdx Name=" + modUtils::GetFileName(folder),
                                 platform::ui::kOkOnly, "Corelane");
        }
        if (m_configNodeName.empty())
            m_configNodeName = KeyName(common::E_DefaultNodeName);
        const std::string config = m_configNodeName;
        auto resolved = std::make_shared<QvLayers>();
        bool outputs = false;
        // A copy of its own for the schema lookup, so that config stays the same for all steps
        // below.
        std::string schemaConfig = config;
        const WorkspacePtr schema = GetSchemaWorkspace(schemaConfig);
        // Collects the messages of all outputs prepared in this request, so the previous request's
        // must go first.
        m_prepareMsg.clear();

        // 8. Each requested definition against the definition kept for this map.
        const std::string layersName = KeyName(common::E_LayersNode);
        for (const auto& requested : cLayersin) {
            if (!requested)
                continue;
            const std::string tag = requested->TagName();
            // Filling in the tag also serves as a mark: further down, a name, alias or description
            // equal to the tag means that the request gave none.
            if (requested->Alias().empty())
                requested->SetAlias(tag);
            if (requested->Name().empty())
                requested->SetName(tag);
            if (requested->Desc().empty())
                requested->SetDesc(tag);

            // Looked up anew for each layer, because the first use of an earlier one may just have
            // created these elements. Without a map key the definitions are kept directly under
            // MapViews.
            XmlNode views = Child(ConfigNode(config), KeyName(common::E_MapViews));
            XmlNode section = Child(xmlMap.empty() ? views : Child(views, xmlMap), layersName);
            std::shared_ptr<QvLayer> kept;
            if (XmlNode element = LayerElementIn(section, tag))
                kept = GetQvLayer(element, KeyName(common::E_TagName));
            const bool firstUse = !kept;
            // First use of this tag in this map: its definition is put into the view so that later
            // requests find it there. The configuration's template is preferred, and the request's
            // own XML form serves only where there is no template.
            if (firstUse) {
                FillUnmarked([&] {
                    XmlNode view = xmlMap.empty() ? XmlNode() : EnsureMapView(config, xmlMap);
                    if (!view) {
                        XmlNode configNode = ConfigNode(config);
                        view = configNode ? ConfigNodes::EnsureChild(configNode,
                                                                     KeyName(common::E_MapViews))
                                          : XmlNode();
                    }
                    if (view) {
                        section = ConfigNodes::EnsureChild(view, layersName);
                        std::string paramsConfig = config;
                        // Called for its effect alone: the view gets its ProgParams together with
                        // its first layer. It takes a string it may change, hence paramsConfig.
                        GetProgParamsNode(paramsConfig, requestMap);
                        XmlNode templateElement = LayerElementIn(
                            Child(Child(ConfigNode(config), KeyName(common::E_TemplateView)),
                                  layersName),
                            tag);
                        XmlNode inserted;
                        if (templateElement) {
                            inserted = section.AppendChild(templateElement.CloneNode(true));
                        } else if (XmlNode own = requested->AsXmlNode()) {
                            // The request's element need not belong to the master, so it is
                            // imported, while the template is already part of it and can be
                            // cloned.
                            inserted = section.AppendChild(m_master->ImportNode(own, true));
                        }
                        if (inserted)
                            kept = GetQvLayer(LayerElementIn(section, tag),
                                              KeyName(common::E_TagName));
                    }
                });
            }
            // Without a kept definition, for example when the configuration does not exist, the
            // request's own object goes into the result.
            std::shared_ptr<QvLayer> used = requested;
            if (kept) {
                used = kept;
                // How the layer is used belongs to the command, so these four follow the request
                // every time, even for a definition kept long ago.
                kept->SetForInput(requested->ForInput());
                kept->SetCanCreate(requested->CanCreate());
                kept->SetAllowNull(requested->AllowNull());
                kept->SetAllowNullWhenExist(requested->AllowNullWhenExist());
                // Names from the request only give a new definition its start. If the first
                // request for a tag says "fdr" and a later one "fdr2", the kept name stays "fdr".
                if (firstUse) {
                    if (requested->Name() != tag)
                        kept->SetName(requested->Name());
                    if (requested->Alias() != tag)
                        kept->SetAlias(requested->Alias());
                    if (requested->Desc() != tag)
                        kept->SetDesc(requested->Desc());
                }
                if (!kept->ForInput())
                    outputs = true;
                auto keptFields = kept->Fields();
                if (!keptFields) {
                    keptFields = std::make_shared<QvFields>();
                    kept->SetFields(keptFields);
                }
                const auto& requestedFields = requested->Fields();
                // A request that lists no fields needs all the fields of the definition.
                if (!requestedFields || requestedFields->Count() == 0) {
                    for (const auto& field : *keptFields)
                        if (field)
                            field->SetRequired(true);
                } else {
                    for (const auto& field : *requestedFields) {
                        if (!field)
                            continue;
                        const std::string fieldTag = field->TagName();
                        // For a field the definition already has, only the two demands follow the
                        // request; its type, width and names stay as configured.
                        if (auto existing = keptFields->GetQvFieldByTagName(fieldTag)) {
                            existing->SetRequired(field->Required());
                            existing->SetMustExist(field->MustExist());
                        } else {
                            // A separate object, so that later changes to the kept definition do
                            // not reach the caller's field. A field added this way is always
                            // required, whatever the request's own flag says.
                            auto copy = std::make_shared<QvField>();
                            copy->SetAlias(field->Alias());
                            copy->SetAllowNull(field->AllowNull());
                            copy->SetDesc(field->Desc());
                            copy->SetFieldType(field->FieldType());
                            copy->SetFieldWidth(field->FieldWidth());
                            copy->SetDecimals(field->Decimals());
                            copy->SetMustExist(field->MustExist());
                            copy->SetName(field->Name());
                            copy->SetTagName(fieldTag);
                            copy->SetDomainName(field->DomainName());
                            copy->SetRequired(true);
                            keptFields->Add(copy, fieldTag);
                        }
                    }
                }
                // A class made from a definition the command's features do not fit would refuse
                // them, or silently drop their Z values, at the end of a run that did all else.
                if (const std::string refusal = ReconcileOutputShape(*kept, *requested);
                    !refusal.empty())
                    return ErrorResult(
                        Failure(common::E_OtherInputFormError, kRequestSource, refusal));
                // Written back only after all merging, fields included. A refusal above returns
                // earlier, so the merged values are then not written to the element.
                if (kept->XMLNode())
                    kept->UpdateNode();
            } else if (!requested->ForInput()) {
                outputs = true;
            }
            if (used->Desc().empty())
                used->SetDesc(used->TagName());
            // The kept definition may itself have an empty name, which the defaults set on the
            // request do not cover.
            if (used->Name().empty())
                used->SetName(used->TagName());
            resolved->Add(used, used->TagName());
        }

        // 9. Outputs get the configured locations, once those are known to work.
        if (outputs) {
            // Checked once for the whole request and only if there is an output, so a request of
            // inputs alone does not fail over an unusable output location.
            if (!VerifyTargetLocation(0, config, requestMap))
                return ErrorResult(
                    Failure(common::E_OtherInputFormError, kRequestSource,
                            "Invalid output location." + m_utils->WorkspaceFailure()));
            for (const auto& layer : *resolved) {
                if (!layer || layer->ForInput())
                    continue;
                const auto type = layer->LayerType();
                if (type == FeatureLayer || type == TinLayer || type == TableLayer) {
                    // Set anew on every request, so outputs follow a change of the configured
                    // location. For inputs, below, a location already present is kept.
                    layer->SetTargetLocation(GetVectorLocation(config, requestMap));
                    layer->SetTargetDatasets(xmlMap);
                } else if (type == RasterLayer) {
                    layer->SetTargetLocation(GetRasterLocation(config, requestMap));
                    layer->SetTargetDatasets(xmlMap);
                }
            }
        }

        // 10. Inputs: their location, a dataset named by path, and the map's candidates.
        for (const auto& layer : *resolved) {
            if (!layer || !layer->ForInput())
                continue;
            if (modUtils::Trim(layer->TargetLocation()).empty()) {
                const auto type = layer->LayerType();
                if (type == FeatureLayer || type == TinLayer) {
                    layer->SetTargetLocation(GetVectorLocation(config, requestMap));
                    layer->SetTargetDatasets(xmlMap);
                } else if (type == RasterLayer) {
                    layer->SetTargetLocation(GetRasterLocation(config, requestMap));
                    layer->SetTargetDatasets(xmlMap);
                }
            }
            if (auto additional = layer->GetAdditionalParams()) {
                const std::string dataPath = additional->GetValueString("DATAPATH");
                if (!dataPath.empty()) {
                    std::string scratch;
                    // The message and the return value are ignored on purpose here: a layer that
                    // was not found stays unbound, and step 12 then counts it as not ready.
                    FindpLayer4QvLayer(layer.get(), scratch, dataPath);
                }
            }
            // A grid stored for its tag but not shown in the map (the batch chain adds none of
            // its grids) is still the tag's grid: it is proposed from where the configuration
            // keeps it, rather than whatever layer comes first in the map.
            if (!HasLayerOrTable(*layer) && layer->LayerType() == RasterLayer &&
                !modUtils::Trim(layer->Name()).empty()) {
                std::string scratch;
                // Location and dataset folder together make the path, for example the raster
                // location followed by "Z2".
                FindpLayer4QvLayer(layer.get(), scratch,
                                   modUtils::GetPathNameWithBackSlash(layer->TargetLocation()) +
                                       layer->TargetDatasets());
            }
            // Done for bound inputs as well.
            if (m_map)
                layer->FindCandidateLayersInMap(*m_map);
        }

        // 11. The listing of what was resolved, for diagnosis.
        const bool debug = (Corelane9Context::Instance().debugLevel & 1) != 0;
        if (debug)
            ShowMsgBox("BeforeLoading:" + Listing(*resolved), "GetQvLayerByCollection", 1);

        // 12. Whether the user must see the layers.
        std::string notReady;
        // A verify flag other than 0 skips this block, so neither readiness is checked nor any
        // output emptied before the dialog.
        if (verify == 0) {
            // PrepareOutputLayer fills in an empty key through the reference, and the value then
            // serves for the remaining layers; the copy leaves xmlMap as it is.
            std::string mapKey = xmlMap;
            // Outputs to be emptied are only noted in the loop. If A is to be cleared and B after
            // it proves not ready, A must still have its rows when the dialog opens.
            std::vector<std::shared_ptr<QvLayer>> pendingClears;
            for (const auto& layer : *resolved) {
                if (!layer)
                    continue;
                bool ready;
                if (layer->ForInput()) {
                    // An input is ready once it is bound to data; a feature layer must also pass
                    // the field check, where 0 means that all fields are in order.
                    ready = HasLayerOrTable(*layer);
                    if (ready && layer->LayerType() == FeatureLayer) {
                        if (!layer->Fields())
                            layer->SetFields(std::make_shared<QvFields>());
                        std::string message;
                        ready = m_utils->AllFieldsOk(m_app.get(), *layer, *layer->Fields(), schema,
                                                     message) == 0;
                    }
                } else {
                    ready = PrepareOutputLayer(*layer, config, mapKey, schema);
                    // Only the two clearing rules ask for emptying, and only once the output is
                    // bound to something.
                    if (ready && (layer->pTable() != nullptr || layer->pLayer() != nullptr) &&
                        (layer->CanCreate() == E_CanCreateAndClear ||
                         layer->CanCreate() == E_CanCreateAndClearSilent))
                        pendingClears.push_back(layer);
                }
                // The first layer that is not ready settles it; its tag goes into the message if
                // there is no dialog to show.
                if (!ready) {
                    notReady = layer->TagName();
                    break;
                }
            }
            if (notReady.empty()) {
                // Existing outputs are emptied only now that the whole request goes ahead.
                // An output whose rows could not go (the user kept pending edits, or the removal
                // failed and said so) must not be handed over as emptied.
                for (const auto& layer : pendingClears) {
                    const auto table = m_utils->TableOfDefinition(*layer);
                    std::string why;
                    if (m_utils->RemoveAllRecords(m_app.get(), table, nullptr, &why))
                        continue;
                    // An empty reason stands for the user's own refusal and is returned as a
                    // cancel; any text is returned as a failure.
                    if (why.empty())
                        return ErrorResult(
                            Failure(common::E_OperationCancelled, kRequestSource, ""));
                    return ErrorResult(Failure(common::E_GeneralFailure, kRequestSource,
                                               QvUtilsGen::RecordsNotRemovedText(
                                                   table ? table->Name() : layer->Name(), why)));
                }
                // Every layer was ready, so the request ends here without showing a dialog.
                auto result = std::make_shared<common::dCollection>();
                result->Add(Variant(platform::com::ObjectPtr(resolved)), "0");
                return result;
            }
        }

        // 13. to 17. The dialog, or the tool's own form.
        if (!m_dialog) {
            const std::string why = notReady.empty()
                                        ? std::string("the request asks the user to confirm them")
                                        : notReady + " needs the user's choice";
            return ErrorResult(
                Failure(common::E_OtherInputFormError, kRequestSource,
                        "The layers cannot be chosen without the layer dialog: " + why + "."));
        }
        std::string errorText;
        // The dialog works on the same collection that is returned below, so what it sets on the
        // layers is what the caller gets.
        if (!m_dialog->ShowLayerForm(*this, *resolved, dParams, userForm, errorText)) {
            // The user's cancel names the dialog by the title it bore.
            if (errorText.empty())
                return ErrorResult(Failure(common::E_OperationCancelled, kRequestSource,
                                           title.empty()
                                               ? std::string("The layer dialog was cancelled.")
                                               : "The dialog \"" + title + "\" was cancelled."));
            return ErrorResult(Failure(common::E_OtherInputFormError, kRequestSource, errorText));
        }
        if (debug)
            ShowMsgBox(Listing(*resolved), "Corelane9", 1);
        auto result = std::make_shared<common::dCollection>();
        result->Add(Variant(platform::com::ObjectPtr(resolved)), "0");
        return result;
    } catch (const std::exception& e) {
        // No exception leaves the resolution; the caller finds it as an error in the result, like
        // any other failure.
        return ErrorResult(Failure(common::E_GeneralFailure, kRequestSource, e.what()));
    } catch (...) {
        return ErrorResult(Failure(common::E_GeneralFailure, kRequestSource, "unknown error"));
    }
}

// ---- Output readiness without a dialog ---------------------------------------------------------

bool QvProgWorkMgr::PrepareOutputLayer(QvLayer& layer, const std::string& sConfig,
                                       std::string& sMapName, const WorkspacePtr& schema)
{
    // Answers whether an output can be used without asking. An existing dataset is bound to a map
    // layer or table and its fields are checked; a missing one is created only under the silent
    // rules. False sends the request to the dialog.
    try {
        // Fills the caller's key as well, so the remaining layers of the request use the same map
        // name.
        if (sMapName.empty() && m_map)
            sMapName = m_map->Name();
        const bool raster = layer.LayerType() == RasterLayer;
        WorkspacePtr workspace;
        const platform::com::ObjectPtr dataset =
            m_utils->GetDatasetByName(0, layer.TargetLocation(), layer.TargetDatasets(),
                                      layer.Name(), raster ? 12 : 5, workspace);
        const bool exists = dataset != nullptr;
        const auto rule = layer.CanCreate();
        // The one case explained to the user here, since going on requires another name.
        if (exists && rule == E_CannotExist) {
            platform::ui::MsgBox(layer.Name() + " already exists for Layer " + layer.TagName() +
                                     "(" + layer.Alias() + ")." +
                                     " Select a different name before continuing.",
                                 platform::ui::kOkOnly, "Corelane9: Verify Output");
            return false;
        }
        // Under these two rules nothing is created here, so an absent dataset is the expected
        // state, and an existing one goes to the user.
        if (rule == E_CanNotCreate || rule == E_CreatedByBIF)
            return !exists;
        if (exists) {
            // Relies on the order of the enumeration: every rule from E_CanCreateOrAppendVerbose
            // on leaves an existing dataset to the user. A new rule must be placed with this in
            // mind.
            if (rule >= E_CanCreateOrAppendVerbose)
                return false;
            // Binding an existing dataset needs a map, both to look for its layer and to add one.
            if (rule == E_CannotExist || !m_map)
                return false;
            auto table = std::dynamic_pointer_cast<gdb::Table>(dataset);
            // The map layer must show the very dataset that was found, not a namesake in
            // another workspace.
            std::shared_ptr<host::Layer> shown =
                m_utils->GetpLayerByDatasetName(*m_map, layer.Name(), layer.TargetLocation());
            if (shown) {
                // A layer the map already shows is reused, so no second one for the same dataset
                // is added.
                layer.SetpLayer(shown);
            } else if (layer.LayerType() == FeatureLayer && table &&
                       table->Type() == gdb::DatasetType::FeatureClass) {
                auto made =
                    FeatureLayerOn(*table, layer.Alias().empty() ? layer.Name() : layer.Alias());
                // Added to the map, unlike the layers FindpLayer4QvLayer makes, which are only
                // bound to the definition.
                m_map->AddLayer(made);
                layer.SetpLayer(made);
            } else if (layer.LayerType() == TableLayer && table) {
                auto workspaceOfTable = table->GetWorkspace();
                auto standalone = std::make_shared<host::StandaloneTable>(
                    table->Name(),
                    host::DataSource{
                        workspaceOfTable ? workspaceOfTable->PathName() : "", table->Name(),
                        workspaceOfTable ? gdb::FormatName(workspaceOfTable->Kind()) : ""});
                m_map->AddTable(standalone);
                layer.SetpTable(standalone);
            } else {
                // Neither shown nor of a kind that can be added here, such as a raster missing
                // from the map: the user has to decide.
                return false;
            }
            if (!layer.Fields())
                layer.SetFields(std::make_shared<QvFields>());
            // Checked without a schema workspace, unlike the inputs, and its findings go into the
            // message kept for the whole request.
            const std::int16_t status =
                m_utils->AllFieldsOk(m_app.get(), layer, *layer.Fields(), nullptr, m_prepareMsg);
            if (status == 0) {
                if (table)
                    ReadyIdentifierTables(table->GetWorkspace(), layer, m_configNodeName);
                return true;
            }
            if (Corelane9Context::Instance().debugLevel & 1)
                ShowMsgBox(m_prepareMsg, layer.Name(), 1);
            return false;
        }
        // The dataset is missing from here on. Only the silent rules allow making it without a
        // question.
        if (rule != E_CanCreateOrAppendSilent && rule != E_CanCreateAndClearSilent)
            return false;
        const std::string vector = GetVectorLocation(sConfig, sMapName);
        // Only feature classes and tables are made this way; a missing raster is never created
        // here.
        if (layer.LayerType() != FeatureLayer && layer.LayerType() != TableLayer)
            return false;
        const std::intptr_t window = m_app ? m_app->hWnd() : 0;
        std::string location = layer.TargetLocation();
        workspace = m_utils->OpenVectorWorkSpace(location, window);
        // The layer's own location is tried first, and the configured vector location only if that
        // one does not open.
        if (!workspace) {
            location = vector;
            workspace = m_utils->OpenVectorWorkSpace(location, window);
        }
        // Without a workspace nothing can be created: the user has to choose another place.
        if (!workspace || !m_dialog)
            return false;
        // The creation itself belongs to the dialog object, with 0 as its sign of success.
        return m_dialog->CreateMissingOutput(*this, layer, workspace, schema, m_prepareMsg) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- One definition by path --------------------------------------------------------------------

std::int16_t QvProgWorkMgr::FindpLayer4QvLayer(QvLayer* pQvLayer, std::string& sErrorMsg,
                                               std::string sDataPath)
{
    // Returns 0 like a normal call, so only the message tells that there was no definition.
    if (!pQvLayer) {
        sErrorMsg = "FindpLayer4QvLayer: 0,";
        return 0;
    }
    try {
        const auto type = pQvLayer->LayerType();
        const bool raster = type == RasterLayer || type == RasterCatalogLayer;
        // The request's map while one runs, else the document's focus map.
        if (auto map = m_map ? m_map : pMap()) {
            // What the map already shows comes first. The path is passed along to both lookups.
            if (type == TableLayer) {
                if (auto table = m_utils->GetpTable(*map, pQvLayer->Name(), 10, sDataPath))
                    pQvLayer->SetpTable(table);
            } else if (auto found =
                           m_utils->GetpLayerByDatasetName(*map, pQvLayer->Name(), sDataPath)) {
                pQvLayer->SetpLayer(found);
            }
            // Also ends here when the definition was bound before the call; the path is then not
            // opened at all.
            if (pQvLayer->pLayer() || pQvLayer->pTable())
                return 0;
        }
        std::shared_ptr<platform::raster::RasterWorkspace> rasters;
        WorkspacePtr workspace;
        // Reads sDataPath at the moment of the call, so it can run again after the path has been
        // replaced below.
        const auto open = [&] {
            if (sDataPath.empty())
                return;
            if (raster)
                rasters = m_utils->OpenRasterWorkspace(sDataPath);
            else
                workspace = m_utils->OpenFeatureWorkspace(sDataPath);
        };
        open();
        // If the given path is empty or opens nothing, the definition's own DATAPATH gets a second
        // try.
        if (!rasters && !workspace) {
            const std::string own =
                pQvLayer->GetAdditionalParams()
                    ? pQvLayer->GetAdditionalParams()->GetValueString("DATAPATH")
                    : std::string();
            if (!own.empty()) {
                sDataPath = own;
                open();
            }
        }
        if (rasters) {
            const std::string name = pQvLayer->Name();
            // The name must exist in the workspace, since a layer object could be made for any
            // name and would look bound.
            if (rasters->Exists(name))
                pQvLayer->SetpLayer(std::make_shared<host::Layer>(
                    host::LayerKind::Raster, name,
                    host::DataSource{rasters->Path().string(), name, "GeoTIFF"}));
        } else if (workspace) {
            if (type == TableLayer) {
                auto table = m_utils->OpenTable(workspace, pQvLayer->Name());
                // A table is also tried under its alias; a feature class only under its name.
                if (!table)
                    table = m_utils->OpenTable(workspace, pQvLayer->Alias());
                if (table)
                    pQvLayer->SetpTable(table);
            } else if (auto featureClass = m_utils->OpenFeatureClass(workspace, pQvLayer->Name())) {
                pQvLayer->SetpLayer(FeatureLayerOn(*featureClass, featureClass->AliasName()));
            }
        }
        // 0 means that nothing went wrong, not that data was found. Callers look at pLayer and
        // pTable to learn that.
        return 0;
    } catch (const QvError& e) {
        sErrorMsg = "FindpLayer4QvLayer: " + std::to_string(e.Number()) + "," + e.Description();
        // The return value has only 16 bits; the message carries the number in full.
        return static_cast<std::int16_t>(e.Number());
    } catch (const std::exception& e) {
        sErrorMsg = std::string("FindpLayer4QvLayer: ") + std::to_string(common::E_GeneralFailure) +
                    "," + e.what();
        return static_cast<std::int16_t>(common::E_GeneralFailure);
    }
}

std::shared_ptr<QvLayers> QvProgWorkMgr::ResolvedLayers(const common::dCollection* result)
{
    // A null result, an error result and one with Nothing under "0" all give a null pointer, so
    // callers need a single test.
    const platform::com::Variant value = result ? result->GetValue("0") : platform::com::Variant();
    if (value.Type() != platform::com::VariantType::Object)
        return nullptr;
    return std::dynamic_pointer_cast<QvLayers>(value.ToObject());
}

} // namespace framework
