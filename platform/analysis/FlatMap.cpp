#include "platform/analysis/FlatMap.h"

#include <immintrin.h>

namespace platform::analysis::detail
{
namespace
{

#define FLAT_MAP_TARGET __attribute__((target("avx2"), always_inline)) inline

// The low 32 bits of `bits` as 32 bytes, 0xFF where the bit is set, the lowest first.
FLAT_MAP_TARGET __m256i Expand(std::uint64_t bits)
{
    const __m256i byteOf = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bitOf = _mm256_set1_epi64x(std::int64_t(0x8040201008040201ull));
    // Each 128-bit half holds the four bytes, which the shuffle takes within its half.
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(std::int32_t(bits)), byteOf);
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bitOf), bitOf);
}

FLAT_MAP_TARGET __m256i Code(std::uint64_t bits, int code)
{
    return _mm256_and_si256(Expand(bits), _mm256_set1_epi8(char(code)));
}

// FlatMap::InnerRow thirty-two cells at a time (at least thirty-two of them).
__attribute__((target("avx2"))) void InnerRow32(const FlatMap& map, std::int64_t r,
                                                std::int64_t from, std::int64_t to,
                                                std::uint8_t* out)
{
    for (std::int64_t c = from;; c += 32) {
        c = std::min(c, to - 32);
        const std::uint64_t up = map.Window(r - 1, c), mid = map.Window(r, c),
                            down = map.Window(r + 1, c);
        __m256i inner;
        if ((mid & (std::uint64_t(0xFFFFFFFF) << 1)) == 0) {
            inner = _mm256_setzero_si256();
        } else {
            // Neighbours in code order: E, SE, S, SW, W, NW, N, NE.
            const __m256i near = _mm256_or_si256(
                _mm256_or_si256(_mm256_or_si256(Code(mid >> 2, 1), Code(down >> 2, 2)),
                                _mm256_or_si256(Code(down >> 1, 4), Code(down, 8))),
                _mm256_or_si256(_mm256_or_si256(Code(mid, 16), Code(up, 32)),
                                _mm256_or_si256(Code(up >> 1, 64), Code(up >> 2, 128))));
            inner = _mm256_and_si256(near, Expand(mid >> 1));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (c - from)), inner);
        if (c == to - 32)
            return;
    }
}

} // namespace

void FlatMap::InnerRow(std::int64_t r, std::int64_t from, std::int64_t to, std::uint8_t* out) const
{
    if (to - from >= 32 && __builtin_cpu_supports("avx2")) {
        InnerRow32(*this, r, from, to, out);
        return;
    }
    if (to - from < 16) {
        for (std::int64_t c = from; c < to; ++c)
            out[c - from] = Inner(r, c);
        return;
    }
    for (std::int64_t c = from;; c += 16) {
        c = std::min(c, to - 16);
        if (Any16(r, c))
            Inner16(r, c, out + (c - from));
        else
            std::memset(out + (c - from), 0, 16);
        if (c == to - 16)
            return;
    }
}

} // namespace platform::analysis::detail
