// Per-frame paths of the modules allocate nothing and make no system call:
// after the stream description and one warm-up call, frames, segment and
// reset run without a heap allocation and under a filter that traps every
// system call.
#include "testing/noalloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tavo/modules/TaVoBasic.h"
#include "tavo/modules/TaVoDescr.h"
#include "tavo/modules/TaVoFft.h"
#include "tavo/modules/TaVoMoments.h"
#include "tavo/TaVoParallel.h"
#include "tavo/modules/TaVoScale.h"
#include "tavo/TaVoSequence.h"
#include "tavo/modules/TaVoSlice.h"
#include "tavo/modules/TaVoSum.h"
#include "tavo/modules/TaVoYin.h"
#include "tavo/modules/TaVoBands.h"
#include "tavo/modules/TaVoDct.h"
#include "tavo/modules/TaVoLoudness.h"
#include "tavo/modules/TaVoPsy.h"
#include "tavo/modules/TaVoConstantQ.h"
#include "tavo/modules/TaVoWavelet.h"
#include "tavo/modules/TaVoLpc.h"
#include "tavo/modules/TaVoFiniteDif.h"
#include "tavo/modules/TaVoSavitzkyGolay.h"
#include "tavo/modules/TaVoBiquad.h"

namespace {

// A parent that keeps nothing: reports must not happen per frame anyway.
struct QuietParent : TaVo::Parent {
  void streamAttributesChanged(TaVo *, TaVo::Attr *) override {}
  // Counts from construction on, so errors raised while the stream is described are included in
  // the final check for zero.
  void signalError(TaVo *, std::string) override { ++errors; }
  void signalWarning(TaVo *, std::string) override {}
  int errors = 0;
};

// Last receiver: counts what arrives and keeps a checksum, storing nothing.
class Sink : public TaVo {
public:
  Sink() : TaVo(nullptr) {}
  // Ends the description with 0 without looking at it, so widths of any size can arrive.
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *values, unsigned int size, unsigned int num) override
  {
    // Counts blocks, not frames, so one call with several frames adds one.
    calls++;
    // The product is formed in size_t, so a large block cannot overflow the unsigned int range.
    // Reading every value also makes a single NaN or infinity show in sum.
    for (size_t i = 0; i < static_cast<size_t>(size) * num; i++)
      sum += values[i];
    return 0;
  }
  // Overridden because a module without receivers would answer -1 to reset and segment; the sink
  // has to end the chain with success.
  int reset() override { return 0; }
  int segment(double, bool) override { return 0; }
  long calls = 0;
  double sum = 0;
};

// A chain under test, its input description and a block of input frames.
struct Rig {
  // Members are destroyed in reverse order, so the modules go first, while the parent and the sink
  // they point to still exist.
  QuietParent parent;
  Sink sink;
  std::vector<std::unique_ptr<TaVo>> modules;
  // Not owned: it points to the module in the list that takes the input. Each build function has
  // to set it.
  TaVo *top = nullptr;
  // Input description.
  double rate = 44100;
  unsigned int width = 1, height = 1, maxFrames = 512;
  double domain = 0;
  // Must hold width * height * num values, because run passes the buffer with exactly these
  // dimensions. A build function that changes one of them has to resize it.
  std::vector<float> input; // maxFrames frames of width x height
  unsigned int num = 512;

