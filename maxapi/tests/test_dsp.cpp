// The signal chain and the offline driver: compile order, vectors, cords,
// in-place vectors, multichannel outlets, the virtual clock between blocks,
// the built-in sources and sinks, and the audio thread's rules.
#include "ext.h"
#include "ext_buffer.h"
#include "maxapi_dsp.h"
#include "maxapi_host.h"
#include "z_dsp.h"

#include "testing/noalloc.h"
#include "testing/python.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- test signal classes

// "dsptest.probe NAME [NOINPLACE]": two signal inlets, one signal outlet.
// "dsp64" records what it got; perform copies input 0 to output 0 (in place:
// it writes its output first and notes what its input then holds).
struct Probe {
  t_pxobject ob;
  t_symbol *name;
  short count[3];
  double sr;
  long vs;
  float sys_sr;
  int sys_vs;
  double seen_in;     // input 0, frame 0, after writing output 0
  double last_in;     // input 0, frame 0, before writing
  long seen_disabled; // z_disabled as the perform routine saw it
  long performs;
  std::atomic<bool> freed;
  void *clock;
  void *qelem;
  t_buffer_ref *buf;
  long clock_at_block; // block in which perform sets its clock (-1: never)
  bool realtime_calls; // qelem_set, clock_fdelay and buffer locking in perform
};

t_class *probe_class;
std::vector<std::string> perform_log; // names, in perform order
std::atomic<long> performs_after_free{0};
std::vector<std::pair<double, long>> clock_runs; // (virtual time, blocks done)

void probe_clock(Probe *)
{
  clock_runs.emplace_back(maxapi_host::now(), maxapi_host::dsp_blocks_done());
  post("clock");
}

void probe_qelem(Probe *) {}

void *probe_new(t_symbol *, long ac, t_atom *av)
{
  Probe *x = static_cast<Probe *>(object_alloc(probe_class));
  x->name = ac > 0 ? atom_getsym(av) : gensym("");
  new (&x->freed) std::atomic<bool>(false);
  z_dsp_setup(&x->ob, 2);
  if (ac > 1 && atom_getsym(av + 1) == gensym("NOINPLACE"))
    x->ob.z_misc |= Z_NO_INPLACE;
  outlet_new(x, "signal");
  x->clock = clock_new(x, (method)probe_clock);
  x->qelem = qelem_new(x, (method)probe_qelem);
  x->buf = buffer_ref_new(&x->ob.z_ob, gensym("dsptest.buf"));
  x->clock_at_block = -1;
  return x;
}

void probe_free(Probe *x)
{
  z_dsp_free(&x->ob);
  x->freed = true;
  // Give a misbehaving driver the chance to call perform once more.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  object_free(x->clock);
  qelem_free(x->qelem);
  object_free(x->buf);
}

void probe_perform(Probe *x, t_object *, double **ins, long, double **outs, long, long n, long,
                   void *)
{
  if (x->freed.load())
    ++performs_after_free;
  if (x->name && *x->name->s_name && perform_log.size() < perform_log.capacity())
    perform_log.push_back(x->name->s_name);
  x->last_in = ins[0][0];
  double in0 = ins[0][0];
  for (long i = 0; i < n; ++i)
    outs[0][i] = 7.0;
  x->seen_in = ins[0][0];
  for (long i = 0; i < n; ++i)
    outs[0][i] = in0;
  x->seen_disabled = x->ob.z_disabled;
  if (x->performs == x->clock_at_block)
    clock_fdelay(x->clock, 0);
  if (x->realtime_calls) {
    qelem_set(x->qelem);
    qelem_front(x->qelem);
    clock_fdelay(x->clock, 1000000);
    clock_delay(x->clock, 1000000);
    if (t_buffer_obj *b = buffer_ref_getobject(x->buf)) {
      if (float *s = buffer_locksamples(b)) {
        outs[0][0] += s[0];
        buffer_unlocksamples(b);
      }
    }
  }
  ++x->performs;
}

