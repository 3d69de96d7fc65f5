#pragma once

#include "platform/com/Object.h"
#include "timeseries/ParameterConst.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace framework
{
class QvProgWorkMgr;
class QvUtilsGen;
} // namespace framework
namespace framework::common
{
class dCollection;
}
namespace platform::db
{
class Connection;
}
namespace platform::gdb
{
class FeatureClass;
class Workspace;
} // namespace platform::gdb
namespace platform::ui
{
class Control;
}
namespace platform::host
{
class ColorRamp;
class IActiveViewEvents;
class Layer;
class Map;
class StatusBar;
class StepProgressor;
struct Color;
struct MapPoint;
struct Renderer;
struct Symbol;
} // namespace platform::host

namespace timeseries
{

class TSLinkField;
struct SeriesColumns;

/// The time-series engine: the parameters of one job, the connection to the store of the series
/// (tables of feature key, series type, step text and value), the series-type look-ups, and the
/// identifier and value transfers other programs run through it. Steps are texts, ISO dates in
/// practice; they are listed and numbered in ascending text order, which is chronological.
class TSProcessor : public platform::com::Object
{
  public:
    using dCollection = framework::common::dCollection;

    TSProcessor();
    ~TSProcessor() override;

    // The job's names and messages.
    std::string strMsg;
    std::string DispFieldName;
    std::string TSTypeIDField;
    std::string TSTypeIDNameField;
    std::string TSTypeIDTable;
    std::string TSDateTimeField;
    std::string TSValueField;
    std::string strCon;
    std::string TimeSeriesTableName;
    std::string NumberFormat;
    std::int32_t nTSMissingValue = -9999;

    static std::string GetParamConst(std::int32_t inParam)
    {
        return timeseries::GetParamConst(inParam);
    }

    /// Sets the job up from a parameter collection: names, sizes, the connection and the type
    /// look-ups. 0 when ready, 1 when it failed (after saying why).
    std::int16_t Init(const std::shared_ptr<framework::QvProgWorkMgr>& pProgMgr,
                      const dCollection& dParams, bool bForDisplay);

    /// Whether the connection is usable, opening it with the text when it is not (the text is
    /// never shown: messages name the database it reaches). `writable` opens it for writing.
    bool AdoConOk(std::shared_ptr<platform::db::Connection>& oAdoCon, const std::string& sCon,
                  bool writable = false);
    bool HasAdoConnection(bool writable = false);
    /// Opens the store by its text and reads it whole (a damaged file gives SQLite's reason), so
    /// that a command can say what is wrong with it before it asks for anything; the engine then
    /// works on this connection. False after saying why.
    bool OpenStore(const std::string& sCon);
    /// What the last connection that failed was said to be ("" when none failed).
    const std::string& ConnectionFailure() const noexcept { return m_conFailure; }
    const std::shared_ptr<platform::db::Connection>& ADOCON() const { return m_con; }
    void SetADOCON(std::shared_ptr<platform::db::Connection> connection);

    const std::shared_ptr<framework::QvProgWorkMgr>& ProgworkMgr() const { return m_progMgr; }
    void SetProgworkMgr(std::shared_ptr<framework::QvProgWorkMgr> progMgr);
    const std::shared_ptr<TSLinkField>& LinkField() const { return m_linkField; }
    void SetLinkField(std::shared_ptr<TSLinkField> linkField)
    {
        m_linkField = std::move(linkField);
    }
    const std::string& Message() const { return strMsg; }
    void SetMessage(std::string text) { strMsg = std::move(text); }
    bool CancelAction() const { return m_cancelAction; }
    void SetCancelAction(bool cancel) { m_cancelAction = cancel; }

    /// Series types: identifier of a name, first name of an identifier, every identifier the
    /// series table holds (keyed by itself).
    std::string TSTypeName2ID(const std::string& Name) const;
    std::string TSTypeID2Name(const std::string& ID) const;
    std::shared_ptr<dCollection> GetAllTSTypeIDs() const { return m_typeIDs; }

    /// One feature's series of a type keyed by step (a Null value as nMissingValue), widening
    /// the range to its values; none without a connection. The first row of a step wins.
    std::shared_ptr<dCollection> GetTSValues4TypeFID(const std::string& sDataType,
                                                     const std::string& sFeatureID,
                                                     double* nMinValue = nullptr,
                                                     double* nMaxValue = nullptr,
                                                     double nMissingValue = -9999.0);
    /// One step's values of a type keyed by feature (a Null value as nMissingValue).
    std::shared_ptr<dCollection> GetTSValues4TypeTime(const std::string& sDataType,
                                                      const std::string& sTimeStep,
                                                      double* nMinValue = nullptr,
                                                      double* nMaxValue = nullptr,
                                                      std::int32_t nMissingValue = -9999);

