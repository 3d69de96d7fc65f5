#include "tools/shell/modUtilsGeneral.h"

#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/ScreenDisplay.h"
#include "platform/host/StandaloneTable.h"
#include "platform/host/Symbol.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/ui/MsgBox.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace tools::shell::modUtilsGeneral
{

namespace gdb = platform::gdb;
using platform::com::Variant;

std::optional<std::int32_t> StatisticCodeOf(std::string_view name)
{
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto last = name.find_last_not_of(" \t");
    std::string key(name.substr(first, last - first + 1));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, std::int32_t> kNames[] = {
        {"sum", kSum},         {"minimum", kMinimum},
        {"maximum", kMaximum}, {"average", kMean},
        {"count", kCount},     {"median", kMedian},
        {"mode", kMode},       {"standarddeviation", kStandardDeviation}};
    for (const auto& [text, code] : kNames)
        if (key == text)
            return code;
    return std::nullopt;
}

namespace
{

std::unique_ptr<gdb::Cursor> SelectedRows(gdb::Table& table, const std::vector<std::int64_t>& oids)
{
    std::vector<Variant> ids;
    for (std::int64_t oid : oids)
        ids.emplace_back(static_cast<double>(oid));
    const auto filter = gdb::QueryFilter::Where(gdb::Where::In(table.OIDFieldName(), ids));
    return table.Search(&filter, false);
}

} // namespace

void GetRowCursor(const platform::host::Layer& pLayer, std::unique_ptr<gdb::Cursor>& pCursor,
                  std::int32_t& lCount, bool& bSelectedOnly)
{
    if (pLayer.Kind() != platform::host::LayerKind::Feature)
        return;
    auto table = modQuellithFunctions::FeatureClassOfLayer(pLayer);
    if (!pLayer.Selection().empty()) {
        pCursor = SelectedRows(*table, pLayer.Selection());
        lCount = static_cast<std::int32_t>(pLayer.Selection().size());
        bSelectedOnly = true;
    } else {
        pCursor = table->Search(nullptr, false);
        lCount = static_cast<std::int32_t>(table->RowCount());
        bSelectedOnly = false;
    }
}

void GetRowCursor(const platform::host::StandaloneTable& pTable,
                  std::unique_ptr<gdb::Cursor>& pCursor, std::int32_t& lCount, bool& bSelectedOnly)
{
    auto workspace = gdb::Workspace::Open(pTable.Source().workspace);
    auto table = workspace->OpenTable(pTable.Source().dataset.empty() ? pTable.Name()
                                                                      : pTable.Source().dataset);
    pCursor = table->Search(nullptr, false);
    lCount = static_cast<std::int32_t>(table->RowCount());
    bSelectedOnly = false;
}

std::optional<platform::host::GraphicElement> CreateBufferElement(const gdb::Row* pFeature,
                                                                  double dDistance)
{
    if (!pFeature)
        return std::nullopt;
    const auto buffer = pFeature->Shape().Buffer(dDistance);
    platform::host::GraphicElement element;
    element.kind = platform::host::ElementKind::Polygon;
    std::vector<std::vector<platform::host::MapPoint>> rings;
    for (const auto& ring : buffer.Parts()) {
        auto& points = rings.emplace_back();
        for (const auto& point : ring)
            points.push_back({point.x, point.y});
    }
    platform::host::SetParts(element, rings);
    return element;
}

std::int16_t StartEditingWorkspace(const std::shared_ptr<gdb::Workspace>& pWorkspace)
{
    try {
        auto& context = Quellith9Context::Instance();
        auto& current = context.editedWorkspace;
        auto start = [&]() -> std::int16_t {
            if (!pWorkspace->IsBeingEdited())
                pWorkspace->StartEditing();
            current = pWorkspace;
            return pWorkspace->IsBeingEdited() ? 1 : 0;
        };
        if (!current || !current->IsBeingEdited())
            return start();
        if (current == pWorkspace)
            return 1;
        if (!current->HasEdits()) {
            current->StopEditing(false);
            return start();
        }
        const int answer = platform::ui::MsgBox(
            "There are pending edits in another workspace.  Do you wish to save edits?\r\n\r\n"
            "Yes - Save the edits\r\nNo - Cancel all the edits\r\nCancel - Exit and do nothing\r\n",
            platform::ui::kYesNoCancel, "Save Edits?");
        if (answer == platform::ui::kCancel)
            return 2;
        current->StopEditing(answer == platform::ui::kYes);
        return start();
    } catch (const std::exception&) {
        return 0;
    }
}

bool KeyInCollection(const framework::common::dCollection& pCollection, std::string_view sKey)
{
    const auto& keys = pCollection.ReturnKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        return key.size() == sKey.size() &&
               std::equal(key.begin(), key.end(), sKey.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    });
}

void SwapValues(Variant& a, Variant& b) { std::swap(a, b); }

void ShellSortVariants(std::vector<Variant>& vArray, std::int32_t n, bool bAscending)
{
    const double sign = bAscending ? 1.0 : -1.0;
    for (std::int32_t gap = n / 2; gap > 0; gap /= 2) {
        std::int32_t limit = n - gap;
        for (;;) {
            std::int32_t lastSwap = 0;
            for (std::int32_t i = 1; i <= limit; ++i) {
                if (vArray.at(i).ToDouble() * sign > vArray.at(i + gap).ToDouble() * sign) {
                    SwapValues(vArray[i], vArray[i + gap]);
                    lastSwap = i;
                }
            }
            if (lastSwap == 0)
                break;
            limit = lastSwap - gap;
        }
    }
}

