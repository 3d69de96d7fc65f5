/*
 * Reads time series from a database for the display: type names, time steps, values by feature or
 * by step, and value ranges. Init copies the settings out of a parameter collection, makes sure of
 * the connection and loads the type lookups that the name and ID conversions rely on. Queries get
 * their table and column names through StoreNames and bind their values as parameters. The methods
 * share one connection, m_con, which HasAdoConnection opens on demand from strCon; a connection
 * text that failed is remembered, so the user is not told of it again at each step.
 */
#include "timeseries/TSProcessor.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/StatusBar.h"
#include "platform/host/StepProgressor.h"
#include "platform/ui/Control.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/StoreNames.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/ValueTransfer.h"

#include <cmath>

namespace timeseries
{

using platform::com::Variant;

namespace
{

// The text serves twice: as the key into the parameter collection and as the label handed to
// StoreNames and RequireNumber.
std::string Key(ParameterConst member) { return GetParamConst(member); }

// Leaves value untouched when the text is no number. Init reuses one variable for several settings
// and therefore has to test the result each time.
bool NumberOf(const std::string& text, double& value)
{
    if (!platform::com::IsNumericText(text))
        return false;
    value = Variant(text).ToDouble();
    return true;
}

} // namespace

TSProcessor::TSProcessor() = default;
// An exception leaving a destructor would end the program, so whatever TerminateEvents throws is
// swallowed.
TSProcessor::~TSProcessor()
{
    try {
        TerminateEvents();
    } catch (...) {
    }
}

// The given connection counts as read-only, whatever it allows: a later request for writing opens
// a new one from strCon. The memory of an earlier failure is cleared, as it belonged to another
// connection.
void TSProcessor::SetADOCON(std::shared_ptr<platform::db::Connection> connection)
{
    m_con = std::move(connection);
    m_conWritable = false;
    m_failedCon.clear();
    m_conFailure.clear();
}

void TSProcessor::SetProgworkMgr(std::shared_ptr<framework::QvProgWorkMgr> progMgr)
{
    m_progMgr = std::move(progMgr);
}

// Returns 0 when the engine is ready and 1 otherwise. An exception is shown in a box, while a
// missing layer definition or an invalid layer gives 1 without a message, so the caller has to
// supply a text for those cases.
std::int16_t TSProcessor::Init(const std::shared_ptr<framework::QvProgWorkMgr>& pProgMgr,
                               const dCollection& dParams, bool bForDisplay)
{
    try {
        // Forgetting the last failure gives the same connection text a new try, and a new message
        // if it fails again.
        m_failedCon.clear();
        m_conFailure.clear();
        m_progMgr = pProgMgr;
        if (m_progMgr) {
            m_utils = m_progMgr->pUtils();
            if (m_progMgr->pApp())
                m_statusBar = &m_progMgr->pApp()->GetStatusBar();
        }
        strCon = dParams.GetValueString(Key(ParameterConst::E_STRCON));
        // Only the display needs a layer and margins; other callers pass false and skip the whole
        // block.
        if (bForDisplay) {
            // Has to be the key under which the caller stored the layer; the literal is used only
            // without a work manager.
            const std::string layerKey =
                m_progMgr ? m_progMgr->GetResString(framework::common::E_LayerNode) : "QvLayer";
            auto definition = dParams.GetValue(layerKey).As<framework::QvLayer>();
            if (!definition)
                return 1;
            DispFieldName = dParams.GetValueString(Key(ParameterConst::E_DISPFIELD));
            pFeatureLayer = definition->pLayer();
            // A definition without a layer does not stop Init: the checks are skipped and
            // pWorkspace keeps what it had.
            if (pFeatureLayer) {
                if (pFeatureLayer->Kind() != platform::host::LayerKind::Feature)
                    throw platform::Error(platform::errors::kTypeMismatch, "TSProcessor",
                                          "the display layer " + pFeatureLayer->Name() +
                                              " is not a feature layer");
                // The steps are drawn on this layer, so a hidden one is switched on.
                if (!pFeatureLayer->Visible())
                    pFeatureLayer->SetVisible(true);
                if (!pFeatureLayer->Valid())
                    return 1;
                pWorkspace = platform::gdb::Workspace::Open(pFeatureLayer->Source().workspace);
            }
            double margin = 0;
            // A margin that is not numeric leaves the engine's present value in place.
            if (NumberOf(dParams.GetValueString(Key(ParameterConst::E_XMARGIN)), margin))
                XMargin = static_cast<float>(margin);
            if (NumberOf(dParams.GetValueString(Key(ParameterConst::E_YMARGIN)), margin))
                YMargin = static_cast<float>(margin);
        }
        m_linkField = dParams.GetValue(Key(ParameterConst::E_LINKFIELD)).As<TSLinkField>();
        // The link's table takes precedence, and the fixed name is used only when no link was
        // passed.
        TimeSeriesTableName = m_linkField ? m_linkField->ToTable : "TIMESERIES";
        TSTypeIDTable = dParams.GetValueString(Key(ParameterConst::E_TSTYPEIDTABLE));
        TSTypeIDField = dParams.GetValueString(Key(ParameterConst::E_TSTYPEIDFIELD));
        TSTypeIDNameField = dParams.GetValueString(Key(ParameterConst::E_TSTYPENAMEFIELD));
        TSDateTimeField = dParams.GetValueString(Key(ParameterConst::E_TSDATETIMEFIELD));
        TSValueField = dParams.GetValueString(Key(ParameterConst::E_TSVALUEFIELD));
        // Set back to 1 first, so a value out of range cannot leave the choice of an earlier Init
        // in force. "2" gives 2, "5" stays at 1, and a fraction such as "1.7" is rounded to 2.
        ColorRampAlgorithm = 1;
        double number = 0;
        if (NumberOf(dParams.GetValueString(Key(ParameterConst::E_COLORRAMPALGORITHM)), number) &&
            number >= 0 && number <= 2)
            ColorRampAlgorithm = static_cast<std::int32_t>(std::nearbyint(number));
        if (NumberOf(dParams.GetValueString(Key(ParameterConst::E_PointSize)), number))
            PointSize = static_cast<std::int32_t>(std::nearbyint(number));
        if (NumberOf(dParams.GetValueString(Key(ParameterConst::E_LineSize)), number))
            LineSize = static_cast<std::int32_t>(std::nearbyint(number));
        sHelpTopic = dParams.GetValueString("HelpTopic");
        sHelpFile = dParams.GetValueString("HelpFileName");
        NumberFormat = dParams.GetValueString(Key(ParameterConst::E_NUMBERFORMAT));
        // Runs before the connection test, so it has been called even when Init then returns 1 for
        // want of a connection.
        InitEvents();
        if (!HasAdoConnection())
            return 1;
        // Needs the open connection and the table and field names read above, so it comes last.
        LoadTypeLookups();
        return 0;
    } catch (const std::exception& error) {
        platform::ui::MsgBox("From TSProcessor.init: " + ErrorText(error));
        return 1;
    }
}

// Builds two lookups: type names to IDs from the type table, and the IDs that really occur in the
// series table. m_con is dereferenced without a test, so the caller has to have checked the
// connection.
void TSProcessor::LoadTypeLookups()
{
    StoreNames names(*m_con);
    m_typeNames = std::make_shared<dCollection>();
    // Without a type table the name lookup is empty but not null, and no ID then has a name.
    if (!TSTypeIDTable.empty()) {
        const std::string table = names.Table(TSTypeIDTable, Key(ParameterConst::E_TSTYPEIDTABLE));
        const std::string idField =
            names.Column(TSTypeIDTable, TSTypeIDField, Key(ParameterConst::E_TSTYPEIDFIELD));
        const std::string nameField =
            names.Column(TSTypeIDTable, TSTypeIDNameField, Key(ParameterConst::E_TSTYPENAMEFIELD));
        auto rows = m_con->Query("SELECT " + idField + ", " + nameField + " FROM " + table);
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const Variant id = rows->Value(0);
            const Variant name = rows->Value(1);
            const std::string idText = id.IsNull() ? std::string() : id.ToString();
            const std::string nameText = name.IsNull() ? std::string() : name.ToString();
            // The name is the key and the ID the value: for a type Rain with ID 3, the entry
            // "Rain" holds "3". A row lacking either side cannot be looked up and is left out.
            if (!idText.empty() && !nameText.empty())
                m_typeNames->Add(Variant(idText), nameText);
        }
    }
    m_typeIDs = std::make_shared<dCollection>();
    const std::string series = names.Table(TimeSeriesTableName, Key(ParameterConst::E_LINKFIELD));
    const std::string typeField =
        names.Column(TimeSeriesTableName, TSTypeIDField, Key(ParameterConst::E_TSTYPEIDFIELD));
    // ORDER BY 1 sorts by the first selected column, here the type ID.
    auto rows = m_con->Query("SELECT DISTINCT " + typeField + " FROM " + series + " ORDER BY 1");
    for (; !rows->IsEOF(); rows->MoveNext()) {
        const Variant id = rows->Value(0);
        const std::string text = id.IsNull() ? std::string() : id.ToString();
        if (!text.empty())
            m_typeIDs->Add(Variant(text), text);
    }
}

