// The recurrence over whole vectors, written once for every lane width.
//
// Included by each vector form's source inside the region that selects its
// instruction set, after every other header. Everything here has internal
// linkage on purpose: each form compiles its own copy for its instruction
// set, and the linker can never merge one form's copy into another's.
#pragma once

#include <cstdint>
#include <utility>

#include "sfun/pid_kernel.h"
#include "sfun/pid_kernel_short.h"  // kVectorLowestQ, kVectorHighestQ

namespace korvalin {
namespace {

// What the recurrence reads of one vector of elements.
template <typename Lanes>
struct VectorInputs {
  typename Lanes::Word r, fb, prev, ui, ud;
};

// What it writes.
template <typename Lanes>
struct VectorResults {
  typename Lanes::Word y, prev, ui, ud;
};

template <typename Lanes>
[[gnu::always_inline]] inline VectorInputs<Lanes> loadInputs(const PidArrays &a, std::int32_t i) {
  return {Lanes::load(a.r + i), Lanes::load(a.fb + i), Lanes::load(a.prev + i), Lanes::load(a.ui + i),
          Lanes::load(a.ud + i)};
}

template <typename Lanes>
[[gnu::always_inline]] inline void storeResults(const PidArrays &a, std::int32_t i, const VectorResults<Lanes> &out) {
  Lanes::store(a.y + i, out.y);
  Lanes::store(a.ui + i, out.ui);
  Lanes::store(a.ud + i, out.ud);
  Lanes::store(a.prev + i, out.prev);
}

// Gains, limits and shift counts in the lanes' form, made once per pass.
template <typename Lanes>
struct VectorConstants {
  typename Lanes::Gain kp, ki, ksat, kd;
  typename Lanes::Word lo, hi;
  typename Lanes::Shifts shifts;
};

template <typename Lanes>
[[gnu::always_inline]] inline VectorConstants<Lanes> vectorConstants(const PidCoefficients &c, std::int32_t q) {
  return {Lanes::gain(c.kp),      Lanes::gain(c.ki),      Lanes::gain(c.ksat), Lanes::gain(c.kd),
          Lanes::broadcast(c.lo), Lanes::broadcast(c.hi), Lanes::shifts(q)};
}

// A sum as it stands: the compiler may regroup sums modulo 2^32 as it likes
// (any grouping gives the same bits), and it would otherwise regroup the
// ones below so that the integral term waits for two additions where one
// will do. An empty statement that takes and gives the value in a vector
// register; no instruction.
template <typename Word>
[[gnu::always_inline]] inline Word asGrouped(Word w) {
  asm("" : "+x"(w));
  return w;
}

// One vector of elements through the recurrence. kLimitsOrdered: lo <= hi,
// so the limit is a clamp; otherwise the upper limit wins. The integral term
// is the one value that goes round from step to step (ui, v, the limit, the
// correction, ui again), so each sum on that way adds ui, or the correction
// made from it, last: one addition on the way in and one on the way out.
template <typename Lanes, bool kLimitsOrdered>
[[gnu::always_inline]] inline VectorResults<Lanes> advance(const VectorConstants<Lanes> &k,
                                                          const VectorInputs<Lanes> &in) {
  using W = typename Lanes::Word;
  const W up = Lanes::product(k.kp, Lanes::sub(in.r, in.fb), k.shifts);
  const W v = Lanes::add(in.ui, asGrouped(Lanes::add(up, in.ud)));
  const W y = kLimitsOrdered ? Lanes::clamp(v, k.lo, k.hi) : Lanes::upperWins(v, k.lo, k.hi);
  const W correction = Lanes::product(k.ksat, Lanes::sub(y, v), k.shifts);
  const W ui = Lanes::add(asGrouped(Lanes::add(in.ui, Lanes::product(k.ki, up, k.shifts))), correction);
  const W ud = Lanes::product(k.kd, Lanes::sub(up, in.prev), k.shifts);
  return {y, up, ui, ud};
}

// Elements begin to end - 1, end - begin a positive multiple of the lane
// count, kVectorLowestQ <= q <= kVectorHighestQ. The next vector's loads are
// issued before this vector's stores: the arrays often lie a multiple of
// 4 KiB apart, and a load issued after a store whose address agrees in the
// low 12 bits waits for that store ("4K aliasing").
template <typename Lanes, bool kLimitsOrdered>
[[gnu::always_inline]] inline void stepVectors(const VectorConstants<Lanes> &k, const PidArrays &a,
                                               std::int32_t begin, std::int32_t end) {
  VectorInputs<Lanes> in = loadInputs<Lanes>(a, begin);
  std::int32_t i = begin;
  for (; i + Lanes::kLanes < end; i += Lanes::kLanes) {
    const VectorResults<Lanes> out = advance<Lanes, kLimitsOrdered>(k, in);
    in = loadInputs<Lanes>(a, i + Lanes::kLanes);
    storeResults<Lanes>(a, i, out);
  }
  storeResults<Lanes>(a, i, advance<Lanes, kLimitsOrdered>(k, in));
}

// Elements begin to begin + n - 1, 0 < n <= the lane count, in one vector
// whose loads and stores cover those elements alone (Lanes::loadFirst and
// Lanes::storeFirst), so that a remainder costs one vector whatever its size.
template <typename Lanes, bool kLimitsOrdered, std::int32_t n>
[[gnu::always_inline]] inline void stepFirstLanes(const VectorConstants<Lanes> &k, const PidArrays &a,
                                                  std::int32_t begin) {
  const VectorInputs<Lanes> in{Lanes::template loadFirst<n>(a.r + begin), Lanes::template loadFirst<n>(a.fb + begin),
                               Lanes::template loadFirst<n>(a.prev + begin),
                               Lanes::template loadFirst<n>(a.ui + begin),
                               Lanes::template loadFirst<n>(a.ud + begin)};
  const VectorResults<Lanes> out = advance<Lanes, kLimitsOrdered>(k, in);
  Lanes::template storeFirst<n>(a.y + begin, out.y);
  Lanes::template storeFirst<n>(a.ui + begin, out.ui);
  Lanes::template storeFirst<n>(a.ud + begin, out.ud);
  Lanes::template storeFirst<n>(a.prev + begin, out.prev);
}

// The constants of Lanes in the lanes of Lanes::Pair.
template <typename Lanes>
[[gnu::always_inline]] inline VectorConstants<typename Lanes::Pair> pairConstants(const VectorConstants<Lanes> &k) {
  return {Lanes::toPair(k.kp), Lanes::toPair(k.ki), Lanes::toPair(k.ksat), Lanes::toPair(k.kd),
          Lanes::toPair(k.lo), Lanes::toPair(k.hi), Lanes::toPair(k.shifts)};
}

// Elements begin to begin + n - 1, 0 < n <= the lane count. Where the
// lanes have pairs (see Avx2PairLanes), 1 or 2 elements run in one vector of
// pairs and 3 in two, each element's products one instruction shorter on
// its way from load to store than in Lanes, and no word inserted or
// extracted; otherwise, and from 4 on, one vector of Lanes.
template <typename Lanes, bool kLimitsOrdered, std::int32_t n>
[[gnu::always_inline]] inline void stepPart(const VectorConstants<Lanes> &k, const PidArrays &a, std::int32_t begin) {
  constexpr bool kPairs = requires { typename Lanes::Pair; };
  if constexpr (kPairs && n <= 2) {
    stepFirstLanes<typename Lanes::Pair, kLimitsOrdered, n>(pairConstants(k), a, begin);
  } else if constexpr (kPairs && n == 3) {
    const VectorConstants<typename Lanes::Pair> pairs = pairConstants(k);
    stepFirstLanes<typename Lanes::Pair, kLimitsOrdered, 2>(pairs, a, begin);
    stepFirstLanes<typename Lanes::Pair, kLimitsOrdered, 1>(pairs, a, begin + 2);
  } else {
    stepFirstLanes<Lanes, kLimitsOrdered, n>(k, a, begin);
  }
}

// stepPart for the n among 1 to the lane count that equals rest;
// nothing for any other rest.
template <typename Lanes, bool kLimitsOrdered, std::int32_t... n>
[[gnu::always_inline]] inline void stepRest(const VectorConstants<Lanes> &k, const PidArrays &a,
                                            std::int32_t begin, std::int32_t rest,
                                            std::integer_sequence<std::int32_t, 0, n...>) {
  (void)((rest == n && (stepPart<Lanes, kLimitsOrdered, n>(k, a, begin), true)) || ...);
}

// Elements 0 to count - 1, 0 < count <= twice the lane count: one vector,
// or a whole one and the rest, in a function of its own, whose few
// registers need no saving and no stack aligned for spills.
template <typename Lanes, bool kLimitsOrdered>
[[gnu::noinline]] void stepOneOrTwoVectors(const PidCoefficients &c, std::int32_t q, const PidArrays &arrays,
                                           std::int32_t count) {
  const PidArrays a = arrays;  // see stepWholeVectors
  const VectorConstants<Lanes> k = vectorConstants<Lanes>(c, q);
  std::int32_t begin = 0;
  if (count > Lanes::kLanes) {
    storeResults<Lanes>(a, 0, advance<Lanes, kLimitsOrdered>(k, loadInputs<Lanes>(a, 0)));
    begin = Lanes::kLanes;
  }
  stepRest<Lanes, kLimitsOrdered>(k, a, begin, count - begin,
                                  std::make_integer_sequence<std::int32_t, Lanes::kLanes + 1>{});
}

// Elements begin to count - 1: whole vectors, then what they leave over in
// one vector of the same lanes.
template <typename Lanes, bool kLimitsOrdered>
[[gnu::always_inline]] inline void stepWithRest(const PidCoefficients &c, std::int32_t q, const PidArrays &arrays,
                                                std::int32_t begin, std::int32_t count) {
  const PidArrays a = arrays;  // see stepWholeVectors
  const VectorConstants<Lanes> k = vectorConstants<Lanes>(c, q);
  const std::int32_t end = begin + (count - begin) / Lanes::kLanes * Lanes::kLanes;
  if (end > begin) stepVectors<Lanes, kLimitsOrdered>(k, a, begin, end);
  stepRest<Lanes, kLimitsOrdered>(k, a, end, count - end, std::make_integer_sequence<std::int32_t, Lanes::kLanes>{});
}

// stepWithRest from element 0, in a function of its own, so that a caller
// that also takes other paths saves no registers for them.
template <typename Lanes, bool kLimitsOrdered>
[[gnu::noinline]] void stepVectorsWithRest(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                           std::int32_t count) {
  stepWithRest<Lanes, kLimitsOrdered>(c, q, a, 0, count);
}

// Whole vectors of the lanes over as many of elements begin to count - 1 as
// they cover; returns where the rest begins.
template <typename Lanes, bool kLimitsOrdered>
[[gnu::always_inline]] inline std::int32_t stepWholeVectors(const PidCoefficients &c, std::int32_t q,
                                                            const PidArrays &arrays, std::int32_t begin,
                                                            std::int32_t count) {
  // The pointers in locals of the call: a vector store may alias any
  // memory, so pointers read through the caller's record would be read
  // again after every store.
  const PidArrays a = arrays;
  const std::int32_t end = begin + (count - begin) / Lanes::kLanes * Lanes::kLanes;
  if (end > begin) stepVectors<Lanes, kLimitsOrdered>(vectorConstants<Lanes>(c, q), a, begin, end);
  return end;
}

}  // namespace
}  // namespace korvalin
