// The outbox: messages composed, then sent in order with their atoms.
#include <gtest/gtest.h>

#include <vector>

#include "qtest_class.h"
#include "testing/layer.h"
#include "quenormax/outbox.h"

namespace {

using OutboxTest = QtestSimpleTest;

t_atom F(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

// Each message's selector and its atoms as numbers (symbols as -1).
struct Sent {
  const char *selector;
  std::vector<double> values;
};

void expectSent(const std::vector<maxapi_host::Outlet_message> &got, const std::vector<Sent> &want)
{
  // A fatal assertion returns from this helper at once, so the loops below never index past the
  // shorter vector. The calling test itself carries on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(got[i].selector->s_name, want[i].selector);
    ASSERT_EQ(got[i].atoms.size(), want[i].values.size());
    for (size_t k = 0; k < want[i].values.size(); ++k) {
      const t_atom &a = got[i].atoms[k];
      // Integers are read through atom_getfloat as well, so the 42 sent by integer() compares as
      // 42.0.
      EXPECT_DOUBLE_EQ(a.a_type == A_SYM ? -1.0 : atom_getfloat(&a), want[i].values[k]);
    }
  }
}

} // namespace

TEST_F(OutboxTest, SendsWhatWasComposedInOrder)
{
  // Lists of every length around the first ones, among the other kinds.
  for (size_t n : {0u, 1u, 2u, 3u, 7u, 64u}) {
    SCOPED_TRACE(n);
    std::vector<Sent> want;
    {
      // The box lives in its own block and is destroyed before the outlet is read, so anything its
      // destructor sent on top of send() would show up as an extra message.
      quenormax::Outbox box;
      const t_atom two[2] = {F(1.5), F(-2)};
      box.list(dataOutlet(), 2, two);
      want.push_back({"list", {1.5, -2}});
      std::vector<t_atom> many;
      Sent set{"list", {}};
      for (size_t k = 0; k < n; ++k) {
        // Multiples of 0.25 are exact in binary. For n = 64 the values run from -3 to 12.75.
        many.push_back(F(0.25 * double(k) - 3));
        set.values.push_back(0.25 * double(k) - 3);
      }
      // With n = 0 a "list" message without atoms is still expected, and data() may then be null.
      box.list(dataOutlet(), long(n), many.data());
      want.push_back(set);
      box.integer(dataOutlet(), 42);
      want.push_back({"int", {42}});
      box.real(dataOutlet(), 0.5);
      want.push_back({"float", {0.5}});
      // Only the first atom of two is passed, so -2 must not appear after "gain".
      box.anything(dataOutlet(), gensym("gain"), 1, two);
      want.push_back({"gain", {1.5}});
      EXPECT_TRUE(qtest_take_outlet(x, 0).empty()) << "nothing goes out before send";
      box.send();
    }
    expectSent(qtest_take_outlet(x, 0), want);
  }
}

TEST_F(OutboxTest, NestedOutboxesKeepTheirOwnMessages)
{
  quenormax::Outbox outer;
  outer.real(dataOutlet(), 1);
  {
    quenormax::Outbox inner;
    const t_atom three[3] = {F(10), F(11), F(12)};
    inner.list(dataOutlet(), 3, three);
    inner.send();
  }
  // Queued after the inner box has sent, yet it must follow the outer 1, which was queued before
  // the inner box existed.
  outer.integer(dataOutlet(), 2);
  outer.send();
  expectSent(qtest_take_outlet(x, 0), {{"list", {10, 11, 12}}, {"float", {1}}, {"int", {2}}});
}
