// The host "tavo", loaded by class name with the module externals it creates.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ext_dictobj.h"
#include "testing/layer.h"

using maxapi_host::Console_kind;
using tavotest::countConsole;
using tavotest::numbers;
using tavotest::outletsOf;

namespace {

// Outlet numbers of the host as the tests read them. When a frame has a time,
// ReferenceTimeShiftsFrameTimes expects TimeOutlet to fire before DataOutlet.
enum { DataOutlet = 0, TimeOutlet = 1, InfoOutlet = 2 };

// Fixture whose helpers drive a host through its inlets and judge it by the messages recorded at
// its unconnected outlets and by its attribute getters. Because ask and expectListConverts clear
// that record first, read any output you still need before calling them.
class Host : public tavotest::LayerTest {
protected:
  // The reply of a getout message.
  std::vector<t_atom> ask(t_object *x, const std::string &msg, const std::string &reply)
  {
    // Drops earlier messages, unread frames included, so that the count below sees just this
    // reply.
    maxapi_host::clear_outlet_messages();
    maxapi_host::send(x, 0, msg);
    auto out = outletsOf(x, InfoOutlet);
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a method returning void; a missing
    // reply therefore fails the test and comes back as an empty vector.
    EXPECT_EQ(out.size(), 1u) << msg;
    if (out.empty())
      return {};
    EXPECT_STREQ(out[0].selector->s_name, reply.c_str());
    return out[0].atoms;
  }

  // Reads an attribute through the API getter into a vector; an error or a null array gives an
  // empty one.
  std::vector<t_atom> attr(t_object *x, const char *name)
  {
    long ac = 0;
    t_atom *av = nullptr;
    std::vector<t_atom> r;
    // With the count 0 and the pointer null, the getter allocates the atom array and the caller
    // owns it, hence the copy and then the free.
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) == MAX_ERR_NONE && av) {
      r.assign(av, av + ac);
      sysmem_freeptr(av);
    }
    return r;
  }

  // Sends x the list of n atoms at av: floats value(i), but for a long 7 or
  // a symbol at `bad` (none at -1); checks the numbers the data outlet sends
  // (the symbol's as 0).
  void expectListConverts(t_object *x, t_atom *av, int n, int bad, bool symbol,
                          double (*value)(int), const std::string &where)
  {
    std::vector<double> want;
    // Each call rewrites all n atoms, so a long or symbol placed by the previous call can't linger
    // in a shared store.
    for (int i = 0; i < n; ++i) {
      // With bad at -1 no index matches, and the symbol flag has no effect.
      if (i == bad && symbol) {
        atom_setsym(&av[i], gensym("y"));
        want.push_back(0);
      } else if (i == bad) {
        atom_setlong(&av[i], 7);
        want.push_back(7);
      } else {
        atom_setfloat(&av[i], value(i));
        want.push_back(value(i));
      }
    }
    maxapi_host::clear_outlet_messages();
    maxapi_host::send(x, 0, gensym("list"), n, av);
    auto out = outletsOf(x, DataOutlet);
    // A fatal failure here leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(out.size(), 1u) << where;
    // Exact comparison works because the values in use, i + 0.5 and 0.25 * i - 3 for small i,
    // survive a trip through single precision unchanged.
    EXPECT_EQ(numbers(out[0]), want) << where;
  }
};

// ---- chain creation and attribute mirroring