void probe_dsp64(Probe *x, t_object *chain, short *count, double sr, long vs, long)
{
  for (int i = 0; i < 3; ++i)
    x->count[i] = count[i];
  x->sr = sr;
  x->vs = vs;
  x->sys_sr = sys_getsr();
  x->sys_vs = sys_getblksize();
  dsp_add64(chain, &x->ob.z_ob, (t_perfroutine64)probe_perform, 0, nullptr);
}

// "dsptest.mc N": one multichannel outlet of N channels, channel c holding c + 1.
struct Mc {
  t_pxobject ob;
  long channels;
};

t_class *mc_class;

void *mc_new(t_symbol *, long ac, t_atom *av)
{
  Mc *x = static_cast<Mc *>(object_alloc(mc_class));
  x->channels = ac > 0 ? (long)atom_getlong(av) : 1;
  z_dsp_setup(&x->ob, 0);
  outlet_new(x, "multichannelsignal");
  return x;
}

void mc_free(Mc *x)
{
  z_dsp_free(&x->ob);
}

long mc_outputs(Mc *x, long outlet)
{
  return outlet == 0 ? x->channels : 0;
}

void mc_perform(Mc *, t_object *, double **, long, double **outs, long numouts, long n, long,
                void *)
{
  for (long c = 0; c < numouts; ++c)
    for (long i = 0; i < n; ++i)
      outs[c][i] = (double)(c + 1);
}

void mc_dsp64(Mc *x, t_object *chain, short *, double, long, long)
{
  // The chain also takes the routine as a message.
  object_method(chain, gensym("dsp_add64"), x, (void *)mc_perform, (void *)0, (void *)0);
}

void register_classes()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  probe_class = class_new("dsptest.probe", (method)probe_new, (method)probe_free,
                          (long)sizeof(Probe), (method)0L, A_GIMME, 0);
  class_dspinit(probe_class);
  class_addmethod(probe_class, (method)probe_dsp64, "dsp64", A_CANT, 0);
  class_register(CLASS_BOX, probe_class);
  mc_class = class_new("dsptest.mc", (method)mc_new, (method)mc_free, (long)sizeof(Mc), (method)0L,
                       A_GIMME, 0);
  class_dspinit(mc_class);
  class_addmethod(mc_class, (method)mc_dsp64, "dsp64", A_CANT, 0);
  class_addmethod(mc_class, (method)mc_outputs, "multichanneloutputs", A_CANT, 0);
  class_register(CLASS_BOX, mc_class);
}

// While alive, stands by to open the other end of a FIFO: when the reader
// under test has not come back within the bound, a reader blocked in its
// open is let go (and the test fails on what it said) instead of hanging.
class FifoRelease {
public:
  explicit FifoRelease(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  FifoRelease(const FifoRelease &) = delete;
  FifoRelease &operator=(const FifoRelease &) = delete;
  ~FifoRelease()
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

private:
  void run()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    std::chrono::duration<double> wait = tavotest::hangBound(std::chrono::seconds(20));
    while (!cv_.wait_for(lock, wait, [this] { return done_; })) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK); // fails without a reader
      if (fd >= 0)
        close(fd);
      wait = std::chrono::seconds(1);
    }
  }
  std::string path_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

class Dsp : public ::testing::Test {
protected:
  void SetUp() override
  {
    register_classes();
    maxapi_host::set_setting("dsp.samplerate", "44100");
    maxapi_host::set_setting("dsp.vectorsize", "64");
    perform_log.clear();
    perform_log.reserve(4096);
    clock_runs.clear();
    maxapi_host::clear_console();
  }
  void TearDown() override
  {
    // A test that failed while holding the writers' helpers leaves none held.
    maxapi_host::dsp_hold_sfwrite_helpers(false);
    maxapi_host::dsp_stop();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
      maxapi_host::destroy(*it);
    objects.clear();
    maxapi_host::run_pending();
  }
  t_object *make(const std::string &cls, const std::string &args = "")
  {
    t_object *o = maxapi_host::create(cls, args);
    EXPECT_NE(o, nullptr) << cls << " " << args;
    if (o)
      objects.push_back(o);
    return o;
  }
  Probe *probe(const std::string &args = "")
  {
    return reinterpret_cast<Probe *>(make("dsptest.probe", args));
  }
  // A rising and a falling ramp into the two channels of a sfwrite~ writing
  // the file out.
  bool rampsInto(const std::string &out, t_object **up, t_object **down, t_object **wr)
  {
    *up = make("maxapi.ramp~", "0 44.1");
    *down = make("maxapi.ramp~", "0 -44.1");
    *wr = make("maxapi.sfwrite~", out + " 2");
    return *up && *down && *wr && maxapi_host::connect(*up, 0, *wr, 0) &&
           maxapi_host::connect(*down, 0, *wr, 1);
  }
  std::vector<t_object *> objects;
};

