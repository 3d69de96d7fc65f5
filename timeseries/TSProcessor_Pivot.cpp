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
#include <set>
#include <unordered_map>

namespace timeseries
{

using platform::com::Variant;
namespace gdb = platform::gdb;

namespace
{

constexpr const char* kStepIndexTable = "TS2FLD";
constexpr const char* kTimeIndex = "TIMEINDEX";
// A step numbered 7 has its values in the pivot column TSFLD7. WritePivot creates the columns and
// GetdTS2Fld refers to them, so both must build the name from this prefix and the index's number.
constexpr const char* kStepFieldPrefix = "TSFLD";

std::string Key(ParameterConst member) { return GetParamConst(member); }

// Strips blanks and tabs only; a text of nothing else becomes empty.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Drops the qualifiers before the last dot: "db.owner.Basin" gives "Basin", and a name without a
// dot is returned whole.
std::string BaseName(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Null becomes an empty text, so that index rows and feature keys can be compared and tested as
// strings.
std::string ValueText(const Variant& value)
{
    return value.IsNull() ? std::string() : value.ToString();
}

} // namespace

// Opens the layer's dataset anew on each call. Null stands for a missing layer, a missing
// workspace and a failed opening alike, so callers need a single test.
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

// Reads the range of the values above the missing mark and places the missing value below it by
// nPercent of its width: 10 to 60 with 0.2 gives 10 - 50 * 0.2 = 0. Table and column names go
// through StoreNames, since they cannot be bound as parameters; the values are bound.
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
        // The parameters follow the order of the question marks in the text: the mark first, then
        // the type, if one is given.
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
        // The aggregates are null when no row qualifies. The caller's own maximum and minimum then
        // stay and serve for the missing value below, and the result is still true.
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

// The one place where the name of a type's pivot is formed, so that writing and linking agree on
// it. With a layer aliased "Basin", type " 3 " gives "TSBasin3". The header counts only when the
// feature class cannot be opened, and an empty one gives "TSTBL3".
std::string TSProcessor::GetTSTableName(const std::string& sDataType,
                                        const std::string& sHeader) const
{
    const auto fc = GetFeatureClass();
    if (fc)
        return "TS" + BaseName(fc->AliasName()) + Trimmed(sDataType);
    return (sHeader.empty() ? std::string("TSTBL") : sHeader) + Trimmed(sDataType);
}

// Fills a new collection with the steps under the keys "1", "2" and so on, and returns their
// number. On a failure the result is -1 and the caller's former collection may already have been
// replaced.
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

// Numbers the steps of every type. An existing index is left alone unless bReset is set, and even
// then its numbers stay, because NumberSteps adds only the steps that lack one. Zero stands for an
// existing index, a missing connection and a failure alike; -1 means there is no workspace.
std::int32_t TSProcessor::FillTS2FLDTable(bool bReset)
{
    if (!pWorkspace)
        return -1;
    std::unique_ptr<gdb::EditSession> session;
    try {
        if (pWorkspace->Exists(kStepIndexTable, gdb::DatasetType::Table) && !bReset)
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
        std::int32_t total = 0;
        for (const auto& [type, steps] : stepsOfType) {
            const std::int32_t added = NumberSteps(type, steps);
            const std::int32_t skipped = static_cast<std::int32_t>(steps.size()) - added;
            ShowMsg(added > 0 ? std::to_string(total + added) + " features added."
                              : std::to_string(skipped) + " features skipped for type: " + type);
            // Counts the steps listed, not the rows added: a type with three steps of which one is
            // new adds 3 to the result.
            total += static_cast<std::int32_t>(steps.size());
        }
        session->Save();
        return total;
    } catch (const std::exception& error) {
        if (session)
            session->Discard();
        platform::ui::MsgBox("From FillTS2FldTable: " + ErrorText(error));
        return 0;
    }
}

// Returns the type's steps with their numbers, in ascending order of the number. A missing table
// or field gives an empty list, not an error, and rows without a number are passed over.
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
    // NumberSteps stores the type trimmed, so the argument has to be trimmed before it is compared
    // with the stored text.
    const std::string type = Trimmed(sType);
    auto cursor = table->Search();
    while (auto row = cursor->NextRow())
        if (ValueText(row->Value(typeField)) == type && !row->Value(indexField).IsNull())
            steps.emplace_back(row->Value(indexField).ToLong(), ValueText(row->Value(stepField)));
    std::sort(steps.begin(), steps.end());
    return steps;
}

// Maps each step's text to its pivot column: step "2020-01-01" numbered 4 in the pivot "TSBasin3"
// leads to "TSBasin3.TSFLD4". Null means that the index is missing or reading failed, while an
// indexed type without steps gives an empty collection.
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
        // Numbers follow the order in which steps were added, so an early date loaded late has a
        // high number and must be put back in its place by text.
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

// Takes rows in any order. From (A, t2, 5), (B, t1, null), (A, t1, 7) the steps are met as t2, t1,
// so A holds 5, 7 and B holds NaN, -infinity. Sorting turns them into 7, 5 and -infinity, NaN for
// t1, t2. The range 5 to 7 then puts the missing value near 4.6, before it is compared with the
// mark.
TSProcessor::TypeSeries TSProcessor::ReadTypeSeries(const std::string& sDataType)
{
    const SeriesColumns columns = LinkSeriesColumns();
    const long long typeId = RequireNumber(sDataType, Key(ParameterConst::E_TypeIDValue));

    // One pass over the type's rows: the steps in the order met, every feature's cells by that
    // order (NaN where it has no row, -infinity where its row has no value; the first row of a
    // step wins) and the range of the values above the missing mark.
    TypeSeries result;
    const double absent = std::numeric_limits<double>::quiet_NaN();
    std::unordered_map<std::string, std::size_t> stepOf;
    std::vector<std::string> metSteps;
    double maxValue = -std::numeric_limits<double>::infinity();
    double minValue = std::numeric_limits<double>::infinity();
    {
        auto rows = m_con->Query("SELECT " + columns.featureId + ", " + columns.dateTime + ", " +
                                     columns.value + " FROM " + columns.table + " WHERE " +
                                     columns.typeId + " = ?",
                                 {IdValue(typeId)});
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const Variant step = rows->Value(1);
            if (step.IsNull())
                continue;
            std::string stepText = step.ToString();
            if (stepText.empty())
                continue;
            // The number of steps met so far becomes the position of a new one. The text has been
            // moved into the map, so from here on it is read through the iterator.
            auto [at, added] = stepOf.try_emplace(std::move(stepText), metSteps.size());
            if (added)
                metSteps.push_back(at->first);
            const Variant value = rows->Value(2);
            double number = -std::numeric_limits<double>::infinity();
            if (!value.IsNull()) {
                number = value.ToDouble();
                // A value at or below the mark stays in its cell as it is but does not widen the
                // range.
                if (number > nTSMissingValue) {
                    maxValue = std::max(maxValue, number);
                    minValue = std::min(minValue, number);
                }
            }
            // Tested only after the step and the value have been taken in, so a row without a
            // feature key still contributes its step and its value to the range.
            const Variant key = rows->Value(0);
            if (key.IsNull())
                continue;
            auto& cells = result.cells[key.ToString()];
            // Features grow their cells only when they meet a later step, and the gaps are filled
            // with NaN. Steps met after a feature's last row are made up for by the resize before
            // sorting.
            if (cells.size() <= at->second)
                cells.resize(metSteps.size(), absent);
            // Because a null value is held as -infinity and not as NaN, a first row without a
            // value also keeps its cell against later rows of the same step.
            if (std::isnan(cells[at->second]))
                cells[at->second] = number;
        }
    }
    // The steps in ascending order, and every feature's cells in that order.
    std::vector<std::size_t> order(metSteps.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts positions instead of the texts, so that the same order can then be applied to the
    // cells of every feature.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return metSteps[a] < metSteps[b]; });
    for (const std::size_t met : order)
        result.steps.push_back(metSteps[met]);
    std::vector<double> sorted(order.size());
    for (auto& [key, cells] : result.cells) {
        cells.resize(order.size(), absent);
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = cells[order[i]];
        // Hands over the sorted cells and keeps the old vector as the next buffer. Both have
        // order.size() elements, and each of them is overwritten in the next round.
        cells.swap(sorted);
    }
    // The missing value lies below the range by a fifth of it; the display's missing class
    // holds the mark, so a missing value not below the mark's negation becomes the mark.
    if (minValue <= maxValue) {
        result.missing = minValue - (maxValue - minValue) * 0.2f;
        if (!(result.missing < -nTSMissingValue))
            result.missing = nTSMissingValue;
    } else {
        result.missing = nTSMissingValue;
    }
    return result;
}

// Checked before any write, so that a type with too many steps is refused with a message rather
// than failing while columns are being added.
bool TSProcessor::PivotHoldsTheSteps(const std::string& sDataType)
{
    // The most columns a table of the workspace may have (SQLite's and PostgreSQL's own limits,
    // dBASE's for a shapefile folder).
    struct Limit {
        const char* table;
        std::int64_t columns;
    };
    const Limit limit = pWorkspace->Kind() == gdb::WorkspaceKind::MultiUserDatabase
                            ? Limit{"a PostgreSQL table", 1600}
                        : pWorkspace->Kind() == gdb::WorkspaceKind::ShapefileFolder
                            ? Limit{"the dBASE table of a shapefile", 255}
                            : Limit{"a GeoPackage table", 2000};
    // Two columns are taken by the object id and the feature key, which leaves 1998 steps for a
    // GeoPackage, 1598 for PostgreSQL and 253 for dBASE.
    const std::int64_t most = limit.columns - 2;
    const SeriesColumns columns = LinkSeriesColumns();
    const long long typeId = RequireNumber(sDataType, Key(ParameterConst::E_TypeIDValue));
    auto counted = m_con->Query("SELECT COUNT(DISTINCT " + columns.dateTime + ") FROM " +
                                    columns.table + " WHERE " + columns.typeId + " = ?",
                                {IdValue(typeId)});
    // The larger of both counts decides, because WritePivot adds a column for every indexed step,
    // even one that no longer occurs in the series. Null dates are not counted by COUNT(DISTINCT).
    const std::int64_t steps =
        std::max<std::int64_t>(counted->IsEOF() ? 0 : counted->Value(0).ToDouble(),
                               static_cast<std::int64_t>(NumberedSteps(sDataType).size()));
    if (steps <= most)
        return true;
    const std::string name = TSTypeID2Name(sDataType);
    platform::ui::MsgBox("The parameter " + (name.empty() ? sDataType : name) + " has " +
                         std::to_string(steps) +
                         " time steps, more than the display can show: its table takes a column "
                         "for each step, and " +
                         limit.table + " has at most " + std::to_string(limit.columns) +
                         " columns (" + std::to_string(most) + " time steps).");
    return false;
}

// Numbers already given never change, since the pivot's column names are built from them. With 1
// to 3 in use, a new step gets 4 even if its date is the earliest. Needs a workspace, which the
// callers check and in which they hold an edit session, and returns how many steps were added.
std::int32_t TSProcessor::NumberSteps(const std::string& sDataType,
                                      const std::vector<std::string>& steps)
{
    const std::string type = Trimmed(sDataType);
    if (!pWorkspace->Exists(kStepIndexTable, gdb::DatasetType::Table))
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
    if (indexField < 0 || typeField < 0 || stepField < 0)
        throw platform::Error(platform::errors::kNotFound, "TSProcessor",
                              std::string(kStepIndexTable) + " lacks the field " +
                                  (indexField < 0  ? kTimeIndex
                                   : typeField < 0 ? TSTypeIDField
                                                   : TSDateTimeField));
    std::set<std::string> numbered;
    std::int32_t highest = 0;
    {
        // The block ends the reading cursor before the inserting one is opened on the same table.
        auto cursor = table->Search();
        while (auto row = cursor->NextRow())
            if (ValueText(row->Value(typeField)) == type) {
                numbered.insert(ValueText(row->Value(stepField)));
                if (!row->Value(indexField).IsNull())
                    highest = std::max(highest, row->Value(indexField).ToLong());
            }
    }
    std::int32_t added = 0;
    auto insert = table->Insert();
    // The steps passed in must be distinct: the set of numbered ones is not extended in this loop,
    // so a repeated text would get two numbers.
    for (const auto& step : steps) {
        if (numbered.count(step))
            continue;
        auto row = insert->CreateRowBuffer();
        row->SetValue(indexField, Variant(++highest));
        row->SetValue(typeField, Variant(type));
        row->SetValue(stepField, Variant(step));
        insert->InsertRow(*row);
        ++added;
    }
    // WritePivot reads the index right after this through NumberedSteps and has to find the new
    // rows there.
    insert->Flush();
    return added;
}

// Refills the type's pivot with one row per keyed feature and one column per numbered step.
// RebuildPivot has checked the feature class, link field and workspace, which are used here
// without a test, and holds the edit session. The result is the number of rows, or a negative
// number after a cancel.
std::int32_t TSProcessor::WritePivot(const std::string& sDataType, const TypeSeries& series)
{
    const auto fc = GetFeatureClass();
    const std::string tableName = GetTSTableName(sDataType);
    const int fromField =
        TransferInputs::RequireField(*fc, m_linkField->FromField, Key(ParameterConst::E_FROMFIELD));
    // The pivot's column of each step the index numbers.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < series.steps.size(); ++i)
        position.emplace(series.steps[i], i);
    const auto numbered = NumberedSteps(sDataType);

    if (!pWorkspace->Exists(tableName, gdb::DatasetType::Table))
        pWorkspace->CreateTable(
            tableName,
            gdb::Fields({gdb::Field::MakeOid(),
                         gdb::Field::Make(m_linkField->ToField, gdb::FieldType::Integer, 0, 12)}));
    auto table = pWorkspace->OpenTable(tableName);
    // An existing pivot is kept and only extended, so the key field and the columns of new steps
    // are added where they are missing.
    if (table->FindField(m_linkField->ToField) < 0)
        table->AddField(gdb::Field::Make(m_linkField->ToField, gdb::FieldType::Integer, 0, 12));
    // Plain doubles: a declared scale would round the cells on a server.
    for (const auto& [index, step] : numbered)
        if (const std::string name = kStepFieldPrefix + std::to_string(index);
            table->FindField(name) < 0)
            table->AddField(gdb::Field::Make(name, gdb::FieldType::Double));
    const int keyField = table->FindField(m_linkField->ToField);
    // Resolved once, after all columns exist, so that the row loop needs no lookup by name. A
    // numbered step that the series lacks has a column but no entry here, and its cells stay
    // unset.
    std::vector<std::pair<int, std::size_t>> columns; // field index, cell position
    for (const auto& [index, step] : numbered)
        if (const auto at = position.find(step); at != position.end())
            columns.emplace_back(table->FindField(kStepFieldPrefix + std::to_string(index)),
                                 at->second);
    // The old rows go only inside the caller's session, so a cancel or an error below brings them
    // back when the session is discarded.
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
        // The shift by one keeps a cancel before the first row apart from a pivot of no rows: 0
        // rows give -1 and 5 give -6.
        if (m_cancelAction || !cancel.Continue())
            return -written - 1;
        const std::string key = ValueText(feature->Value(fromField));
        // Without a key the row could not be joined to its feature.
        if (key.empty())
            continue;
        auto row = insert->CreateRowBuffer();
        row->SetValue(keyField, Variant(key));
        // A feature without any series still gets its row, holding just the key.
        if (const auto found = series.cells.find(key); found != series.cells.end())
            for (const auto& [field, cell] : columns) {
                // NaN means no row in the series and leaves the cell unset, while an infinity
                // means a row without a value and is written as the missing value.
                const double value = found->second[cell];
                if (std::isnan(value))
                    continue;
                row->SetValue(field, Variant(std::isinf(value) ? series.missing : value));
            }
        insert->InsertRow(*row);
        ++written;
        if (written % 1000 == 0 || written == total)
            ShowMsg("Updating " + std::to_string(written) + " of " + std::to_string(total) +
                    " features.");
    }
    insert->Flush();
    return written;
}

