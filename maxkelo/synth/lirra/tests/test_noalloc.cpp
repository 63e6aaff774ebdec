// Every block process, the grain renderer and the filters allocate nothing and
// make no system call.
#include "testing/noalloc.h"

#include "lirra/lirra.h"
#include "lirra/lirra_biquad.h"
#include "lirra/lirra_random.h"
#include "lirra_fixture.h"
#include "lirra_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using lirratest::Engine;

namespace {

// An engine with four busy voices: periodic grains with filters, resampling,
// variations and segments over a stereo source with markers.
struct Work {
  // Declared first, so it is built before the buffers below and destroyed after them.
  Engine g{4, 4, 8, 4096, 256, 64, 4.0, 44100.0};
  // One position per frame of a 64-frame block, for the cases that play from a position input.
  std::vector<double> ms = std::vector<double>(64);
  std::vector<double> x = std::vector<double>(512), y = std::vector<double>(1024);

  // Sizes the buffers and settles the voices before anything is measured, because setting up a
  // vector here may allocate freely while the measured cases may not.
  Work()
  {
    g.setSources(2);
    // Interleaved stereo: 88200 samples are 44100 frames, so the sine below advances by one step
    // per sample and the two channels differ slightly.
    std::vector<float> audio(2 * 44100);
    for (size_t i = 0; i < audio.size(); ++i)
      audio[i] = static_cast<float>(std::sin(0.01 * i));
    g.setAudio(0, audio, 2, 44100);
    g.setAudio(1, lirratest::ones(20000), 1, 44100);
    std::vector<double> marks;
    for (int i = 0; i < 100; ++i)
      marks.push_back(5.0 * i);
    g.setMarkers(0, marks);
    LirraEngine *e = &g.e;
    lirra_setPeriod(e, -1, 200, 0);
    lirra_setPeriodVar(e, -1, 20, 0.1);
    lirra_setDuration(e, -1, 1500, 0);
    lirra_setDurationVar(e, -1, 100, 0);
    lirra_setLevelVar(e, -1, 3);
    lirra_setResampling(e, -1, 545); // ratio 1.37
    lirra_setResamplingVar(e, -1, 50);
    lirra_setPositionVar(e, -1, 30);
    lirra_setFilterMode(e, -1, 1);
    lirra_setFilterFreq(e, -1, 0.3);
    lirra_setFilterFreqVar(e, -1, 0.1);
    lirra_setDuplicateChannels(e, 1, 1);
    // Voices 2 and 3 leave the mode the others keep, so that a single block goes through several
    // ways of making grains.
    lirra_setSynthMode(e, 2, lirra_modeSegments);
    lirra_setSynthMode(e, 3, lirra_modeSynchronous);
    lirra_setWindowTables(e, 1, lirra_windowExponential, nullptr, nullptr, 0);
    lirra_setSegmentPlayBoundaries(e, -1, 0, 40000);
    lirra_setSegmentPlayMode(e, -1, lirra_segmentAlternate);
    lirra_setSegmentPlaySpeed(e, -1, 1.5);
    lirra_setPosition(e, -1, 1000);
    lirra_play(e, -1, 1);
    for (int i = 0; i < 64; ++i)
      ms[i] = 20.0 + 0.05 * i;
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(0.3 * i);
    g.process(64); // first grains, outside the measurement
  }
  // Runs f over 16 blocks, 1024 frames in all. The output pointers are set again before each
  // block, so f may change that array. The result mixes an output sample with the engine's end
  // time, which gives the caller a value to test for NaN.
  float run(const std::function<void(double **, int)> &f)
  {
    for (int b = 0; b < 16; ++b) {
      for (size_t c = 0; c < g.out.size(); ++c)
        g.outPtrs[c] = g.out[c].data();
      f(g.outPtrs.data(), 64);
    }
    return static_cast<float>(g.out[0][10] + g.e.endTime);
  }
};

struct Case {
  const char *name;
  // Built with the static table, before a test starts counting; what the lambda itself creates
  // when called does count.
  std::function<float(Work &)> run;
};

// Audio lent by a synthesis callback, taken away every fourth block.
struct Lender {
  LirraEngine *e = nullptr;
  std::vector<float> frames = std::vector<float>(44100, 0.5f);
  int blocks = 0;
};

// Finds its state through ud and leaves the key unused. A release call needs no bookkeeping here
// and gets null as well.
const float *lend(void *ud, void *, int acquire, int32_t *frames, int32_t *channels)
{
  Lender *l = static_cast<Lender *>(ud);
  // Blocks count from 0, so a run of 16 refuses the audio in blocks 3, 7, 11 and 15 and lends it
  // again in the block after.
  if (!acquire || l->blocks % 4 == 3)
    return nullptr;
  *frames = static_cast<int32_t>(l->frames.size());
  *channels = 1;
  return l->frames.data();
}

double synthLent(void *ud, int, int source, int marker, double position)
{
  Lender *l = static_cast<Lender *>(ud);
  return lirra_synthGrainWithAudio(l->e, source, marker, position, l->frames.data(),
                                   static_cast<int>(l->frames.size()), 1, 44100.0, l);
}

// A ring source of 20000 frames and a spare one, which drops frames as a
// recorder appends them.
struct Ring {
  // All samples are equal, so advancing the head is enough to imitate a recorder; no frames need
  // writing.
  std::vector<float> storage = std::vector<float>(20001, 0.25f);
  int32_t size = 20000, head = 0;
  double timeMs = 0.0;
};

// Made before any counter runs.
Lender lender;
// Being global, these need no lambda capture, and their addresses stay valid for the engine that
// holds them. They also keep their values from one test to the next, so the cases reset the fields
// they advance.
Ring ring;

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case &c, std::ostream *os)
{
  *os << c.name;
}