// Frames and channels of a sound file, read back by libsndfile.
std::vector<float> read_sound(const std::string &path, int *channels, int *rate)
{
  SF_INFO info{};
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f)
    return {};
  std::vector<float> v((size_t)(info.frames * info.channels));
  sf_readf_float(f, v.data(), info.frames);
  sf_close(f);
  *channels = info.channels;
  *rate = info.samplerate;
  return v;
}

// ---- compiling

TEST_F(Dsp, Dsp64GetsCountsRateAndVectorSize)
{
  struct Case {
    const char *rate, *size;
    double sr;
    long vs;
  } cases[] = {
      {"44100", "64", 44100, 64}, {"48000", "128", 48000, 128}, {"96000", "512", 96000, 512}};
  t_object *src = make("maxapi.sig~", "0.5");
  Probe *p = probe();
  ASSERT_TRUE(maxapi_host::connect(src, 0, &p->ob.z_ob, 1));
  for (const Case &c : cases) {
    maxapi_host::set_setting("dsp.samplerate", c.rate);
    maxapi_host::set_setting("dsp.vectorsize", c.size);
    ASSERT_EQ(maxapi_host::dsp_run_blocks(1), 1);
    EXPECT_EQ(p->sr, c.sr);
    EXPECT_EQ(p->vs, c.vs);
    EXPECT_EQ(p->sys_sr, (float)c.sr) << "sys_getsr inside dsp64";
    EXPECT_EQ(p->sys_vs, c.vs);
    EXPECT_EQ(sys_getsr(), (float)c.sr) << "sys_getsr while running";
    EXPECT_EQ(sys_getmaxblksize(), c.vs);
    EXPECT_EQ(p->count[0], 0); // inlet 0 unconnected
    EXPECT_EQ(p->count[1], 1); // inlet 1 connected
    EXPECT_EQ(p->count[2], 0); // the outlet unconnected
    EXPECT_EQ(sys_getdspstate(), 1);
    maxapi_host::dsp_stop();
    EXPECT_EQ(sys_getdspstate(), 0);
  }
  // A new rate while audio runs reaches "dsp64" at the next block.
  maxapi_host::dsp_run_blocks(1);
  maxapi_host::set_setting("dsp.samplerate", "22050");
  EXPECT_EQ(p->sr, 96000);
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->sr, 22050);
  EXPECT_EQ(sys_getsr(), 22050.0f);
}

TEST_F(Dsp, ObjectsRunInCordOrderThenCreationOrder)
{
  Probe *c = probe("c"), *a = probe("a"), *b = probe("b"), *free1 = probe("z");
  ASSERT_TRUE(maxapi_host::connect(&a->ob.z_ob, 0, &b->ob.z_ob, 0));
  ASSERT_TRUE(maxapi_host::connect(&b->ob.z_ob, 0, &c->ob.z_ob, 1));
  (void)free1;
  ASSERT_EQ(maxapi_host::dsp_run_blocks(1), 1);
  EXPECT_EQ(perform_log, (std::vector<std::string>{"a", "b", "c", "z"}));
  EXPECT_EQ(c->count[1], 1);
  EXPECT_EQ(a->count[2], 1);
}

