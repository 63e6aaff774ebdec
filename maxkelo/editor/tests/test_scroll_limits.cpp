// "kelo.scroll" at the edges of what it accepts: the longest list, a ring
// whose length times its column count is too large, "set" messages one
// atom short or of the wrong kind, which must change nothing, box sizes
// beyond the bounds of the view's images, and mouse positions, motions and
// wheel increments far outside any box or not numbers at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "testing/layer.h"
#include "scroll/kelo_scroll.h"
#include "scroll_box.h"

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
      {"a colour mode that is no item", "set 300 1 -2 2 120 1 0 0 1 1 1 1 1 rainbw lines 0 10 0 0",
       "colormode: no item \"rainbw\"; the items are: fgcolor, gradient, pattern, rainbow"},
      {"a shape that is no item", "set 300 1 -2 2 120 1 0 0 1 1 1 1 1 rainbow pics 0 10 0 0",
       "shape: no item \"pics\"; the items are: lines, peaks, points, zeropeaks"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    maxapi_host::clear_console();
    send(x, k.message);
    EXPECT_EQ(errors(k.error), 1);
    EXPECT_EQ(length(x), 256);
    EXPECT_EQ(object_attr_getlong(x, gensym("autobounds")), 0);
    EXPECT_EQ(object_attr_getsym(x, gensym("layout")), gensym("juxtaposed"));
    EXPECT_EQ(object_attr_getsym(x, gensym("colormode")), gensym("fgcolor"));
    EXPECT_EQ(object_attr_getsym(x, gensym("shape")), gensym("lines"));
  }
  // The full message applies.
  maxapi_host::clear_console();
  send(x, "set " + full);
  EXPECT_EQ(errors(""), 0);
  EXPECT_EQ(length(x), 300);
  EXPECT_EQ(object_attr_getlong(x, gensym("autobounds")), 1);
}

namespace {

struct ScrollHostile : scrolltest::ScrollBox {
  static int errors(const char *needle)
  {
    return tavotest::countConsole(needle, maxapi_host::Console_kind::error);
  }
  // Rows of column px (border rows left out) that are not white.
  static int markedRows(const tavotest::Image &img, int px)
  {
    int n = 0;
    for (int yy = 1; yy < img.height - 1; ++yy)
      n += img.at(px, yy)[0] < 200;
    return n;
  }
};

} // namespace

// A box whose view would need an image beyond 32767 pixels a side (or
// beyond 64 Mi pixels) is refused with one message; the view keeps its size
// and paints again once the box fits. Sizes of 0 or less give an empty view.
TEST_F(ScrollHostile, BoxSizesBeyondTheImageBoundsAreRefusedWithAMessage)
{
  open("0 0 300 100");
  send("list 0.5 -0.5");
  paint("before.png");
  const struct {
    const char *rect;
    int refusals;
  } cases[] = {{"0 0 1e9 1e9", 1},     {"0 0 1e308 1e308", 1}, {"0 0 40000 10", 1},
               {"0 0 10000 10000", 1}, {"0 0 32769 4", 0},     {"0 0 0 0", 0},
               {"0 0 -5 -5", 0}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.rect);
    maxapi_host::clear_console();
    send(std::string("patching_rect ") + k.rect);
    // The layer cannot paint such a box; the view is laid out all the same.
    std::string why;
    maxapi_host::paint_box(x, view, folder.path() + "/hostile.png", nullptr, nullptr, &why);
    maxapi_host::box_mouse(x, view, maxapi_host::Mouse_event::move, 10, 10, 0);
    maxapi_host::run_pending();
    EXPECT_EQ(errors("larger than the view can draw"), k.refusals);
    send("patching_rect 0 0 300 100");
    const tavotest::Image img = paint("after.png");
    ASSERT_EQ(img.width, 300);
    // Two bands, each with its wave.
    EXPECT_GT(markedRows(img, 150), 1);
  }
}

// Positions beyond int, motions that add up beyond it and wheel increments
// that are huge or not numbers end in a clamp: the box keeps working.
TEST_F(ScrollHostile, FarPositionsMotionsAndWheelIncrementsAreHeld)
{
  open("0 0 300 100");
  for (int i = 0; i < 256; ++i)
    send("list " + std::to_string(i / 255.0));
  send("domainruler 1");
  paint("before.png");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double far[] = {0.0, -1.0, 1e9, -1e9, 3e9, 1e308, -1e308, inf, -inf, nan};
  using E = maxapi_host::Mouse_event;
  for (double v : far) {
    SCOPED_TRACE(v);
    for (E e : {E::move, E::down, E::drag, E::up, E::doubleclick, E::enter, E::leave}) {
      maxapi_host::box_mouse(x, view, e, v, 50, 0);
      maxapi_host::box_mouse(x, view, e, 50, v, 0);
    }
    maxapi_host::box_wheel(x, view, 100, 50, v, v, 0);
    maxapi_host::box_wheel(x, view, v, v, 1, -1, 0);
    // A press on the domain ruler makes the host report drags as motions:
    // far ones, again and again, add up beyond int.
    maxapi_host::box_mouse(x, view, E::down, 100, 7, 0);
    for (int k = 0; k < 4; ++k)
      maxapi_host::box_mouse(x, view, E::drag, k % 2 == 0 ? v : -v, 7, 0);
    maxapi_host::box_mouse(x, view, E::up, 100, 7, 0);
    maxapi_host::run_pending();
  }
  const tavotest::Image after = paint("after.png");
  EXPECT_EQ(after.width, 300);
}