TEST_F(Host, MirrorsModuleAttributesWithLabelsAndOrders)
{
  // The name in parentheses becomes the prefix of slice's attributes, s.size and so on; fft has no
  // such name and its class name is the prefix.
  t_object *x = make("tavo", "slice(s):fft");
  ASSERT_NE(x, nullptr);
  struct Case {
    const char *name, *label, *type;
    // 256 times the module's place in the chain, counted from 1, plus the attribute's index within
    // the module. So s.norm, fifth of the first module, has 256 + 4 = 260, and fft.mode, second of
    // the second, 512 + 1 = 513. The host's own attributes use 1 to 6 and so sort in front.
    long order;
    // Null skips the style check.
    const char *style;
  } cases[] = {
      {"s.size", "Slice Frame Size (s)", "float64", 256, nullptr},
      {"s.hop", "Slice Hop Size (s)", "float64", 257, nullptr},
      {"s.unit", "Slice Size Unit (s)", "long", 258, "enumindex"},
      {"s.wind", "Slice Window Type (s)", "long", 259, "enumindex"},
      {"s.norm", "Normalize Slice (s)", "long", 260, "enumindex"},
      {"fft.size", "FFT Size (fft)", "long", 512, nullptr},
      {"fft.mode", "FFT Mode (fft)", "long", 513, "enumindex"},
      {"fft.norm", "Normalize FFT (fft)", "long", 514, "onoff"},
      {"fft.weighting", "FFT Weighting (fft)", "long", 515, "enumindex"},
  };
  for (const Case &c : cases) {
    t_object *a = static_cast<t_object *>(object_attr_get(x, gensym(c.name)));
    ASSERT_NE(a, nullptr) << c.name;
    // The type is read from the t_attr struct itself, unlike label, order and style, which are
    // attributes of the attribute object.
    EXPECT_STREQ(reinterpret_cast<t_attr *>(a)->type->s_name, c.type) << c.name;
    EXPECT_STREQ(object_attr_getsym(a, gensym("label"))->s_name, c.label) << c.name;
    EXPECT_EQ(object_attr_getlong(a, gensym("order")), c.order) << c.name;
    if (c.style) {
      EXPECT_STREQ(object_attr_getsym(a, gensym("style"))->s_name, c.style) << c.name;
    }
  }
  // The item names stand in index order, so none is 0 and sine is 5.
  auto vals = attr(static_cast<t_object *>(object_attr_get(x, gensym("s.wind"))), "enumvals");
  ASSERT_EQ(vals.size(), 6u);
  EXPECT_STREQ(atom_getsym(&vals[0])->s_name, "none");
  EXPECT_STREQ(atom_getsym(&vals[5])->s_name, "sine");
  // An unknown name behind a valid prefix must not produce an attribute.
  EXPECT_EQ(object_attr_get(x, gensym("fft.nosuch")), nullptr);
  // A total of 2 means that both modules came from their own external and that neither is listed
  // twice.
  int loaded = 0;
  for (const std::string &f : maxapi_host::loaded_externals())
    loaded +=
        f.find("tavo.slice.so") != std::string::npos || f.find("tavo.fft.so") != std::string::npos;
  EXPECT_EQ(loaded, 2);
  EXPECT_FALSE(countConsole("syntax error", Console_kind::error));
}

TEST_F(Host, MirroredAttributesReadAndWriteTheModules)
{
  // Attributes after the chain text go to the modules by prefix; an enumeration item can be given
  // by name and is read back as an index.
  t_object *x = make("tavo", "slice(s):fft @s.size 1024 @s.wind hamming @fft.mode magnitude");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(object_attr_getfloat(x, gensym("s.size")), 1024);
  EXPECT_EQ(object_attr_getlong(x, gensym("s.wind")), 2); // single enumeration: item index
  EXPECT_EQ(object_attr_getlong(x, gensym("fft.mode")), 1);
  // A set re-sends the input description: the output height follows.
  auto dims = ask(x, "getoutdims", "outdims");
  ASSERT_EQ(dims.size(), 2u);
  // The height is the bin count of a real FFT, size / 2 + 1: 1024 gives 513, and the 256 set below
  // gives 129.
  EXPECT_EQ(atom_getlong(&dims[1]), 513);
  object_attr_setfloat(x, gensym("s.size"), 256);
  dims = ask(x, "getoutdims", "outdims");
  ASSERT_EQ(dims.size(), 2u);
  EXPECT_EQ(atom_getlong(&dims[1]), 129);
  // A single value set without argument is refused.
  maxapi_host::clear_console();
  object_attr_setvalueof(x, gensym("s.hop"), 0, nullptr);
  EXPECT_EQ(countConsole("missing argument for attribute s.hop", Console_kind::error), 1);
  // The refused set leaves the hop as it was, and so did the earlier changes of s.size.
  EXPECT_EQ(object_attr_getfloat(x, gensym("s.hop")), 512);
}

