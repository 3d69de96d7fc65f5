/*
 * Runs the command that computes watershed parameters: a click binds the framework, checks that
 * the document is saved and hands over to one long routine. That routine narrows the configured
 * fields through a form, has the framework resolve the watershed layer first and then the
 * parameters' layers, and turns the remaining fields into parameter objects backed by a raster or
 * a custom operation. It then loops over the watershed features and passes each one, with those
 * objects and a shared collection of supporting data, to the extraction. Writes are bracketed by
 * an edit guard that must be opened before the loop and closed with keep or undo after it.
 */
#include "basin/params/WSHGetParams.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/ExtractParams.h"
#include "basin/params/ParameterLayerRequest.h"
#include "basin/params/SupportingData.h"
#include "basin/params/WshParam.h"
#include "basin/params/frmSelection.h"
#include "basin/params/modConst.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "platform/com/ClassId.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/CancelTracker.h"
#include "platform/host/Editor.h"
#include "platform/host/HostRegistration.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/Clock.h"
#include "platform/sys/OutputRun.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlAttributes.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>

namespace basin::params
{

namespace
{

using framework::QvField;
using framework::QvFields;
using framework::QvLayer;
using framework::QvLayers;
using platform::com::Variant;

// Reads one entry of the field's additional parameters, a list such as
// "COMPMETHOD=CUSTTYPE;CUSTOPNAME=Basinkit9.LFPathOp", where the key COMPMETHOD gives "CUSTTYPE".
// Callers treat an empty result as "not defined" and choose their own default.
std::string Param(QvField& field, const char* key)
{
    return field.GetAdditionalParams()->GetValueString(key);
}

// The child of the configuration function whose element name and TagName are given, as the
// step "QvFields[@TagName='...']" names it. The framework's parameter look-up reads plain child
// names only, so the step with its condition is walked here.
platform::xml::XmlNode FunctionChild(framework::QvProgWorkMgr& manager, const std::string& config,
                                     const std::string& function, const std::string& element,
                                     const std::string& tagName)
{
    std::string configName = config;
    // The manager's own look-up goes first and wins if it finds the node; for the additional
    // fields the step reads QvFields[@TagName='AdditionalFields'].
    if (auto node = manager.GetFunctionParamNode(configName, function,
                                                 element + "[@TagName='" + tagName + "']"))
        return node;
    const auto functionNode = manager.GetFunctionNode(config, function);
    if (!functionNode)
        return {};
    // Looks at direct children only, so a QvFields element nested deeper is not matched. The node
    // type is tested first because text and comments between elements are children too.
    for (const auto& child : functionNode.ChildNodes()) {
        if (child.NodeType() != platform::xml::XmlNodeType::Element || child.NodeName() != element)
            continue;
        const auto attribute = child.Attributes().GetNamedItem("TagName");
        if (attribute && attribute.NodeValue() == tagName)
            return child;
    }
    // An empty node means "not configured". The caller decides what that costs: without the
    // parameter list the run stops, without the additional fields it goes on.
    return {};
}

// Two decimals for the status line, so 2.5 becomes "2.50".
std::string Seconds(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// Where the run's writes go. While the user edits the watersheds' database they are one edit
// operation of the user's session: undoing the run then aborts that operation alone, so the
// user's earlier edits, saved or not, stay, and discarding the session later removes the run's
// writes with them. Otherwise, on a multi-user database, an edit session of the run's own.
class RunEdits
{
  public:
    // Sets at most one of the two members. With neither set, which is the case for a database that
    // is not multi-user and that the user is not editing, Keep and Undo have nothing to do and
    // writes stand as they are made.
    RunEdits(const std::shared_ptr<platform::gdb::Workspace>& workspace,
             const std::shared_ptr<platform::host::Editor>& editor)
    {
        // The user's session is tested first, so a multi-user database the user is already editing
        // gets an operation in that session and not a second session beside it.
        if (editor && editor->IsEditing(*workspace)) {
            editor->StartOperation();
            m_editor = editor;
        } else if (workspace->Kind() == platform::gdb::WorkspaceKind::MultiUserDatabase) {
            workspace->StartEditing(false);
            workspace->StartEditOperation();
            m_own = workspace;
        }
    }
    // Not copyable: two guards holding the same operation would both try to end it.
    RunEdits(const RunEdits&) = delete;
    RunEdits& operator=(const RunEdits&) = delete;
    // Covers exits that call neither Keep nor Undo. After either of them both pointers are null,
    // so this does nothing more.
    ~RunEdits() { Undo(); }

    bool InUsersSession() const { return m_editor != nullptr; }
    void Keep(const std::string& operationName)
    {
        // The pointer is cleared before the operation is ended, so the destructor's Undo finds
        // nothing left to abort.
        if (const auto editor = std::exchange(m_editor, nullptr))
            editor->StopOperation(operationName);
        // The edit operation has to be closed before the session around it; true saves the
        // session, where Undo passes false to discard it.
        if (const auto own = std::exchange(m_own, nullptr)) {
            own->StopEditOperation();
            own->StopEditing(true);
        }
    }
    // Never raises: it runs while an error is being reported.
    void Undo() noexcept
    {
        // The two endings have separate try blocks, so an error in the first cannot keep the
        // second from running.
        try {
            if (const auto editor = std::exchange(m_editor, nullptr))
                editor->AbortOperation();
        } catch (const std::exception&) {
        }
        try {
            if (const auto own = std::exchange(m_own, nullptr))
                own->StopEditing(false);
        } catch (const std::exception&) {
        }
    }

  private:
    // At most one of these is set: m_editor while the run is an operation in the user's session,
    // m_own while the run has a session of its own.
    std::shared_ptr<platform::host::Editor> m_editor;
    std::shared_ptr<platform::gdb::Workspace> m_own;
};

} // namespace

void WSHGetParams::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        // A hook that is not an Application gives null here, and OnClick then looks for the
        // running one.
        m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage("WSHPAddParams", "", false, &e);
    }
}

