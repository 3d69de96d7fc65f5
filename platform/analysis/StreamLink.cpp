#include "platform/analysis/StreamLink.h"

#include "platform/analysis/AnyGrid.h"
#include "platform/analysis/Cancel.h"
#include "platform/analysis/FlowGraph.h"
#include "platform/analysis/HydrologyInput.h"
#include "platform/analysis/Parallelism.h"
#include "platform/analysis/StreamNetwork.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <omp.h>

namespace platform::analysis
{
namespace detail
{
namespace
{

// What the labelling writes into the ids grid before the links get their numbers.
constexpr std::int32_t kOffNetwork = std::numeric_limits<std::int32_t>::lowest();
constexpr std::int32_t kInLink = 0; // a stream cell that continues the link above it
// The first cell of a link: the byte 0xff in the high byte, as kOffNetwork is 0x80 there, so a
// row of marks widens from bytes with one shift.
constexpr std::int32_t kFirst = std::int32_t(0xff000000u);
constexpr std::uint8_t kOffByte = 0x80, kInLinkByte = 0x00, kFirstByte = 0xff;

// Cells each thread gets at least. Marking a cell costs about a nanosecond on one core, so on a
// small grid one more thread to wake, and to wait for at the barriers when it is scheduled late,
// costs about as much as the rows it takes over (a million cells run fastest on about seven).
constexpr std::int64_t kCellsPerThread = std::int64_t(1) << 17;

int TeamSize(std::int64_t cells) { return OperatorThreadCount(cells, kCellsPerThread); }

void CheckInputs(const GridRef& streams, const raster::Grid<std::uint8_t>& dir,
                 const std::string& op)
{
    const std::string name = streams.Name("the stream raster");
    RequireCells(dir.Geometry(), op, "the flow direction raster");
    RequireCells(streams.Geometry(), op, name);
    RequireSameLattice(dir.Geometry(), "the flow direction raster", streams.Geometry(), name, op);
}

// Each labelling thread holds three consecutive rows of stream cells, padded by an empty cell at
// both ends: the mask (1 on a stream cell) and the direction codes of the stream cells (0 off the
// network), so that "neighbour k is a stream cell flowing into this one" is one byte comparison
// and a whole row is counted in a vectorised loop.
class RowWindow
{
  public:
    explicit RowWindow(std::int64_t cols) : m_width(std::size_t(cols) + 2), m_buffer(m_width * 8) {}
    std::uint8_t* Mask(int slot) { return m_buffer.data() + m_width * std::size_t(slot) + 1; }
    std::uint8_t* Codes(int slot) { return m_buffer.data() + m_width * std::size_t(3 + slot) + 1; }
    std::uint8_t* Firsts() { return m_buffer.data() + m_width * 6; }
    std::uint8_t* Marks() { return m_buffer.data() + m_width * 7; }

