// The modelling space, the descriptor graph and the one descriptor template:
// parameter checks, framing, scheduling and set-up phases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "chain.h"
#include "testing/python.h"
#include "testing/thrown.h"

using namespace chain;

namespace {

// The defaults describe a space that constructs without error, so a case in the table below
// changes just the fields it is about. Equal rate and target mean no resampling.
struct Params {
  float rate = 22050, target = 22050, maxFreq = 11025, frame = 0.0232f, hop = 0.01f;
  int maxBlock = 512, padding = 1, numBands = 24, mfcc = 14, acc = 12, harm = 20;
  float centering = 0;
  // Read column by column with bandRows rows, these are the bands (0, 100) and (100, 200).
  std::vector<float> bands{0, 100, 100, 200};
  int bandRows = 2;
  ModelingSpace::ChromaInit chroma;
};

// Builds a space from the parameters; a rejected parameter leaves as an exception, which the table
// reads through thrownText. The band count follows from the data: 4 values in 2 rows give 2
// columns.
std::unique_ptr<ModelingSpace> make(const Params &p)
{
  const int ld = p.bandRows;
  dorix::exDoriXMatrix<const float> b(p.bands.data(), p.bandRows, &ld,
                                      static_cast<int>(p.bands.size()) / p.bandRows);
  return std::make_unique<ModelingSpace>(p.rate, p.target, p.maxFreq, p.frame, p.hop, p.chroma,
                                         false, p.maxBlock, p.padding, p.numBands, b, p.mfcc, p.acc,
                                         p.harm, p.centering);
}

using tavotest::thrownText;
} // namespace

TEST(NodraSpace, ConstructionTable)
{
  // An empty error means the construction must succeed, and only then are frameLength and fftSize
  // compared; failing cases carry 0 there. The length is the duration times the target rate,
  // rounded, then made odd: 0.0232 * 22050 = 511.6 gives 512, then 513. The transform is the next
  // power of two, 1024, doubled by a padding of 1 to 2048.
  struct Case {
    const char *what;
    std::function<void(Params &)> set;
    int frameLength, fftSize;
    std::string error;
  } cases[] = {
      {"0.0232 s at 22050", [](Params &) {}, 513, 2048, ""},
      {"0.01 s",
       [](Params &p) {
         // 0.01 * 22050 is about 220.5, which ends at the odd length 221; the next power of two is
         // 256 and the padding doubles it to 512.
         p.frame = 0.01f;
         p.hop = 0.005f;
       },
       221, 512, ""},
      {"1024/44100 at 44100",
       [](Params &p) {
         // Both rates move together, so this case stays free of resampling; 1024 samples become
         // 1025, which needs 2048 points and 4096 with padding.
         p.rate = p.target = 44100;
         p.maxFreq = 22050;
         p.frame = 1024 / 44100.0f;
       },
       1025, 4096, ""},
      {"1024/44100 at 22050",
       [](Params &p) {
         // Only the input rate changes, so the space resamples. The frame is counted at the target
         // rate: 1024 / 44100 * 22050 = 512, made odd as 513.
         p.rate = 44100;
         p.frame = 1024 / 44100.0f;
       },
       513, 2048, ""},
      {"no padding", [](Params &p) { p.padding = 0; }, 513, 1024, ""},
      {"hop above frame", [](Params &p) { p.hop = 0.05f; }, 0, 0,
       "invalid hop size specified (0.05)"},
      {"hop rounding to 0",
       [](Params &p) {
         // The lower rate is what makes the hop vanish: 16000 / 44100 is 0.36 samples and rounds
         // to 0, while at 22050 it would be half a sample, right at the rounding edge. The maximum
         // frequency has to follow, down to half the new rate.
         p.rate = p.target = 16000;
         p.maxFreq = 8000;
         p.hop = 1 / 44100.0f;
       },
       0, 0, "invalid hop size specified (2.26757e-05)"},
      {"max frequency 400", [](Params &p) { p.maxFreq = 400; }, 0, 0,
       "invalid max frequency specified (400); cannot be more than 11025 Hz or less than 500 Hz\n"},
      {"negative rate", [](Params &p) { p.rate = -1; }, 0, 0,
       "invalid sampling rate specified (-1)"},
      {"negative target", [](Params &p) { p.target = -2; }, 0, 0,
       "invalid resampling rate specified (-2)"},
      {"negative frame", [](Params &p) { p.frame = -0.1f; }, 0, 0,
       "invalid frame length specified (-0.1)"},
      {"frame above 2^20", [](Params &p) { p.frame = 100; }, 0, 0,
       "invalid frame length specified (100)"},
      {"fft above 2^22", [](Params &p) { p.padding = 20; }, 0, 0,
       "invalid FFT padding factor specified (20)"},
      {"negative padding", [](Params &p) { p.padding = -1; }, 0, 0,
       "invalid FFT padding factor specified (-1)"},
      {"band (600, 500)",
       [](Params &p) {
         // The first band stays valid, so the error must name the second one, whose lower edge
         // lies above its upper edge.
         p.bands = {0, 100, 600, 500};
       },
       0, 0, "invalid reduced band definition 600 500"},
      {"band rows",
       [](Params &p) {
         // Three values in three rows make one whole column, so the row count is the only thing
         // wrong with the matrix.
         p.bands = {0, 100, 200};
         p.bandRows = 3;
       },
       0, 0, "invalid definition of reduced bands specified (3 rows)"},
      {"bands", [](Params &p) { p.numBands = -1; }, 0, 0, "invalid number of bands specified (-1)"},
      {"mfcc", [](Params &p) { p.mfcc = -1; }, 0, 0, "invalid number of MFCCs specified (-1)"},
      {"chroma low", [](Params &p) { p.chroma.lowFrequency = 2000; }, 0, 0,
       "invalid max chroma frequency (1500)"},
      {"chroma resolution", [](Params &p) { p.chroma.resolution = 0; }, 0, 0,
       "invalid chroma resolution (0)"},
      {"centering", [](Params &p) { p.centering = 0.01f; }, 0, 0,
       "invalid centering length 0.01 is shorter than frame length"},
  };
  for (const auto &c : cases) {
    // Fresh defaults for each case keep one case's changes out of the next.
    Params p;
    c.set(p);
    // Declared outside the lambda so that the space outlives it; it stays null when the
    // constructor throws, which is why the success branch tests it as well.
    std::unique_ptr<ModelingSpace> s;
    const std::string err = thrownText([&] { s = make(p); });
    EXPECT_EQ(err, c.error) << c.what;
    if (c.error.empty() && s) {
      EXPECT_EQ(s->frameLength, c.frameLength) << c.what;
      EXPECT_EQ(s->fftSize, c.fftSize) << c.what;
      // After construction the space reports the target rate, since analysis runs on the resampled
      // stream.
      EXPECT_EQ(s->sampleRate, p.target);
      EXPECT_EQ(s->resampling, p.rate != p.target);
    }
  }
}

