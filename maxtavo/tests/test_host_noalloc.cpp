// The host's list path allocates nothing and makes no system call: a source
// object's outlet into the host, list conversion, the chain's frames, the
// output stage and the outlets into a connected sink object.
#include "testing/noalloc.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "testing/externals.h"
#include "testing/layer.h"

namespace {

// Sends its "send" arguments on as a list (one number as a float).
struct Source {
  // The object header has to come first, since the API treats a pointer to the struct as a
  // t_object pointer.
  t_object ob;
  void *out;
};

// Counts what reaches it, storing nothing.
struct Sink {
  t_object ob;
  // A list of 8 adds 1 to lists and 8 to values.
  long lists, floats, values;
  // Once a NaN or an infinity enters this sum it can't become finite again, so one check at the
  // end covers every value received.
  double sum;
};

// Set by SetUpTestSuite before any object is made, because the constructors below allocate from
// them.
t_class *sourceClass, *sinkClass;

void *sourceNew()
{
  Source *x = static_cast<Source *>(object_alloc(sourceClass));
  x->out = outlet_new(x, nullptr);
  return x;
}

void sourceSend(Source *x, t_symbol *, long ac, t_atom *av)
{
  // Cases with one value per message therefore exercise the host's float input and the others its
  // list input.
  if (ac == 1)
    outlet_float(x->out, atom_getfloat(av));
  else
    outlet_list(x->out, nullptr, static_cast<short>(ac), av);
}

void *sinkNew()
{
  Sink *x = static_cast<Sink *>(object_alloc(sinkClass));
  x->lists = x->floats = x->values = 0;
  x->sum = 0;
  return x;
}

void sinkList(Sink *x, t_symbol *, long ac, t_atom *av)
{
  x->lists++;
  x->values += ac;
  for (long i = 0; i < ac; i++)
    x->sum += atom_getfloat(av + i);
}

void sinkFloat(Sink *x, double v)
{
  x->floats++;
  x->values++;
  x->sum += v;
}

void sinkInt(Sink *x, t_atom_long v)
{
  // Goes through sinkFloat, so an int from the host shows up in floats.
  sinkFloat(x, static_cast<double>(v));
}

struct Case {
  std::string name;
  std::string args;          // of the host
  int values;                // per input message
  int calls;                 // input messages measured
  bool lists, floats, times; // output expected at the sink
  bool checked = true;       // output and console checked (not for the generic cases)
};

// gtest finds this function by its argument type and prints the case name instead of the struct's
// bytes.
void PrintTo(const Case &c, std::ostream *os)
{
  *os << c.name;
}

// Runs fed one sample a message need enough calls for output on both sides of the reset: 1000
// calls leave 500 for each half, more than a slice of 256.
const Case kCases[] = {
    {"scale_free_dims", "scale", 8, 40, true, false, false},
    {"scale_fixed_dims_log", "2 4 scale @scale.func log @scale.base 10", 8, 40, true, false, false},
    {"scale_timetagged_floats", "scale @timetagged 1", 1, 40, false, true, true},
    {"fft_moments", "1 512 fft:moments", 512, 20, true, false, false},
    {"slice_fft_floats", "slice:fft @slice.size 256 @slice.hop 64 @framerate 44100", 1, 1000, true,
     false, false},
    {"descr_floats", "descr @framerate 44100", 1, 4000, true, false, false},
    {"quenordescriptor_floats",
     "quenordescriptor @quenordescriptor.descriptors TotalEnergy SpectralCentroid MFCC "
     "@quenordescriptor.HopSize 256 @framerate 22050",
     1, 4000, true, false, true},
};

// Every module external the build records, behind a slice of an audio
// stream fed one sample a message, with its default attributes.
std::vector<Case> everyModuleExternal()
{
  std::vector<Case> cases;
  for (const std::string &m : tavotest::moduleExternals()) {
    // Slice stands alone in its own case, and another module gets slice's frames as input; either
    // way the slice attributes in the arguments find their module.
    const std::string chain = m == "slice" ? m : "slice:" + m;
    cases.push_back({"module_" + m, chain + " @slice.size 256 @slice.hop 64 @framerate 44100", 1,
                     1000, false, false, false, false});
  }
  return cases;
}

// Patches a source, the host and two sinks together and measures cycle. The outlets in use are
// connected because an unconnected one records its messages, which allocates and would spoil the
// count.
class HostNoAlloc : public tavotest::LayerTest, public ::testing::WithParamInterface<Case> {
protected:
  static void SetUpTestSuite()
  {
    // The two instantiations are separate suites that share these statics, so the second one must
    // not register the classes again.
    if (sourceClass)
      return;
    sourceClass = class_new("noalloc.source", reinterpret_cast<method>(sourceNew), nullptr,
                            sizeof(Source), nullptr, 0);
    class_addmethod(sourceClass, reinterpret_cast<method>(sourceSend), "send", A_GIMME, 0);
    class_register(CLASS_BOX, sourceClass);
    sinkClass = class_new("noalloc.sink", reinterpret_cast<method>(sinkNew), nullptr, sizeof(Sink),
                          nullptr, 0);
    class_addmethod(sinkClass, reinterpret_cast<method>(sinkList), "list", A_GIMME, 0);
    class_addmethod(sinkClass, reinterpret_cast<method>(sinkFloat), "float", A_FLOAT, 0);
    class_addmethod(sinkClass, reinterpret_cast<method>(sinkInt), "int", A_LONG, 0);
    class_register(CLASS_BOX, sinkClass);
  }

