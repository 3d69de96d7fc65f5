/*
 * Compares one selected watershed with the selected gages by writing a table in the watershed's
 * workspace: the watershed's row first, then one row per gage. OnClick obtains the framework
 * manager and hands over to CompareBasinWithGages, which reads the field lists from the
 * configuration, resolves the two layers, checks the selections and the workbook, and then fills
 * the rows inside one edit. The field lists are shared working storage: values are read into them
 * from a source row, ratios are computed on them, and they are re-indexed against the table before
 * being written. RunEdits and SelectionKeeper tie the saving of edits and the selections to scope,
 * so early returns and exceptions are covered too.
 */
#include "basin/regression/QRFBasinCompare.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/regression/GageRatios.h"
#include "basin/regression/RegressionWorkbook.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/QvXmlMgr.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/NumberFormat.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/StandaloneTable.h"
#include "platform/host/TableWindow.h"
#include "platform/office/Workbook.h"
#include "platform/ui/MsgBox.h"

#include <cctype>
#include <optional>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
namespace host = platform::host;
namespace modConst = params::modConst;
using framework::QvFields;
using framework::QvLayers;
using params::Basinkit9Context;
using platform::com::IsNumericText;
using platform::com::Variant;

constexpr const char* kTitle = "QRFBasinComparison";
// Some of these share a value: kPoint and kSimple are both 1. They go to different arguments of
// QvLayers::Create, so the names show which argument is meant.
constexpr std::int32_t kPolygon = 4, kPoint = 1, kAnyShape = 7, kSimple = 1;
constexpr std::int32_t kFeatureLayer = 0, kTableLayer = 10, kCanCreateOrAppend = 2;

// Every message of the comparison says why it stops: the command's run fails with it.
void Say(const std::string& text)
{
    // The box comes up before the failure is reported. Say does not throw or return a status
    // itself, so the caller still has to leave the run.
    platform::ui::MsgBox(text, platform::ui::kOkOnly, kTitle);
    platform::host::Application::ReportFailure(text);
}

