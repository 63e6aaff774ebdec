// Landmark segmentation of phrases and the syllable table.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "roradi/filterbanks.h"
#include "roradi/syllables.h"
#include "roradi_test_support.h"
#include "syllable_steps.h"
#include "testing/python.h"
#include "testing/thrown.h"

using dorix::DoriXMatrix;
using dorix::DoriXVector;
using roraditest::values;
using roraditest::vec;

namespace {

// A phrase of 280 frames (hop 5 ms) whose 40 band rows are five equal
// Gaussian bumps 50 frames apart, centred on frames 40, 90, ..., 240.
struct Bumps {
  // The last bump is centred on frame 240, so 39 frames follow it, much as 40 precede the first.
  static constexpr int kBands = 40, kFrames = 280;
  DoriXVector<float> times{kFrames, 0.0f};
  DoriXMatrix<float> correlation{kBands, kFrames, 0.0f};
  // Serves as both weights and reference, so all bands weigh the same and a count at a shared peak
  // is simply the number of bands.
  DoriXMatrix<float> ones{kBands, kFrames, 1.0f};
  // Neighbouring bumps are lowest half-way between centres: at frame 65 both are 25 frames, or
  // 3.125 widths, away and add up to about 0.015. That puts the inner valleys on frames 65, 115,
  // 165 and 215.
  Bumps()
  {
    for (int t = 0; t < kFrames; ++t) {
      times[t] = float(t) * 0.005f;
      float v = 0;
      for (int b = 0; b < 5; ++b) {
        const float d = float(t - (40 + 50 * b)) / 8.0f;
        v += std::exp(-0.5f * d * d);
      }
      // Identical rows make every band peak and dip on the same frames.
      for (int r = 0; r < kBands; ++r)
        correlation(r, t) = v;
    }
  }
  // Covers the whole phrase, from 0 to the time of frame 279, about 1.395 s. Only the preferences
  // vary between callers.
  ReturnFsyllSegmentation segment(const Preferences &p = Preferences()) const
  {
    return nestedFsyllSegmentation(times, correlation, ones, ones, 0.0f, times[kFrames - 1],
                                   phrase_start, p);
  }
};

// Rounds to the nearest frame, because a time divided by 0.005f may fall just short of a whole
// number. It holds only for times spaced by 5 ms.
int frameOf(float t)
{
  return int(std::lround(t / 0.005f));
}

// The matrices are empty, so what comes back for these phrases can depend only on the frame times
// and the phrase limits.
ReturnFsyllSegmentation pauses(const std::vector<float> &times, const std::vector<float> &starts,
                               const std::vector<float> &ends)
{
  return FsyllSegmentation(
      vec(times), DoriXMatrix<float>(), DoriXMatrix<float>(), DoriXMatrix<float>(), vec(starts),
      vec(ends), DoriXVector<TypePhrase>(int(starts.size()), TypePhrase(2)), Preferences());
}

} // namespace

TEST(SyllableSteps, IntegrationWindowsAndDurations)
{
  Preferences p;
  EXPECT_EQ(roradi::integrationWindow(p.integration.landmarkTime, p), 21);
  EXPECT_EQ(roradi::integrationHop(p), 1);
  p.setHopTime(0.01f);
  // 0.1 s at a 10 ms hop is 10 frames, raised to 11: an odd window has a middle frame.
  EXPECT_EQ(roradi::integrationWindow(0.1f, p), 11);
  EXPECT_EQ(roradi::integrationWindow(0.105f, p), 11); // 10.5 away from zero, then odd

  // Durations in 5 ms steps whatever the hop: 1..100 by default, 2..100 at 10 ms.
  const float hops[] = {0.005f, 0.01f};
  for (float hop : hops) {
    Preferences q;
    q.setHopTime(hop);
    const auto table = roradi::durationTable(q);
    // The shortest duration is one hop, counted in 5 ms steps, which gives 100 entries at a 5 ms
    // hop and 99 at 10 ms.
    const int dMin = hop == 0.005f ? 1 : 2;
    ASSERT_EQ(table.length, 100 - dMin + 1) << hop;
    // A log-normal density of shape 0.5 and scale 50 steps, divided by its maximum. It peaks near
    // 50 * exp(-0.25), about 39 steps or 195 ms, which lies inside both ranges, so both tables are
    // scaled alike.
    const auto ref = tavotest::numpy("import scipy.stats\n"
                                     "d = np.arange(ins[0][0], 101)\n"
                                     "y = scipy.stats.lognorm(0.5, scale=50).pdf(d)\n"
                                     "out = y / y.max()\n",
                                     {{float(dMin)}});
    ASSERT_EQ(ref.size(), size_t(table.length));
    // The tolerance is relative because the entries span many orders of magnitude: at one step the
    // value is only about 2e-12, which a fixed tolerance would let pass as zero.
    for (int k = 0; k < table.length; ++k)
      EXPECT_NEAR(table[k], ref[size_t(k)], 1e-5 * ref[size_t(k)] + 1e-30) << k;
  }
}

