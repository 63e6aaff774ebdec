// Binding a time-varying setting from its text, and its value at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "testing/tempdir.h"
#include "testing/thrown.h"
#include "tornel/util/ParameterHandler.h"
#include "tornel/util/langmessages.h"

namespace {

// Entry i holds 100 + i, so a test can tell an untouched entry from one that a binding has
// written.
dorix::DoriXVectorDC<double> params(int n)
{
  dorix::DoriXVectorDC<double> p(n);
  for (int i = 0; i < n; ++i)
    p[i] = 100 + i;
  return p;
}

TEST(ParameterHandlerBinding, Slots)
{
  auto p = params(2);
  ParameterHandler<false> h;
  h.mSpec = "@3@";
  // Slot 3 lies beyond the two entries, so the vector grows to 4. Entries 0 and 1 stay, the gap at
  // 2 becomes NaN, and slot 3 receives the default 0.25.
  EXPECT_TRUE(h.init_nosc_from_local(p, 0, 0.25f));
  ASSERT_EQ(p.size(), 4);
  EXPECT_EQ(p[1], 101);
  EXPECT_TRUE(std::isnan(p[2]));
  EXPECT_EQ(p[3], 0.25);
  EXPECT_EQ(h.mSlot, 3);
  EXPECT_EQ(h(0.0, p), 0.25f);
  p[3] = 0.75;
  EXPECT_EQ(h(9.0, p), 0.75f); // the slot feeds the value directly

  // A blank after the first @ is accepted, and no digits at all means slot 0.
  const std::pair<const char *, int> slots[] = {{"@ 3@", 3}, {"@@", 0}, {"@12@", 12}};
  for (const auto &c : slots) {
    ParameterHandler<true> s;
    s.mSpec = c.first;
    auto q = params(1);
    EXPECT_TRUE(s.init_nosc_from_local(q, 0, 1.0f));
    EXPECT_EQ(s.mSlot, c.second) << c.first;
  }
  ParameterHandler<false> big;
  // This number does not fit a 64-bit integer either, yet it must be reported as too large and not
  // wrap round to a small slot.
  big.mSpec = "@99999999999999999999@";
  EXPECT_EQ(tavotest::thrownText([&] { big.init_nosc_from_local(p, 0, 0); }),
            "Tornel::Parameter Error::<<ParameterHandler>>real-time parameter slot of "
            "\"@99999999999999999999@\" is above 65535");
  EXPECT_EQ(p.size(), 4); // nothing grown
  // The bound itself: 65535 binds, 65536 is refused.
  ParameterHandler<false> top;
  top.mSpec = "@65535@";
  EXPECT_TRUE(top.init_nosc_from_local(p, 0, 0.5f));
  EXPECT_EQ(top.mSlot, 65535);
  // Slot 65535 needs 65536 entries. The refused slot 65536 below leaves that size as it is.
  EXPECT_EQ(p.size(), 65536);
  EXPECT_EQ(p[65535], 0.5);
  ParameterHandler<false> above;
  above.mSpec = "@65536@";
  EXPECT_EQ(tavotest::thrownText([&] { above.init_nosc_from_local(p, 0, 0); }),
            "Tornel::Parameter Error::<<ParameterHandler>>real-time parameter slot of "
            "\"@65536@\" is above 65535");
  EXPECT_EQ(p.size(), 65536);
}

TEST(ParameterHandlerBinding, NumbersEmptyAndFiles)
{
  auto p = params(0);
  // A text that is a number as a whole becomes a constant: neither the default 7 nor the time
  // affects it.
  const std::pair<const char *, float> numbers[] = {{"-0.5", -0.5f}, {"1e3", 1000.0f}};
  for (const auto &c : numbers) {
    ParameterHandler<false> h;
    h.mSpec = c.first;
    EXPECT_TRUE(h.init_nosc_from_local(p, 0, 7.0f));
    EXPECT_EQ(h(3.0, p), c.second);
  }
  ParameterHandler<false> empty;
  // An empty text leaves the handler unbound with init_nosc_from_local, while init_from_local
  // binds it to the default.
  EXPECT_FALSE(empty.init_nosc_from_local(p, 0, 7.0f));
  EXPECT_FALSE(empty.mBound);
  EXPECT_TRUE(empty.init_from_local(p, 0, 7.0f));
  EXPECT_EQ(empty(1.0, p), 7.0f);

  tavotest::TempFolder dir;
  ParameterHandler<false> file;
  // It begins with a digit but is not a number as a whole, so it is looked up as a file. The 2
  // passed to the binding reappears in the error text.
  file.mSpec = "3a"; // a file name
  try {
    file.init_nosc_from_local(p, 2, 0);
    ADD_FAILURE();
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_EQ(e.what(),
              trn_internal::formatText(2000, LookupMessage("general:bpffilereaderror"), "3a", 2));
  }
  const std::string bad = dir.file("bad.bpf"), good = dir.file("good.bpf");
  // The times 0, 1, 0.5 run backwards and are refused. In the good file below, two points share
  // time 1, which is allowed and makes a jump.
  tavotest::writeFile(bad, "0 1\n1 2\n0.5 3\n");
  tavotest::writeFile(good, "0 1\n1 3\n1 5\n2 0\n");
  ParameterHandler<false> order;
  order.mSpec = bad;
  try {
    order.init_nosc_from_local(p, 0, 0);
    ADD_FAILURE();
  } catch (const trn_2_103_6::ParameterFileError &e) {
    EXPECT_EQ(e.what(),
              "Tornel::ParameterFileError<<ParameterHandler>>" +
                  trn_internal::formatText(2000, LookupMessage("general:badtimeorder"), bad));
  }
  EXPECT_TRUE(order.mBound); // stays bound to the loaded list

  ParameterHandler<false> h;
  h.mSpec = good;
  EXPECT_TRUE(h.init_from_local(p, 0, 9));
  struct At {
    double t;
    float v;
  };
  // Halfway from 1 to 3 the value is 2, and at the jump the later point, 5, counts. Times before
  // the first or after the last point take the end value. The times are not in order, so a lookup
  // must not depend on the one before it.
  const At values[] = {{-1, 1}, {0.5, 2}, {1, 5}, {1.5, 2.5}, {3, 0}, {0.25, 1.5}, {2, 0}};
  for (const At &a : values)
    EXPECT_FLOAT_EQ(h(a.t, p), a.v) << a.t;
  ParameterHandler<true> z;
  z.mSpec = good;
  EXPECT_TRUE(z.init_nosc_from_local(p, 0, 9));
  // With false the same time gave 2.5, halfway from 5 to 0. With true the segment towards 0 gives
  // 0 inside it as well, while the segment from 1 to 3 is still interpolated.
  EXPECT_EQ(z(1.5, p), 0.0f); // a segment ending in 0
  EXPECT_FLOAT_EQ(z(0.5, p), 2.0f);
}

} // namespace
