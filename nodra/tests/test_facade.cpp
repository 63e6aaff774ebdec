// The facade: public table, setters and caches, dimensions, band limits,
// the compute loop and its frame times, end of input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "nodra/internal.h"
#include "nodra/nodra.h"
#include "testing/thrown.h"

using Lib = nodra::nodra;
namespace in = nodra::internal;

namespace {
using tavotest::thrownText;

// Sample i is amp * sin(2 pi f i / rate), worked out in double and narrowed last, so the phase
// error does not build up over long inputs; sample 0 is 0.
std::vector<float> sine(int n, double f, double rate, float amp = 0.5f)
{
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<size_t>(i)] = amp * static_cast<float>(std::sin(2 * M_PI * f * i / rate));
  return x;
}

// Records every callback round.
struct Rounds {
  // Holds one round of callbacks. Times start at -1, so a begin or end call that did not come
  // stays visible, and ids[k] names the descriptor and variation whose data sit in values[k].
  struct Frame {
    double begin = -1, end = -1;
    std::vector<std::vector<float>> values;
    std::vector<std::pair<int, int>> ids;
  };
  std::vector<Frame> frames;
  // The callbacks are static because compute takes plain function pointers; the last argument of
  // compute comes back as u and carries the recorder. Opening the frame here is what lets data and
  // end write to frames.back().
  static void begin(double t, void *u)
  {
    auto *r = static_cast<Rounds *>(u);
    r->frames.emplace_back();
    r->frames.back().begin = t;
  }
  static void data(int d, int v, int n, float *x, void *u)
  {
    auto *r = static_cast<Rounds *>(u);
    // Data arriving before any begin still gets a frame, since back() on an empty vector is
    // undefined; such a frame keeps begin = -1 and shows up in the time checks.
    if (r->frames.empty())
      r->frames.emplace_back();
    // The n floats are copied, so a recorded frame stays readable after later compute calls.
    r->frames.back().values.emplace_back(x, x + n);
    r->frames.back().ids.emplace_back(d, v);
  }
  // Needs a frame opened by begin or data before it.
  static void end(double t, void *u) { static_cast<Rounds *>(u)->frames.back().end = t; }
  // Takes the samples by value because compute wants a mutable pointer, so the caller's vector
  // cannot change. Returns compute's result: the number of frames reported, or -1 once the input
  // has been ended.
  int push(Lib &lib, std::vector<float> x)
  {
    return lib.compute(static_cast<int>(x.size()), x.data(), data, begin, end, this);
  }
  // Zero samples with a null pointer mark the end of input. Frames still pending may be reported
  // in this call; later calls return -1 until build_descriptors runs again.
  int finish(Lib &lib) { return lib.compute(0, nullptr, data, begin, end, this); }
};
} // namespace

TEST(NodraFacade, PublicTableAgainstCatalogue)
{
  ASSERT_EQ(Lib::get_num_descriptors(), 48);
  // Every public name is exactly one catalogue row, whose index, dimensions
  // and map size agree with the public row.
  for (int i = 0; i < 48; ++i) {
    const in::DescName &p = in::s_desc_names[i];
    EXPECT_STREQ(Lib::get_descriptor_name(i), p.name);
    EXPECT_EQ(Lib::get_default_variation(i), 0);
    // Matches are counted rather than stopping at the first, so a name listed in two catalogue
    // rows fails as surely as a missing one.
    int found = 0;
    for (const in::CatalogueRow &r : in::s_catalogue)
      if (std::string(r.name) == p.name) {
        ++found;
        EXPECT_EQ(r.publicIndex, i) << p.name;
        // A catalogue row without variations may have map size 0 while its public row counts one
        // variation: max(0, 1) = 1.
        EXPECT_EQ(std::max(r.mapSize, 1), p.count) << p.name;
        // The public table gives -1 where the catalogue holds no positive dimension.
        EXPECT_EQ(r.dims > 0 ? r.dims : -1, p.dims) << p.name;
      }
    EXPECT_EQ(found, 1) << p.name;
    // A descriptor with a single variation lists its own name as that variation's label.
    if (p.count == 1) {
      EXPECT_STREQ(p.variations[0], p.name);
    }
  }
  int internal = 0;
  for (int k = 0; k < in::kCatalogueCount; ++k) {
    // A row's id equals its position, so s_catalogue[id] is a valid lookup; inserting a row means
    // renumbering the ones after it.
    EXPECT_EQ(in::s_catalogue[k].id, k);
    // Adds 1 for each row with a negative publicIndex, that is, a row no public descriptor stands
    // for.
    internal += in::s_catalogue[k].publicIndex < 0;
  }
  EXPECT_EQ(internal, 9);
  // Spot checks of labels by position. Variation 5 is the last of descriptor 4: the edge cases
  // below accept set_descriptor(4, 5) and refuse (4, 6).
  EXPECT_STREQ(in::s_desc_names[4].variations[5], "log-ampl/log-freq");
  EXPECT_STREQ(in::s_desc_names[43].variations[2], "pow-amp");
  EXPECT_STREQ(in::s_desc_names[47].variations[2], "phase");
}