TEST_F(Host, BadChainsAreReported)
{
  struct Case {
    const char *chain;
    const char *stdoutText; // empty: none expected
    // True where the name nosuch has to be looked up; the other chains fail on their form.
    bool cannotFind;
  } cases[] = {
      {"nosuch", "tavo.nosuch not found, trying to load vamo.nosuch\n", true},
      {"slice:nosuch", "tavo.nosuch not found, trying to load vamo.nosuch\n", true},
      {"a,b", "", false},
      {"<slice,fft", "", false},
      {"slice::fft", "", false},
  };
  for (const Case &c : cases) {
    maxapi_host::clear_console();
    // The fallback notice goes to stdout and not to the Max console, so it is captured here while
    // the errors are counted from the console.
    testing::internal::CaptureStdout();
    // The quotes keep a chain with commas or brackets together as one argument.
    t_object *x = make("tavo", std::string("\"") + c.chain + "\"");
    const std::string out = testing::internal::GetCapturedStdout();
    // A chain that can't be built still gives an object, so the list sent further down has a
    // target.
    ASSERT_NE(x, nullptr) << c.chain;
    if (*c.stdoutText) {
      EXPECT_NE(out.find(c.stdoutText), std::string::npos) << c.chain << ": " << out;
    }
    EXPECT_EQ(countConsole("cannot find external module tavo.nosuch", Console_kind::error),
              c.cannotFind ? 1 : 0)
        << c.chain;
    EXPECT_EQ(countConsole(std::string("syntax error: can't create tavo chain '") + c.chain + "'",
                           Console_kind::error),
              1)
        << c.chain << "\n"
        << tavotest::consoleText();
    // Usable without a chain: lists are taken, nothing is sent.
    maxapi_host::clear_outlet_messages();
    maxapi_host::send(x, 0, "list 1 2 3");
    EXPECT_TRUE(outletsOf(x).empty());
  }
}

// ---- lists into frames

TEST_F(Host, ListsBecomeFramesOfTheInputDimensions)
{
  // "scale" with its defaults passes every value through unchanged.
  // n values i + 0.5, value k replaced by the atom text at (or its number).
  auto lst = [](int n, int k = -1, const char *at = "") {
    std::string t;
    for (int i = 0; i < n; ++i)
      t += (i ? " " : "") + (i == k ? std::string(at) : std::to_string(i + 0.5));
    return t;
  };
  // Twin of lst for the expected numbers: lst(20, 11, "7") and vals(20, 11, 7) differ from the
  // plain run at index 11 alone, so k and the value must be given alike in both.
  auto vals = [](int n, int k = -1, double at = 0) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
      v.push_back(i == k ? at : i + 0.5);
    return v;
  };
  struct Case {
    // Numbers before the chain fix the input width and height in that order, 0 leaving one open.
    const char *args;
    std::string list;
    std::vector<double> frame;
    // Size of the frame the list makes. With width 3, four values need two rows, and zeros fill
    // the frame up to 6; 2 x 2 drops a fifth value; height 2 alone gives three values the width 2.
    // With neither fixed, the list becomes a single row, and a bang an empty frame of width 0.
    long width, height;
  } cases[] = {
      {"3 scale", "list 1 2 3 4", {1, 2, 3, 4, 0, 0}, 3, 2},
      {"2 2 scale", "list 1 2 3 4 5", {1, 2, 3, 4}, 2, 2},
      {"2 2 scale", "1", {1, 0, 0, 0}, 2, 2},
      {"0 2 scale", "list 1 2 3", {1, 2, 3, 0}, 2, 2}, // height alone fixed
      {"scale", "list 5 6 7", {5, 6, 7}, 3, 1},
      {"scale", "bang", {}, 0, 1},
      {"scale @dims 0 2", "list 1 2 3", {1, 2, 3}, 3, 1},
      // Floats go four at a time, the rest one by one; any other atom in
      // either part sends the whole list through the per-atom conversion.
      {"scale",
       "list 0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5",
       {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5},
       9,
       1},
      {"scale",
       "list 0.5 1.5 2 3.5 4.5 x 6.5 7.5 8.5",
       {0.5, 1.5, 2, 3.5, 4.5, 0, 6.5, 7.5, 8.5},
       9,
       1},
      {"scale",
       "list 0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 9",
       {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 9},
       9,
       1},
      // With AVX2, blocks of eight come first: a long or a symbol in the
      // second one, a long in a block of four after them.
      {"scale", "list " + lst(20), vals(20), 20, 1},
      {"scale", "list " + lst(20, 11, "7"), vals(20, 11, 7), 20, 1},
      {"scale", "list " + lst(20, 14, "y"), vals(20, 14, 0), 20, 1},
      {"scale", "list " + lst(20, 17, "3"), vals(20, 17, 3), 20, 1},
  };
  for (const Case &c : cases) {
    t_object *x = make("tavo", c.args);
    ASSERT_NE(x, nullptr) << c.args;
    maxapi_host::clear_outlet_messages();
    maxapi_host::send(x, 0, c.list);
    // Taken before ask, which clears the recorded messages.
    auto out = outletsOf(x, DataOutlet);
    // The empty frame of the bang counts too: one message without numbers.
    ASSERT_EQ(out.size(), 1u) << c.args << " / " << c.list;
    EXPECT_EQ(numbers(out[0]), c.frame) << c.args << " / " << c.list;
    // Asked after the list, because open dimensions are settled by the frame just sent.
    auto dims = ask(x, "getoutdims", "outdims");
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_EQ(atom_getlong(&dims[0]), c.width) << c.args << " / " << c.list;
    EXPECT_EQ(atom_getlong(&dims[1]), c.height) << c.args << " / " << c.list;
    drop(x);
  }
}