    /// A feature's values of a type keyed by step, from a table and fields named by the caller
    /// (the engine's when a name is empty).
    std::shared_ptr<dCollection>
    GetValuesGivenFIDAndTSTYPE(std::int32_t TSFid, std::int32_t TSTYPEID, std::string TSTable = {},
                               std::string TSTypeIDFieldName = {}, std::string TSFidField = {},
                               std::string TSValueFieldName = {}, std::string TSTimeStepField = {});

    /// The distinct steps of a type, in ascending order, each keyed by itself.
    std::shared_ptr<dCollection> GetUniqueTimeSteps(const std::string& TSTypeIDV,
                                                    const std::string& TSTable,
                                                    const std::string& TSTypeIDField,
                                                    const std::string& TSDateTimeField);

    /// Fills a list with the series types of a series table (TSTable, the link's table when
    /// empty; tsTypeIDFieldIn, TSTypeIDField when empty) in ascending order and selects the
    /// first: their identifiers, or their names (types without one left out).
    bool LoadUniqueTSTypeIDToCbo(platform::ui::Control& cboTSTypeID, bool& bLoading,
                                 std::string TSTable = {}, std::string tsTypeIDFieldIn = {});
    bool LoadUniqueTSTypeNameToCbo(platform::ui::Control& cboTSTypeID, bool& bLoading,
                                   std::string TSTable = {}, std::string tsTypeIDFieldIn = {});

    /// The range of a type's values above the missing mark, and the missing value below it:
    /// minimum - (maximum - minimum) * nPercent, or the mark when that is not below it.
    bool GetMaxMinMissingValues(const std::string& sType, double& nMaxValue, double& nMinValue,
                                double& nMissingValue, float nPercent = 1.0f);

    /// The text in the first pane of the host's status bar; nothing without one.
    void ShowMsg(const std::string& text);
    /// The status bar's step progressor shown with that range, step and message; none without
    /// a status bar.
    platform::host::StepProgressor* ProgressBarInit(platform::host::StatusBar* pStatusBar,
                                                    std::int32_t nMaxValue,
                                                    std::int32_t nMinValue = 0,
                                                    std::int32_t Step = 1,
                                                    const std::string& sMsg = "StartOperation...");
    void ProgressBarTerminate(platform::host::StepProgressor* pPro);

    /// Identifier transfer: writes KEYFROM, KEYTO, PCTFROM and PCTTO on every piece of the
    /// intersection class. Returns the pieces taken from the cursor.
    std::int32_t DoTSIdTransfer(dCollection& dParams);
    /// Area-weighted value transfer from the From areas' series to the To areas'. 0 when every
    /// type was written, -1 otherwise (the target then as it was).
    std::int32_t DoTSValueTransfer(dCollection& dParams);
    /// Both transfers, or one, on datasets named by text in one workspace.
    std::int32_t DoTSIDValueTransfer(std::string& WorkspacePath, std::string& FromFCName,
                                     std::string& ToFCName, std::string& IntersectFCName,
                                     std::string& FromTSTableName, std::string& ToTSTableName,
                                     std::string& FromFCKeyField, std::string& ToFCKeyField,
                                     std::string& TSTYPEID, std::string TransferIDAndValue = {},
                                     std::string ADOCON = {}, std::string TSAppend = {},
                                     std::string ISIntensiveProperty = {},
                                     std::string TSKeyField = {}, std::string sDebug = {});

    // Pivot tables: the step index "TS2FLD" (every type's steps numbered from 1) and one table
    // per type with the feature key and a double column "TSFLD" + n per step, joined to the
    // display layer.

    /// The range of a field above the missing mark and the missing value below it (the mark
    /// when minimum - range * nPercent is not below its negation), over the rows of the type
    /// sType (every row when it is empty).
    bool GetMaxMinMissingValuesWithTableName(const std::string& TableName,
                                             const std::string& FieldName, double& nMaxValue,
                                             double& nMinValue, double& nMissingValue,
                                             float nPercent = 1.0f, const std::string& sType = {});
    std::shared_ptr<platform::gdb::Workspace> GetWorkSpace() const { return pWorkspace; }
    std::shared_ptr<platform::gdb::FeatureClass> GetFeatureClass() const;
    std::shared_ptr<platform::host::Layer> GetFeatureLayer() const { return pFeatureLayer; }
    /// "TS" + the display class's alias (after its last ".") + the trimmed type; without a
    /// display class sHeader ("TSTBL" when empty) + the trimmed type.
    std::string GetTSTableName(const std::string& sDataType, const std::string& sHeader = {}) const;
    /// Numbers the steps of every type in "TS2FLD": a step already numbered keeps its number, a
    /// new one gets its type's next free number. Returns the steps visited, -1 without a display
    /// workspace, 0 when "TS2FLD" exists and bReset is false, or on failure.
    std::int32_t FillTS2FLDTable(bool bReset = false);
    /// The steps of a type in ascending order, keyed "1", "2", ...; the count, -1 on failure.
    std::int32_t GetAllTimeSteps(const std::string& sType,
                                 std::shared_ptr<dCollection>& dTimeSteps);
    /// The joined column of each step of the type, keyed by the step.
    std::shared_ptr<dCollection> GetdTS2Fld(const std::string& sType);
    /// Numbers the type's new steps in "TS2FLD" and rewrites its pivot table when the table is
    /// missing or empty or a step was new: one pass over the type's rows, one transaction.
    bool UpdateMgrTables(const std::string& sDataType);
    /// Joins the pivot table to the display layer (left outer); false with a message when the
    /// table does not exist.
    bool UpdateTableLinkage(const std::string& sTableName);
    /// Rewrites the pivot table of a type from the store in one transaction: the rows written,
    /// the negated count when cancelled (the table then as it was), -1 on failure.
    std::int32_t FillTSTable(const std::string& sDataType);

