/*
 * Computes the JAMCRC register in two ways: a table path that takes eight bytes per step, and, on
 * x86 with PCLMUL and SSE4.1, a carry-less multiply path for bulk data. jamcrcUpdate hands the
 * largest multiple of 16 bytes to the multiply path when there are at least 64 bytes, and the
 * table path then finishes the rest from the register it returns. The tables and the CPU check are
 * each built once, through function-local statics.
 */
#include "Crc32.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Set only on x86 targets; the path is still chosen at run time by haveClmul.
#define VEXLO_CRC_CLMUL 1
#endif

namespace vexlo {
namespace {

// Eight tables of 256 entries: table 0 is the classic byte table, table k the CRC of a byte followed
// by k zero bytes. Built once, on first use.
struct Tables
{
    uint32_t t[8][256];
    Tables()
    {
        // Each entry is the byte's remainder after eight reflected shift-and-xor steps with the
        // polynomial.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        // Passing an entry of table k-1 one more byte through table 0 gives the entry with one
        // more trailing zero byte.
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

const Tables& tables()
{
    static const Tables tab;
    return tab;
}

#ifdef VEXLO_CRC_CLMUL

// Folding with carry-less multiplication, four 16-byte lanes at a time, then a Barrett reduction
// (the constants are the powers of x modulo the reflected polynomial that the method needs).
// Takes a multiple of 16 bytes, at least 64.
__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i foldLane(__m128i acc, __m128i next,
                                                                                __m128i k)
{
    // The high halves of acc and k are multiplied together, and so are the low halves; xoring both
    // products with next carries acc forward over that block.
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), hi), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crcClmul(uint32_t crc, const uint8_t* p, size_t n)
{
    const __m128i r2r1 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i r4r3 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i r5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1F7011641LL, 0x1DB710641LL);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    // The starting register is xored into the low 32 bits of the first block, just as the table
    // path xors it into the first four bytes.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    p += 64;
    n -= 64;

    // Each pass carries every lane forward 64 bytes and xors in the next 64.
    while (n >= 64) {
        const __m128i h1 = _mm_clmulepi64_si128(x1, r2r1, 0x11);
        const __m128i h2 = _mm_clmulepi64_si128(x2, r2r1, 0x11);
        const __m128i h3 = _mm_clmulepi64_si128(x3, r2r1, 0x11);
        const __m128i h4 = _mm_clmulepi64_si128(x4, r2r1, 0x11);
        x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, r2r1, 0x00), h1);
        x2 = _mm_xor_si128(_mm_clmulepi64_si128(x2, r2r1, 0x00), h2);
        x3 = _mm_xor_si128(_mm_clmulepi64_si128(x3, r2r1, 0x00), h3);
        x4 = _mm_xor_si128(_mm_clmulepi64_si128(x4, r2r1, 0x00), h4);
        x1 = _mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x2 = _mm_xor_si128(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x3 = _mm_xor_si128(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x4 = _mm_xor_si128(x4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        n -= 64;
    }

    // Four lanes into one.
    x1 = foldLane(x1, x2, r4r3);
    x1 = foldLane(x1, x3, r4r3);
    x1 = foldLane(x1, x4, r4r3);
    // bulk is a multiple of 16, so n is 0 after this loop.
    while (n >= 16) {
        x1 = foldLane(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), r4r3);
        p += 16;
        n -= 16;
    }

    // 128 bits to 64, then to 32 bits of remainder.
    __m128i t = _mm_clmulepi64_si128(x1, r4r3, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    __m128i x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, r5, 0x00);
    x1 = _mm_xor_si128(x1, x2b);

    // Barrett reduction.
    x2b = x1;
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, poly, 0x10);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool haveClmul()
{
    // CPUID leaf 1 reports both features in ECX; a processor without that leaf takes the table
    // path.
    static const bool have = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        return (c & bit_PCLMUL) && (c & bit_SSE4_1);
    }();
    return have;
}

#endif

} // namespace

uint32_t jamcrcUpdateTable(uint32_t crc, const uint8_t* p, size_t n)
{
    const Tables& tab = tables();
    while (n >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        // memcpy loads in host order, so on big-endian hosts the swap puts the first data byte
        // into the low byte.
        lo = __builtin_bswap32(lo);
        hi = __builtin_bswap32(hi);
#endif
        // The register is xored into the first four bytes. The first byte still has seven bytes
        // after it, so it goes through table 7, and the last byte goes through table 0.
        lo ^= crc;
        crc = tab.t[7][lo & 0xFF] ^ tab.t[6][(lo >> 8) & 0xFF] ^ tab.t[5][(lo >> 16) & 0xFF] ^
              tab.t[4][lo >> 24] ^ tab.t[3][hi & 0xFF] ^ tab.t[2][(hi >> 8) & 0xFF] ^
              tab.t[1][(hi >> 16) & 0xFF] ^ tab.t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = (crc >> 8) ^ tab.t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t jamcrcUpdate(uint32_t crc, const uint8_t* data, size_t n)
{
#ifdef VEXLO_CRC_CLMUL
    if (n >= 64 && haveClmul()) {
        // Example: n = 100 gives a bulk of 96 bytes for the multiply path and 4 bytes for the
        // table path.
        const size_t bulk = n & ~size_t(15);
        crc = crcClmul(crc, data, bulk);
        data += bulk;
        n -= bulk;
    }
#endif
    return jamcrcUpdateTable(crc, data, n);
}

} // namespace vexlo
