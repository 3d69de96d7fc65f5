#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::db
{
class Connection;
}
namespace platform::gdb
{
class FeatureClass;
}
namespace platform::host
{
class CancelTracker;
}

namespace platform::com
{
class Variant;
}

namespace timeseries
{

/// An identifier bound to a statement: a Long when it fits, else a Double.
platform::com::Variant IdValue(long long id);

/// One piece of the intersection under a To area: its From area and its two area shares.
struct TransferPiece {
    long long keyFrom = 0;
    double pctFrom = 0;
    double pctTo = 0;
};

/// The names of a series table as the statements use them (resolved and quoted).
struct SeriesColumns {
    std::string table;
    std::string featureId;
    std::string typeId;
    std::string dateTime;
    std::string value;
};

/// How a To area's value at a step is formed from its pieces: intensive quantities (a depth, a
/// concentration) as the mean weighted by the To shares, sum(v * PCTTO) / sum(PCTTO); extensive
/// ones (a volume) as the amounts the pieces carry, sum(v * PCTFROM). Pieces without a value at
/// the step take no part; a step no piece has a value at gives Null.
enum class Weighting { Intensive, Extensive };

/// The area-weighted transfer of one series type, shared by the engine method and the command.
class ValueTransfer
{
  public:
    /// The pieces of each To key, read once from the intersection class. When byFromKey is set
    /// a second piece with the same From key under one To area is left out (the command's rule).
    static std::unordered_map<long long, std::vector<TransferPiece>>
    ReadPieces(platform::gdb::FeatureClass& pieces, bool byFromKey);

    /// The To keys in the cursor order of the To class (Null keys refused).
    static std::vector<long long> ReadToKeys(platform::gdb::FeatureClass& to, int keyField);

    /// One target row: the value (Null when no piece has one), the step, the To key, the type.
    using RowSink = std::function<void(const platform::com::Variant& value, const std::string& step,
                                       long long toKey, long long typeId)>;
    /// A sink inserting the rows into a table of the store by its stored column names (value,
    /// step, feature key, type).
    static RowSink InsertInto(platform::db::Connection& connection, const std::string& table,
                              const std::vector<std::string>& columns);

    /// Hands one row per To key and step of the type to the sink, the From series read from the
    /// store. Returns false when the tracker saw Esc (the caller then throws the rows away).
    /// Throws platform::Error on a failure.
    static bool Run(platform::db::Connection& connection, const SeriesColumns& source,
                    const RowSink& sink, long long typeId, const std::vector<std::string>& steps,
                    const std::vector<long long>& toKeys,
                    const std::unordered_map<long long, std::vector<TransferPiece>>& pieces,
                    Weighting weighting, platform::host::CancelTracker& cancel,
                    const std::function<void(std::size_t, std::size_t, long long)>& progress = {});
};

} // namespace timeseries