// The same lists from atoms starting on a 32-byte boundary and 16 bytes off
// it (the conversion then takes the first atom alone): all floats, and a long
// or a symbol first, second, in a block and last.
TEST_F(Host, ListsConvertAtEitherAtomAlignment)
{
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  // With blocks of eight and four, 21 atoms split into 8 + 8 + 4 + 1 on the boundary and into 1 +
  // 8 + 8 + 4 when 16 bytes off it. Index 9 falls into the second block of eight either way, and
  // index 20 into the rest or the block of four.
  const int n = 21;
  // Two atoms more than the list, so that the largest offset still fits; offset 2 is 32 bytes and
  // so on the boundary again.
  alignas(32) t_atom store[n + 2];
  for (int offset : {0, 1, 2}) {
    t_atom *av = store + offset;
    for (int bad : {-1, 0, 1, 9, n - 1}) {
      for (bool symbol : {false, true}) {
        // The lambda captures nothing, which lets it convert to the plain function pointer the
        // helper takes.
        ASSERT_NO_FATAL_FAILURE(expectListConverts(
            x, av, n, bad, symbol, [](int i) { return i + 0.5; },
            "offset " + std::to_string(offset) + " bad " + std::to_string(bad) + " symbol " +
                std::to_string(symbol)));
      }
    }
  }
  drop(x);
}

// Longer lists from atoms at every 16-byte offset from a cache line and 8
// bytes off (where AVX-512 is there, the atoms before the first whole line go
// alone, then blocks of sixteen, eight and four, then the rest): all floats,
// and a long or a symbol in each of those parts.
TEST_F(Host, LongListsConvertAtEveryAtomAlignment)
{
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  // With blocks of sixteen, eight and four, a list starting on a cache line splits into 48 + 8 + 4
  // + 1. At offset 16 three atoms come before the next line, then 48 + 8 + 2.
  const int n = 61;
  // The largest offset, 64 bytes, is four atoms, so the end of the list stays inside the store.
  alignas(64) unsigned char store[(n + 4) * sizeof(t_atom) + 8];
  // From 8 and 24 bytes no 16-byte atom starts on a cache line, so taking single atoms first can't
  // reach alignment there.
  for (size_t offset : {0, 16, 32, 48, 64, 8, 24}) {
    t_atom *av = reinterpret_cast<t_atom *>(store + offset);
    // Chosen to meet the parts above. On a cache line, 20 and 35 lie in the second and third
    // sixteen, 51 and 55 in the eight, 59 in the four and 60 in the rest; at offset 16, 0 and 2
    // lie in the atoms before the line. Another n or other block sizes need other indexes.
    for (int bad : {-1, 0, 2, 5, 20, 35, 51, 55, 59, n - 1}) {
      for (bool symbol : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(expectListConverts(
            x, av, n, bad, symbol, [](int i) { return 0.25 * i - 3; },
            "offset " + std::to_string(offset) + " bad " + std::to_string(bad) + " symbol " +
                std::to_string(symbol)));
      }
    }
  }
  drop(x);
}

