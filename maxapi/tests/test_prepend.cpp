// "maxapi.prepend": every message leaves with the stored atoms in front, as
// Max's prepend sends it; "set" replaces them.
#include "ext.h"
#include "maxapi_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns what left the outlets as "outlet: text" strings, in order. In a chain only the last
// object's output shows up, since a message passed on to a connected object is not listed.
std::vector<std::string> sent(t_object *x, const std::string &message)
{
  // The log is not tied to x, so messages left from earlier sends would otherwise count as this
  // one's.
  maxapi_host::clear_outlet_messages();
  // A non-fatal check, as gtest's ASSERT_ macros need a function returning void.
  EXPECT_TRUE(maxapi_host::send(x, 0, message)) << message;
  std::vector<std::string> out;
  for (const auto &m : maxapi_host::take_outlet_messages())
    out.push_back(std::to_string(m.outlet) + ": " + maxapi_host::message_text(m));
  return out;
}

TEST(Prepend, StoredAtomsGoInFrontOfEveryMessage)
{
  // The selector "list" is dropped behind stored atoms, while any other selector stays as an atom:
  // "foo bar 2" keeps its foo.
  const struct {
    const char *args, *in, *out;
  } cases[] = {
      {"append 1 1", "list 0.5 0.25", "0: append 1 1 0.5 0.25"},
      {"append 1 1", "3", "0: append 1 1 3"},
      {"append 1 1", "0.5", "0: append 1 1 0.5"},
      {"append 1 1", "foo bar 2", "0: append 1 1 foo bar 2"},
      {"append", "bang", "0: append bang"},
      {"7", "list 1 2", "0: list 7 1 2"}, // a number first: a list
      {"7", "x", "0: list 7 x"},
      {"", "list 1 2", "0: list 1 2"}, // nothing stored: as it came
      {"", "5", "0: int 5"},
      {"", "foo 1", "0: foo 1"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.args) + " <- " + k.in);
    t_object *x = maxapi_host::create("maxapi.prepend", k.args);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(sent(x, k.in), std::vector<std::string>{k.out});
    maxapi_host::destroy(x);
  }
}

TEST(Prepend, SetReplacesTheStoredAtomsAndChainsPassThem)
{
  t_object *a = maxapi_host::create("maxapi.prepend", "one");
  t_object *b = maxapi_host::create("maxapi.prepend", "two 2");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(maxapi_host::connect(a, 0, b, 0));
  // a turns "list 1" into "one 1", and b puts "two 2" before that.
  EXPECT_EQ(sent(a, "list 1"), std::vector<std::string>{"0: two 2 one 1"});
  EXPECT_TRUE(sent(b, "set three").empty());
  EXPECT_EQ(sent(a, "x"), std::vector<std::string>{"0: three one x"});
  // A bare "set" empties b, which then passes a's messages on unchanged.
  EXPECT_TRUE(sent(b, "set").empty());
  EXPECT_EQ(sent(a, "list 4 5"), std::vector<std::string>{"0: one 4 5"});
  maxapi_host::destroy(a);
  maxapi_host::destroy(b);
}

} // namespace
