// Atom text, JSON value text, console reports, array sending and MaxMessage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qtest_class.h"
#include "testing/layer.h"
#include "quenormax/atoms.h"
#include "quenormax/maxmessage.h"

using namespace quenormax;

namespace {

// Checks how atoms become console text, JSON text and outlet messages, through the free functions
// and through MaxMessage. The one-letter helpers build single atoms for the tables and calls.
// Tests that need an object use AtomsTest, which starts each one with a new x and empty logs,
// while the others work on values alone. The qtest_take functions empty the logs they read, so
// each check sees just what was sent or posted since the previous take, and moving a take changes
// what later checks find.
t_atom L(t_atom_long v)
{
  t_atom a;
  atom_setlong(&a, v);
  return a;
}

t_atom F(double v)
{
  t_atom a;
  atom_setfloat(&a, v);
  return a;
}

t_atom S(const char *s)
{
  t_atom a;
  atom_setsym(&a, gensym(s));
  return a;
}

// Makes an atom of object type, which has no text of its own: between 1 and 2 it is left out,
// giving "1 2 ", and alone in JSON it becomes null.
t_atom O()
{
  t_atom a;
  atom_setobj(&a, nullptr);
  return a;
}

using AtomsTest = QtestSimpleTest;

} // namespace

TEST(AtomsText, ConsoleAndJsonForms)
{
  struct Case {
    // Console text puts a space after each atom, the last included, and whole floats keep their
    // dot, so -2.0 reads "-2. " and the long -7 reads "-7 ". In JSON a single atom stands bare and
    // several form an array, whose closing bracket follows a number after a space but a string
    // directly. Infinity has no JSON number, hence null.
    std::vector<t_atom> atoms;
    const char *text;
    const char *json;
  } cases[] = {
      {{F(1.5)}, "1.5 ", "1.500000"},
      {{F(0.0)}, "0. ", "0.000000"},
      {{F(-2.0)}, "-2. ", "-2.000000"},
      {{F(0.1)}, "0.1 ", "0.100000"},
      {{L((t_atom_long(1) << 32) + 5)}, "5 ", "5"},
      {{L(-7)}, "-7 ", "-7"},
      {{S("fast")}, "fast ", "\"fast\""},
      {{L(1), L(2), L(3)}, "1 2 3 ", "[ 1, 2, 3 ]"},
      {{S("a"), S("b")}, "a b ", "[ \"a\", \"b\"]"},
      {{L(1), F(0.25)}, "1 0.25 ", "[ 1, 0.250000 ]"},
      {{O()}, "", "null"},
      {{L(1), O(), L(2)}, "1 2 ", "[ 1, 2 ]"},
      {{L(1), O()}, "1 ", "[ 1 ]"},
      {{S("say \"hi\"\\")}, "say \"hi\"\\ ", "\"say \\\"hi\\\"\\\\\""},
      {{S("tab\there")}, "tab\there ", "\"tab\\there\""},
      {{F(1.0 / 0.0)}, "inf ", "null"},
      // Values that six decimals or a float cannot hold: every digit.
      {{F(1e-7)}, "1e-07 ", "1e-07"},
      {{F(-1234567.891)}, "-1234567.891 ", "-1234567.891"},
      {{F(0.30000000000000004)}, "0.30000000000000004 ", "0.30000000000000004"},
      {{F(1e300), F(1.5e300)}, "1e+300 1.5e+300 ", "[ 1e+300, 1.5e+300 ]"},
      {{F(123456789)}, "123456789. ", "123456789.0"},
      {{}, "", ""},
  };
  for (const Case &c : cases) {
    std::string text, json;
    AtomsToText(c.atoms.size(), c.atoms.data(), text);
    AtomsToJsonText(c.atoms.size(), c.atoms.data(), json);
    EXPECT_EQ(text, c.text) << c.text;
    EXPECT_EQ(json, c.json) << c.json;
  }
  // Starts with old text, to tell a call that replaces the string from one that returns early on
  // the null array and leaves it alone.
  std::string out = "old";
  AtomsToText(3, nullptr, out);
  EXPECT_EQ(out, "");
}