TEST_F(Dsp, CordsIntoOneInletAreSummedAndInPlaceVectorsAlias)
{
  struct Case {
    const char *args;
    double seen_after_write; // input 0 after the object wrote output 0
  } cases[] = {{"x", 7.0}, {"x NOINPLACE", 0.75}};
  for (const Case &k : cases) {
    t_object *s1 = make("maxapi.sig~", "0.25"), *s2 = make("maxapi.sig~", "0.5");
    Probe *p = probe(k.args);
    ASSERT_TRUE(maxapi_host::connect(s1, 0, &p->ob.z_ob, 0));
    ASSERT_TRUE(maxapi_host::connect(s2, 0, &p->ob.z_ob, 0));
    ASSERT_EQ(maxapi_host::dsp_run_blocks(2), 2);
    EXPECT_EQ(p->last_in, 0.75) << k.args;
    EXPECT_EQ(p->seen_in, k.seen_after_write) << k.args;
    maxapi_host::dsp_stop();
    for (t_object *o : objects)
      maxapi_host::destroy(o);
    objects.clear();
  }
}

TEST_F(Dsp, FanOutAndChainsKeepEachObjectsInput)
{
  // s feeds p1 and p2; p1 writes its output before reading its input, so
  // p2 must still get s's own vector. p1 -> p3 is a one-to-one cord.
  t_object *s = make("maxapi.sig~", "0.25");
  Probe *p1 = probe("p1"), *p2 = probe("p2"), *p3 = probe("p3");
  ASSERT_TRUE(maxapi_host::connect(s, 0, &p1->ob.z_ob, 0));
  ASSERT_TRUE(maxapi_host::connect(s, 0, &p2->ob.z_ob, 0));
  ASSERT_TRUE(maxapi_host::connect(&p1->ob.z_ob, 0, &p3->ob.z_ob, 0));
  ASSERT_EQ(maxapi_host::dsp_run_blocks(2), 2);
  EXPECT_EQ(p1->last_in, 0.25);
  EXPECT_EQ(p1->seen_in, 7.0); // in place
  EXPECT_EQ(p2->last_in, 0.25);
  EXPECT_EQ(p3->last_in, 0.25); // through p1
  EXPECT_EQ(p3->seen_in, 7.0);
}

TEST_F(Dsp, DisabledFlagReachesThePerformRoutine)
{
  Probe *p = probe();
  ASSERT_TRUE(maxapi_host::dsp_set_disabled(&p->ob.z_ob, true));
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->seen_disabled, 1);
  ASSERT_TRUE(maxapi_host::dsp_set_disabled(&p->ob.z_ob, false));
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->seen_disabled, 0);
  EXPECT_FALSE(maxapi_host::dsp_set_disabled(nullptr, true));
}

TEST_F(Dsp, DspstateAndRecompilingOnCordChanges)
{
  t_object *s = make("maxapi.sig~", "0.25");
  Probe *p = probe();
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->last_in, 0.0);
  ASSERT_TRUE(maxapi_host::connect(s, 0, &p->ob.z_ob, 0));
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->last_in, 0.25);
  ASSERT_TRUE(maxapi_host::disconnect(s, 0, &p->ob.z_ob, 0));
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->last_in, 0.0);
  maxapi_host::send(s, 0, "0.5");
  ASSERT_TRUE(maxapi_host::connect(s, 0, &p->ob.z_ob, 0));
  maxapi_host::dsp_run_blocks(1);
  EXPECT_EQ(p->last_in, 0.5);
}

// ---- the virtual clock between blocks

TEST_F(Dsp, ClockSetInABlockRunsAtThatBlocksTimeBeforeTheNextBlock)
{
  Probe *p = probe();
  double start = maxapi_host::now();
  long before = maxapi_host::dsp_blocks_done();
  p->clock_at_block = 5;
  maxapi_host::dsp_run_blocks(8);
  ASSERT_EQ(clock_runs.size(), 1u);
  EXPECT_NEAR(clock_runs[0].first - start, 5 * 64000.0 / 44100.0, 1e-9);
  EXPECT_EQ(clock_runs[0].second - before, 6); // after block 5, before block 6
  EXPECT_NEAR(maxapi_host::now() - start, 8 * 64000.0 / 44100.0, 1e-9);
}