std::string Upper(std::string text)
{
    // The cast to unsigned char matters because std::toupper is undefined for negative values,
    // which a plain char holding a non-ASCII byte can be.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // Once a first non-blank character is found, the last one exists too, so the length cannot
    // wrap around. For "  ab " first is 2 and last is 3, which gives a length of 2 and the result
    // "ab".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// An error of the run's middle part: the general error message names the step it reached.
struct StepError {
    std::int32_t number;
    std::string description;
};

// Platform errors keep their own number and description; other exceptions get the generic number
// with what() as the text. The catch block of the comparison puts both parts into its message.
StepError ErrorOf(const std::exception& error)
{
    if (const auto* platformError = dynamic_cast<const platform::Error*>(&error))
        return {platformError->Number(), platformError->Description()};
    return {platform::errors::kGeneric, error.what()};
}

// The field of a list with that Name, or an error naming it.
std::shared_ptr<framework::QvField> FieldNamed(const QvFields& fields, const std::string& name)
{
    // Callers dereference the result at once, so a list lacking RQ, C_Q or QCA for a single return
    // period ends the run with the error below instead of a null pointer.
    if (auto field = fields.GetQvFieldByName(name))
        return field;
    throw platform::Error(platform::errors::kNotFound, "QRFBasinCompare",
                          "The field " + name + " is not defined in BASINFIELDS.");
}

// The editing of the watershed's workspace for the run: through the host's editor when it runs
// (its session and one operation), else a session of the run's own. Saved only by Keep; any other
// end discards the run's edits.
class RunEdits
{
  public:
    RunEdits(const std::shared_ptr<host::Editor>& editor,
             const std::shared_ptr<gdb::Workspace>& workspace)
    {
        if (editor) {
            // The editor's session is opened before the operation, and EditWorkspace is asked for
            // after both. The table has to be opened through that workspace object, not the one
            // passed in, for its rows to belong to the edit.
            editor->StartEditing(workspace);
            m_editor = editor;
            editor->StartOperation();
            m_workspace = editor->EditWorkspace();
        } else {
            m_session.emplace(workspace, false);
            m_workspace = workspace;
        }
    }
    // Not copyable, since a copy would hold the same editor and both destructors would try to stop
    // its editing.
    RunEdits(const RunEdits&) = delete;
    RunEdits& operator=(const RunEdits&) = delete;
    // After Keep the editor pointer is null and nothing happens here. Otherwise the editing stops
    // without saving. Exceptions are swallowed because this also runs while another exception
    // unwinds the stack, where a second one would end the program.
    ~RunEdits()
    {
        try {
            if (m_editor)
                m_editor->StopEditing(false);
        } catch (const std::exception&) {
        }
    }
    /// The workspace object the edits go through.
    const std::shared_ptr<gdb::Workspace>& Workspace() const { return m_workspace; }
    void Keep()
    {
        // Emptying m_editor first tells the destructor that there is nothing left to discard. The
        // operation is closed before the editing is stopped with saving, so the rows are part of
        // what is saved.
        if (const auto editor = std::exchange(m_editor, nullptr)) {
            editor->StopOperation("Operation stopped.");
            editor->StopEditing(true);
        }
        if (m_session)
            m_session->Save();
    }

  private:
    std::shared_ptr<host::Editor> m_editor;
    std::optional<gdb::EditSession> m_session;
    std::shared_ptr<gdb::Workspace> m_workspace;
};

// Puts the layers' selections back as they were when the run took them.
class SelectionKeeper
{
  public:
    // Copies both selections but keeps references to the utilities, the map and the layers, so
    // these must outlive the object. In the comparison they do: the shared pointers to the map and
    // the layers are declared earlier and therefore released later.
    SelectionKeeper(framework::QvUtilsGen& utils, host::Map& map, host::Layer& watersheds,
                    host::Layer& gages)
        : m_utils(utils), m_map(map), m_watersheds(watersheds), m_gages(gages),
          m_watershedSelection(watersheds.Selection()), m_gageSelection(gages.Selection())
    {
    }
    // Runs on each way out of the comparison once the object exists, exceptions included, and so
    // lets none of its own escape.
    ~SelectionKeeper()
    {
        try {
            m_utils.ReApplySelection(&m_watersheds, m_watershedSelection);
            m_utils.ReApplySelection(&m_gages, m_gageSelection, &m_map, true);
        } catch (const std::exception&) {
        }
    }

  private:
    framework::QvUtilsGen& m_utils;
    host::Map& m_map;
    host::Layer& m_watersheds;
    host::Layer& m_gages;
    std::vector<std::int64_t> m_watershedSelection, m_gageSelection;
};

// Writes the Values of the fields whose column the table has into the row, as text the store
// converts to the column's type.
void WriteValue(gdb::Row& row, const framework::QvField& field, const std::string& value)
{
    // The index must refer to the table that the row belongs to, so UpdateFieldsIndex2 has to have
    // run on the list beforehand. Callers skip fields with a negative index, which have no column
    // to go to.
    row.SetValue(field.index(), Variant(value));
}

} // namespace

// A hook that is not an Application leaves m_app null without a message, and OnClick then returns
// at once.
void QRFBasinCompare::OnCreate(const platform::com::ObjectPtr& hook)
{
    try {
        m_app = std::dynamic_pointer_cast<host::Application>(hook);
    } catch (const std::exception& e) {
        modConst::ShowErrorMessage("QRFBasinCompare", "", false, &e);
    }
}

