// The build of the analysis: the checks in their order, the descriptors a
// selection builds, the output order, the band matrices and the commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "nodra/internal.h"
#include "nodra/nodra.h"
#include "testing/thrown.h"

using Impl = nodra::nodra::Impl;
namespace in = nodra::internal;

namespace {
using tavotest::thrownText;

// Tests how a selection of descriptors and their parameters becomes a running analysis. The
// building tests set masks, one word per public descriptor with one bit per variation, adjust
// parameters on an Impl and call init_space(). That returns true after a build and false when
// nothing is selected, and it throws the text of the first check that fails. The outcome is read
// from space, output and data.descriptors, mostly by descriptor name. Two of the table tests skip
// their harmonic cases where the catalogue reports the harmonic model as unavailable.
std::set<std::string> built(const Impl &m)
{
  std::set<std::string> names;
  for (auto *d : m.data.descriptors)
    names.insert(d->name());
  return names;
}

// Lists the descriptors in the order of their output rows, with neighbouring rows of one
// descriptor merged: rows 5, 14, 29, 4, 4 give 5, 14, 29, 4. A descriptor whose rows were split by
// another one would show up twice, so the result also reveals interleaving.
std::vector<int> outputOrder(const Impl &m)
{
  std::vector<int> order;
  for (const auto &r : m.output)
    if (order.empty() || order.back() != r.descriptor)
      order.push_back(r.descriptor);
  return order;
}

// The harmonic model answers for all cases marked harmonic in the tables below.
bool harmonicBuilt()
{
  return in::available(in::HarmonicModel);
}

// Turns on all variations of the public descriptors that can be built here. Masks of unavailable
// ones are left untouched, so this expects a fresh Impl, whose masks select nothing.
void selectAll(Impl &m)
{
  for (int i = 0; i < in::kPublicCount; ++i) {
    // Set when the catalogue row behind this public index is unavailable. An index without a row
    // stays false and is selected.
    bool harmonic = false;
    for (const auto &r : in::s_catalogue)
      if (r.publicIndex == i)
        harmonic = !in::available(r.id);
    if (!harmonic)
      m.masks[i] = (1u << in::s_desc_names[i].count) - 1;
  }
}

// Compares the text of the names, not the pointers. The result is null when the build lacks the
// descriptor, and the tests dereference it directly, so they must select something that brings the
// name into the build.
const quenordescriptor_float::AbstractDescriptor *find(const Impl &m, const char *name)
{
  for (auto *d : m.data.descriptors)
    if (std::string(d->name()) == name)
      return d;
  return nullptr;
}
} // namespace