bool TSProcessor::AdoConOk(std::shared_ptr<platform::db::Connection>& oAdoCon,
                           const std::string& sCon, bool writable)
{
    // An open connection is reused unless writing is asked of m_con while it was opened for
    // reading. Comparing addresses tells whether the caller passed the member itself, the only
    // connection whose write mode is recorded here.
    if (oAdoCon && oAdoCon->IsOpen() && (!writable || &oAdoCon != &m_con || m_conWritable))
        return true;
    // A connection that failed was said once; every step after it fails quietly.
    if (!sCon.empty() && sCon == m_failedCon)
        return false;
    try {
        // Thrown so that a missing text takes the same path as a failed open. An empty text does
        // not count as a remembered failure, so it is told at each call.
        if (sCon.empty())
            throw platform::Error(platform::errors::kInvalidArgument, "TSProcessor",
                                  "no connection is given");
        // The old connection is replaced only after Open has succeeded. If a change to writing
        // fails, the read-only connection stays and still serves reading.
        oAdoCon = platform::db::Connection::Open(sCon, writable);
        if (&oAdoCon == &m_con)
            m_conWritable = writable;
        return true;
    } catch (const std::exception& error) {
        // The connection text may hold a server's name and a user: the message names the
        // database through the error, which never repeats the text.
        m_conFailure = std::string(sCon.empty() ? "No database connection is specified."
                                                : "Cannot connect to the database.") +
                       "\r\n" + ErrorText(error);
        platform::ui::MsgBox(m_conFailure);
        // Remembered only after the message, so the first failure is told and later tries with the
        // same text return false at once.
        m_failedCon = sCon;
        return false;
    }
}