TEST_F(Host, OutputWidthOneSendsFloatsWiderSendsLists)
{
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  // With open dimensions one number makes a frame of width 1.
  maxapi_host::send(x, 0, "0.5");
  auto out = outletsOf(x, DataOutlet);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_STREQ(out[0].selector->s_name, "float");
  EXPECT_EQ(numbers(out[0]), std::vector<double>{0.5});
  maxapi_host::send(x, 0, "list 0.5 0.25");
  out = outletsOf(x, DataOutlet);
  // The count is 1 again and not 2: what is expected is the message sent since the outlet was last
  // read.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_STREQ(out[0].selector->s_name, "list");
  EXPECT_EQ(numbers(out[0]), (std::vector<double>{0.5, 0.25}));
}

TEST_F(Host, ReferenceTimeShiftsFrameTimes)
{
  t_object *x = make("tavo", "scale @timetagged 1");
  ASSERT_NE(x, nullptr);
  maxapi_host::advance(500);
  // A number in the second inlet sets the reference: clock time 500 now counts as 1000. The frame
  // sent 200 ms later gets 1000 + 200 = 1200, and the 500 drops out.
  maxapi_host::send(x, 1, "1000");
  maxapi_host::advance(200);
  maxapi_host::clear_outlet_messages();
  maxapi_host::send(x, 0, "list 1 2");
  // Without an outlet number the messages of all outlets come back together, which lets the test
  // compare their order.
  auto all = outletsOf(x);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].outlet, TimeOutlet); // the time comes first
  EXPECT_EQ(numbers(all[0]), std::vector<double>{1200});
  EXPECT_EQ(all[1].outlet, DataOutlet);
}

TEST_F(Host, SampledOutputSendsNoTime)
{
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  // Time tags are off by default, so this frame leaves without a time.
  maxapi_host::send(x, 0, "list 1 2");
  EXPECT_TRUE(outletsOf(x, TimeOutlet).empty());
}

// ---- input attributes and getout messages

TEST_F(Host, GetOutMessagesDescribeTheOutput)
{
  t_object *x = make("tavo", "scale @framerate 100 @frameoffset 3 @labels a b @dims 2 1");
  ASSERT_NE(x, nullptr);
  auto r = ask(x, "getoutframeperiod", "outframeperiod");
  ASSERT_EQ(r.size(), 1u);
  // The period is in milliseconds: 1000 / 100 frames a second = 10.
  EXPECT_DOUBLE_EQ(atom_getfloat(&r[0]), 10);
  r = ask(x, "getoutframerate", "outframerate");
  EXPECT_DOUBLE_EQ(atom_getfloat(&r[0]), 100);
  r = ask(x, "getoutframeoffset", "outframeoffset");
  EXPECT_DOUBLE_EQ(atom_getfloat(&r[0]), 3);
  r = ask(x, "getouttimetagged", "outtimetagged");
  EXPECT_EQ(atom_getlong(&r[0]), 0);
  r = ask(x, "getoutlabels", "outlabels");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(atom_getsym(&r[0])->s_name, "a");
  EXPECT_STREQ(atom_getsym(&r[1])->s_name, "b");
  // The getout replies describe what the chain puts out, while this reads the host's own input
  // attribute; scale passes the labels through, so both agree.
  r = attr(x, "labels");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_STREQ(atom_getsym(&r[1])->s_name, "b");
}

