// The arithmetic, bit and random-number routines the plug-in exports by name for the host's
// compiled applications: plain C functions over 32-bit integers and doubles.
#pragma once

#include <cstdint>

#define VANTOR_EXPORT extern "C" __attribute__((visibility("default")))

VANTOR_EXPORT int32_t BitwiseAnd(int32_t a, int32_t b);
VANTOR_EXPORT int32_t BitwiseOr(int32_t a, int32_t b);
VANTOR_EXPORT int32_t BitwiseXor(int32_t a, int32_t b);
VANTOR_EXPORT double RuntimeACos(double x);
VANTOR_EXPORT double RuntimeASin(double x);
VANTOR_EXPORT double RuntimeATan(double x);
VANTOR_EXPORT double RuntimeATan2(double y, double x);
VANTOR_EXPORT double RuntimeCos(double x);
VANTOR_EXPORT double RuntimeSin(double x);
VANTOR_EXPORT double RuntimeTan(double x);
VANTOR_EXPORT double RuntimeExp(double x);
VANTOR_EXPORT double RuntimeLog(double x);
VANTOR_EXPORT double RuntimePow(double x, double y);
VANTOR_EXPORT double RuntimeSqrt(double x);
VANTOR_EXPORT double RuntimeCeil(double x);
VANTOR_EXPORT double RuntimeFloor(double x);
// Nearest integer, halves away from zero.
VANTOR_EXPORT double RuntimeRound(double x);
VANTOR_EXPORT double RuntimeAbs(double x);
// -1, 1 or 0 (also for NaN and -0.0).
VANTOR_EXPORT int32_t RuntimeSign(double x);
// Sets the random state to `seed` truncated toward zero; answers the previous state.
VANTOR_EXPORT double srnd(double seed);
// The next random number in [0, 1), a multiple of 2^-20; an unseeded generator seeds itself from
// the millisecond clock.
VANTOR_EXPORT double rnd();