  // The rig owns the module and hands out a plain pointer. That pointer stays valid when the
  // vector grows, because only the unique_ptr moves.
  template <class T> T *add()
  {
    modules.push_back(std::make_unique<T>(&parent));
    return static_cast<T *>(modules.back().get());
  }
  int describe()
  {
    // Eight names are available, so wider frames are described without labels; otherwise a module
    // could read past the end of the array.
    static const char *labels[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    return top->streamAttributes(false, rate, 0, width, height, width <= 8 ? labels : nullptr,
                                 false, domain, maxFrames);
  }
  // Refills the input with a chirp-like signal that changes from call to call.
  void fill(int call)
  {
    // The values stay within 0.1 to 1.1, since 0.6 is added to a sine of amplitude 0.5, which
    // keeps logarithms finite. The step depends on the call: call 3 uses 0.01 * 4 = 0.04 radians
    // per value, and call 7 repeats call 0. The buffer is rewritten in place, so nothing is
    // allocated.
    for (size_t i = 0; i < input.size(); i++)
      input[i] = static_cast<float>(0.5 * std::sin(0.01 * (i + 1) * (1 + call % 7)) + 0.6);
  }
  // Time moves on by 10 per call. The frame size passed is rows times columns.
  int run(int call)
  {
    fill(call);
    return top->frames(call * 10.0, 1.0, input.data(), width * height, num);
  }
};

// Audio in: mono samples, num per call.
void audio(Rig &r, unsigned int num = 512)
{
  r.width = 1;
  r.height = 1;
  // maxFrames equals num, so each call delivers the largest block that was announced.
  r.num = r.maxFrames = num;
  r.input.assign(num, 0);
}

// Slices in: one frame per call of n rows, covering n / 44100 s.
void slices(Rig &r, unsigned int n)
{
  r.width = 1;
  r.height = n;
  r.num = r.maxFrames = 1;
  // One slice every 256 samples, about 172.3 frames per second. For n = 1024 the domain below is
  // about 0.0232 s.
  r.rate = 44100.0 / 256;
  r.domain = n / 44100.0;
  r.input.assign(n, 0);
}

// The build function runs in SetUp, before the stream is described, so attributes set there are in
// place when the modules prepare their buffers.
struct Case {
  const char *name;
  std::function<void(Rig &)> build;
};

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
const Case kCases[] = {
    {"slice_hann",
     [](Rig &r) {
       auto *s = r.add<TaVoSlice>();
       s->sizeAttr.set(0u, 1024.0);
       // A block of 512 samples spans two hops of 256, so one call can give more than one slice.
       s->hopAttr.set(0u, 256.0);
       s->normAttr.set("power");
       r.top = s;
       audio(r);
     }},
    {"slice_nowindow_ms",
     [](Rig &r) {
       auto *s = r.add<TaVoSlice>();
       s->unitAttr.set("ms");
       // At 44100 Hz, 10 ms are 441 samples and 3 ms are 132.3, so neither the window nor the hop
       // fits evenly into the blocks of 300.
       s->sizeAttr.set(0u, 10.0);
       s->hopAttr.set(0u, 3.0);
       s->windAttr.set("none");
       s->normAttr.set("linear");
       r.top = s;
       audio(r, 300);
     }},
    {"fft_complex_weighted",
     [](Rig &r) {
       auto *f = r.add<TaVoFft>();
       f->modeAttr.set("complex");
       f->weightingAttr.set("a");
       r.top = f;
       slices(r, 1024);
     }},
    {"fft_magnitude",
     [](Rig &r) {
       auto *f = r.add<TaVoFft>();
       f->modeAttr.set("magnitude");
       r.top = f;
       slices(r, 1000); // zero-padded to 1024
     }},
    {"fft_logpower_itur468",
     [](Rig &r) {
       auto *f = r.add<TaVoFft>();
       f->modeAttr.set("logpower");
       f->weightingAttr.set("itur468");
       r.top = f;
       slices(r, 2048);
     }},
    {"yin",
     [](Rig &r) {
       auto *y = r.add<TaVoYin>();
       y->minfreqAttr.set(0u, 80.0);
       r.top = y;
       slices(r, 2048);
     }},
    {"moments_std_domain",
     [](Rig &r) {
       auto *m = r.add<TaVoMoments>();
       m->orderAttr.set(0u, 6);
       m->scalingAttr.set("Domain");
       r.top = m;
       slices(r, 513);
     }},
    {"moments_raw_normalized",
     [](Rig &r) {
       auto *m = r.add<TaVoMoments>();
       m->stdAttr.set(0u, 0);
       m->scalingAttr.set("Normalized");
       r.top = m;
       slices(r, 513);
     }},
    {"sum_norm",
     [](Rig &r) {
       auto *s = r.add<TaVoSum>();
       s->normAttr.set(0u, 1);
       s->outcolnamesAttr.set(0u, "Loudness");
       r.top = s;
       slices(r, 64);
     }},
    {"scale_log_columns",
     [](Rig &r) {
       auto *s = r.add<TaVoScale>();
       s->funcAttr.set("log");
       s->baseAttr.set(0u, 10.0);
       s->clipAttr.set(0u, 1);
       s->columnsAttr.setSize(2);
       // One column is picked by name and one by index. The name is found because four columns are
       // few enough to be described with labels, and "b" is the second of them.
       s->columnsAttr.set(0u, "b");
       s->columnsAttr.set(1u, 2);
       r.top = s;
       r.width = 4;
       r.height = 3;
       r.num = r.maxFrames = 8;
       r.rate = 100;
       r.input.assign(4 * 3 * 8, 0);
     }},
    {"scale_ftom_all",
     [](Rig &r) {
       // No columns are chosen here, unlike in the case before.
       auto *s = r.add<TaVoScale>();
       s->funcAttr.set("ftom");
       r.top = s;
       r.width = 3;
       r.height = 1;
       r.num = r.maxFrames = 4;
       r.rate = 100;
       r.input.assign(3 * 4, 0);
     }},
    {"basic",
     [](Rig &r) {
       r.top = r.add<TaVoBasic>();
       audio(r);
     }},
    {"descr",
     [](Rig &r) {
       r.top = r.add<TaVoDescr>();
       audio(r);
     }},
    {"sequence_slice_fft_moments",
     [](Rig &r) {
       auto *seq = r.add<TaVoSequence>();
       auto *s = r.add<TaVoSlice>();
       auto *f = r.add<TaVoFft>();
       auto *m = r.add<TaVoMoments>();
       s->sizeAttr.set(0u, 512.0);
       // Four hops fit into one block of 512, so the modules behind the slicer run several times
       // per call.
       s->hopAttr.set(0u, 128.0);
       seq->add(s, false);
       seq->add(f, true);
       seq->add(m, true);
       r.top = seq;
       audio(r);
     }},
    {"parallel_merge_three",
     [](Rig &r) {
       // Branches of different widths: yin (4), moments (4), sum (1).
       auto *par = r.add<TaVoParallel>();
       auto *y = r.add<TaVoYin>();
       auto *m = r.add<TaVoMoments>();
       auto *sum = r.add<TaVoSum>();
       par->add(y);
       par->add(m);
       par->add(sum);
       r.top = par;
       slices(r, 1024);
     }},
    {"bands_mel_hynek",
     [](Rig &r) {
       auto *b = r.add<TaVoBands>();
       b->eqlmodeAttr.set("hynek");
       r.top = b;
       slices(r, 1025);
       // Set after slices, which had put the duration of the slice there. For a spectrum the
       // domain is a frequency: 1025 bins up to 22050 Hz.
       r.domain = 22050;
     }},
    {"bands_user_complex",
     [](Rig &r) {
       auto *b = r.add<TaVoBands>();
       b->modeAttr.set("user");
       for (unsigned int i = 0; i < 4; i++)
         b->limitsAttr.set(i, 100.0 * (i + 1));
       b->powerAttr.set(0u, 2.0);
       r.top = b;
       slices(r, 513);
       // slices prepared a single column, so the width, the domain and the buffer have to be
       // changed together. With the old buffer, run would read 513 values too many.
       r.width = 2;
       r.domain = 22050;
       r.input.assign(2 * 513, 0);
     }},
    {"mel",
     [](Rig &r) {
       r.top = r.add<TaVoMel>();
       audio(r);
     }},
    {"dct_slaney",
     [](Rig &r) {
       auto *d = r.add<TaVoDct>();
       d->weightingAttr.set("slaney");
       r.top = d;
       slices(r, 24);
     }},
    {"loudness",
     [](Rig &r) {
       r.top = r.add<TaVoLoudness>();
       audio(r);
     }},
    {"psy",
     [](Rig &r) {
       // The pitch module returns the number of samples it consumed.
       struct Consumed : TaVoSequence {
         explicit Consumed(TaVo::Parent *p) : TaVoSequence(p) {}
         int frames(double t, double w, float *v, unsigned int size, unsigned int num) override
         {
           const int res = TaVoSequence::frames(t, w, v, size, num);
           // Turns the full count into 0, because both the warm-up and the cycle expect 0: 2048
           // samples consumed out of 2048 pass. A negative or partial result goes through
           // unchanged and fails the test.
           return res == static_cast<int>(num) ? 0 : res;
         }
       };
       auto *seq = r.add<Consumed>();
       seq->add(r.add<TaVoPsy>(), true);
       r.top = seq;
       // The reset after every seventh call leaves up to 7 * 2048 = 14336 samples in a row.
       audio(r, 2048); // results between the resets
     }},
    {"cqt_logpower",
     [](Rig &r) {
       r.top = r.add<TaVoConstantQ>();
       // Four calls fill one frame of 32768 samples. The resets come seven calls apart, which is
       // enough for output; with blocks of 512 a frame would never fill.
       audio(r, 8192); // frames of 32768 samples between the resets
     }},
    {"wavelet_two_columns",
     [](Rig &r) {
       r.top = r.add<TaVoWavelet>();
       r.width = 2;
       r.height = 1;
       r.rate = 100;
       r.num = r.maxFrames = 64;
       r.input.assign(2 * 64, 0);
     }},
    {"wavelet_agressive_complex",
     [](Rig &r) {
       auto *w = r.add<TaVoWavelet>();
       w->optimisationAttr.set("agressive");
       w->modeAttr.set("complex");
       r.top = w;
       r.rate = 200;
       // Width and height keep their default of 1, so 64 values make 64 frames.
       r.maxFrames = r.num = 64;
       r.input.assign(64, 0);
     }},
    {"lpc",
     [](Rig &r) {
       r.top = r.add<TaVoLpc>();
       slices(r, 512);
     }},
    {"lpcformants_three",
     [](Rig &r) {
       auto *f = r.add<TaVoLpcFormants>();
       f->formants.nFormAttr.set(0u, 3);
       r.top = f;
       slices(r, 512);
     }},
    {"finitedif_centered",
     [](Rig &r) {
       auto *f = r.add<TaVoFiniteDif>();
       f->methodAttr.set("centered");
       f->sizeAttr.set(0u, 9);
       f->absoluteAttr.set(0u, 1);
       r.top = f;
       r.width = 3;
       r.num = r.maxFrames = 16;
       r.rate = 100;
       // Three columns by 16 frames; the height is still 1.
       r.input.assign(3 * 16, 0);
     }},
    {"savitzkygolay_derivatives",
     [](Rig &r) {
       auto *s = r.add<TaVoSavitzkyGolay>();
       s->sizeAttr.set(0u, 7);
       s->derivationAttr.set(0u, -2);
       r.top = s;
       r.width = 3;
       r.num = r.maxFrames = 16;
       r.rate = 100;
       r.input.assign(3 * 16, 0);
     }},
    {"biquad_df2_peaking",
     [](Rig &r) {
       auto *b = r.add<TaVoBiquad>();
       b->biquadtypeAttr.set("DF2");
       b->filtermodeAttr.set("peaknotch");
       b->QAttr.set(0u, 4.0);
       r.top = b;
       audio(r);
     }},
    {"parallel_merge_multiframe",
     [](Rig &r) {
       // Two scale branches, several frames of two rows per call.
       auto *par = r.add<TaVoParallel>();
       auto *a = r.add<TaVoScale>();
       auto *b = r.add<TaVoScale>();
       // Only the second branch changes its function, so the two branches compute different things
       // from the same input.
       b->funcAttr.set("dbtoa");
       par->add(a);
       par->add(b);
       r.top = par;
       r.width = 2;
       r.height = 2;
       r.num = r.maxFrames = 16;
       r.rate = 100;
       r.input.assign(2 * 2 * 16, 0);
     }},
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
  *os << c.name;
}

class NoAlloc : public ::testing::TestWithParam<Case> {
protected:
  // The order matters: attributes, receiver, description, then frames. If an assertion fails here,
  // GoogleTest skips the test body.
  void SetUp() override
  {
    GetParam().build(rig);
    rig.top->setReceiver(&rig.sink);
    ASSERT_GE(rig.describe(), 0);
    // Uses call number 0, and the measured cycles start at 1. One-time work on the first frames is
    // therefore done before anything is counted.
    ASSERT_EQ(rig.run(0), 0); // warm-up
  }