TEST_F(Host, InputAttributeSetters)
{
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  // One host goes through the cases in order, so a refused value shows as what an earlier case
  // left: "foo" finds the 8000 set through samplerate. Adding or moving a case can change what a
  // later one has to expect.
  struct Case {
    const char *set; // message
    const char *attr;
    // Rates are limited at both ends: 0 comes back as a tiny positive rate and 1e12 as 9.6e10.
    // Rate and period are one setting seen two ways, 1000 / 20 ms = 50 and 1000 / 8000 = 0.125 ms,
    // and the sample names act on the frame values.
    double expected;
  } cases[] = {
      {"timetagged yes", "timetagged", 1},     {"timetagged maybe", "timetagged", 1},
      {"timetagged no", "timetagged", 0},      {"timetagged 3", "timetagged", 1},
      {"timetagged off", "timetagged", 0},     {"framerate 0", "framerate", 3.1709791983764586e-11},
      {"framerate 1e12", "framerate", 9.6e10}, {"frameperiod 10", "framerate", 100},
      {"sampleperiod 20", "samplerate", 50},   {"samplerate 8000", "frameperiod", 0.125},
      {"sampleoffset 7", "frameoffset", 7},    {"framedomain 2.5", "framedomain", 2.5},
      {"framerate foo", "framerate", 8000},
  };
  for (const Case &c : cases) {
    maxapi_host::send(x, 0, c.set);
    auto v = attr(x, c.attr);
    ASSERT_EQ(v.size(), 1u) << c.set;
    EXPECT_DOUBLE_EQ(atom_getfloat(&v[0]), c.expected) << c.set;
  }
  // These give the settings of framerate and frameoffset in other terms; they still work by
  // message but are marked invisible.
  const char *const hidden[] = {"frameperiod", "samplerate", "sampleperiod", "sampleoffset"};
  for (const char *h : hidden)
    EXPECT_EQ(object_attr_getlong(object_attr_get(x, gensym(h)), gensym("invisible")), 1) << h;
  EXPECT_EQ(object_attr_getlong(object_attr_get(x, gensym("framerate")), gensym("invisible")), 0);
}

TEST_F(Host, InputAttributesHaveTheirTypesLabelsOrdersAndStyles)
{
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  struct Case {
    const char *name, *type, *label;
    long order;
    // Unlike in the module attribute test, null here means that no style may be set.
    const char *style;
  } cases[] = {
      {"dims", "atom_long", "Input Stream Dimensions", 1, nullptr},
      {"labels", "symbol", "Input Stream Labels", 2, nullptr},
      {"timetagged", "atom_long", "Input Stream Has Time-Tags", 3, "onoff"},
      {"framerate", "float64", "Input Stream Frame Rate", 4, nullptr},
      {"frameoffset", "float64", "Input Stream Frame Offset", 5, nullptr},
      {"framedomain", "float64", "Input Stream Frame Domain", 6, nullptr},
  };
  for (const Case &c : cases) {
    t_object *a = static_cast<t_object *>(object_attr_get(x, gensym(c.name)));
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_STREQ(reinterpret_cast<t_attr *>(a)->type->s_name, c.type) << c.name;
    t_symbol *label = object_attr_getsym(a, gensym("label"));
    ASSERT_NE(label, nullptr) << c.name;
    EXPECT_STREQ(label->s_name, c.label) << c.name;
    EXPECT_EQ(object_attr_getlong(a, gensym("order")), c.order) << c.name;
    // A missing style can come back as null or as the empty symbol; both count as none.
    t_symbol *style = object_attr_getsym(a, gensym("style"));
    EXPECT_STREQ(style && style != gensym("") ? style->s_name : "", c.style ? c.style : "")
        << c.name;
  }
}

TEST_F(Host, InputLabelsReachTheChainOnePerColumn)
{
  // Columns without a label are "unnamed"; without labels none are passed.
  // More columns than the label table holds: the chain still sees every
  // column, and the reply counts the labels kept.
  struct Case {
    const char *args;
    // Labels in the reply: one per column up to 1024, or 0 if the host was given none. Spare
    // labels are dropped, as c is with two columns.
    size_t count;
    std::vector<std::string> first;
  } cases[] = {
      {"scale @dims 3 1 @labels a b", 3, {"a", "b", "unnamed"}},
      {"scale @dims 3 1", 0, {}},
      {"scale @dims 2 1 @labels a b c", 2, {"a", "b"}},
      {"scale @dims 2000 1 @labels a b", 1024, {"a", "b", "unnamed"}},
  };
  for (const Case &c : cases) {
    t_object *x = make("tavo", c.args);
    ASSERT_NE(x, nullptr);
    auto r = ask(x, "getoutlabels", "outlabels");
    ASSERT_EQ(r.size(), c.count) << c.args;
    for (size_t i = 0; i < c.first.size(); ++i)
      EXPECT_EQ(atom_getsym(&r[i])->s_name, c.first[i]) << c.args;
    // Skipped for 0, where count - 1 would wrap around. The last label shows that the filling went
    // on to the end, index 1023 for 2000 columns.
    if (c.count) {
      EXPECT_STREQ(atom_getsym(&r[c.count - 1])->s_name, c.count > 2 ? "unnamed" : "b") << c.args;
    }
    drop(x);
  }
}