// Rewrites the pivot without touching the index, so a step that has no number yet gets no column.
std::int32_t TSProcessor::FillTSTable(const std::string& sDataType)
{
    return RebuildPivot(sDataType, false);
}

// Checks the limit, reads the whole series, then writes the index and the pivot in one session.
// Returns the rows of the pivot, 0 when something it needs is absent, -1 for too many steps or an
// error, and the negated number of rows after a cancel.
std::int32_t TSProcessor::RebuildPivot(const std::string& sDataType, bool numberSteps)
{
    std::unique_ptr<gdb::EditSession> session;
    try {
        if (!GetFeatureClass() || !m_linkField || !pWorkspace || !HasAdoConnection())
            return 0;
        if (!PivotHoldsTheSteps(sDataType))
            return -1;
        const TypeSeries series = ReadTypeSeries(sDataType);
        // Everything read: the index and the table are written in one transaction.
        session = std::make_unique<gdb::EditSession>(pWorkspace);
        const std::string tableName = GetTSTableName(sDataType);
        const bool newSteps = numberSteps && NumberSteps(sDataType, series.steps) > 0;
        // Nothing new and a filled pivot: the existing rows stand and their count is returned.
        // FillTSTable passes false and so does not take this way out.
        if (numberSteps && !newSteps && pWorkspace->Exists(tableName, gdb::DatasetType::Table) &&
            pWorkspace->OpenTable(tableName)->RowCount() > 0) {
            session->Save();
            return static_cast<std::int32_t>(pWorkspace->OpenTable(tableName)->RowCount());
        }
        const std::int32_t written = WritePivot(sDataType, series);
        // Undoes the shift made by WritePivot: -6 becomes -5, for five rows written before the
        // cancel and discarded here.
        if (written < 0) {
            session->Discard();
            return written + 1;
        }
        session->Save();
        // The rows are saved before the key is indexed, so an index that cannot be added does not
        // cost the pivot its contents.
        session.reset();
        auto table = pWorkspace->OpenTable(tableName);
        if (table->FindField(m_linkField->ToField) >= 0)
            try {
                table->AddIndex(m_linkField->ToField, m_linkField->ToField, false);
            } catch (const platform::Error&) {
                // the index exists from an earlier fill
            }
        return written;
    } catch (const std::exception& error) {
        // Null when reading failed before the session was opened, or when the error came after it
        // was saved and released.
        if (session)
            session->Discard();
        platform::ui::MsgBox("TSProcessor.FillTSTable:" + ErrorText(error));
        return -1;
    }
}

bool TSProcessor::UpdateMgrTables(const std::string& sDataType)
{
    // One pass over the type's rows numbers its new steps and, when there are any or the pivot
    // is empty, rewrites the pivot.
    return RebuildPivot(sDataType, true) >= 0;
}

// Joins the pivot to the layer by the link field. Without a workspace or a layer there is nothing
// to link and the result is true; a missing table or link field gives false.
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
    // Keeps features that have no row in the pivot, such as those without a key, in the layer.
    join.leftOuter = true;
    // Reached only after the checks, so a refused call leaves the former joins in place. Removing
    // them first keeps the pivot of an earlier type from staying joined beside the new one.
    pFeatureLayer->RemoveJoins();
    pFeatureLayer->AddJoin(join);
    return true;
}

} // namespace timeseries