bool TSProcessor::HasAdoConnection(bool writable) { return AdoConOk(m_con, strCon, writable); }

// Opens the store and also checks its content. On failure the message has been shown and
// ConnectionFailure holds its text for the caller's report.
bool TSProcessor::OpenStore(const std::string& sCon)
{
    strCon = sCon;
    if (!AdoConOk(m_con, strCon))
        return false;
    try {
        // Opening can succeed on a damaged file, so the content is checked before anything is read
        // from it.
        m_con->CheckWhole();
        return true;
    } catch (const std::exception& error) {
        m_conFailure = "Cannot connect to the database.\r\n" + ErrorText(error);
        platform::ui::MsgBox(m_conFailure);
        // Dropped because HasAdoConnection would otherwise find it open and go on using it. With
        // the text remembered as failed as well, later steps stop without a second message.
        m_con.reset();
        m_failedCon = sCon;
        return false;
    }
}

std::string TSProcessor::TSTypeName2ID(const std::string& Name) const
{
    return m_typeNames ? m_typeNames->GetValueString(Name) : std::string();
}

// A search by value in a collection keyed by name, the reverse of TSTypeName2ID. An unknown ID
// gives an empty text.
std::string TSProcessor::TSTypeID2Name(const std::string& ID) const
{
    if (!m_typeNames)
        return {};
    // "-1" is how the search says that nothing matched, so it must not pass for a type name.
    const std::string key = m_typeNames->FindValueKey(Variant(ID));
    return key == "-1" ? std::string() : key;
}

