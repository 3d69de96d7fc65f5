#include "platform/analysis/FlatCodeRow.h"

#include <immintrin.h>

// 2 T - A needs 17 bits, but only its differences between neighbours in one flat are compared,
// and those lie within -3..3: T and A are counts of steps, so neighbours' counts differ by at most
// one (and A is 0 all over a flat without higher neighbours). Taken modulo 2^16, a difference read
// as a signed 16-bit number is therefore the true one, and sixteen cells fit one register instead
// of eight.

namespace platform::analysis::detail
{
namespace
{

#define FLAT_CODES_TARGET __attribute__((target("avx2"), always_inline)) inline

FLAT_CODES_TARGET __m256i Load16(const std::uint16_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// 2 T - A of sixteen cells from `at`, modulo 2^16, a far A counting 0.
FLAT_CODES_TARGET __m256i Values(const std::uint16_t* towards, const std::uint16_t* away,
                                 std::int64_t at)
{
    const __m256i t = Load16(towards + at), a = Load16(away + at);
    const __m256i far = _mm256_set1_epi16(-1);
    return _mm256_sub_epi16(_mm256_add_epi16(t, t),
                            _mm256_andnot_si256(_mm256_cmpeq_epi16(a, far), a));
}

__attribute__((target("avx2"))) std::int64_t Row(std::uint8_t* d, const std::uint8_t* innerRow,
                                                 std::int64_t rowStart,
                                                 const std::uint16_t* towards,
                                                 const std::uint16_t* away, std::int64_t cols,
                                                 std::int64_t from, std::int64_t to)
{
    // Neighbours in code order: E, SE, S, SW, W, NW, N, NE.
    const std::int64_t offset[8] = {1, cols + 1, cols, cols - 1, -1, -cols - 1, -cols, -cols + 1};
    const __m256i far = _mm256_set1_epi16(-1), one = _mm256_set1_epi16(1);
    std::int64_t i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(innerRow + (i - rowStart)));
        if (_mm_testz_si128(bytes, bytes))
            continue; // no cell with neighbours in its flat
        const __m256i bits = _mm256_cvtepu8_epi16(bytes);
        const __m256i centre = Values(towards, away, i);
        __m256i best = _mm256_setzero_si256(), code = _mm256_setzero_si256();
        for (int k = 0; k < 8; ++k) {
            const __m256i bit = _mm256_set1_epi16(std::int16_t(1 << k));
            const __m256i fall = _mm256_sub_epi16(Values(towards, away, i + offset[k]), centre);
            const __m256i take =
                _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_and_si256(bits, bit), bit),
                                 _mm256_cmpgt_epi16(best, fall));
            code = _mm256_blendv_epi8(code, bit, take);
            best = _mm256_blendv_epi8(best, fall, take);
        }
        // Written without a branch per cell: drained cells and those without an outlet keep
        // their code, those next to an outlet get theirs later.
        const __m256i self = _mm256_cvtepu8_epi16(
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i))),
                      t = Load16(towards + i);
        const __m256i keep =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(bits, _mm256_setzero_si256()),
                                            _mm256_cmpeq_epi16(t, far)),
                            _mm256_cmpeq_epi16(t, one));
        const __m256i kept = _mm256_blendv_epi8(code, self, keep);
        // Lanes of at most 128 as bytes, in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(kept, kept), 0b1000);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm256_castsi256_si128(packed));
    }
    return i;
}

} // namespace

bool FlatCodeRowAvailable() { return __builtin_cpu_supports("avx2"); }

std::int64_t FlatCodeRow(std::uint8_t* d, const std::uint8_t* innerRow, std::int64_t rowStart,
                         const std::uint16_t* towards, const std::uint16_t* away, std::int64_t cols,
                         std::int64_t from, std::int64_t to)
{
    return Row(d, innerRow, rowStart, towards, away, cols, from, to);
}

} // namespace platform::analysis::detail