// ---- the built-in sources and sinks, read back by independent readers

TEST_F(Dsp, SigWritesItsValueToTheWavFile)
{
  tavotest::TempFolder dir;
  make("maxapi.sig~", "0.25");
  std::string path = dir.file("out.wav"), why;
  ASSERT_TRUE(maxapi_host::dsp_run_to_wav(0.1, path, &why)) << why;
  int channels = 0, rate = 0;
  std::vector<float> v = read_sound(path, &channels, &rate);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 44100);
  ASSERT_EQ(v.size(), 4410u);
  for (float f : v)
    ASSERT_EQ(f, 0.25f);
  tavotest::RunResult r = tavotest::runPythonCode(
      "import sys, numpy as np, scipy.io.wavfile as w\n"
      "rate, x = w.read(sys.argv[1])\n"
      "print(rate, x.dtype, x.shape[0], int(np.all(x == np.float32(0.25))))\n",
      {path});
  EXPECT_EQ(r.out, "44100 float32 4410 1\n") << r.err;
}

TEST_F(Dsp, MultichannelOutletGivesOneWavChannelEach)
{
  tavotest::TempFolder dir;
  make("dsptest.mc", "3");
  std::vector<maxapi_host::Dsp_channel> chans = maxapi_host::dsp_unconnected_channels();
  ASSERT_EQ(chans.size(), 3u);
  std::string path = dir.file("mc.wav"), why;
  ASSERT_TRUE(maxapi_host::dsp_run_to_wav(0.01, path, &why)) << why;
  int channels = 0, rate = 0;
  std::vector<float> v = read_sound(path, &channels, &rate);
  ASSERT_EQ(channels, 3);
  ASSERT_EQ(v.size(), 3u * 441u);
  for (size_t f = 0; f < 441; ++f)
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(v[f * 3 + (size_t)c], (float)(c + 1));
}

TEST_F(Dsp, SoundFileThroughSfreadAndSfwriteComesBackSampleForSample)
{
  tavotest::TempFolder dir;
  std::string in = dir.file("in.wav"), out = dir.file("out.wav");
  tavotest::RunResult r =
      tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                              "rng = np.random.default_rng(7)\n"
                              "x = rng.uniform(-1, 1, (1000, 2)).astype(np.float32)\n"
                              "w.write(sys.argv[1], 44100, x)\n",
                              {in});
  ASSERT_EQ(r.status, 0) << r.err;
  t_object *rd = make("maxapi.sfread~", in);
  t_object *wr = make("maxapi.sfwrite~", out + " 2");
  ASSERT_TRUE(rd && wr);
  ASSERT_EQ(maxapi_host::num_outlets(rd), 2);
  ASSERT_TRUE(maxapi_host::connect(rd, 0, wr, 0));
  ASSERT_TRUE(maxapi_host::connect(rd, 1, wr, 1));
  ASSERT_TRUE(maxapi_host::dsp_start());
  maxapi_host::dsp_run_blocks(16); // 1024 frames
  maxapi_host::dsp_stop();
  r = tavotest::runPythonCode("import sys, numpy as np, scipy.io.wavfile as w\n"
                              "_, a = w.read(sys.argv[1]); _, b = w.read(sys.argv[2])\n"
                              "print(b.shape[0], int(np.array_equal(a, b[:1000])),\n"
                              "      int(np.all(b[1000:] == 0)))\n",
                              {in, out});
  EXPECT_EQ(r.out, "1024 1 1\n") << r.err;
}