TEST(NodraFacade, EdgeCases)
{
  // Each row is an optional setup and one query. Queries return double so that counts, flags and
  // null checks share one column, with true as 1.
  struct Case {
    const char *what;
    std::function<void(Lib &)> set;
    std::function<double(Lib &)> get;
    double expected;
  } cases[] = {
      {"name 48", {}, [](Lib &) { return Lib::get_descriptor_name(48) == nullptr; }, 1},
      {"name -1", {}, [](Lib &) { return Lib::get_descriptor_name(-1) == nullptr; }, 1},
      {"default variation 48", {}, [](Lib &) { return Lib::get_default_variation(48); }, -1},
      {"init_library", {}, [](Lib &) { return Lib::init_library(); }, 1},
      {"set_descriptor(4, 5)", {}, [](Lib &l) { return l.set_descriptor(4, 5); }, 1},
      {"set_descriptor(4, 6)", {}, [](Lib &l) { return l.set_descriptor(4, 6); }, 0},
      {"set_descriptor(0, 1)", {}, [](Lib &l) { return l.set_descriptor(0, 1); }, 0},
      {"set_descriptor(48, 0)", {}, [](Lib &l) { return l.set_descriptor(48, 0); }, 0},
      {"set_descriptor(0, -1)", {}, [](Lib &l) { return l.set_descriptor(0, -1); }, 0},
      {"dims 29 without MFCCs", [](Lib &l) { l.set_NumMFCCs(0); },
       [](Lib &l) { return l.get_dimensions(29); }, -1},
      {"dims 29", {}, [](Lib &l) { return l.get_dimensions(29); }, 13},
      {"dims 5 with 5 reduced bands", [](Lib &l) { l.set_NumReducedBands(5); },
       [](Lib &l) { return l.get_dimensions(5); }, 0},
      {"dims 5 with three pairs",
       [](Lib &l) {
         // Limits are interleaved low, high pairs: 0-100, 100-200 and 200-300 Hz. Explicit pairs
         // give descriptor 5 a dimension of 3, where a bare count of 5 bands gives 0.
         float b[] = {0, 100, 100, 200, 200, 300};
         l.set_reduced_band_limits(3, b);
       },
       [](Lib &l) { return l.get_dimensions(5); }, 3},
      {"dims 7 default", {}, [](Lib &l) { return l.get_dimensions(7); }, 4},
      {"dims 2 default", {}, [](Lib &l) { return l.get_dimensions(2); }, 12},
      {"dims 2 resolution 30 (taken as 12)", [](Lib &l) { l.set_ChromaResolution(30); },
       [](Lib &l) { return l.get_dimensions(2); }, 1},
      {"dims 2 resolution 0.5", [](Lib &l) { l.set_ChromaResolution(0.5); },
       [](Lib &l) { return l.get_dimensions(2); }, 24},
      {"dims 2 resolution 0", [](Lib &l) { l.set_ChromaResolution(0); },
       [](Lib &l) { return l.get_dimensions(2); }, -1},
      {"dims 26 and 30",
       {},
       [](Lib &l) { return l.get_dimensions(26) + l.get_dimensions(30); },
       48},
      {"dims 43", [](Lib &l) { l.set_NumHarmonics(0); },
       [](Lib &l) { return l.get_dimensions(43); }, -1},
      {"dims 47 at 22050", [](Lib &l) { l.set_ResampleTo(22050); },
       [](Lib &l) { return l.get_dimensions(47); }, 55},
      {"dims 47 with F0Min 0 (N / 4)",
       [](Lib &l) {
         // With F0Min at 0 the lowest fundamental no longer bounds the number of rows, so 512
         // comes out in place of the 55 seen with F0Min left alone.
         l.set_ResampleTo(22050);
         l.set_F0Min(0);
       },
       [](Lib &l) { return l.get_dimensions(47); }, 512},
      {"dims 47 with F0Min above half rate", [](Lib &l) { l.set_F0Min(30000); },
       [](Lib &l) { return l.get_dimensions(47); }, -1},
      {"mel count default", {}, [](Lib &l) { return l.get_mel_band_num(); }, 24},
      {"mel limits (0) empty", [](Lib &l) { l.set_mel_band_limits(0, nullptr); },
       [](Lib &l) { return l.get_mel_band_num(); }, 0},
      {"mel limits two pairs",
       [](Lib &l) {
         // Bands may overlap (50 lies below 100). The result packs two answers into one number: 2
         // bands * 1000 + 2 dimensions = 2002.
         float b[] = {0, 100, 50, 300};
         l.set_mel_band_limits(2, b);
       },
       [](Lib &l) { return l.get_mel_band_num() * 1000 + l.get_dimensions(30); }, 2002},
      {"set_NumBands after limits",
       [](Lib &l) {
         // The later call wins: asking for 10 bands discards the explicit single pair, so the
         // count is 10 and not 1.
         float b[] = {0, 100};
         l.set_mel_band_limits(1, b);
         l.set_NumBands(10);
       },
       [](Lib &l) { return l.get_mel_band_num(); }, 10},
      {"reduced count default", {}, [](Lib &l) { return l.get_reduced_band_num(); }, 4},
      {"reduced count 7", [](Lib &l) { l.set_NumReducedBands(7); },
       [](Lib &l) { return l.get_reduced_band_num(); }, 0},
      {"chroma band count default", {}, [](Lib &l) { return l.get_chroma_band_num(); }, 54},
      {"chroma 445-450", [](Lib &l) { l.set_ChromaRange(445, 450); },
       [](Lib &l) { return l.get_chroma_band_num(); }, 2},
      {"chroma 440-445", [](Lib &l) { l.set_ChromaRange(440, 445); },
       [](Lib &l) { return l.get_chroma_band_num(); }, 3},
      {"chroma range above half rate", [](Lib &l) { l.set_ChromaRange(100, 30000); },
       [](Lib &l) { return l.get_chroma_band_num(); }, 0},
      {"compute without a build",
       {},
       [](Lib &l) {
         // Without a successful build compute returns -1, even though samples are present.
         float x[4] = {};
         return l.compute(4, x, nullptr, nullptr, nullptr, nullptr);
       },
       -1},
      {"build with nothing selected", {}, [](Lib &l) { return l.build_descriptors(); }, 0},
  };
  for (const auto &c : cases) {
    // Each row gets a fresh object, so no setter leaks into the next one. The window is 1024
    // samples and the hop 512 at 44100 Hz.
    Lib lib(44100, 1024 / 44100.0, 512 / 44100.0);
    // Calling an empty std::function throws, so rows without a setup must be skipped here.
    if (c.set)
      c.set(lib);
    EXPECT_EQ(c.get(lib), c.expected) << c.what;
  }
  // A window of twice the length leaves descriptor 47 at 55, so this dimension does not follow the
  // window while F0Min is the tighter bound.
  Lib lib(44100, 0.04644, 0.01);
  lib.set_ResampleTo(22050);
  EXPECT_EQ(lib.get_dimensions(47), 55);
  // An index outside the table raises an error here, whereas get_descriptor_name returns null and
  // get_default_variation returns -1 for 48.
  EXPECT_EQ(thrownText([&] { lib.get_dimensions(48); }), "internal error in get_dimensions");
  EXPECT_EQ(thrownText([&] { lib.get_dimensions(-1); }), "internal error in get_dimensions");
}