// Walks one space through its states in order: attach, init, consume, finalize. A call made in the
// wrong state must throw its own message and leave the space usable for the steps that follow.
TEST(NodraSpace, RegistrationAndLifecycle)
{
  Params p;
  auto s = make(p);
  PAS_t pas(s.get(), hanning);
  EXPECT_EQ(thrownText([&] { PAS_t again(s.get(), hanning); }),
            "descriptor PreprocessedAudioSignal (ShortTermFeature) already attached");
  // The total energy needs the preprocessed signal attached above; without it init fails, as the
  // next test shows.
  TE_t te(s.get());
  EXPECT_EQ(thrownText([&] { s->finalize(); }), "computation graph empty or not computed yet");
  s->init(nullptr, -1, 0, 0);
  EXPECT_EQ(thrownText([&] { s->init(nullptr, -1, 0, 0); }),
            "the modeling space cannot be initialized twice");
  // Initialisation fixes the graph, so a descriptor has to be constructed before init.
  EXPECT_EQ(thrownText([&] { FFT_t late(s.get()); }), "invalid attachment after graph computation");
  // Fewer than frameSpan samples give no frame; they stay buffered.
  std::vector<float> x(600, 0.5f);
  EXPECT_EQ(s->consume(x.data(), 500), 0u);
  // The 500 samples kept from the call before and these 13 make 513, exactly one frame.
  EXPECT_EQ(s->consume(x.data(), 13), 1u);
  EXPECT_EQ(thrownText([&] {
              dorix::DoriXVectorDC<dorix::DoriXMatrix<float> *> out;
              // One frame has been computed so far, so a request for the last 3 cannot be met.
              s->last_frames(s->meta(typeid(TE_t)), 3, out);
            }),
            "access to more frames than are available");
  s->finalize();
  EXPECT_EQ(thrownText([&] { s->finalize(); }), "space already finalized");
}