TEST_F(Host, RefusedDescriptionStopsFrames)
{
  // Branches of different heights cannot be merged: the chain refuses the
  // description, and lists must then not reach it.
  t_object *x = make("tavo", "<slice,fft>");
  ASSERT_NE(x, nullptr);
  // A lower bound, so repeating the error is allowed.
  EXPECT_GE(countConsole("error in TaVo chain: Incompatible parallel streams", Console_kind::error),
            1)
      << tavotest::consoleText();
  maxapi_host::clear_outlet_messages();
  // Slice collects values before it sends a frame, so silence after one value would prove little;
  // 3000 are far more than its default hop of 512.
  for (int i = 0; i < 3000; ++i)
    maxapi_host::send(x, 0, "0.5");
  EXPECT_TRUE(outletsOf(x).empty());
  // There is no result to check: the reset just has to get through a chain that refused its
  // description.
  maxapi_host::send(x, 0, "reset");
}

TEST_F(Host, FreeingTheHostFreesEveryModuleOnce)
{
  // Under the sanitizers a module deleted twice or a carrier object never
  // freed fails the run; the carriers also leave the layer's object list.
  for (int i = 0; i < 3; ++i) {
    // Both branches hold an fft and a moments; the second pair gets names of its own, f2 and m2.
    t_object *x = make("tavo", "slice:<fft:moments,fft(f2):moments(m2)>");
    ASSERT_NE(x, nullptr);
    maxapi_host::send(x, 0, "reset");
    drop(x);
  }
  // One module of this chain can be made and the next can't, so the host is freed after a chain
  // that failed part of the way.
  t_object *y = make("tavo", "slice:nosuch");
  ASSERT_NE(y, nullptr);
  drop(y);
}

} // namespace

namespace {

TEST_F(Host, MappingModuleIsTheFallback)
{
  // The echo external is found through this path, which must be known before the chain is built.
  maxapi_host::add_search_path(MAXTAVO_TEST_EXTERNALS_DIR);
  testing::internal::CaptureStdout();
  t_object *x = make("tavo", "echo");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(x, nullptr);
  EXPECT_NE(out.find("tavo.echo not found, trying to load vamo.echo\n"), std::string::npos) << out;
  // The notice on stdout appears although the fallback succeeds; what tells this from a failed
  // lookup is that no error follows.
  EXPECT_EQ(countConsole("cannot find", Console_kind::error), 0) << tavotest::consoleText();
  EXPECT_EQ(countConsole("syntax error", Console_kind::error), 0);
  maxapi_host::send(x, 0, "list 1 2");
  auto o = outletsOf(x, DataOutlet);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(numbers(o[0]), (std::vector<double>{1, 2}));
}

TEST_F(Host, EachCarrierObjectAndModuleGoesExactlyOnce)
{
  maxapi_host::add_search_path(MAXTAVO_TEST_EXTERNALS_DIR);
  t_object *x = make("tavo", "echo(a):<echo(b),echo(c)>");
  ASSERT_NE(x, nullptr);
  // Zero before the drop shows that the counts of 3 below stem from it.
  EXPECT_EQ(countConsole("vamo.echo", Console_kind::post), 0);
  drop(x);
  // The module and the object that carries it report separately. Three instances give 3 of each
  // message; a leak would show as fewer, a second release as more.
  EXPECT_EQ(countConsole("vamo.echo module deleted", Console_kind::post), 3)
      << tavotest::consoleText();
  EXPECT_EQ(countConsole("vamo.echo object freed", Console_kind::post), 3);

  // A chain that fails half-way gives back what it had created.
  maxapi_host::clear_console();
  t_object *y = make("tavo", "echo:nosuch");
  ASSERT_NE(y, nullptr);
  // Counted while y still exists: the echo made before nosuch failed is released at once and not
  // kept until the host goes.
  EXPECT_EQ(countConsole("vamo.echo module deleted", Console_kind::post), 1);
  EXPECT_EQ(countConsole("vamo.echo object freed", Console_kind::post), 1);
}

TEST_F(Host, DictionaryAttributeTakesTheJsonOfARegisteredDictionary)
{
  maxapi_host::add_search_path(MAXTAVO_TEST_EXTERNALS_DIR);
  t_dictionary *d = dictionary_new();
  dictionary_appendlong(d, gensym("order"), 3);
  t_symbol *name = gensym("host_test_model");
  // Registration makes the dictionary known by the name that the attribute is then set to; d
  // itself stays with the test, which frees it at the end.
  ASSERT_NE(dictobj_register(d, &name), nullptr);
  t_object *x = make("tavo", "echo(e)");
  ASSERT_NE(x, nullptr);
  struct Case {
    // Text expected in the warning after the set: a key from the dictionary's JSON if the name is
    // registered, otherwise the name itself, passed on as it is.
    const char *value, *json;
  } cases[] = {{"host_test_model", "\"order\""}, {"notregistered", "json: notregistered"}};
  for (const Case &c : cases) {
    maxapi_host::clear_console();
    object_attr_setsym(x, gensym("e.model"), gensym(c.value));
    EXPECT_EQ(countConsole(c.json, Console_kind::warning), 1) << c.value << "\n"
                                                              << tavotest::consoleText();
    // Reading gives back the name and not the JSON, in both cases.
    EXPECT_STREQ(object_attr_getsym(x, gensym("e.model"))->s_name, c.value);
  }
  object_free(d);
}

} // namespace

