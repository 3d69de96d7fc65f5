// The value transfer of the engine and the combined transfer other programs run.
#include "framework/ProgWorkMgr.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/StoreNames.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/ValueTransfer.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace timeseries
{

using platform::com::Variant;
namespace gdb = platform::gdb;

namespace
{

// The collection is filled and read under these texts, so both sides take them from here and
// cannot drift apart.
std::string Key(ParameterConst member) { return GetParamConst(member); }

/// The field texts "name,type,width,decimals" the table creation reads, of every field of the
/// source table but its object id and shape.
std::vector<std::string> TableFieldSpecs(const gdb::Table& table)
{
    std::vector<std::string> specs;
    // Stays empty for a table without an object id; no field name matches it then, and only the
    // fixed names below are left out.
    const std::string oid = table.HasOID() ? table.OIDFieldName() : std::string();
    for (const auto& field : table.GetFields()) {
        std::string upper = field.name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        std::string oidUpper = oid;
        std::transform(oidUpper.begin(), oidUpper.end(), oidUpper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        // Names are compared in capitals, so "ObjectID" is caught as well as "OBJECTID". The id
        // and the shape measures belong to the source row itself and are not carried into a new
        // series table.
        if (field.type == gdb::FieldType::Geometry || field.type == gdb::FieldType::OID ||
            upper == "SHAPE.AREA" || upper == "SHAPE.LEN" || upper == "OBJECTID" ||
            upper == "OID" || upper == oidUpper)
            continue;
        const int code = static_cast<int>(field.type);
        // Texts and dates give their length, or 50 where the field states none, and 0 decimals.
        // Other fields give precision and scale, so a number with precision 10 and scale 3 ends in
        // ",10,3".
        if (field.type == gdb::FieldType::String || field.type == gdb::FieldType::Date)
            specs.push_back(field.name + "," + std::to_string(code) + "," +
                            std::to_string(field.length > 0 ? field.length : 50) + ",0");
        else
            specs.push_back(field.name + "," + std::to_string(code) + "," +
                            std::to_string(field.precision) + "," + std::to_string(field.scale));
    }
    return specs;
}

/// The store's connection text when the parameters give none: the workspace's own database.
std::string DefaultConnection(const std::string& workspacePath)
{
    if (gdb::WorkspaceKindOfPath(workspacePath) == gdb::WorkspaceKind::PersonalGeodatabase)
        return gdb::PersonalGeodatabaseFile(workspacePath);
    return workspacePath;
}

} // namespace

// Works in a fixed order: check the inputs, read steps, keys and pieces, create the target if it
// is missing, then write everything in one transaction. A refusal therefore comes before anything
// is written. Returns 0 when the rows are committed and -1 otherwise; refusals and exceptions are
// reported in a message box and do not reach the caller.
std::int32_t TSProcessor::DoTSValueTransfer(dCollection& dParams)
{
    // Tells the handler at the end whether this run has begun a transaction; m_con belongs to the
    // engine and outlives the call.
    bool inTransaction = false;
    // A target table the run made goes again when the run keeps nothing.
    std::function<void()> dropCreated = [] {};
    try {
        const TransferInputs inputs = TransferInputs::From(dParams);
        // Only the text "0" selects extensive; an empty text or any other counts as intensive.
        const Weighting weighting =
            dParams.GetValueString(Key(ParameterConst::E_IsIntensiveProperty)) == "0"
                ? Weighting::Extensive
                : Weighting::Intensive;
        // Appending is the default in the same way: only "0" empties the target first.
        const bool append = dParams.GetValueString(Key(ParameterConst::E_TSAppend)) != "0";
        const std::string sourceName = dParams.GetValueString(Key(ParameterConst::E_TSTableName));
        const std::string targetName =
            dParams.GetValueString(Key(ParameterConst::E_TSTargetTableName));
        const std::string toKeyName = dParams.GetValueString(Key(ParameterConst::E_TOFIELD));

        std::shared_ptr<gdb::FeatureClass> to, pieces;
        // A platform error on either class ends in this one message; other exceptions go on to the
        // handler at the end.
        try {
            to = inputs.FeatureClass(dParams, Key(ParameterConst::E_TSToFeatureClass));
            pieces = inputs.FeatureClass(dParams, Key(ParameterConst::E_TSIntFeatureClass));
        } catch (const platform::Error&) {
            platform::ui::MsgBox("IntersectFeatureLayer or ToFeatureLayer not found.");
            return -1;
        }
        auto source = sourceName.empty()
                          ? nullptr
                          : inputs.utils->GetpTableInWorkspace(inputs.workspace, sourceName);
        if (!source) {
            platform::ui::MsgBox("TSTABLE: " + sourceName + " is not found in " +
                                 inputs.workspacePath);
            return -1;
        }
        // Compared in capitals, so "TimeSeries" and "TIMESERIES" count as one table. Were they let
        // through with appending off, the DELETE below would empty the series before its values
        // are transferred.
        std::string upperSource = sourceName, upperTarget = targetName;
        for (auto* text : {&upperSource, &upperTarget})
            std::transform(text->begin(), text->end(), text->begin(),
                           [](unsigned char c) { return std::toupper(c); });
        if (upperSource == upperTarget) {
            platform::ui::MsgBox("TSTargetTABLE: " + targetName +
                                 " is the source table; the series would be overwritten.");
            return -1;
        }
        const int toKey =
            TransferInputs::RequireField(*to, toKeyName, Key(ParameterConst::E_TOFIELD));
        // Called for the check alone: the pieces must have all four fields the identifier transfer
        // fills, and their positions are not kept.
        for (const char* field : {"KEYFROM", "KEYTO", "PCTFROM", "PCTTO"})
            TransferInputs::RequireField(*pieces, field, Key(ParameterConst::E_TSIntFeatureClass));

        // The types to transfer: whole numbers, each with steps.
        std::vector<long long> types;
        std::vector<std::string> typeTexts;
        framework::common::modStringHandler::SplitToArray(
            dParams.GetValueString(Key(ParameterConst::E_TypeIDValue)), ",", typeTexts);
        // A list such as "3,5" becomes the numbers 3 and 5. Text that is not a whole number, such
        // as "3 OR 1=1", is refused here, before any statement is built from the parameters.
        for (const auto& text : typeTexts)
            types.push_back(RequireNumber(text, Key(ParameterConst::E_TypeIDValue)));

        strCon = dParams.GetValueString(Key(ParameterConst::E_STRCON));
        if (strCon.empty())
            strCon = DefaultConnection(inputs.workspacePath);
        // Everything below dereferences m_con, so the run cannot go on without a connection.
        if (!AdoConOk(m_con, strCon, true)) {
            platform::ui::MsgBox("Cannot connect to database of " + inputs.workspacePath);
            return -1;
        }
        // Table and column names cannot be bound as parameters, so they are looked up in the store
        // first and only the resolved names enter the SQL text. Values such as the type are bound
        // to a question mark.
        StoreNames names(*m_con);
        SeriesColumns series;
        const std::string what = Key(ParameterConst::E_TSTableName);
        series.table = names.Table(sourceName, what);
        series.featureId = names.Column(sourceName, "FEATUREID", what);
        series.typeId = names.Column(sourceName, "TSTYPEID", what);
        series.dateTime = names.Column(sourceName, "TSDATETIME", what);
        series.value = names.Column(sourceName, "TSVALUE", what);

        // Runs parallel to types: the entry at t holds the steps of types[t].
        std::vector<std::vector<std::string>> stepsOfType;
        for (const long long type : types) {
            std::vector<std::string> steps;
            // DISTINCT gives a step once however many features have a row for it, and ORDER BY 1
            // sorts by the only column, the date.
            auto rows = m_con->Query("SELECT DISTINCT " + series.dateTime + " FROM " +
                                         series.table + " WHERE " + series.typeId + " = ? AND " +
                                         series.dateTime + " IS NOT NULL ORDER BY 1",
                                     {IdValue(type)});
            for (; !rows->IsEOF(); rows->MoveNext())
                if (const std::string step = rows->Value(0).ToString(); !step.empty())
                    steps.push_back(step);
            // One type without steps stops the whole run: with "3,4" and no steps for 4, nothing
            // is written for 3 either.
            if (steps.empty()) {
                platform::ui::MsgBox("The series type " + std::to_string(type) + " of " +
                                     sourceName + " has no time steps; nothing was written.");
                return -1;
            }
            stepsOfType.push_back(std::move(steps));
        }

        // Keys and pieces are read once and serve every type and step.
        const auto toKeys = ValueTransfer::ReadToKeys(*to, toKey);
        const auto piecesByTo = ValueTransfer::ReadPieces(*pieces, false);

        // The target is created only now, after the checks above, so a run refused by them leaves
        // no empty table behind.
        bool createdTarget = false;
        if (!names.HasTable(targetName)) {
            if (!targetName.empty())
                createdTarget = inputs.utils->CreatepTable(inputs.workspace, targetName,
                                                           TableFieldSpecs(*source)) != nullptr;
            // Asked a second time because the table is made through the workspace but written
            // through m_con, and the connection has to see it. An empty target name also ends
            // here, since no creation was tried.
            if (!createdTarget || !names.HasTable(targetName)) {
                platform::ui::MsgBox("TSTargetTABLE: " + targetName + " is not found in " +
                                     inputs.workspacePath);
                return -1;
            }
            // Set only when this run made the table, so a target that was there before is never
            // dropped. It holds its own copies of the workspace pointer and the name. Exceptions
            // are swallowed because it also runs inside the handler at the end, where a throw
            // would leave the method and hide the first error.
            dropCreated = [workspace = inputs.workspace, targetName] {
                try {
                    workspace->DeleteDataset(targetName);
                } catch (const std::exception&) {
                }
            };
        }
        const std::string targetWhat = Key(ParameterConst::E_TSTargetTableName);
        const std::string targetTable = names.TableName(targetName, targetWhat);
        // The list goes to the insert in this order: value, step, area key, type. A column the
        // target lacks shows up here, before the transaction begins.
        const std::vector<std::string> targetColumns = {
            names.ColumnName(targetName, "TSVALUE", targetWhat),
            names.ColumnName(targetName, "TSDATETIME", targetWhat),
            names.ColumnName(targetName, "FEATUREID", targetWhat),
            names.ColumnName(targetName, "TSTYPEID", targetWhat)};

        // The tracker of the program manager's application comes first, then that of the running
        // application. This local one serves when there is neither, and must live as long as the
        // reference to it.
        platform::host::CancelTracker ownTracker;
        auto app = inputs.progMgr ? inputs.progMgr->pApp() : platform::host::Application::Running();
        auto& cancel = app ? app->GetCancelTracker() : ownTracker;
        // Clears an Esc left from earlier work, which would otherwise stop this run at once.
        cancel.Reset();
        // The whole run is one transaction: Esc or a failure leaves the target as it was.
        m_con->BeginTrans();
        inTransaction = true;
        // The old rows are deleted inside the transaction, so a rollback brings them back.
        if (!append)
            m_con->Execute("DELETE FROM " + names.Table(targetName, targetWhat));
        // The types share the transaction: if the second of two is cancelled, the rows of the
        // first go as well.
        for (std::size_t t = 0; t < types.size(); ++t)
            if (!ValueTransfer::Run(
                    *m_con, series, ValueTransfer::InsertInto(*m_con, targetTable, targetColumns),
                    types[t], stepsOfType[t], toKeys, piecesByTo, weighting, cancel)) {
                // The rollback comes before the drop, because the open transaction may already
                // have written to the table that the workspace is about to delete.
                m_con->RollbackTrans();
                dropCreated();
                return -1;
            }
        m_con->CommitTrans();
        return 0;
    } catch (const std::exception& error) {
        // The flag alone is not enough: it stays set after a commit or rollback, so the connection
        // is asked whether a transaction is still open.
        if (inTransaction && m_con && m_con->InTransaction())
            m_con->RollbackTrans();
        dropCreated();
        platform::ui::MsgBox(ErrorText(error));
        return -1;
    }
}

// Packs its arguments into one collection under the keys both transfers read, opens the workspace
// once for both and chooses by TransferIDAndValue. Mode "0" returns what the identifier transfer
// returns; "1" and "2" return 0 or -1 from the value transfer. An exception that arrives here
// becomes a message and -1.
std::int32_t TSProcessor::DoTSIDValueTransfer(
    std::string& WorkspacePath, std::string& FromFCName, std::string& ToFCName,
    std::string& IntersectFCName, std::string& FromTSTableName, std::string& ToTSTableName,
    std::string& FromFCKeyField, std::string& ToFCKeyField, std::string& TSTYPEID,
    std::string TransferIDAndValue, std::string ADOCON, std::string TSAppend,
    std::string ISIntensiveProperty, std::string, std::string sDebug)
{
    try {
        dCollection params;
        params.Add(Variant(WorkspacePath), Key(ParameterConst::E_WorkspacePath));
        params.Add(Variant(ToFCName), Key(ParameterConst::E_TSToFeatureClass));
        params.Add(Variant(FromFCName), Key(ParameterConst::E_TSFromFeatureClass));
        params.Add(Variant(IntersectFCName), Key(ParameterConst::E_TSIntFeatureClass));
        params.Add(Variant(FromTSTableName), Key(ParameterConst::E_TSTableName));
        params.Add(Variant(ToTSTableName), Key(ParameterConst::E_TSTargetTableName));
        params.Add(Variant(ToFCKeyField), Key(ParameterConst::E_TOFIELD));
        params.Add(Variant(FromFCKeyField), Key(ParameterConst::E_FROMFIELD));
        params.Add(Variant(TSTYPEID), Key(ParameterConst::E_TypeIDValue));
        params.Add(Variant(ISIntensiveProperty), Key(ParameterConst::E_IsIntensiveProperty));
        params.Add(Variant(ADOCON), Key(ParameterConst::E_STRCON));
        params.Add(Variant(sDebug), Key(ParameterConst::E_Debug));
        params.Add(Variant(TSAppend), Key(ParameterConst::E_TSAppend));
        // The copy is what the opening call receives, so the caller's path and the one in the
        // message stay as given.
        std::string location = WorkspacePath;
        auto workspace = location.empty()
                             ? nullptr
                             : Chronel9Context::Instance().Utils().OpenVectorWorkSpace(location, 0);
        if (!workspace) {
            platform::ui::MsgBox("Cannot connect to: " + WorkspacePath);
            return -1;
        }
        // Added only once it is open, so neither transfer is started with an empty workspace.
        params.Add(Variant(workspace), Key(ParameterConst::E_Workspace));
        if (TransferIDAndValue == "0")
            return DoTSIdTransfer(params);
        if (TransferIDAndValue == "1")
            return DoTSValueTransfer(params);
        if (TransferIDAndValue == "2") {
            // Values go through the pieces' keys: after a failed or cancelled identifier
            // transfer they would land on the wrong areas.
            DoTSIdTransfer(params);
            // The flag decides, not the returned number, which is dropped here.
            if (!m_idTransferComplete)
                return -1;
            return DoTSValueTransfer(params);
        }
        // Any other mode text, the empty one included, transfers nothing and returns 0.
        return 0;
    } catch (const std::exception& error) {
        // A platform error brings its own number and description; any other exception is reported
        // with the generic number and its what() text.
        const auto* platformError = dynamic_cast<const platform::Error*>(&error);
        platform::ui::MsgBox(
            "From TSProcessor.DoTSIDValueTransfer: " +
            std::to_string(platformError ? platformError->Number() : platform::errors::kGeneric) +
            "," + (platformError ? platformError->Description() : error.what()));
        return -1;
    }
}

} // namespace timeseries
