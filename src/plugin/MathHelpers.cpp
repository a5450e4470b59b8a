// The exported math helpers and the minimal-standard random generator (16807 x mod 2^31-1,
// computed in 32 bits by Schrage's decomposition).
#include "plugin/MathHelpers.h"

#include <cmath>
#include <limits>

#include "platform/Platform.h"

namespace {

// Gives applications plain arithmetic under exported C names, plus one pseudo-random stream. The
// math wrappers keep no state. srnd and rnd share this variable: srnd replaces it and rnd advances
// it through Step. Because 0 tells rnd to seed from the clock first, srnd(0) makes the next rnd
// start from the clock.
int32_t gRandomState = 0;  // 0: not seeded yet

constexpr int32_t kModulus = 2147483647;
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = kModulus / kMultiplier;   // 127773
constexpr int32_t kRemainder = kModulus % kMultiplier;  // 2836

// Splits the state as high * 127773 + low, so one added modulus at most brings the result into
// 1..2147483647. State 127773 gives high 1 and low 0, and -2836 becomes 2147480811. The result is
// never 0, which would read as unseeded.
int32_t Step() {
  int32_t high = gRandomState / kQuotient;
  int32_t low = gRandomState % kQuotient;
  // Both products stay within 32 bits for every state, the unexpected ones included.
  int64_t next = static_cast<int64_t>(kMultiplier) * low - static_cast<int64_t>(kRemainder) * high;
  if (next <= 0) next += kModulus;
  gRandomState = static_cast<int32_t>(next & 0x7FFFFFFF);
  return gRandomState;
}

}  // namespace

int32_t BitwiseAnd(int32_t a, int32_t b) { return a & b; }
int32_t BitwiseOr(int32_t a, int32_t b) { return a | b; }
int32_t BitwiseXor(int32_t a, int32_t b) { return a ^ b; }
double RuntimeACos(double x) {
  return x < -1 || x > 1 ? std::numeric_limits<double>::quiet_NaN() : std::acos(x);
}
double RuntimeASin(double x) {
  return x < -1 || x > 1 ? std::numeric_limits<double>::quiet_NaN() : std::asin(x);
}
double RuntimeATan(double x) { return std::atan(x); }
double RuntimeATan2(double y, double x) { return std::atan2(y, x); }
double RuntimeCos(double x) { return std::cos(x); }
double RuntimeSin(double x) { return std::sin(x); }
double RuntimeTan(double x) { return std::tan(x); }
double RuntimeExp(double x) { return std::exp(x); }
double RuntimeLog(double x) {
  return x < 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(x);
}
double RuntimePow(double x, double y) { return std::pow(x, y); }
double RuntimeSqrt(double x) { return std::sqrt(x); }
double RuntimeCeil(double x) { return std::ceil(x); }
double RuntimeFloor(double x) { return std::floor(x); }
// For -2.5 this is trunc(-3.0), that is -3.
double RuntimeRound(double x) { return x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5); }
double RuntimeAbs(double x) { return x < 0 ? -x : x; }
int32_t RuntimeSign(double x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }

double srnd(double seed) {
  double previous = gRandomState;
  // Truncation toward zero; seeds beyond 32 bits (or NaN) are clamped rather than undefined.
  double truncated = std::trunc(seed);
  if (!(truncated == truncated)) truncated = 0;
  if (truncated > 2147483647.0) truncated = 2147483647.0;
  if (truncated < -2147483648.0) truncated = -2147483648.0;
  gRandomState = static_cast<int32_t>(truncated);
  return previous;
}

double rnd() {
  if (gRandomState == 0) {
    gRandomState = static_cast<int32_t>(vantor::platform::TickCount() & 0x7FFFFFFF);
    // Step turns 0 into 2147483647 and then stays on that value, so 0 must not be the start.
    if (gRandomState == 0) gRandomState = 1;
    for (int i = 0; i < 7; ++i) (void)Step();
  }
  // Keeps the low 20 bits: a step result of 16807 answers 16807 / 1048576, about 0.016.
  return static_cast<double>(Step() & 0xFFFFF) / 1048576.0;
}
