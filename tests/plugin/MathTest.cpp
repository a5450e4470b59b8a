// The exported math routines, called as a host's compiled application calls them: by name from
// the loaded library. Edge cases of each and the random generator's sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vantor::plugin_test {
namespace {

using IntOp = int32_t (*)(int32_t, int32_t);
using Unary = double (*)(double);
using Binary = double (*)(double, double);
using Sign = int32_t (*)(double);
using Random = double (*)();

// Checks arithmetic answers by looking up each routine by its exported name, casting the address
// to the expected signature and calling it. PluginTest loads the library, but no test here runs
// the entry point, so the routines have to work without any registration. The bitwise, unary,
// binary and sign tests compare single answers. The generator keeps its state between calls, so
// both of its tests set that state through srnd before they draw from rnd.
class MathTest : public PluginTest {
 protected:
  template <typename Fn>
  Fn Routine(const char* name) {
    // EXPECT is used because gtest's fatal assertions need a function returning void; a missing
    // export is recorded and null goes back to the caller.
    void* symbol = host.PluginSymbol(name);
    EXPECT_NE(symbol, nullptr) << name;
    // Nothing checks the cast: Fn must match the exported function's real signature.
    return reinterpret_cast<Fn>(symbol);
  }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST_F(MathTest, BitwiseOperations) {
  auto bitAnd = Routine<IntOp>("BitwiseAnd");
  auto bitOr = Routine<IntOp>("BitwiseOr");
  auto bitXor = Routine<IntOp>("BitwiseXor");
  for (int32_t x : {0, 1, -1, 0x12345678, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(x);
    // -1 has all bits set, so the xor flips each bit of x: 0x12345678 becomes 0xEDCBA987.
    EXPECT_EQ(bitXor(-1, x), ~x);
    EXPECT_EQ(bitAnd(x, 0), 0);
    EXPECT_EQ(bitAnd(x, -1), x);
    EXPECT_EQ(bitOr(x, 0), x);
    EXPECT_EQ(bitOr(x, -1), -1);
  }
  EXPECT_EQ(bitAnd(0x0F0F, 0x00FF), 0x000F);
  EXPECT_EQ(bitOr(0x0F00, 0x00F0), 0x0FF0);
  // Bits 4 to 7 are set in both operands and cancel, leaving 0x0F00 and 0x000F.
  EXPECT_EQ(bitXor(0x0FF0, 0x00FF), 0x0F0F);
}

TEST_F(MathTest, UnaryRoutines) {
  struct Case {
    const char* name;
    double x;
    double expected;  // NaN: the answer must be NaN
  };
  const double pi = std::acos(-1.0);
  // The rounding rows pin halves going away from zero: 2.5 gives 3 and -2.5 gives -3, where
  // rounding to even would give 2 and -2.
  const std::vector<Case> cases = {
      {"RuntimeACos", 1.5, kNaN}, {"RuntimeACos", -1.5, kNaN},   {"RuntimeACos", -1, pi},
      {"RuntimeACos", 1, 0},      {"RuntimeASin", 2, kNaN},      {"RuntimeASin", 1, pi / 2},
      {"RuntimeATan", 1, pi / 4}, {"RuntimeCos", 0, 1},          {"RuntimeSin", pi / 2, 1},
      {"RuntimeTan", 0, 0},       {"RuntimeExp", 0, 1},          {"RuntimeExp", 1, std::exp(1.0)},
      {"RuntimeLog", -1, kNaN},   {"RuntimeLog", 0, -kInfinity}, {"RuntimeLog", 1, 0},
      {"RuntimeSqrt", 9, 3},      {"RuntimeCeil", 1.2, 2},       {"RuntimeCeil", -1.2, -1},
      {"RuntimeFloor", 1.8, 1},   {"RuntimeFloor", -1.2, -2},    {"RuntimeRound", 2.5, 3},
      {"RuntimeRound", -2.5, -3}, {"RuntimeRound", 0.49, 0},     {"RuntimeRound", -0.49, 0},
      {"RuntimeRound", 1.5, 2},   {"RuntimeAbs", -3.5, 3.5},     {"RuntimeAbs", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.x) + ")");
    auto routine = Routine<Unary>(c.name);
    // Stops the test before a null pointer is called.
    ASSERT_NE(routine, nullptr);
    double answer = routine(c.x);
    // NaN compares unequal even to itself, so an equality check would reject the right answer.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(answer)) << answer;
    } else {
      EXPECT_DOUBLE_EQ(answer, c.expected);
    }
  }
}

TEST_F(MathTest, BinaryRoutines) {
  const double pi = std::acos(-1.0);
  auto atan2 = Routine<Binary>("RuntimeATan2");
  auto pow = Routine<Binary>("RuntimePow");
  EXPECT_DOUBLE_EQ(atan2(1, -1), 3 * pi / 4);  // both signs count
  // The quotient alone is 1, whose arctangent is pi / 4, in the opposite quadrant.
  EXPECT_DOUBLE_EQ(atan2(-1, -1), -3 * pi / 4);
  EXPECT_DOUBLE_EQ(pow(2, 10), 1024);
  EXPECT_DOUBLE_EQ(pow(9, 0.5), 3);
}

TEST_F(MathTest, SignIsZeroForZeroesAndNaN) {
  auto sign = Routine<Sign>("RuntimeSign");
  struct Case {
    double x;
    int32_t expected;
  };
  // Neither -0.0 nor NaN is below or above zero; reading the sign bit instead would give -1 for
  // -0.0.
  for (Case c : {Case{-2.5, -1}, Case{3, 1}, Case{0.0, 0}, Case{-0.0, 0}, Case{kNaN, 0},
                 Case{-kInfinity, -1}}) {
    EXPECT_EQ(sign(c.x), c.expected) << c.x;
  }
}

TEST_F(MathTest, GeneratorFollowsTheMinimalStandardFromSeedOne) {
  auto srnd = Routine<Unary>("srnd");
  auto rnd = Routine<Random>("rnd");
  (void)srnd(1);
  // The states of 16807 x mod (2^31 - 1) from 1; rnd shows each state's low 20 bits.
  const std::vector<int32_t> states = {16807,     282475249, 1622650073, 984943658,  1144108930,
                                       470211272, 101027544, 1457850878, 1458777923, 2007237709};
  for (int32_t state : states) {
    SCOPED_TRACE(state);
    // Division by a power of two is exact, so plain equality holds: state 282475249 has low bits
    // 408305 and shows as 408305 / 1048576, about 0.389.
    EXPECT_EQ(rnd(), static_cast<double>(state & 0xFFFFF) / 1048576.0);
  }
  // srnd answers the state it replaces.
  EXPECT_EQ(srnd(42), 2007237709.0);
  EXPECT_EQ(srnd(42), 42.0);
  // Answers the 42 still in place and stores -7, which the next call reveals; rounding would have
  // stored -8.
  EXPECT_EQ(srnd(-7.9), 42.0);
  EXPECT_EQ(srnd(0.5), -7.0);  // truncated toward zero
}

TEST_F(MathTest, UnseededGeneratorSeedsItselfFromTheClock) {
  auto srnd = Routine<Unary>("srnd");
  auto rnd = Routine<Random>("rnd");
  (void)srnd(0);
  for (int i = 0; i < 100; ++i) {
    double value = rnd();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 1.0);
    EXPECT_EQ(value * 1048576.0, std::floor(value * 1048576.0));  // a multiple of 2^-20
  }
  // srnd answers the replaced state, so a nonzero answer shows that rnd left a seed behind.
  EXPECT_NE(srnd(0), 0.0);  // seeded now
}

}  // namespace
}  // namespace vantor::plugin_test