TEST(SyllableSteps, NormDividesOnlyTheLandmarkCount)
{
  const Bumps b;
  // Any value but 0 turns the division on. NaN compares unequal to 0 and so behaves like 1.
  for (float norm : {0.0f, 1.0f, float(NAN)}) {
    Preferences p;
    p.setIntegrationNorm(norm);
    const auto c = roradi::bandCounts(b.correlation, b.ones, b.ones, 0, Bumps::kFrames, p);
    // All 40 bands peak on frame 90: the count is 40 undivided, or 40 / 40 = 1. The boundary count
    // in the valley at frame 65 stays 40 either way.
    const float expected = norm == 0 ? float(Bumps::kBands) : 1.0f;
    EXPECT_EQ(c.landmark[90], expected) << norm;
    EXPECT_EQ(c.landmark[91], 0.0f) << norm;
    EXPECT_EQ(c.boundary[65], float(Bumps::kBands)) << norm;
  }
}

// Bands weighted by their reference maximum over the largest one: three
// bands with one bump each (frames 20, 40, 60), reference maxima 2, 4, 1 and
// row weights 0.5, 0.6, 0.7.
TEST(SyllableSteps, BandsWeightedByTheirReferenceMaximum)
{
  const int R = 3, P = 80;
  // The reference has 5 columns against the phrase's 80 frames: it supplies only a maximum per
  // band and need not match the phrase in length.
  DoriXMatrix<float> correlation(R, P, 0.0f), weights(R, P, 0.0f), reference(R, 5, 0.0f);
  const float refMax[R] = {2, 4, 1}, rowWeight[R] = {0.5f, 0.6f, 0.7f};
  for (int r = 0; r < R; ++r) {
    for (int t = 0; t < P; ++t) {
      const float d = float(t - 20 * (r + 1)) / 3.0f;
      // Far from its centre the Gaussian underflows to 0 in single precision. The small linear
      // term keeps each row falling there, so no flat stretch can add valleys inside the phrase.
      correlation(r, t) = std::exp(-0.5f * d * d) - 1e-3f * std::fabs(d); // lowest at the ends
      weights(r, t) = rowWeight[r];
    }
    reference(r, 3) = refMax[r];
  }
  Preferences p;
  const auto c = roradi::bandCounts(correlation, weights, reference, 0, P, p);
  float boundaryAtEnds = 0;
  for (int r = 0; r < R; ++r) {
    // The band weights are 0.5, 1 and 0.25. The landmark counts are therefore 0.5 * 0.5 / 3 =
    // 0.083 at frame 20, 1 * 0.6 / 3 = 0.2 at frame 40 and 0.25 * 0.7 / 3 = 0.058 at frame 60.
    const float w = refMax[r] / 4.0f;
    EXPECT_NEAR(c.landmark[20 * (r + 1)], w * rowWeight[r] / float(R), 1e-7) << r;
    EXPECT_EQ(c.landmark[20 * (r + 1) + 1], 0.0f) << r;
    boundaryAtEnds += w;
  }
  // Every band's valleys lie at both ends; boundary counts are not divided.
  EXPECT_NEAR(c.boundary[0], boundaryAtEnds, 1e-6);
  // The sum is 0.5 + 1 + 0.25 = 1.75: row weights enter the landmark count but not the boundary
  // count.
  EXPECT_NEAR(c.boundary[P - 1], boundaryAtEnds, 1e-6);
}

