// The controller's per-element recurrence, written so the compiler can
// vectorise it: the elements are independent and the products use 32-bit
// multiplies only.
#include "sfun/pid_kernel.h"

#include "qmath/qmath.h"

// Where the processor is chosen at load time (GCC on x86-64 ELF, through an
// ifunc), the step gets an AVX2 clone beside the baseline one: baseline SSE2
// has no 32-bit vector multiply. Elsewhere the one baseline function serves:
// i686 mingw has no ifunc, clang builds only fuzz targets, and the Octave
// build compiles this file with mkoctfile's flags rather than at -O3, where
// the loops stay scalar. Every variant runs the same source, so the results
// never differ.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(KORVALIN_HOST_OCTAVE)
#define KORVALIN_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVALIN_KERNEL_CLONES
#endif

namespace korvalin {

namespace {

// Two's-complement wrap-around: the sum of unsigned words is defined modulo
// 2^32, and C++20 defines the conversion back to a signed word.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// A gain split into the 16-bit halves mulHigh32 forms its partial products
// from, once per step: the signed upper half and the unsigned lower half.
struct SplitGain {
  std::int32_t high;  // gain >> 16, arithmetic
  std::int32_t low;   // gain & 0xFFFF
};

inline SplitGain splitGain(std::int32_t gain) { return SplitGain{gain >> 16, gain & 0xFFFF}; }

// The partial products of mulHigh32, each exact in 32 bits, and the exact
// 64-bit product P = t3 * 2^32 + (t1 + t2) * 2^16 + t0 they make up.
struct PartialProducts {
  std::uint32_t t0;  // al * bl, unsigned
  std::int32_t t1;   // ah * bl
  std::int32_t t2;   // al * bh
  std::int32_t t3;   // ah * bh
};

inline PartialProducts partialProducts(SplitGain a, std::int32_t b) {
  const std::int32_t bh = b >> 16;
  const std::int32_t bl = b & 0xFFFF;
  return PartialProducts{static_cast<std::uint32_t>(a.low) * static_cast<std::uint32_t>(bl), a.high * bl,
                         a.low * bh, a.high * bh};
}

// qMul for 1 <= q <= 31, as bits q to q + 31 of P taken straight from the
// partial products instead of through the word pair and shiftLeft64, whose
// branches on the count keep a loop scalar; the counts are fixed per step.
// With m = t2 + (t0 >> 16), floor(P / 2^16) = t3 * 2^16 + S where S = t1 + m
// (mulHigh32's sum; it may need 33 bits).
//
// q = 1 to 16: floor(P / 2^q) = t3 * 2^(32-q) + S * 2^(16-q) + (t0 & 0xFFFF) >> q.
// Modulo 2^32 only the low word of S counts here, so its wrapped sum serves.
struct LowFractionProduct {
  int t3Shift;  // 32 - q
  int sShift;   // 16 - q
  int t0Shift;  // q
  std::int32_t operator()(SplitGain a, std::int32_t b) const {
    const PartialProducts p = partialProducts(a, b);
    const std::uint32_t m = static_cast<std::uint32_t>(p.t2) + (p.t0 >> 16);
    const std::uint32_t s = static_cast<std::uint32_t>(p.t1) + m;
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(p.t3) << t3Shift) + (s << sShift) +
                                     ((p.t0 & 0xFFFFu) >> t0Shift));
  }
};

// q = 17 to 31: floor(P / 2^q) = t3 * 2^(32-q) + floor(S / 2^(q-16)). All of S
// counts, so it is halved without forming it: floor((t1 + m) / 2) =
// (t1 & m) + ((t1 ^ m) >> 1), which fits in 32 bits, and then shifted by q - 17.
struct HighFractionProduct {
  int t3Shift;    // 32 - q
  int halfShift;  // q - 17
  std::int32_t operator()(SplitGain a, std::int32_t b) const {
    const PartialProducts p = partialProducts(a, b);
    const auto m = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.t2) + (p.t0 >> 16));
    const std::int32_t halfS = (p.t1 & m) + ((p.t1 ^ m) >> 1);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(p.t3) << t3Shift) +
                                     static_cast<std::uint32_t>(halfS >> halfShift));
  }
};

// qMul itself, for every other fraction length; the gains stay whole.
struct AnyProduct {
  int q;
  std::int32_t operator()(std::int32_t gain, std::int32_t term) const { return qMul(gain, term, q); }
};

// The recurrence over the elements. mul(gain, term) is qMul at the step's
// q; each gain comes in the form mul takes. Limits and gains are copies, so
// that no store to an array can change them and the limit stage stays
// branch-free.
template <typename Gain, typename Product>
[[gnu::always_inline]] inline void stepElements(const Gain kp, const Gain ki, const Gain ksat, const Gain kd,
                                                const std::int32_t lo, const std::int32_t hi, const Product mul,
                                                const std::int32_t *__restrict r, const std::int32_t *__restrict fb,
                                                std::int32_t *__restrict y, std::int32_t *__restrict prev,
                                                std::int32_t *__restrict ui, std::int32_t *__restrict ud,
                                                std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t up = mul(kp, wrapSub(r[i], fb[i]));
    const std::int32_t v = wrapAdd(wrapAdd(up, ui[i]), ud[i]);
    const std::int32_t out = v > hi ? hi : (v < lo ? lo : v);
    y[i] = out;
    ui[i] = wrapAdd(ui[i], wrapAdd(mul(ksat, wrapSub(out, v)), mul(ki, up)));
    ud[i] = mul(kd, wrapSub(up, prev[i]));
    prev[i] = up;
  }
}

// The fraction length chooses the product once, outside the element loop.
// Inlined into each entry point so that every clone compiles its own loops.
[[gnu::always_inline]] inline void stepForFractionLength(const PidCoefficients &c, std::int32_t q,
                                                         const std::int32_t *r, const std::int32_t *fb,
                                                         std::int32_t *y, std::int32_t *prev, std::int32_t *ui,
                                                         std::int32_t *ud, std::int32_t count) {
  const PidCoefficients k = c;
  if (q >= 1 && q <= 16) {
    stepElements(splitGain(k.kp), splitGain(k.ki), splitGain(k.ksat), splitGain(k.kd), k.lo, k.hi,
                 LowFractionProduct{32 - q, 16 - q, q}, r, fb, y, prev, ui, ud, count);
  } else if (q >= 17 && q <= 31) {
    stepElements(splitGain(k.kp), splitGain(k.ki), splitGain(k.ksat), splitGain(k.kd), k.lo, k.hi,
                 HighFractionProduct{32 - q, q - 17}, r, fb, y, prev, ui, ud, count);
  } else {
    stepElements(k.kp, k.ki, k.ksat, k.kd, k.lo, k.hi, AnyProduct{q}, r, fb, y, prev, ui, ud, count);
  }
}

}  // namespace

KORVALIN_KERNEL_CLONES
void pidControllerStep(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                       const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                       std::int32_t *ui, std::int32_t *ud, std::int32_t count) {
  stepForFractionLength(c, q, r, fb, y, prev, ui, ud, count);
}

void pidControllerStepBaseline(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                               const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                               std::int32_t *ui, std::int32_t *ud, std::int32_t count) {
  stepForFractionLength(c, q, r, fb, y, prev, ui, ud, count);
}

}  // namespace korvalin