TEST(NodraSpace, MissingAndCyclicDependencies)
{
  {
    auto s = make(Params());
    TE_t te(s.get());
    const std::string err = thrownText([&] { s->init(nullptr, -1, 0, 0); });
    // rfind with position 0 is a prefix test. The name of the missing dependency is left open, and
    // only the descriptor that needs it is checked below.
    EXPECT_EQ(err.rfind("missing dependency ", 0), 0u) << err;
    EXPECT_NE(err.find(" for descriptor TotalEnergy (ShortTermFeature)"), std::string::npos);
  }
  {
    // A_t names B_t as a template argument before B_t is defined, so the cycle can only be written
    // with this forward declaration.
    struct B_t;
    struct A_t : LLD<A_t, B_t> {
      explicit A_t(ModelingSpace *s) : LLD<A_t, B_t>(s, 1, 1) {}
      const char *name() const override { return "A"; }
      // The body can stay empty because init throws before a frame is computed.
      void compute(const Reader &, const Writer &) {}
    };
    struct B_t : LLD<B_t, A_t> {
      explicit B_t(ModelingSpace *s) : LLD<B_t, A_t>(s, 1, 1) {}
      const char *name() const override { return "B"; }
      void compute(const Reader &, const Writer &) {}
    };
    auto s = make(Params());
    A_t a(s.get());
    B_t b(s.get());
    const std::string err = thrownText([&] { s->init(nullptr, -1, 0, 0); });
    // Either descriptor may be the one reported, so the check stops at the prefix.
    EXPECT_EQ(err.rfind("cyclic dependency for descriptor ", 0), 0u) << err;
  }
}

// Feeds the same noise in irregular pieces and compares the recorded windowed frames with frames
// cut from the whole signal at once. A sample lost or repeated at a push boundary would shift the
// frames after it.
TEST(NodraSpace, FramingAgainstNumpy)
{
  for (bool resample : {false, true}) {
    Params p;
    if (resample)
      p.rate = 44100;
    p.frame = 0.01f;
    // 0.0042 * 22050 = 92.6 gives a hop of 93, which does not divide the frame length of 221.
    p.hop = 0.0042f;
    auto s = make(p);
    PAS_t pas(s.get(), hanning);
    // The recorder is itself attached to the space, so it has to exist before init.
    Record_t<PAS_t> rec(s.get());
    s->init(nullptr, -1, 0, 0);
    const int N = 4000;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(N);
    for (auto &v : x)
      v = u(rng);
    std::uniform_int_distribution<int> blk(1, p.maxBlock);
    for (int pos = 0; pos < N;) {
      // The first push is a full block of 512 and later ones are 1 to 512 samples, cut off at the
      // end of the signal.
      const int n = std::min(pos == 0 ? p.maxBlock : blk(rng), N - pos);
      s->push(x.data() + pos, static_cast<unsigned>(n));
      pos += n;
    }
    const int L = s->frameLength, hop = s->hopLength;
    // The numpy script has 221 and 93 written into it, so a different framing must stop the test
    // here.
    ASSERT_EQ(L, 221);
    ASSERT_EQ(hop, 93);
    // Without resampling the stream is x; with it, the resampler's output
    // before the flush (resample_poly, minus the delay still to come).
    const std::string stream =
        resample ? "import scipy.signal as ss\nL0 = 41\nc = np.float32(0.5)\n"
                   "h = ss.firls(L0, [0, c, c, 1], [1, 1, 0, 0]) * ss.windows.kaiser(L0, 5.0)\n"
                   "y = ss.resample_poly(ins[0].astype(np.float64), 1, 2, window=h)[:-11]\n"
                 : "y = ins[0].astype(np.float64)\n";
    // The result starts with the frame count K, followed by K frames of L values. Without
    // resampling K is (4000 - 221) // 93 + 1 = 41; with it 2000 - 11 = 1989 samples give 20.
    const auto ref = tavotest::numpy(
        stream +
            "L, hop = 221, 93\nw = np.hanning(L + 2)[1:-1]\nK = (len(y) - L)//hop + 1\n"
            "out = np.concatenate([[K], np.concatenate([y[k*hop:k*hop+L]*w for k in range(K)])])",
        {x});
    ASSERT_FALSE(ref.empty());
    const size_t K = static_cast<size_t>(ref[0]);
    // This has to be an assertion, since the loop below indexes the recorded frames up to K.
    ASSERT_EQ(rec.frames.size(), K) << resample;
    double worst = 0;
    for (size_t k = 0; k < K; ++k)
      for (int i = 0; i < L; ++i)
        worst = std::max(worst,
                         std::fabs(rec.frames[k][static_cast<size_t>(i)] -
                                   ref[1 + k * static_cast<size_t>(L) + static_cast<size_t>(i)]));
    EXPECT_LT(worst, resample ? 1e-5 : 1e-7) << resample;
  }
}

