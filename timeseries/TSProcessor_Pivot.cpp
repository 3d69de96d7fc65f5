// The step index "TS2FLD" and the per-type pivot tables of the display.
#include "framework/ProgWorkMgr.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/gdb/WorkspaceKind.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/StoreNames.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/ValueTransfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace timeseries
{

using platform::com::Variant;
namespace gdb = platform::gdb;

namespace
{

constexpr const char* kStepIndexTable = "TS2FLD";
constexpr const char* kTimeIndex = "TIMEINDEX";
constexpr const char* kStepFieldPrefix = "TSFLD";

std::string Key(ParameterConst member) { return GetParamConst(member); }

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string BaseName(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string ValueText(const Variant& value)
{
    return value.IsNull() ? std::string() : value.ToString();
}

} // namespace

std::shared_ptr<platform::gdb::FeatureClass> TSProcessor::GetFeatureClass() const
{
    if (!pFeatureLayer || !pWorkspace)
        return nullptr;
    try {
        return pWorkspace->OpenFeatureClass(pFeatureLayer->Source().dataset);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool TSProcessor::GetMaxMinMissingValuesWithTableName(const std::string& TableName,
                                                      const std::string& FieldName,
                                                      double& nMaxValue, double& nMinValue,
                                                      double& nMissingValue, float nPercent,
                                                      const std::string& sType)
{
    if (!HasAdoConnection())
        return false;
    try {
        StoreNames names(*m_con);
        const std::string table = names.Table(TableName, Key(ParameterConst::E_LINKFIELD));
        const std::string field =
            names.Column(TableName, FieldName, Key(ParameterConst::E_TSVALUEFIELD));
        std::string sql = "SELECT MAX(" + field + ") AS \"MAXVALUE\", MIN(" + field +
                          ") AS \"MINVALUE\" FROM " + table + " WHERE " + field + " > ?";
        std::vector<Variant> params{Variant(static_cast<double>(nTSMissingValue))};
        if (!sType.empty()) {
            sql += " AND " +
                   names.Column(TableName, TSTypeIDField, Key(ParameterConst::E_TSTYPEIDFIELD)) +
                   " = ?";
            params.push_back(IdValue(RequireNumber(sType, Key(ParameterConst::E_TypeIDValue))));
        }
        auto rows = m_con->Query(sql, params);
        if (rows->IsEOF())
            return false;
        if (!rows->Value(0).IsNull())
            nMaxValue = rows->Value(0).ToDouble();
        if (!rows->Value(1).IsNull())
            nMinValue = rows->Value(1).ToDouble();
        nMissingValue = nMinValue - (nMaxValue - nMinValue) * nPercent;
        // The display's missing class holds the mark: a missing value that is not below the
        // mark's negation becomes the mark itself.
        if (!(nMissingValue < -nTSMissingValue))
            nMissingValue = nTSMissingValue;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TSProcessor::GetTSTableName(const std::string& sDataType,
                                        const std::string& sHeader) const
{
    const auto fc = GetFeatureClass();
    if (fc)
        return "TS" + BaseName(fc->AliasName()) + Trimmed(sDataType);
    return (sHeader.empty() ? std::string("TSTBL") : sHeader) + Trimmed(sDataType);
}

std::int32_t TSProcessor::GetAllTimeSteps(const std::string& sType,
                                          std::shared_ptr<dCollection>& dTimeSteps)
{
    try {
        dTimeSteps = std::make_shared<dCollection>();
        const auto steps =
            GetUniqueTimeSteps(sType, TimeSeriesTableName, TSTypeIDField, TSDateTimeField);
        std::int32_t n = 0;
        for (const auto& step : *steps)
            dTimeSteps->Add(step, std::to_string(++n));
        return n;
    } catch (const std::exception&) {
        return -1;
    }
}

std::int32_t TSProcessor::FillTS2FLDTable(bool bReset)
{
    m_typesWithNewSteps.clear();
    if (!pWorkspace)
        return -1;
    std::unique_ptr<gdb::EditSession> session;
    try {
        const bool existed = pWorkspace->Exists(kStepIndexTable, gdb::DatasetType::Table);
        if (existed && !bReset)
            return 0;
        if (!HasAdoConnection())
            return 0;
        if (!m_typeIDs)
            LoadTypeLookups();
        // The steps of every type, read before anything is written.
        std::vector<std::pair<std::string, std::vector<std::string>>> stepsOfType;
        for (const auto& type : *m_typeIDs) {
            std::vector<std::string> steps;
            const auto listed = GetUniqueTimeSteps(type.ToString(), TimeSeriesTableName,
                                                   TSTypeIDField, TSDateTimeField);
            for (const auto& step : *listed)
                steps.push_back(step.ToString());
            stepsOfType.emplace_back(type.ToString(), std::move(steps));
        }
        session = std::make_unique<gdb::EditSession>(pWorkspace);
        if (!existed)
            pWorkspace->CreateTable(
                kStepIndexTable,
                gdb::Fields({gdb::Field::MakeOid(),
                             gdb::Field::Make(kTimeIndex, gdb::FieldType::Integer),
                             gdb::Field::Make(TSDateTimeField, gdb::FieldType::String, 50),
                             gdb::Field::Make(TSTypeIDField, gdb::FieldType::String, 30)}));
        auto table = pWorkspace->OpenTable(kStepIndexTable);
        const int indexField = table->FindField(kTimeIndex);
        const int typeField = table->FindField(TSTypeIDField);
        const int stepField = table->FindField(TSDateTimeField);
        if (indexField < 0 || typeField < 0 || stepField < 0) {
            session->Discard();
            return static_cast<std::int32_t>(table->RowCount());
        }
        // What is numbered already, and each type's highest number.
        std::map<std::pair<std::string, std::string>, std::int32_t> numbered;
        std::map<std::string, std::int32_t> highest;
        {
            auto cursor = table->Search();
            while (auto row = cursor->NextRow()) {
                const std::string type = ValueText(row->Value(typeField));
                const std::int32_t index =
                    row->Value(indexField).IsNull() ? 0 : row->Value(indexField).ToLong();
                numbered[{type, ValueText(row->Value(stepField))}] = index;
                highest[type] = std::max(highest[type], index);
            }
        }
        std::int32_t total = 0;
        auto insert = table->Insert();
        for (const auto& [type, steps] : stepsOfType) {
            std::int32_t added = 0, skipped = 0;
            for (const auto& step : steps) {
                if (numbered.count({type, step})) {
                    ++skipped;
                    continue;
                }
                auto row = insert->CreateRowBuffer();
                row->SetValue(indexField, Variant(++highest[type]));
                row->SetValue(typeField, Variant(type));
                row->SetValue(stepField, Variant(step));
                insert->InsertRow(*row);
                ++added;
            }
            if (added > 0)
                m_typesWithNewSteps.push_back(type);
            ShowMsg(added > 0 ? std::to_string(total + added) + " features added."
                              : std::to_string(skipped) + " features skipped for type: " + type);
            total += static_cast<std::int32_t>(steps.size());
        }
        insert->Flush();
        insert.reset();
        session->Save();
        return total;
    } catch (const std::exception& error) {
        if (session)
            session->Discard();
        platform::ui::MsgBox("From FillTS2FldTable: " + ErrorText(error));
        return 0;
    }
}

std::vector<std::pair<std::int32_t, std::string>>
TSProcessor::NumberedSteps(const std::string& sType)
{
    std::vector<std::pair<std::int32_t, std::string>> steps;
    if (!pWorkspace || !pWorkspace->Exists(kStepIndexTable, gdb::DatasetType::Table))
        return steps;
    auto table = pWorkspace->OpenTable(kStepIndexTable);
    const int indexField = table->FindField(kTimeIndex);
    const int typeField = table->FindField(TSTypeIDField);
    const int stepField = table->FindField(TSDateTimeField);
    if (indexField < 0 || typeField < 0 || stepField < 0)
        return steps;
    const std::string type = Trimmed(sType);
    auto cursor = table->Search();
    while (auto row = cursor->NextRow())
        if (ValueText(row->Value(typeField)) == type && !row->Value(indexField).IsNull())
            steps.emplace_back(row->Value(indexField).ToLong(), ValueText(row->Value(stepField)));
    std::sort(steps.begin(), steps.end());
    return steps;
}

std::shared_ptr<framework::common::dCollection> TSProcessor::GetdTS2Fld(const std::string& sType)
{
    try {
        if (!pWorkspace || !pWorkspace->Exists(kStepIndexTable, gdb::DatasetType::Table)) {
            platform::ui::MsgBox(std::string("Cannot find ") + kStepIndexTable);
            return nullptr;
        }
        auto links = std::make_shared<dCollection>();
        const std::string table = GetTSTableName(sType);
        // Listed by the steps' text (chronological for ISO dates), whatever their numbers.
        auto steps = NumberedSteps(sType);
        std::sort(steps.begin(), steps.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [index, step] : steps) {
            auto link = std::make_shared<TSLinkField>();
            link->FromField = step;
            link->ToField = table + "." + kStepFieldPrefix + std::to_string(index);
            link->ToTable = TimeSeriesTableName;
            links->Add(Variant(link), step);
        }
        return links;
    } catch (const std::exception& error) {
        platform::ui::MsgBox("From GetdTS2Fld: " + ErrorText(error));
        return nullptr;
    }
}

std::int32_t TSProcessor::FillTSTable(const std::string& sDataType)
{
    std::unique_ptr<gdb::EditSession> session;
    try {
        const auto fc = GetFeatureClass();
        if (!fc || !m_linkField || !HasAdoConnection())
            return 0;
        const std::string tableName = GetTSTableName(sDataType);
        const auto steps = NumberedSteps(sDataType);
        StoreNames names(*m_con);
        const std::string what = Key(ParameterConst::E_LINKFIELD);
        const std::string series = names.Table(TimeSeriesTableName, what);
        const std::string keyColumn = names.Column(TimeSeriesTableName, m_linkField->ToField, what);
        const std::string typeColumn =
            names.Column(TimeSeriesTableName, TSTypeIDField, Key(ParameterConst::E_TSTYPEIDFIELD));
        const std::string stepColumn = names.Column(TimeSeriesTableName, TSDateTimeField,
                                                    Key(ParameterConst::E_TSDATETIMEFIELD));
        const std::string valueColumn =
            names.Column(TimeSeriesTableName, TSValueField, Key(ParameterConst::E_TSVALUEFIELD));
        const long long typeId = RequireNumber(sDataType, Key(ParameterConst::E_TypeIDValue));
        const int fromField = TransferInputs::RequireField(*fc, m_linkField->FromField,
                                                           Key(ParameterConst::E_FROMFIELD));

        double maxValue = -std::numeric_limits<double>::max(),
               minValue = std::numeric_limits<double>::max();
        double missing = nTSMissingValue;
        GetMaxMinMissingValuesWithTableName(TimeSeriesTableName, TSValueField, maxValue, minValue,
                                            missing, 0.2f, sDataType);

        // Every feature's cells by step position, from one pass over the type's rows: NaN where
        // the feature has no row at a step, the missing value where its row has no value; the
        // first row of a step wins.
        std::unordered_map<std::string, std::size_t> position;
        for (std::size_t i = 0; i < steps.size(); ++i)
            position.emplace(steps[i].second, i);
        const double absent = std::numeric_limits<double>::quiet_NaN();
        std::unordered_map<std::string, std::vector<double>> cells;
        {
            auto rows =
                m_con->Query("SELECT " + keyColumn + ", " + stepColumn + ", " + valueColumn +
                                 " FROM " + series + " WHERE " + typeColumn + " = ?",
                             {IdValue(typeId)});
            for (; !rows->IsEOF(); rows->MoveNext()) {
                const Variant key = rows->Value(0);
                const Variant step = rows->Value(1);
                if (key.IsNull() || step.IsNull())
                    continue;
                const auto at = position.find(step.ToString());
                if (at == position.end())
                    continue;
                auto& row = cells[key.ToString()];
                if (row.empty())
                    row.assign(steps.size(), absent);
                if (std::isnan(row[at->second])) {
                    const Variant value = rows->Value(2);
                    row[at->second] = value.IsNull() ? missing : value.ToDouble();
                }
            }
        }

        // Everything read: the table is rewritten in one transaction.
        session = std::make_unique<gdb::EditSession>(pWorkspace);
        if (!pWorkspace->Exists(tableName, gdb::DatasetType::Table)) {
            std::vector<gdb::Field> fields{
                gdb::Field::MakeOid(),
                gdb::Field::Make(m_linkField->ToField, gdb::FieldType::Integer, 0, 12)};
            pWorkspace->CreateTable(tableName, gdb::Fields(std::move(fields)));
        }
        auto table = pWorkspace->OpenTable(tableName);
        for (const auto& [index, step] : steps) {
            const std::string name = kStepFieldPrefix + std::to_string(index);
            if (table->FindField(name) < 0) {
                // A plain double: a declared scale would round the cells on a server.
                gdb::Field field = gdb::Field::Make(name, gdb::FieldType::Double);
                table->AddField(field);
            }
        }
        if (table->FindField(m_linkField->ToField) < 0)
            table->AddField(gdb::Field::Make(m_linkField->ToField, gdb::FieldType::Integer, 0, 12));
        const int keyField = table->FindField(m_linkField->ToField);
        std::vector<int> stepFields;
        for (const auto& [index, step] : steps)
            stepFields.push_back(table->FindField(kStepFieldPrefix + std::to_string(index)));
        table->DeleteRows();

        auto app = m_progMgr ? m_progMgr->pApp() : platform::host::Application::Running();
        platform::host::CancelTracker ownTracker;
        auto& cancel = app ? app->GetCancelTracker() : ownTracker;
        cancel.Reset();
        m_cancelAction = false;
        const std::int64_t total = fc->FeatureCount();
        std::int32_t written = 0;
        auto features = fc->Search();
        auto insert = table->Insert();
        while (auto feature = features->NextRow()) {
            if (m_cancelAction || !cancel.Continue()) {
                insert.reset();
                session->Discard();
                return -written;
            }
            const std::string key = ValueText(feature->Value(fromField));
            if (key.empty())
                continue;
            auto row = insert->CreateRowBuffer();
            row->SetValue(keyField, Variant(key));
            if (const auto found = cells.find(key); found != cells.end())
                for (std::size_t i = 0; i < stepFields.size(); ++i)
                    if (!std::isnan(found->second[i]))
                        row->SetValue(stepFields[i], Variant(found->second[i]));
            insert->InsertRow(*row);
            ++written;
            if (written % 1000 == 0 || written == total)
                ShowMsg("Updating " + std::to_string(written) + " of " + std::to_string(total) +
                        " features.");
        }
        insert->Flush();
        insert.reset();
        session->Save();
        session.reset();
        try {
            table->AddIndex(m_linkField->ToField, m_linkField->ToField, false);
        } catch (const platform::Error&) {
            // the index exists from an earlier fill
        }
        return written;
    } catch (const std::exception& error) {
        if (session)
            session->Discard();
        platform::ui::MsgBox("TSProcessor.FillTSTable:" + ErrorText(error));
        return -1;
    }
}

bool TSProcessor::UpdateMgrTables(const std::string& sDataType)
{
    try {
        if (!pWorkspace)
            return false;
        const std::string name = GetTSTableName(sDataType);
        FillTS2FLDTable(true);
        const bool newSteps = std::find(m_typesWithNewSteps.begin(), m_typesWithNewSteps.end(),
                                        Trimmed(sDataType)) != m_typesWithNewSteps.end();
        if (!newSteps && pWorkspace->Exists(name, gdb::DatasetType::Table) &&
            pWorkspace->OpenTable(name)->RowCount() > 0)
            return true;
        return FillTSTable(sDataType) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSProcessor::UpdateTableLinkage(const std::string& sTableName)
{
    if (!pWorkspace || !pFeatureLayer)
        return true;
    if (!pWorkspace->Exists(sTableName, gdb::DatasetType::Table)) {
        platform::ui::MsgBox(sTableName + " does not exist. ");
        return false;
    }
    if (!m_linkField)
        return false;
    platform::host::LayerJoin join;
    join.table = {pFeatureLayer->Source().workspace, sTableName, pFeatureLayer->Source().format};
    join.fromField = m_linkField->FromField;
    join.toField = m_linkField->ToField;
    join.leftOuter = true;
    pFeatureLayer->RemoveJoins();
    pFeatureLayer->AddJoin(join);
    return true;
}

} // namespace timeseries