// A FIFO would block its open until a writer comes: it is refused first.
TEST_F(Dsp, SfreadRefusesAFifoBeforeOpeningIt)
{
  tavotest::TempFolder dir;
  const std::string fifo = dir.file("p.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    FifoRelease release(fifo);
    EXPECT_EQ(maxapi_host::create("maxapi.sfread~", fifo), nullptr);
  }
  int refused = 0;
  for (const auto &l : maxapi_host::console())
    refused += l.kind == maxapi_host::Console_kind::error &&
               l.text == "maxapi.sfread~: cannot read " + fifo + ": not a regular file";
  EXPECT_EQ(refused, 1);
}

// A file that ends before the frames its header gives (here a FLAC cut to
// half: its header still counts them all) is refused, not played in part.
TEST_F(Dsp, SfreadRefusesAFileReadShortOfItsHeader)
{
  tavotest::TempFolder dir;
  const std::string flac = dir.file("cut.flac");
  ASSERT_TRUE(tavotest::writeSineFlac(flac, 8000, 2));
  ASSERT_NE(make("maxapi.sfread~", flac), nullptr); // whole, it reads (freed at the end)
  ASSERT_TRUE(tavotest::cutInHalf(flac));
  maxapi_host::clear_console();
  EXPECT_EQ(maxapi_host::create("maxapi.sfread~", flac), nullptr);
  int refused = 0;
  for (const auto &l : maxapi_host::console())
    refused += l.kind == maxapi_host::Console_kind::error &&
               l.text.rfind("maxapi.sfread~: cannot read " + flac + ": read ", 0) == 0 &&
               l.text.find(" of its 16000 frames") != std::string::npos;
  EXPECT_EQ(refused, 1) << maxapi_host::console().size();
}

TEST_F(Dsp, RampGivesAPositionInMilliseconds)
{
  tavotest::TempFolder dir;
  make("maxapi.ramp~", "100 2");
  std::string path = dir.file("ramp.wav"), why;
  ASSERT_TRUE(maxapi_host::dsp_run_to_wav(0.01, path, &why)) << why;
  int channels = 0, rate = 0;
  std::vector<float> v = read_sound(path, &channels, &rate);
  ASSERT_EQ(v.size(), 441u);
  for (size_t f = 0; f < v.size(); f += 44)
    EXPECT_FLOAT_EQ(v[f], (float)(100.0 + 2.0 * 1000.0 * (double)f / 44100.0)) << f;
}

TEST_F(Dsp, BadInputIsReportedNotCrashed)
{
  EXPECT_EQ(maxapi_host::create("maxapi.sfread~", "/nonexistent/file.wav"), nullptr);
  EXPECT_EQ(maxapi_host::create("maxapi.sfwrite~", "x.wav 0"), nullptr);
  EXPECT_EQ(maxapi_host::create("maxapi.sfread~"), nullptr);
  std::string why;
  EXPECT_FALSE(maxapi_host::dsp_run_to_wav(0.1, "", &why));
  EXPECT_FALSE(maxapi_host::dsp_run_to_wav(-1, "x.wav", &why));
  make("maxapi.sig~");
  maxapi_host::set_setting("dsp.vectorsize", "0");
  EXPECT_FALSE(maxapi_host::dsp_start());
  int errors = 0;
  for (const auto &l : maxapi_host::console())
    errors += l.kind == maxapi_host::Console_kind::error;
  EXPECT_GE(errors, 4);
  maxapi_host::set_setting("dsp.vectorsize", "64");
  EXPECT_TRUE(maxapi_host::dsp_start());
}

// ---- the audio thread's rules

