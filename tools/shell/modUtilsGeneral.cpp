/*
 * Gathers work that the tools share: opening row cursors, starting edit sessions, sorting and
 * summarizing arrays, flashing shapes and splitting paths. The functions keep no state of their
 * own, though StartEditingWorkspace reaches the editor through the shared Quellith9Context and so
 * needs pHostApp set first. Errors take two routes: the cursor, buffer and flash functions let
 * exceptions pass to the caller, whereas StartEditingWorkspace and GetDocumentPath catch standard
 * exceptions and turn them into a return value.
 */
#include "tools/shell/modUtilsGeneral.h"

#include "basin/common/GlobalAggregation.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Editor.h"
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
    return basin::common::GlobalAggregation::StatisticCodeOf(name);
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
    // For another kind of layer the three outputs keep the values the caller gave them, so a
    // caller can recognize this case only by what it set beforehand.
    if (pLayer.Kind() != platform::host::LayerKind::Feature)
        return;
    auto table = modQuellithFunctions::FeatureClassOfLayer(pLayer);
    if (!pLayer.Selection().empty()) {
        pCursor = SelectedRows(*table, pLayer.Selection());
        // The count is the length of the selection's id list, not a count of rows the cursor has
        // delivered.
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
    // Each part becomes one ring, and just x and y are carried over.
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
        const auto& app = Quellith9Context::Instance().pHostApp;
        const auto editor = app ? platform::host::FindEditor(*app) : nullptr;
        if (!editor || !pWorkspace)
            return 0;
        // Success is read from the editor's state after the call, not assumed from StartEditing
        // having returned.
        auto start = [&]() -> std::int16_t {
            editor->StartEditing(pWorkspace);
            return editor->GetEditState() == platform::host::EditState::Editing ? 1 : 0;
        };
        if (editor->GetEditState() != platform::host::EditState::Editing)
            return start();
        // A session on another object of the same data (the one the user opened) is this one.
        if (editor->IsEditing(*pWorkspace))
            return 1;
        if (!editor->HasEdits()) {
            editor->StopEditing(false);
            return start();
        }
        const int answer = platform::ui::MsgBox(
            "There are pending edits in another workspace.  Do you wish to save edits?\r\n\r\n"
            "Yes - Save the edits\r\nNo - Cancel all the edits\r\nCancel - Exit and do nothing\r\n",
            platform::ui::kYesNoCancel, "Save Edits?");
        // Tested before StopEditing, so that cancelling leaves the other session and its edits
        // untouched.
        if (answer == platform::ui::kCancel)
            return 2;
        // Yes saves and No discards; either way the old session has to end before the new one
        // starts.
        editor->StopEditing(answer == platform::ui::kYes);
        return start();
    } catch (const std::exception&) {
        // An exception may come after the old session was stopped, so 0 does not promise that the
        // earlier session is still open.
        return 0;
    }
}

bool KeyInCollection(const framework::common::dCollection& pCollection, std::string_view sKey)
{
    const auto& keys = pCollection.ReturnKeys();
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        // Sizes are compared first because this form of std::equal reads as many characters from
        // sKey as the key has and would run past the end of a shorter one.
        return key.size() == sKey.size() &&
               std::equal(key.begin(), key.end(), sKey.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    });
}

void SwapValues(Variant& a, Variant& b) { std::swap(a, b); }

// Positions start at 1, so for n of 2 or more the vector needs at least n + 1 elements; at()
// throws otherwise. Passes repeat for each gap until one makes no swap. Values 3, 1, 2 have gap 1:
// the first pass gives 1, 3, 2 and then 1, 2, 3, and the second changes nothing.
void ShellSortVariants(std::vector<Variant>& vArray, std::int32_t n, bool bAscending)
{
    // Negating both sides makes the same comparison sort downwards; equal values are not swapped,
    // so the passes come to an end.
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
            // Pairs above the last swap are already in order, so the next pass can stop one gap
            // below it. For 3, 1, 2 the last swap at 2 gives a limit of 1; a limit below 1
            // compares nothing and ends this gap.
            limit = lastSwap - gap;
        }
    }
}

double GetArrayStatistic(std::vector<Variant>& vArray, std::int32_t n, std::int32_t lStatCode,
                         bool* pFailed)
{
    return basin::common::GlobalAggregation::GetArrayStatistic(vArray, n, lStatCode, pFailed);
}

void FlashGeometry(const platform::geometry::Geometry& pGeometry, platform::host::Map& pMap)
{
    namespace host = platform::host;
    namespace geo = platform::geometry;
    auto symbol = std::make_shared<host::Symbol>();
    symbol->color = host::Color{50, 50, 175};
    // With this raster operation a second identical drawing restores the pixels, so both draws
    // below must use the same symbol and geometry.
    symbol->rop2 = host::kRopNotXorPen;
    // Stays empty for geometry kinds not handled below, which is why it is tested before use. The
    // lambdas capture by reference and must not outlive this call.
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
        // The pause keeps the shape visible between the two draws; it blocks the calling thread.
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
    // A quoted path loses its closing quote along with the file name, so the quote is remembered
    // here and put back. "C:\data\a.mxd" is cut to "C:\data and becomes "C:\data" again.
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
        // Blanks are trimmed for quoted paths alone, before the quote is appended, so that none
        // stand between folder and quote.
        folder = begin == std::string::npos ? std::string() : folder.substr(begin, end - begin + 1);
        folder += quote;
    }
    return folder;
}

} // namespace tools::shell::modUtilsGeneral
