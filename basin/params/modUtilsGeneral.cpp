/*
 * Offers small value and file checks, cursors over a selection or a whole table, parsers for
 * "|"-separated KEY=VALUE texts, and rounding to significant digits. Both parsers run through
 * Parse and differ in its XML switch; both GetRowCursor forms open their table and leave the
 * choice of rows to RowsOf. Failures travel in different ways: the parsers and checks turn
 * exceptions into 0 or false, GetRowCursor lets them pass, and GetSelectionOrAllCursor returns
 * them as numbers.
 */
#include "basin/params/modUtilsGeneral.h"

#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "framework/common/dCollection.h"
#include "platform/com/Error.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/SelectionSet.h"
#include "platform/gdb/Workspace.h"
#include "platform/host/Layer.h"
#include "platform/host/StandaloneTable.h"

#include <cmath>
#include <filesystem>

namespace basin::params::modUtilsGeneral
{

namespace
{

// Empty pieces are kept and there is at least one piece: "" gives one empty piece and "a=" gives
// "a" and "". Parse relies on this when it counts the pieces of a token.
std::vector<std::string> SplitAll(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::int16_t Parse(std::string_view sText, std::string& sCommand,
                   std::shared_ptr<framework::common::dCollection>& dParams, bool xmlRule)
{
    // Replaced before the text is looked at, so a caller that gets 0 for a text too long still
    // holds a new, empty collection and not the entries of an earlier call.
    dParams = std::make_shared<framework::common::dCollection>();
    try {
        if (sText.size() > kMaxRequestLength)
            return 0;
        const auto parts = SplitAll(sText, '|');
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string& part = parts[i];
            // Tested before the split at "=", because an XML declaration usually holds several "="
            // signs and would be dropped as no pair.
            if (xmlRule && part.find("<?xml") != std::string::npos) {
                // Drops the first four characters, the length of "xml=", whatever they are. As the
                // split at "|" came first, a "|" inside the document ends it: "xml=<?xml a|b=1"
                // stores "<?xml a" and then a separate entry b.
                dParams->Add(platform::com::Variant(part.size() > 4 ? part.substr(4) : ""), "xml");
                continue;
            }
            const auto pieces = SplitAll(part, '=');
            if (pieces.size() != 2)
                continue;
            dParams->Add(platform::com::Variant(pieces[1]), pieces[0]);
            // Position decides, not the key: "x=1|CMD=A" gives the command "1". If the first token
            // is skipped or is XML, the caller's text stays as it was.
            if (i == 0)
                sCommand = pieces[1];
        }
        // The count is capped at 32767 so that it fits the 16-bit result and cannot turn negative.
        return std::int16_t(std::min<std::int32_t>(dParams->Count(), 32767));
    } catch (const std::exception&) {
        return 0;
    }
}

std::shared_ptr<platform::gdb::Table> TableOf(const platform::host::Layer& layer)
{
    // A layer without a dataset gives null, which GetRowCursor takes as "leave the outputs alone";
    // a source that fails to open raises an error instead.
    if (layer.Source().dataset.empty())
        return nullptr;
    auto workspace = platform::gdb::Workspace::Open(layer.Source().workspace);
    if (layer.Kind() == platform::host::LayerKind::Feature)
        return workspace->OpenFeatureClass(layer.Source().dataset);
    return workspace->OpenTable(layer.Source().dataset);
}

// The selected rows of a table, or all of them when nothing is selected.
void RowsOf(platform::gdb::Table& table, const std::vector<std::int64_t>& selected,
            std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
            bool& bSelectedOnly)
{
    if (!selected.empty()) {
        // The new selection is emptied and then filled with the given ids, so the cursor holds
        // just these. The count below is the length of the id list, not a count of rows read.
        auto selection = table.Select();
        selection.Clear();
        selection.AddList(selected);
        pCursor = selection.Search(nullptr, false);
        lCount = std::int32_t(selected.size());
        bSelectedOnly = true;
        return;
    }
    // The cursor is assigned first, so a search that throws leaves the three outputs unchanged.
    pCursor = table.Search(nullptr, false);
    lCount = std::int32_t(table.RowCount());
    bSelectedOnly = false;
}

} // namespace

bool IsIntegerValue(const platform::com::Variant& value)
{
    try {
        // The 16-bit conversion loses a fraction, so 12.5 no longer equals its integer; a text
        // that is no number or a value out of range throws and counts as false.
        return value.ToDouble() == double(value.ToInteger());
    } catch (const std::exception&) {
        return false;
    }
}

bool IsFormLoaded(std::string_view sFormName)
{
    return Basinkit9Context::Instance().forms.IsLoaded(sFormName);
}

bool FileExists(std::string_view sPath)
{
    std::error_code error;
    // The overload with an error code reports a missing path through that code instead of
    // throwing. A folder with a readable date also gives true.
    [[maybe_unused]] const auto written =
        std::filesystem::last_write_time(std::filesystem::path(sPath), error);
    return !error;
}

void GetRowCursor(const platform::host::Layer& pLayer,
                  std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
                  bool& bSelectedOnly)
{
    // Returns without touching the outputs, so a caller must start with an empty cursor and test
    // it afterwards.
    if (pLayer.Kind() != platform::host::LayerKind::Feature)
        return;
    auto table = TableOf(pLayer);
    if (!table)
        return;
    RowsOf(*table, pLayer.Selection(), pCursor, lCount, bSelectedOnly);
}

void GetRowCursor(const platform::host::StandaloneTable& pTable,
                  std::unique_ptr<platform::gdb::Cursor>& pCursor, std::int32_t& lCount,
                  bool& bSelectedOnly)
{
    const auto& source = pTable.Source();
    auto workspace = platform::gdb::Workspace::Open(source.workspace);
    // A source without a dataset name falls back to the table's own name in the map.
    auto table = workspace->OpenTable(source.dataset.empty() ? pTable.Name() : source.dataset);
    RowsOf(*table, pTable.Selection(), pCursor, lCount, bSelectedOnly);
}

std::int16_t ParseSocketRequest(std::string_view sText, std::string& sCommand,
                                std::shared_ptr<framework::common::dCollection>& dParams)
{
    return Parse(sText, sCommand, dParams, true);
}

std::int16_t ParseKeyValueReply(std::string_view sText, std::string& sCommand,
                                std::shared_ptr<framework::common::dCollection>& dParams)
{
    return Parse(sText, sCommand, dParams, false);
}

} // namespace basin::params::modUtilsGeneral

