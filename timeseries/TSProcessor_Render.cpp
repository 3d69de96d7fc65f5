// Rendering one time step of a series type on the display layer: class breaks along a colour
// ramp, with a class of its own for missing values.
#include "framework/ProgWorkMgr.h"
#include "platform/com/Error.h"
#include "platform/com/NumberFormat.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Application.h"
#include "platform/host/Color.h"
#include "platform/host/ColorRamp.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/host/Renderer.h"
#include "platform/host/Symbol.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/StoreNames.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/ValueTransfer.h"

#include <unordered_map>

namespace timeseries
{

using platform::com::Variant;
namespace host = platform::host;
using platform::geometry::GeometryType;

namespace
{

// Default ends of the ramps made here. Red is also the default colour of the missing value class.
const host::Color kBlue{0, 0, 255};
const host::Color kRed{255, 0, 0};

// Gives the parameter's text, which RequireNumber takes as the name of the value it checks.
std::string Key(ParameterConst member) { return GetParamConst(member); }

/// A class symbol by the geometry the layer draws.
std::shared_ptr<host::Symbol> ClassSymbol(int shapeType, host::Color color, double pointSize,
                                          double lineSize)
{
    // The marker case uses pointSize and the line case lineSize. Polygons and every other geometry
    // code get a plain fill, which uses neither size.
    switch (static_cast<GeometryType>(shapeType)) {
    case GeometryType::Point:
    case GeometryType::Multipoint:
        return host::Symbol::SimpleMarker(color, pointSize);
    case GeometryType::Polyline:
        return host::Symbol::SimpleLine(color, lineSize);
    default:
        return host::Symbol::SimpleFill(color);
    }
}

// Strips spaces at both ends; tabs and line ends stay. For "  a b " first is 2 and the last
// non-space is 4, so 4 - 2 + 1 = 3 characters are kept: "a b".
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    // Empty or all-blank text stops here, since substr would throw for a start of npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// The program manager's map wins over that of the running application's document. The result is
// null when neither has one, so callers test it before refreshing.
std::shared_ptr<host::Map> TSProcessor::FocusMap() const
{
    if (m_progMgr)
        if (auto map = m_progMgr->pMap())
            return map;
    if (auto app = host::Application::Running())
        if (auto document = app->Document())
            return document->FocusMap();
    return nullptr;
}

// Without a feature class the polygon code is returned, which leads ClassSymbol to a fill.
int TSProcessor::ShapeCode() const
{
    const auto fc = GetFeatureClass();
    return fc ? static_cast<int>(fc->ShapeType()) : static_cast<int>(GeometryType::Polygon);
}

// pToColor counts only together with pFromColor; without a start colour the ramp runs from blue to
// red. A size of 0 becomes 25, and an empty name leaves the ramp's own name as it is.
std::shared_ptr<host::ColorRamp> TSProcessor::CreateColorRamp(std::int16_t nSize,
                                                              const host::Color* pFromColor,
                                                              const host::Color* pToColor,
                                                              const std::string& sName)
{
    auto ramp = std::make_shared<host::ColorRamp>();
    ramp->FromColor = pFromColor ? *pFromColor : kBlue;
    ramp->ToColor = pFromColor && pToColor ? *pToColor : kRed;
    ramp->Size = nSize == 0 ? 25 : nSize;
    ramp->Algorithm = ColorRampAlgorithm;
    if (!sName.empty())
        ramp->Name = sName;
    // Comes last, so that the colours, size and algorithm set above are in place when the ramp is
    // built.
    ramp->CreateRamp();
    return ramp;
}

// Splits the range into equal classes with no class for missing values. With minimum 0, maximum 10
// and 4 classes the upper breaks are 2.5, 5, 7.5 and 10. A count below 1 becomes 2, also in the
// caller's variable. An exception gives false, and pRenderer may then be partly filled.
bool TSProcessor::SetClassBreaksRenderer(host::Renderer& pRenderer, const std::string& sFieldName,
                                         std::int16_t& nBreaksCount, double nMaxValue,
                                         double nMinValue,
                                         std::shared_ptr<host::ColorRamp> pColorRamp,
                                         const std::string& sSeperator, const std::string& sFormat,
                                         int shapeType)
{
    try {
        if (nBreaksCount < 1)
            nBreaksCount = 2;
        const int n = nBreaksCount;
        if (!pColorRamp)
            pColorRamp = CreateColorRamp(static_cast<std::int16_t>(n + 1));
        pRenderer.kind = host::RendererKind::ClassBreaks;
        pRenderer.minimumBreak = nMinValue;
        pRenderer.field = sFieldName;
        pRenderer.fieldIsText = false;
        pRenderer.breaks.assign(static_cast<std::size_t>(n), {});
        for (int i = 0; i < n; ++i) {
            auto& entry = pRenderer.breaks[static_cast<std::size_t>(i)];
            entry.symbol = ClassSymbol(shapeType, pColorRamp->ColorAt(i), PointSize, LineSize);
            entry.upperBreak = nMinValue + (nMaxValue - nMinValue) * (i + 1) / n;
            // The lower bound shown is the upper break of the class before, so the classes have to
            // be filled in ascending order. The first class has none before it and shows the
            // minimum.
            const std::string low =
                i == 0 ? Variant(nMinValue).ToString()
                       : platform::com::FormatNumber(pRenderer.breaks[i - 1].upperBreak, sFormat);
            entry.label = low + sSeperator + platform::com::FormatNumber(entry.upperBreak, sFormat);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Builds nBreaksCount + 1 classes: class 0 takes the missing values below the minimum, classes 1
// to n split the range evenly. As in SetClassBreaksRenderer, a count below 1 is written back as 2,
// and false may leave pRenderer partly filled.
bool TSProcessor::SetClassBreaksRendererWithMissingValue(
    host::Renderer& pRenderer, const std::string& sFieldName, std::int16_t& nBreaksCount,
    double nMaxValue, double nMinValue, std::shared_ptr<host::ColorRamp> pColorRamp,
    const std::string& sSeperator, const std::string& sFormat, double nMissingValue,
    std::shared_ptr<host::Symbol> pMissingSymbol, int iShapeType, std::int16_t iSize,
    double upRatio)
{
    try {
        if (nBreaksCount < 1)
            nBreaksCount = 2;
        const int n = nBreaksCount;
        if (!pColorRamp)
            pColorRamp = CreateColorRamp(static_cast<std::int16_t>(n + 1));
        // Zero means "not given": the missing value is then put one full range below the minimum.
        // For values from 10 to 99 that is 10 - 89 = -79. A real missing value of 0 therefore
        // can't be passed in.
        if (nMissingValue == 0)
            nMissingValue = nMinValue - (nMaxValue - nMinValue);
        // A positive iSize replaces both the point size and the line width; otherwise the
        // processor's own settings apply.
        const double size = iSize > 0 ? iSize : PointSize;
        const double width = iSize > 0 ? iSize : LineSize;
        if (!pMissingSymbol) {
            const auto geometry = static_cast<GeometryType>(iShapeType);
            if (geometry == GeometryType::Point || geometry == GeometryType::Multipoint)
                pMissingSymbol = host::Symbol::SimpleMarker(kRed, size);
            else if (geometry == GeometryType::Polyline)
                pMissingSymbol = host::Symbol::SimpleLine(kRed, width);
            else
                pMissingSymbol =
                    host::Symbol::SimpleFill(kRed, 1, host::Symbol::SimpleLine(kRed, 1));
        }
        pRenderer.kind = host::RendererKind::ClassBreaks;
        // The renderer starts at the missing value, not at the minimum, so that class 0 has a span
        // of its own.
        pRenderer.minimumBreak = nMissingValue;
        pRenderer.field = sFieldName;
        pRenderer.fieldIsText = false;
        pRenderer.breaks.assign(static_cast<std::size_t>(n + 1), {});
        pRenderer.breaks[0].symbol = pMissingSymbol;
        // Ends class 0 a hundredth of the gap below the minimum, so a value equal to the minimum
        // falls in class 1. With minimum 10 and missing value -79 the break is 10 - 89 / 100 =
        // 9.11.
        pRenderer.breaks[0].upperBreak = nMinValue - (nMinValue - nMissingValue) / 100;
        pRenderer.breaks[0].label = "Missing Value";
        // Class 0 has its own symbol, so the ramp's first colour goes to class 1; hence the i - 1.
        for (int i = 1; i <= n; ++i) {
            auto& entry = pRenderer.breaks[static_cast<std::size_t>(i)];
            entry.symbol = ClassSymbol(iShapeType, pColorRamp->ColorAt(i - 1), size, width);
            entry.upperBreak = nMinValue + (nMaxValue - nMinValue) * i / n;
            // Raises the top break by a share of one class width, leaving room above the maximum.
            // For 0 to 100 in 5 classes with upRatio 0.1 it is 100 + 20 * 0.1 = 102, and the label
            // shows the raised figure too.
            if (i == n)
                entry.upperBreak += (nMaxValue - nMinValue) / n * upRatio;
            // Class 1 is labelled from the true minimum, since the upper break of class 0 lies
            // slightly below it.
            const double low = i == 1 ? nMinValue : pRenderer.breaks[i - 1].upperBreak;
            entry.label = platform::com::FormatNumber(low, sFormat) + sSeperator +
                          platform::com::FormatNumber(entry.upperBreak, sFormat);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Puts a class breaks renderer with a missing value class on the display layer and sets its legend
// heading. Gives false when there is no layer or feature class, when the classes can't be built,
// or on an exception.
bool TSProcessor::SetLayerClassBreaksRenderer(const std::string& sDispFieldName,
                                              const std::string& sMsg, double nMaxValue,
                                              double nMinValue, std::int16_t nBreaksCount,
                                              std::shared_ptr<host::Layer> layer, bool bAutoUpdate,
                                              const host::Color* pStartColor,
                                              const host::Color* pEndColor, double upRatio)
{
    try {
        if (!layer)
            layer = pFeatureLayer;
        const host::Color start = pStartColor ? *pStartColor : kBlue;
        const host::Color end = pEndColor ? *pEndColor : kRed;
        auto ramp = CreateColorRamp(static_cast<std::int16_t>(nBreaksCount + 1), &start, &end);
        if (!layer || !GetFeatureClass())
            return false;
        const int shape = ShapeCode();
        const auto geometry = static_cast<GeometryType>(shape);
        // The cast drops the fraction: 4.5 becomes 4. A size below 1 becomes 0, which
        // SetClassBreaksRendererWithMissingValue takes as not given, so it falls back to the
        // unrounded PointSize or LineSize.
        const std::int16_t size = static_cast<std::int16_t>(
            geometry == GeometryType::Point || geometry == GeometryType::Multipoint ? PointSize
                                                                                    : LineSize);
        auto renderer = pFeatureLayer->GetRenderer();
        const bool classBreaks = renderer && renderer->kind == host::RendererKind::ClassBreaks;
        // Without bAutoUpdate an existing class breaks renderer keeps its field, breaks and
        // symbols, and just the heading changes. A renderer of another kind is replaced by a new
        // object, while an existing class breaks renderer is refilled in place.
        if (!classBreaks || bAutoUpdate) {
            auto rebuilt = classBreaks ? renderer : std::make_shared<host::Renderer>();
            // The 0 and the null symbol ask for the defaults: a missing value one range below the
            // minimum, drawn in red.
            if (!SetClassBreaksRendererWithMissingValue(
                    *rebuilt, sDispFieldName, nBreaksCount, nMaxValue, nMinValue, ramp, "-",
                    NumberFormat, 0, nullptr, shape, size, upRatio))
                return false;
            renderer = rebuilt;
        }
        pFeatureLayer->SetRenderer(renderer);
        renderer->legendHeading = sMsg;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the share of a class width by which the top break is raised. The first configuration
// with a numeric entry decides. Without a manager or a numeric entry, or when a lookup throws, the
// result is 0.1.
double TSProcessor::GetUpRatio() const
{
    if (!m_progMgr)
        return 0.1;
    try {
        // The library's own configuration; the name an older configuration was loaded under is
        // still read when the library's gives nothing.
        for (const std::string& config :
             {Chronel9Context::Instance().ConfigName, std::string("NerinConfig")}) {
            if (config.empty())
                continue;
            const std::string text = m_progMgr->GetFunctionParam(std::string_view(config),
                                                                 "TimeSeriesDisplay", "upRatio");
            if (platform::com::IsNumericText(text))
                return Variant(text).ToDouble();
        }
    } catch (const std::exception&) {
    }
    return 0.1;
}

// Shows a step by pointing the renderer at that step's own field, so no feature values are
// written, unlike in RenderTimeSeries. sDataType is the type's name here and is turned into its id
// for the range lookup.
void TSProcessor::SetField4ClassBreaksRenderer(
    const std::string& sFieldName, std::int16_t nBreaks, std::shared_ptr<host::Layer> layer,
    const std::string& sDataType, const std::string& sTimeStep, const std::string& sMsg,
    bool bUpdate, const host::Color* pStartColor, const host::Color* pEndColor)
{
    m_activeView = FocusMap();
    const double upRatio = GetUpRatio();
    if (!layer)
        layer = pFeatureLayer;
    if (!layer || !GetFeatureClass())
        return;
    auto renderer = layer->GetRenderer();
    auto document =
        host::Application::Running() ? host::Application::Running()->Document() : nullptr;
    // The quick switch: the field changes while breaks and colours stay, so a colour means the
    // same value range from one step to the next.
    if (renderer && renderer->kind == host::RendererKind::ClassBreaks && !bUpdate) {
        renderer->field = sFieldName;
        layer->SetRenderer(renderer);
        renderer->legendHeading = sMsg;
        if (document)
            document->UpdateContents();
    } else {
        double maxValue = -9999999999.0, minValue = 99999999999.0, missing = nTSMissingValue;
        GetMaxMinMissingValues(TSTypeName2ID(sDataType), maxValue, minValue, missing, 0.5f);
        // The heading is the step's own from the first drawing on, as the quick switch gives it:
        // the message still held is the step shown before (none at the first).
        SetLayerClassBreaksRenderer(sFieldName, sMsg, maxValue, minValue, nBreaks, layer, true,
                                    pStartColor, pEndColor, upRatio);
        if (document)
            document->UpdateContents();
    }
    // Has to run before strMsg is overwritten below, because it needs the text of the message
    // being replaced.
    if (!strMsg.empty())
        ClearMessageText(strMsg);
    m_currentTimeStep = sTimeStep;
    strMsg = Trim(sMsg);
    if (m_activeView)
        m_activeView->Refresh();
}

// Copies the values of one step from the series table into the layer's display field, then draws
// that field in classes. sDataType is the type's number as text here, not its name. An unmet
// precondition gives false silently; an exception also shows a message box.
bool TSProcessor::RenderTimeSeries(const std::string& sDataType, const std::string& sTimeStep,
                                   std::int16_t nBreaksCount, bool bUseFullRange, bool bAutoUpdate)
{
    // Declared outside the try so that the handler can still reach an open session and discard its
    // edits.
    std::unique_ptr<platform::gdb::EditSession> session;
    try {
        const auto fc = GetFeatureClass();
        if (!pFeatureLayer || !fc || !m_linkField)
            return false;
        if (!HasAdoConnection())
            return false;
        double maxValue = -9999999999.0, minValue = 99999999999.0, missing = nTSMissingValue;
        const int displayField = fc->FindField(DispFieldName);
        const int keyField = fc->FindField(m_linkField->FromField);
        m_linkField->lFromField = keyField;
        if (displayField > 0 && keyField >= 0) {
            GetMaxMinMissingValues(sDataType, maxValue, minValue, missing, 1.0f);
            // Without the full range the extremes go back to inverted start values, so the first
            // number read replaces both and the classes span this step alone. With it they keep
            // the type's range, which lets steps be compared by colour.
            if (!bUseFullRange) {
                maxValue = -9999999999.0;
                minValue = 99999999999.0;
            }
            const SeriesColumns columns = LinkSeriesColumns();
            auto rows = m_con->Query(
                "SELECT " + columns.featureId + ", " + columns.value + " FROM " + columns.table +
                    " WHERE " + columns.typeId + " = ? AND " + columns.dateTime + " = ?",
                {IdValue(RequireNumber(sDataType, Key(ParameterConst::E_TypeIDValue))),
                 Variant(sTimeStep)});
            // Keyed by the feature key as text, so the series and the layer may hold the key in
            // different types and still match.
            std::unordered_map<std::string, Variant> values;
            for (; !rows->IsEOF(); rows->MoveNext()) {
                const Variant key = rows->Value(0);
                if (key.IsNull())
                    continue;
                const Variant value = rows->Value(1);
                if (value.IsNull()) {
                    // A Null is stored as the missing value but left out of the extremes, which
                    // would otherwise stretch the classes down to it.
                    values.try_emplace(key.ToString(), Variant(missing));
                    continue;
                }
                const double number = value.ToDouble();
                // The first row of a feature wins, and a later one changes neither value nor
                // extremes. Rows of 5 and then 50 for one feature leave 5, and the 50 doesn't
                // raise maxValue.
                if (values.try_emplace(key.ToString(), Variant(number)).second) {
                    maxValue = std::max(maxValue, number);
                    minValue = std::min(minValue, number);
                }
            }
            // Everything needed is now in the map, so the query is closed before the edit session
            // opens.
            rows.reset();
            session = std::make_unique<platform::gdb::EditSession>(pWorkspace);
            auto cursor = fc->Update();
            while (auto feature = cursor->NextRow()) {
                const Variant key = feature->Value(keyField);
                if (key.IsNull())
                    continue;
                const auto found = values.find(key.ToString());
                if (found == values.end())
                    continue;
                feature->SetValue(displayField, found->second);
                cursor->UpdateRow(*feature);
            }
            // The cursor is released before the save. Dropping the session after it means an error
            // in the drawing below finds no session and doesn't try to discard edits already
            // saved.
            cursor.reset();
            session->Save();
            session.reset();
        }
        strMsg = "Data: " + sDataType + ", TimeStep: " + sTimeStep;
        SetLayerClassBreaksRenderer(DispFieldName, strMsg, maxValue, minValue, nBreaksCount,
                                    pFeatureLayer, bAutoUpdate, nullptr, nullptr, 0.1);
        // strMsg still holds the long text used as the heading; it is cleared before the bare step
        // replaces it.
        if (!strMsg.empty())
            ClearMessageText(strMsg);
        m_currentTimeStep = sTimeStep;
        strMsg = sTimeStep;
        if (auto app = host::Application::Running(); app && app->Document())
            app->Document()->UpdateContents();
        if (auto map = FocusMap())
            map->Refresh();
        return true;
    } catch (const std::exception& error) {
        // A session exists here only if the failure came between its opening and its release after
        // the save.
        if (session)
            session->Discard();
        platform::ui::MsgBox("From TSProcessor.RenderTimeSeries: " + ErrorText(error));
        return false;
    }
}

} // namespace timeseries