TEST(NodraGraph, LimitsChecksAndPolicies)
{
  // The limit is the bin of the maximum frequency: 1024 * 22050 / 44100 = 512, one less when the
  // last argument is true. Half the sampling rate itself is still accepted; 22051 is not.
  EXPECT_EQ(AbstractSpectrum::computeLimit(44100, 1024, 22050, false), 512);
  EXPECT_EQ(AbstractSpectrum::computeLimit(44100, 1024, 22050, true), 511);
  EXPECT_EQ(AbstractSpectrum::computeLimit(44100, 1024, 11025, false), 256);
  for (float f : {22051.0f, -1.0f})
    EXPECT_EQ(thrownText([&] { AbstractSpectrum::computeLimit(44100, 1024, f, false); }),
              "invalid max frequency specified");

  // A second argument of -1 leaves the choice to the first: (7, -1) gives 7, and (-1, -1) stays
  // undecided at -1. Two fixed values must agree.
  EXPECT_EQ(AbstractDescriptor::checkDimensions(3, 3, typeid(int)), 3);
  EXPECT_EQ(AbstractDescriptor::checkDimensions(7, -1, typeid(int)), 7);
  EXPECT_EQ(AbstractDescriptor::checkDimensions(-1, -1, typeid(int)), -1);
  EXPECT_EQ(thrownText([&] { AbstractDescriptor::checkDimensions(2, 3, typeid(int)); }),
            std::string("specified dimensions don't match with requirements for ") +
                typeid(int).name());

  // Required cycle, specified cycle and hop. Here -1 means unspecified and passes, whereas 0 is an
  // error for both cycle and hop.
  struct Case {
    int req, spec, hop;
    std::string error;
  } cases[] = {
      {1, 1, 1, ""},
      {2, -1, 1, ""},
      {-1, -1, -1, ""},
      {0, 0, 1,
       std::string("invalid number of cycle frames specified (0) for ") + typeid(int).name()},
      {1, 1, 0,
       std::string("invalid number of hop frames specified (0) for ") + typeid(int).name()},
      {1, 2, 1,
       std::string("specified cycle frames don't match with requirements for ") +
           typeid(int).name()},
  };
  for (const auto &c : cases) {
    std::string err = thrownText([&] {
      AbstractSchedulingPolicyBase pb(c.req, c.spec, c.hop, typeid(int));
      // A specified cycle wins over the required one; (2, -1) therefore ends at 2. This line runs
      // only when the constructor did not throw.
      EXPECT_EQ(pb.cycleFrames_, c.spec != -1 ? c.spec : c.req);
      EXPECT_EQ(pb.trigger_, 1);
    });
    EXPECT_EQ(err, c.error);
  }

  auto s = make(Params());
  Source_t<1> src(s.get(), 5, {{1}});
  EXPECT_EQ(src.dimensions, 5);
  // -1 leaves the size alone and repeating the current size is accepted; only a different size
  // throws, and the size then remains 5.
  src.defineSize(-1);
  src.defineSize(5);
  EXPECT_EQ(thrownText([&] { src.defineSize(6); }),
            "invalid dimension redefinition for Source (ShortTermFeature)");
  EXPECT_EQ(src.dimensions, 5);
  EXPECT_EQ(src.outputFrames(10), 10);
  EXPECT_EQ(src.span(), 1);
  EXPECT_STREQ(src.family(), "ShortTermFeature");
}