const Case kCases[] = {
    {"process",
     [](Work &w) { return w.run([&](double **o, int n) { lirra_process(&w.g.e, o, n); }); }},
    {"process_queued",
     [](Work &w) {
       // The same call as in "process"; the difference is the requests that SetUp queues.
       return w.run([&](double **o, int n) {
         // The queue is filled beforehand by a trigger per block in the parent.
         lirra_process(&w.g.e, o, n);
       });
     }},
    {"process_position_input",
     [](Work &w) {
       return w.run(
           [&](double **o, int n) { lirra_processWithPositionInput(&w.g.e, o, w.ms.data(), n); });
     }},
    {"process_aligned",
     [](Work &w) { return w.run([&](double **o, int n) { lirra_processAligned(&w.g.e, o, n); }); }},
    {"process_aligned_position_input",
     [](Work &w) {
       return w.run([&](double **o, int n) {
         // Moves the input on by 3 ms a block: the first block reads 23 to 26.15 ms, the next 26
         // to 29.15, so it keeps passing the markers set every 5 ms.
         for (double &m : w.ms)
           m += 3.0;
         lirra_processAlignedWithPositionInput(&w.g.e, o, w.ms.data(), n);
       });
     }},
    {"long_grains_new_sources_fades",
     [](Work &w) {
       // Grains long enough to sound block by block, through new sources
       // and resets with fades (one capture: the function holds it inline).
       struct {
         // Capturing w and both counters separately would take three references, which may not fit
         // std::function's inline storage; the heap block would then be counted.
         Work *w;
         int blocks = 0, inUse = 0;
       } s{&w};
       lirra_setDuration(&w.g.e, -1, 8000, 0);
       const float r = w.run([&s](double **o, int n) {
         LirraEngine *e = &s.w->g.e;
         lirra_setSources(e, s.w->g.block.data());
         // Resets at blocks 5, 10 and 15. These are 320 frames apart, so a new 3000-frame fade
         // begins while the last is still running.
         if (++s.blocks % 5 == 0)
           lirra_resetOutputs(e, 3000);
         lirra_process(e, o, n);
         s.inUse += lirra_sourcesInUse(e, s.w->g.block.data());
       });
       return r + static_cast<float>(s.inUse);
     }},
    {"long_grains_of_lent_audio",
     [](Work &w) {
       lender.e = &w.g.e;
       lender.blocks = 0;
       lirra_setLaneAudio(&w.g.e, lend, &lender);
       lirra_setCallback(&w.g.e, -1, synthLent, &lender);
       lirra_setDuration(&w.g.e, -1, 8000, 0);
       return w.run([&](double **o, int n) {
         lirra_process(&w.g.e, o, n);
         // Counted after the block, so the lender gives one answer throughout a block.
         ++lender.blocks;
       });
     }},
    {"long_grains_of_a_ring",
     [](Work &w) {
       // Reset before attaching, since the head and time passed below as values must agree with
       // the fields passed by pointer.
       ring.head = 0;
       ring.timeMs = 0.0;
       lirraSource_setAudioFrames(w.g.source(1), ring.storage.data(), &ring.size, ring.size, 1, 0,
                                  1, 20001, 0, &ring.head, 0.0, &ring.timeMs, 44100.0, nullptr);
       // Source 1 now holds the ring; the voices must be pointed at it to play it.
       lirra_setSourceIndex(&w.g.e, -1, 1);
       lirra_setDuration(&w.g.e, -1, 8000, 0);
       return w.run([&](double **o, int n) {
         lirra_process(&w.g.e, o, n);
         // The recorder appends a block.
         ring.head = (ring.head + n) % 20001;
         // Time advances by the same frames as the head, about 1.45 ms for 64, to keep the two
         // consistent.
         ring.timeMs += n * 1000.0 / 44100.0;
       });
     }},
    {"process_idle",
     [](Work &w) { return w.run([&](double **o, int n) { lirra_processIdle(&w.g.e, o, n); }); }},
    {"make_grain",
     [](Work &w) {
       LirraEngine *e = &w.g.e;
       LirraVoice *v = e->voices;
       // No block is running to set the grain's time, so it is set by hand.
       e->grainTime = e->time;
       double sum = 0;
       for (int i = 0; i < 8; ++i)
         sum += lirra::makeGrain(e, v, &v->params, e->sources, 1, 1, 500.0 + i, 10, 5, 1000, 0, 0.3,
                                 0, 0.3, 0.9, 1.37);
       return static_cast<float>(sum);
     }},
    {"filters",
     [](Work &w) {
       // Direct form 1 keeps two past inputs and two past outputs, hence four states; transposed
       // direct form 2 needs two.
       double b[3], a[2], s4[4] = {}, s2[2] = {};
       // Computes coefficients for modes 0 to 10; the filters below run with those of mode 10, the
       // last written.
       for (unsigned m = 0; m <= 10; ++m)
         biquad_setCoefs(b, a, m, 0.2, 0.8, 1.5);
       biquad_calcDF1(w.y.data(), w.x.data(), 512, b, a, s4);
       biquad_calcDF1Stride(w.y.data(), 2, w.x.data(), 1, 256, b, a, s4);
       biquad_calcDF2t(w.y.data(), w.x.data(), 512, b, a, s2);
       biquad_calcDF2tStride(w.y.data(), 2, w.x.data(), 2, 256, b, a, s2);
       return static_cast<float>(w.y[100] + random_getBipolar());
     }},
};