// Works because init_space() stops at the first failing check: with all parameters bad, mending
// one exposes the next. A check that moved in the sequence would report its text at the wrong
// step.
TEST(NodraBuild, ChecksInTheirOrder)
{
  // Every parameter broken at once; each build reports the next check of the
  // table, which is then mended.
  struct Step {
    // Index of the check in s_checks, used to compare the table's position and message with what
    // is thrown.
    in::CheckId id;
    const char *text;
    std::function<void(Impl &)> mend;
    // Marks checks that need harmonic descriptors in the selection.
    bool harmonic;
  } steps[] = {
      {in::CheckResampling, "invalid resampling rate", [](Impl &m) { m.ResampleTo = 0; }, false},
      {in::CheckWindow, "invalid window type", [](Impl &m) { m.window = "blackman"; }, false},
      {in::CheckChromaResolution, "invalid chroma resolution",
       [](Impl &m) { m.ChromaResolution = 1; }, false},
      {in::CheckChromaTuning, "invalid chroma tuning", [](Impl &m) { m.ChromaTuning = 440; },
       false},
      {in::CheckChromaRange, "invalid chroma range", [](Impl &m) { m.ChromaRangeLow = 77; }, false},
      {in::CheckSpectralRolloff, "invalid spectral rolloff threshold",
       [](Impl &m) { m.SpectralRolloffThreshold = 0.95f; }, false},
      {in::CheckPerceptualDeviation, "invalid perceptual deviation stop band",
       [](Impl &m) { m.PerceptualSpectralDeviationStopBand = 10; }, false},
      {in::CheckPerceptualRolloff, "invalid perceptual rolloff threshold",
       [](Impl &m) { m.PerceptualSpectralRolloffThreshold = 0.5f; }, false},
      {in::CheckNumMFCC, "invalid number of MFCC", [](Impl &m) { m.NumMFCCs = 13; }, false},
      {in::CheckHarmonicDeviation, "invalid harmonic deviation stop band",
       [](Impl &m) { m.HarmonicSpectralDeviationStopBand = 10; }, true},
      {in::CheckHarmonicRolloff, "invalid harmonic rolloff threshold",
       [](Impl &m) { m.HarmonicSpectralRolloffThreshold = 0.9f; }, true},
      {in::CheckNumHarmonics, "invalid number of harmonics", [](Impl &m) { m.NumHarmonics = 20; },
       true},
      {in::CheckNumMelBands, "invalid number of mel bands", [](Impl &m) { m.NumBands = 24; },
       false},
      {in::CheckNumReducedBands, "invalid number of reduced bands",
       [](Impl &m) { m.NumReducedBands = 4; }, false},
      {in::CheckF0MaxFreq, "invalid f0 max freq", [](Impl &m) { m.F0MaxFreq = 3000; }, true},
      {in::CheckF0Min, "invalid f0 min", [](Impl &m) { m.F0Min = 200; }, true},
      {in::CheckF0Max, "invalid f0 max", [](Impl &m) { m.F0Max = 1000; }, true},
      {in::CheckF0AmpThreshold, "invalid f0 amp threshold", [](Impl &m) { m.F0AmpThreshold = 1; },
       true},
      {in::CheckFFTPadding, "invalid fft padding", [](Impl &m) { m.FFTPadding = 1; }, false},
  };
  // The two band-limit checks take the place of the count checks when limits
  // are set (their cases are below); the table holds all 21 texts.
  ASSERT_EQ(in::kCheckCount, 21);
  // The 19 steps above and these two messages together account for the 21 checks.
  EXPECT_STREQ(in::s_checks[in::CheckMelBands].message, "invalid mel bands");
  EXPECT_STREQ(in::s_checks[in::CheckReducedBands].message, "invalid reduced bands");
  Impl m(44100, 1024 / 44100.0, 512 / 44100.0);
  // A parameter is checked only when a selected descriptor uses it, as the unselected rolloff in
  // CheckCases shows, so everything has to be selected for all steps to be reached.
  selectAll(m);
  m.ResampleTo = -1;
  // Window names are case-sensitive; the mended value differs only in its first letter.
  m.window = "Blackman";
  m.ChromaResolution = 0;
  m.ChromaTuning = 0;
  m.ChromaRangeLow = 0;
  // 1.0 itself is rejected here and 0 is rejected for the perceptual threshold below, so both ends
  // are covered.
  m.SpectralRolloffThreshold = 1.0f;
  m.PerceptualSpectralDeviationStopBand = 0;
  m.PerceptualSpectralRolloffThreshold = 0;
  m.NumMFCCs = 0;
  m.HarmonicSpectralDeviationStopBand = 0;
  m.HarmonicSpectralRolloffThreshold = 1;
  m.NumHarmonics = 5000; // above the bound; the stop band 10 still fits
  // Too many bands rather than none: with 0 bands the 13 MFCCs set by an earlier step would exceed
  // the band count and the MFCC check would fail again.
  m.NumBands = 5000;     // likewise for the MFCC count and the perceptual stop band
  m.NumReducedBands = 5;
  m.F0MaxFreq = 0;
  m.F0Min = -1;
  // Has to stay invalid after F0MaxFreq is mended to 3000 and F0Min to 200, since its own step
  // comes after theirs.
  m.F0Max = 5000;
  m.F0AmpThreshold = -1;
  m.FFTPadding = -1;
  // Below any check index, so the first step passes the order comparison.
  int last = -1;
  for (const Step &s : steps) {
    if (s.harmonic && !harmonicBuilt()) {
      // Mended although it is not tested, so that the bad value cannot disturb a later step.
      s.mend(m);
      continue;
    }
    // The table's order is the order of the checks.
    EXPECT_GT(static_cast<int>(s.id), last);
    last = s.id;
    EXPECT_STREQ(in::s_checks[s.id].message, s.text);
    EXPECT_EQ(thrownText([&] { m.init_space(); }), s.text);
    // No build has succeeded yet, so a failed one must leave space empty.
    EXPECT_FALSE(m.space);
    s.mend(m);
  }
  // An empty text means nothing was thrown. The inner expectation also requires that init_space()
  // reports a build, now that all parameters are mended.
  EXPECT_EQ(thrownText([&] { EXPECT_TRUE(m.init_space()); }), "");
  EXPECT_TRUE(m.space);
}