    // Rendering of one step: class breaks between a minimum and a maximum along a colour ramp,
    // with a class of its own for missing values; symbols by the layer's geometry (markers of
    // PointSize for points, lines of LineSize for lines, fills for polygons).

    /// An algorithmic ramp of nSize colours (25 for 0), blue to red unless pFromColor is given.
    std::shared_ptr<platform::host::ColorRamp>
    CreateColorRamp(std::int16_t nSize, const platform::host::Color* pFromColor = nullptr,
                    const platform::host::Color* pToColor = nullptr, const std::string& sName = {});
    /// n equal classes between nMinValue and nMaxValue (a count below 1 is 2).
    bool SetClassBreaksRenderer(platform::host::Renderer& pRenderer, const std::string& sFieldName,
                                std::int16_t& nBreaksCount, double nMaxValue, double nMinValue,
                                std::shared_ptr<platform::host::ColorRamp> pColorRamp = nullptr,
                                const std::string& sSeperator = "-",
                                const std::string& sFormat = {}, int shapeType = 4);
    /// The class "Missing Value" up to min - (min - missing) / 100, then n equal classes, the
    /// last raised by (max - min) / n * upRatio. A missing value of 0 is min - (max - min).
    bool SetClassBreaksRendererWithMissingValue(
        platform::host::Renderer& pRenderer, const std::string& sFieldName,
        std::int16_t& nBreaksCount, double nMaxValue, double nMinValue,
        std::shared_ptr<platform::host::ColorRamp> pColorRamp = nullptr,
        const std::string& sSeperator = "-", const std::string& sFormat = {},
        double nMissingValue = 0, std::shared_ptr<platform::host::Symbol> pMissingSymbol = nullptr,
        int iShapeType = 4, std::int16_t iSize = 0, double upRatio = 0.1);
    /// Puts a class-breaks renderer of the field on the display layer (a class-breaks renderer
    /// already there is refilled only when bAutoUpdate), its legend heading strMsg.
    bool SetLayerClassBreaksRenderer(const std::string& sDispFieldName, const std::string& sMsg,
                                     double nMaxValue, double nMinValue,
                                     std::int16_t nBreaksCount = 0,
                                     std::shared_ptr<platform::host::Layer> layer = nullptr,
                                     bool bAutoUpdate = false,
                                     const platform::host::Color* pStartColor = nullptr,
                                     const platform::host::Color* pEndColor = nullptr,
                                     double upRatio = 0.1);
    /// The player's road: the renderer shows the joined field of a step (a quick switch of the
    /// field, or a rebuild over the type's range when bUpdate or no class-breaks renderer is
    /// there); the step's text becomes the message on the map.
    void SetField4ClassBreaksRenderer(const std::string& sFieldName, std::int16_t nBreaks,
                                      std::shared_ptr<platform::host::Layer> layer,
                                      const std::string& sDataType, const std::string& sTimeStep,
                                      const std::string& sMsg, bool bUpdate,
                                      const platform::host::Color* pStartColor = nullptr,
                                      const platform::host::Color* pEndColor = nullptr);
    /// The writing road: the step's values written into the display field of the layer's
    /// features (one transaction), then rendered.
    bool RenderTimeSeries(const std::string& sDataType, const std::string& sTimeStep,
                          std::int16_t nBreaksCount, bool bUseFullRange = false,
                          bool bAutoUpdate = false);

    const std::string& CurrentTimeStep() const { return m_currentTimeStep; }
    void SetCurrentTimeStep(std::string step) { m_currentTimeStep = std::move(step); }
    bool ShowMsgText() const { return m_showMsgText; }
    /// True draws the message at once, false erases it; the view is then redrawn.
    void SetShowMsgText(bool show);