  private:
    std::size_t m_width;
    std::vector<std::uint8_t> m_buffer;
};

// Stream cells straight from the inputs: data cells other than 0 whose direction has data.
template <class T> class TypedStreams
{
  public:
    TypedStreams(const raster::Grid<T>& streams, const raster::Grid<std::uint8_t>& dir)
        : m_values(streams.Data()), m_dir(dir.Data()), m_cols(dir.Cols()),
          m_hasNoData(streams.NoData().has_value()), m_noData(streams.NoData().value_or(T{}))
    {
    }

    void MaskRow(std::int64_t r, std::uint8_t* mask) const
    {
        const T* v = m_values + r * m_cols;
        const std::uint8_t* d = m_dir + r * m_cols;
        const TypedStreams self = *this; // in registers: the byte stores could alias the members
#pragma omp simd
        for (std::int64_t c = 0; c < m_cols; ++c)
            mask[c] = self.Is(v[c], d[c]) ? 1 : 0;
    }

    void Row(std::int64_t r, std::uint8_t* mask, std::uint8_t* codes) const
    {
        const T* v = m_values + r * m_cols;
        const std::uint8_t* d = m_dir + r * m_cols;
        const TypedStreams self = *this;
#pragma omp simd
        for (std::int64_t c = 0; c < m_cols; ++c) {
            const bool stream = self.Is(v[c], d[c]);
            mask[c] = stream ? 1 : 0;
            codes[c] = stream ? d[c] : 0;
        }
    }

  private:
    // Without branches, so that the row loops vectorise.
    bool Is(T v, std::uint8_t d) const
    {
        bool data = !(m_hasNoData & (v == m_noData));
        if constexpr (std::is_floating_point_v<T>)
            data &= v - v == T(0); // NaN and the infinities are NoData in a float grid
        return data & (v != T(0)) & (d != d8::kNoData);
    }

    const T* m_values;
    const std::uint8_t* m_dir;
    std::int64_t m_cols;
    bool m_hasNoData;
    T m_noData;
};

// The number of ones in a row of 0/1 bytes: eight at a time, summed by one multiplication.
std::int64_t CountSet(const std::uint8_t* bytes, std::int64_t cols)
{
    std::int64_t count = 0, c = 0;
    for (; c + 8 <= cols; c += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + c, sizeof word);
        count += std::int64_t((word * 0x0101010101010101u) >> 56);
    }
    for (; c < cols; ++c)
        count += bytes[c];
    return count;
}

// Calls fn(c) for every column with bytes[c] != 0, skipping 32 zero bytes at a time (stream
// cells are a few percent of a grid, first cells of links far fewer).
template <class Fn> void ForEachSet(const std::uint8_t* bytes, std::int64_t cols, Fn&& fn)
{
    constexpr std::int64_t kBlock = 32;
    for (std::int64_t b = 0; b < cols; b += kBlock) {
        const std::int64_t end = std::min(b + kBlock, cols);
        if (end - b == kBlock) {
            std::uint64_t words[4];
            std::memcpy(words, bytes + b, sizeof words);
            if ((words[0] | words[1] | words[2] | words[3]) == 0)
                continue;
        }
        for (std::int64_t c = b; c < end; ++c)
            if (bytes[c])
                fn(c);
    }
}

// Marks rows [begin, end) of ids off the network, in a link or first in a link, appends the first
// cells to firsts in row-major order and returns the number of stream cells.
template <class Streams>
std::int64_t MarkRows(const Streams& streams, std::int64_t rows, std::int64_t cols,
                      std::int64_t begin, std::int64_t end, std::int32_t* ids,
                      std::vector<std::int64_t>& firsts, CancelPoints& cancel)
{
    if (begin >= end)
        return 0;
    RowWindow window(cols);
    std::uint8_t *first = window.Firsts(), *marks = window.Marks();
    auto load = [&](std::int64_t r, int slot) {
        if (r >= 0 && r < rows) {
            streams.Row(r, window.Mask(slot), window.Codes(slot));
        } else {
            std::memset(window.Mask(slot), 0, std::size_t(cols));
            std::memset(window.Codes(slot), 0, std::size_t(cols));
        }
    };
    int above = 0, here = 1, below = 2;
    load(begin - 1, above);
    load(begin, here);
    std::int64_t streamCount = 0;
    for (std::int64_t r = begin; r < end; ++r) {
        if (cancel.Stopped())
            break;
        load(r + 1, below);
        const std::uint8_t* mask = window.Mask(here);
        const std::uint8_t *up = window.Codes(above), *mid = window.Codes(here),
                           *down = window.Codes(below);
        std::int32_t* row = ids + r * cols;
        // A neighbour flows in when its code points back at this cell: the east one flows west,
        // the south-east one north-west, and so on round the compass.
#pragma omp simd
        for (std::int64_t c = 0; c < cols; ++c) {
            const auto inflow =
                std::uint8_t((mid[c + 1] == d8::kWest) + (down[c + 1] == d8::kNorthWest) +
                             (down[c] == d8::kNorth) + (down[c - 1] == d8::kNorthEast) +
                             (mid[c - 1] == d8::kEast) + (up[c - 1] == d8::kSouthEast) +
                             (up[c] == d8::kSouth) + (up[c + 1] == d8::kSouthWest));
            const std::uint8_t starts = mask[c] & (inflow != 1);
            first[c] = starts;
            marks[c] = mask[c] ? (starts ? kFirstByte : kInLinkByte) : kOffByte;
        }
        // Widening in a loop of its own keeps the loop above on bytes.
#pragma omp simd
        for (std::int64_t c = 0; c < cols; ++c)
            row[c] = std::int32_t(std::uint32_t(marks[c]) << 24);
        streamCount += CountSet(mask, cols);
        ForEachSet(first, cols, [&](std::int64_t c) { firsts.push_back(r * cols + c); });
        const int rolled = above;
        above = here;
        here = below;
        below = rolled;
    }
    return streamCount;
}

// Gives the link that starts at `start` its id, down to the cell before the next link or the end
// of the network, and returns the number of cells numbered. The starts are read while their own
// walk may number them, hence the atomic accesses (relaxed: plain moves on x86).
std::int64_t NumberLink(const raster::Grid<std::uint8_t>& dir, std::int32_t* ids,
                        std::int64_t start, std::int32_t id)
{
    const std::int64_t cols = dir.Cols();
    std::atomic_ref(ids[start]).store(id, std::memory_order_relaxed);
    std::int64_t numbered = 1, r = start / cols, c = start % cols;
    while (Downstream(dir, r, c)) {
        std::atomic_ref cell(ids[r * cols + c]);
        if (cell.load(std::memory_order_relaxed) != kInLink)
            break;
        cell.store(id, std::memory_order_relaxed);
        ++numbered;
    }
    return numbered;
}

// One pass marks the cells and lists the first cells of each thread's band of rows; the bands in
// thread order are row-major order, which numbers the links. A second pass walks down from every
// first cell. Every cell below a first cell has exactly one stream cell upstream, so no two walks
// meet and the ids do not depend on the thread count.
template <class Streams>
Links NumberLinks(const raster::Grid<std::uint8_t>& dir, const Streams& streams,
                  const std::string& op)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    Links links{raster::Grid<std::int32_t>::Uninitialized(dir.Geometry(), kOffNetwork), {}};
    std::int32_t* ids = links.ids.Data();
    const int team = TeamSize(dir.CellCount());
    std::vector<std::int64_t> offsets(std::size_t(team) + 1, 0);
    std::int64_t streamCount = 0, numbered = 0;
    bool tooMany = false, stopped = false;
    std::atomic<bool> outOfMemory = false;
    CancelPoints cancel(op);
#pragma omp parallel num_threads(team) if (team > 1) reduction(+ : streamCount)
    {
        const int t = omp_get_thread_num(), threads = omp_get_num_threads();
        std::vector<std::int64_t> firsts;
        // An exception must not leave the parallel region: a thread that cannot get its memory
        // says so and still meets the others at the barriers.
        try {
            streamCount += MarkRows(streams, rows, cols, rows * t / threads,
                                    rows * (t + 1) / threads, ids, firsts, cancel);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        offsets[std::size_t(t) + 1] = std::int64_t(firsts.size());
#pragma omp barrier
#pragma omp single
        {
            for (int k = 0; k < threads; ++k)
                offsets[std::size_t(k) + 1] += offsets[std::size_t(k)];
            tooMany = offsets[std::size_t(threads)] > std::numeric_limits<std::int32_t>::max();
            // Decided here, once for all threads: they must agree on the barrier below.
            stopped = cancel.Stopped();
            try {
                if (!tooMany && !outOfMemory && !stopped)
                    links.starts.resize(std::size_t(offsets[std::size_t(threads)]));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        }
        if (!tooMany && !outOfMemory && !stopped) {
            std::copy(firsts.begin(), firsts.end(),
                      links.starts.begin() + std::ptrdiff_t(offsets[std::size_t(t)]));
#pragma omp barrier
            const auto count = std::int64_t(links.starts.size());
#pragma omp for schedule(dynamic, 32) reduction(+ : numbered)
            for (std::int64_t k = 0; k < count; ++k)
                if (!cancel.Stopped())
                    numbered +=
                        NumberLink(dir, ids, links.starts[std::size_t(k)], std::int32_t(k + 1));
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    cancel.Check();
    if (tooMany)
        HydrologyError(errors::kNotSupported, op, "there are more links than int32 holds.");
    if (numbered != streamCount)
        HydrologyError(errors::kInvalidArgument, op, "the flow direction raster contains a cycle.");
    return links;
}

} // namespace

StreamCells FindStreamCells(const GridRef& streams, const raster::Grid<std::uint8_t>& dir,
                            const std::string& op, bool withValues)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    CheckInputs(streams, dir, op);
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    StreamCells cells{raster::detail::CellBuffer<std::uint8_t>(std::size_t(dir.CellCount())), {}};
    // An int32 raster's cells serve as they are: a copy of them took a third of the peak memory
    // of drainage lines. Otherwise every cell is written below, on all threads: no pass clears
    // the values first.
    const auto* int32Cells = std::get_if<const raster::Grid<std::int32_t>*>(&streams.Get());
    const bool copyValues = withValues && !int32Cells;
    if (withValues && int32Cells)
        cells.valueOf = (*int32Cells)->Data();
    if (copyValues) {
        cells.values = raster::detail::CellBuffer<std::int32_t>(std::size_t(dir.CellCount()));
        cells.valueOf = cells.values.data();
    }
    std::uint8_t* mask = cells.isStream.data();
    std::int32_t* values = cells.values.data();
    const int team = TeamSize(rows * cols);
    CancelPoints cancel(op);
    std::visit(
        [&](auto g) {
            const TypedStreams isStream(*g, dir);
            const auto* v = g->Data();
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            for (std::int64_t r = 0; r < rows; ++r) {
                if (cancel.Stopped())
                    continue;
                isStream.MaskRow(r, mask + r * cols);
                if (!copyValues)
                    continue;
                for (std::int64_t i = r * cols; i < (r + 1) * cols; ++i)
                    values[i] = mask[i] ? std::int32_t(v[i]) : 0;
            }
        },
        streams.Get());
    cancel.Check();
    return cells;
}

// The rule of MarkRows, cell by cell, and a change of value: a stream cell starts a link unless
// exactly one stream cell flows into it and, with values, that one has the same value. Each thread
// lists the starts of its band of rows; the marks go in once every thread has read the mask.
LinkStarts FindLinkStarts(const raster::Grid<std::uint8_t>& dir, StreamCells& streams,
                          bool splitOnValue, const std::string& op)
{
    const WorkThreadsScope workThreads(dir.CellCount());
    const std::int64_t rows = dir.Rows(), cols = dir.Cols();
    std::uint8_t* mask = streams.isStream.data();
    const std::uint8_t* codes = dir.Data();
    const std::int32_t* values = splitOnValue ? streams.valueOf : nullptr;
    const int team = TeamSize(dir.CellCount());
    std::vector<std::vector<std::int64_t>> bands(std::size_t(std::max(team, 1)));
    std::int64_t streamCount = 0;
    std::atomic<bool> outOfMemory = false;
    CancelPoints cancel(op);
#pragma omp parallel num_threads(team) if (team > 1) reduction(+ : streamCount)
    {
        const int t = omp_get_thread_num(), threads = omp_get_num_threads();
        std::vector<std::int64_t>& firsts = bands[std::size_t(t)];
        // An exception must not leave the parallel region.
        try {
            for (std::int64_t r = rows * t / threads; r < rows * (t + 1) / threads; ++r) {
                if (cancel.Stopped())
                    break;
                streamCount += CountSet(mask + r * cols, cols);
                ForEachSet(mask + r * cols, cols, [&](std::int64_t c) {
                    const std::int64_t i = r * cols + c;
                    int inflow = 0;
                    std::int64_t from = -1;
                    for (std::size_t k = 0; k < 8; ++k) {
                        const std::int64_t nr = r + d8::kRow[k], nc = c + d8::kCol[k];
                        if (nr < 0 || nc < 0 || nr >= rows || nc >= cols)
                            continue;
                        const std::int64_t n = nr * cols + nc;
                        if (mask[n] && codes[n] == d8::kCode[std::size_t(d8::Opposite(int(k)))] &&
                            inflow++ == 0)
                            from = n;
                    }
                    if (inflow != 1 || (values && values[from] != values[i]))
                        firsts.push_back(i);
                });
            }
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        throw std::bad_alloc();
    cancel.Check();
    LinkStarts result;
    result.streamCount = streamCount;
    for (const auto& band : bands)
        result.starts.insert(result.starts.end(), band.begin(), band.end());
    if (result.starts.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        HydrologyError(errors::kNotSupported, op, "there are more links than int32 holds.");
    for (const std::int64_t i : result.starts)
        mask[i] |= 2;
    return result;
}

} // namespace detail

raster::Grid<std::int32_t> StreamLink(const GridRef& streams, const raster::Grid<std::uint8_t>& dir)
{
    const std::string op = "Stream link";
    detail::CheckInputs(streams, dir, op);
    return std::visit(
        [&](auto g) { return detail::NumberLinks(dir, detail::TypedStreams(*g, dir), op).ids; },
        streams.Get());
}

} // namespace platform::analysis