namespace {

TEST_F(Host, HugeFramesAreRefusedWithAMessage)
{
  // The product is 10000000000 values, more than a 32-bit count can hold.
  t_object *x = make("tavo", "scale @dims 100000 100000");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(countConsole("dims 100000 100000: frames of more than", Console_kind::error), 1)
      << tavotest::consoleText();
  auto dims = attr(x, "dims");
  ASSERT_EQ(dims.size(), 2u);
  // The refused dimensions were not stored, so the width reads 1.
  EXPECT_EQ(atom_getlong(&dims[0]), 1);

  maxapi_host::clear_console();
  // With the same size given as leading numbers, the test looks for the refusal when the first
  // list arrives, under a different message.
  t_object *y = make("tavo", "100000 100000 scale");
  ASSERT_NE(y, nullptr);

  // Drops whatever creation posted, so that the count below is of the list's message alone.
  maxapi_host::clear_console();
  maxapi_host::send(y, 0, "list 1 2");
  EXPECT_EQ(countConsole("frames of 100000 x 100000 values are too large", Console_kind::error), 1);
  EXPECT_TRUE(outletsOf(y, DataOutlet).empty());

  // Output frames longer than one list are cut to it, with a message.
  maxapi_host::clear_console();
  // With size and hop equal and no window, 40000 single values make exactly one frame that holds
  // the input unchanged.
  t_object *z = make("tavo", "slice(s) @s.size 40000 @s.hop 40000 @s.wind none");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(countConsole(
                "output frames of 1 x 40000 values are longer than a list, sending the first 32767",
                Console_kind::error),
            1)
      << tavotest::consoleText();
  maxapi_host::clear_outlet_messages();
  t_atom a;
  for (int i = 0; i < 40000; ++i) {
    atom_setfloat(&a, i);
    maxapi_host::send(z, 0, gensym("float"), 1, &a);
  }
  auto out = outletsOf(z, DataOutlet);
  ASSERT_EQ(out.size(), 1u);
  // 32767 is the largest value of a short, the type in which outlet_list takes its count.
  ASSERT_EQ(out[0].atoms.size(), 32767u);
  // The inputs count up from 0, so the last atom kept, index 32766, has that same value; single
  // precision holds it exactly.
  EXPECT_EQ(atom_getfloat(&out[0].atoms[32766]), 32766);
}

} // namespace