    // The step's label on the focus map, drawn after every item of the view is drawn.
    void InitEvents();
    void TerminateEvents();
    /// The anchor of a text in the upper-right corner of the visible extent, stepped in by the
    /// margins (0 becomes 1 and is written back); false when it cannot be computed.
    bool GetLeadingPoint(const std::string& strText, double& nXLeng, double& nYLeng,
                         platform::host::MapPoint& point, double xAdjFact, double yAdjFact,
                         float& xMargin, float& yMargin);
    /// The view's after-item-draw event.
    void ActiveViewAfterItemDraw(int index, int phase);
    /// Opens the help: a ".hlp" file is refused as the platform does; another file is opened
    /// through the host's help service; the topic alone is shown; nothing: "Time Series
    /// Display.".
    void doHelp();

  private:
    /// The link's series table and its key, type, step and value columns, resolved and quoted.
    SeriesColumns LinkSeriesColumns() const;
    /// A series table's columns by name, resolved and quoted.
    SeriesColumns SeriesColumnsOf(const std::string& table, const std::string& key,
                                  const std::string& type, const std::string& step,
                                  const std::string& value) const;
    std::shared_ptr<dCollection> SeriesOf(const std::string& sDataType, const std::string& value,
                                          bool byStep, double* nMinValue, double* nMaxValue,
                                          double missing, const SeriesColumns* columns = nullptr);
    /// A type's series as the pivot needs them: its steps in ascending order and each feature's
    /// cells in that order (NaN: no row; -infinity: a row without a value), with the missing
    /// value of the type's range.
    struct TypeSeries {
        std::vector<std::string> steps;
        std::unordered_map<std::string, std::vector<double>> cells;
        double missing = -9999;
    };
    TypeSeries ReadTypeSeries(const std::string& sDataType);
    /// Whether the pivot of a type can hold its steps (one column for each, beside the object
    /// id and the key, in a table of the display layer's workspace); says which limit stands in
    /// the way when it cannot. Asked before anything of the type is read or written.
    bool PivotHoldsTheSteps(const std::string& sDataType);
    /// Numbers the steps of the type that "TS2FLD" lacks with its next free numbers; how many it
    /// numbered.
    std::int32_t NumberSteps(const std::string& sDataType, const std::vector<std::string>& steps);
    /// Rewrites the pivot's rows (its session open); the rows written, or -(written + 1) when
    /// cancelled.
    std::int32_t WritePivot(const std::string& sDataType, const TypeSeries& series);
    std::int32_t RebuildPivot(const std::string& sDataType, bool numberSteps);
    bool LoadTypesToList(platform::ui::Control& list, bool& bLoading, std::string table,
                         std::string field, bool names, const char* source);
    void LoadTypeLookups();
    std::shared_ptr<platform::host::Map> FocusMap() const;
    double GetUpRatio() const;
    int ShapeCode() const;
    void DrawMessageText(const std::string& text);
    void ClearMessageText(const std::string& text);
    void DrawDebugFrame();

    std::string m_currentTimeStep;
    bool m_showMsgText = true;
    std::shared_ptr<platform::host::Symbol> m_labelSymbol;
    std::shared_ptr<platform::host::Map> m_activeView;
    std::shared_ptr<platform::host::IActiveViewEvents> m_events;
    bool m_hasLabelPoint = false;
    /// Steps of a type from "TS2FLD": number and text, in ascending number.
    std::vector<std::pair<std::int32_t, std::string>> NumberedSteps(const std::string& sType);

    std::shared_ptr<framework::QvProgWorkMgr> m_progMgr;
    std::shared_ptr<framework::QvUtilsGen> m_utils;
    std::shared_ptr<TSLinkField> m_linkField;
    std::shared_ptr<platform::db::Connection> m_con;
    bool m_conWritable = false;
    /// The text of a connection that failed and was said: asked again, it fails without a word
    /// (Init and SetADOCON forget it).
    std::string m_failedCon;
    std::string m_conFailure;
    platform::host::StatusBar* m_statusBar = nullptr;
    std::shared_ptr<dCollection> m_typeNames;
    std::shared_ptr<dCollection> m_typeIDs;
    bool m_cancelAction = false;
    /// Whether the last identifier transfer wrote every piece (not cancelled, no failure).
    bool m_idTransferComplete = false;

  public:
    // Display settings read by Init.
    std::string sHelpFile;
    std::string sHelpTopic;
    std::int32_t LineSize = 2;
    std::int32_t PointSize = 8;
    float XMargin = 0.0f;
    float YMargin = 0.0f;
    std::int32_t ColorRampAlgorithm = 1;
    std::shared_ptr<platform::host::Layer> pFeatureLayer;
    std::shared_ptr<platform::gdb::Workspace> pWorkspace;
};

} // namespace timeseries