TEST(SyllableSteps, AnImpulseIntegratesToItsWindow)
{
  Preferences p;
  DoriXVector<float> count(60, 0.0f);
  // The height of 3 must vanish from the result, since the curve is scaled to a maximum of 1.
  count[30] = 3;
  const auto curve = roradi::integrate(count, p.integration.landmarkTime, p);
  ASSERT_EQ(curve.length, 60);
  const auto w = h(21);
  for (int t = 0; t < 60; ++t) {
    // Centres the 21 values on the impulse: frame 20 maps to k = 0, frame 30 to 10 and frame 40 to
    // 20. Beyond those the curve must be zero, so the integration adds no delay.
    const int k = t - 30 + 10;
    const double want = k >= 0 && k < 21 ? w[k] / w[10] : 0.0;
    EXPECT_NEAR(curve[t], want, 1e-6) << t;
  }
  // A window so long that the padded count would pass the matrix library's
  // sizes is refused before the window is built.
  Preferences huge;
  // At a hop of 1 s the duration is also the window length in frames. 2147483520 is the largest
  // float below 2^31, and adding the 200 frames of the count passes the range of a 32-bit int.
  huge.setHopTime(1);
  EXPECT_THROW(roradi::integrate(DoriXVector<float>(200, 0.0f), 2147483520.0f, huge),
               std::length_error);
  // A constant count scales to zeros, not NaN.
  for (float v : values(roradi::integrate(DoriXVector<float>(30, 0.0f), 0.1f, p)))
    EXPECT_EQ(v, 0.0f);
}

TEST(NestedFsyllSegmentation, FiveBumpsGiveFiveSyllables)
{
  const Bumps b;
  const auto r = b.segment();
  ASSERT_EQ(r.syllableStarts.length, 5);
  ASSERT_EQ(r.syllableEnds.length, 5);
  // Syllable i runs from entry i to entry i + 1: the outer limits are the phrase's first and last
  // frames, the inner ones the valleys between bumps.
  const int valleys[6] = {0, 65, 115, 165, 215, 279};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(frameOf(r.syllableStarts[i]), valleys[i], 2) << i;
    EXPECT_NEAR(frameOf(r.syllableEnds[i]), valleys[i + 1], 2) << i;
    EXPECT_EQ(r.syllableTypes[i], syllable_start);
    EXPECT_EQ(r.syllableLabels[i], "landmark");
  }
  ASSERT_EQ(r.landmarkTimes.length, 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(frameOf(r.landmarkTimes[i]), 40 + 50 * i, 2) << i;
  // The two lists agree for speech only; for a pause they hold its first and its last frame time.
  EXPECT_EQ(values(r.landmarkTimes), values(r.landmarkTimesCopy));
  ASSERT_EQ(r.syllableGroups.length, 1);
  // One group per phrase, listing the indices of its syllables.
  EXPECT_EQ(values(r.syllableGroups[0]), std::vector<int>({0, 1, 2, 3, 4}));
  EXPECT_EQ(values(r.frameTimes), values(b.times));
  ASSERT_EQ(r.boundaryCurve.length, Bumps::kFrames);
  ASSERT_EQ(r.landmarkCurve.length, Bumps::kFrames);
  for (int t = 0; t < Bumps::kFrames; ++t) {
    ASSERT_TRUE(r.landmarkCurve[t] >= 0 && r.landmarkCurve[t] <= 1) << t;
    ASSERT_TRUE(r.boundaryCurve[t] >= 0 && r.boundaryCurve[t] <= 1) << t;
  }
  EXPECT_EQ(r.landmarkCurve[90], 1.0f);

  // Copies and assignments own their storage.
  ReturnFsyllSegmentation copy(r), assigned;
  assigned = r;
  copy.syllableStarts[0] = 42;
  assigned.syllableGroups[0][0] = 42;
  assigned.landmarkCurve[0] = 42;
  EXPECT_NE(r.syllableStarts[0], 42);
  EXPECT_EQ(r.syllableGroups[0][0], 0);
  EXPECT_NE(r.landmarkCurve[0], 42);
  // Assigning through a reference to the same object must keep its contents: the 42 written above
  // has to survive.
  const ReturnFsyllSegmentation &self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.syllableGroups[0][0], 42);
}

