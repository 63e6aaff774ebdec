// Fundamental frequency and the harmonic chain: construction checks, the
// estimator's buffer split and row choice, the mapping frame of a sieved set,
// model, multi-spectrum and inharmonicity over fixture sources, and the whole
// chain on harmonic tones (numpy synthesis).
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "harmonic_chain.h"
#include "testing/python.h"

using namespace harmonic;
using Hd4::PartialSet;

namespace {
// Returns the constructor's error text, or an empty string when the arguments are accepted. Other
// exception types pass through and fail the calling test.
std::string errorOf(float sr, float maxFreq, float f0Min, float f0Max, float thr)
{
  try {
    u::FD_F0 f(sr, maxFreq, f0Min, f0Max, thr);
  } catch (const std::runtime_error &e) {
    return e.what();
  }
  return "";
}
// Copies a matrix in storage order, column after column: element (r, c) is at c * rows + r, which
// is why expected lists below give whole columns in turn.
std::vector<float> values(const dorix::DoriXMatrix<float> &m)
{
  return std::vector<float>(m.data, m.data + m.rows * m.cols);
}
} // namespace

TEST(NodraHarmonic, F0ConstructionChecks)
{
  // Limits are inclusive: maxFreq may equal the rate, f0Min and f0Max may equal maxFreq, and a
  // threshold of 0 passes. In the row with 3001 and 4000 both bounds exceed maxFreq and the
  // minimum is the one reported, so the order of the checks matters.
  struct Case {
    float sr, maxFreq, f0Min, f0Max, thr;
    const char *error;
  };
  const Case cases[] = {
      {22050, 22050, 200, 1000, 1, ""}, // maxFreq equal to the rate
      {22050, 22051, 200, 1000, 1, "invalid max frequency specified for f0 analysis"},
      {22050, -1, 0, 0, 1, "invalid max frequency specified for f0 analysis"},
      {22050, 3000, 3000, 3000, 1, ""}, // f0Min = f0Max = maxFreq
      {22050, 3000, -1, 1000, 1, "invalid min range specified for f0 analysis"},
      {22050, 3000, 3001, 4000, 1, "invalid min range specified for f0 analysis"},
      {22050, 3000, 500, 400, 1, "invalid max range specified for f0 analysis"},
      {22050, 3000, 200, 3001, 1, "invalid max range specified for f0 analysis"},
      {22050, 3000, 200, 1000, -0.5f, "invalid amp threshold specified for f0 analysis"},
      {22050, 3000, 200, 1000, 0, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(errorOf(c.sr, c.maxFreq, c.f0Min, c.f0Max, c.thr), c.error)
        << c.maxFreq << " " << c.f0Min << " " << c.f0Max << " " << c.thr;
}

TEST(NodraHarmonic, F0BufferSplitAndRowChoice)
{
  // The used part ends just past the bin of maxFreq: 3000 * 1024 / 22050 = 139.3, so bin 139 and 2
  // * 139 + 4 = 282 floats. Doubling both rate and size keeps the bin. For 11025 Hz the formula
  // would give 1028, so the size is capped at 1024.
  struct Case {
    float sr, maxFreq;
    int fftSize, used;
  };
  const Case cases[] = {
      {22050, 3000, 1024, 282}, // 2 * 139 + 4
      {22050, 22050, 1024, 1024},
      {22050, 11025, 1024, 1024},
      {44100, 3000, 2048, 2 * 139 + 4},
  };
  for (const Case &c : cases) {
    // Scaling both f0 bounds with maxFreq keeps them inside the range the constructor accepts.
    u::FD_F0 f(c.sr, c.maxFreq, 0.25f * c.maxFreq, 0.5f * c.maxFreq, 1);
    // The split depends on the FFT size, so -1 is returned until init has run.
    EXPECT_EQ(f.used_floats(), -1);
    EXPECT_EQ(f.pad_floats(), -1);
    f.init(c.sr, c.fftSize);
    EXPECT_EQ(f.used_floats(), c.used) << c.maxFreq;
    // Used and padding floats together fill fftSize + 2: 282 + 744 = 1026.
    EXPECT_EQ(f.pad_floats(), c.fftSize + 2 - c.used) << c.maxFreq;
    EXPECT_FLOAT_EQ(f.min_f0(), 0.25f * c.maxFreq);
  }
  u::FD_F0 f(22050, 3000, 200, 1000, 1);
  f.init(22050, 1024);
  EXPECT_EQ(f.pad_floats(), 744);

  // Scores of the three rows' first candidates, whose frequencies are 100, 200 and 300. The
  // highest score wins and a tie goes to the lower row: 0.5, 0.6, 0.6 gives 200, and three zeros
  // give 100.
  struct Choice {
    float s0, s1, s2, f0;
  };
  const Choice choices[] = {
      {0.5f, 0.5f, 0.1f, 100}, // equal first scores: row 0
      {0.5f, 0.6f, 0.1f, 200}, {0.5f, 0.6f, 0.6f, 200}, {0.5f, 0.6f, 0.7f, 300},
      {0.5f, 0.1f, 0.6f, 300}, {0, 0, 0, 100},
  };
  for (const Choice &c : choices) {
    QuenorF0::struct_resultats r[3][5] = {};
    r[0][0] = {100, c.s0, 0, 0};
    r[1][0] = {200, c.s1, 0, 0};
    r[2][0] = {300, c.s2, 0, 0};
    // The score 9 beats those in the table, so a search over later candidates would return 400 and
    // fail.
    r[0][1] = {400, 9, 0, 0}; // only first candidates count
    EXPECT_EQ(u::FD_F0::choose(r), c.f0) << c.s0 << " " << c.s1 << " " << c.s2;
  }
}

TEST(NodraHarmonic, MappingSizeAndFrames)
{
  // The expected counts match 11025 / f0Min rounded, with fftSize / 4 as the ceiling: 200 Hz gives
  // 55, while 20 Hz would give 551 and is held at 256. An f0Min of 0 also ends at the ceiling.
  auto s = space();
  struct Size {
    float f0Min;
    int fftSize, partials;
  };
  for (const Size &c :
       {Size{200, 1024, 55}, Size{20, 1024, 256}, Size{0, 1024, 256}, Size{100, 4096, 110},
        Size{441, 1024, 25}, Size{450, 1024, 24}}) { // 24.5: ties to even
    u::FD_HarmonicMapping m(*s);
    const int map[3] = {0, 1, 2};
    m.init(c.fftSize, 1, c.f0Min, map);
    EXPECT_EQ(m.max_partials(), c.partials) << c.f0Min;
  }

  // The number of rows is not the number of harmonics found: 1, 2, 3 gives rows for 1 and 2 only,
  // and 1, 3, 4 gives a single zero row. An empty set still has one zero row, so readers
  // downstream find data.
  struct Frame {
    std::vector<int> found; // harmonics the sieve found (of 6 slots)
    int rows;
    std::vector<int> harmonicOfRow; // 0: zero row
  };
  const Frame frames[] = {
      {{1, 2, 3}, 2, {1, 2}}, {{1, 2, 4}, 2, {1, 2}}, {{1}, 2, {0, 0}},
      {{2}, 1, {0}},          {{}, 1, {0}},           {{1, 2, 3, 4, 5, 6}, 5, {1, 2, 3, 4, 5}},
      {{1, 3, 4}, 1, {0}},
  };
  // Entries stand for amplitude, frequency and phase and hold the output column, or -1 for a
  // variation not wanted. The last map puts phase before amplitude, which exposes code that
  // assumes the natural order.
  const int maps[][3] = {{0, 1, 2}, {-1, 0, 1}, {1, -1, 0}};
  for (const auto &map : maps)
    for (const Frame &f : frames) {
      PartialSet h;
      // Six empty slots; slot j - 1 belongs to harmonic j, and slots not filled below keep
      // identifier 0.
      h.params.assign(6, PartialSet::PartialParam{});
      for (int j : f.found)
        h[j - 1] = {j, 100.0f * j, 1.0f / j, 0.1f * j, 0, 2};
      const int cols = (map[0] >= 0) + (map[1] >= 0) + (map[2] >= 0);
      // The matrix starts larger than needed and full of 7, so write_frame has to shrink the row
      // count and overwrite the zero rows; a cell it forgot would read 7.
      dorix::DoriXMatrix<float> out(6, cols, 7.0f);
      u::FD_HarmonicMapping::write_frame(h, map, out);
      ASSERT_EQ(out.rows, f.rows) << f.found.size();
      ASSERT_EQ(out.cols, cols);
      for (int r = 0; r < f.rows; ++r) {
        const int j = f.harmonicOfRow[static_cast<size_t>(r)];
        // Row harmonic 0 stands for a zero row; the test on j avoids 1 / 0 for the amplitude.
        const float want[3] = {j ? 1.0f / j : 0.0f, 100.0f * j, 0.1f * j};
        for (int k = 0; k < 3; ++k) {
          if (map[k] >= 0) {
            // The index is column * rows + r with the row count after the call, because the
            // columns are packed to the new height.
            EXPECT_EQ(out.data[map[k] * out.rows + r], want[k]) << r << " " << k;
          }
        }
      }
    }
}

TEST(NodraHarmonic, ModelMultiSpectrumAndInharmonicity)
{
  // Model over a fixture mapping (rows: amp, freq, phase).
  const std::vector<float> mapping = {0.5f, 0.25f, 0, 2000, 500, 0, 0.1f, 0.2f, 0.3f};
  MultiVariationDescriptor<3> mapMap, modelOwn;
  u::FD_HarmonicModel model(false);
  modelOwn[1] = 0; // freq only
  // A descriptor's own selection is translated into what it needs from its source. The model asks
  // the mapping only for what it passes on, here the frequency.
  model.request_variations(mapMap, modelOwn);
  EXPECT_EQ(mapMap[0], -1);
  EXPECT_EQ(mapMap[1], 0);
  EXPECT_EQ(mapMap[2], -1);

  u::FD_HarmonicMultiSpectrum hms(2);
  u::FD_Inharmonicity inh;
  MultiVariationDescriptor<3> modelMap;
  MultiVariationDescriptor<5> own;
  // Only the two logarithmic variations are selected, yet amplitude is needed, since log-amp is
  // relative to the amplitude sum. Amplitude and frequency both come back as 0, so at this stage 0
  // marks a request and not yet a column.
  own[3] = own[4] = 0;
  hms.request_variations(modelMap, own);
  EXPECT_TRUE(hms.needsAmplitude);
  EXPECT_EQ(modelMap[0], 0);
  EXPECT_EQ(modelMap[1], 0);
  EXPECT_EQ(modelMap[2], -1);
  MultiVariationDescriptor<5> msMap;
  // Inharmonicity weights frequency deviations by squared amplitude, so it asks for columns 1 and
  // 2 and not for the plain amplitude.
  inh.request_variations(msMap);
  EXPECT_EQ(msMap[1], 0);
  EXPECT_EQ(msMap[2], 0);
  EXPECT_EQ(msMap[0], -1);

  // Direct copy and column selection of the model.
  struct ModelCase {
    int own[3];
    bool direct;
    std::vector<float> want;
  };
  const int full[3] = {0, 1, 2};
  const ModelCase cases[] = {
      {{0, 1, 2}, true, mapping},
      {{-1, 0, -1}, false, {2000, 500, 0}},
      {{0, -1, 1}, false, {0.5f, 0.25f, 0, 0.1f, 0.2f, 0.3f}},
  };
  for (const ModelCase &c : cases) {
    auto sp = space();
    Source_t<1> fixture(sp.get(), 3, {mapping}, 3);
    u::FD_HarmonicModel m(false);
    m.init(full, c.own);
    // A direct copy is possible only when the model keeps the mapping's columns unchanged;
    // otherwise columns are picked one by one.
    EXPECT_EQ(m.directCopy, c.direct);
    // The output is declared with exactly as many columns as are kept.
    const int cols = (c.own[0] >= 0) + (c.own[1] >= 0) + (c.own[2] >= 0);
    // Wraps the model's call operator as a descriptor that reads the fixture, so it runs through
    // the ordinary scheduling.
    Fn_t<1, Source_t<1>> fn(sp.get(), 3, cols, [&](const Reader &r, const Writer &w) { m(r, w); });
    sp->init(nullptr, -1, 0, 0);
    // The sequence puts a source ahead of its readers; running it once yields one frame of each.
    for (AbstractDescriptor *d : sp->schedule.sequence)
      d->schedule();
    const LLDMetaInfo *mi = sp->meta(typeid(fn));
    // position points behind the newest frame, so the result is at position - 1.
    EXPECT_EQ(values(*mi->frames[static_cast<size_t>(mi->position - 1)]), c.want);
  }
  // A model that drops a variation the mapping computes is no direct copy.
  u::FD_HarmonicModel m(false);
  // Amplitude stays in column 0, but copying the whole frame would bring the two dropped columns
  // along.
  const int ampOnly[3] = {0, -1, -1};
  m.init(full, ampOnly);
  EXPECT_FALSE(m.directCopy);
  EXPECT_EQ(m.columnCount, 1);
}

TEST(NodraHarmonic, MultiSpectrumAndInharmonicityValues)
{
  // Multi-spectrum rows: a, f, a^2, log-amp (dB above P0 of a / sum a), log-freq.
  struct Case {
    std::vector<float> model; // amp column, freq column
    int maxHarmonics;
    float f0;
    std::vector<float> want; // 5 columns
    // Computed as (2 / f0) * sum |f_k - k f0| a_k^2 / sum a_k^2. First row: deviations 1000 and
    // 1500 with equal weights average 1250, times 2 / 1000 gives 2.5. Zero amplitudes give 0 and
    // not a division by zero.
    float inharmonicity;
  };
  const float P0 = u::P0;
  // S is the amplitude sum over the harmonics kept: with maxHarmonics 1 the second partial drops
  // out of it, hence dB(1, 1) in the third row.
  auto dB = [&](float a, float S) { return 20.0f * std::log10(a / S / P0); };
  // Turns log10 into log2, so log-freq counts octaves from 1000 Hz: 2000 gives 1 and 500 gives -1.
  // A frequency of 0 gives 0.
  const float L = u::LOG2OF10;
  const Case cases[] = {
      {{1, 1, 2000, 500}, 5, 1000, {1, 1, 2000, 500, 1, 1, dB(1, 2), dB(1, 2), 1, -1}, 2.5f},
      {{0, 0, 0, 500}, 5, 250, {0, 0, 0, 500, 0, 0, 0, 0, 0, -1}, 0},
      {{1, 2, 300, 600}, 1, 300, {1, 300, 1, dB(1, 1), std::log10(0.3f) * u::LOG2OF10}, 0},
      {{1, 110}, 3, 100, {1, 110, 1, dB(1, 1), std::log10(0.11f) * u::LOG2OF10}, 0.2f},
      {{1, 1, 1, 100, 200, 300},
       5,
       100,
       {1, 1, 1, 100, 200, 300, 1, 1, 1, dB(1, 3), dB(1, 3), dB(1, 3), std::log10(0.1f) * L,
        std::log10(0.2f) * L, std::log10(0.3f) * L},
       0},
  };
  for (const Case &c : cases) {
    auto s = space();
    const int rows = static_cast<int>(c.model.size()) / 2;
    Source_t<1> model(s.get(), rows, {c.model}, 2);
    Source_t<2> f0(s.get(), 1, {{c.f0}});
    // The fixture has amplitude in column 0 and frequency in column 1; phase is absent.
    const int modelMap[3] = {0, 1, -1};
    u::FD_HarmonicMultiSpectrum hms(c.maxHarmonics);
    MultiVariationDescriptor<3> mm;
    MultiVariationDescriptor<5> own;
    // Marks the five variations as wanted; complete() then gives them their columns, and the
    // inharmonicity reads by that same map.
    u::MultiVariationDescriptorBase::fill_map(own.map, 5, 0);
    own.complete();
    // Comes before init because it also sets needsAmplitude, as checked in the test above.
    hms.request_variations(mm, own);
    hms.init(5, false, modelMap);
    using HMS = Fn_t<1, Source_t<1>>;
    // Room for maxHarmonics rows; the frame is shorter when the model has fewer, so one partial
    // with a limit of 3 yields 5 values.
    HMS ms(s.get(), c.maxHarmonics, 5, [&](const Reader &r, const Writer &w) { hms(r, w); });
    u::FD_Inharmonicity inh;
    inh.init(own.map);
    // The index 2 makes this a different type from the multi-spectrum; meta looks descriptors up
    // by type, so two wrappers of the same type could not be told apart.
    Fn_t<2, HMS, Source_t<2>> ih(
        s.get(), 1, 1, [&](const Reader &m, const Reader &f, const Writer &w) { inh(m, f, w); });
    s->init(nullptr, -1, 0, 0);
    for (AbstractDescriptor *d : s->schedule.sequence)
      d->schedule();
    const LLDMetaInfo *mi = s->meta(typeid(HMS));
    const std::vector<float> got = values(*mi->frames[static_cast<size_t>(mi->position - 1)]);
    ASSERT_EQ(got.size(), c.want.size()) << c.model.size();
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-5f * std::max(1.0f, std::fabs(c.want[i])))
          << c.model.size() << " " << i;
    const LLDMetaInfo *ii = s->meta(typeid(ih));
    EXPECT_NEAR(ii->frames[static_cast<size_t>(ii->position - 1)]->data[0], c.inharmonicity, 1e-6f)
        << c.model.size();
  }
}

TEST(NodraHarmonic, ChainOnHarmonicTonesAndSilence)
{
  const int hop = 512, frames = 8;
  for (float f0 : {220.0f, 330.0f}) {
    // Partials of amplitude 1/j and phase 0.7 j fill the band below half the rate: 50 of them for
    // 220 Hz, 33 for 330 Hz. The script puts the RMS, sqrt(0.5 * sum 1/k^2), ahead of the 5120
    // samples.
    const std::vector<double> x =
        tavotest::numpy("sr, f0 = 22050.0, float(ins[0][0]); n = np.arange(1024 + 512*8)/sr\n"
                        "K = int(np.floor((sr/2 - 1)/f0)); k = np.arange(1, K + 1)\n"
                        "x = sum(np.sin(2*np.pi*j*f0*n + 0.7*j)/j for j in k)\n"
                        "out = np.concatenate([[np.sqrt(0.5*(1.0/k**2).sum())], x])",
                        {{f0}});
    ASSERT_GT(x.size(), 1u);
    // Drops that leading RMS value; pushing it as a sample would shift the signal by one.
    std::vector<float> in(x.begin() + 1, x.end());
    Chain c;
    for (int i = 0; i + hop <= static_cast<int>(in.size()); i += hop)
      c.s->push(in.data() + i, hop);
    // Guards the reads below, which take the newest frame of each descriptor.
    ASSERT_GE(c.s->meta(typeid(F0D))->frameCount, frames / 2);
    const float est = c.latest(typeid(F0D)).data[0];
    EXPECT_NEAR(est, f0, 0.01f * f0);
    EXPECT_NEAR(c.latest(typeid(HED)).data[0], x[0], 0.02 * x[0]) << f0;
    const auto &ms = c.latest(typeid(HMSD));
    // The multi-spectrum stops at 20 harmonics even though both tones contain more; the model
    // itself is longer, as checked at the end of the loop.
    ASSERT_EQ(ms.rows, 20) << f0;
    ASSERT_EQ(ms.cols, 5);
    for (int r = 0; r < ms.rows; ++r) {
      // Row r is harmonic r + 1, so the first row is the fundamental.
      const float want = f0 * static_cast<float>(r + 1);
      EXPECT_NEAR(ms.data[ms.rows + r], want, 1e-3f * want) << f0 << " " << r;
      EXPECT_NEAR(ms.data[r], 1.0f / (r + 1), 0.02f / (r + 1)) << f0 << " " << r;
    }
    // Exact harmonics measured against the estimated f0: (2/fe) sum |k f0 - k fe| a_k^2 / sum a_k^2.
    double num = 0, den = 0;
    // An estimate slightly off gives a nonzero result even for exact harmonics. With f0 = 220 and
    // an estimate of 219, the weighted mean deviation is 2.254 Hz, and 2 / 219 times that is about
    // 0.0206.
    for (int k = 1; k <= 20; ++k) {
      num += std::fabs(k * (f0 - est)) / (k * k);
      den += 1.0 / (k * k);
    }
    EXPECT_NEAR(c.latest(typeid(InhD)).data[0], 2 / est * num / den, 2e-3) << f0 << " " << est;
    EXPECT_GT(c.latest(typeid(ModelD)).rows, 20);
  }

  Chain c;
  std::vector<float> zeros(static_cast<size_t>(hop), 0.0f);
  for (int i = 0; i < frames; ++i)
    c.s->push(zeros.data(), hop);
  ASSERT_GE(c.s->meta(typeid(F0D))->frameCount, frames / 2);
  // Silence has to give exact zeros through the whole chain. NaN from a division by a zero f0 or
  // amplitude sum would fail these comparisons too.
  EXPECT_EQ(c.latest(typeid(F0D)).data[0], 0.0f);
  const auto &mapping = c.latest(typeid(MapD));
  EXPECT_EQ(mapping.rows, 1);
  EXPECT_EQ(values(mapping), std::vector<float>(static_cast<size_t>(mapping.cols), 0.0f));
  EXPECT_EQ(c.latest(typeid(InhD)).data[0], 0.0f);
  EXPECT_EQ(c.latest(typeid(HED)).data[0], 0.0f);
}