class LirraNoAlloc : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override
  {
    // Matched by name: if the case is renamed in the table alone, its queue stays empty and it
    // merely repeats "process".
    if (std::string(GetParam().name) == "process_queued")
      for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 7; ++k)
          lirra_trigger_ext(&work.g.e, v, 0);
  }
  // GoogleTest makes a new fixture for each test, so no case sees an engine another has run.
  Work work;
};

TEST_P(LirraNoAlloc, AllocatesNothing)
{
  long allocations;
  float sum;
  {
    // The scope ends the counter before the expectations, whose messages may allocate.
    tavotest::noalloc::Counter counter;
    sum = GetParam().run(work);
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_FALSE(std::isnan(sum));
}

TEST_P(LirraNoAlloc, MakesNoSystemCall)
{
  long number = -1;
  const tavotest::noalloc::SyscallResult r =
      tavotest::noalloc::runWithoutSyscalls([this] { GetParam().run(work); }, &number);
  // The skip returns from the test, so a platform without such filters is not reported as a
  // failure.
  if (r == tavotest::noalloc::SyscallResult::unavailable)
    GTEST_SKIP() << "system call filters are not available here";
  EXPECT_EQ(r, tavotest::noalloc::SyscallResult::none) << "system call " << number;
}

INSTANTIATE_TEST_SUITE_P(Paths, LirraNoAlloc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                           // GoogleTest requires these names to be unique and made of letters,
                           // digits and underscores, which binds the names in kCases.
                           return std::string(i.param.name);
                         });

} // namespace