// Single deviations from the defaults, mostly at the edges of the accepted ranges. For instance, a
// chroma resolution of 0.005 semitones asks for 12 / 0.005 = 2400 bins, and a range up to 30000 Hz
// passes the half rate of 22050 Hz.
TEST(NodraBuild, CheckCases)
{
  struct Case {
    const char *what;
    // Public descriptor numbers; variation 0 of each is selected.
    std::vector<int> select;
    std::function<void(Impl &)> set;
    // The exact text expected from init_space(). An empty string means that the build must
    // succeed.
    std::string error;
  } cases[] = {
      {"window name in another case",
       {0},
       [](Impl &m) { m.window = "Hanning"; },
       "invalid window type"},
      {"every window name", {1}, [](Impl &m) { m.window = "hanning2"; }, ""},
      {"boxcar", {1}, [](Impl &m) { m.window = "boxcar"; }, ""},
      {"rolloff 1.0 unselected", {4}, [](Impl &m) { m.SpectralRolloffThreshold = 1.0f; }, ""},
      {"rolloff 1.0 selected",
       {9},
       [](Impl &m) { m.SpectralRolloffThreshold = 1.0f; },
       "invalid spectral rolloff threshold"},
      {"MFCC count = bands", {29}, [](Impl &m) { m.NumMFCCs = 24; }, ""},
      {"MFCC count = bands, energy removed",
       {29},
       [](Impl &m) {
         // Removing the energy costs one coefficient: 24 bands allow 24 MFCCs with it, as in the
         // case before, but 23 without it.
         m.NumMFCCs = 24;
         m.MfccRemoveEnergy = true;
       },
       "invalid number of MFCC"},
      {"MFCC count = bands - 1, energy removed",
       {29},
       [](Impl &m) {
         // The largest count still accepted for 24 bands once the energy is removed.
         m.NumMFCCs = 23;
         m.MfccRemoveEnergy = true;
       },
       ""},
      {"NumBands 0 with MFCC", {29}, [](Impl &m) { m.NumBands = 0; }, "invalid number of MFCC"},
      {"NumBands 0 with Loudness",
       {14},
       [](Impl &m) { m.NumBands = 0; },
       "invalid number of mel bands"},
      {"NumBands 4097", {14}, [](Impl &m) { m.NumBands = 4097; }, "invalid number of mel bands"},
      {"mel band low above high",
       {14},
       [](Impl &m) {
         // A count of -1 goes with explicit limits, given as a flat list of low and high pairs.
         // Here they are 0 to 100 and 300 to 200, and the second pair is reversed.
         m.NumBands = -1;
         m.melLimits = {0, 100, 300, 200};
       },
       "invalid mel bands"},
      {"mel band low = high",
       {14},
       [](Impl &m) {
         // The second band runs from 200 to 200. Equal edges are accepted; only a low edge above
         // the high one is refused.
         m.NumBands = -1;
         m.melLimits = {0, 100, 200, 200};
       },
       ""},
      {"reduced 5", {7}, [](Impl &m) { m.NumReducedBands = 5; }, "invalid number of reduced bands"},
      {"reduced limits, count not checked",
       {7},
       [](Impl &m) {
         // Two bands, 100 to 100 and 200 to 800. With limits given, the check that refuses a count
         // of 5 does not apply.
         m.NumReducedBands = -1;
         m.reducedLimits = {100, 100, 200, 800};
       },
       ""},
      {"reduced band low above high",
       {5},
       [](Impl &m) {
         // A single pair with its low edge above the high one.
         m.NumReducedBands = -1;
         m.reducedLimits = {100, 50};
       },
       "invalid reduced bands"},
      {"ResampleTo 800",
       {0},
       [](Impl &m) { m.ResampleTo = 800; },
       "invalid max frequency specified (400); cannot be more than 400 Hz or less than 500 Hz\n"},
      {"ResampleTo needing a factor above 65536",
       {0},
       [](Impl &m) {
         // Replaces the constructor's 44100. Neighbouring integers share no divisor, so 96001 /
         // 96000 cannot be reduced and both factors stay above 65536.
         m.sampleRate = 96000;
         m.ResampleTo = 96001;
       },
       "invalid resampling rate"},
      {"ResampleTo 22050", {0}, [](Impl &m) { m.ResampleTo = 22050; }, ""},
      {"chroma of 2400 bins",
       {2},
       [](Impl &m) { m.ChromaResolution = 0.005; },
       "invalid chroma resolution"},
      {"chroma range above half rate",
       {2},
       [](Impl &m) { m.ChromaRangeHigh = 30000; },
       "invalid chroma range"},
      {"perceptual stop band above the band count",
       {18},
       [](Impl &m) { m.PerceptualSpectralDeviationStopBand = 25; },
       "invalid perceptual deviation stop band"},
      {"FFT padding beyond 2^22", {4}, [](Impl &m) { m.FFTPadding = 40; }, "invalid fft padding"},
      {"NumAutoCorrCoeffs has no effect", {4}, [](Impl &m) { m.NumAutoCorrCoeffs = -5; }, ""},
  };
  for (const auto &c : cases) {
    // A new Impl for each case, so that no parameter or build carries over.
    Impl m(44100, 1024 / 44100.0, 512 / 44100.0);
    for (int d : c.select)
      m.masks[d] = 1;
    // Runs after the selection, just before the build, so a case may change any member.
    c.set(m);
    EXPECT_EQ(thrownText([&] { m.init_space(); }), c.error) << c.what;
    // space must exist exactly when no error is expected, so a check that throws too late, after
    // the commit, is caught too.
    EXPECT_EQ(static_cast<bool>(m.space), c.error.empty()) << c.what;
  }
}