namespace basin::params::modQuellithFunctions
{

float RoundToSignificantDigits(double x, std::int32_t n)
{
    const double a = std::abs(x);
    const bool negative = x < 0;
    // Zero has no logarithm; with 1.0 in its place the steps below still run and give 0.
    const double logarithm = a > 0 ? std::log(a) / std::log(10.0) : 1.0;
    const auto e = std::int64_t(std::trunc(logarithm));
    // Truncation goes toward zero, so the exponent of a value below 0.1 needs no extra 1 taken
    // off. With n = 2, 0.056 has e = -1 and k = 3 and stays 0.056, while 0.56 has e = 0 and k = 1
    // and becomes 0.6.
    const double k = e >= 0 ? double(n - e - 1) : double(n - e);
    const double p = std::pow(10.0, k);
    // Works on the magnitude, so halves move away from zero for negative numbers too; the sign is
    // put back afterwards.
    double r = std::trunc(a * p + 0.5) / p;
    if (negative)
        r = -r;
    return float(r);
}

std::int32_t GetSelectionOrAllCursor(const platform::host::Layer& pFeatureLayer,
                                     std::unique_ptr<platform::gdb::Cursor>& pCursor,
                                     std::int32_t& lCount)
{
    try {
        auto features = FeatureClassOfLayer(pFeatureLayer);
        // Caught in this same function, so the caller receives kNotFound as the return value and
        // keeps its old cursor and count.
        if (!features)
            throw platform::Error(platform::errors::kNotFound, "GetSelectionOrAllCursor",
                                  "The layer " + pFeatureLayer.Name() + " has no feature class.");
        if (!pFeatureLayer.Selection().empty()) {
            auto selection = features->Select();
            selection.Clear();
            selection.AddList(pFeatureLayer.Selection());
            pCursor = selection.Search(nullptr, false);
            lCount = std::int32_t(pFeatureLayer.Selection().size());
        } else {
            pCursor = features->Search(nullptr, false);
            lCount = std::int32_t(features->FeatureCount());
        }
        // The cursor is already set when 20003 is returned for an empty class, so callers must go
        // by the result and not by the pointer.
        return lCount == 0 ? 20003 : 0;
    } catch (const platform::Error& e) {
        return e.Number();
    } catch (const std::exception&) {
        return 20003;
    }
}

} // namespace basin::params::modQuellithFunctions