std::shared_ptr<framework::common::dCollection>
TSProcessor::GetUniqueTimeSteps(const std::string& TSTypeIDV, const std::string& TSTable,
                                const std::string& typeField, const std::string& stepField)
{
    // The result is never null: without a connection it is empty, and after an error it holds the
    // steps read so far.
    auto steps = std::make_shared<dCollection>();
    try {
        if (!HasAdoConnection())
            return steps;
        StoreNames names(*m_con);
        const std::string table = names.Table(TSTable, Key(ParameterConst::E_TSTableName));
        const std::string step =
            names.Column(TSTable, stepField, Key(ParameterConst::E_TSDATETIMEFIELD));
        const std::string type =
            names.Column(TSTable, typeField, Key(ParameterConst::E_TSTYPEIDFIELD));
        const long long typeId = RequireNumber(TSTypeIDV, Key(ParameterConst::E_TypeIDValue));
        // Sorted in the database, so the collection is filled in step order: dates stored as text
        // like "2020-01-01" and "2020-02-01" come out in time order. Names have to be built into
        // the statement, while the type ID is bound as a parameter.
        auto rows =
            m_con->Query("SELECT DISTINCT " + step + " FROM " + table + " WHERE " + type +
                             " = ? AND " + step + " IS NOT NULL ORDER BY 1",
                         {Variant(static_cast<double>(typeId))}, platform::db::CursorKind::Static);
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const std::string text = rows->Value(0).ToString();
            // The step's text is both value and key, so a step can be fetched by its own text.
            if (!text.empty())
                steps->Add(Variant(text), text);
        }
    } catch (const std::exception& error) {
        platform::ui::MsgBox("GetUniqueTimeSteps: " + ErrorText(error));
    }
    return steps;
}

// Resolves the five names of a series table in one place, labelling each with the setting it came
// from. It uses m_con directly, so callers check the connection first.
SeriesColumns TSProcessor::SeriesColumnsOf(const std::string& table, const std::string& key,
                                           const std::string& type, const std::string& step,
                                           const std::string& value) const
{
    StoreNames names(*m_con);
    const std::string what = Key(ParameterConst::E_LINKFIELD);
    SeriesColumns columns;
    columns.table = names.Table(table, what);
    columns.featureId = names.Column(table, key, what);
    columns.typeId = names.Column(table, type, Key(ParameterConst::E_TSTYPEIDFIELD));
    columns.dateTime = names.Column(table, step, Key(ParameterConst::E_TSDATETIMEFIELD));
    columns.value = names.Column(table, value, Key(ParameterConst::E_TSVALUEFIELD));
    return columns;
}

SeriesColumns TSProcessor::LinkSeriesColumns() const
{
    return SeriesColumnsOf(m_linkField ? m_linkField->ToTable : TimeSeriesTableName,
                           m_linkField ? m_linkField->ToField : "FEATUREID", TSTypeIDField,
                           TSDateTimeField, TSValueField);
}

// One query serves both directions. With byStep true, value is a feature ID and the result maps
// its steps to values; with false, value is a step and the result maps feature IDs to values. Null
// is returned only when there is no connection; a failed query gives what was read, possibly
// nothing.
std::shared_ptr<framework::common::dCollection>
TSProcessor::SeriesOf(const std::string& sDataType, const std::string& value, bool byStep,
                      double* nMinValue, double* nMaxValue, double missing,
                      const SeriesColumns* columnsIn)
{
    if (!HasAdoConnection())
        return nullptr;
    auto series = std::make_shared<dCollection>();
    try {
        const SeriesColumns columns = columnsIn ? *columnsIn : LinkSeriesColumns();
        const std::string& key = columns.featureId;
        const std::string& step = columns.dateTime;
        const long long typeId = RequireNumber(sDataType, Key(ParameterConst::E_TypeIDValue));
        // The order has to follow the question marks of the statement: the type ID first, then the
        // feature ID or the step.
        std::vector<Variant> params{IdValue(typeId)};
        if (byStep)
            params.push_back(IdValue(RequireNumber(value, Key(ParameterConst::E_FEATUREIDFIELD))));
        else
            params.push_back(Variant(value));
        auto rows = m_con->Query("SELECT " + (byStep ? step : key) + ", " + columns.value +
                                     " FROM " + columns.table + " WHERE " + columns.typeId +
                                     " = ? AND " + (byStep ? key : step) + " = ?",
                                 params);
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const Variant at = rows->Value(0);
            const std::string atText = at.IsNull() ? std::string() : at.ToString();
            if (atText.empty())
                continue;
            const Variant number = rows->Value(1);
            // A Null is stored as the missing value and left out of the range, which it would
            // otherwise distort.
            if (number.IsNull()) {
                series->Add(Variant(missing), atText);
                continue;
            }
            const double v = number.ToDouble();
            // Only a value the collection accepted widens the range. The limits start from what
            // the caller put in: with a maximum of -1 and a minimum of 100, the values 10 and 20
            // leave 20 and 10. Either pointer may be null.
            if (series->Add(Variant(v), atText)) {
                if (nMaxValue && v > *nMaxValue)
                    *nMaxValue = v;
                if (nMinValue && v < *nMinValue)
                    *nMinValue = v;
            }
        }
    } catch (const std::exception&) {
        // what was read stays
    }
    return series;
}

