// Numbers from outside as bounded counts, checked size products and the
// exception guard of message handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "qtest_class.h"
#include "quenormax/bounded.h"
#include "quenormax/guard.h"
#include "testing/layer.h"

using namespace quenormax;

namespace {

// The ends of the atom integer range serve both as extreme inputs and as bounds, where a
// conversion from double overflows most easily.
constexpr t_atom_long kLongMin = std::numeric_limits<t_atom_long>::min();
constexpr t_atom_long kLongMax = std::numeric_limits<t_atom_long>::max();

// Input and bounds come first, the expected result last. The fallback matters only for input that
// is no number, and such input also counts as clipped.
struct DoubleCase {
  double in;
  t_atom_long lo, hi, fallback;
  t_atom_long value;
  bool clipped;
};

TEST(Bounded, DoublesTruncateAndClip)
{
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Converting a double that does not fit the integer type is undefined in C++, so the bounds have
  // to be applied before the cast. 9.3e18 is just above 2^63, about 9.22e18, and tests that edge.
  // Fractions are cut toward zero, 3.9 to 3 and -3.9 to -3, and losing a fraction does not count
  // as clipping.
  const DoubleCase cases[] = {
      {3.9, 0, 10, 0, 3, false},
      {-3.9, -10, 10, 0, -3, false},
      {1e308, 0, 100, 0, 100, true},
      {-1e308, 0, 100, 0, 0, true},
      {inf, 1, 5, 1, 5, true},
      {-inf, 1, 5, 1, 1, true},
      {nan, 1, 5, 4, 4, true},
      {nan, 1, 5, 99, 5, true}, // the fallback itself is clipped
      {9.3e18, kLongMin, kLongMax, 0, kLongMax, true},
      {-9.3e18, kLongMin, kLongMax, 0, kLongMin, true},
      {-2147483649.0, 0, 2147483647, 0, 0, true},
      {2147483648.0, 0, 2147483647, 0, 2147483647, true},
      {7, 10, 2, 0, 10, true}, // an empty range is its lower end
  };
  for (const DoubleCase &c : cases) {
    const BoundedLong b = BoundDouble(c.in, c.lo, c.hi, c.fallback);
    EXPECT_EQ(b.value, c.value) << c.in;
    EXPECT_EQ(b.clipped, c.clipped) << c.in;
  }
}

TEST(Bounded, LongsAndAtoms)
{
  EXPECT_EQ(BoundLong(kLongMin, 0, 10).value, 0);
  EXPECT_TRUE(BoundLong(kLongMin, 0, 10).clipped);
  EXPECT_EQ(BoundLong(kLongMax, -5, 10).value, 10);
  EXPECT_FALSE(BoundLong(7, 0, 10).clipped);

  t_atom a;
  atom_setlong(&a, -1);
  EXPECT_EQ(BoundAtom(&a, 0, 10, 5).value, 0);
  atom_setfloat(&a, 2.5);
  EXPECT_EQ(BoundAtom(&a, 0, 10, 5).value, 2);
  atom_setsym(&a, gensym("x"));
  // A symbol holds no number, so the fallback 5 is taken and flagged as clipped. A null atom below
  // is flagged the same way.
  const BoundedLong s = BoundAtom(&a, 0, 10, 5);
  EXPECT_EQ(s.value, 5);
  EXPECT_TRUE(s.clipped);
  EXPECT_TRUE(BoundAtom(nullptr, 0, 10, 5).clipped);
}

TEST(Bounded, SizeProducts)
{
  long long p = -1;
  // 2^20 * 2^10 is exactly the limit 2^30, which is still allowed. One more in the second factor
  // adds 2^20 and fails.
  EXPECT_TRUE(CheckedSizeProduct(1 << 20, 1 << 10, 1LL << 30, &p));
  EXPECT_EQ(p, 1LL << 30);
  EXPECT_FALSE(CheckedSizeProduct(1 << 20, (1 << 10) + 1, 1LL << 30, &p));
  EXPECT_FALSE(CheckedSizeProduct(-99999999, -99999999, 1LL << 30, &p));
  // The product 0 would fit, so this fails only because a negative factor is refused in itself.
  EXPECT_FALSE(CheckedSizeProduct(-1, 0, 1LL << 30, &p));
  // The true product is 2^124, whose low 64 bits are all zero. A check made after multiplying
  // could take it for a small size, so the overflow has to be caught beforehand.
  EXPECT_FALSE(CheckedSizeProduct(1LL << 62, 1LL << 62, std::numeric_limits<long long>::max(), &p));
  // A zero factor is valid with any other size and stores 0; a check that divides by a factor must
  // leave this case out.
  EXPECT_TRUE(CheckedSizeProduct(0, 1LL << 62, 10, &p));
  EXPECT_EQ(p, 0);
}

// Throws only for a nonzero argument, so one wrapper can be tried on both paths.
void throwingMethod(t_object *, long v)
{
  if (v)
    throw std::runtime_error("bad value");
}

t_max_err throwingSetter(t_object *, void *, long, t_atom *)
{
  throw std::bad_alloc();
}

void *throwingNew(t_symbol *, long, t_atom *)
{
  throw std::length_error("vector");
}

t_max_err throwingAccessor(t_object *, t_object *, long, t_atom *)
{
  throw std::runtime_error("no such column");
}

// Writes one sample before throwing, so the test can tell whether partial output is wiped.
void throwingPerform(t_object *, t_object *, double **, long, double **outs, long, long, long,
                     void *)
{
  outs[0][0] = 0.5;
  throw std::runtime_error("engine");
}

using BoundedReports = QtestSimpleTest;

TEST_F(BoundedReports, ClippingWarnsNamingTheValue)
{
  EXPECT_EQ(DoubleToBounded(x, 1e308, 1, 64, 1, "voices"), 64);
  EXPECT_EQ(tavotest::countConsole("voices: 1e+308 out of range, clipped to 64",
                                   maxapi_host::Console_kind::warning),
            1);
  EXPECT_EQ(LongToBounded(x, kLongMin, 0, 9, "index"), 0);
  // NaN has no nearest bound, so the fallback 3 is taken, and the warning is worded differently
  // from that for clipping.
  EXPECT_EQ(DoubleToBounded(x, std::nan(""), 0, 9, 3, "index"), 3);
  EXPECT_EQ(tavotest::countConsole("index: no number, 3 taken", maxapi_host::Console_kind::warning),
            1);
  // The warnings from above must go, or the check that a value in range posts nothing would fail.
  maxapi_host::clear_console();
  EXPECT_EQ(DoubleToBounded(x, 5, 0, 9, 3, "index"), 5);
  EXPECT_TRUE(maxapi_host::console().empty());
}

TEST_F(BoundedReports, GuardKeepsExceptionsInside)
{
  EXPECT_TRUE(Guarded(x, "fine", [] {}));
  // The three throws need three handlers. std::bad_alloc derives from std::exception and must be
  // caught before it to get its own text, and the thrown int is reached only by a catch-all.
  EXPECT_FALSE(Guarded(x, "train", [] { throw std::runtime_error("singular matrix"); }));
  EXPECT_FALSE(Guarded(x, "read", [] { throw std::bad_alloc(); }));
  EXPECT_FALSE(Guarded(x, "write", [] { throw 3; }));
  using maxapi_host::Console_kind;
  EXPECT_EQ(tavotest::countConsole("train: failed: singular matrix", Console_kind::error), 1);
  EXPECT_EQ(tavotest::countConsole("read: out of memory", Console_kind::error), 1);
  EXPECT_EQ(tavotest::countConsole("write: failed (unknown exception)", Console_kind::error), 1);
}

TEST_F(BoundedReports, GuardedMethodsReportAndFail)
{
  using maxapi_host::Console_kind;
  // The guard returns a generic method pointer, so it has to be cast back to the exact signature
  // of the wrapped function before the call. The string is the name that opens the error line.
  auto m = reinterpret_cast<void (*)(t_object *, long)>(GuardedMethod<throwingMethod>("mode"));
  m(x, 0);
  m(x, 1);
  EXPECT_EQ(tavotest::countConsole("mode: failed: bad value", Console_kind::error), 1);
  auto set = reinterpret_cast<t_max_err (*)(t_object *, void *, long, t_atom *)>(
      GuardedMethod<throwingSetter>("size"));
  // The failure value follows the return type: an error code here, a null pointer for the
  // constructor below.
  EXPECT_EQ(set(x, nullptr, 0, nullptr), MAX_ERR_GENERIC);
  EXPECT_EQ(tavotest::countConsole("size: out of memory", Console_kind::error), 1);
  auto make = reinterpret_cast<void *(*)(t_symbol *, long, t_atom *)>(
      GuardedMethod<throwingNew>("qtest.new"));
  // A constructor has no object yet, so its error has to be reported without one.
  EXPECT_EQ(make(gensym("qtest.new"), 0, nullptr), nullptr);
  EXPECT_EQ(tavotest::countConsole("qtest.new: failed: vector", Console_kind::error), 1);
}

TEST_F(BoundedReports, SharedAccessorsNameTheAttribute)
{
  using maxapi_host::Console_kind;
  t_object *attr = attr_offset_new("width", gensym("long"), 0, nullptr, nullptr, 0);
  ASSERT_NE(attr, nullptr);
  // No name is given to this guard: one accessor can serve many attributes, so the name is read
  // from the attribute passed in. With a null attribute, the error line says "attribute" instead.
  auto set = reinterpret_cast<t_max_err (*)(t_object *, t_object *, long, t_atom *)>(
      GuardedAccessor<throwingAccessor>());
  EXPECT_EQ(set(x, attr, 0, nullptr), MAX_ERR_GENERIC);
  EXPECT_EQ(set(x, nullptr, 0, nullptr), MAX_ERR_GENERIC);
  EXPECT_EQ(tavotest::countConsole("width: failed: no such column", Console_kind::error), 1);
  EXPECT_EQ(tavotest::countConsole("attribute: failed: no such column", Console_kind::error), 1);
  // The attribute was never added to an object, so the test still owns it.
  object_free(attr);
}

TEST_F(BoundedReports, GuardedPerformOutputsSilenceAndPostsNothing)
{
  // Both buffers start with nonzero samples, so the zeros below can only have been written by the
  // guard.
  double a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4};
  double *outs[2] = {a, b};
  // 2 outputs of 4 samples each. The 0.5 already written to the first sample must be cleared as
  // well.
  GuardedPerform<throwingPerform>()(x, nullptr, nullptr, 0, outs, 2, 4, 0, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i], 0.0);
    EXPECT_EQ(b[i], 0.0);
  }
  // A perform routine runs for every signal vector, so posting from it would flood the console.
  EXPECT_TRUE(maxapi_host::console().empty());
}

} // namespace