// An exception during creation is turned into null, which GetWSHParams reports as "not found" and
// answers by dropping that one parameter instead of ending the run.
platform::com::ObjectPtr WSHGetParams::TryToCreateObject(const std::string& sOpName) const
{
    try {
        return platform::com::ComponentRegistry::Instance().Create(Trim(sOpName));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// sKey names an entry of the field's additional parameters, not a layer: with "QVLAYER=RawDEM" the
// value RawDEM is looked up, first among the tags and then among the names. A null field gives
// null.
std::shared_ptr<QvLayer> WSHGetParams::GetParameterLayer(QvField* pQvField, const QvLayers& cLayers,
                                                         std::string sKey)
{
    if (!pQvField)
        return nullptr;
    if (sKey.empty())
        sKey = "QVLAYER";
    const std::string value = Param(*pQvField, sKey.c_str());
    if (auto layer = cLayers.GetQvLayerByTagName(value))
        return layer;
    return cLayers.GetQvLayerByName(value);
}

void WSHGetParams::OnClick()
{
    try {
        if (!m_app)
            m_app = platform::host::Application::Running();
        if (!m_app)
            return;
        auto& context = Basinkit9Context::Instance();
        // The flag lives in the shared context, so the binding is done once and later clicks skip
        // it. It is set after success only, which lets the next click try again after a failure.
        if (!context.bFrameworkBound) {
            if (!modConst::BindFramework(*m_app, modConst::kConfigurationFile))
                return;
            context.bFrameworkBound = true;
        }
        // Fetched again on each click. The cast also gives null if the extension found is of
        // another type, so both cases end in the message below.
        m_progMgr = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(m_app->FindExtensionByCLSID(
            platform::com::ClassId::FromProgId(modConst::kFrameworkProgId)));
        if (!m_progMgr) {
            platform::ui::MsgBox("Corelane is not loaded.");
            platform::host::Application::ReportFailure("Corelane is not loaded.");
            return;
        }
        // The manager's utilities are preferred; the context's own stand in when the manager has
        // none.
        framework::QvUtilsGen& utils = m_progMgr->pUtils() ? *m_progMgr->pUtils() : context.Utils();
        if (!utils.IsDocumentSaved(m_app.get(), "", Caption()))
            return;
        GetWSHParams();
        // GetWSHParams handles its own standard exceptions, so this clean-up also follows a failed
        // or cancelled run. It must come after the call, when the rasters held in that method's
        // locals have been let go.
        utils.try2RemoveTempRasters(nullptr, "");
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage("WSHGetParams", "", false, &e);
        platform::host::Application::ReportFailure(e.what());
    }
}

void WSHGetParams::GetWSHParams()
{
    std::ofstream log;
    // Declared outside the try block so that the handler can still undo the run. It stays empty
    // until the watershed features are known, and a failure before that has nothing to undo.
    std::optional<RunEdits> edits;
    try {
        auto& context = Basinkit9Context::Instance();
        framework::QvProgWorkMgr& manager = *m_progMgr;
        const std::string config = context.sConfigName;
        const auto map = m_app->Document() ? m_app->Document()->FocusMap() : nullptr;

        // 1. The no-data switch and the parameter list, which the user narrows down.
        framework::common::dCollection dSupportingData;
        ExtractParams extract;
        const std::string ignore =
            manager.GetFunctionParam(config, K_FUNCTIONNAME, ExtractParams::GetConst(IGNORENODATA));
        // Anything but "0" switches this on, including a missing or empty parameter: " 0 " gives
        // false, while "" and "1" give true.
        extract.bIgnoreNoData = Trim(ignore) != "0";
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox("pExtractParams.bIgnoreNoData=" +
                                   framework::FlagText(extract.bIgnoreNoData) + ", s=" + ignore,
                               "GetWshParams");
        m_helpTopic = manager.GetFunctionParam(config, K_FUNCTIONNAME, "HelpTopic");
        if (m_helpTopic.empty())
            m_helpTopic = Caption();
        const auto listNode =
            FunctionChild(manager, config, K_FUNCTIONNAME, "QvFields", "QvFields");
        if (!listNode) {
            platform::ui::MsgBox("Parameters not defined in the XML.");
            platform::host::Application::ReportFailure("Parameters not defined in the XML.");
            return;
        }
        auto cQvFields = manager.GetQvFields(listNode);
        {
            // The flag and the chosen fields are read before Unload, and the form is unloaded on
            // the cancel path too. The block ends the form's life before any layer is requested.
            frmSelection selection;
            selection.init(cQvFields, 0, 0);
            selection.Show(platform::ui::kModal);
            const bool cancelled = selection.bCancelled;
            if (!cancelled)
                cQvFields = selection.cQvFields;
            selection.Unload();
            if (cancelled) {
                platform::host::Application::ReportCancel("");
                return;
            }
        }

        // Builds a new collection for each request, so nothing from the watershed request carries
        // over into the parameter request. The value comes first and the key second; the keys are
        // resource strings fetched from the manager. The two requests differ in the verify value,
        // 0 for the watershed layer and 1 for the parameter layers.
        const auto settings = [&](std::int16_t verify) {
            auto params = std::make_shared<framework::common::dCollection>();
            params->Add(Variant(Caption()), manager.GetResString(101));
            params->Add(Variant(context.sHelpFile), manager.GetResString(136));
            params->Add(Variant(m_helpTopic), manager.GetResString(102));
            params->Add(Variant(verify), manager.GetResString(105));
            params->Add(Variant(manager.GetElementName(map.get())), manager.GetResString(103));
            params->Add(Variant(config), manager.GetResString(132));
            return params;
        };

        // 2. The watershed layer, carrying the parameters and the additional fields.
        const std::string areaTag = ExtractParams::GetConst(PARAMLYR);
        auto watershedDefinition = QvLayers::Create(areaTag, true, 0, 0, cQvFields, 7, 1, false);
        // These fields join after the selection form has closed, so the user is not offered them.
        // Marking them required is what lets them pass the Required() filters in the loops below.
        if (const auto additional =
                FunctionChild(manager, config, K_FUNCTIONNAME, "QvFields", "AdditionalFields"))
            for (const auto& field : *manager.GetQvFields(additional)) {
                field->SetRequired(true);
                field->SetAllowNull(1);
                cQvFields->Add(field, field->TagName());
            }
        QvLayers watershedRequest;
        watershedRequest.Add(watershedDefinition, areaTag);
        if (manager.iProgDebug() == 1)
            manager.ShowMsgBox(
                "ConfigNodeName=" + config + "\r\n" + watershedDefinition->toString(), config);
        const auto watershedResult =
            manager.GetQvLayersByCollection(watershedRequest, *settings(0));
        const auto watershedLayers = framework::QvProgWorkMgr::ResolvedLayers(watershedResult);
        const auto watershedLayer =
            watershedLayers ? watershedLayers->GetQvLayerByTagName(areaTag) : nullptr;
        if (!watershedLayer)
            return;

        // 3. The layers the parameters need.
        QvLayers parameterRequest;
        // Fields not marked required contribute no layers, so the user is not asked for rasters
        // that no chosen parameter needs. All the others add to one common request.
        for (const auto& field : *cQvFields) {
            if (!field->Required())
                continue;
            AddParameterLayers(*field, parameterRequest);
        }

        // 4. The user confirms the layers; the finest raster is the template.
        std::shared_ptr<QvLayers> resolved = std::make_shared<QvLayers>();
        std::optional<platform::raster::RasterDataset> templateRaster;
        if (parameterRequest.Count() > 0) {
            const auto result = manager.GetQvLayersByCollection(parameterRequest, *settings(1));
            resolved = framework::QvProgWorkMgr::ResolvedLayers(result);
            if (!resolved)
                return;
            // Keeps the raster with the smallest cell width. The comparison is strict, so the
            // first of equals stays: widths 30, 10 and 10 give the second raster. If no layer
            // yields a raster, the template stays empty and the extraction receives null.
            for (const auto& layer : *resolved) {
                if (layer->LayerType() != framework::RasterLayer || !layer->pLayer())
                    continue;
                auto raster = RasterOfLayer(*layer->pLayer());
                if (raster &&
                    (!templateRaster || raster->CellSizeX() < templateRaster->CellSizeX()))
                    templateRaster = raster;
            }
        }

        // 5. Each parameter sees its own layers resolved. The original replaced each nested
        // collection by every resolved layer, so an operation that needs exactly one layer of
        // its own (the line length) failed whenever a run held other layers.
        std::map<std::string, std::string> firstNested;
        for (const auto& field : *cQvFields) {
            const auto& nested = field->QvLayers();
            if (!field->Required() || !nested || nested->Count() == 0)
                continue;
            // Noted before the nested collection is replaced; the raster branch below uses it for
            // a field that names no QVLAYER.
            firstNested[field->TagName()] = nested->Item(1)->TagName();
            auto own = std::make_shared<QvLayers>();
            // A layer that was not resolved keeps its definition under the same tag, so the
            // operation still finds an entry for each layer it declares. A new collection is
            // filled because the old one is being iterated.
            for (const auto& layer : *nested) {
                auto bound = resolved->GetQvLayerByTagName(layer->TagName());
                own->Add(bound ? bound : layer, layer->TagName());
            }
            field->SetQvLayers(own);
        }

        // The parameter objects.
        framework::common::dCollection dWshParams;
        for (const auto& field : *cQvFields) {
            // Default fields get no parameter object here; they stay in cQvFields, which goes to
            // the extraction as a whole.
            if (!field->Required() || extract.bIsDefaultField(field->TagName()))
                continue;
            std::string method = Param(*field, "COMPMETHOD");
            if (method.empty())
                method = "MEAN";
            const std::string layerTag = Param(*field, "QVLAYER");
            auto parameter = std::make_shared<WshParam>();
            parameter->init(field->Name(), method);
            // Case and surrounding blanks are ignored, so " custtype " also selects a custom
            // operation. Any other method, including the default MEAN, needs a raster.
            if (Upper(Trim(method)) != "CUSTTYPE") {
                std::shared_ptr<QvLayer> layer;
                // A named QVLAYER is sought by tag and then, through GetParameterLayer, by name.
                // The first nested layer is used only when no QVLAYER is given; it does not
                // replace a named layer that was not found.
                if (!layerTag.empty()) {
                    layer = resolved->GetQvLayerByTagName(layerTag);
                    if (!layer)
                        layer = GetParameterLayer(field.get(), *resolved);
                } else if (firstNested.contains(field->TagName())) {
                    layer = resolved->GetQvLayerByTagName(firstNested[field->TagName()]);
                }
                // The parameter is added once it has its raster. Without a layer or a raster it
                // does not enter dWshParams.
                if (layer && layer->pLayer())
                    if (auto raster = RasterOfLayer(*layer->pLayer())) {
                        parameter->SetpRaster(std::move(raster));
                        dWshParams.Add(Variant(parameter), parameter->sKeys);
                    }
                continue;
            }
            const std::string opName = Trim(Param(*field, "CUSTOPNAME"));
            if (opName.empty()) {
                // Marks the field as dropped in cQvFields, the same collection the extraction
                // receives later, while the remaining parameters go on.
                field->SetRequired(false);
                platform::ui::MsgBox("Custom operation CUSTOPNAME not defined in the XML for the "
                                     "parameter " +
                                     field->TagName() + ". This parameter will not be computed.");
                continue;
            }
            auto object = TryToCreateObject(opName);
            if (!object) {
                field->SetRequired(false);
                platform::ui::MsgBox("Custom operation " + opName + " used to compute parameter " +
                                     field->TagName() +
                                     " not found. This parameter will not be computed.");
                continue;
            }
            auto op = std::dynamic_pointer_cast<IWshParamOp>(object);
            // Unlike a missing class, one of the wrong kind ends the whole run: the exception
            // reaches the handler below. No edits are open at this point.
            if (!op)
                throw platform::Error(platform::errors::kTypeMismatch, "GetWSHParams",
                                      "The class " + opName +
                                          " is not a watershed parameter operation.");
            parameter->SetpOperator(op);
            // Context for custom operations; a run whose parameters all come from rasters passes
            // here without adding these entries. The map is left out when the document has none.
            if (map)
                dSupportingData.Add(Variant(map), "MAP");
            dSupportingData.Add(Variant(m_progMgr), "PROGMGR");
            dWshParams.Add(Variant(parameter), parameter->sKeys);
        }
        if (manager.iProgDebug() != 0)
            manager.ShowMsgBox(cQvFields->toString(),
                               "dwshparams.Count=" + std::to_string(dWshParams.Count()));

        // 6. The watershed features.
        const auto& layer = watershedLayer->pLayer();
        if (!layer)
            return;
        // Through the editor while the user edits the layer's database: the features are stored
        // on the connection that holds the user's session.
        auto watersheds = FeatureClassOfLayer(*layer, m_app.get());
        if (!watersheds) {
            platform::ui::MsgBox(layer->Name() + " has not dataset.");
            return;
        }
        if (watersheds->FeatureCount() == 0) {
            platform::ui::MsgBox(layer->Name() + " has 0 records.");
            return;
        }
        // 7, 8.
        if (m_progMgr->pUtils())
            m_progMgr->pUtils()->Try2RegisterAsVersioned(watersheds.get(), true);
        if (manager.iProgDebug() == 1) {
            std::string dump;
            for (const auto& resolvedLayer : *resolved)
                dump += resolvedLayer->toString() + "\r\n";
            manager.ShowMsgBox(dump, "");
        }
        // From here on, leaving the method must end these edits. The paths below call Keep or
        // Undo, and the guard's destructor covers any other way out.
        edits.emplace(watersheds->GetWorkspace(), platform::host::FindEditor(*m_app));

        // 9, 10.
        const auto& selection = layer->Selection();
        // Truncated at the start, so the log holds the latest run only. If it cannot be opened the
        // run continues, since a stream in a failed state ignores writes.
        log.open(std::filesystem::path(platform::sys::TempPath()) / "logfile.log",
                 std::ios::out | std::ios::trunc);
        std::vector<std::int64_t> oids;
        if (!selection.empty()) {
            // The ids are copied, so the loop works on the selection as it was at this moment.
            oids = selection;
        } else {
            // Without a selection the run covers the whole layer, which can be long and overwrites
            // values, so the user has to confirm it first.
            if (platform::ui::MsgBox("No feature is selected in layer " + watersheds->AliasName() +
                                         "\r\nThe selected parameter(s) will be calculated for "
                                         "each feature.",
                                     platform::ui::kOkCancel) == platform::ui::kCancel) {
                edits->Undo();
                return;
            }
            oids = watersheds->SelectOids();
        }

        // 11.
        bool allOk = true;
        bool cancelled = false;
        // Rounded down to a whole second, so the closing time counts from there: a start at 100.75
        // and an end at 103.25 show 3.25.
        const double start = std::floor(platform::sys::Timer());
        std::int64_t counter = 0;
        std::string strMsg;
        auto& cancel = m_app->GetCancelTracker();
        // Clears a cancel request left from earlier, which would otherwise stop this run before
        // its first watershed.
        cancel.Reset();
        for (const std::int64_t oid : oids) {
            // Asked before each watershed, so one already handed to the extraction is not cut off
            // by this loop. If the request is seen at the second check, the first watershed has
            // been computed.
            if (!cancel.Continue()) {
                cancelled = true;
                break;
            }
            ++counter;
            const double featureStart = platform::sys::Timer();
            auto feature = watersheds->GetFeature(oid);
            // Both entries are set anew for each watershed; an operation reading them would
            // otherwise work on the previous one.
            dSupportingData.SetValue(AsVariant(feature), "MFEATURE");
            dSupportingData.SetValue(AsVariant(feature), "LOCALFEATURE");
            manager.SetMsg("Processing (" + std::to_string(counter) + " of " +
                           std::to_string(oids.size()) + ") Feature " + watersheds->OIDFieldName() +
                           "=" + std::to_string(oid) + " of " + watersheds->AliasName());
            // Two kinds of failure differ here. A false result is logged with strMsg and the loop
            // goes on to the next watershed, keeping what was stored. An exception leaves the loop
            // and the handler undoes the run.
            if (extract.ExtParametersByFeatureG(m_progMgr.get(), *feature,
                                                templateRaster ? &*templateRaster : nullptr,
                                                *cQvFields, strMsg, &dWshParams, &dSupportingData))
                log << "Processing OID=" << oid
                    << " dt=" << NumberText(platform::sys::Timer() - featureStart) << "\n";
            else {
                allOk = false;
                log << "OID=" << oid << " has err:" << strMsg << "\n";
            }
        }
        // 12, 13. What was computed before a cancellation stays, but in the user's session the
        // cancelled run is undone as a whole and leaves that session as the user had it. (Run by
        // the host, a cancelled command keeps nothing: the host's run throws its outputs away.)
        if (cancelled && edits->InUsersSession())
            edits->Undo();
        else
            edits->Keep(Caption());
        if (cancelled) {
            platform::ui::MsgBox("Operation cancelled by the user!");
            return;
        }
        // Text found under MSG after the loop is shown once here, not once per watershed.
        const std::string msg = dSupportingData.GetValueString("MSG");
        if (!msg.empty())
            platform::ui::MsgBox(msg);
        // An output an operation could not write failed the run already: it completed nothing.
        if (const auto* run = platform::sys::OutputRun::Reported();
            run && run->GetState() == platform::sys::OutputRun::State::Failed)
            allOk = false;
        const std::string closing = allOk ? "Parameters extraction successfully completed."
                                          : "Parameters extraction completed with errors.";
        manager.SetMsg(closing + " dt=" + Seconds(platform::sys::Timer() - start));
        platform::ui::MsgBox(closing);
    } catch (const std::exception& e) {
        // An unexpected failure undoes what the run wrote, and only that.
        if (edits)
            edits->Undo();
        modConst::ShowErrorMessage("GetWSHParams", "", false, &e);
        platform::host::Application::ReportFailure(e.what());
    }
}

void RegisterCommands(platform::com::ComponentRegistry& registry)
{
    // Makes the command available to the host under the library's name and this class name.
    platform::host::AddCommand<WSHGetParams>(registry, modConst::kLibraryName, "WSHGetParams");
}

} // namespace basin::params