// Selecting a descriptor also builds the sources it needs, directly or through others, but only
// the selected ones get output rows. Selecting 8, for example, builds SpectralSpread and
// SpectralCentroid as well, yet the order is just {8}.
TEST(NodraBuild, SelectionsBuildTheirChains)
{
  struct Case {
    std::vector<int> select;
    // The full set of names expected in the build. Left empty where a case is about the order
    // alone.
    std::set<std::string> descriptors;
    // Neither the order of selection nor that of the public numbers: 4, 12, 16, 23, 30, 0 come out
    // as 0, 23, 16, 30, 12, 4.
    std::vector<int> order;
    bool harmonic;
  } cases[] = {
      {{0}, {"PreprocessedAudioSignal", "TotalEnergy"}, {0}, false},
      {{5},
       {"PreprocessedAudioSignal", "SpectralCrest", "BandReducedModel", "ReducedFourierTransform",
        "MiddleEarSpectrum", "ForwardFourierTransform"},
       {5},
       false},
      {{14},
       {"PreprocessedAudioSignal", "Loudness", "PerceptualModel", "ReducedFourierTransform",
        "MiddleEarSpectrum", "ForwardFourierTransform"},
       {14},
       false},
      {{8},
       {"PreprocessedAudioSignal", "SpectralKurtosis", "SpectralSpread", "SpectralCentroid",
        "LimitedMultiSpectrum", "MagnitudeSpectrum", "ForwardFourierTransform"},
       {8},
       false},
      {{31},
       {"PreprocessedAudioSignal", "HarmonicEnergy", "HarmonicMapping", "HarmonicModel",
        "FundamentalFrequency", "ForwardFourierTransform"},
       {31},
       true},
      {{1, 13, 24}, {}, {1, 24, 13}, false},
      {{1, 13, 24, 41}, {}, {1, 41, 24, 13}, true},
      {{4, 12, 16, 23, 30, 0}, {}, {0, 23, 16, 30, 12, 4}, false},
      {{33, 40, 43, 47, 3}, {}, {3, 40, 33, 43, 47}, true},
  };
  for (const auto &c : cases) {
    if (c.harmonic && !harmonicBuilt())
      continue;
    Impl m(44100, 1024 / 44100.0, 512 / 44100.0);
    for (int d : c.select)
      m.masks[d] = 1;
    // Asserted, since without a build the comparisons below would have nothing to look at.
    ASSERT_TRUE(m.init_space()) << c.select[0];
    if (!c.descriptors.empty()) {
      EXPECT_EQ(built(m), c.descriptors) << c.select[0];
    }
    EXPECT_EQ(outputOrder(m), c.order) << c.select[0];
  }
  // Only TotalEnergy: one output row {TotalEnergy, 0, 0, 0}.
  Impl m(44100, 1024 / 44100.0, 512 / 44100.0);
  m.masks[0] = 1;
  ASSERT_TRUE(m.init_space());
  ASSERT_EQ(m.output.size(), 1u);
  EXPECT_STREQ(m.output[0].meta->descriptor->name(), "TotalEnergy");
  // The three indices are not negative, so a sum of 0 means that each is 0.
  EXPECT_EQ(m.output[0].descriptor + m.output[0].variation + m.output[0].column, 0);
}