  void SetUp() override
  {
    LayerTest::SetUp();
    const Case &c = GetParam();
    source = make("noalloc.source");
    host = make("tavo", c.args);
    dataSink = reinterpret_cast<Sink *>(make("noalloc.sink"));
    timeSink = reinterpret_cast<Sink *>(make("noalloc.sink"));
    ASSERT_TRUE(source && host && dataSink && timeSink);
    ASSERT_TRUE(maxapi_host::connect(source, 0, host, 0));
    ASSERT_TRUE(maxapi_host::connect(host, 0, &dataSink->ob, 0));
    ASSERT_TRUE(maxapi_host::connect(host, 1, &timeSink->ob, 0));
    // Sized here so that send reuses the storage and allocates nothing itself.
    atoms.resize(static_cast<size_t>(c.values));
    // Looked up before measuring, as gensym may have to create the symbol.
    s_send = gensym("send");
    s_reset = gensym("reset");
    // Work done on first use falls outside the measurement this way; cycle starts at 1 to carry
    // the signal on from here.
    send(0); // warm-up
    maxapi_host::clear_console();
  }

  void send(int call)
  {
    // A sine that runs on across messages: with 8 atoms, call 2 starts at sample 16. It stays
    // between 0.1 and 1.1, above zero for the case with log scaling.
    for (size_t i = 0; i < atoms.size(); i++)
      atom_setfloat(&atoms[i],
                    0.5 * std::sin(0.05 * (call * static_cast<double>(atoms.size()) + i)) + 0.6);
    maxapi_host::send(source, 0, s_send, static_cast<long>(atoms.size()), atoms.data());
  }

  // Input messages with a reset of the chain half-way.
  void cycle()
  {
    // With 40 calls the reset follows message 20, so picking up again after a reset is measured
    // too.
    const int n = GetParam().calls;
    for (int c = 1; c <= n; c++) {
      send(c);
      if (c == n / 2)
        maxapi_host::send(host, 0, s_reset, 0, nullptr);
    }
  }

  t_object *source = nullptr, *host = nullptr;
  Sink *dataSink = nullptr, *timeSink = nullptr;
  std::vector<t_atom> atoms;
  t_symbol *s_send = nullptr, *s_reset = nullptr;
};

TEST_P(HostNoAlloc, ListPathAllocatesNothing)
{
  const Case &c = GetParam();
  // The warm-up may have reached the sink already, so its output is judged by what is added to
  // this copy.
  const Sink before = *dataSink;
  long allocations;
  {
    // The scope holds just the cycle; the assertions, which may allocate, stay outside.
    tavotest::noalloc::Counter counter;
    cycle();
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0);
  if (!c.checked)
    return;
  // Comparing two booleans also fails the test when output appears that the case doesn't expect.
  EXPECT_EQ(dataSink->lists > before.lists, c.lists);
  EXPECT_EQ(dataSink->floats > before.floats, c.floats);
  EXPECT_EQ(timeSink->floats > 0, c.times);
  EXPECT_TRUE(std::isfinite(dataSink->sum));
  EXPECT_TRUE(maxapi_host::console().empty()) << tavotest::consoleText();
  // A record here would mean a message from an outlet without a connection.
  EXPECT_TRUE(maxapi_host::outlet_messages().empty());
}

TEST_P(HostNoAlloc, ListPathMakesNoSystemCall)
{
  long number = -1;
  const tavotest::noalloc::SyscallResult r =
      tavotest::noalloc::runWithoutSyscalls([this] { cycle(); }, &number);
  // Without filters nothing can be shown either way, so the test is skipped rather than passed.
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

INSTANTIATE_TEST_SUITE_P(Chains, HostNoAlloc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(EveryModuleExternal, HostNoAlloc,
                         ::testing::ValuesIn(everyModuleExternal()),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

// The counter sees allocations made inside the layer and the host external:
// an unconnected outlet records its messages for tests, which allocates.
class HostAllocCounter : public tavotest::LayerTest {};

TEST_F(HostAllocCounter, SeesTheRecordOfAnUnconnectedOutlet)
{
  // Left unconnected, so that its data outlet records what it sends.
  t_object *x = make("tavo", "scale");
  ASSERT_NE(x, nullptr);
  t_atom a[3];
  for (int i = 0; i < 3; i++)
    atom_setfloat(&a[i], i);
  static t_symbol *s_list = gensym("list");
  // A first send outside the counter takes up allocations of first use, leaving those of the
  // record to be counted.
  maxapi_host::send(x, 0, s_list, 3, a);
  long allocations;
  {
    tavotest::noalloc::Counter counter;
    maxapi_host::send(x, 0, s_list, 3, a);
    allocations = counter.count();
  }
  EXPECT_GT(allocations, 0);
  // Both sends are on record, the measured one and the one before it.
  EXPECT_EQ(tavotest::outletsOf(x, 0).size(), 2u);
}

} // namespace
