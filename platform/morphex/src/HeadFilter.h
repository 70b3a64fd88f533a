#pragma once
// Where the search for a completion's own index head (CompleterOwnHead.cpp) must look when it reads
// bytes of its own: offsets whose first byte is one of two (a head's first byte at an even and at an
// odd offset) and whose second byte is one of two more, or whose fourth byte ends a stream's data id.
// Many offsets are tested at once (ScanLanes.h) while the ids end in at most four bytes; past that, one
// at a time.
#include "ScanLanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace morphex {

struct HeadKey
{
    uint8_t first[2] = {};
    uint8_t second[2] = {};
    uint8_t last[4] = {}; // the first of the ids' last bytes, lasts of them in all
    size_t lasts = 0;
    bool lastIs[256] = {};

    void addLast(uint8_t byte)
    {
        if (!lastIs[byte] && lasts < sizeof last)
            last[lasts] = byte;
        lasts += lastIs[byte] ? 0 : 1;
        lastIs[byte] = true;
    }
    bool mayOpen(const uint8_t* p) const
    {
        return (p[0] == first[0] || p[0] == first[1]) &&
               (p[1] == second[0] || p[1] == second[1] || lastIs[p[3]]);
    }
};

namespace headfilter {

// Past the offsets from i on, sizeof(V) at a time, where mayOpen() cannot hold; reads up to p[n + 2].
template <typename V>
[[gnu::always_inline]] inline size_t skipLanes(const uint8_t* p, size_t i, size_t n, const HeadKey& key)
{
    V first0, first1, second0, second1, last0, last1, last2, last3;
    fillLanes(first0, key.first[0]);
    fillLanes(first1, key.first[1]);
    fillLanes(second0, key.second[0]);
    fillLanes(second1, key.second[1]);
    fillLanes(last0, key.last[0]);
    fillLanes(last1, key.lasts > 1 ? key.last[1] : key.last[0]);
    fillLanes(last2, key.lasts > 2 ? key.last[2] : key.last[0]);
    fillLanes(last3, key.lasts > 3 ? key.last[3] : key.last[0]);
    for (; i + sizeof(V) <= n; i += sizeof(V)) {
        V a, b, d;
        memcpy(&a, p + i, sizeof a);
        memcpy(&b, p + i + 1, sizeof b);
        memcpy(&d, p + i + 3, sizeof d);
        if (anyLane(((a == first0) | (a == first1)) & ((b == second0) | (b == second1) | (d == last0) |
                                                       (d == last1) | (d == last2) | (d == last3))))
            break;
    }
    return i;
}

inline size_t skipLanes16(const uint8_t* p, size_t i, size_t n, const HeadKey& key)
{
    return skipLanes<Lanes16>(p, i, n, key);
}

#ifdef MORPHEX_SCAN_AVX2
__attribute__((target("avx2"))) inline size_t skipLanes32(const uint8_t* p, size_t i, size_t n,
                                                          const HeadKey& key)
{
    return skipLanes<Lanes32>(p, i, n, key);
}
#endif

} // namespace headfilter

// The first offset in [i, n) where key.mayOpen(); n when none. Reads up to p[n + 2].
inline size_t firstHeadFrom(const uint8_t* p, size_t i, size_t n, const HeadKey& key)
{
    const bool lanes = key.lasts > 0 && key.lasts <= sizeof key.last;
    const bool avx2 = haveAvx2();
#ifdef MORPHEX_SCAN_AVX2
    const size_t width = avx2 ? sizeof(Lanes32) : sizeof(Lanes16);
#else
    const size_t width = sizeof(Lanes16);
#endif
    for (;;) {
        if (lanes) {
#ifdef MORPHEX_SCAN_AVX2
            i = avx2 ? headfilter::skipLanes32(p, i, n, key) : headfilter::skipLanes16(p, i, n, key);
#else
            i = headfilter::skipLanes16(p, i, n, key);
#endif
        }
        for (const size_t stop = lanes ? std::min(n, i + width) : n; i < stop; ++i) {
            if (key.mayOpen(p + i))
                return i;
        }
        if (i >= n)
            return n;
    }
}

} // namespace morphex