// Checks how selected variations are packed into columns and how parameters set the sizes of built
// descriptors.
TEST(NodraBuild, ColumnsAndSizes)
{
  // Variations in increasing number, each at its column of the frame.
  Impl m(22050, 0.0232, 0.01);
  // Bits 1 and 5 select variations 1 and 5. They are packed without gaps, so the expected rows
  // place them in columns 0 and 1.
  m.masks[4] = (1u << 5) | (1u << 1);
  m.masks[5] = 1;
  m.masks[29] = 1;
  m.masks[14] = 1;
  ASSERT_TRUE(m.init_space());
  std::vector<std::vector<int>> rows;
  for (const auto &r : m.output)
    rows.push_back({r.descriptor, r.variation, r.column});
  EXPECT_EQ(rows, (std::vector<std::vector<int>>{
                      {5, 0, 0}, {14, 0, 0}, {29, 0, 0}, {4, 1, 0}, {4, 5, 1}}));
  // Counts the selected variations, not the highest number among them.
  EXPECT_EQ(find(m, "SpectralCentroid")->variations, 2);
  // SpectralCrest alone: the band model has one column, crest read at 0.
  EXPECT_EQ(find(m, "BandReducedModel")->variations, 1);
  EXPECT_EQ(find(m, "SpectralCrest")->dimensions, 4);
  // Loudness and MFCC: "bands" and "specific-loudness" of the model.
  EXPECT_EQ(find(m, "PerceptualModel")->variations, 2);
  EXPECT_EQ(find(m, "PerceptualModel")->dimensions, 24);
  // A real transform of 2048 points has 2048 / 2 + 1 = 1025 magnitudes, which ties this size to
  // the next one.
  EXPECT_EQ(find(m, "MagnitudeSpectrum")->dimensions, 1025);
  EXPECT_EQ(find(m, "ForwardFourierTransform")->dimensions, 2048);

  // Loudness without MFCC needs one form of the perceptual model, where the build above needed
  // two.
  Impl l(22050, 0.0232, 0.01);
  l.masks[14] = 1;
  ASSERT_TRUE(l.init_space());
  EXPECT_EQ(find(l, "PerceptualModel")->variations, 1);

  // An octave of 12 semitones divided by the resolution, in whole bins: 12 / 0.5 = 24 and 12 / 5 =
  // 2.4 gives 2. For 24 the quotient is 0.5, and one bin remains.
  struct Chroma {
    double resolution;
    int dims;
  } chroma[] = {{24, 1}, {0.5, 24}, {5, 2}, {1, 12}};
  for (const auto &c : chroma) {
    Impl ch(44100, 1024 / 44100.0, 512 / 44100.0);
    ch.masks[2] = 1;
    ch.ChromaResolution = c.resolution;
    ASSERT_TRUE(ch.init_space());
    EXPECT_EQ(find(ch, "Chroma")->dimensions, c.dims) << c.resolution;
  }

  // Explicit mel limits: the band form with their count.
  Impl b(22050, 0.0232, 0.01);
  b.masks[30] = 7;
  b.NumBands = -1;
  // Three bands, 100 to 400, 300 to 900 and 800 to 2000. Neighbours may overlap.
  b.melLimits = {100, 400, 300, 900, 800, 2000};
  ASSERT_TRUE(b.init_space());
  EXPECT_EQ(find(b, "PerceptualModel")->dimensions, 3);
  // These three rows are the three variations in mask 7; that there are also three bands is a
  // coincidence.
  EXPECT_EQ(b.output.size(), 3u);
}