TEST(NodraFacade, DomainErrors)
{
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  // Bad values are zero, negative, infinite or NaN. The row with three bad arguments reports the
  // sampling rate, so the rate is checked first.
  struct Case {
    double rate, window, hop;
    const char *error;
  } cases[] = {
      {0, 0.02, 0.01, "invalid sampling rate"},
      {-1, -1, -1, "invalid sampling rate"},
      {44100, 0, 0.01, "invalid window size"},
      {44100, 0.02, 0, "invalid hop size"},
      {inf, 0.02, 0.01, "invalid sampling rate"},
      {nan, 0.02, 0.01, "invalid sampling rate"},
      {44100, inf, 0.01, "invalid window size"},
      {44100, 0.02, nan, "invalid hop size"},
      {44100, 0.02, 0.01, ""},
  };
  for (const auto &c : cases) {
    // Stays empty when construction succeeds, which is what the last row expects. Only
    // std::domain_error is caught; another exception type fails the test.
    std::string got;
    try {
      Lib lib(c.rate, c.window, c.hop);
    } catch (const std::domain_error &e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error) << c.rate << " " << c.window << " " << c.hop;
  }
}

TEST(NodraFacade, BandLimits)
{
  Lib lib(44100, 0.02, 0.01);
  // The analysis rate sets the top of the mel range: half of 22050 is the 11025 Hz expected in
  // mel[47].
  lib.set_ResampleTo(22050);
  // 24 default bands with a low and a high limit each make 48 floats; the caller provides the
  // buffer.
  std::vector<float> mel(48, -1);
  lib.get_mel_band_limits(mel.data());
  EXPECT_NEAR(mel[0], 0, 1e-6);
  EXPECT_NEAR(mel[1], 177.04, 0.01);
  EXPECT_NEAR(mel[2], 83.54, 0.01);
  EXPECT_NEAR(mel[3], 281.70, 0.01);
  EXPECT_NEAR(mel[47], 11025, 0.05);
  // Neighbouring bands share edges two apart: the low limit of band k is the high limit of band k
  // - 2. For k = 2 that compares mel[4] with mel[1], about 177.04 Hz. Bands 0 and 1 have no such
  // partner.
  for (int k = 2; k < 24; ++k)
    EXPECT_FLOAT_EQ(mel[2 * k], mel[2 * (k - 2) + 1]) << k;
  // A null buffer has to be accepted; reaching the next statement is the check.
  lib.get_mel_band_limits(nullptr);

  std::vector<float> chroma(2 * 54, -1);
  ASSERT_EQ(lib.get_chroma_band_num(), 54);
  lib.get_chroma_band_limits(chroma.data());
  // Bands follow the same two-apart overlap but are cut to the chroma range: bands 0 and 1 both
  // start at 77 and the last two both end at 1500, while band 2 starts where band 0 ends, at
  // 77.78.
  EXPECT_FLOAT_EQ(chroma[0], 77);
  EXPECT_FLOAT_EQ(chroma[2], 77);
  EXPECT_NEAR(chroma[4], 77.78, 0.01);
  EXPECT_NEAR(chroma[1], 77.78, 0.01);
  EXPECT_FLOAT_EQ(chroma[2 * 53 + 1], 1500);
  EXPECT_FLOAT_EQ(chroma[2 * 52 + 1], 1500);

  // The range 445-450 contains no semitone of the 440 Hz scale, so two bands both cover it whole.
  // 440-445 starts on one, which adds a third band of zero width, 440 to 440.
  struct Case {
    double low, high;
    std::vector<float> limits;
  } cases[] = {
      {445, 450, {445, 450, 445, 450}},
      {440, 445, {440, 440, 440, 445, 440, 445}},
  };
  for (const auto &c : cases) {
    lib.set_ChromaRange(c.low, c.high);
    // This must stop the test on a mismatch, because the buffer below is sized from the expected
    // limits and more bands would write past its end.
    ASSERT_EQ(lib.get_chroma_band_num() * 2, static_cast<int>(c.limits.size()));
    std::vector<float> got(c.limits.size());
    lib.get_chroma_band_limits(got.data());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.limits[i], 1e-3) << c.low << " " << i;
  }

  // Room for four pairs, filled with -1: two bands may write four floats and must leave the rest
  // alone.
  std::vector<float> reduced(8, -1);
  lib.set_NumReducedBands(2);
  lib.get_reduced_band_limits(reduced.data());
  EXPECT_EQ(reduced, (std::vector<float>{250, 500, 500, 1000, -1, -1, -1, -1}));
}

