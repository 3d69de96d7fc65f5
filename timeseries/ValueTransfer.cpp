/*
 * Computes area-weighted values for To areas from the series of the From areas they intersect.
 * ReadPieces and ReadToKeys load the geometry side into memory, and Run then reads the series in
 * one query and passes a row per To key and step to a sink. The sink decides where rows go, so the
 * calculation does not depend on the target. Keys from the tables are rounded to whole numbers
 * alike on every path, which is what lets them match.
 */
#include "timeseries/ValueTransfer.h"

#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/db/Connection.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/Row.h"
#include "platform/host/CancelTracker.h"
#include "platform/ui/MsgBox.h"

#include <cmath>
#include <limits>
#include <set>

namespace timeseries
{

using platform::com::Variant;

namespace
{

// Keys may arrive as doubles, so they are rounded, not cut: 41.9999 becomes 42, where a plain cast
// would give 41.
long long KeyOf(const Variant& value, const std::string& what)
{
    if (value.IsNull())
        throw platform::Error(platform::errors::kInvalidUseOfNull, "TSProcessor",
                              what + " is Null");
    return static_cast<long long>(std::llround(value.ToDouble()));
}

} // namespace

Variant IdValue(long long id)
{
    // The limits are inclusive: 2147483647 is still a Long, 2147483648 becomes a Double.
    if (id >= INT32_MIN && id <= INT32_MAX)
        return Variant(static_cast<std::int32_t>(id));
    return Variant(static_cast<double>(id));
}

std::unordered_map<long long, std::vector<TransferPiece>>
ValueTransfer::ReadPieces(platform::gdb::FeatureClass& pieces, bool byFromKey)
{
    // The columns are looked up once for the whole scan; the caller must have made sure that all
    // four exist.
    const int keyFrom = pieces.FindField("KEYFROM");
    const int keyTo = pieces.FindField("KEYTO");
    const int pctFrom = pieces.FindField("PCTFROM");
    const int pctTo = pieces.FindField("PCTTO");
    std::unordered_map<long long, std::vector<TransferPiece>> byTo;
    std::set<std::pair<long long, long long>> seen;
    auto cursor = pieces.Search();
    while (auto piece = cursor->NextRow()) {
        const Variant to = piece->Value(keyTo);
        const Variant from = piece->Value(keyFrom);
        // A piece no area holds (its keys Null) belongs to no To area and carries nothing.
        if (to.IsNull() || from.IsNull())
            continue;
        TransferPiece entry;
        entry.keyFrom = KeyOf(from, "KEYFROM");
        const Variant shareFrom = piece->Value(pctFrom);
        const Variant shareTo = piece->Value(pctTo);
        // A Null share counts as 0, so the piece stays in the list but adds no weight.
        entry.pctFrom = shareFrom.IsNull() ? 0.0 : shareFrom.ToDouble();
        entry.pctTo = shareTo.IsNull() ? 0.0 : shareTo.ToDouble();
        const long long toKey = KeyOf(to, "KEYTO");
        // The set holds (To, From) pairs after rounding, and the first piece of a pair in cursor
        // order is the one kept.
        if (byFromKey && !seen.insert({toKey, entry.keyFrom}).second)
            continue;
        byTo[toKey].push_back(entry);
    }
    return byTo;
}

// Repeated keys are not merged: a key found on two features appears twice, and Run then gives it
// two sets of rows.
std::vector<long long> ValueTransfer::ReadToKeys(platform::gdb::FeatureClass& to, int keyField)
{
    std::vector<long long> keys;
    auto cursor = to.Search();
    while (auto feature = cursor->NextRow())
        keys.push_back(KeyOf(feature->Value(keyField),
                             "the key of the To feature " + std::to_string(feature->OID())));
    return keys;
}

ValueTransfer::RowSink ValueTransfer::InsertInto(platform::db::Connection& connection,
                                                 const std::string& table,
                                                 const std::vector<std::string>& columns)
{
    // The connection is captured by reference and must outlive the sink; the table and column
    // names are copied.
    return [&connection, table, columns](const Variant& value, const std::string& step,
                                         long long toKey, long long typeId) {
        // The values are positional, so columns must be given as value, step, key, type.
        connection.Insert(table, columns, {value, Variant(step), IdValue(toKey), IdValue(typeId)});
    };
}

bool ValueTransfer::Run(platform::db::Connection& connection, const SeriesColumns& source,
                        const RowSink& sink, long long typeId,
                        const std::vector<std::string>& steps, const std::vector<long long>& toKeys,
                        const std::unordered_map<long long, std::vector<TransferPiece>>& pieces,
                        Weighting weighting, platform::host::CancelTracker& cancel,
                        const std::function<void(std::size_t, std::size_t, long long)>& progress)
{
    // The From series the pieces need, read in one pass: each From key's values by step
    // position (NaN where it has none; the first of two rows of one step wins).
    std::unordered_map<std::string, std::size_t> stepIndex;
    for (std::size_t i = 0; i < steps.size(); ++i)
        stepIndex.emplace(steps[i], i);
    std::unordered_map<long long, std::vector<double>> series;
    // Registers each needed From key with an empty list. Source rows of other keys can then be
    // skipped, and the at() lookup below always finds its key.
    for (const auto& [toKey, list] : pieces)
        for (const auto& piece : list)
            series.try_emplace(piece.keyFrom);
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Table and column names are joined into the text and must come quoted; the type is bound as a
    // parameter.
    auto rows = connection.Query("SELECT " + source.featureId + ", " + source.dateTime + ", " +
                                     source.value + " FROM " + source.table + " WHERE " +
                                     source.typeId + " = ?",
                                 {IdValue(typeId)});
    for (; !rows->IsEOF(); rows->MoveNext()) {
        const Variant key = rows->Value(0);
        const Variant step = rows->Value(1);
        const Variant value = rows->Value(2);
        if (key.IsNull() || step.IsNull() || value.IsNull())
            continue;
        const auto found = series.find(static_cast<long long>(std::llround(key.ToDouble())));
        if (found == series.end())
            continue;
        const auto position = stepIndex.find(step.ToString());
        if (position == stepIndex.end())
            continue;
        auto& values = found->second;
        // The list is sized on the first usable row, so a list still empty means the From key has
        // no values at all.
        if (values.empty())
            values.assign(steps.size(), none);
        if (std::isnan(values[position->second]))
            values[position->second] = value.ToDouble();
    }
    // The query is closed before the first sink call, as the sink may insert through this same
    // connection.
    rows.reset();

    const std::vector<double> noSeries;
    std::size_t done = 0;
    for (const long long toKey : toKeys) {
        // Checked between areas, so a cancel never leaves an area with only some of its steps
        // handed over.
        if (!cancel.Continue())
            return false;
        ++done;
        if (progress)
            progress(done, toKeys.size(), toKey);
        const auto found = pieces.find(toKey);
        for (std::size_t s = 0; s < steps.size(); ++s) {
            double sumV = 0, sumW = 0;
            bool any = false;
            // A To key without pieces still gets its row per step, with Null as the value.
            if (found != pieces.end())
                for (const auto& piece : found->second) {
                    const auto& values = series.at(piece.keyFrom);
                    if (values.empty() || std::isnan(values[s]))
                        continue;
                    any = true;
                    // Take values 2 and 4 with PCTTO 0.25 and 0.75: the intensive result is (0.5 +
                    // 3) / 1 = 3.5. If the second piece has no value it is 0.5 / 0.25 = 2. With
                    // PCTFROM 0.5 and 0.1 the extensive result is 1 + 0.4 = 1.4.
                    if (weighting == Weighting::Intensive)
                        sumV += values[s] * piece.pctTo;
                    else
                        sumV += values[s] * piece.pctFrom;
                    sumW += piece.pctTo;
                }
            // The value stays Null unless a case below applies. Extensive tests the flag, since a
            // sum of 0 can be a real amount; Intensive tests the weight, which also prevents a
            // division by zero.
            Variant value = Variant::Null();
            if (weighting == Weighting::Extensive && any)
                value = Variant(sumV);
            else if (weighting == Weighting::Intensive && sumW != 0)
                value = Variant(sumV / sumW);
            sink(value, steps[s], toKey, typeId);
        }
    }
    return true;
}

} // namespace timeseries