// init_space() may replace the current analysis only when the new one is complete. After an error
// or an empty selection the old objects must remain and continue their stream, not restart it.
TEST(NodraBuild, FailedOrEmptyBuildKeepsTheFirst)
{
  Impl m(44100, 1024 / 44100.0, 512 / 44100.0);
  m.masks[0] = 1;
  ASSERT_TRUE(m.init_space());
  // Kept to compare identity: a rebuilt analysis with equal contents would not pass.
  auto *first = m.space.get();
  std::vector<float> x(4096, 0.25f);
  // The number of frames from the first push is left open; later pushes must give an exact count.
  EXPECT_GT(m.space->push(x.data(), 2048), 0u);
  m.masks[9] = 1;
  // Out of range, and checked because descriptor 9 has just been selected.
  m.SpectralRolloffThreshold = 1.5f;
  EXPECT_EQ(thrownText([&] { m.init_space(); }), "invalid spectral rolloff threshold");
  EXPECT_EQ(m.space.get(), first);
  // One row still, although the masks now select two descriptors.
  EXPECT_EQ(m.output.size(), 1u);
  EXPECT_EQ(built(m), (std::set<std::string>{"PreprocessedAudioSignal", "TotalEnergy"}));
  const int before = m.output[0].meta->frameCount;
  // 2048 samples at a hop of 512 are 4 frames. The exact count shows that the buffered stream
  // position survived the failed build.
  EXPECT_EQ(m.space->push(x.data(), 2048), 4u);
  EXPECT_EQ(m.output[0].meta->frameCount, before + 4);
  // Nothing selected: false, and the build goes on computing.
  for (unsigned &mask : m.masks)
    mask = 0;
  EXPECT_FALSE(m.init_space());
  EXPECT_EQ(m.space.get(), first);
  ASSERT_EQ(m.output.size(), 1u);
  EXPECT_EQ(built(m), (std::set<std::string>{"PreprocessedAudioSignal", "TotalEnergy"}));
  EXPECT_EQ(m.space->push(x.data(), 2048), 4u);
  // Both pushes of 4 frames went to the same descriptor, so its counter was not reset in between.
  EXPECT_EQ(m.output[0].meta->frameCount, before + 8);

  // With no earlier build to keep, an empty selection returns false without throwing and leaves
  // space empty.
  Impl e(44100, 0.02, 0.01);
  EXPECT_FALSE(e.init_space());
  EXPECT_FALSE(e.space);
}

TEST(NodraBuild, CatalogueRowsMatchTheClasses)
{
  // Everything selected builds all 57 descriptors; each one's name, sources,
  // cycle and life frames and fixed size are its catalogue row.
  Impl m(44100, 1024 / 44100.0, 512 / 44100.0);
  selectAll(m);
  ASSERT_TRUE(m.init_space());
  // With the unique names checked in the loop, an equal count means that no catalogue row is left
  // out.
  ASSERT_EQ(m.data.descriptors.size(), static_cast<size_t>(in::kCatalogueCount));
  std::set<std::string> seen;
  for (auto *d : m.data.descriptors) {
    // Found by name, so the build order need not match the catalogue order.
    const in::CatalogueRow *row = nullptr;
    for (const auto &r : in::s_catalogue)
      if (std::string(r.name) == d->name())
        row = &r;
    ASSERT_TRUE(row) << d->name();
    EXPECT_TRUE(seen.insert(d->name()).second) << d->name();
    // The key of the row must lead to this same object, not merely to one with an equal name.
    EXPECT_EQ(m.space->meta(in::keyOf(row->id))->descriptor, d) << d->name();
    // Asserted before the loop, which indexes both lists with the same k.
    ASSERT_EQ(static_cast<int>(d->dependencies.size()), row->sourceCount) << d->name();
    // The two sides name their sources differently: dependencies hold registry keys, the row holds
    // catalogue indices. Both are resolved to names and compared in order.
    for (int k = 0; k < row->sourceCount; ++k)
      EXPECT_STREQ(
          m.space->registry.at(d->dependencies[static_cast<size_t>(k)])->descriptor->name(),
          in::s_catalogue[row->sources[k]].name)
          << d->name() << " source " << k;
    EXPECT_EQ(d->cycleFrames, row->cycle) << d->name();
    EXPECT_EQ(d->initialFrames, row->life) << d->name();
    EXPECT_EQ(d->span(), 1);
    EXPECT_STREQ(d->family(), "ShortTermFeature");
    EXPECT_EQ(d->outputFrames(10), 10) << d->name();
    // Rows without a positive size belong to descriptors whose size is not fixed by the catalogue,
    // so there is nothing to compare.
    if (row->dims > 0) {
      EXPECT_EQ(d->dimensions, row->dims) << d->name();
    }
  }
  for (const auto &r : in::s_catalogue)
    EXPECT_TRUE(in::available(r.id)) << r.name;
}