TEST(NodraFacade, ComputeFramesAndTimes)
{
  // frame k at k * hop / rate + L / (2 rate), every frame reported, also when
  // one push completes several.
  struct Case {
    const char *what;
    // A resample value of 0 means analysis at the input rate. chunk is the samples per push and
    // total the whole input.
    double rate, window, hop;
    int resample, chunk, total;
  } cases[] = {
      {"44100 in blocks", 44100, 1024 / 44100.0, 512 / 44100.0, 0, 512, 44100},
      {"44100 in one push", 44100, 1024 / 44100.0, 512 / 44100.0, 0, 44100, 44100},
      {"44100 at 22050", 44100, 1024 / 44100.0, 512 / 44100.0, 22050, 1000, 44100},
      {"48000 at 22050, hop 199", 48000, 0.02, 199 / 48000.0, 22050, 4096, 48000},
      {"hop of 1/96000 s at 44100 analysed at 96000", 44100, 0.002, 1 / 96000.0, 96000, 7, 4410},
  };
  for (const auto &c : cases) {
    Lib lib(c.rate, c.window, c.hop);
    lib.set_ResampleTo(c.resample);
    ASSERT_TRUE(lib.set_descriptor(0, 0));
    ASSERT_TRUE(lib.build_descriptors()) << c.what;
    const double ar = c.resample ? c.resample : c.rate;
    // The window length is rounded in single precision and then made odd: 1024 becomes 1025, 512
    // at 22050 Hz becomes 513, and 0.02 s at 22050 Hz is already 441.
    int L = static_cast<int>(std::roundf(static_cast<float>(ar * c.window)));
    L += L % 2 == 0;
    // The hop is a whole number of analysis samples: 199 / 48000 s at 22050 Hz is 91.4, so 91.
    const int hop = static_cast<int>(std::roundf(static_cast<float>(ar * c.hop)));
    Rounds r;
    auto x = sine(c.total, 440, c.rate);
    int reported = 0;
    for (int at = 0; at < c.total; at += c.chunk) {
      // The last push takes what is left: 44100 samples in blocks of 512 end with 68.
      const int n = std::min(c.chunk, c.total - at);
      reported += r.push(lib, std::vector<float>(x.begin() + at, x.begin() + at + n));
    }
    reported += r.finish(lib);
    // The returned counts must add up to the number of begin callbacks.
    ASSERT_EQ(reported, static_cast<int>(r.frames.size())) << c.what;
    // All analysis samples of the input were framed (the resampler's output
    // count is its own, within a fraction of a percent).
    const double analysed = c.total * ar / c.rate;
    // The first frame needs L samples and each further one a hop. For 44100 samples, L = 1025 and
    // hop 512: floor(43075 / 512) + 1 = 85.
    const double expected = std::floor((analysed - L) / hop) + 1;
    EXPECT_NEAR(reported, expected, 1 + (c.resample ? 0.005 * expected : 0)) << c.what;
    for (size_t k = 0; k < r.frames.size(); ++k) {
      // A frame's time is its window centre, stepped by the rounded hop and not by the requested
      // one; using c.hop would drift with k where the two differ. Frame 0 of the first row lies at
      // 1025 / 88200 s.
      const double t = static_cast<double>(k) * hop / ar + L / (2 * ar);
      ASSERT_NEAR(r.frames[k].begin, t, 1e-6 * (1 + t)) << c.what << " frame " << k;
      ASSERT_EQ(r.frames[k].end, r.frames[k].begin);
      // One selected variation means exactly one data callback per frame.
      ASSERT_EQ(r.frames[k].values.size(), 1u);
    }
    // Once input has ended, both further samples and a second end are refused until a rebuild.
    EXPECT_EQ(r.push(lib, x), -1) << c.what;
    EXPECT_EQ(r.finish(lib), -1) << c.what;
  }
}