// Runs the command in stages, each of which can end it: the host must be known, the framework
// bound, the manager found and the document saved. The completion message appears after a true
// result; a failed comparison has reported its own reason where it has one.
void QRFBasinCompare::OnClick()
{
    if (!m_app)
        return;
    auto& context = Basinkit9Context::Instance();
    if (!context.bFrameworkBound) {
        if (!modConst::BindFramework(*m_app, modConst::kConfigurationFile))
            return;
        // The flag lives in the shared context, so the binding outlasts this command object. It is
        // set after success, which means a failed binding is tried again at the next click.
        context.bFrameworkBound = true;
    }
    const auto manager = std::dynamic_pointer_cast<framework::QvProgWorkMgr>(
        m_app->FindExtensionByName(modConst::kFrameworkProgId));
    if (!manager) {
        platform::ui::MsgBox("Corelane is not loaded.");
        platform::host::Application::ReportFailure("Corelane is not loaded.");
        return;
    }
    if (!manager->pUtils()->IsDocumentSaved(manager->pApp().get(), "", "QRF Basin Comparison.",
                                            false))
        return;
    if (CompareBasinWithGages(*manager))
        platform::ui::MsgBox(Caption() + " is completed.");
}

// Returns true once the rows have been saved, even if the table window could not be shown
// afterwards. Checks of the configuration, layers, selections and workbook file come first, so a
// refusal there has created no table and changed no rows.
bool QRFBasinCompare::CompareBasinWithGages(framework::QvProgWorkMgr& manager)
{
    auto& context = Basinkit9Context::Instance();
    std::string config = context.sConfigName;
    auto& utils = *manager.pUtils();
    const auto& xml = *manager.pXMLMgr();
    const int debug = manager.iProgDebug();
    // A local guard for the mouse pointer: its destructor restores the arrow on every return of
    // the function. With a debug level other than 0 it leaves the pointer alone.
    struct Cursor {
        host::Application& app;
        bool busy;
        void Busy() const
        {
            if (busy)
                app.GetMouseCursor().SetCursor(host::kCursorBusy);
        }
        ~Cursor()
        {
            if (busy)
                app.GetMouseCursor().SetCursor(host::kCursorArrow);
        }
    } cursor{*m_app, debug == 0};
    cursor.Busy();

    const auto basin = manager.GetFunctionParamNode(config, "QRFParams", "BASINCOMPARISON");
    if (!basin) {
        Say("BasinComparison Node is not found in the configuration: " + config +
            " Under QRFParams.");
        return false;
    }
    // Finds a field list by its TagName under the comparison node and gives null when the element
    // is absent, which lets each caller word its own message. It is used again inside the try
    // block for QRFFIELDS.
    const auto list = [&](const char* tag) -> std::shared_ptr<QvFields> {
        const auto node =
            xml.GetChildNodeByName(basin, std::string("QvFields[@TagName='") + tag + "']");
        return node ? manager.GetQvFields(node) : nullptr;
    };
    const auto basinFields = list("BASINFIELDS");
    if (!basinFields) {
        Say("BasinFields Node is not found in the configuration: " + config +
            "[QRFParams] under BasinComparison.");
        return false;
    }
    if (debug >= 3)
        utils.ShowMsgBox(basinFields->toString(),
                         "cQvFielsTable.Count=" + std::to_string(basinFields->Count()));
    const auto gageFields = list("STREAMGAGES");
    if (!gageFields) {
        Say("StreamGages Node is not found in the configuration: " + config +
            "[QRFParams] under BasinComparison.");
        return false;
    }
    if (debug >= 3)
        utils.ShowMsgBox(gageFields->toString(),
                         "cQvFieldsSGS.count=" + std::to_string(gageFields->Count()));

    // The tags given here are the ones layerOf looks up in the resolved layers further down, so
    // the two places must be changed together.
    QvLayers request;
    request.Add(QvLayers::Create("WATERSHED", true, kFeatureLayer, kCanCreateOrAppend, nullptr,
                                 kPolygon, kSimple, false),
                "WATERSHED");
    request.Add(QvLayers::Create("STREAMGAGES", true, kFeatureLayer, kCanCreateOrAppend, nullptr,
                                 kPoint, kSimple, false),
                "STREAMGAGES");
    const auto map = m_app->Document() ? m_app->Document()->FocusMap() : nullptr;
    if (!map)
        return false;
    std::string helpTopic = manager.GetFunctionParam(config, K_FUNCTIONNAME, "HelpTopic");
    framework::common::dCollection requestParams;
    requestParams.Add(Variant(Caption()), manager.GetResString(101));
    requestParams.Add(Variant(context.sHelpFile), manager.GetResString(136));
    // Without a configured HelpTopic the command's caption serves as the topic.
    requestParams.Add(Variant(helpTopic.empty() ? Caption() : helpTopic),
                      manager.GetResString(102));
    requestParams.Add(Variant(std::int16_t(0)), manager.GetResString(105));
    requestParams.Add(Variant(manager.GetElementName(map.get())), manager.GetResString(103));
    requestParams.Add(Variant(config), manager.GetResString(132));
    const auto result = manager.GetQvLayersByCollection(request, requestParams);
    // The resolved layers come back as an object under the key "0". No result, a value of another
    // type or an object of another class all end up as a null pointer, and the run stops without a
    // message of its own.
    const Variant resolved = result ? result->GetValue("0") : Variant();
    const auto layers = resolved.Type() == platform::com::VariantType::Object
                            ? std::dynamic_pointer_cast<QvLayers>(resolved.ToObject())
                            : nullptr;
    if (!layers)
        return false;

    // Shows the message itself when a layer is missing or invalid, so the callers just test for
    // null and return. The tag in the message tells the user which of the two layers to set.
    const auto layerOf = [&](const char* tag) -> std::shared_ptr<host::Layer> {
        const auto definition = layers->GetQvLayerByTagName(tag);
        const auto layer = definition ? definition->pLayer() : nullptr;
        if (!layer || !layer->Valid()) {
            Say(std::string(tag) + " is not properly set.");
            return nullptr;
        }
        return layer;
    };
    const auto watershedLayer = layerOf("WATERSHED");
    if (!watershedLayer)
        return false;
    const auto watersheds = params::FeatureClassOfLayer(*watershedLayer);
    const auto gageLayer = layerOf("STREAMGAGES");
    if (!gageLayer)
        return false;
    const auto gages = params::FeatureClassOfLayer(*gageLayer);
    // The watershed is named first: if neither feature class is available, the message speaks of
    // WATERSHED, and of STREAMGAGES just when the watershed's class was found.
    if (!watersheds || !gages) {
        Say(std::string(watersheds ? "STREAMGAGES" : "WATERSHED") + " is not properly set.");
        return false;
    }
    const auto workspace = watersheds->GetWorkspace();

    cursor.Busy();
    // Declared ahead of the selection checks so that their early returns restore the selections as
    // well.
    SelectionKeeper selections(utils, *map, *watershedLayer, *gageLayer);
    if (watershedLayer->Selection().size() != 1) {
        Say("Please select one and only one feature in " + watershedLayer->Name() + " Layer.");
        return false;
    }
    // Counted in full: a selection of more than 32,767 gages is compared like any other.
    const std::vector<std::int64_t> gageIds = gageLayer->Selection();
    const std::size_t gageCount = gageIds.size();
    if (gageCount == 0) {
        Say("No features are selected in " + gageLayer->Name() +
            " layer.\r\nPlease use the [Stream Gage Selection Function] to select stream gages.");
        return false;
    }

    // Taking the front element is valid because the selection was found to hold exactly one
    // feature.
    const auto watershed = watersheds->GetRow(watershedLayer->Selection().front());
    std::string prefix = Trim(xml.GetChildNodeByName(basin, "TBLPREFIX")
                                  ? xml.GetChildNodeByName(basin, "TBLPREFIX").Text()
                                  : std::string());
    std::string description = Trim(xml.GetChildNodeByName(basin, "TBLDESC")
                                       ? xml.GetChildNodeByName(basin, "TBLDESC").Text()
                                       : std::string());
    // Only blanks count as missing; the text itself is kept as written.
    if (prefix.empty())
        prefix = "BComp";
    else
        prefix = xml.GetChildNodeByName(basin, "TBLPREFIX").Text();
    if (description.empty())
        description = "Basin comparison for basin:";
    else
        description = xml.GetChildNodeByName(basin, "TBLDESC").Text();
    // The identifier names the table, so each identified watershed has its own: with the default
    // prefix, 1234 gives BComp_1234 and the title "Basin comparison for basin: 1234". The result
    // -9999 is treated as having no identifier, and the table becomes BComp_cmp. Watersheds
    // without one in the same workspace thus share a table, and each run replaces the rows of the
    // one before.
    const std::int32_t identifier = utils.GetNerinID(watershed.get(), "NERINID");
    std::string tableName, displayName;
    if (identifier == -9999) {
        tableName = prefix + "_cmp";
        displayName = description + "_cmp";
    } else {
        tableName = prefix + "_" + std::to_string(identifier);
        displayName = description + " " + std::to_string(identifier);
    }

    const std::string workbookPath = params::modConst::GetRegressionWorkbookPath(manager);
    if (!IsWorkbookFile(workbookPath)) {
        Say(WorkbookNotFoundText(workbookPath));
        return false;
    }

    // The step is raised as the work advances and shown as lNumber in the error message, which
    // tells a maintainer how far a failed run had come. New stages should keep the assignments
    // just ahead of the work they describe.
    int step = 18;
    bool succeeded = false;
    try {
        // Opening can still throw for a file that passed the check above, for example a legacy
        // .xls workbook. That is reported with step 18.
        const platform::office::Workbook book(workbookPath);
        const platform::office::Worksheet* sheet = book.FindSheet("Parameters");
        if (!sheet) {
            Say("Parameters workseet is not found in " + workbookPath);
            return false;
        }
        step = 20;
        const auto parameterFields = list("QRFFIELDS");
        if (!parameterFields) {
            Say("Parameters node is not defined in the configuration: " + config +
                " Under QRFParams.");
            return false;
        }
        // These two lists pair the gage's and the watershed's field for each parameter under the
        // same tag. They are built before any values are read, so they rely on holding the same
        // field objects as gageFields and basinFields, which GetValues fills later.
        QvFields gageParameters, watershedParameters;
        for (const auto& parameter : *parameterFields) {
            const std::string tag = parameter->TagName();
            auto gageField = gageFields->GetQvFieldByTagName(tag);
            auto watershedField = basinFields->GetQvFieldByTagName(tag);
            // The gage list is tested first for the wording: a tag missing from both lists is
            // reported as missing from STREAMGAGES.
            if (!gageField || !watershedField)
                throw platform::Error(platform::errors::kNotFound, "QRFBasinCompare",
                                      "The parameter " + tag + " is not defined in " +
                                          (gageField ? "BASINFIELDS." : "STREAMGAGES."));
            gageParameters.Add(gageField, tag);
            watershedParameters.Add(watershedField, tag);
        }
        // Done once, ahead of the table work, because the same parameter list and sheet then serve
        // the ratio computation for the gages. A failure here leaves the previous comparison
        // untouched.
        ReadParameterColumns(book, *sheet, *parameterFields);

        step = 22;
        std::shared_ptr<gdb::Table> table;
        auto mapTable = utils.GetpTable(*map, tableName, 10, workspace->PathName());
        if (!mapTable) {
            // The table is created from BASINFIELDS, so that list decides its columns and their
            // types for the gage rows too. A gage field without a matching column is passed over
            // when the gage's row is written.
            auto definition =
                QvLayers::Create(tableName, false, kTableLayer, kCanCreateOrAppend, basinFields,
                                 kAnyShape, kSimple, false, tableName, "", displayName);
            std::shared_ptr<gdb::Workspace> target = workspace;
            utils.CreateFeatureLayerFromQvLayer(definition.get(), target, "OBJECTID", "SHAPE");
            if (!std::dynamic_pointer_cast<gdb::Table>(definition->pTable()))
                throw platform::Error(platform::errors::kNotFound, "QRFBasinCompare",
                                      "The comparison table " + tableName +
                                          " could not be opened or created.");
            mapTable = std::make_shared<host::StandaloneTable>(
                tableName, host::DataSource{workspace->PathName(), tableName,
                                            gdb::FormatName(workspace->Kind())});
            map->AddTable(mapTable);
        }
        // The edit starts after the table exists. Creating the table and adding it to the map are
        // therefore outside of what a failed run discards, while the removal of old rows and all
        // new rows are inside.
        RunEdits edits(host::FindEditor(*m_app), workspace);
        table = edits.Workspace()->OpenTable(mapTable->Source().dataset);
        if (table->RowCount() > 0 && utils.Try2RemoveRecords(table) < 0)
            throw platform::Error(platform::errors::kDatabase, "QRFBasinCompare",
                                  "The rows of " + tableName + " could not be removed.");

        // The order matters: the indexes first point at the watershed's columns for GetValues,
        // then at the table's columns for writing. The values stay in the fields across the second
        // call.
        basinFields->UpdateFieldsIndex(watersheds.get());
        basinFields->GetValues(watershed.get());
        basinFields->UpdateFieldsIndex2(table.get());
        for (int period : kReturnPeriods) {
            const std::string t = std::to_string(period);
            // The watershed is the reference of the comparison, so its ratio is 1 for each period
            // and its carried-over flow is its own C_Q flow. A flow of 123.456 becomes 123.5; text
            // that is not numeric is passed on unchanged, since std::stod would throw on it.
            FieldNamed(*basinFields, "RQ" + t)->SetValue("1");
            const std::string flow = FieldNamed(*basinFields, "C_Q" + t)->Value();
            FieldNamed(*basinFields, "QCA" + t)
                ->SetValue(IsNumericText(flow) ? platform::com::FormatNumber(std::stod(flow), "0.0")
                                               : flow);
        }
        auto row = table->CreateRow();
        utils.SetMsg("Processing watershed record: Oid=" + std::to_string(watershed->OID()) +
                     " NerinID=" + std::to_string(utils.GetNerinID(watershed.get(), "NERINID")));
        m_app->DoEvents();
        step = 24;
        for (const auto& field : *basinFields) {
            if (field->index() < 0)
                continue;
            const std::string value = field->Value();
            if (!value.empty() && IsNumericText(value)) {
                // A number is formatted here if the field's FORMAT contains a decimal point: with
                // FORMAT=0.0 the value 50 is written as 50.0. Without such a format the text goes
                // in as it was read.
                const auto formats = field->GetAdditionalParams(nullptr, ";", "=", false);
                const std::string format = formats ? formats->GetValueString("FORMAT") : "";
                WriteValue(*row, *field,
                           !format.empty() && format.find('.') != std::string::npos
                               ? platform::com::FormatNumber(std::stod(value), format)
                               : value);
            } else if (!value.empty()) {
                WriteValue(*row, *field, value);
            } else if (Upper(field->TagName()) == "FEATUREID" ||
                       Upper(field->Name()) == "FEATUREID") {
                // An empty FEATUREID is filled from the watershed's NERINID. A negative result,
                // such as the -9999 used above, is not written, and the column stays without a
                // value.
                const std::int32_t id = utils.GetNerinID(watershed.get(), "NERINID");
                field->SetValue(std::to_string(id));
                if (id >= 0)
                    WriteValue(*row, *field, field->Value());
            }
        }
        step = 25;
        row->Store();

        step = 30;
        std::size_t i = 0;
        for (const std::int64_t gageId : gageIds) {
            ++i;
            m_app->DoEvents();
            cursor.Busy();
            auto gageRow = table->CreateRow();
            // The same field objects serve all gages. Without this reset, fields the gage class
            // has no column for, such as the ratios, would carry the previous gage's results into
            // a gage that has no region.
            for (const auto& field : *gageFields)
                field->SetValue("");
            const auto gage = gages->GetRow(gageId);
            // Needed for each gage, not just the first, because the end of the previous pass left
            // the indexes pointing at the comparison table.
            gageFields->UpdateFieldsIndex(gages.get());
            gageFields->GetValues(gage.get());
            std::string name;
            if (const auto named = gageFields->GetQvFieldByTagName("NAME"))
                name = named->Value();
            else if (const auto station = gageFields->GetQvFieldByName("STA_NAME"))
                name = station->Value();
            utils.SetMsg("Processing " + std::to_string(i) + " of " + std::to_string(gageCount) +
                         " Gage Stations. Name=" + name);
            // The region selects the equations, so a gage without one skips the computation. Its
            // row is still written with what was read from the gage, and its ratios and
            // carried-over flows stay empty.
            const std::string region = utils.GetValue(gage.get(), "REGION");
            if (!region.empty())
                ComputeGageRatios(*parameterFields, *gageFields, gageParameters,
                                  watershedParameters, book, *sheet, region, debug);
            // Must follow both the reading and the ratio computation and precede the writing, as
            // it turns the indexes from the gage class to the table.
            gageFields->UpdateFieldsIndex2(table.get());
            for (const auto& field : *gageFields) {
                if (field->index() < 0 || field->Value().empty())
                    continue;
                std::string value = field->Value();
                // Messages are cut to 100 chars, counted in bytes of the string, before they go to
                // the store. The field is recognised by its Name in any letter case.
                if (Upper(field->Name()) == "MSG" && value.size() > 100)
                    value.resize(100);
                WriteValue(*gageRow, *field, value);
            }
            // Step 32 stands for storing the gage's row and 33 for having stored it. As the step
            // is not set back to 30, an error while reading or filling the second or a later gage
            // is reported with 33.
            step = 32;
            gageRow->Store();
            step = 33;
        }
        step = 35;
        // The one place where the run's edits are saved. An exception before this line leaves
        // RunEdits to discard the removal of the old rows along with the new ones.
        edits.Keep();
        succeeded = true;
    } catch (const std::exception& error) {
        if (succeeded)
            throw;
        // By the time this handler runs, the edits object has been destroyed by the unwinding, so
        // the run's edits were already given up when the message appears.
        const StepError e = ErrorOf(error);
        modConst::ShowErrorMessage("QrfBasinCompare" + std::to_string(e.number) + "," +
                                       e.description + " lNumber = " + std::to_string(step),
                                   "", false, &error);
        return false;
    }

    // Showing the table is a convenience on top of saved rows: an error here is swallowed and the
    // command still counts as completed.
    try {
        std::shared_ptr<host::StandaloneTable> shown;
        // The dataset is compared as well as the name because SetName below gives the table its
        // display name. On the next run the name reads "Basin comparison for basin: 1234" and only
        // the dataset still matches BComp_1234. The first match wins.
        for (const auto& candidate : map->Tables())
            if (!shown && (Upper(candidate->Name()) == Upper(tableName) ||
                           Upper(candidate->Source().dataset) == Upper(tableName)))
                shown = candidate;
        if (!shown) {
            shown = std::make_shared<host::StandaloneTable>(
                tableName, host::DataSource{workspace->PathName(), tableName,
                                            gdb::FormatName(workspace->Kind())});
        }
        shown->SetName(displayName);
        // A window already open for the table is reused, so repeated runs do not pile up windows.
        // The heading setting is applied to a new window alone and leaves an existing one as the
        // user has it.
        auto window = host::TableWindow::FindViaStandaloneTable(*m_app, *shown);
        if (!window) {
            window = host::TableWindow::Create(*m_app, shown);
            window->SetShowAliasNamesInColumnHeadings(false);
        }
        if (!window->IsVisible())
            window->Show(true);
    } catch (const std::exception&) {
    }
    return true;
}

} // namespace basin::regression