TEST(NodraBuild, CatalogueRowsSpellTheirFinalClasses)
{
  // Each row's key is the final class spelled with its descriptor's own name
  // (the family members by form and source), one distinct class per row.
  struct Case {
    const char *name;
    const char *finalClass;
  } cases[] = {
      {"PreprocessedAudioSignal", "PAS_t"},
      {"ForwardFourierTransform", "FFT_t"},
      {"ReducedFourierTransform", "RFT_t"},
      {"MagnitudeSpectrum", "MagnitudeSpectrumAlt<FFT_t>"},
      {"LimitedMultiSpectrum", "LMS_t"},
      {"MiddleEarSpectrum", "MiddleEarSpectrumAlt<RFT_t>"},
      {"BandReducedModel", "BRM_t"},
      {"PerceptualModel", "PerceptualModel_t"},
      {"PerceptualMultiSpectrum", "PerceptualMultiSpectrumAlt<PerceptualModel_t>"},
      {"FundamentalFrequency", "F0_t"},
      {"HarmonicMapping", "HarmonicMappingAlt<F0_t>"},
      {"HarmonicModel", "HarmonicModel_t"},
      {"HarmonicMultiSpectrum", "HarmonicMultiSpectrum_t"},
      {"SpectralCentroid", "SpectralCentroidAlt<LMS_t>"},
      {"SpectralSpread", "SpectralSpreadAlt<SpectralCentroidAlt<LMS_t>>"},
      {"SpectralSkewness", "SpectralSkewnessAlt<SpectralSpreadAlt<SpectralCentroidAlt<LMS_t>>>"},
      {"SpectralKurtosis", "SpectralKurtosisAlt<SpectralSpreadAlt<SpectralCentroidAlt<LMS_t>>>"},
      {"SpectralSlope", "SpectralSlopeAlt<LMS_t>"},
      {"SpectralDecrease", "SpectralDecreaseAlt<LMS_t>"},
      {"SpectralVariation", "SpectralVariationAlt<LMS_t>"},
      {"SpectralRolloff", "SpectralRolloff_t"},
      {"PerceptualSpectralCentroid",
       "PerceptualSpectralCentroidAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>"},
      {"PerceptualSpectralSpread", "PerceptualSpectralSpreadAlt<PerceptualSpectralCentroidAlt<"
                                   "PerceptualMultiSpectrumAlt<PerceptualModel_t>>>"},
      {"PerceptualSpectralSkewness",
       "PerceptualSpectralSkewnessAlt<PerceptualSpectralSpreadAlt<PerceptualSpectralCentroidAlt<"
       "PerceptualMultiSpectrumAlt<PerceptualModel_t>>>>"},
      {"PerceptualSpectralKurtosis",
       "PerceptualSpectralKurtosisAlt<PerceptualSpectralSpreadAlt<PerceptualSpectralCentroidAlt<"
       "PerceptualMultiSpectrumAlt<PerceptualModel_t>>>>"},
      {"PerceptualSpectralSlope",
       "PerceptualSpectralSlopeAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>"},
      {"PerceptualSpectralDecrease",
       "PerceptualSpectralDecreaseAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>"},
      {"PerceptualSpectralVariation",
       "PerceptualSpectralVariationAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>"},
      {"PerceptualSpectralRolloff", "PerceptualSpectralRolloff_t"},
      {"HarmonicSpectralCentroid", "HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>"},
      {"HarmonicSpectralSpread",
       "HarmonicSpectralSpreadAlt<HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>>"},
      {"HarmonicSpectralSkewness", "HarmonicSpectralSkewnessAlt<HarmonicSpectralSpreadAlt<"
                                   "HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>>>"},
      {"HarmonicSpectralKurtosis", "HarmonicSpectralKurtosisAlt<HarmonicSpectralSpreadAlt<"
                                   "HarmonicSpectralCentroidAlt<HarmonicMultiSpectrum_t>>>"},
      {"HarmonicSpectralSlope", "HarmonicSpectralSlopeAlt<HarmonicMultiSpectrum_t>"},
      {"HarmonicSpectralDecrease", "HarmonicSpectralDecreaseAlt<HarmonicMultiSpectrum_t>"},
      {"HarmonicSpectralVariation", "HarmonicSpectralVariationAlt<HarmonicMultiSpectrum_t>"},
      {"HarmonicSpectralRolloff", "HarmonicSpectralRolloff_t"},
      {"PerceptualSpectralDeviation", "PerceptualSpectralDeviation_t"},
      {"HarmonicSpectralDeviation", "HarmonicSpectralDeviation_t"},
      {"PerceptualOddToEvenRatio",
       "PerceptualOddToEvenRatioAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>"},
      {"HarmonicOddToEvenRatio", "HarmonicOddToEvenRatioAlt<HarmonicMultiSpectrum_t>"},
      {"PerceptualTristimulus",
       "PerceptualTristimulusAlt<PerceptualMultiSpectrumAlt<PerceptualModel_t>>"},
      {"HarmonicTristimulus", "HarmonicTristimulusAlt<HarmonicMultiSpectrum_t>"},
      {"SpectralFlatness", "SpectralFlatnessAlt<BRM_t>"},
      {"SpectralCrest", "SpectralCrestAlt<BRM_t>"},
      {"TotalEnergy", "TotalEnergyAlt<PAS_t>"},
      {"SignalZeroCrossingRate", "SignalZeroCrossingRateAlt<PAS_t>"},
      {"Chroma", "Chroma_t"},
      {"Loudness", "LoudnessAlt<PerceptualModel_t>"},
      {"RelativeSpecificLoudness", "RelativeSpecificLoudnessAlt<LoudnessAlt<PerceptualModel_t>>"},
      {"Sharpness", "SharpnessAlt<LoudnessAlt<PerceptualModel_t>>"},
      {"Spread", "SpreadAlt<LoudnessAlt<PerceptualModel_t>>"},
      {"MFCC", "MFCC_t"},
      {"HarmonicEnergy", "HarmonicEnergyAlt<HarmonicModel_t>"},
      {"NoiseEnergy", "NoiseEnergyAlt<HarmonicEnergyAlt<HarmonicModel_t>>"},
      {"Noisiness", "NoisinessAlt<HarmonicEnergyAlt<HarmonicModel_t>>"},
      {"Inharmonicity", "InharmonicityAlt<HarmonicMultiSpectrum_t>"},
  };
  // Equal counts, together with the lookup of each catalogue row below, keep this table and the
  // catalogue in step when a descriptor is added.
  ASSERT_EQ(std::size(cases), static_cast<size_t>(in::kCatalogueCount));
  // Drops spaces from the catalogue's spelling, so "> >" and ">>" compare equal. The expected
  // names above are written without spaces.
  const auto compact = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
  };
  // std::type_index gives the class keys an ordering, which std::set needs.
  std::set<std::type_index> keys;
  for (const auto &r : in::s_catalogue) {
    const Case *c = nullptr;
    for (const auto &k : cases)
      if (std::string(k.name) == r.name)
        c = &k;
    ASSERT_TRUE(c) << r.name;
    ASSERT_TRUE(in::classNameOf(r.id)) << r.name;
    EXPECT_EQ(compact(in::classNameOf(r.id)), c->finalClass) << r.name;
    // The insertion fails if two rows share a class, and such rows would collide under one key.
    EXPECT_TRUE(keys.insert(std::type_index(in::keyOf(r.id))).second) << r.name;
  }
}