std::shared_ptr<framework::common::dCollection>
TSProcessor::GetTSValues4TypeFID(const std::string& sDataType, const std::string& sFeatureID,
                                 double* nMinValue, double* nMaxValue, double nMissingValue)
{
    return SeriesOf(sDataType, sFeatureID, true, nMinValue, nMaxValue, nMissingValue);
}

std::shared_ptr<framework::common::dCollection>
TSProcessor::GetTSValues4TypeTime(const std::string& sDataType, const std::string& sTimeStep,
                                  double* nMinValue, double* nMaxValue, std::int32_t nMissingValue)
{
    return SeriesOf(sDataType, sTimeStep, false, nMinValue, nMaxValue, nMissingValue);
}

// Finds a type's value range and derives from it a number for missing values. A false result means
// no connection or a failed query and, unlike most methods here, an error is not shown.
bool TSProcessor::GetMaxMinMissingValues(const std::string& sType, double& nMaxValue,
                                         double& nMinValue, double& nMissingValue, float nPercent)
{
    if (!HasAdoConnection())
        return false;
    try {
        const std::string linkTable = m_linkField ? m_linkField->ToTable : TimeSeriesTableName;
        StoreNames names(*m_con);
        const std::string table = names.Table(linkTable, Key(ParameterConst::E_LINKFIELD));
        const std::string value =
            names.Column(linkTable, TSValueField, Key(ParameterConst::E_TSVALUEFIELD));
        const std::string type =
            names.Column(linkTable, TSTypeIDField, Key(ParameterConst::E_TSTYPEIDFIELD));
        const long long typeId = RequireNumber(sType, Key(ParameterConst::E_TypeIDValue));
        // The second condition leaves out stored missing marks, which would otherwise become the
        // minimum.
        auto rows = m_con->Query(
            "SELECT MAX(" + value + ") AS \"MAXVALUE\", MIN(" + value + ") AS \"MINVALUE\" FROM " +
                table + " WHERE " + type + " = ? AND " + value + " > ?",
            {Variant(static_cast<double>(typeId)), Variant(static_cast<double>(nTSMissingValue))});
        if (rows->IsEOF())
            return false;
        // An aggregate query gives a row even when no value matches, with Null in both columns.
        // The caller's own limits then stay and are used in the calculation below.
        if (!rows->Value(0).IsNull())
            nMaxValue = rows->Value(0).ToDouble();
        if (!rows->Value(1).IsNull())
            nMinValue = rows->Value(1).ToDouble();
        // Puts the number below the range by a share of its width: a minimum of 10, a maximum of
        // 99 and a share of 0.5 give 10 - 89 * 0.5 = -34.5.
        nMissingValue = nMinValue - (nMaxValue - nMinValue) * nPercent;
        // Keeps the result at or below nTSMissingValue. Written as a negated comparison, it also
        // replaces a result that is not a number.
        if (!(nMissingValue < nTSMissingValue))
            nMissingValue = nTSMissingValue;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Fills a list with the types found in a table, as IDs or as names. An empty table or field stands
// for the engine's own, and source heads the error message. True means the query worked, even if
// the list stayed empty.
bool TSProcessor::LoadTypesToList(platform::ui::Control& list, bool& bLoading, std::string table,
                                  std::string field, bool names, const char* source)
{
    if (table.empty())
        table = m_linkField ? m_linkField->ToTable : TimeSeriesTableName;
    if (field.empty())
        field = TSTypeIDField;
    if (!HasAdoConnection())
        return false;
    try {
        StoreNames store(*m_con);
        const std::string column = store.Column(table, field, Key(ParameterConst::E_TSTYPEIDFIELD));
        // Tells the list's owner that entries are being changed by code. The flag goes down before
        // the first entry is selected, so a handler that tests it treats that selection as a real
        // one; the catch lowers it too, or the owner would stay in the loading state.
        bLoading = true;
        auto rows =
            m_con->Query("SELECT DISTINCT " + column + " FROM " +
                         store.Table(table, Key(ParameterConst::E_LINKFIELD)) + " ORDER BY 1");
        list.Clear();
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const Variant id = rows->Value(0);
            const std::string text = id.IsNull() ? std::string() : id.ToString();
            if (text.empty())
                continue;
            // In name mode an ID without a name in the type table is left out, so the list can be
            // shorter than the number of types in the series.
            if (!names)
                list.AddItem(text);
            else if (const std::string name = TSTypeID2Name(text); !name.empty())
                list.AddItem(name);
        }
        bLoading = false;
        if (list.ListCount() > 0)
            list.SetListIndex(0);
        return true;
    } catch (const std::exception& error) {
        bLoading = false;
        platform::ui::MsgBox(std::string(source) + ErrorText(error));
        return false;
    }
}

bool TSProcessor::LoadUniqueTSTypeIDToCbo(platform::ui::Control& cboTSTypeID, bool& bLoading,
                                          std::string TSTable, std::string tsTypeIDFieldIn)
{
    return LoadTypesToList(cboTSTypeID, bLoading, std::move(TSTable), std::move(tsTypeIDFieldIn),
                           false, "From LoadUniqueTSTypeidToCbo:");
}

bool TSProcessor::LoadUniqueTSTypeNameToCbo(platform::ui::Control& cboTSTypeID, bool& bLoading,
                                            std::string TSTable, std::string tsTypeIDFieldIn)
{
    return LoadTypesToList(cboTSTypeID, bLoading, std::move(TSTable), std::move(tsTypeIDFieldIn),
                           true, "From LoadUniqueTSTypeNameToCbo:");
}

std::shared_ptr<framework::common::dCollection> TSProcessor::GetValuesGivenFIDAndTSTYPE(
    std::int32_t TSFid, std::int32_t TSTYPEID, std::string TSTable, std::string TSTypeIDFieldName,
    std::string TSFidField, std::string TSValueFieldName, std::string TSTimeStepField)
{
    // Answers an empty collection where SeriesOf would answer null, so callers can walk the result
    // without a test.
    if (!HasAdoConnection())
        return std::make_shared<dCollection>();
    try {
        // The engine's own names stand in for the ones not given.
        const auto pick = [](const std::string& given, const std::string& own) {
            return given.empty() ? own : given;
        };
        const SeriesColumns columns = SeriesColumnsOf(
            pick(TSTable, m_linkField ? m_linkField->ToTable : TimeSeriesTableName),
            pick(TSFidField, m_linkField ? m_linkField->ToField : "FEATUREID"),
            pick(TSTypeIDFieldName, TSTypeIDField), pick(TSTimeStepField, TSDateTimeField),
            pick(TSValueFieldName, TSValueField));
        // The two null pointers switch the range off. The columns are passed by address and only
        // used during the call, so a local is enough.
        return SeriesOf(std::to_string(TSTYPEID), std::to_string(TSFid), true, nullptr, nullptr,
                        nTSMissingValue, &columns);
    } catch (const std::exception& error) {
        platform::ui::MsgBox("GetValuesGivenFIDAndTSTYPE: " + ErrorText(error));
        return std::make_shared<dCollection>();
    }
}

// Returns the status bar's own progressor, which the caller must not delete. Without a status bar
// the result is null, which ProgressBarTerminate accepts.
platform::host::StepProgressor*
TSProcessor::ProgressBarInit(platform::host::StatusBar* pStatusBar, std::int32_t nMaxValue,
                             std::int32_t nMinValue, std::int32_t Step, const std::string& sMsg)
{
    if (!pStatusBar)
        return nullptr;
    auto& progressor = pStatusBar->Progressor();
    progressor.Show();
    progressor.SetMaxRange(nMaxValue);
    progressor.SetMinRange(nMinValue);
    progressor.SetMessage(sMsg);
    progressor.SetStepValue(Step);
    // The position is set after the range and starts at 0 whatever nMinValue is.
    progressor.SetPosition(0);
    return &progressor;
}

void TSProcessor::ProgressBarTerminate(platform::host::StepProgressor* pPro)
{
    if (pPro)
        pPro->Hide();
}

// Does nothing until Init has found an application with a status bar, so it can be called from an
// engine used without one. A hidden bar is made visible, or the text would go unseen.
void TSProcessor::ShowMsg(const std::string& text)
{
    if (!m_statusBar)
        return;
    m_statusBar->SetMessage(0, text);
    if (!m_statusBar->Visible())
        m_statusBar->SetVisible(true);
}

} // namespace timeseries