namespace {
// Shared log of the set-up calls: the hooks of the phase descriptors append to it and the test
// compares the order.
std::vector<std::string> phases;
template <int I> struct Phase_t;
// Each index depends on the one below it, which chains the descriptors 2, 1, 0. The specialisation
// for 0 has no dependency and ends the recursion.
template <int I> using PhaseBase = LLD<Phase_t<I>, Phase_t<I - 1>>;
template <> struct Phase_t<0> : LLD<Phase_t<0>> {
  explicit Phase_t(ModelingSpace *s) : LLD<Phase_t<0>>(s, 1, 1, 1, 0) {}
  const char *name() const override { return "P0"; }
  void requestVariations() override { phases.push_back("request 1"); }
  void init(fft_list_s *) override { phases.push_back("init 1"); }
  void compute(const Writer &w) { w.frame().data[0] = static_cast<float>(++computed); }
  int computed = 0;
};
template <int I> struct Phase_t : PhaseBase<I> {
  // Only index 2 receives 2 and 1 as the last two arguments; the test expects it to compute first
  // on its second call and to have a delay of 1.
  explicit Phase_t(ModelingSpace *s) : PhaseBase<I>(s, 1, 1, I == 2 ? 2 : 1, I == 2 ? 1 : 0) {}
  const char *name() const override { return "P"; }
  // The log counts from 1, so index 2 appears as "request 3".
  void requestVariations() override { phases.push_back("request " + std::to_string(I + 1)); }
  void init(fft_list_s *) override { phases.push_back("init " + std::to_string(I + 1)); }
  void compute(const Reader &, const Writer &w)
  {
    w.frame().data[0] = static_cast<float>(++computed);
  }
  int computed = 0;
};
} // namespace

TEST(NodraGraph, PhasesAndCycles)
{
  Params p;
  auto s = make(p);
  Phase_t<2> third(s.get()); // registered first, scheduled last
  Phase_t<1> second(s.get());
  Phase_t<0> first(s.get());
  phases.clear();
  s->init(nullptr, -1, 0, 0);
  // Requests run from dependents to dependencies, so a descriptor knows what is wanted of it
  // before it is set up; init runs the other way, so dependencies are ready first.
  EXPECT_EQ(phases, (std::vector<std::string>{"request 3", "request 2", "request 1", "init 1",
                                              "init 2", "init 3"}));
  ASSERT_EQ(s->schedule.sequence.size(), 3u);
  EXPECT_EQ(s->schedule.sequence[0], static_cast<AbstractDescriptor *>(&first));
  // The cycle-2 descriptor computes first on the second call.
  third.schedule();
  EXPECT_EQ(third.computed, 0);
  first.schedule();
  second.schedule();
  third.schedule();
  EXPECT_EQ(third.computed, 1);
  EXPECT_EQ(third.trigger(), 3);
  EXPECT_EQ(third.outputFrames(10), 10);
  EXPECT_EQ(first.outputFrames(10), 10);
  EXPECT_EQ(third.offset(), 2);
  EXPECT_EQ(third.delay, 1);
}

TEST(NodraSpace, ResampledPushes)
{
  // A first push too short to yield the delay is no error: it yields 0.
  Params p;
  p.rate = 44100;
  auto s = make(p);
  PAS_t pas(s.get(), hanning);
  s->init(nullptr, -1, 0, 0);
  std::vector<float> x(2000, 0.25f);
  // The inner check covers the returned count, the outer one that nothing is thrown.
  EXPECT_EQ(thrownText([&] { EXPECT_EQ(s->push(x.data(), 21), 0u); }), "");
  // The first-block state is used up even though this push yielded no sample.
  EXPECT_FALSE(s->resampler.firstBlock);
  // Pushes longer than the block size go through in pieces.
  EXPECT_EQ(thrownText([&] { s->push(x.data(), 2000); }), "");

  // The resampled buffer holds exactly ceil(P * maxBlock / Q) samples.
  Params q;
  q.rate = 48000;
  // 1000003 = 320 * 3125 + 3, so the quotient has a fraction: 147 * 3125 = 459375 plus 441 / 320,
  // rounded up to 2. Rounding down would leave the buffer one sample short.
  q.maxBlock = 1000003;
  auto big = make(q);
  EXPECT_EQ(big->resampledBuffer.length, 459377); // 147 * 1000003 / 320 = 459376.4
}
