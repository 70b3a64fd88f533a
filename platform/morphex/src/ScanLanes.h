#pragma once
// Testing many offsets of a block at once, with GCC's and Clang's vector extension: SSE2, AVX2 where
// the processor has it (a function of its own, built for AVX2 and chosen at run time), NEON. A test
// is written once as an always-inline template over the lane type, and each width instantiates it.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morphex {

typedef uint8_t Lanes16 __attribute__((vector_size(16)));
#if defined(__x86_64__) || defined(__i386__)
#define MORPHEX_SCAN_AVX2 1
typedef uint8_t Lanes32 __attribute__((vector_size(32)));
#endif

// Every lane of v holds `byte`. (Filled in place: a wide vector passed by value changes the ABI.)
template <typename V> [[gnu::always_inline]] inline void fillLanes(V& v, uint8_t byte)
{
    memset(&v, byte, sizeof v);
}

// Whether any lane of a comparison's result is set.
template <typename M> [[gnu::always_inline]] inline bool anyLane(const M& m)
{
    uint64_t words[sizeof m / 8];
    memcpy(words, &m, sizeof m);
    uint64_t any = 0;
    for (uint64_t w : words)
        any |= w;
    return any != 0;
}

// Whether this processor runs the AVX2 forms.
inline bool haveAvx2()
{
#ifdef MORPHEX_SCAN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

} // namespace morphex
