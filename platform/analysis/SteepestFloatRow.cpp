#include "platform/analysis/SteepestFloatRow.h"

#include "platform/analysis/D8.h"

#include <algorithm>
#include <immintrin.h>

// The portable loop of the flow direction converts each cell to float64 on its own and writes
// codes byte by byte from 64-bit lanes; here the conversions are single instructions, the codes
// are chosen as float64 values by blends and packed to bytes at the end, and the neighbours of
// the same elevation are found in float, eight lanes at a time: for finite floats a == b exactly
// when their difference in float64 is 0 (the difference of two distinct floats is never too
// small for a float64), which is the test the portable loop makes.

namespace platform::analysis::detail
{
namespace
{

#define STEEPEST_TARGET __attribute__((target("avx2"), always_inline)) inline

STEEPEST_TARGET __m256d Load4(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }

// All ones where `drop` equals `best`.
STEEPEST_TARGET __m256d Is(__m256d drop, __m256d best)
{
    return _mm256_cmp_pd(drop, best, _CMP_EQ_OQ);
}

// 1 << k in the lanes of the eight cells from `zc` whose neighbours from `p` have their elevation.
STEEPEST_TARGET __m256i Bit(__m256 zc, const float* p, int k)
{
    return _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(zc, _mm256_loadu_ps(p), _CMP_EQ_OQ)),
                            _mm256_set1_epi32(1 << k));
}

// The codes of four cells: that of the first neighbour in code order whose drop is the steepest,
// 0 when none is lower. As four int32 lanes.
// The factors of a row's drops, as lanes.
struct Factors {
    __m256d southEast, south, northWest, north;
};

STEEPEST_TARGET __m128i Codes4(const float* up, const float* mid, const float* dn, const Factors& f)
{
    const __m256d zc = Load4(mid);
    // East and west have the factor 1, which changes nothing.
    const __m256d e = _mm256_sub_pd(zc, Load4(mid + 1));
    const __m256d se = _mm256_mul_pd(_mm256_sub_pd(zc, Load4(dn + 1)), f.southEast);
    const __m256d s = _mm256_mul_pd(_mm256_sub_pd(zc, Load4(dn)), f.south);
    const __m256d sw = _mm256_mul_pd(_mm256_sub_pd(zc, Load4(dn - 1)), f.southEast);
    const __m256d w = _mm256_sub_pd(zc, Load4(mid - 1));
    const __m256d nw = _mm256_mul_pd(_mm256_sub_pd(zc, Load4(up - 1)), f.northWest);
    const __m256d n = _mm256_mul_pd(_mm256_sub_pd(zc, Load4(up)), f.north);
    const __m256d ne = _mm256_mul_pd(_mm256_sub_pd(zc, Load4(up + 1)), f.northWest);
    // Without NaN the order of the maxima does not change the maximum.
    const __m256d best = _mm256_max_pd(_mm256_max_pd(_mm256_max_pd(e, se), _mm256_max_pd(s, sw)),
                                       _mm256_max_pd(_mm256_max_pd(w, nw), _mm256_max_pd(n, ne)));
    // The last blend wins: from the last code in code order to the first.
    __m256d code = _mm256_and_pd(Is(ne, best), _mm256_set1_pd(d8::kNorthEast));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kNorth), Is(n, best));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kNorthWest), Is(nw, best));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kWest), Is(w, best));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kSouthWest), Is(sw, best));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kSouth), Is(s, best));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kSouthEast), Is(se, best));
    code = _mm256_blendv_pd(code, _mm256_set1_pd(d8::kEast), Is(e, best));
    code = _mm256_and_pd(code, _mm256_cmp_pd(best, _mm256_setzero_pd(), _CMP_GT_OQ));
    return _mm256_cvttpd_epi32(code);
}

// The neighbours of eight cells that have their elevation, as bits in code order in int32 lanes.
STEEPEST_TARGET __m256i Level8(const float* up, const float* mid, const float* dn)
{
    const __m256 zc = _mm256_loadu_ps(mid);
    const __m256i a = _mm256_or_si256(Bit(zc, mid + 1, 0), Bit(zc, dn + 1, 1));
    const __m256i b = _mm256_or_si256(Bit(zc, dn, 2), Bit(zc, dn - 1, 3));
    const __m256i c = _mm256_or_si256(Bit(zc, mid - 1, 4), Bit(zc, up - 1, 5));
    const __m256i d = _mm256_or_si256(Bit(zc, up, 6), Bit(zc, up + 1, 7));
    return _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
}

// Eight int32 lanes of at most 255 as eight bytes.
STEEPEST_TARGET __m128i Bytes8(__m128i low, __m128i high)
{
    const __m128i halves = _mm_packus_epi32(low, high);
    return _mm_packus_epi16(halves, halves);
}

__attribute__((target("avx2"))) std::int64_t Rows(const float* up, const float* mid,
                                                  const float* dn, std::uint8_t* out,
                                                  std::uint8_t* same, std::int64_t from,
                                                  std::int64_t to, const double* factor)
{
    if (to - from < 8)
        return from;
    const Factors f{_mm256_set1_pd(factor[1]), _mm256_set1_pd(factor[2]), _mm256_set1_pd(factor[5]),
                    _mm256_set1_pd(factor[6])};
    // The last eight end at `to`, over cells done already where fewer are left: they come out
    // the same again.
    for (std::int64_t c = from;; c += 8) {
        c = std::min(c, to - 8);
        const __m128i codes = Bytes8(Codes4(up + c, mid + c, dn + c, f),
                                     Codes4(up + c + 4, mid + c + 4, dn + c + 4, f));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), codes);
        const __m256i level = Level8(up + c, mid + c, dn + c);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(same + c),
                         Bytes8(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1)));
        if (c == to - 8)
            return to;
    }
}

} // namespace

bool SteepestFloatRowAvailable() { return __builtin_cpu_supports("avx2"); }

std::int64_t SteepestFloatRow(const float* up, const float* mid, const float* dn, std::uint8_t* out,
                              std::uint8_t* same, std::int64_t from, std::int64_t to,
                              const double* factor)
{
    return Rows(up, mid, dn, out, same, from, to, factor);
}

} // namespace platform::analysis::detail