TEST_F(AtomsTest, PostsAndInvalidMessages)
{
  t_atom atoms[] = {S("gain"), L(3)};
  quenormax_post_invalid_message(x, 0, nullptr, "invalid message : dump");
  quenormax_post_invalid_message(x, 2, atoms, "invalid message : dumpdict");
  PostAtoms(x, 2, atoms, "label");
  WarnAtoms(x, 2, atoms, "careful");
  float values[] = {0.5f, 2.0f};
  // A count of zero posts no line, which is why the seven calls here give six lines.
  PostFloatArray(x, values, 0, "none");
  PostFloatArray(x, values, 2, "floats");
  double dvalues[] = {0.1};
  PostDoubleArray(x, dvalues, 1, "doubles");
  std::vector<QLine> lines = qtest_take_console();
  // Stops the test on a wrong count, before the indexes below could read past the end.
  ASSERT_EQ(lines.size(), 6u) << qtest_console_text(lines);
  EXPECT_EQ(lines[0].kind, "error");
  EXPECT_EQ(lines[0].text, "invalid message : dump ");
  EXPECT_EQ(lines[1].text, "invalid message : dumpdict gain 3 ");
  EXPECT_EQ(lines[2].kind, "post");
  EXPECT_EQ(lines[2].text, "label : gain 3 ");
  EXPECT_EQ(lines[3].kind, "warning");
  EXPECT_EQ(lines[3].text, "careful : gain 3 ");
  EXPECT_EQ(lines[4].text, "floats : 0.5 2. ");
  EXPECT_EQ(lines[5].text, "doubles : 0.1 ");
}

TEST_F(AtomsTest, OutletArraysAndTypedValues)
{
  float f[] = {0.1f, 2.0f};
  double d[] = {0.1};
  // The first value needs more than 32 bits, so it would change if it passed through an int on the
  // way.
  t_atom_long l[] = {(t_atom_long(1) << 40) + 1, -3};
  OutletFloatArray(dataOutlet(), gensym("f"), 2, f);
  OutletDoubleArray(dataOutlet(), gensym("d"), 1, d);
  OutletLongArray(dataOutlet(), gensym("l"), 2, l);
  OutletTypedValues(dataOutlet(), gensym("t"), "fisl", 4, 0.1, 7, gensym("x"), -1);
  auto msgs = qtest_take_outlet(x, 0);
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].selector, gensym("f"));
  ASSERT_EQ(msgs[0].atoms.size(), 2u);
  // Widening 0.1f to double does not give 0.1, so the expected value has to take the same path.
  // The double array below must arrive as exactly 0.1.
  EXPECT_EQ(msgs[0].atoms[0].a_w.w_float, static_cast<double>(0.1f));
  EXPECT_EQ(msgs[1].atoms[0].a_w.w_float, 0.1);
  EXPECT_EQ(msgs[2].atoms[0].a_w.w_long, (t_atom_long(1) << 40) + 1);
  ASSERT_EQ(msgs[3].atoms.size(), 4u);
  // The f code narrows its value to float, although a variadic call passes it as a double.
  EXPECT_EQ(msgs[3].atoms[0].a_w.w_float, static_cast<double>(0.1f));
  EXPECT_EQ(msgs[3].atoms[1].a_w.w_long, 7);
  EXPECT_EQ(msgs[3].atoms[2].a_w.w_sym, gensym("x"));
  EXPECT_EQ(msgs[3].atoms[3].a_w.w_long, -1);
}

TEST_F(AtomsTest, LongArraysAreClippedNotWrapped)
{
  // 40000 is above the limit of 32767; in a signed 16-bit count it would become -25536.
  std::vector<double> values(40000, 1.0);
  OutletDoubleArray(dataOutlet(), gensym("big"), values.size(), values.data());
  auto msgs = qtest_take_outlet(x, 0);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].atoms.size(), static_cast<size_t>(kMaxMessageAtoms));
  std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, "warning");
  EXPECT_EQ(lines[0].text, "OutletDoubleArray : 40000 atoms clipped to 32767 (largest message)");

  // The largest message goes whole; one atom more is where a 16-bit count wraps.
  std::vector<t_atom_long> longs(32768, 2);
  for (size_t n : {size_t(32767), size_t(32768)}) {
    OutletLongArray(dataOutlet(), gensym("l"), n, longs.data());
    msgs = qtest_take_outlet(x, 0);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].atoms.size(), 32767u) << n;
    // Expects no warning for 32767 atoms and exactly one for 32768.
    EXPECT_EQ(qtest_take_console().size(), n - 32767) << n;
  }

  MaxMessage m;
  m.AppendDoubles(values.data(), static_cast<long>(values.size()));
  // Unlike the array functions, a MaxMessage that is too long is not clipped: nothing is sent, the
  // console gets a report and the 40000 atoms stay.
  m.OutletList(dataOutlet(), false);
  EXPECT_TRUE(qtest_take_outlet(x, 0).empty());
  EXPECT_EQ(m.GetSize(), 40000);
  EXPECT_FALSE(qtest_take_console().empty());
}

