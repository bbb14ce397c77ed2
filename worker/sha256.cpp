/*
 * Computes SHA-256 incrementally by one of two routes, fixed at construction: Qt's hash object, or
 * the processor's SHA instructions working directly on eight state words. On the hardware route,
 * input is cut into 64-byte blocks, and a remainder shorter than a block waits in a buffer for the
 * next call. Finishing pads that remainder, compresses it and writes the state out big-endian. The
 * hardware code is compiled only for x86 and runs only after a processor check, because its
 * instructions would fault on a processor without them.
 */
#include "worker/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define CORVANEL_SHA_X86 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace {

// clang-format off
constexpr std::uint32_t INITIAL_STATE[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
// clang-format on

#ifdef CORVANEL_SHA_X86

// clang-format off
alignas(16) constexpr std::uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
// clang-format on

bool cpu_has_sha_extensions()
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
#if defined(_MSC_VER)
    int regs[4];
    // Leaf 0 reports the highest leaf supported; leaf 7, which holds the SHA bit, may be read only
    // if that is at least 7.
    __cpuid(regs, 0);
    if (regs[0] < 7)
        return false;
    __cpuid(regs, 1);
    c = unsigned(regs[2]);
    const bool ssse3_sse41 = (c & (1u << 9)) && (c & (1u << 19));
    __cpuidex(regs, 7, 0);
    b = unsigned(regs[1]);
#else
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __get_cpuid(1, &a, &b, &c, &d);
    const bool ssse3_sse41 = (c & bit_SSSE3) && (c & bit_SSE4_1);
    __cpuid_count(7, 0, a, b, c, d);
#endif
    // The SHA bit alone is not enough: the rounds also use SSSE3 byte shuffles and an SSE4.1
    // blend.
    return ssse3_sse41 && (b & (1u << 29));
}

// The rounds on the SHA instructions, four at a time; the message schedule runs one group ahead.
#if !defined(_MSC_VER)
__attribute__((target("sha,sse4.1,ssse3")))
#endif
void compress_sha_ni(std::uint32_t state[8], const unsigned char* data, qint64 blocks)
{
    // Message words are big-endian in the input, so the bytes of each 32-bit lane are reversed
    // after loading.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1); // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B); // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0); // CDGH

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abef = state0;
        const __m128i cdgh = state1;
        __m128i w[4];
        for (int group = 0; group < 16; ++group) {
            __m128i& current = w[group % 4];
            if (group < 4)
                current
                    = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byte_swap);
            __m128i message
                = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(&ROUND_CONSTANTS[4 * group])));
            // Each call does two rounds and returns the new ABEF, while the old ABEF becomes CDGH.
            // The two variables therefore swap roles here and swap back at the second call.
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            // Finishes the four words of the next group: at group 3, w[0] turns from words 0-3
            // into words 16-19, with words 9-12 added by the align. Group 15 has no successor.
            if (group >= 3 && group <= 14) {
                __m128i& next = w[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, w[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // The round instruction reads only the low two lanes, so the upper two words are moved
            // down.
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
            // Must follow the step above, which still needs these words unmodified. The last group
            // to prepare is 11, the base of group 15.
            if (group >= 1 && group <= 12) {
                __m128i& previous = w[(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B); // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1); // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // back to A B C D
    state1 = _mm_alignr_epi8(state1, tmp, 8); // and E F G H
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

#endif

} // namespace

bool Sha256::accelerated()
{
#ifdef CORVANEL_SHA_X86
    // The processor is queried once, on the first call.
    static const bool has = cpu_has_sha_extensions();
    return has;
#else
    return false;
#endif
}

Sha256::Sha256(Engine engine)
    : m_accelerated(engine == Engine::Fastest && accelerated())
{
    if (!m_accelerated)
        m_portable.emplace(QCryptographicHash::Sha256);
    std::memcpy(m_state, INITIAL_STATE, sizeof m_state);
}

void Sha256::add_blocks(const unsigned char* data, qint64 blocks)
{
#ifdef CORVANEL_SHA_X86
    compress_sha_ni(m_state, data, blocks);
#else
    // Not reached in such a build: accelerated() is false, so every object takes the portable
    // route.
    Q_UNUSED(data);
    Q_UNUSED(blocks);
#endif
}

void Sha256::add(const char* data, qint64 size)
{
    if (size <= 0)
        return;
    if (!m_accelerated) {
        m_portable->addData(data, int(size));
        return;
    }
    auto bytes = reinterpret_cast<const unsigned char*>(data);
    m_length += std::uint64_t(size);
    if (m_pending_size > 0) {
        // With 10 bytes pending and 100 added, 54 complete the block and the other 46 become the
        // new remainder.
        const int take = int(std::min<qint64>(64 - m_pending_size, size));
        std::memcpy(m_pending + m_pending_size, bytes, size_t(take));
        m_pending_size += take;
        bytes += take;
        size -= take;
        if (m_pending_size < 64)
            return;
        add_blocks(m_pending, 1);
        m_pending_size = 0;
    }
    if (size >= 64) {
        add_blocks(bytes, size / 64);
        bytes += size - size % 64;
        size %= 64;
    }
    // Fewer than 64 bytes are left here, possibly none, so the buffer is never full between calls.
    std::memcpy(m_pending, bytes, size_t(size));
    m_pending_size = int(size);
}

QByteArray Sha256::result()
{
    if (!m_accelerated)
        return m_portable->result();
    // The padding: one 1 bit, zeros up to 56 bytes into a block, then the length in bits, big-endian.
    unsigned char tail[128] = {};
    std::memcpy(tail, m_pending, size_t(m_pending_size));
    tail[m_pending_size] = 0x80;
    // The 0x80 byte and the 8-byte length must both fit: 55 pending bytes fill one block exactly,
    // 56 need a second.
    const int tail_size = m_pending_size < 56 ? 64 : 128;
    const std::uint64_t bits = m_length * 8;
    for (int i = 0; i < 8; ++i)
        tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    add_blocks(tail, tail_size / 64);
    m_pending_size = 0;

    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = char(m_state[i] >> (24 - 8 * j));
    return digest;
}
