/*
 * Runs the area-weighted transfer of one time series type from start to finish, with the user
 * choosing inputs along the way. Run wraps DoValueTransfer, which asks for the layers, sets up a
 * TSProcessor, lets a modal form pick the type, and then reads steps, keys and pieces into memory.
 * ValueTransfer::Run does the arithmetic and hands rows back through a callback that writes them
 * to the target table inside an edit session. The order matters: checks and reads come before the
 * session opens, so a refusal there leaves the target untouched.
 */
#include "timeseries/TSValueTrans.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/MouseCursor.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/LayerRequests.h"
#include "timeseries/StoreNames.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/ValueTransfer.h"
#include "timeseries/frmTypeID.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace timeseries
{

using platform::com::Variant;

namespace
{

constexpr std::int32_t kFeatureLayer = 0, kTableLayer = 10, kShape = 1, kSimple = 1;

// Folds a table name for comparison, so that "tsData" and "TSDATA" count as the same name.
std::string Upper(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Builds the field list a layer request carries. A tuple reads name, type, width, decimals, nulls
// flag: {"TSVALUE", 3, 12, 5, 1} is type 3, width 12 with 5 decimals, and nulls flag 1.
std::shared_ptr<framework::QvFields>
Fields(const std::vector<
       std::tuple<const char*, std::int32_t, std::int16_t, std::int16_t, std::int16_t>>& specs)
{
    auto fields = std::make_shared<framework::QvFields>();
    // The one name fills several arguments of Create and is also the key under which the field is
    // added.
    for (const auto& [name, type, width, decimals, nulls] : specs)
        fields->Add(framework::QvFields::Create(name, framework::E_CheckOrCreate, type, name, name,
                                                width, decimals, name, nulls),
                    name);
    return fields;
}

/// A function parameter of "TimeSeriesDisplay", or the default when it is empty.
std::string DisplayParameter(framework::QvProgWorkMgr& progMgr, const std::string& name,
                             const std::string& fallback)
{
    const std::string value = progMgr.GetFunctionParam(
        std::string_view(Chronel9Context::Instance().ConfigName), "TimeSeriesDisplay", name);
    return value.empty() ? fallback : value;
}

// A check that stops the transfer: the user is told, and the command's run fails with it.
void Refuse(const std::string& text)
{
    // This does not throw, so the caller has to return by itself right after it.
    platform::ui::MsgBox(text);
    platform::host::Application::ReportFailure(text);
}

} // namespace

// The outer guard of the command: an exception from a field check, a Null key or a store error
// ends here, is reported as "number, description" and does not leave the method.
void TSValueTrans::Run(framework::QvProgWorkMgr& progMgr)
{
    try {
        DoValueTransfer(progMgr);
    } catch (const std::exception& error) {
        const std::string text = "From TSValueTrans.DoValueTransfer: " + ErrorText(error);
        platform::host::Application::ReportFailure(text);
        platform::ui::MsgBox(text);
    }
    // Reached after a normal end, an early return and a caught exception alike, so the cursor set
    // before the transfer is put back in one place.
    if (m_app && m_app->GetMouseCursor().Current() == 2)
        m_app->GetMouseCursor().SetCursor(0);
}

// Leaves in three ways before writing: a plain return when a step yields nothing to go on with,
// Refuse or a similar report when the user must know why, and an exception for Run to report.
void TSValueTrans::DoValueTransfer(framework::QvProgWorkMgr& progMgr)
{
    framework::QvLayers request;
    request.Add(framework::QvLayers::Create("TSTO", true, kFeatureLayer, framework::E_CanNotCreate,
                                            nullptr, kShape, kSimple, false),
                "TSTO");
    // The four fields are the ones ValueTransfer::ReadPieces looks up by name, so a change here
    // has to be made there too.
    request.Add(framework::QvLayers::Create("TSINT", true, kFeatureLayer, framework::E_CanNotCreate,
                                            Fields({{"KEYFROM", 3, 10, 0, 1},
                                                    {"KEYTO", 3, 10, 0, 1},
                                                    {"PCTFROM", 3, 10, 0, 1},
                                                    {"PCTTO", 3, 10, 0, 1}}),
                                            kShape, kSimple, false),
                "TSINT");
    request.Add(framework::QvLayers::Create("TSTABLE", true, kTableLayer, framework::E_CanNotCreate,
                                            nullptr, kShape, kSimple, false),
                "TSTABLE");
    // The one request with the create-or-append mode, as it is the table written to. TSVALUE has
    // nulls flag 1 because a step without any piece value is written as Null.
    request.Add(framework::QvLayers::Create("TSTARGET", false, kTableLayer,
                                            framework::E_CanCreateOrAppend,
                                            Fields({{"FEATUREID", 1, 8, 0, 0},
                                                    {"TSTYPEID", 1, 8, 0, 0},
                                                    {"TSDATETIME", 4, 50, 0, 0},
                                                    {"TSVALUE", 3, 12, 5, 1}}),
                                            kShape, kSimple, false),
                "TSTARGET");
    std::string helpTopic, errorText;
    auto layers = RequestLayers(progMgr, m_document.get(), request, Caption(), "TSValueTrans", 1,
                                helpTopic, errorText);
    if (!layers)
        return;
    const auto toDefinition = layers->GetQvLayerByTagName("TSTO");
    const auto pieceDefinition = layers->GetQvLayerByTagName("TSINT");
    if (!toDefinition || !pieceDefinition)
        return;
    // The definitions found above are now resolved to data; a definition can exist while its class
    // does not, hence the second check.
    auto to = FeatureClassOf(progMgr, toDefinition.get());
    auto pieces = FeatureClassOf(progMgr, pieceDefinition.get());
    if (!to || !pieces) {
        Refuse("IntersectFeatureLayer or ToFeatureLayer not found.");
        return;
    }
    auto source = TableOf(progMgr, layers->GetQvLayerByTagName("TSTABLE").get());
    auto target = TableOf(progMgr, layers->GetQvLayerByTagName("TSTARGET").get());
    if (!source || !target) {
        Refuse("TimeSeriesTable or TSToTable not found.");
        return;
    }
    // Rows appended to the table they are computed from would be read by every later transfer.
    if (Upper(source->Name()) == Upper(target->Name()) &&
        source->GetWorkspace()->PathName() == target->GetWorkspace()->PathName()) {
        Refuse("TSTARGET: the target table " + target->Name() +
               " is the source table; the series would be overwritten.");
        return;
    }
    // The column index is kept because ReadToKeys takes an index, not a name.
    const int toKey = TransferInputs::RequireField(*to, "NERINID", "TSTO");
    // The indexes are dropped on purpose: ReadPieces finds these columns again without testing the
    // result, so they must be proved present here first.
    for (const char* field : {"KEYFROM", "KEYTO", "PCTFROM", "PCTTO"})
        TransferInputs::RequireField(*pieces, field, "TSINT");

    // The processor on the configured store.
    m_processor = std::make_shared<TSProcessor>();
    // The link ties the To layer's key field to the feature column of the source table. Its
    // ToField is used again below to name that column in the query.
    auto link = std::make_shared<TSLinkField>();
    link->FromField = DisplayParameter(progMgr, "FromField", "NERINID");
    link->ToField = DisplayParameter(progMgr, "ToField", "FEATUREID");
    link->ToTable = source->Name();
    const std::string typeField = DisplayParameter(progMgr, "TSTypeIDField", "TSTYPEID");
    const std::string stepField = DisplayParameter(progMgr, "TSDateTimeField", "TSDATETIME");
    const std::string valueField = DisplayParameter(progMgr, "TSValueField", "TSVALUE");
    // The configured connection comes first; the location kept for the focus map is asked for only
    // when it is empty.
    std::string connection = progMgr.GetFunctionParam(
        std::string_view(Chronel9Context::Instance().ConfigName), "TimeSeriesDisplay", "STRADOCON");
    if (connection.empty()) {
        const std::string location = progMgr.GetTimeSeriesLocation(
            Chronel9Context::Instance().ConfigName,
            progMgr.GetElementName(m_document ? m_document->FocusMap().get() : nullptr));
        if (!location.empty())
            connection = location;
    }
    // The processor takes its settings by these string keys, so a key must be spelled as the
    // processor expects it.
    framework::common::dCollection params;
    params.Add(Variant(connection), "STRADOCON");
    params.Add(Variant(link), "LinkField");
    params.Add(Variant("TSTYPEINFO"), "TSTypeTABLE");
    params.Add(Variant(typeField), "TSTypeIDField");
    params.Add(Variant("VARIABLE"), "TSTypeNameField");
    params.Add(Variant(stepField), "TSDateTimeField");
    params.Add(Variant(valueField), "TSValueField");
    params.Add(Variant(Chronel9Context::Instance().LibraryHelpFile), "HelpFileName");
    params.Add(Variant(helpTopic), "HelpTopic");
    auto manager = FindFramework(*m_app);
    // Any result other than 0 ends the command before the form is shown.
    if (m_processor->Init(manager, params, false) != 0)
        return;

    // The series type.
    auto typeIds = std::make_shared<framework::common::dCollection>();
    auto form = Chronel9Context::Instance().forms.Default<frmTypeID>();
    // The flag is a member and survives between runs, so an earlier true would pass for a choice
    // if the form closed without raising TypeIDSet.
    m_lastSet = false;
    form->TypeIDSet = [this](bool bSet) { m_lastSet = bSet; };
    // The collection is shared with the form, which is how the chosen identifiers come back.
    form->Init(m_processor, typeIds);
    form->Show(platform::ui::kModal);
    // The callback captures this, so it is taken off the form as soon as the modal call returns.
    form->TypeIDSet = nullptr;
    if (!m_lastSet || typeIds->Count() == 0)
        return;
    // Only the first identifier is used, even if the collection holds more. It is kept as text for
    // listing the steps and as a number for the query and the target rows.
    const std::string type = typeIds->ReturnValues().front().ToString();
    const long long typeId = RequireNumber(type, "TSTYPEID");

    // Everything the run needs, checked and read before anything is written.
    if (!m_processor->HasAdoConnection())
        return;
    auto& store = *m_processor->ADOCON();
    StoreNames names(store);
    SeriesColumns series;
    // These names go straight into the SQL text of ValueTransfer::Run, so they have to be resolved
    // through StoreNames and not taken raw.
    series.table = names.Table(source->Name(), "TSTABLE");
    series.featureId = names.Column(source->Name(), link->ToField, "TSTABLE");
    series.typeId = names.Column(source->Name(), typeField, "TSTABLE");
    series.dateTime = names.Column(source->Name(), stepField, "TSTABLE");
    series.value = names.Column(source->Name(), valueField, "TSTABLE");
    // Value, step and type are looked up in the target under the names used for the source, the
    // key under the fixed name FEATUREID. A missing one throws before any row is deleted.
    const int valueColumn = TransferInputs::RequireField(*target, valueField, "TSTARGET");
    const int stepColumn = TransferInputs::RequireField(*target, stepField, "TSTARGET");
    const int keyColumn = TransferInputs::RequireField(*target, "FEATUREID", "TSTARGET");
    const int typeColumn = TransferInputs::RequireField(*target, typeField, "TSTARGET");
    std::vector<std::string> steps;
    {
        // The steps are held as text because ValueTransfer::Run matches source rows to them by the
        // same ToString form.
        const auto listed =
            m_processor->GetUniqueTimeSteps(type, source->Name(), typeField, stepField);
        for (const auto& step : *listed)
            steps.push_back(step.ToString());
    }
    // Without this stop the transfer would produce no rows, yet a Yes to the question below would
    // still delete the old ones.
    if (steps.empty()) {
        const std::string text = "The series type " + type + " of " + source->Name() +
                                 " has no time steps; nothing was written.";
        platform::host::Application::ReportFailure(text);
        platform::ui::MsgBox(text);
        return;
    }
    // A Null To key throws here, while the target is still unchanged.
    const auto toKeys = ValueTransfer::ReadToKeys(*to, toKey);
    // With false, several pieces sharing one From and To pair all stay and all count in the
    // weighting.
    const auto piecesByTo = ValueTransfer::ReadPieces(*pieces, false);

    // The rows already there: kept, or deleted with the run's own writes.
    bool empty = false;
    const std::int64_t existing = target->RowCount();
    if (existing > 0) {
        // Yes deletes the old rows, No keeps them and appends the new ones, Cancel ends the run.
        // The question is put before the session opens, so no edit is pending while the user
        // decides.
        const int answer = platform::ui::MsgBox(
            "Target Table: " + target->Name() + " has " + std::to_string(existing) +
                " records.\r\nWould you like to delete these existing records ?",
            platform::ui::kYesNoCancel);
        if (answer == platform::ui::kCancel) {
            platform::host::Application::ReportCancel("");
            return;
        }
        empty = answer == platform::ui::kYes;
    }
    // The cursor changes only when the library folder's path contains "\bin" or "/bin"; Run
    // changes it back.
    const std::string& folder = Chronel9Context::Instance().LibraryFolder;
    if (folder.find("\\bin") != std::string::npos || folder.find("/bin") != std::string::npos)
        m_app->GetMouseCursor().SetCursor(2);
    auto& cancel = m_app->GetCancelTracker();
    cancel.Reset();
    std::size_t last = 0;
    const std::size_t total = toKeys.size();
    // Both the deletion and the inserts belong to this session, so Discard takes back the two
    // together.
    platform::gdb::EditSession session(target->GetWorkspace());
    if (empty)
        target->DeleteRows();
    auto insert = target->Insert();
    // The first callback runs once per To key and step, so 3 keys and 4 steps give 12 rows; the
    // second runs once per To key, before its rows.
    const bool done = ValueTransfer::Run(
        store, series,
        [&](const Variant& value, const std::string& step, long long keyTo, long long id) {
            auto row = insert->CreateRowBuffer();
            row->SetValue(valueColumn, value);
            row->SetValue(stepColumn, Variant(step));
            row->SetValue(keyColumn, IdValue(keyTo));
            row->SetValue(typeColumn, IdValue(id));
            insert->InsertRow(*row);
        },
        typeId, steps, toKeys, piecesByTo, Weighting::Intensive, cancel,
        [&](std::size_t i, std::size_t n, long long keyTo) {
            // Progress counts from 1 and is not called for the area where the cancel is seen. If
            // that is the third of 5, last is still 2 and the message says 3 of 5.
            last = i;
            ShowMsg("Processing " + std::to_string(i) + " of " + std::to_string(n) +
                    " features. keyTo=" + std::to_string(keyTo));
        });
    if (!done) {
        // The insert cursor is released before the session it writes in is discarded.
        insert.reset();
        session.Discard();
        const std::string text = "Cancelled on processing " + std::to_string(last + 1) + " of " +
                                 std::to_string(total) + " features.";
        ShowMsg(text);
        platform::host::Application::ReportCancel(text);
        return;
    }
    // Rows still buffered are flushed and the cursor is released before Save, so that the save
    // covers all of them.
    insert->Flush();
    insert.reset();
    session.Save();
}

} // namespace timeseries