TEST(MaxMessageTypes, HasTypes)
{
  MaxMessage m;
  EXPECT_FALSE(m.HasTypes("l"));
  EXPECT_FALSE(m.HasTypes(""));
  m.Append(1);
  m.Append(2.5);
  m.Append("x");
  // The message holds a long, a float and a symbol. The types may cover just its start, so "lf"
  // matches, but "lfsl" asks for a fourth atom and fails. The code n accepts a long or a float but
  // not a symbol, f refuses a long, and the unknown q matches nothing.
  struct Case {
    const char *types;
    bool match;
  } cases[] = {{"lfs", true},  {"nns", true},  {"lf", true}, {"ifs", true}, {"lfsl", false},
               {"ffs", false}, {"lfn", false}, {"q", false}, {"", true}};
  for (const Case &c : cases)
    EXPECT_EQ(m.HasTypes(c.types), c.match) << c.types;
}

TEST(MaxMessageTypes, AppendKinds)
{
  // The 4 adds no atom, as a[0] is the first value appended, and the message grows well past it.
  MaxMessage m(4);
  m.Append(0.1);
  m.AppendValues("fl", 2, 0.1, 9);
  // Must stay 200: read as a signed char it would turn into -56.
  m.Append(static_cast<unsigned char>(200));
  m.Append(true);
  m.Append(-5L);
  m.AppendComma();
  MaxMessage copy(m);
  // Seven atoms plus the seven of the copy make 14, so index 13 is the copied comma.
  m.Append(copy);
  ASSERT_EQ(m.GetSize(), 14);
  const t_atom *a = m.GetAtoms();
  EXPECT_EQ(a[0].a_w.w_float, 0.1);
  // AppendValues narrows an f value to float, while Append above keeps the full double.
  EXPECT_EQ(a[1].a_w.w_float, static_cast<double>(0.1f));
  EXPECT_EQ(a[2].a_w.w_long, 9);
  EXPECT_EQ(a[3].a_w.w_long, 200);
  EXPECT_EQ(a[4].a_w.w_long, 1);
  EXPECT_EQ(a[5].a_w.w_long, -5);
  EXPECT_EQ(a[6].a_w.w_sym, gensym(","));
  EXPECT_EQ(a[13].a_w.w_sym, gensym(","));
  m.Clear();
  EXPECT_EQ(m.GetSize(), 0);
}

TEST_F(AtomsTest, MaxMessageSending)
{
  MaxMessage m;
  // With no atoms, none of the three ways of sending produces a message, not even the one with a
  // selector.
  m.OutletList(dataOutlet(), true);
  m.OutletAnything(dataOutlet(), gensym("foo"), true);
  m.OutletAtoms(dataOutlet(), true);
  EXPECT_TRUE(qtest_take_outlet(x, 0).empty());
  EXPECT_EQ(m.GetSize(), 0);

  // The code x is unknown: it uses up no argument, so the symbol y still reaches s. Its place is
  // held by an A_NOTHING atom, which keeps the size at 3.
  m.OutletAnythingSingleMessage(dataOutlet(), gensym("sel"), "fxs", 3, 0.5, gensym("y"));
  std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "unexpected atom type in MaxMessage::OutletAnythingSingleMessage");
  auto msgs = qtest_take_outlet(x, 0);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].selector, gensym("sel"));
  ASSERT_EQ(msgs[0].atoms.size(), 3u);
  EXPECT_EQ(msgs[0].atoms[0].a_w.w_float, 0.5);
  EXPECT_EQ(msgs[0].atoms[1].a_type, A_NOTHING);
  EXPECT_EQ(msgs[0].atoms[2].a_w.w_sym, gensym("y"));
  EXPECT_EQ(m.GetSize(), 3);

  MaxMessage n;
  // The selector becomes the first atom, so the message holds set 4 5.
  n.AppendMessage(gensym("set"), "il", 2, 4, 5);
  // Passing false keeps the atoms, which lets the next call send them again; true there empties
  // the message.
  n.OutletList(dataOutlet(), false);
  n.OutletAnything(dataOutlet(), gensym("any"), true);
  msgs = qtest_take_outlet(x, 0);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(maxapi_host::message_text(msgs[0]), "list set 4 5");
  EXPECT_EQ(maxapi_host::message_text(msgs[1]), "any set 4 5");
  EXPECT_EQ(n.GetSize(), 0);
}

TEST_F(AtomsTest, MaxMessagePostKeepsPercent)
{
  MaxMessage m;
  // Percent signs in atoms or labels must reach the console as they are, which fails if the text
  // is ever used as a format string.
  m.Append("100%s%d");
  m.Append(0.25);
  EXPECT_EQ(m.ToText(), "100%s%d 0.25 ");
  // Keeps the atoms for the labelled post below, which then clears them.
  m.Post(false);
  m.PostWithLabel(x, "lab%", true);
  std::vector<QLine> lines = qtest_take_console();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "100%s%d 0.25 ");
  EXPECT_EQ(lines[1].text, "lab% : 100%s%d 0.25 ");
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.ToText(), "");
}