TEST(NestedFsyllSegmentation, PhraseLimitsAndDegenerateSearches)
{
  // Half-way between two frames: the earlier one, at either end.
  Bumps b;
  // Multiples of 0.25 are exact in binary, so the limits below are true ties and rounding cannot
  // decide them.
  for (int t = 0; t < Bumps::kFrames; ++t)
    b.times[t] = float(t) * 0.25f;
  // 0.125 lies between frames 0 and 1 and selects 0; 278.5 * 0.25 lies between 278 and 279 and
  // selects 278. That leaves 279 frames.
  const auto cut = nestedFsyllSegmentation(b.times, b.correlation, b.ones, b.ones, 0.125f,
                                           278.5f * 0.25f, phrase_start, Preferences());
  ASSERT_EQ(cut.frameTimes.length, Bumps::kFrames - 1);
  EXPECT_EQ(cut.frameTimes[0], 0.0f);

  // Durations of at most 0.1 s: no segment fits, no syllable, curves kept.
  Preferences shortest;
  shortest.setViterbiDurationMax(0.1f);
  const Bumps c;
  const auto none = c.segment(shortest);
  EXPECT_EQ(none.syllableStarts.length, 0);
  EXPECT_EQ(none.syllableEnds.length, 0);
  EXPECT_EQ(none.syllableTypes.length, 0);
  EXPECT_EQ(none.syllableLabels.length, 0);
  // The phrase keeps its group even without syllables, so groups still line up with phrases.
  ASSERT_EQ(none.syllableGroups.length, 1);
  EXPECT_EQ(none.syllableGroups[0].length, 0);
  EXPECT_EQ(none.frameTimes.length, Bumps::kFrames);
  EXPECT_EQ(none.landmarkCurve.length, Bumps::kFrames);
  EXPECT_EQ(none.boundaryCurve.length, Bumps::kFrames);

  // A phrase of one frame: nothing to segment, nothing not a number.
  const auto one = nestedFsyllSegmentation(c.times, c.correlation, c.ones, c.ones, 0.1f, 0.1f,
                                           phrase_start, Preferences());
  EXPECT_EQ(one.syllableStarts.length, 0);
  ASSERT_EQ(one.landmarkCurve.length, 1);
  // A curve of one value has no range to scale by, and the result must be 0 rather than 0 / 0.
  EXPECT_EQ(one.landmarkCurve[0], 0.0f);

  // A window type outside the three.
  Preferences bad;
  bad.setWindow(WindowType(5));
  const char *text = nullptr;
  // The error is thrown as a plain C string, not an exception object, so the handler has to name
  // that type. The pointer stays null if nothing is thrown, which the assertion reports before the
  // text is compared.
  try {
    c.segment(bad);
  } catch (const char *e) {
    text = e;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "unrecognised window type");
  // An end before the start selects no frame.
  EXPECT_EQ(tavotest::thrownText([&] {
              nestedFsyllSegmentation(c.times, c.correlation, c.ones, c.ones, 1.0f, 0.5f,
                                      phrase_start, Preferences());
            }),
            "dorix error: min/max_elem called for empty vector \n");
  // Ten columns of correlation against 280 frame times must be refused; any message will do.
  EXPECT_NE(tavotest::thrownText([&] {
              nestedFsyllSegmentation(c.times, DoriXMatrix<float>(40, 10, 1.0f), c.ones, c.ones,
                                      0.0f, 1.0f, phrase_start, Preferences());
            }),
            "");
}