double GetArrayStatistic(std::vector<Variant>& vArray, std::int32_t n, std::int32_t lStatCode,
                         bool* pFailed)
{
    if (pFailed)
        *pFailed = false;
    if (n <= 0)
        return 0.0;
    try {
        if (lStatCode == kMedian || lStatCode == kMode) {
            ShellSortVariants(vArray, n, true);
            if (lStatCode == kMedian) {
                if (n % 2 == 1)
                    return vArray.at((n - 1) / 2 + 1).ToDouble();
                return (vArray.at(n / 2).ToDouble() + vArray.at(n / 2 + 1).ToDouble()) / 2.0;
            }
            double mode = vArray.at(n).ToDouble();
            std::int32_t bestRun = 0;
            std::int32_t run = 0;
            for (std::int32_t i = 2; i <= n; ++i) {
                if (vArray.at(i).ToDouble() == vArray.at(i - 1).ToDouble()) {
                    ++run;
                    if (run > bestRun) {
                        bestRun = run;
                        mode = vArray[i].ToDouble();
                    }
                } else {
                    run = 0;
                }
            }
            return mode;
        }
        if (lStatCode < kSum || lStatCode > kStandardDeviation)
            return 0.0;
        std::vector<double> values;
        values.reserve(static_cast<std::size_t>(n));
        for (std::int32_t i = 1; i <= n; ++i) {
            const Variant& value = vArray.at(i);
            if (value.IsNull() || value.IsEmpty())
                throw platform::Error(platform::errors::kTypeMismatch, "GetArrayStatistic",
                                      "A value is not a number.");
            values.push_back(value.ToDouble());
        }
        double sum = 0.0;
        for (double v : values)
            sum += v;
        switch (lStatCode) {
        case kSum:
            return sum;
        case kMinimum:
            return *std::min_element(values.begin(), values.end());
        case kMaximum:
            return *std::max_element(values.begin(), values.end());
        case kMean:
            return sum / static_cast<double>(n);
        case kCount:
            return static_cast<double>(n);
        default: {
            if (n < 2)
                return 0.0;
            const double mean = sum / static_cast<double>(n);
            double squares = 0.0;
            for (double v : values)
                squares += (v - mean) * (v - mean);
            return std::sqrt(squares / static_cast<double>(n - 1));
        }
        }
    } catch (const std::exception&) {
        if (pFailed)
            *pFailed = true;
        return 0.0;
    }
}

void FlashGeometry(const platform::geometry::Geometry& pGeometry, platform::host::Map& pMap)
{
    namespace host = platform::host;
    namespace geo = platform::geometry;
    auto symbol = std::make_shared<host::Symbol>();
    symbol->color = host::Color{50, 50, 175};
    symbol->rop2 = host::kRopNotXorPen;
    std::function<void()> draw;
    auto& screen = pMap.Screen();
    auto points = [](const geo::Path& path) {
        std::vector<host::MapPoint> out;
        for (const auto& p : path)
            out.push_back({p.x, p.y});
        return out;
    };
    switch (pGeometry.Type()) {
    case geo::GeometryType::Point:
        symbol->kind = host::SymbolKind::Marker;
        symbol->size = 12;
        draw = [&] { screen.DrawPoint({pGeometry.AsPoint().x, pGeometry.AsPoint().y}); };
        break;
    case geo::GeometryType::Multipoint:
        symbol->kind = host::SymbolKind::Marker;
        symbol->size = 12;
        draw = [&] { screen.DrawMultipoint(points(pGeometry.Points())); };
        break;
    case geo::GeometryType::Polyline:
        symbol->kind = host::SymbolKind::Line;
        symbol->width = 4;
        draw = [&] {
            for (const auto& part : pGeometry.Parts())
                screen.DrawPolyline(points(part));
        };
        break;
    case geo::GeometryType::Polygon:
        symbol->kind = host::SymbolKind::Fill;
        draw = [&] {
            std::vector<std::vector<host::MapPoint>> rings;
            for (const auto& ring : pGeometry.Parts())
                rings.push_back(points(ring));
            screen.DrawPolygon(rings);
        };
        break;
    default:
        break;
    }
    screen.StartDrawing(0, -1);
    if (draw) {
        screen.SetSymbol(symbol);
        draw();
        if (!platform::sys::IsHeadless())
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        draw();
    }
    screen.FinishDrawing();
}

std::string GetDocumentPath(const platform::host::Application& pApp, bool bFolderOnly)
{
    try {
        const auto templates = pApp.Templates();
        if (templates.empty())
            return {};
        return bFolderOnly ? GetDirectoryPart(templates.back()) : templates.back();
    } catch (const std::exception&) {
        return {};
    }
}

std::string GetDirectoryPart(std::string_view sPath)
{
    char quote = 0;
    const auto last = sPath.find_last_not_of(' ');
    if (last != std::string_view::npos && (sPath[last] == '\'' || sPath[last] == '"'))
        quote = sPath[last];
    const auto separator = sPath.find_last_of("\\/");
    if (separator == std::string_view::npos || separator == 0)
        return {};
    std::string folder(sPath.substr(0, separator));
    if (quote) {
        const auto begin = folder.find_first_not_of(' ');
        const auto end = folder.find_last_not_of(' ');
        folder = begin == std::string::npos ? std::string() : folder.substr(begin, end - begin + 1);
        folder += quote;
    }
    return folder;
}

} // namespace tools::shell::modUtilsGeneral