  // The per-frame work measured: frames, segment marks and resets.
  int cycle(int from, int calls)
  {
    int result = 0;
    for (int c = from; c < from + calls; c++) {
      // OR keeps a nonzero result from any call, so one check after the loop is enough and no
      // assertion, which could allocate, runs inside it.
      result |= rig.run(c);
      // For calls 1 to 40 this marks eight segments, at 5, 10 and so on, and the resets below come
      // five times, from 7 to 35. At call 35 both happen, the reset last. The results of segment
      // and reset are not checked.
      if (c % 5 == 0) {
        rig.top->segment(c * 10.0, true);
        rig.top->segment(c * 10.0 + 5, false);
      }
      if (c % 7 == 0)
        rig.top->reset();
    }
    return result;
  }

  Rig rig;
};

TEST_P(NoAlloc, FramesAllocateNothing)
{
  // Read after the warm-up, so the later comparison proves that the measured calls themselves gave
  // output. A chain that does nothing would allocate nothing either.
  const long before = rig.sink.calls;
  // Declared outside the block so that the counter is gone before the checks run, as their
  // messages may allocate.
  long allocations;
  int result;
  {
    tavotest::noalloc::Counter counter;
    result = cycle(1, 40);
    allocations = counter.count();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(rig.sink.calls, before) << "the chain produced no output";
  // The sum has taken in every output value, so one NaN or infinity anywhere would show here.
  EXPECT_TRUE(std::isfinite(rig.sink.sum));
  EXPECT_EQ(rig.parent.errors, 0);
}

TEST_P(NoAlloc, FramesMakeNoSystemCall)
{
  // Receives the number of the trapped system call for the failure message.
  long number = -1;
  const tavotest::noalloc::SyscallResult r =
      tavotest::noalloc::runWithoutSyscalls([this] { cycle(1, 40); }, &number);
  // Where the filter cannot be installed the test is skipped, since passing would claim something
  // that was not tested.
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

INSTANTIATE_TEST_SUITE_P(Modules, NoAlloc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           return std::string(i.param.name);
                         });

// The counter itself sees what it is meant to see.
void *volatile kept;

TEST(NoAllocCounter, CountsNewAndMalloc)
{
  tavotest::noalloc::Counter counter;
  // Two allocations: the vector object and its storage for ten floats. Freeing them is not
  // counted.
  std::vector<float> *v = new std::vector<float>(10);
  // The store to a volatile pointer keeps the compiler from removing the new and delete pair,
  // which it is otherwise allowed to do.
  kept = v;
  delete v;
#ifndef TAVO_NOALLOC_SANITIZER
  void *p = std::malloc(16);
  kept = p;
  std::free(p);
  // Two from the vector and one from malloc. In sanitizer builds the malloc part is left out and
  // two remain.
  EXPECT_EQ(counter.count(), 3);
#else
  EXPECT_EQ(counter.count(), 2);
#endif
}

// Checks the filter with a call known to enter the kernel, so that a result of none in the module
// tests means something. The reported number must be that of getppid.
TEST(NoAllocCounter, SeesASystemCall)
{
  long number = -1;
  const tavotest::noalloc::SyscallResult r =
      tavotest::noalloc::runWithoutSyscalls([] { (void)getppid(); }, &number);
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::made);
  EXPECT_EQ(number, SYS_getppid);
}

} // namespace