TEST(FsyllSegmentation, PhrasesOfEveryType)
{
  // A segmented phrase comes back as the phrase segmentation made it.
  const Bumps b;
  const auto direct = b.segment();
  // Passing the phrase as a list of one must not alter a value, so the comparisons are exact.
  const auto viaList = FsyllSegmentation(b.times, b.correlation, b.ones, b.ones, vec<float>({0.0f}),
                                         vec<float>({b.times[279]}),
                                         DoriXVector<TypePhrase>(1, phrase_start), Preferences());
  EXPECT_EQ(values(viaList.syllableStarts), values(direct.syllableStarts));
  EXPECT_EQ(values(viaList.syllableEnds), values(direct.syllableEnds));
  EXPECT_EQ(values(viaList.landmarkTimes), values(direct.landmarkTimes));
  EXPECT_EQ(values(viaList.syllableGroups[0]), values(direct.syllableGroups[0]));
  EXPECT_EQ(values(viaList.landmarkCurve), values(direct.landmarkCurve));

  std::vector<float> times;
  for (int k = 0; k <= 10; ++k)
    times.push_back(float(k) * 0.005f);
  // Limits snap to the nearest frame: 0.012 to frame 2 and 0.031 to frame 6. Both ends are
  // included, which gives five frames and curves of five zeros.
  const auto one = pauses(times, {0.012f}, {0.031f});
  EXPECT_EQ(values(one.syllableStarts), std::vector<float>({times[2]}));
  EXPECT_EQ(values(one.syllableEnds), std::vector<float>({times[6]}));
  EXPECT_EQ(values(one.syllableTypes), std::vector<TypeSyllable>({syllable_end}));
  EXPECT_EQ(values(one.landmarkTimes), std::vector<float>({times[2]}));
  EXPECT_EQ(values(one.landmarkTimesCopy), std::vector<float>({times[6]}));
  EXPECT_EQ(values(one.syllableLabels), std::vector<std::string>({"##"}));
  EXPECT_EQ(values(one.frameTimes), std::vector<float>(times.begin() + 2, times.begin() + 7));
  EXPECT_EQ(values(one.boundaryCurve), std::vector<float>(5, 0.0f));
  EXPECT_EQ(values(one.landmarkCurve), std::vector<float>(5, 0.0f));
  ASSERT_EQ(one.syllableGroups.length, 1);
  EXPECT_EQ(values(one.syllableGroups[0]), std::vector<int>({0}));

  // Ties go to the earlier frame here too: 0.5 selects frame 0.
  EXPECT_EQ(values(pauses({0, 1, 2}, {0.5f}, {1.5f}).syllableStarts), std::vector<float>({0}));

  const auto two = pauses(times, {0.0f, 0.02f}, {0.02f, 0.05f});
  ASSERT_EQ(two.syllableGroups.length, 2);
  EXPECT_EQ(values(two.syllableGroups[0]), std::vector<int>({0}));
  // Syllable indices run on across phrases, so the second phrase's only syllable is 1, not 0.
  EXPECT_EQ(values(two.syllableGroups[1]), std::vector<int>({1}));
  EXPECT_EQ(values(two.syllableStarts), std::vector<float>({times[0], times[4]}));
  EXPECT_EQ(two.syllableLabels.length, 2);
  // Frames 0 to 4 and 4 to 10: the shared frame at 0.02 appears in both phrases, giving 12 entries
  // from 11 frame times.
  EXPECT_EQ(two.frameTimes.length, 5 + 7);

  // The limits select frames 8 and 2. A reversed pause still yields its syllable, only without
  // frames, whereas a reversed speech phrase throws.
  const auto backwards = pauses(times, {0.04f}, {0.01f});
  EXPECT_EQ(backwards.syllableStarts.length, 1);
  EXPECT_EQ(backwards.frameTimes.length, 0);
  EXPECT_EQ(backwards.landmarkCurve.length, 0);

  // A phrase without frame times is an error, while a list without phrases gives an empty table.
  EXPECT_EQ(tavotest::thrownText([] { pauses({}, {0.0f}, {1.0f}); }),
            "dorix error: min/max_elem called for empty expression \n");
  EXPECT_EQ(pauses(times, {}, {}).syllableStarts.length, 0);
}
