// "kelo.scroll" at the edges of what it accepts: the longest list, a ring
// whose length times its column count is too large, and "set" messages one
// atom short or of the wrong kind, which must change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "testing/layer.h"
#include "scroll/kelo_scroll.h"

namespace {

struct ScrollLimits : tavotest::LayerTest {
  t_object *make()
  {
    t_object *x = LayerTest::make("kelo.scroll", "");
    EXPECT_NE(x, nullptr);
    return x;
  }
  void send(t_object *x, const std::string &m) { ASSERT_TRUE(maxapi_host::send(x, 0, m)) << m; }
  static void sendList(t_object *x, long n)
  {
    std::vector<t_atom> atoms((size_t)n);
    for (auto &a : atoms)
      atom_setfloat(&a, 0.25);
    maxapi_host::send(x, 0, gensym("list"), n, atoms.data());
  }
  static long length(t_object *x) { return object_attr_getlong(x, gensym("length")); }
  static int errors(const char *needle)
  {
    return tavotest::countConsole(needle, maxapi_host::Console_kind::error);
  }
};

} // namespace

TEST_F(ScrollLimits, TheLongestListIsTakenAndOneMoreIsRefused)
{
  t_object *x = make();
  auto *s = reinterpret_cast<keloscroll_st *>(x);
  sendList(x, 32768);
  EXPECT_EQ(errors("too long"), 1);
  EXPECT_NE(s->vectorsize, 32768);
  maxapi_host::clear_console();
  sendList(x, 32767);
  EXPECT_EQ(errors(""), 0);
  EXPECT_EQ(s->vectorsize, 32767);
}

TEST_F(ScrollLimits, TheRingSizeCountsEveryColumn)
{
  t_object *x = make();
  auto *s = reinterpret_cast<keloscroll_st *>(x);
  send(x, "list 1 2 3");
  ASSERT_EQ(s->vectorsize, 3);
  // 3 x 30,000,000 values: over 2^26 though the length alone is not.
  send(x, "length 30000000");
  EXPECT_EQ(errors("too large"), 1);
  EXPECT_EQ(length(x), 256);
  // 1,000,000 frames of 3 values fit; of 100 values they would not.
  maxapi_host::clear_console();
  send(x, "length 1000000");
  ASSERT_EQ(length(x), 1000000);
  sendList(x, 100);
  EXPECT_EQ(errors("too long"), 1);
  EXPECT_EQ(s->vectorsize, 3);
}

TEST_F(ScrollLimits, ASetMessageThatIsShortOrMistypedChangesNothing)
{
  t_object *x = make();
  const std::string full = "300 1 -2 2 120 1 0 0 1 1 1 1 1 fgcolor lines 0 10 0 0";
  struct Case {
    const char *what;
    std::string message;
    const char *error;
  } cases[] = {
      {"18 atoms", "set " + full.substr(0, full.rfind(' ')), "at least 19"},
      {"a symbol for the length", "set red" + full.substr(3), "not a number"},
      {"a length too large", "set 1000000000" + full.substr(3), "too large"},
      {"a number for the colour mode", "set 300 1 -2 2 120 1 0 0 1 1 1 1 1 5 lines 0 10 0 0",
       "must be symbols"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    maxapi_host::clear_console();
    send(x, k.message);
    EXPECT_EQ(errors(k.error), 1);
    EXPECT_EQ(length(x), 256);
    EXPECT_EQ(object_attr_getlong(x, gensym("autobounds")), 0);
    EXPECT_EQ(object_attr_getsym(x, gensym("layout")), gensym("juxtaposed"));
  }
  // The full message applies.
  maxapi_host::clear_console();
  send(x, "set " + full);
  EXPECT_EQ(errors(""), 0);
  EXPECT_EQ(length(x), 300);
  EXPECT_EQ(object_attr_getlong(x, gensym("autobounds")), 1);
}