TEST(NodraBuild, HarmonicModelRowsAsAnnounced)
{
  // The harmonic model has the mapping's maximum partial count, the count the
  // facade announces, whatever the number of harmonics. At a tie of
  // rate / (2 F0Min) the announced count rounds halves away from zero and the
  // mapping's to even: the model then holds one row fewer than announced.
  struct Case {
    double window;
    // A resample of 0 keeps the input rate. The first two cases differ only in harmonics: 22050 /
    // (2 * 200) = 55.125 gives 55 rows for both.
    int resample, harmonics;
    float f0Min;
    // Rows the built model has below the announced count: 1 at an effective tie, otherwise 0. At
    // 20 Hz the quotient 1102.5 is a tie too, but there N / 4 sets the size.
    int fewer;
  } cases[] = {{0.04644, 22050, 20, 200, 0},
               {0.04644, 22050, 3, 200, 0},
               {1024 / 44100.0, 0, 20, 130, 0},
               {1024 / 44100.0, 0, 20, 100, 1},     // 220.5: 221 announced, 220 rows
               {1024 / 44100.0, 22050, 20, 210, 1}, // 52.5: 53 announced, 52 rows
               {1024 / 44100.0, 0, 20, 20, 0}};     // N / 4
  for (const auto &c : cases) {
    // The facade announces the size and the Impl builds it, so both get the same rate, window,
    // resampling and F0Min. The harmonic count is set on the Impl alone, as it must not affect the
    // announced number.
    nodra::nodra lib(44100, c.window, 0.01);
    lib.set_ResampleTo(c.resample);
    lib.set_F0Min(c.f0Min);
    Impl m(44100, c.window, 0.01);
    m.ResampleTo = c.resample;
    m.F0Min = c.f0Min;
    m.NumHarmonics = c.harmonics;
    // These two selections bring both descriptors looked up below into the build.
    m.masks[47] = 1;
    m.masks[43] = 1;
    ASSERT_TRUE(m.init_space());
    EXPECT_EQ(find(m, "HarmonicModel")->dimensions + c.fewer, lib.get_dimensions(47))
        << c.window << " " << c.resample << " " << c.f0Min;
    // Unlike the model, this one follows NumHarmonics: 3 rows in the second case, where the model
    // has 55.
    EXPECT_EQ(find(m, "HarmonicMultiSpectrum")->dimensions, c.harmonics);
  }
}