TEST(NodraFacade, ShortPushAndRebuild)
{
  Lib lib(44100, 1024 / 44100.0, 512 / 44100.0);
  lib.set_descriptor(1, 0);
  ASSERT_TRUE(lib.build_descriptors());
  Rounds r;
  // Fewer samples than a block: at most one frame.
  EXPECT_EQ(r.push(lib, sine(1024, 440, 44100)), 0);
  EXPECT_EQ(r.push(lib, sine(300, 440, 44100)), 1);
  // A later selection keeps the first one reported.
  lib.set_descriptor(0, 0);
  // Rebuilding starts a new stream: earlier samples are gone and time restarts at the first window
  // centre.
  ASSERT_TRUE(lib.build_descriptors());
  r.frames.clear();
  // 2049 = 1025 + 2 * 512, exactly three frames.
  EXPECT_EQ(r.push(lib, sine(2049, 440, 44100)), 3);
  ASSERT_EQ(r.frames.size(), 3u);
  // Pairs arrive in descriptor order and not in order of selection: 1 was chosen first but 0 is
  // reported first.
  ASSERT_EQ(r.frames[0].ids, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
  EXPECT_NEAR(r.frames[0].begin, 1025 / 88200.0, 1e-9);
  // Null callbacks are skipped.
  float x[600] = {};
  // Frame 3 begins at sample 1536 and needs 2561; 2049 + 600 = 2649 completes it, and frame 4
  // would need 3073. Frames are counted even when nobody listens.
  EXPECT_EQ(lib.compute(600, x, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_GE(lib.compute(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lib.compute(600, x, nullptr, nullptr, nullptr, nullptr), -1);
  ASSERT_TRUE(lib.build_descriptors());
  // The rebuild reopened the input with an empty buffer, and 600 samples do not fill a window.
  EXPECT_EQ(lib.compute(600, x, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(NodraFacade, EverySelectionComputes)
{
  // Every available descriptor with every variation, at the input rate and
  // resampled: each frame reports every selected pair with finite values.
  for (int resample : {0, 22050}) {
    Lib lib(44100, 1024 / 44100.0, 512 / 44100.0);
    lib.set_ResampleTo(resample);
    int pairs = 0;
    for (int i = 0; i < 48; ++i) {
      // An index without an available catalogue row is left out, so the test also runs where some
      // descriptors cannot be computed.
      bool available = false;
      for (const auto &r : in::s_catalogue)
        if (r.publicIndex == i)
          available = in::available(r.id);
      if (!available)
        continue;
      // set_descriptor yields 1 when it accepts a pair, so pairs counts what each frame has to
      // report.
      for (int v = 0; v < in::s_desc_names[i].count; ++v)
        pairs += lib.set_descriptor(i, v);
    }
    ASSERT_TRUE(lib.build_descriptors());
    // A fixed seed keeps the input the same from run to run. The noise fills the whole spectrum
    // while the sine gives a clear pitch of about 351 Hz (0.05 rad per sample at 44100 Hz).
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 0.1f);
    std::vector<float> x(8192);
    for (size_t k = 0; k < x.size(); ++k)
      x[k] = noise(rng) + 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(k)));
    Rounds r;
    EXPECT_GT(r.push(lib, x), 0);
    r.finish(lib);
    ASSERT_FALSE(r.frames.empty());
    for (const auto &f : r.frames) {
      // Holds for the first frame and for those released by finish too: no descriptor may start
      // late or stop early.
      ASSERT_EQ(static_cast<int>(f.ids.size()), pairs);
      for (size_t k = 0; k < f.values.size(); ++k)
        for (float v : f.values[k])
          ASSERT_TRUE(std::isfinite(v)) << f.ids[k].first << " " << f.ids[k].second;
    }
  }
}
