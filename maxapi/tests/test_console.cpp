// Console capture: kinds, sources and texts exactly as formatted.
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using maxapi_host::Console_kind;

t_class *source_class()
{
  // The class is made on the first call and kept, so later calls give the same one. Registering a
  // second class under the same name would be refused as a duplicate.
  static t_class *c = [] {
    t_class *k = class_new("console.source", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(CLASS_BOX, k);
    return k;
  }();
  return c;
}

TEST(Console, LinesKeepKindSourceAndText)
{
  t_object *x = static_cast<t_object *>(object_alloc(source_class()));
  // Must come back whole: a line cut to some fixed length would fail the text comparison.
  std::string long_text(3000, 'z');
  // Several cases pass percent signs as an argument, which must not be formatted a second time.
  // The argument "a%%b" keeps both signs, while %% in the format "%d%% of %s\n" becomes one.
  struct Case {
    const char *name;
    std::function<void()> call;
    Console_kind kind;
    t_object *source;
    std::string text;
  } cases[] = {
      {"post %s", [] { post("%s", "100% sure %d %s"); }, Console_kind::post, nullptr,
       "100% sure %d %s"},
      {"post format", [] { post("%d%% of %s\n", 50, "all"); }, Console_kind::post, nullptr,
       "50% of all\n"},
      {"cpost", [] { cpost("%s", "%n"); }, Console_kind::post, nullptr, "%n"},
      {"error", [] { error("bad %s", "%x"); }, Console_kind::error, nullptr, "bad %x"},
      {"object_post", [x] { object_post(x, "%s", "a%%b"); }, Console_kind::post, x, "a%%b"},
      {"object_warn", [x] { object_warn(x, "w %ld", 3L); }, Console_kind::warning, x, "w 3"},
      {"object_error", [x] { object_error(x, "%s", "50%"); }, Console_kind::error, x, "50%"},
      {"object_error_obtrusive", [x] { object_error_obtrusive(x, "%s", "loud\n"); },
       Console_kind::error_obtrusive, x, "loud\n"},
      {"object_bug", [x] { object_bug(x, "bug %.2f", 0.5); }, Console_kind::bug, x, "bug 0.50"},
      {"long text", [&long_text] { post("%s", long_text.c_str()); }, Console_kind::post, nullptr,
       long_text},
  };
  maxapi_host::clear_console();
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    // Taking the lines also empties the capture, so the next case again counts exactly one.
    auto lines = maxapi_host::take_console();
    // Stops the test here, before lines[0] is read from an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, c.kind);
    EXPECT_EQ(lines[0].source, c.source);
    EXPECT_EQ(lines[0].source_name, c.source ? "console.source" : "");
    EXPECT_EQ(lines[0].text, c.text);
  }
  object_free(x);
}

TEST(Console, OrderSharedWithOutletMessages)
{
  maxapi_host::clear_console();
  post("one");
  post("two");
  auto lines = maxapi_host::console();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(lines[0].seq, lines[1].seq);
  // Reading with console() leaves the lines in place, unlike take_console().
  EXPECT_EQ(maxapi_host::console().size(), 2u);
  maxapi_host::clear_console();
  EXPECT_TRUE(maxapi_host::console().empty());
}

} // namespace
