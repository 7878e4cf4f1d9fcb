// CRC-32 two ways, giving the same result:
//
//  - eight tables, eight bytes per step: any processor;
//  - folding with carry-less multiplication (PCLMULQDQ), 64 bytes per step,
//    several times faster: x86 processors that have it (looked up at run
//    time, as the program runs on processors without it too). The data is
//    kept as 128-bit remainders that are multiplied forward by constants
//    x^n mod P and combined, then reduced to 32 bits (Barrett reduction).
//    Everything is in the reflected bit order of this CRC.
#include "crc32.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define UPDATER_CRC32_FOLDING 1
#endif

namespace updater {

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

// ---- Tables ----

constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? kReflectedPolynomial ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t t = 1; t < 8; ++t) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t prev = tables[t - 1][i];
      tables[t][i] = (prev >> 8) ^ tables[0][prev & 0xFF];
    }
  }
  return tables;
}

constexpr auto kTables = MakeTables();

// `state` is the inverted CRC, as the steps carry it.
std::uint32_t UpdateWithTables(const std::uint8_t* p, std::size_t n, std::uint32_t state) {
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t lo = state ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                      std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
    state = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^
            kTables[0][p[7]];
  }
  for (; n != 0; --n, ++p)
    state = kTables[0][(state ^ *p) & 0xFF] ^ (state >> 8);
  return state;
}

#ifdef UPDATER_CRC32_FOLDING

// ---- Folding ----

// The generator polynomial with its x^32 term, in the usual bit order.
constexpr std::uint64_t kPolynomial = 0x104C11DB7u;

constexpr std::uint64_t Reflect(std::uint64_t value, int bits) {
  std::uint64_t reflected = 0;
  for (int i = 0; i < bits; ++i)
    reflected |= ((value >> i) & 1) << (bits - 1 - i);
  return reflected;
}

// x^n mod P.
constexpr std::uint64_t XPowerModP(int n) {
  std::uint64_t remainder = 1;
  for (int i = 0; i < n; ++i) {
    remainder <<= 1;
    if (remainder >> 32) remainder ^= kPolynomial;
  }
  return remainder;
}

// The factor that moves a remainder n bits forward, in the reflected order
// the multiplications work in.
constexpr std::uint64_t FoldFactor(int n) {
  return Reflect(XPowerModP(n), 32) << 1;
}

// floor(x^64 / P), for the Barrett reduction: long division, one bit of
// x^64 at a time from the top.
constexpr std::uint64_t X64DividedByP() {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (int bit = 64; bit >= 0; --bit) {
    remainder = remainder << 1 | (bit == 64 ? 1 : 0);
    quotient <<= 1;
    if (remainder >> 32) {
      remainder ^= kPolynomial;
      quotient |= 1;
    }
  }
  return quotient;
}

// Four 128-bit lanes fold 512 bits forward; one lane folds 128 bits forward.
constexpr std::uint64_t kFold512Low = FoldFactor(4 * 128 + 32);
constexpr std::uint64_t kFold512High = FoldFactor(4 * 128 - 32);
constexpr std::uint64_t kFold128Low = FoldFactor(128 + 32);
constexpr std::uint64_t kFold128High = FoldFactor(128 - 32);
constexpr std::uint64_t kFold64 = FoldFactor(64);
constexpr std::uint64_t kReflectedP = Reflect(kPolynomial, 33);
constexpr std::uint64_t kReflectedMu = Reflect(X64DividedByP(), 33);

#define UPDATER_FOLDING_TARGET __attribute__((target("pclmul,sse2")))

UPDATER_FOLDING_TARGET inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `lane` moved forward by the distance of `factors` (low and high half
// each multiplied by its factor), plus the data that lies there.
UPDATER_FOLDING_TARGET inline __m128i Fold(__m128i lane, __m128i factors, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, factors, 0x00),
                                     _mm_clmulepi64_si128(lane, factors, 0x11)),
                       next);
}

// Takes whole 16-byte blocks from `p` (n >= 64) and advances past them.
UPDATER_FOLDING_TARGET std::uint32_t UpdateByFolding(const std::uint8_t*& p, std::size_t& n,
                                                     std::uint32_t state) {
  const auto u64 = [](std::uint64_t v) { return static_cast<long long>(v); };
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  n -= 64;
  const __m128i fold512 = _mm_set_epi64x(u64(kFold512High), u64(kFold512Low));
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, fold512, Load(p));
    x2 = Fold(x2, fold512, Load(p + 16));
    x3 = Fold(x3, fold512, Load(p + 32));
    x4 = Fold(x4, fold512, Load(p + 48));
  }
  const __m128i fold128 = _mm_set_epi64x(u64(kFold128High), u64(kFold128Low));
  x1 = Fold(x1, fold128, x2);
  x1 = Fold(x1, fold128, x3);
  x1 = Fold(x1, fold128, x4);
  for (; n >= 16; p += 16, n -= 16)
    x1 = Fold(x1, fold128, Load(p));

  // 128 bits to 64, then to 32 by Barrett reduction.
  const __m128i low32OfEachHalf = _mm_set_epi32(0, -1, 0, -1);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold128, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32OfEachHalf),
                                          _mm_set_epi64x(0, u64(kFold64)), 0x00));
  const __m128i barrett = _mm_set_epi64x(u64(kReflectedMu), u64(kReflectedP));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32OfEachHalf), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32OfEachHalf), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x1, t), 4)));
}

bool CanFold() {
  static const bool supported = [] {
    // Processor features 1: PCLMULQDQ is bit 1 of ECX, SSE2 bit 26 of EDX.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 1)) && (edx & (1u << 26));
  }();
  return supported;
}

#endif

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t state = ~crc;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
#ifdef UPDATER_CRC32_FOLDING
  if (n >= 64 && CanFold()) state = UpdateByFolding(p, n, state);
#endif
  return ~UpdateWithTables(p, n, state);
}

std::uint32_t Crc32WithTables(std::span<const std::uint8_t> data, std::uint32_t crc) {
  return ~UpdateWithTables(data.data(), data.size(), ~crc);
}

}  // namespace updater