TEST_F(Dsp, BlocksAllocateNothingAndMakeNoSystemCall)
{
  make("buffer~", "dsptest.buf 10");
  std::vector<Probe *> chain;
  for (int i = 0; i < 8; ++i) {
    chain.push_back(probe());
    chain.back()->realtime_calls = true;
    if (i > 0) {
      ASSERT_TRUE(maxapi_host::connect(&chain[(size_t)i - 1]->ob.z_ob, 0,
                                       &chain[(size_t)i]->ob.z_ob, i % 2));
    }
  }
  ASSERT_TRUE(maxapi_host::dsp_start());
  ASSERT_EQ(maxapi_host::dsp_process_blocks(2), 2); // first calls set up what they use
  {
    tavotest::noalloc::Counter counter;
    ASSERT_EQ(maxapi_host::dsp_process_blocks(1000), 1000);
    EXPECT_EQ(counter.count(), 0);
  }
  long number = -1;
  auto result =
      tavotest::noalloc::runWithoutSyscalls([] { maxapi_host::dsp_process_blocks(1000); }, &number);
  if (result == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "no seccomp here";
  EXPECT_EQ(result, tavotest::noalloc::SyscallResult::none) << "system call " << number;
  EXPECT_GE(chain[0]->performs, 1002);
}

// A perform routine that locks a buffer~'s samples while the main thread
// resizes it: the resize waits, new locks fail meanwhile, and the unlock that
// lets the resize go on makes no system call.
TEST_F(Dsp, UnlockingSamplesWhileAResizeWaitsMakesNoSystemCall)
{
  t_object *b = make("buffer~", "dsptest.resized 10");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(buffer_locksamples(b), nullptr);
  std::thread resizer([b] {
    t_atom a;
    atom_setlong(&a, 4410);
    object_method_typed(b, gensym("sizeinsamps"), 1, &a, nullptr);
  });
  // The resize has begun once a lock fails.
  const bool held = tavotest::waitUntil([b] {
    if (!buffer_locksamples(b))
      return true;
    buffer_unlocksamples(b);
    return false;
  });
  EXPECT_TRUE(held) << "a waiting resize holds off new locks";
  EXPECT_EQ(buffer_getframecount(b), 441) << "the resize waits for the lock held";
  // The unlock, in a forked child (the resizer stays behind, still waiting).
  long number = -1;
  const auto result =
      tavotest::noalloc::runWithoutSyscalls([b] { buffer_unlocksamples(b); }, &number);
  buffer_unlocksamples(b);
  resizer.join();
  EXPECT_EQ(buffer_getframecount(b), 4410);
  if (result == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "no seccomp here";
  EXPECT_EQ(result, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

// Waits until the free-running driver has completed more than `after`
// blocks; false when it has not within a bound that only a hang exceeds.
bool blocksRunBeyond(long after)
{
  return tavotest::waitUntil([after] { return maxapi_host::dsp_blocks_done() > after; });
}

// Reads back a file of the two ramps below with scipy: "1 1 1" when it holds
// whole blocks, at least `frames` of them, each frame's index and its negative.
std::string rampsRead(const std::string &path, long frames)
{
  tavotest::RunResult r = tavotest::runPythonCode(
      "import sys, warnings, numpy as np, scipy.io.wavfile as w\n"
      "warnings.simplefilter('ignore')\n"
      "_, y = w.read(sys.argv[1])\n"
      "n = np.arange(y.shape[0])\n"
      "print(int(y.shape[0] >= int(sys.argv[2]) and y.shape[0] % 64 == 0),\n"
      "      int(np.all(np.abs(y[:, 0] - n) < 1e-3)),\n"
      "      int(np.all(np.abs(y[:, 1] + n) < 1e-3)))\n",
      {path, std::to_string(frames)});
  return r.status == 0 ? r.out : r.err;
}

// Blocks run while the main thread runs no qelem, free-running or on the
// calling thread: the writer still keeps every frame. The ramps give each
// frame's index and its negative (44.1 ms per ms at 44.1 kHz), for more
// frames than the memory made ready at start; scipy reads the file back.
// Frames used to be lost (written as silence) once that memory was used up.
TEST_F(Dsp, SfwriteKeepsEveryFrameWhileTheMainThreadIsBusy)
{
  const long blocks = 5 * 16384 / 64; // five blocks of the writer's memory
  struct Case {
    const char *name;
    maxapi_host::Dsp_mode mode;
  } cases[] = {{"free-running", maxapi_host::Dsp_mode::free_running},
               {"lockstep, blocks alone", maxapi_host::Dsp_mode::lockstep}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tavotest::TempFolder dir;
    const std::string out = dir.file("out.wav");
    t_object *up, *down, *wr;
    ASSERT_TRUE(rampsInto(out, &up, &down, &wr));
    maxapi_host::clear_console();
    const long before = maxapi_host::dsp_blocks_done();
    ASSERT_TRUE(maxapi_host::dsp_start(c.mode));
    if (c.mode == maxapi_host::Dsp_mode::free_running)
      EXPECT_TRUE(blocksRunBeyond(before + blocks));
    else
      EXPECT_EQ(maxapi_host::dsp_process_blocks(blocks), blocks);
    maxapi_host::dsp_stop();
    for (const auto &l : maxapi_host::console())
      EXPECT_EQ(l.text.find("lost"), std::string::npos) << l.text;
    EXPECT_EQ(rampsRead(out, blocks * 64), "1 1 1\n");
    for (t_object *o : {wr, down, up}) {
      objects.erase(std::find(objects.begin(), objects.end(), o));
      maxapi_host::destroy(o);
    }
  }
}

// A helper that makes no memory ready while free-running blocks use up the
// memory made ready at start: the writer waits for it instead of losing
// frames, and keeps every frame once the helper goes on.
TEST_F(Dsp, SfwriteWaitsForItsHelperRatherThanLoseFrames)
{
  const long ready = 3 * 16384 / 64; // the blocks of the memory made ready at start
  const long blocks = 5 * 16384 / 64;
  tavotest::TempFolder dir;
  const std::string out = dir.file("out.wav");
  t_object *up, *down, *wr;
  ASSERT_TRUE(rampsInto(out, &up, &down, &wr));
  maxapi_host::clear_console();
  maxapi_host::dsp_hold_sfwrite_helpers(true);
  const long before = maxapi_host::dsp_blocks_done();
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  EXPECT_TRUE(blocksRunBeyond(before + ready - 1));
  const long held = maxapi_host::dsp_blocks_done();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(maxapi_host::dsp_blocks_done(), held) << "the writer waits for its memory";
  EXPECT_EQ(held - before, ready);
  maxapi_host::dsp_hold_sfwrite_helpers(false);
  EXPECT_TRUE(blocksRunBeyond(before + blocks));
  maxapi_host::dsp_stop();
  for (const auto &l : maxapi_host::console())
    EXPECT_EQ(l.text.find("lost"), std::string::npos) << l.text;
  EXPECT_EQ(rampsRead(out, blocks * 64), "1 1 1\n");
}

TEST_F(Dsp, FreeingAndRewiringWhileFreeRunning)
{
  std::vector<Probe *> live;
  for (int i = 0; i < 6; ++i)
    live.push_back(probe());
  const long before = maxapi_host::dsp_blocks_done();
  ASSERT_TRUE(maxapi_host::dsp_start(maxapi_host::Dsp_mode::free_running));
  // The rounds run while the driver is running blocks, not before its first.
  ASSERT_TRUE(blocksRunBeyond(before));
  long start = maxapi_host::dsp_blocks_done();
  for (int round = 0; round < 60; ++round) {
    // Rewire, free one object, create another.
    Probe *a = live[(size_t)round % live.size()], *b = live[(size_t)(round + 1) % live.size()];
    maxapi_host::connect(&a->ob.z_ob, 0, &b->ob.z_ob, round % 2);
    Probe *victim = live[(size_t)(round * 7) % live.size()];
    if (victim != a && victim != b) {
      for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == &victim->ob.z_ob)
          objects.erase(objects.begin() + (long)i);
      live.erase(std::find(live.begin(), live.end(), victim));
      maxapi_host::destroy(&victim->ob.z_ob);
      live.push_back(probe());
    }
    maxapi_host::disconnect(&a->ob.z_ob, 0, &b->ob.z_ob, round % 2);
  }
  EXPECT_TRUE(blocksRunBeyond(start));
  maxapi_host::dsp_stop();
  EXPECT_GT(maxapi_host::dsp_blocks_done(), start);
  EXPECT_EQ(performs_after_free.load(), 0);
}

} // namespace
